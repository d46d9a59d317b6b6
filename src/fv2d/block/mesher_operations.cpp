// The block's operations of the mask and the mesh: the table's places answered by the mesher
// (src/fv2d/mesher), which works on the block's context.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>

#include "arrays/family/nolt_array.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/macro_borders.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/mesher/mesh_mask.hpp"
#include "fv2d/mesher/mesher.hpp"
#include "fv2d/mesher/storage_porosity.hpp"
#include "mesh/regular/nap_masks.hpp"

namespace nolt {

void MESH_2D_FV::read_nap_mask(std::string_view file_name) {
  const std::unique_ptr<NOLT_ARRAY> mask = read_nap_mask_file(*this, file_name);
  copy_node_grid_geometry(node_numbers, *mask);
}

void MESH_2D_FV::fill_nap_from_array(const NOLT_ARRAY& array) {
  MESH_2D::fill_nap_from_array(array);
}

void MESH_2D_FV::fill_nap_from_vectors(VECTOR* polygon) {
  fill_nap_mask_from_vectors(*this, polygon);
}

std::unique_ptr<NOLT_REAL_2D> MESH_2D_FV::read_cutcell_source_array() const {
  return nolt::read_cutcell_source_array(*this);
}

std::unique_ptr<NOLT_REAL_2D> MESH_2D_FV::compute_storage_porosity() const {
  return nolt::compute_storage_porosity(*this);
}

void MESH_2D_FV::mesher_2D_FV() {
  log.write_to_file("Mesher", std::nullopt, std::nullopt, true, verbose);
  check_mask_outer_ring(*this);
  // The sides are counted first so that the storage is sized once for cells and borders.
  count_mask_borders();
  reserve_block_storage(active_cell_count, nb_borders);
  create_block_nodes();
  const std::unique_ptr<NOLT_REAL_2D> open_area =
      cutcell_mode ? compute_storage_porosity() : nullptr;
  number_block_cells(*this, open_area.get(), false);
  place_block_nodes(*this, open_area.get(), false, false);
  nb_cut_borders = 0;
  if (cutcell_mode) evaluate_cutcell_borders_from_matrix();
  create_block_borders();
  assign_borders_2d_fv();
  if (cutcell_mode) {
    give_boundary_borders_own_lengths(*this);
    apply_cutcells_from_file();
    if (model_code == 6 || model_code == 20) add_impervious_border_to_cutcell_borders();
    // The sides' open lengths are final here.
    set_cutcell_lengths(*this);
  }
  write_block_mesh_file(*this);
}

void MESH_2D_FV::remesh_2d_fv(const NOLT_REAL_2D& open_area) {
  // Every active cell reads its open area: a grid that does not cover the block's is refused
  // before any node is made again.
  const bool covers = open_area.values.is_allocated() && open_area.values.size(1) >= nbx &&
                      open_area.values.size(2) >= nby;
  if (cutcell_mode && !covers) {
    const auto size = [&](int32_t axis) {
      return std::to_string(open_area.values.is_allocated() ? open_area.values.size(axis) : 0);
    };
    const std::string name(trim_trailing_blanks(open_area.file_name));
    stop("The open-area grid" + (name.empty() ? std::string() : " " + name) +
         " given to the remesh holds " + size(1) + " x " + size(2) +
         " cells: the block's grid has " + std::to_string(nbx) + " x " + std::to_string(nby));
  }
  log.write_to_file("Mesher", std::nullopt, std::nullopt, true, verbose);
  reserve_block_storage(active_cell_count, 0);
  create_block_nodes();
  const NOLT_REAL_2D* area = cutcell_mode ? &open_area : nullptr;
  number_block_cells(*this, area, true);
  place_block_nodes(*this, area, true, true);
  // No border is made here, so no cut cell has an open perimeter to bound the step by: the
  // cut cells' lengths and count are left to the mesher.
  count_mask_borders();
  nb_cut_borders = 0;
}

void MESH_2D_FV::count_mask_borders() { nolt::count_mask_borders(*this); }

void MESH_2D_FV::clear_node_listed_flags_2d_fv() { nolt::clear_node_listed_flags_2d_fv(*this); }

void MESH_2D_FV::assign_borders_2d_fv() { nolt::assign_borders_2d_fv(*this); }

void MESH_2D_FV::create_block_nodes() { nolt::create_block_nodes(*this); }

void MESH_2D_FV::create_block_borders() { nolt::create_block_borders(*this); }

void MESH_2D_FV::link_block_nodes_2d_fv() {
  // Pure-water cells read their own values: there is nothing to link. Macro cells point their
  // values at their relation.
  const int32_t n = std::min<int32_t>(node_count, static_cast<int32_t>(block_nodes.size()));
  for (int32_t k = 1; k <= n; ++k) {
    NODE_2D_PURE_WATER* const node = block_nodes(k);
    if (node == nullptr || typeid(*node) == typeid(NODE_2D_PURE_WATER)) continue;
    if (auto* cell = dynamic_cast<NODE_2D_FV_MACRO*>(node)) {
      make_macro_relation_record(*cell);
      link_macro_node_to_parent(*cell);
    }
  }
}

void MESH_2D_FV::link_block_borders_2d_fv() { nolt::link_block_borders_2d_fv(*this); }

void MESH_2D_FV::rebuild_block_border(int8_t code, BORDER_FV_2D*& border) {
  border = make_cutcell_border(*this, code);
}

void MESH_2D_FV::remove_node_from_block_2d_fv(int32_t k) {
  nolt::remove_node_from_block_2d_fv(*this, k);
}

void MESH_2D_FV::assemble_implicit_matrix_by_kind(int32_t kind) {
  if (kind == 1) {
    assemble_divergence_system();
  } else if (kind == 2) {
    solve_divergence_correction();
  }
}

// The divergence corrections and their files: src/fv2d/transport.

}  // namespace nolt
