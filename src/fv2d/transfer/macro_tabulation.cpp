// The topography of a macro-cell block, tabulated from a finer grid: each cell's stored volume
// and mean height against the water level over the whole cell, and each border's section with
// its mean height and its pressure term on both sides, from strips half a fine cell thick
// along the cell's sides. The cell's bed elevation is the lowest level of its relation.

#include "fv2d/transfer/macro_tabulation.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "arrays/aggregation/aggregation.hpp"
#include "arrays/family/nolt_array.hpp"
#include "core/grid/grid_header.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/tables/tabular_values.hpp"
#include "core/text/text.hpp"
#include "fv2d/cells/block_context.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"

namespace nolt {

namespace {

// Reduction codes of the level tables: the cell's volume and mean height, a border's section
// with its mean height, and with its pressure term.
constexpr int32_t cell_levels = 7;
constexpr int32_t section_levels = 8;
constexpr int32_t pressure_levels = 9;

// The level table of the fine cells under the rectangle into `into`, reduced on the rectangle
// cut out of the grid. The cut is always made: its origin, rebuilt from the grid's, places the
// cells (and so the areas and lengths under the rectangle) a few last bits apart from the
// grid's own, and the tables are those of the cut. A rectangle not wholly inside the grid
// reports "sous-matrice en dehors de la matrice" and gives a grid without cells, hence a table
// without rows.
void tabulate_rectangle(NOLT_REAL_2D& fine, const HEADER_NOLT_ARRAY& rectangle, int32_t code,
                        std::optional<int8_t> side, TABULAR_VALUES& into) {
  const std::array<int32_t, 2> method{code, 0};
  const std::unique_ptr<NOLT_REAL_2D> cut = fine.init_like_real_2d(rectangle);
  cut->tabulate_border_real_2d(rectangle, method, nullptr, &into, side);
}

bool has_rows(const TABULAR_VALUES& t) {
  return t.row_count > 0 && t.column_count > 0 && t.values.is_allocated();
}

// The lowest level of a relation; the largest double for a relation without rows.
double lowest_level(const TABULAR_VALUES& t) {
  if (!has_rows(t)) return std::numeric_limits<double>::max();
  double low = t.values(1, 1);
  for (int32_t r = 2; r <= t.row_count; ++r) low = std::min(low, t.values(r, 1));
  return low;
}

// The table of one side of relation `entry` of a border; null when the border has no such
// relation. A border made without the macro sizes gets its two relations here.
TABULAR_VALUES* side_table(BORDER_FV_2D* border, int32_t entry, bool first_side) {
  if (border == nullptr) return nullptr;
  border->allocate_border_arrays(0, 2);
  if (border->arrays().relations.size() < entry) return nullptr;
  BORDER_RELATION_PAIR& pair = border->own_arrays().relations(entry);
  return (first_side ? pair.first : pair.second).get();
}

// Both relations of the border, the sides from the rectangle of the cell's side.
void tabulate_border_strip(NOLT_REAL_2D& fine, BORDER_FV_2D* border, const HEADER_NOLT_ARRAY& strip,
                           int8_t side, bool first_side, TABULAR_VALUES& work) {
  if (border == nullptr) return;
  const int32_t codes[2] = {section_levels, pressure_levels};
  for (int32_t entry = 1; entry <= 2; ++entry) {
    TABULAR_VALUES* into = side_table(border, entry, first_side);
    if (into == nullptr) continue;
    tabulate_rectangle(fine, strip, codes[entry - 1], side, work);
    into->copy_tabular_values(work);
  }
}

// The side towards an inactive neighbour takes the cell's side: both relations copied from one
// side onto the other.
void copy_to_outer_side(BORDER_FV_2D* border, bool from_first_side) {
  for (int32_t entry = 1; entry <= 2; ++entry) {
    TABULAR_VALUES* from = side_table(border, entry, from_first_side);
    TABULAR_VALUES* to = side_table(border, entry, !from_first_side);
    if (from != nullptr && to != nullptr) to->copy_tabular_values(*from);
  }
}

}  // namespace

void tabulate_macro_topography(BLOCK_CONTEXT& block, const NOLT_REAL_2D& array) {
  // The reduction reads the array only; its table operations are not const.
  NOLT_REAL_2D& fine = const_cast<NOLT_REAL_2D&>(array);
  // Strips are half a fine cell thick along both directions.
  const double h = fine.dx / 2.0;
  TABULAR_VALUES work;
  const int32_t n =
      std::min<int32_t>(block.node_count, static_cast<int32_t>(block.block_nodes.size()));
  for (int32_t p = 1; p <= n; ++p) {
    NODE_2D_PURE_WATER* cell = block.block_nodes(p);
    if (cell == nullptr) continue;
    const double x0 = index_to_coordinate(cell->i, block.origin.x, block.dx) - block.dx / 2.0;
    const double y0 = index_to_coordinate(cell->j, block.origin.y, block.dy) - block.dy / 2.0;

    std::unique_ptr<TABULAR_VALUES>& relation = cell->own_arrays().relation;
    if (relation == nullptr) relation = std::make_unique<TABULAR_VALUES>();
    tabulate_rectangle(fine, target_rectangle(x0, y0, block.dx, block.dy), cell_levels,
                       std::nullopt, work);
    relation->copy_tabular_values(work);
    cell->values()(slot_previous, unknown_bed) = lowest_level(*relation);
    if (cell->side_values().macro_relation != nullptr)
      cell->side_values().macro_relation->relation = relation.get();

    // The cell is the second node of its left and lower borders, the first of the others.
    tabulate_border_strip(fine, cell->left_border(), target_rectangle(x0, y0, h, block.dy), 1, false,
                          work);
    tabulate_border_strip(fine, cell->right_border(),
                          target_rectangle(x0 + block.dx - h, y0, h, block.dy), 2, true, work);
    tabulate_border_strip(fine, cell->down_border(), target_rectangle(x0, y0, block.dx, h), 3, false,
                          work);
    tabulate_border_strip(fine, cell->up_border(),
                          target_rectangle(x0, y0 + block.dy - h, block.dx, h), 4, true, work);

    // Sides towards inactive neighbours (west, east, south, north).
    const bool inside =
        cell->i >= 1 && cell->i <= block.nbx && cell->j >= 1 && cell->j <= block.nby;
    if (!inside) continue;
    std::array<bool, 4> outer{};
    unpack_four_flags(outer, block.border_codes(cell->i, cell->j));
    if (outer[0]) copy_to_outer_side(cell->left_border(), false);
    if (outer[1]) copy_to_outer_side(cell->right_border(), true);
    if (outer[2]) copy_to_outer_side(cell->down_border(), false);
    if (outer[3]) copy_to_outer_side(cell->up_border(), true);
  }
}

}  // namespace nolt
