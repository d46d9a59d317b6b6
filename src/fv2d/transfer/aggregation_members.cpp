// The aggregation members of the transfer: the values of an array off the block's grid
// reduced over each cell's window, by the rule of "Method of Aggregation". Every cell reads
// only the array cells under its window; the reductions keep their scratch storage from one
// cell to the next.

#include "fv2d/transfer/aggregation_members.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "fv2d/cells/block_context.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/cells/cell_numbers.hpp"
#include "fv2d/transfer/transfer_windows.hpp"

namespace nolt {

using namespace transfer_detail;

namespace {

// Reduction codes.
constexpr int32_t code_average = 1;
constexpr int32_t code_minimum = 3;
constexpr int32_t code_maximum = 4;
constexpr int32_t code_lowest = 6;
constexpr int32_t code_area = 11;
// Values kept by the mean of the lowest values.
constexpr int32_t lowest_kept = 14;
// Depth from which a cell of the minor bed is wet.
constexpr float wet_depth = 1e-05f;

void unselect(NOLT_REAL_2D& a, int32_t i, int32_t j) { a.mask(i, j, 1) = 0; }

// Whether the reduction of a filter code gives a cell a value of its own: the others (2, 5, 7,
// 10, 12 to 15, 17, 18, above 19 or below 0) give 0.0 wherever data lie, and the border codes
// 8, 9, 16 and 19 need the side of a border, which a cell has not.
bool gives_a_cell_value(int32_t code) {
  return code == code_average || code == code_minimum || code == code_maximum ||
         code == code_lowest || code == code_area;
}

// The depth left by a water-surface elevation s over the bed z.
double depth_above(double s, double z) { return s > z ? s - z : 0.0; }

}  // namespace

// ---- method 3 --------------------------------------------------------------------------------

void put_values_everywhere(BLOCK_CONTEXT& block, const NOLT_ARRAY& input, int32_t which,
                           int8_t mode) {
  if (!is_real_array(input)) return;
  const auto& a = static_cast<const NOLT_REAL_2D&>(input);
  if (block.aggregation_filter == 0) {
    write_line("WARNING: " + a.file_name +
               " is off the block's grid and \"Aggregation Filter\" is 0: its cells receive 0.0");
  } else if (!gives_a_cell_value(block.aggregation_filter)) {
    // Such a code would give every cell 0.0 (a bed, depth or roughness of 0) without a word;
    // stop before any cell changes.
    stop("Error in the parameters : the key \"Aggregation Filter\" of the group \"Topographic "
         "Treatment\" is " +
         std::to_string(block.aggregation_filter) + ", which gives " + a.file_name +
         " off the block's grid no value for its cells; it is 1 (average), 3 (minimum), "
         "4 (maximum), 6 (average of the lowest values) or 11 (covered area)");
  }
  const int32_t lowest = block.aggregation_filter == code_lowest ? lowest_kept : 0;
  CellWindows windows(block, a, block.translation.x - a.translx, block.translation.y - a.transly);
  for (const int32_t n : cells_in_window_order(block)) {
    NODE_2D_PURE_WATER* cell = block.block_nodes(n);
    // A window reaching outside the array is cut out of it without cells, which reports so.
    if (!windows.inside(cell->i, cell->j)) write_list() << "sous-matrice en dehors de la matrice";
    const float v = windows.reduce(cell->i, cell->j, block.aggregation_filter, lowest);
    if (mode == 1) {
      *receiving_value(*cell, which, mode) = v == no_data ? no_topography : v;
    } else if (mode == 2) {
      if (which == 2) stop_on_infiltration_aggregation();
      if (which == 1 || which == 4) cell->coefficients()(which) = v;
    }
  }
}

// ---- methods 4 and 5 -------------------------------------------------------------------------

void put_values_threshold(BLOCK_CONTEXT& block, const NOLT_ARRAY& input, int32_t which,
                          int8_t mode) {
  if (!is_real_array(input)) return;
  const auto& a = static_cast<const NOLT_REAL_2D&>(input);
  std::unique_ptr<NOLT_REAL_2D> w = working_copy(a);
  {
    std::unique_ptr<NOLT_REAL_2D> t = read_block_file_on_grid_of(block, ".top", a);
    const float tau = static_cast<float>(block.aggregation_threshold_1);
    for (int32_t j = 1; j <= a.nby; ++j) {
      for (int32_t i = 1; i <= a.nbx; ++i) {
        const float z = t->values(i, j);
        if ((block.aggregation_method == 4 && z >= tau) ||
            (block.aggregation_method == 5 && z <= tau)) {
          unselect(*w, i, j);
        }
      }
    }
  }
  write_list() << block.node_count;
  CellWindows windows(block, *w, block.translation.x - a.translx, block.translation.y - a.transly);
  for (const int32_t n : cells_in_window_order(block)) {
    NODE_2D_PURE_WATER* cell = block.block_nodes(n);
    if (!windows.inside(cell->i, cell->j)) write_list() << "sous-matrice en dehors de la matrice";
    const float v = windows.count(cell->i, cell->j)[0] == 0
                        ? no_data
                        : windows.reduce(cell->i, cell->j, code_average);
    if (mode == 1) {
      double stored = v;
      if (v == no_data) stored = which == 1 ? no_topography : 0.0;
      *receiving_value(*cell, which, mode) = stored;
    } else if (mode == 2) {
      if (which == 2) stop_on_infiltration_aggregation();
      cell->coefficients()(which) = v;
    }
  }
}

// ---- method 2 --------------------------------------------------------------------------------

void put_values_minor_bed(BLOCK_CONTEXT& block, const NOLT_ARRAY& input, int32_t which,
                          int8_t mode) {
  if (!is_real_array(input)) return;
  const auto& a = static_cast<const NOLT_REAL_2D&>(input);
  std::unique_ptr<NOLT_REAL_2D> w = working_copy(a);
  if (which == 2) {
    std::unique_ptr<NOLT_REAL_2D> t = read_block_file_on_grid_of(block, ".top", a);
    for (int32_t j = 1; j <= a.nby; ++j) {
      for (int32_t i = 1; i <= a.nbx; ++i) {
        const float h = a.values(i, j);
        if (h >= wet_depth) {
          w->values(i, j) = h + t->values(i, j);
        } else {
          unselect(*w, i, j);
        }
      }
    }
  } else {
    std::unique_ptr<NOLT_REAL_2D> d = read_block_file_on_grid_of(block, ".hbin", a);
    for (int32_t j = 1; j <= a.nby; ++j) {
      for (int32_t i = 1; i <= a.nbx; ++i) {
        if (d->values(i, j) < wet_depth) unselect(*w, i, j);
      }
    }
  }
  const float threshold = static_cast<float>(block.aggregation_threshold_2);
  CellWindows windows(block, *w, block.translation.x - a.translx, block.translation.y - a.transly);
  for (const int32_t n : cells_in_window_order(block)) {
    NODE_2D_PURE_WATER* cell = block.block_nodes(n);
    const std::array<int32_t, 2> counts = windows.count(cell->i, cell->j);
    // A window reaching outside the array holds no cell of it: cutting it out reports so.
    if (counts[1] == 0) write_list() << "sous-matrice en dehors de la matrice";
    const float share = static_cast<float>(counts[0]) / static_cast<float>(counts[1]);
    const float v = share > threshold ? windows.reduce(cell->i, cell->j, code_average) : no_data;
    if (mode == 1) {
      if (which == 2) {
        cell->values()(slot_previous, 2) = depth_above(v, cell->values()(slot_previous, 1));
      } else {
        cell->values()(slot_previous, which) = v == no_data ? no_topography : v;
      }
    } else if (mode == 2) {
      if (which == 2) stop_on_infiltration_aggregation();
      if (which == 1 || which == 4) cell->coefficients()(which) = v;
    }
  }
}

// ---- method 1 --------------------------------------------------------------------------------

void put_values(BLOCK_CONTEXT& block, Array1<uint8_t>& riverbed, const NOLT_ARRAY& input,
                int32_t which, int8_t mode) {
  if (!is_real_array(input)) return;
  const auto& a = static_cast<const NOLT_REAL_2D&>(input);
  if (riverbed.size() != block.node_count) {
    riverbed.allocate(block.node_count);
    riverbed.fill(0);
  }
  // The wet topography (bed transfer) or the wet water-surface elevation (depth transfer).
  std::unique_ptr<NOLT_REAL_2D> w;
  if (mode == 1 && which == 1) {
    std::unique_ptr<NOLT_REAL_2D> d = read_block_file_on_grid_of(block, ".hbin", a);
    // A cell covered by the depth grid over a quarter of a square unit or more is riverbed
    // (the depth file has no mask: its dry cells count too). The covered areas are filled onto
    // the block's grid from a copy of the depth grid with every cell selected, so that the
    // cells the fill adds around it, beyond the block cells it reaches, count for nothing.
    std::vector<uint8_t> without_data(static_cast<size_t>(block.node_count) + 1, 0);
    {
      NOLT_REAL_2D source = *d;
      source.allocate_mask();
      source.mask.fill(mask_true);
      NOLT_REAL_2D covered;
      HEADER_NOLT_ARRAY h;
      h.nbx = block.nbx;
      h.nby = block.nby;
      h.dx = block.dx;
      h.dy = block.dy;
      h.origx = block.origin.x;
      h.origy = block.origin.y;
      covered.init_from_header_real_2d(h);
      FILTER_HEADER area;
      area.filter_code = code_area;
      covered.fill_array_from_array_real_2D(source, &area);
      for (int32_t n = 1; n <= block.node_count; ++n) {
        const NODE_2D_PURE_WATER* cell = block.block_nodes(n);
        const int32_t i = cell->i;
        const int32_t j = cell->j;
        if (i < 1 || j < 1 || i > covered.nbx || j > covered.nby ||
            (covered.mask(i, j, 1) & 1) == 0) {
          without_data[static_cast<size_t>(n)] = 1;
          continue;
        }
        riverbed(n) = covered.values(i, j) >= 0.25f ? 1 : 0;
      }
    }
    // One line per cell without data, by cell number.
    for (int32_t n = 1; n <= block.node_count; ++n) {
      if (without_data[static_cast<size_t>(n)] != 0) {
        write_list() << "Un noeud de calcul ne dispose d aucune donnee d entre pour put_values";
      }
    }
    w = working_copy(a);
    for (int32_t j = 1; j <= a.nby; ++j) {
      for (int32_t i = 1; i <= a.nbx; ++i) {
        if (d->values(i, j) == 0.0f) unselect(*w, i, j);
      }
    }
  } else if (mode == 1 && which == 2) {
    std::unique_ptr<NOLT_REAL_2D> t = read_block_file_on_grid_of(block, ".top", a);
    w = working_copy(a);
    for (int32_t j = 1; j <= a.nby; ++j) {
      for (int32_t i = 1; i <= a.nbx; ++i) {
        const float h = a.values(i, j);
        if (h == 0.0f || std::isnan(h)) {
          unselect(*w, i, j);
        } else {
          w->values(i, j) = h + t->values(i, j);
        }
      }
    }
  }
  CELL_NUMBERS numbers(block.node_numbers, block);
  const auto flagged = [&](int32_t i, int32_t j) {
    if (i < 1 || i > block.nbx || j < 1 || j > block.nby) return false;
    const int32_t k = numbers.get(i, j);
    return k >= 1 && k <= block.node_count && riverbed(k) != 0;
  };
  CellWindows plain(block, a);
  std::optional<CellWindows> wet;
  if (w) wet.emplace(block, *w);
  for (const int32_t n : cells_in_window_order(block)) {
    NODE_2D_PURE_WATER* cell = block.block_nodes(n);
    const int32_t i = cell->i;
    const int32_t j = cell->j;
    const bool bed = riverbed(n) != 0;
    if (mode == 1) {
      switch (which) {
        case 1: {
          float v = 0.0f;
          if (bed) {
            v = wet->reduce(i, j, code_average);
          } else {
            const bool left = flagged(i - 1, j);
            const bool right = flagged(i + 1, j);
            const bool below = flagged(i, j - 1);
            const bool above = flagged(i, j + 1);
            if (!(left || right || below || above)) {
              v = plain.reduce(i, j, code_lowest, lowest_kept);
            } else {
              // The window widened over the riverbed neighbours.
              HEADER_NOLT_ARRAY window = cell_window(block, i, j);
              if (left) {
                window.origx -= block.dx;
                window.dx += block.dx;
              }
              if (right) window.dx += block.dx;
              if (below) {
                window.origy -= block.dy;
                window.dy += block.dy;
              }
              if (above) window.dy += block.dy;
              v = reduce_window(a, window, code_maximum);
            }
          }
          cell->values()(slot_previous, 1) = v;
          break;
        }
        case 2: {
          const double s = bed ? wet->reduce(i, j, code_average) : 0.0;
          cell->values()(slot_previous, 2) = depth_above(s, cell->values()(slot_previous, 1));
          break;
        }
        case 3:
        case 4:
          cell->values()(slot_previous, which) = plain.reduce(i, j, code_average);
          break;
        default:
          break;
      }
    } else if (mode == 2) {
      if (which == 1 || which == 4) {
        cell->coefficients()(which) = plain.reduce(i, j, code_average);
      } else if (which == 2) {
        cell->coefficients()(which) = plain.reduce(i, j, code_maximum);
      }
    }
  }
}

}  // namespace nolt
