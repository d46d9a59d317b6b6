// Searches and sections over the cells of a 2D block: the flood fill of the computed cells
// connected to a seed, and the cell values along a polyline laid on the block's grid.

#include <algorithm>
#include <string>

#include "core/console/stop.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/cells/cell_numbers.hpp"
#include "mesh/lists/list_rounds.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

// Every cell of a block is a pure-water cell or one of its variants.
bool is_computed(const NODE_2D_FV& cell) {
  return static_cast<const NODE_2D_PURE_WATER&>(cell).to_compute;
}

}  // namespace

void MESH_2D_FV::flood_fill_from_node_2d_fv(NODE_2D_FV& seed) {
  const int32_t listed = std::min(nb_computed_nodes, computed_nodes.count);
  for (int32_t p = 1; p <= listed; ++p) computed_nodes.at(p).region = 0;
  flood_list.count = 0;
  // A list without a growth step would grow one cell at a time: it grows by the computed cells.
  if (flood_list.increment < 1) flood_list.increment = std::max(listed, 1);
  // The neighbour on the far side of each border: west and south borders hold the cell as
  // their second side, east and north borders as their first.
  const auto neighbours = [](NODE_2D_FV& cell, auto offer) {
    const auto take = [&](NODE_2D_FV* m) {
      if (m != nullptr && m != &cell && is_computed(*m)) offer(m);
    };
    if (cell.left_border() != nullptr) take(cell.left_border()->first_node());
    if (cell.right_border() != nullptr) take(cell.right_border()->second_node());
    if (cell.up_border() != nullptr) take(cell.up_border()->second_node());
    if (cell.down_border() != nullptr) take(cell.down_border()->first_node());
  };
  fill_rounds(
      flood_list, seed,
      [](DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& list, NODE_2D_FV& cell) {
        list.add_node_to_list_2d_fv(cell);
      },
      neighbours);
}

std::unique_ptr<VECTOR_WITH_VALUES> MESH_2D_FV::extract_section_values_2d_fv(
    VECTOR& polyline, std::span<const int32_t> indices) {
  std::unique_ptr<VECTOR> laid = polyline.discretize_vector_on_grid(get_mesh_header());
  VECTOR& s = *laid;
  auto result = std::make_unique<VECTOR_WITH_VALUES>();
  result->init_vector_with_values(laid.release(), false, true);
  const int32_t n = static_cast<int32_t>(indices.size());
  Array1<double> val(n + 2);
  CELL_NUMBERS numbers(node_numbers, *this);
  SEGMENT_PTR* r = s.first_segment;
  for (int32_t v = 1; v <= s.nb_vertices && r != nullptr; ++v, r = r->next) {
    const VERTEX& p = *r->vertex;
    const int32_t ix = coordinate_to_index(p.x, origin.x, dx);
    const int32_t iy = coordinate_to_index(p.y, origin.y, dy);
    const int32_t nc = ix >= 1 && iy >= 1 && ix <= nbx && iy <= nby ? numbers.get(ix, iy) : 0;
    if (nc < 1 || nc > block_nodes.size() || block_nodes(nc) == nullptr) {
      for (int32_t m = 1; m <= n + 2; ++m) val(m) = 0.0;
    } else {
      const UNKNOWN_TRIPLES unknowns = block_nodes(nc)->values();
      for (int32_t m = 1; m <= n; ++m) {
        const int32_t k = indices[static_cast<size_t>(m - 1)];
        if (k < 1 || k > unknowns.count()) {
          stop("Section values: unknown " + std::to_string(k) + " is not among the " +
               std::to_string(unknowns.count()) + " unknowns of the cells");
        }
        val(m) = unknowns(3, k);
      }
      val(n + 1) = index_to_coordinate(ix, origin.x, dx);
      val(n + 2) = index_to_coordinate(iy, origin.y, dy);
    }
    for (int32_t m = 1; m <= n + 2; ++m) {
      result->values(v).add_double_to_parameter_list(val(m), std::nullopt, std::nullopt, true);
    }
  }
  return result;
}

}  // namespace nolt
