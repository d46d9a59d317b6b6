#include "fv2d/transfer/transfer_windows.hpp"

#include <cmath>
#include <string>
#include <typeinfo>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/text/text.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"

namespace nolt::transfer_detail {

namespace {
// A window edge this close to an array edge lies on it.
const double edge_tolerance = static_cast<double>(1e-6f);
}  // namespace

bool is_real_array(const NOLT_ARRAY& array) { return typeid(array) == typeid(NOLT_REAL_2D); }
bool is_integer_array(const NOLT_ARRAY& array) { return typeid(array) == typeid(NOLT_INTEGER_2D); }

HEADER_NOLT_ARRAY cell_window(const MESH_2D_FV& block, int32_t i, int32_t j, double shift_x,
                              double shift_y) {
  HEADER_NOLT_ARRAY w;
  w.nbx = 1;
  w.nby = 1;
  w.dx = block.dx;
  w.dy = block.dy;
  w.origx = index_to_coordinate(i, block.origin.x, block.dx) - block.dx / 2.0 + shift_x;
  w.origy = index_to_coordinate(j, block.origin.y, block.dy) - block.dy / 2.0 + shift_y;
  return w;
}

bool window_cells(const NOLT_REAL_2D& array, const HEADER_NOLT_ARRAY& window,
                  std::array<int32_t, 4>& cells) {
  cells = {0, -1, 0, -1};
  if (array.nbx < 1 || array.nby < 1 || !array.values.is_allocated()) return false;
  const double eps = edge_tolerance;
  const double x0 = window.origx;
  const double y0 = window.origy;
  const double x1 = x0 + window.dx;
  const double y1 = y0 + window.dy;
  // Written so that a window that is not a number lies outside.
  if (!(x0 >= array.origx - eps && y0 >= array.origy - eps &&
        x1 <= array.origx + array.nbx * array.dx + eps &&
        y1 <= array.origy + array.nby * array.dy + eps)) {
    return false;
  }
  array.extract_sub_array(window, cells);
  return true;
}

float reduce_window(const NOLT_REAL_2D& array, const HEADER_NOLT_ARRAY& window, int32_t code,
                    int32_t lowest_count, bool clipped) {
  std::array<int32_t, 4> cells{};
  if (!clipped && !window_cells(array, window, cells)) return no_data;
  float v = no_data;
  const_cast<NOLT_REAL_2D&>(array).tabulate_border_real_2d(
      window, std::array<int32_t, 2>{code, lowest_count}, &v);
  return v;
}

std::array<int32_t, 2> count_window(const NOLT_REAL_2D& array, const HEADER_NOLT_ARRAY& window) {
  std::array<int32_t, 4> c{};
  if (!window_cells(array, window, c)) return {0, 0};
  int32_t selected = 0;
  int32_t all = 0;
  const bool masked = array.has_mask();
  for (int32_t j = std::max(c[2], 1); j <= std::min(c[3], array.nby); ++j) {
    for (int32_t i = std::max(c[0], 1); i <= std::min(c[1], array.nbx); ++i) {
      ++all;
      if (!masked || (array.mask(i, j, 1) & 1) != 0) ++selected;
    }
  }
  return {selected, all};
}

double* receiving_value(NODE_2D_PURE_WATER& cell, int32_t which, int8_t mode) {
  if (mode == 1) return &cell.values(slot_previous, which);
  if (mode == 2) return &cell.coefficients(which);
  return nullptr;
}

std::unique_ptr<NOLT_REAL_2D> working_copy(const NOLT_REAL_2D& array) {
  auto w = std::make_unique<NOLT_REAL_2D>();
  w->init_from_header_real_2d(array.get_header());
  w->allocate_mask();
  const bool masked = array.has_mask();
  for (int32_t j = 1; j <= array.nby; ++j) {
    for (int32_t i = 1; i <= array.nbx; ++i) {
      w->values(i, j) = array.values(i, j);
      w->mask(i, j, 1) = (!masked || (array.mask(i, j, 1) & 1) != 0) ? 1 : 0;
    }
  }
  return w;
}

std::unique_ptr<NOLT_REAL_2D> read_block_file_on_grid_of(const MESH_2D_FV& block,
                                                         std::string_view suffix,
                                                         const NOLT_REAL_2D& input) {
  auto file = std::make_unique<NOLT_REAL_2D>();
  const std::string name =
      std::string(trim_trailing_blanks(block.simulation_path)) + std::string(suffix);
  file->read_array(name);
  if (file->nbx < input.nbx || file->nby < input.nby) {
    stop("The file " + name + " does not cover the grid of " + input.file_name + " (" +
         std::to_string(file->nbx) + " x " + std::to_string(file->nby) + " cells for " +
         std::to_string(input.nbx) + " x " + std::to_string(input.nby) + ")");
  }
  return file;
}

void stop_on_infiltration_aggregation() {
  stop("L aggregation des matrices d infiltration n est pas geree");
}

}  // namespace nolt::transfer_detail
