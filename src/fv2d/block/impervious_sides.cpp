// The closed part of every cut side as walls: the open sub-border of each multiple border of
// the mesher gets a wall on its first cell and, when it joins two cells, a new multiple border
// on its second cell holding the sub-border and a wall there. The walls (code 42, kind 99) are
// outer-boundary borders of the closed length s - open length, s the cell size along the side;
// they live only inside the multiple borders, outside the border table.

#include <cstdint>

#include "core/console/console.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/border_setup.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/domain/inner_boundaries.hpp"

namespace nolt {

namespace {

// A wall of the closed part of b's side on one cell, appended to m.
void add_wall(BLOCK_CONTEXT& block, MULTIPLE_BORDER_PURE_WATER& m, BORDER_PURE_WATER& b,
              NODE_2D_PURE_WATER& cell) {
  auto* wall = static_cast<BORDER_PURE_WATER*>(make_cutcell_border(block, 42));
  if (wall == nullptr) return;
  copy_border_pure_water(*wall, b);
  BORDER_SIDE_LINKS_2D& links = wall->own_side_links();
  links.replaced_border = nullptr;
  wall->status = 42;
  wall->type_of_bc = 99;
  wall->set_position_number(0);
  const double side = b.orientation == 1 ? block.dy : block.dx;
  const double open = wall->length() != nullptr ? *wall->length() : 0.0;
  links.own_length = side - open;
  wall->set_length_to_own_length();
  wall->keep_centre_over(&cell, &cell);
  wall->set_first_node(&cell);
  wall->set_second_node(&cell);
  // Both sides of every state read the cell's estimations.
  for (int32_t k = 1; k <= wall->unknown_count(); ++k) {
    wall->link_state_side(k, 0, STATE_SIDE_CELL, cell.storage_slot);
    wall->link_state_side(k, 1, STATE_SIDE_CELL, cell.storage_slot);
  }
  m.append_sub_border(*wall);
}

}  // namespace

void BLOCKS_2D_FV_PW::add_impervious_border_to_cutcell_borders() {
  // The multiple borders made here are not visited.
  const int32_t n = multiple_borders.count;
  for (int32_t p = 1; p <= n; ++p) {
    auto& m = static_cast<MULTIPLE_BORDER_PURE_WATER&>(*multiple_borders.items(p));
    if (m.component_count < 1) continue;
    if (m.component_count > 1)
      write_line("Plus d un bord dans un bord multiple de add_impervious_border_to_cutcell_borders");
    BORDER_PURE_WATER& b = m.sub_border(1);
    auto* first = static_cast<NODE_2D_PURE_WATER*>(b.first_node());
    auto* second = static_cast<NODE_2D_PURE_WATER*>(b.second_node());
    if (first == nullptr || second == nullptr) continue;
    const bool two_cells = first->position_number() != second->position_number();
    MULTIPLE_BORDER_PURE_WATER* m2 = nullptr;
    if (two_cells) {
      BORDER_FV_2D* made = nullptr;
      rebuild_block_border(static_cast<int8_t>(multiple_border_type()), made);
      m2 = dynamic_cast<MULTIPLE_BORDER_PURE_WATER*>(made);
      if (m2 != nullptr) {
        multiple_borders.add_multiple_border_to_list(*m2);
        m2->init_border_from_copy(b);
        const int32_t index = m2->append_sub_border(b);
        second->set_side_border(b.orientation == 1 ? cell_side_left : cell_side_down, m2);
        b.own_side_links().multiple_borders[1] = m2;
        b.own_side_links().multiple_position[1] = (m2->multiple_list_position - 1) * 100 + index;
        note_relinked(second);
      }
    }
    add_wall(*this, m, b, *first);
    if (m2 != nullptr) add_wall(*this, *m2, b, *second);
  }
  nb_multiple_borders = multiple_borders.count;
}

}  // namespace nolt
