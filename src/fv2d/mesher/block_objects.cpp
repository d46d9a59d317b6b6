#include <algorithm>
#include <string>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/cells/border_setup.hpp"
#include "fv2d/cells/cell_numbers.hpp"
#include "fv2d/mesher/mesher.hpp"

namespace nolt {

// ---- creation by code ----

NODE_2D_PURE_WATER* create_node_by_code(MESH_2D_FV& block, int32_t number) {
  if (block.node_model < 21 || block.node_model > 25) {
    stop("Node code " + integer_to_text(block.node_model) +
         " selects no cell class: the codes are 21 to 25");
  }
  NODE_2D_PURE_WATER* node = create_block_node(block, number);
  node->allocate_node_unknowns_2d_fv();
  node->reset_node_status_pure_water();
  return node;
}

void MESH_2D_FV::create_block_nodes() {
  cell_measure = dx * dy;  // each cell's reset copies it
  const int32_t n = std::max(active_cell_count, 0);
  for (int32_t k = 1; k <= n; ++k) create_node_by_code(*this, k);
}

void MESH_2D_FV::build_cutcell_borders() {
  const int32_t n = std::max(nb_borders, 0);
  for (int32_t k = 1; k <= n; ++k) {
    // Inner sides first, with the inner border code, then the boundary sides.
    create_block_border(*this,
                        k <= nb_inner_borders ? border_class_codes[0] : border_class_codes[1], k);
  }
}

// ---- housekeeping ----

void MESH_2D_FV::link_block_nodes_2d_fv() {
  // Pure-water cells read their own values: there is nothing to link. Macro cells point their
  // values at their relation, and come with the macro-cell model.
}

void MESH_2D_FV::link_block_borders_2d_fv() {
  const int32_t n = std::min<int32_t>(nb_borders, static_cast<int32_t>(border_array.size()));
  for (int32_t b = 1; b <= n; ++b) {
    if (auto* border = dynamic_cast<BORDER_PURE_WATER*>(border_array(b))) {
      update_controlled_border_values(*border);
    }
  }
}

void MESH_2D_FV::rebuild_block_border(int8_t, BORDER_FV_2D*&) {}

void MESH_2D_FV::remove_node_from_block_2d_fv(int32_t k) {
  if (k < 1 || k > active_cell_count) {
    stop("No cell " + integer_to_text(k) + " to remove: the block has " +
         integer_to_text(active_cell_count) + " cells");
  }
  CELL_NUMBERS numbers(node_numbers, *this);
  const NODE_2D_PURE_WATER* removed = node_array(k);
  numbers.set(removed->i, removed->j, 0);
  // The cells after k move down one place; the table keeps exactly nb_nodes entries.
  Array1<NODE_2D_PURE_WATER*> kept;
  kept.allocate(std::max(active_cell_count - 1, 0));
  for (int32_t n = 1; n < k; ++n) kept(n) = node_array(n);
  for (int32_t n = k + 1; n <= active_cell_count; ++n) kept(n - 1) = node_array(n);
  active_cell_count -= 1;
  node_array = std::move(kept);
  if (node_numbers.nb_blocks < 1) return;
  Array2<int32_t>& grid = node_numbers.integer_blocks(1).values;
  const NOLT_INTEGER_2D& first = node_numbers.integer_blocks(1);
  for (int32_t i = 1; i <= first.nbx; ++i) {
    for (int32_t j = 1; j <= first.nby; ++j) {
      if (grid(i, j) > k) grid(i, j) -= 1;
    }
  }
}

void MESH_2D_FV::assemble_implicit_matrix_by_kind(int32_t kind) {
  if (kind == 1) {
    assemble_divergence_system();
  } else if (kind == 2) {
    solve_divergence_correction();
  }
}

void MESH_2D_FV::assemble_divergence_system() {}
void MESH_2D_FV::solve_divergence_correction() {}
void MESH_2D_FV::write_divergence_files() {}

}  // namespace nolt
