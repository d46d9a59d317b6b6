// Merging of the small cut cells into their neighbours (see cutcell_merging.hpp).

#include "fv2d/block/cutcell_merging.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/conditions/border_conditions.hpp"
#include "fv2d/domain/inner_boundaries.hpp"

namespace nolt {

namespace {

// The neighbour's border that the side code designates for a border of this orientation.
int32_t neighbour_side(int8_t orientation, int32_t side) {
  if (orientation == 1) return side == 1 ? cell_side_left : cell_side_right;
  return side == 1 ? cell_side_down : cell_side_up;
}

// The border added to the multiple border, its cells chosen by its status.
void add_by_status(MULTIPLE_BORDER_PURE_WATER& m, BORDER_PURE_WATER& b, NODE_2D_PURE_WATER& n,
                   int32_t side) {
  switch (b.status) {
    case 1:
      // The neighbour takes the place of the border's own cell on that side.
      m.build_multiple_border_from_borders(b, side == 2 ? &n : nullptr, side == 1 ? &n : nullptr);
      break;
    case 4:
    case 6:
    case 42:
      // A border of the small cell alone (its wall, or a side on the block's edge) closes the
      // neighbour's side there.
      m.build_multiple_border_from_borders(b, &n, &n);
      break;
    default:
      write_line("status non prevu dans merging_to_neighbouring_border_pw");
      break;
  }
}

}  // namespace

void merging_to_neighbouring_border_pw(BORDER_FV_2D& border, NODE_2D_PURE_WATER& n, int32_t side) {
  if (border.multiple || n.block == nullptr) return;
  auto& b = static_cast<BORDER_PURE_WATER&>(border);
  BLOCK_CONTEXT& block = *n.block;
  // The neighbour's border, the multiple border made and their views: locals of the call.
  const int32_t place = neighbour_side(b.orientation, side);
  BORDER_FV_2D* target = n.side_border(place);
  if (target == nullptr) return;
  if (target->multiple && static_cast<MULTIPLE_BORDER_PURE_WATER*>(target)->component_count > 1) {
    add_by_status(static_cast<MULTIPLE_BORDER_PURE_WATER&>(*target), b, n, side);
    return;
  }
  auto* m = static_cast<MULTIPLE_BORDER_PURE_WATER*>(
      make_cutcell_border(block, block.border_class_codes[2]));
  if (m == nullptr || !m->multiple) return;
  block.multiple_borders.add_multiple_border_to_list(*m);
  ++block.nb_multiple_borders;
  m->copy_multiple_border(*target);
  if (target->multiple) {
    auto& held = static_cast<MULTIPLE_BORDER_PURE_WATER&>(*target);
    m->own_side_links().linked_border = held.linked_border();
    if (held.component_count >= 1) {
      BORDER_PURE_WATER& first = held.sub_border(1);
      m->copy_to_multiple_border_pure_water(first, static_cast<NODE_2D_PURE_WATER*>(first.first_node()),
                                            static_cast<NODE_2D_PURE_WATER*>(first.second_node()));
    }
  } else {
    m->build_multiple_border_from_borders(*target, side == 2 ? &n : nullptr,
                                          side == 1 ? &n : nullptr);
  }
  add_by_status(*m, b, n, side);
  n.set_side_border(place, m);
  block.note_relinked(&n);
}

namespace {

// A cut side closed by the mesher (statuses 14 and 15) or the open side of a small cell seen
// from the neighbour it merges into.
bool closed_cut_side(const BORDER_PURE_WATER& b) { return b.status == 14 || b.status == 15; }

// A border on the block's edge or across the domain's boundary that brings water in or takes
// it out: a boundary border with a condition other than a wall.
bool carries_condition(const BORDER_PURE_WATER& b) {
  return b.status == 6 && b.type_of_bc != 0 && b.type_of_bc != 99;
}

// A wall (code 42, kind 99, no linked border nor number) copied from b; null when none is made.
// Like the walls of the closed parts of cut sides, it stands for no border: the wet-dry fronts
// would otherwise give b back in its place once b's cells are dry, and b, which joins the small
// cell to a cell out of the computation or the closed part it was copied from, is never
// computed there, so that the merged cell's side lost the wall's pressure.
BORDER_PURE_WATER* wall_copy_of(BORDER_PURE_WATER& b) {
  if (b.block == nullptr) return nullptr;
  auto* wall = static_cast<BORDER_PURE_WATER*>(make_cutcell_border(b.fv_block(), 42));
  if (wall == nullptr) return nullptr;
  copy_border_pure_water(*wall, b);
  wall->own_side_links().replaced_border = nullptr;
  wall->type_of_bc = 99;
  wall->own_side_links().linked_border = nullptr;
  wall->set_position_number(0);
  return wall;
}

}  // namespace

void merge_border_with_neighbours(BORDER_FV_2D& border, NODE_2D_PURE_WATER& n, BORDER_FV_2D* other,
                                  int32_t side, int32_t model_code) {
  if (!border.multiple) return;
  auto& m = static_cast<MULTIPLE_BORDER_PURE_WATER&>(border);
  const bool walls_too = model_code == 6 || model_code == 20;
  if (!walls_too && model_code != 27 && model_code != 270) return;
  // The sub-borders as they stand: a merge may add to this very multiple border.
  const int32_t count = m.component_count;
  for (int32_t k = 1; k <= count; ++k) {
    BORDER_PURE_WATER& sub = m.sub_border(k);
    if (sub.status == 1 || (walls_too && sub.status == 42) || carries_condition(sub)) {
      merging_to_neighbouring_border_pw(sub, n, side);
    } else if (walls_too && closed_cut_side(sub)) {
      // A closed part of the small cell's side closes the neighbour's side as much; the
      // closed border itself stays with the cell across it.
      if (BORDER_PURE_WATER* wall = wall_copy_of(sub))
        merging_to_neighbouring_border_pw(*wall, n, side);
    }
  }
  if (!walls_too || other == nullptr || other->multiple) return;
  BORDER_FV_2D* f = other;
  auto& o = static_cast<BORDER_PURE_WATER&>(*other);
  if (o.status == 1 || closed_cut_side(o)) {
    if (BORDER_PURE_WATER* wall = wall_copy_of(o)) {
      // The small cell is the other border's first cell for side 1 (its up or right border),
      // its second for side 2: the wall takes the other border's place there.
      NODE_2D_FV* small = side == 1 ? o.first_node() : o.second_node();
      if (small != nullptr) {
        for (int32_t link : {cell_side_left, cell_side_right, cell_side_down, cell_side_up})
          if (small->side_border(link) == other) small->set_side_border(link, wall);
        o.fv_block().note_relinked(small);
      }
      f = wall;
    }
  }
  if (side == 1 || side == 2) merging_to_neighbouring_border_pw(*f, n, side == 1 ? 2 : 1);
}

namespace {

// The borders a side of a small cell holds for that cell: the side itself, or the sub-borders
// of its multiple border as they stand (a merge may add to it).
template <class F>
void for_each_part(BORDER_FV_2D& side, F f) {
  if (!side.multiple) {
    f(static_cast<BORDER_PURE_WATER&>(side));
    return;
  }
  auto& m = static_cast<MULTIPLE_BORDER_PURE_WATER&>(side);
  const int32_t count = m.component_count;
  for (int32_t k = 1; k <= count; ++k) f(m.sub_border(k));
}

// A side of the small cell that joins no other cell (on the block's edge, or towards a cell
// outside the domain): its conditions go to the neighbour's side of the side code, the
// neighbour taking the small cell's place on both sides, so that what they bring in or take
// out reaches a computed cell. Gives the length handed over.
double hand_over_conditions(BORDER_FV_2D& side, NODE_2D_PURE_WATER& neighbour, int32_t code) {
  double handed = 0.0;
  for_each_part(side, [&](BORDER_PURE_WATER& b) {
    if (!carries_condition(b)) return;
    const double* l = border_values(b).length();
    handed += l != nullptr ? *l : 0.0;
    merging_to_neighbouring_border_pw(b, neighbour, code);
  });
  return handed;
}

// The length a side of a cell presents: its border's, or the sum over the parts of its
// multiple border.
double side_length(const BORDER_FV_2D& side) {
  const auto length = [](const BORDER_FV_2D& b) {
    const double* l = border_values(b).length();
    return l != nullptr ? *l : 0.0;
  };
  if (!side.multiple) return length(side);
  const auto& m = static_cast<const MULTIPLE_BORDER_2D_FV&>(side);
  double sum = 0.0;
  for (int32_t k = 1; k <= m.component_count; ++k) sum += length(*m.components(k));
  return sum;
}

// A wall of `length` on the cell's side `side` (of side code `code`), made from that side's
// border (the first part of its multiple border), so that it lies where the side lies.
void add_side_wall(NODE_2D_PURE_WATER& cell, BORDER_FV_2D& side, int32_t code, double length) {
  BORDER_FV_2D* model = &side;
  if (side.multiple) {
    const auto& m = static_cast<const MULTIPLE_BORDER_2D_FV&>(side);
    if (m.component_count < 1) return;
    model = m.components(1);
  }
  BORDER_PURE_WATER* wall = wall_copy_of(static_cast<BORDER_PURE_WATER&>(*model));
  if (wall == nullptr) return;
  wall->own_side_links().own_length = length;
  wall->set_length_to_own_length();
  merging_to_neighbouring_border_pw(*wall, cell, code);
}

// Every cell's opposite sides have the same length, open parts and walls together, so that
// still water at one level exerts no force on it. A merged cell gathers the sides of the small
// cells it takes, but not all of them (the side facing the small cell's neighbour, a side
// without a cell across it that brings only its condition): the shorter of two opposite sides
// gets a wall of the difference, the staircase of the merged cell's outline closed again.
// Without it the cell moves still water and accelerates a flow at its level along the
// difference.
void close_merged_outline(NODE_2D_PURE_WATER& cell) {
  const double tolerance = 1e-9 * std::max(cell.block->dx, cell.block->dy);
  for (const auto [low, high] : {std::array<int32_t, 2>{cell_side_left, cell_side_right},
                                 std::array<int32_t, 2>{cell_side_down, cell_side_up}}) {
    BORDER_FV_2D* a = cell.side_border(low);
    BORDER_FV_2D* b = cell.side_border(high);
    if (a == nullptr || b == nullptr) continue;
    const double difference = side_length(*b) - side_length(*a);
    if (std::fabs(difference) <= tolerance) continue;
    add_side_wall(cell, difference > 0.0 ? *a : *b, difference > 0.0 ? 1 : 2, std::fabs(difference));
  }
}

}  // namespace

void NODE_2D_PURE_WATER::connect_node_neighbour_borders() {
  if (block == nullptr) return;
  BLOCK_CONTEXT& k = *block;
  const std::array<bool, 4> flags = choose_merge_neighbour(k, i, j);
  const int32_t n = count_merge_flags(flags);
  const double share = n > 0 ? area() / n : 0.0;
  MERGED_CUTCELL merged_into{this, {}};
  // Left, right, lower, upper.
  for (size_t s = 0; s < merge_neighbour_steps.size(); ++s) {
    if (!flags[s]) continue;
    const auto [di, dj] = merge_neighbour_steps[s];
    NODE_2D_PURE_WATER* neighbour = node_at_cell(k, i + di, j + dj);
    if (neighbour == nullptr) continue;
    neighbour->set_area(neighbour->area() + share);
    merged_into.takers.emplace_back(neighbour, share);
    // Towards a left or right neighbour the lower and upper sides join, towards a lower or
    // upper one the left and right sides; each is read afresh, the first merge may replace one.
    const bool across_x = s < 2;
    auto lower = [&] { return across_x ? down_border() : left_border(); };
    auto upper = [&] { return across_x ? up_border() : right_border(); };
    auto joins = [&](const NODE_2D_FV* cell) {
      const auto* c = static_cast<const NODE_2D_PURE_WATER*>(cell);
      return c != nullptr && c->area() > 0.0 && c->position_number() != position_number();
    };
    if (BORDER_FV_2D* d = lower(); d != nullptr && joins(d->first_node()))
      merge_border_with_neighbours(*d, *neighbour, upper(), 1, k.model_code);
    else if (d != nullptr)
      hand_over_conditions(*d, *neighbour, 1);
    if (BORDER_FV_2D* u = upper(); u != nullptr && joins(u->second_node()))
      merge_border_with_neighbours(*u, *neighbour, lower(), 2, k.model_code);
    else if (u != nullptr)
      hand_over_conditions(*u, *neighbour, 2);
    // The side opposite the neighbour: its conditions go to the neighbour's side towards this
    // cell (with one neighbour only: with several, that side is another one's across side).
    if (n == 1) {
      BORDER_FV_2D* far = s == 0 ? right_border() : s == 1 ? left_border()
                                : s == 2 ? up_border() : down_border();
      if (far != nullptr) hand_over_conditions(*far, *neighbour, s == 0 || s == 2 ? 2 : 1);
    }
    close_merged_outline(*neighbour);
  }
  if (!merged_into.takers.empty()) k.merged_cutcells.push_back(std::move(merged_into));
}

void hand_over_left_out_conditions(BLOCK_CONTEXT& block) {
  if (!block.cutcell_mode) return;
  // The small cells merged into their neighbours handed their conditions over as they merged.
  std::vector<const NODE_2D_PURE_WATER*> merged;
  for (const MERGED_CUTCELL& m : block.merged_cutcells) merged.push_back(m.cell);
  std::sort(merged.begin(), merged.end());
  for (int32_t k = block.block_nodes.lbound(); k <= block.block_nodes.ubound(); ++k) {
    NODE_2D_PURE_WATER* cell = block.block_nodes(k);
    // The cut cells below the minimum porosity: the mesher keeps them out of the computation.
    if (cell == nullptr || !cell->cut_cell || cell->used || !(cell->open_area() > 0.0)) continue;
    if (std::binary_search(merged.begin(), merged.end(), cell)) continue;
    BORDER_FV_2D* sides[4] = {cell->left_border(), cell->right_border(), cell->down_border(),
                              cell->up_border()};
    bool carries = false;
    for (BORDER_FV_2D* side : sides)
      if (side != nullptr)
        for_each_part(*side, [&](BORDER_PURE_WATER& b) { carries = carries || carries_condition(b); });
    if (!carries) continue;
    // The neighbour the cell would merge into, on a tie the first; for a corner cell whose
    // sides towards computed cells are all closed (below the minimum conveyance porosity), the
    // first computed cell beside it: the water its condition brings has no other way in.
    const std::array<bool, 4> flags = cell->choose_merge_neighbour(block, cell->i, cell->j);
    const auto beside = [&](size_t s) {
      return node_at_cell(block, cell->i + merge_neighbour_steps[s][0],
                          cell->j + merge_neighbour_steps[s][1]);
    };
    size_t s = 0;
    while (s < flags.size() && !flags[s]) ++s;
    if (s == flags.size()) {
      s = 0;
      while (s < flags.size() && (beside(s) == nullptr || !beside(s)->used)) ++s;
    }
    NODE_2D_PURE_WATER* neighbour = s < flags.size() ? beside(s) : nullptr;
    if (neighbour == nullptr) {
      write_line("WARNING: the cut cell (" + std::to_string(cell->i) + ", " +
                 std::to_string(cell->j) +
                 ") is left out of the computation and no computed cell beside it takes the "
                 "boundary condition of its side: it is not imposed");
      continue;
    }
    // The sides across the direction of the neighbour go to the neighbour's sides of the same
    // name, the side opposite the neighbour to the neighbour's side towards the cell.
    const bool across_x = s < 2;
    const struct {
      BORDER_FV_2D* side;
      int32_t code;
    } moves[] = {{across_x ? sides[2] : sides[0], 1},
                 {across_x ? sides[3] : sides[1], 2},
                 {sides[s == 0 ? 1 : s == 1 ? 0 : s == 2 ? 3 : 2], s == 0 || s == 2 ? 2 : 1}};
    for (const auto& move : moves) {
      if (move.side == nullptr) continue;
      const int8_t orientation = border_values(*move.side).orientation;
      const double handed = hand_over_conditions(*move.side, *neighbour, move.code);
      // The neighbour's side grew by the length handed over: its opposite side gets a wall as
      // long, so that still water exerts no force on it.
      BORDER_FV_2D* opposite = neighbour->side_border(neighbour_side(orientation, 3 - move.code));
      if (handed > 0.0 && opposite != nullptr)
        add_side_wall(*neighbour, *opposite, 3 - move.code, handed);
    }
  }
}

void MESH_2D_FV::merge_cutcell_borders_2d_fv() { merge_small_cutcells_2d_fv(*this); }

}  // namespace nolt
