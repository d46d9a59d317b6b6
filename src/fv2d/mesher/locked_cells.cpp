#include "fv2d/mesher/locked_cells.hpp"

#include <string>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/text/text.hpp"
#include "fv2d/cells/block_context.hpp"
#include "fv2d/cells/cell_numbers.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

bool same_grid(const NOLT_ARRAY& array, const HEADER_NOLT_ARRAY& grid) {
  if (array.nbx == grid.nbx && array.nby == grid.nby) return true;
  write_list() << "Bad array dimensions... abort locking operation ! Try again...";
  return false;
}

// The cells of a real array above 0 (exactly 0 and below select nothing).
void select_positive_cells(const NOLT_REAL_2D& array, NOLT_LOGICAL4_2D& selection) {
  for (int32_t j = 1; j <= selection.nby; ++j)
    for (int32_t i = 1; i <= selection.nbx; ++i)
      if (array.values(i, j) > 0.0f) selection.values(i, j) = logical4_true;
}

// The union of the cells inside every closed polygon in use of the set.
constexpr int8_t union_of_polygons = 0;

}  // namespace

void lock_cells_from_vectors(BLOCK_CONTEXT& block, const LOCKED_CELL_SOURCES& sources) {
  const HEADER_NOLT_ARRAY grid = block.get_mesh_header();
  NOLT_LOGICAL4_2D selection;
  if (sources.vector_file) {
    ZONES zones;
    zones.read_zones_file(clean_text(*sources.vector_file), block.translation.x,
                          block.translation.y);
    selection.init_from_header_logical4_2d(grid);
    selection.find_cells_in_zone_logical4_2d(zones, 0.0, 0.0, std::nullopt, true, false,
                                             union_of_polygons);
  } else if (sources.logical_file) {
    selection.read_array(clean_text(*sources.logical_file));
    if (!same_grid(selection, grid)) return;
  } else if (sources.array_file) {
    NOLT_REAL_2D values;
    values.read_array(clean_text(*sources.array_file));
    if (!same_grid(values, grid)) return;
    selection.init_from_header_logical4_2d(grid);
    select_positive_cells(values, selection);
  } else if (sources.zones != nullptr) {
    selection.init_from_header_logical4_2d(grid);
    selection.find_cells_in_zone_logical4_2d(*sources.zones, 0.0, 0.0, std::nullopt, true, false,
                                             union_of_polygons);
  } else if (sources.array != nullptr) {
    if (!same_grid(*sources.array, grid)) return;
    selection.init_from_header_logical4_2d(grid);
    select_positive_cells(*sources.array, selection);
  } else {
    return;
  }

  CELL_NUMBERS numbers(block.node_numbers, block);
  const int32_t nodes = static_cast<int32_t>(block.block_nodes.size());
  int32_t locked = 0;
  int32_t wet = 0;
  for (int32_t i = 1; i <= grid.nbx; ++i) {
    for (int32_t j = 1; j <= grid.nby; ++j) {
      if ((selection.values(i, j) & 1) == 0) continue;
      const int32_t n = numbers.get(i, j);
      // A cell outside the computed mask has no node.
      if (n < 1 || n > nodes || block.block_nodes(n) == nullptr) continue;
      NODE_2D_PURE_WATER& node = *block.block_nodes(n);
      ++locked;
      node.locked = true;
      if (!node.is_node_dry(level_previous)) {
        node.wet = true;
        ++wet;
      }
    }
  }
  write_list() << "Total number of locked nodes :" << locked;
  write_list() << "whose " << wet << " of wet nodes";
}

}  // namespace nolt
