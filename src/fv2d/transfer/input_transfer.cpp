// The entry of the transfers of gridded arrays onto the cells of a 2D block, and its copy of
// an array lying on the block's grid.

#include "fv2d/transfer/input_transfer.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <typeinfo>

#include "core/console/console.hpp"
#include "core/containers/array.hpp"
#include "core/tables/tabular_values.hpp"
#include "fv2d/cells/block_context.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/cells/setup_threads.hpp"
#include "fv2d/domain/drying_marks.hpp"
#include "fv2d/transfer/transfer_windows.hpp"

namespace nolt {

using namespace transfer_detail;

bool lies_on_block_grid(const BLOCK_CONTEXT& block, const NOLT_ARRAY& array) {
  if (array.dx != block.dx || array.dy != block.dy) return false;
  if (array.origx == block.origin.x && array.origy == block.origin.y) return true;
  const double rx = std::fmod(block.origin.x - array.origx, block.dx);
  const double ry = std::fmod(block.origin.y - array.origy, block.dy);
  // fmod keeps the sign of its first argument: a remainder just below one cell is a whole
  // number of cells too.
  const auto whole = [](double r, double d) {
    return std::fabs(r) <= 1e-10 || std::fabs(std::fabs(r) - d) <= 1e-10;
  };
  return whole(rx, block.dx) && whole(ry, block.dy);
}

namespace {

// Array value at (i, j) widened to double; false outside the array.
bool value_at(const NOLT_ARRAY& array, bool integer, int64_t i, int64_t j, double& v) {
  if (i < 1 || i > array.nbx || j < 1 || j > array.nby) return false;
  if (integer) {
    v = static_cast<double>(static_cast<const NOLT_INTEGER_2D&>(array).values(i, j));
  } else if (typeid(array) == typeid(NOLT_DOUBLE_2D)) {
    v = static_cast<const NOLT_DOUBLE_2D&>(array).values(i, j);
  } else {
    v = static_cast<double>(static_cast<const NOLT_REAL_2D&>(array).values(i, j));
  }
  return true;
}

void copy_on_same_grid(BLOCK_CONTEXT& block, const NOLT_ARRAY& array, int32_t which, int8_t mode) {
  const bool integer = is_integer_array(array);
  // A double array (a state stored to its last digit) is copied as it stands, cell by cell.
  if (!integer && !is_real_array(array) && typeid(array) != typeid(NOLT_DOUBLE_2D)) return;
  // Offsets in cells, rounded: an origin 3 cells away by 2.9999999999 is still 3 cells away.
  const int64_t di = std::llround((array.origx - block.origin.x) / block.dx);
  const int64_t dj = std::llround((array.origy - block.origin.y) / block.dy);
  const double area = block.dx * block.dy;
  const double full_area_tolerance = area * static_cast<double>(5e-7f);
  const auto take = [&](int32_t n) {
    NODE_2D_PURE_WATER* cell = block.block_nodes(n);
    if (cell == nullptr) return;
    double v = 0.0;
    if (!value_at(array, integer, cell->i - di, cell->j - dj, v)) return;
    switch (mode) {
      case 1:
      case 2:
        *receiving_value(*cell, which, mode) = v;
        break;
      case 10:
        if (!integer) cell->coefficients()(which) *= v;
        break;
      case 3:
        if (integer || !(v > full_area_tolerance)) break;
        if (std::fabs(cell->open_area() - area) < full_area_tolerance) {
          block.cutcell_nodes.add_node_to_list_2d_fv(*cell);
        }
        cell->set_open_area(v);
        break;
      default:
        break;
    }
  };
  // A value or factor lands in the cell's own places: the cells are shared among the set-up's
  // threads. Open areas fill the block's cut-cell list in the cells' order.
  const int32_t threads = mode == 3 ? 1 : block_setup_threads(block, block.node_count);
  for_each_setup_item(1, block.node_count, threads, take);
}

}  // namespace

void put_array_values_into_nodes(BLOCK_CONTEXT& block, DRYING_MARKS& drying_marks,
                                 const NOLT_ARRAY& array, int32_t which, int8_t mode,
                                 const TRANSFER_OPERATIONS_2D& table) {
  drying_marks.drop();  // the cells' values change
  if (block.macro_cells) {
    if (which == 1 && mode == 1) {
      if (is_real_array(array)) {
        table.tabulate_macro_topography(static_cast<const NOLT_REAL_2D&>(array));
      }
    } else {
      table.put_values_macro(array, which, mode);
    }
    return;
  }
  if (lies_on_block_grid(block, array)) {
    copy_on_same_grid(block, array, which, mode);
    return;
  }
  switch (block.aggregation_method) {
    case 4:
    case 5:
      table.put_values_threshold(array, which, mode);
      break;
    case 3:
      table.put_values_everywhere(array, which, mode);
      break;
    case 2:
      table.put_values_minor_bed(array, which, mode);
      break;
    case 1:
      table.put_values(array, which, mode);
      break;
    default:
      break;
  }
}

void put_values_macro(BLOCK_CONTEXT& block, const NOLT_ARRAY& input, int32_t which, int8_t mode) {
  if (is_integer_array(input)) {
    // Taken on the block's grid by indices.
    const auto& a = static_cast<const NOLT_INTEGER_2D&>(input);
    for (int32_t n = 1; n <= block.node_count; ++n) {
      NODE_2D_PURE_WATER* cell = block.block_nodes(n);
      if (cell == nullptr || cell->i < 1 || cell->i > a.nbx || cell->j < 1 || cell->j > a.nby)
        continue;
      cell->coefficients()(which) = static_cast<double>(a.values(cell->i, cell->j));
    }
    return;
  }
  if (!is_real_array(input)) return;
  const auto& a = static_cast<const NOLT_REAL_2D&>(input);
  if (mode == 2) {
    for (int32_t n = 1; n <= block.node_count; ++n) {
      NODE_2D_PURE_WATER* cell = block.block_nodes(n);
      if (cell == nullptr) continue;
      const float v = reduce_window(a, cell_window(block, cell->i, cell->j), 1);
      cell->coefficients()(which) = v == no_data ? 0.0 : v;
    }
    return;
  }
  if (mode != 1) return;
  // The wet cells: those of a non-zero depth, the depth's own or the block's ".hbin".
  std::unique_ptr<NOLT_REAL_2D> w = working_copy(a);
  {
    std::unique_ptr<NOLT_REAL_2D> d;
    if (which != 2) d = read_block_file_on_grid_of(block, ".hbin", a);
    const NOLT_REAL_2D& depth = which == 2 ? a : *d;
    for (int32_t j = 1; j <= a.nby; ++j) {
      for (int32_t i = 1; i <= a.nbx; ++i) {
        if (depth.values(i, j) == 0.0f) w->mask(i, j, 1) = 0;
      }
    }
  }
  const double sx = block.translation.x - a.translx;
  const double sy = block.translation.y - a.transly;
  for (int32_t n = 1; n <= block.node_count; ++n) {
    NODE_2D_PURE_WATER* cell = block.block_nodes(n);
    if (cell == nullptr) continue;
    const HEADER_NOLT_ARRAY window = cell_window(block, cell->i, cell->j, sx, sy);
    // A window reaching outside the array is cut out of it without cells, which reports so.
    std::array<int32_t, 4> cells{};
    if (!window_cells(*w, window, cells)) write_list() << "sous-matrice en dehors de la matrice";
    // The integral over the wet area: the wet mean times the wet area.
    const float wet_area = reduce_window(*w, window, 11);
    const double v =
        wet_area == no_data ? 0.0 : static_cast<double>(reduce_window(*w, window, 1)) * wet_area;
    if (which == 2) {
      cell->values()(slot_previous, 2) = v;
      if (cell->arrays().relation != nullptr)
        cell->arrays().relation->select_tabular_abscissa_column(2);
    } else if (which == 3 || which == 4) {
      const double volume = cell->values()(slot_previous, 2);
      cell->values()(slot_previous, which) = volume > 0.0 ? v / volume : 0.0;
    }
  }
}

}  // namespace nolt
