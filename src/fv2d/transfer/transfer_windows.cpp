#include "fv2d/transfer/transfer_windows.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <typeinfo>

#include "arrays/aggregation/aggregation.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/text/text.hpp"
#include "fv2d/cells/block_context.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"

namespace nolt::transfer_detail {

namespace {
// A window edge this close to an array edge lies on it.
const double edge_tolerance = static_cast<double>(1e-6f);
}  // namespace

bool is_real_array(const NOLT_ARRAY& array) { return typeid(array) == typeid(NOLT_REAL_2D); }
bool is_integer_array(const NOLT_ARRAY& array) { return typeid(array) == typeid(NOLT_INTEGER_2D); }

std::vector<int32_t> cells_in_window_order(const BLOCK_CONTEXT& block) {
  // A counting sort by (strip, row): within one, the cells keep the order of their numbers,
  // which for cells numbered column after column is left to right. Each cell is read once.
  const int32_t columns = std::max(block.nbx, 1);
  const int32_t rows = std::max(block.nby, 1);
  const int64_t strips = (columns - 1) / window_strip + 1;
  const size_t count = static_cast<size_t>(std::max(block.node_count, 0));
  constexpr int64_t absent = -1;
  std::vector<int64_t> bucket(count, absent);
  std::vector<int32_t> start(static_cast<size_t>(strips * rows) + 1, 0);
  for (size_t k = 0; k < count; ++k) {
    const NODE_2D_PURE_WATER* cell = block.block_nodes(static_cast<int32_t>(k + 1));
    if (cell == nullptr) continue;
    const int32_t i = std::clamp(cell->i, 1, columns);
    const int32_t j = std::clamp(cell->j, 1, rows);
    bucket[k] = ((i - 1) / window_strip) * int64_t{rows} + (j - 1);
    ++start[static_cast<size_t>(bucket[k]) + 1];
  }
  for (size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
  std::vector<int32_t> order(static_cast<size_t>(start.back()));
  for (size_t k = 0; k < count; ++k) {
    if (bucket[k] != absent) {
      order[static_cast<size_t>(start[static_cast<size_t>(bucket[k])]++)] =
          static_cast<int32_t>(k + 1);
    }
  }
  return order;
}

HEADER_NOLT_ARRAY cell_window(const BLOCK_CONTEXT& block, int32_t i, int32_t j, double shift_x,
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

namespace {

bool has_cells(const NOLT_REAL_2D& array) {
  return array.nbx >= 1 && array.nby >= 1 && array.values.is_allocated();
}

// Whether [lower, lower + width] lies within the array's extent [origin, origin + n step], up
// to the edge tolerance; written so that a window that is not a number lies outside.
bool within(double lower, double width, double origin, int32_t n, double step) {
  const double eps = edge_tolerance;
  return lower >= origin - eps && lower + width <= origin + n * step + eps;
}

}  // namespace

bool window_cells(const NOLT_REAL_2D& array, const HEADER_NOLT_ARRAY& window,
                  std::array<int32_t, 4>& cells) {
  cells = {0, -1, 0, -1};
  if (!has_cells(array)) return false;
  if (!within(window.origx, window.dx, array.origx, array.nbx, array.dx) ||
      !within(window.origy, window.dy, array.origy, array.nby, array.dy)) {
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

CellWindows::CellWindows(const BLOCK_CONTEXT& block, const NOLT_REAL_2D& array, double shift_x,
                         double shift_y, bool clipped)
    : block_(block),
      array_(array),
      shift_x_(shift_x),
      shift_y_(shift_y),
      clipped_(clipped),
      view_(real_grid_view(array)) {
  columns_ = strips(array, view_, false, block.nbx, block.origin.x, block.dx, shift_x);
  rows_ = strips(array, view_, true, block.nby, block.origin.y, block.dy, shift_y);
}

std::vector<CellWindows::Strip> CellWindows::strips(const NOLT_REAL_2D& array,
                                                    const REAL_GRID_VIEW& view, bool rows,
                                                    int32_t n, double origin, double step,
                                                    double shift) {
  // Cut through the array's own window rules, a strip's bounds are those the rules give any
  // window of its extent.
  HEADER_NOLT_ARRAY strip = strip_across_array(array, rows, step);
  const bool cells = has_cells(array);
  std::vector<Strip> result(static_cast<size_t>(std::max(n, 0)));
  for (int32_t k = 1; k <= n; ++k) {
    Strip& s = result[static_cast<size_t>(k - 1)];
    // As cell_window computes a window's lower edge.
    s.lower = index_to_coordinate(k, origin, step) - step / 2.0 + shift;
    (rows ? strip.origy : strip.origx) = s.lower;
    const std::array<int32_t, 4> r = window_under_target(array, view, strip);
    s.reduced = rows ? std::array{r[2], r[3]} : std::array{r[0], r[1]};
    s.inside = cells && (rows ? within(s.lower, step, array.origy, array.nby, array.dy)
                              : within(s.lower, step, array.origx, array.nbx, array.dx));
    if (s.inside) {
      std::array<int32_t, 4> c{0, -1, 0, -1};
      array.extract_sub_array(strip, c);
      s.counted = rows ? std::array{c[2], c[3]} : std::array{c[0], c[1]};
    }
  }
  return result;
}

float CellWindows::reduce(int32_t i, int32_t j, int32_t code, int32_t lowest_count) {
  // The border codes need a side, which a cell window has not: the array's own reduction
  // stops on them, and so does this one.
  const bool border = code == 8 || code == 9 || code == 16 || code == 19;
  if (!on_grid(i, j) || border) {
    return reduce_window(array_, cell_window(block_, i, j, shift_x_, shift_y_), code, lowest_count,
                         clipped_);
  }
  const Strip& c = columns_[static_cast<size_t>(i - 1)];
  const Strip& r = rows_[static_cast<size_t>(j - 1)];
  if (!clipped_ && !(c.inside && r.inside)) return no_data;
  return aggregate_over_box(view_, AGGREGATION_BOX{c.lower, r.lower, block_.dx, block_.dy},
                            {c.reduced[0], c.reduced[1], r.reduced[0], r.reduced[1]}, code,
                            code == 6 ? lowest_count : 0, unused_);
}

std::array<int32_t, 2> CellWindows::count(int32_t i, int32_t j) const {
  if (!on_grid(i, j)) return count_window(array_, cell_window(block_, i, j, shift_x_, shift_y_));
  const Strip& c = columns_[static_cast<size_t>(i - 1)];
  const Strip& r = rows_[static_cast<size_t>(j - 1)];
  if (!(c.inside && r.inside)) return {0, 0};
  return count_cells(array_, {c.counted[0], c.counted[1], r.counted[0], r.counted[1]});
}

bool CellWindows::inside(int32_t i, int32_t j) const {
  if (!on_grid(i, j)) {
    std::array<int32_t, 4> cells{};
    return window_cells(array_, cell_window(block_, i, j, shift_x_, shift_y_), cells);
  }
  return columns_[static_cast<size_t>(i - 1)].inside && rows_[static_cast<size_t>(j - 1)].inside;
}

std::array<int32_t, 2> count_window(const NOLT_REAL_2D& array, const HEADER_NOLT_ARRAY& window) {
  std::array<int32_t, 4> c{};
  if (!window_cells(array, window, c)) return {0, 0};
  return count_cells(array, c);
}

std::array<int32_t, 2> count_cells(const NOLT_REAL_2D& array, const std::array<int32_t, 4>& c) {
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
  if (mode == 1) return &cell.values()(slot_previous, which);
  if (mode == 2) return &cell.coefficients()(which);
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

std::unique_ptr<NOLT_REAL_2D> read_block_file_on_grid_of(const BLOCK_CONTEXT& block,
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
