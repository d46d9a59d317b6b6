#include "fv2d/cells/border_setup.hpp"

#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/containers/growth.hpp"
#include "core/text/text.hpp"
#include "fv2d/cells/block_context.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"

namespace nolt {

namespace {

// The border becomes the east (orientation 1) or north side of the cell: it lies on the
// cell's second-coordinate side, the cell being its first.
void attach_as_first(BORDER_PURE_WATER& b, NODE_2D_FV& cell) {
  cell.set_side_border(b.orientation == 1 ? cell_side_right : cell_side_up, &b);
}
void attach_as_second(BORDER_PURE_WATER& b, NODE_2D_FV& cell) {
  cell.set_side_border(b.orientation == 1 ? cell_side_left : cell_side_down, &b);
}
bool is_sub_border_on(const BORDER_PURE_WATER& b, int side) {
  return b.side_links().multiple_position[side - 1] != 0;
}
// The outer border of a code-51 complex border keeps its cells' links whatever its places.
bool container_is_51(const BORDER_PURE_WATER& b) {
  return b.side_links().container != nullptr && b.side_links().container->status == 51;
}
void link_both_to(BORDER_PURE_WATER& b, NODE_2D_PURE_WATER* cell) {
  b.keep_centre_over(cell, cell);
  b.keep_side_cells_over(cell, cell);
  b.set_first_node(cell);
  b.set_second_node(cell);
}

}  // namespace

void update_border_links(BORDER_PURE_WATER& border, int8_t orientation, BLOCK_CONTEXT& block,
                         std::optional<int32_t> number) {
  block.note_relinked(&border);
  border.init_border_fv_2d(static_cast<char>(orientation), block, number);
  if (border.has_side_links()) {
    border.own_side_links().multiple_borders = {};
    border.own_side_links().multiple_position = {0, 0};
  }
  init_border_values(border);
  border.set_border_orientation_pointers();
}

void init_border_values(BORDER_PURE_WATER& border) {
  BLOCK_CONTEXT& block = border.fv_block();
  // The value links, unset; the border's own values.
  border.clear_states();
  border.coefficients().fill(0.0);
  if (block.macro_cells && border.unknown_count() >= 1) {
    // The bed of a macro cell is its own on each side of the border.
    if (!border.own_states().is_allocated()) {
      border.take_own_states(block);
    }
    border.own_states()(1) = 0.0;
    border.own_states()(2) = 0.0;
    border.link_state_side(1, 0, STATE_SIDE_OWN);
    border.link_state_side(1, 1, STATE_SIDE_OWN);
  }
  // The relation tables and value references of the block's border sizes (macro cells).
  border.allocate_border_arrays(block.border_size_a, block.border_size_b);
  border.allocate_border_arrays_fv_2d();
  block.border_derivative_count = block.derivative_count;
}

void link_border_to_nodes_by_type(BORDER_PURE_WATER& b, NODE_2D_PURE_WATER* n1,
                                  NODE_2D_PURE_WATER* n2) {
  if (b.block != nullptr) {
    BLOCK_CONTEXT& block = b.fv_block();
    block.note_relinked(&b);
    block.note_relinked(n1);
    block.note_relinked(n2);
  }
  bool f1 = false;
  bool f2 = false;
  // By the plain kind the creation stored: the macro, diffusive-wave and other families of
  // a kind (codes 11, 13, 16, 21, 31, 36, 41) link as their kind does.
  switch (b.status) {
    case 1:
    case 6:
      if (n1 != nullptr && n2 != nullptr) {
        b.keep_centre_over(n1, n2);
        b.keep_side_cells_over(n1, n2);
        b.set_first_node(n1);
        b.set_second_node(n2);
        if (!is_sub_border_on(b, 2)) attach_as_second(b, *n2);
        if (!is_sub_border_on(b, 1)) attach_as_first(b, *n1);
        f1 = f2 = true;
      } else if (n1 != nullptr) {
        b.inner_node = 1;
        link_both_to(b, n1);
        if (!is_sub_border_on(b, 1)) attach_as_first(b, *n1);
        f1 = true;
      } else if (n2 != nullptr) {
        b.inner_node = 2;
        link_both_to(b, n2);
        if (!is_sub_border_on(b, 2)) attach_as_second(b, *n2);
        f2 = true;
      }
      break;
    case 3: {
      if (n1 != nullptr && !is_sub_border_on(b, 1)) attach_as_first(b, *n1);
      if (n2 != nullptr && !is_sub_border_on(b, 2)) attach_as_second(b, *n2);
      f1 = n1 != nullptr && n1->to_compute;
      f2 = n2 != nullptr && n2->to_compute;
      if (f1 && f2) {
        b.inner_node = 0;
      } else if (f1) {
        b.inner_node = 1;
      } else if (f2) {
        b.inner_node = 2;
      }
      break;
    }
    case 4:
    case 43:
      // The wall belongs to the wet cell that is computed: a locked cell keeps its water
      // without being computed.
      if (n1 != nullptr && n1->used && n1->wet && !n1->locked) {
        b.inner_node = 1;
        link_both_to(b, n1);
        if (!is_sub_border_on(b, 1)) attach_as_first(b, *n1);
        f1 = true;
      } else if (n2 != nullptr && n2->used && n2->wet) {
        b.inner_node = 2;
        link_both_to(b, n2);
        if (!is_sub_border_on(b, 2)) attach_as_second(b, *n2);
        f2 = true;
      }
      break;
    case 42:
      if (n1 == nullptr) {
        f2 = true;
      } else if (n2 == nullptr) {
        f1 = true;
      } else {
        f1 = n1->used;
        f2 = n2->used;
      }
      if (f1) {
        b.inner_node = 1;
        link_both_to(b, n1);
        if (!is_sub_border_on(b, 1) || container_is_51(b)) attach_as_first(b, *n1);
      } else if (f2 && n2 != nullptr) {
        b.inner_node = 2;
        link_both_to(b, n2);
        if (!is_sub_border_on(b, 2) || container_is_51(b)) attach_as_second(b, *n2);
      }
      break;
    case 5:
      for (BORDER_PURE_WATER* inner :
           {b.side_links().auxiliary_borders[1], b.side_links().auxiliary_borders[0]}) {
        if (inner == nullptr) continue;
        link_border_to_nodes_by_type(*inner, n1, n2);
        if (b.fv_block().reconstruction == 2 && b.side_links().bed_source != nullptr) {
          transfer_topo_from_FV_2D(*inner, *b.side_links().bed_source);
        }
      }
      return;
    case 7:
    case 51:
    case 71:
      if (b.side_links().auxiliary_borders[0] != nullptr) {
        link_border_to_nodes_by_type(*b.side_links().auxiliary_borders[0], n1, nullptr);
      }
      if (b.side_links().auxiliary_borders[1] != nullptr) {
        link_border_to_nodes_by_type(*b.side_links().auxiliary_borders[1], nullptr, n2);
      }
      return;
    default:
      return;
  }
  b.link_border_to_node_unknowns(f1, f2);
}

void transfer_topo_from_FV_2D(BORDER_PURE_WATER& b, const BORDER_PURE_WATER& source) {
  bool left = false;
  bool right = false;
  if (b.status == 1 || (b.status == 3 && b.inner_node == 0)) {
    left = right = true;
  } else if (b.status == 3 && b.inner_node == 1) {
    left = true;
  } else if (b.status == 3 && b.inner_node == 2) {
    right = true;
  } else if (b.status == 3) {
    write_line("inner_both non attendu dans transfer_topo_from_FV_2D");
  }
  if (b.unknown_count() < 1 || source.unknown_count() < 1) return;
  const BORDER_STATE from = source.state(1);
  const BORDER_STATE to = b.state(1);
  // Values, not references; a side without value on either border has nothing to copy.
  if (left && to.left != nullptr && from.left != nullptr) *to.left = *from.left;
  if (right && to.right != nullptr && from.right != nullptr) *to.right = *from.right;
}

void add_border_to_multiple_border(MULTIPLE_BORDER_2D_FV& m, BORDER_PURE_WATER& b) {
  if (b.block != nullptr) {
    BLOCK_CONTEXT& block = b.fv_block();
    block.note_relinked(&b);
    block.note_relinked(b.first_node());
    block.note_relinked(b.second_node());
  }
  // The place code keeps 100 sub-borders per multiple border: a 101st would take the code of
  // the next multiple border's first sub-border, and the cells would reach the wrong border.
  if (m.component_count >= 100) {
    stop("A multiple border gathers at most 100 borders: multiple border " +
         integer_to_text(m.multiple_list_position) + " is full");
  }
  int32_t capacity = m.components.is_allocated() ? static_cast<int32_t>(m.components.size()) : 0;
  grow_list_storage(m.components, m.component_count, capacity, 10, 1);
  m.components(m.component_count) = &b;
  // The place code: (number of the multiple border - 1) x 100 + place in its list.
  const int32_t place = (m.multiple_list_position - 1) * 100 + m.component_count;
  auto* n1 = b.first_node();
  auto* n2 = b.second_node();
  if (n1 == nullptr || n2 == nullptr) return;
  // The side is the sub-border's: a multiple border lies along the one side its sub-borders
  // share, and one made bare has no orientation of its own yet.
  const bool along_x = b.orientation == 1;
  if (n1 != n2) {
    b.own_side_links().multiple_borders = {&m, &m};
    b.own_side_links().multiple_position = {place, place};
    n1->set_side_border(along_x ? cell_side_right : cell_side_up, &m);
    n2->set_side_border(along_x ? cell_side_left : cell_side_down, &m);
    return;
  }
  // One cell on both sides: the side of the cell the border lies on.
  const CELL_CENTRE centre = static_cast<const NODE_2D_PURE_WATER*>(n1)->centre();
  const bool after = along_x ? centre.x < b.x() : centre.y < b.y();
  if (after) {
    n1->set_side_border(along_x ? cell_side_right : cell_side_up, &m);
    b.own_side_links().multiple_borders[0] = &m;
    b.own_side_links().multiple_position[0] = place;
  } else {
    n1->set_side_border(along_x ? cell_side_left : cell_side_down, &m);
    b.own_side_links().multiple_borders[1] = &m;
    b.own_side_links().multiple_position[1] = place;
  }
}

void update_controlled_border_values(BORDER_PURE_WATER& border) {
  // A macro border links the values of its relations.
  if (auto* macro = dynamic_cast<BORDER_2D_FV_MACRO*>(&border)) {
    link_macro_border_to_node_values(*macro);
    return;
  }
  switch (border.status) {
    case 5:
    case 7:
    case 51:
    case 71:
      for (BORDER_PURE_WATER* inner : border.side_links().auxiliary_borders) {
        if (inner != nullptr) update_controlled_border_values(*inner);
      }
      break;
    default:
      break;
  }
}

}  // namespace nolt
