// Cell sides that the cut-cell polylines cut: the border of a side whose open length changes,
// wrapped on first use into a multiple border that takes the side's place in both cells' links,
// and the closing of a side that the polylines cover.
//
// Side (i, j, orientation): orientation 1 the side between columns i - 1 and i in row j (the
// west side of cell (i, j)), 2 the side between rows j - 1 and j in column i (its south side).

#include <cstdint>

#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/conditions/border_conditions.hpp"
#include "fv2d/domain/computed_domain.hpp"

namespace nolt {

namespace {

// The side's border: through the cell (i, j) when it has a node, else through the cell before
// the side; null when neither has one.
BORDER_FV_2D* side_border(MESH_2D_FV& block, int32_t i, int32_t j, int32_t orientation) {
  if (NODE_2D_PURE_WATER* n = node_at_cell(block, i, j))
    return orientation == 2 ? n->down_border() : n->left_border();
  NODE_2D_PURE_WATER* m = orientation == 2 ? node_at_cell(block, i, j - 1)
                                           : node_at_cell(block, i - 1, j);
  if (m == nullptr) return nullptr;
  return orientation == 2 ? m->up_border() : m->right_border();
}

bool computed(const NODE_2D_FV* node) {
  return node != nullptr && static_cast<const NODE_2D_PURE_WATER*>(node)->used;
}

}  // namespace

void MESH_2D_FV::build_multiple_border_of_side_2d_fv(int32_t i, int32_t j, int32_t orientation,
                                                     BORDER_FV_2D*& border, double& size) {
  if (orientation != 1 && orientation != 2) return;
  size = orientation == 2 ? dx : dy;
  BORDER_FV_2D* side = side_border(*this, i, j, orientation);
  border = nullptr;
  if (side == nullptr) return;
  if (side->multiple) {
    // The side was wrapped before: its initial border is the first sub-border.
    const auto& m = static_cast<MULTIPLE_BORDER_PURE_WATER&>(*side);
    border = m.component_count >= 1 ? m.components(1) : nullptr;
    return;
  }
  border = side;
  BORDER_FV_2D* made = nullptr;
  rebuild_block_border(static_cast<int8_t>(multiple_border_type()), made);
  auto* m = dynamic_cast<MULTIPLE_BORDER_PURE_WATER*>(made);
  if (m == nullptr) return;
  multiple_borders.add_multiple_border_to_list(*m);
  m->init_border_from_copy(static_cast<BORDER_PURE_WATER&>(*side), true);
}

void MESH_2D_FV::mark_cut_side_border_2d_fv(int32_t i, int32_t j, int32_t orientation) {
  BORDER_FV_2D* side = side_border(*this, i, j, orientation);
  if (side != nullptr && side->multiple) {
    const auto& m = static_cast<MULTIPLE_BORDER_PURE_WATER&>(*side);
    side = m.component_count >= 1 ? m.components(1) : nullptr;
  }
  if (side == nullptr) return;
  BORDER_VALUES_2D& v = border_values(*side);
  if (v.type_code == 6) return;
  // A closed side between two computed cells, or beside one.
  const int16_t code = computed(side->first_node()) && computed(side->second_node()) ? 15 : 14;
  v.type_code = code;
  v.status = static_cast<uint8_t>(code);
}

void register_multiple_border_in_lists(MULTIPLE_BORDER_PURE_WATER& m) {
  for (int32_t k = 1; k <= m.component_count; ++k) register_border_in_lists(*m.components(k));
}

}  // namespace nolt
