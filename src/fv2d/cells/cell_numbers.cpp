#include "fv2d/cells/cell_numbers.hpp"

#include "mesh/regular/nap_masks.hpp"
#include "mesh/regular/regular_meshes.hpp"

namespace nolt {

namespace {

bool block_covers(const NOLT_NODES_MB_2D& grid, int32_t b, const MESH_2D& mesh) {
  if (!grid.integer_blocks.is_allocated() || grid.integer_blocks.size() < b) return false;
  const NOLT_INTEGER_2D& B = grid.integer_blocks(b);
  return B.values.is_allocated() && B.values.size(1) >= mesh.nbx && B.values.size(2) >= mesh.nby;
}

}  // namespace

CELL_NUMBERS::CELL_NUMBERS(NOLT_NODES_MB_2D& grid, MESH_2D& mesh) : grid_(&grid) {
  bool has_values = false;
  for (int32_t b = 1; b <= grid.nb_blocks && b <= grid.integer_blocks.size(); ++b) {
    has_values = has_values || grid.integer_blocks(b).values.is_allocated();
  }
  if (!has_values) copy_node_grid_geometry(grid, mesh.get_mesh_header());
  if (grid.nb_blocks == 1 && block_covers(grid, 1, mesh)) {
    const NOLT_INTEGER_2D& B = grid.integer_blocks(1);
    // One block whose cell (1, 1) is the mesh's cell (1, 1).
    if (B.origx == 0.0 && B.origy == 0.0 && B.dx == mesh.dx && B.dy == mesh.dy &&
        grid.origx == mesh.origin.x && grid.origy == mesh.origin.y) {
      direct_ = &grid.integer_blocks(1).values;
    }
  }
}

void CELL_NUMBERS::clear() {
  for (int32_t b = 1; b <= grid_->nb_blocks && b <= grid_->integer_blocks.size(); ++b) {
    if (grid_->integer_blocks(b).values.is_allocated()) grid_->integer_blocks(b).values.fill(0);
  }
}

}  // namespace nolt
