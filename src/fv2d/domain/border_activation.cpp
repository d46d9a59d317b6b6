#include "fv2d/domain/border_activation.hpp"

#include <algorithm>
#include <string>

#include "core/console/console.hpp"
#include "fv2d/cells/block_context.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/domain/inner_boundaries.hpp"

namespace nolt {

namespace {

// Wet-dry pairs of the type codes (borders_pure_water.cpp).
constexpr int8_t pair_pw = 1;
constexpr int8_t pair_free_complex = 2;
constexpr int8_t pair_impervious = 3;
constexpr int8_t pair_outer_wall = 4;
constexpr int8_t pair_complex_wall = 5;

// Indices of the block's border code table.
constexpr int code_outer_wall = 7;
constexpr int code_complex_wall = 8;
constexpr int code_free = 3;
constexpr int code_impervious = 4;
constexpr int code_complex = 5;

BLOCK_CONTEXT& block_of(const BORDER_FV_2D& b) { return *static_cast<BLOCK_CONTEXT*>(b.block.get()); }
NODE_2D_PURE_WATER* cell(NODE_2D_FV* n) { return static_cast<NODE_2D_PURE_WATER*>(n); }

bool used(const NODE_2D_PURE_WATER* n) { return n != nullptr && n->used; }
bool wet(const NODE_2D_PURE_WATER* n) { return n != nullptr && n->wet; }
bool locked(const NODE_2D_PURE_WATER* n) { return n != nullptr && n->locked; }
bool to_compute(const NODE_2D_PURE_WATER* n) { return n != nullptr && n->to_compute; }

// The two cells a procedure reads: the border's own, or those of the border it stands for.
struct CELLS {
  NODE_2D_PURE_WATER* a = nullptr;
  NODE_2D_PURE_WATER* b = nullptr;
  // The wet cell is the first one when it is wet, else the second; the other is dry.
  NODE_2D_PURE_WATER* wet_cell() const { return wet(a) ? a : b; }
  NODE_2D_PURE_WATER* other_cell() const { return wet(a) ? b : a; }
  bool can_open() const {
    return used(a) && used(b) && (wet(a) || wet(b)) && !locked(a) && !locked(b);
  }
  bool any_wet() const { return wet(a) || wet(b); }
  bool both_to_compute() const { return to_compute(a) && to_compute(b); }
  bool any_to_compute() const { return to_compute(a) || to_compute(b); }
  bool both_used() const { return used(a) && used(b); }
};

CELLS own_cells(const BORDER_FV_2D& b) { return {cell(b.first_node()), cell(b.second_node())}; }
CELLS replaced_cells(const BORDER_PURE_WATER& b) {
  return b.side_links().replaced_border != nullptr ? own_cells(*b.side_links().replaced_border)
                                                   : own_cells(b);
}

BORDER_PURE_WATER* replaced_of(BORDER_PURE_WATER& b) {
  return static_cast<BORDER_PURE_WATER*>(b.side_links().replaced_border);
}

void convert(BORDER_PURE_WATER& b, int code_index) {
  convert_to_inner_bc_border(b, block_of(b).border_class_codes[code_index]);
}

void queue_for_test(BORDER_FV_2D& b) {
  block_of(b).borders_to_test.add_border_to_test_list_2d_fv(b);
}

// The dry cell joins the computed cells as a strip cell, unless it is listed already.
void list_strip_cell(BLOCK_CONTEXT& block, NODE_2D_PURE_WATER& d) {
  if (d.list_position != 0) return;
  block.computed_nodes.add_node_to_counted_list_2d_fv(d);
  d.to_compute = true;
  d.in_strip = true;
}

// The borders of a newly reached cell: unlisted ones become strip candidates; a listed one
// beyond the tested border is tested again through what stands at its place (the inner
// boundaries skip what stands there as an internal border).
void queue_cell_borders(BLOCK_CONTEXT& block, const BORDER_FV_2D& tested, NODE_2D_PURE_WATER& d,
                        bool skip_internal) {
  DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT& list = block.computed_borders;
  auto consider = [&](BORDER_FV_2D& side) {
    BORDER_FV_2D& c = listed_border_of(side);
    if (border_values(c).status == 6) return;
    const int32_t q = c.list_position;
    if (q == 0) {
      block.strip_border_candidates.add_border_to_test_list_2d_fv(c);
      return;
    }
    if (tested.list_position >= q || q > list.item_storage_size() || list.items(q) == nullptr) return;
    BORDER_FV_2D& occupant = *list.items(q);
    if (skip_internal && border_values(occupant).status == 1) return;
    block.borders_to_test.add_border_to_test_list_2d_fv(occupant);
  };
  for (BORDER_FV_2D* side : {d.left_border(), d.right_border(), d.down_border(), d.up_border()}) {
    if (side == nullptr) continue;
    if (!side->multiple) {
      consider(*side);
      continue;
    }
    auto& m = static_cast<MULTIPLE_BORDER_2D_FV&>(*side);
    for (int32_t k = 1; k <= m.component_count; ++k) consider(*m.components(k));
  }
}

// The dry cell the front reaches through b when b tests open; null when it does not, b then
// waiting among the borders to test.
NODE_2D_PURE_WATER* reached_cell(BORDER_PURE_WATER& b, const CELLS& cells) {
  if (!cells.can_open()) {
    queue_for_test(b);
    return nullptr;
  }
  NODE_2D_PURE_WATER& w = *cells.wet_cell();
  NODE_2D_PURE_WATER& d = *cells.other_cell();
  if (!test_if_open(b, w, d)) {
    queue_for_test(b);
    return nullptr;
  }
  return &d;
}

// The front opens b onto the dry cell d: d joins the strip and `listed` (b itself, or the border
// the inner boundary b stands for, which gets its place back) enters the list after its count as
// an open border; then d's borders are queued.
void open_front_border(BORDER_PURE_WATER& b, BORDER_PURE_WATER& listed, NODE_2D_PURE_WATER& d) {
  BLOCK_CONTEXT& block = block_of(b);
  list_strip_cell(block, d);
  bring_border_after_count(block.computed_borders, b);
  // An inner boundary made where the list keeps the border it stands for (a place beyond the
  // count) has that border at its place: that one comes after the count, so that the append
  // below does not leave it listed twice over the border that stood there.
  if (&listed != &b) bring_border_after_count(block.computed_borders, listed);
  block.computed_borders.add_border_to_counted_list_2d_fv(listed);
  listed.status = 2;
  b.tested = false;
  const bool inner_boundary = &listed != &b;
  if (inner_boundary) {
    restore_inner_border(b);
    block.released_borders.add_border_to_list(b);
  }
  queue_cell_borders(block, b, d, inner_boundary);
}

// An inner boundary opens: the border it stands for enters the list in its place and gets the
// nodes back; the boundary waits to be freed.
void open_inner_boundary(BORDER_PURE_WATER& b, const CELLS& cells) {
  BORDER_PURE_WATER* replaced = replaced_of(b);
  if (replaced == nullptr) {
    activation_test_pw(b);
    return;
  }
  if (NODE_2D_PURE_WATER* d = reached_cell(b, cells)) open_front_border(b, *replaced, *d);
}

}  // namespace

void activation_test_pw(BORDER_PURE_WATER& b) {
  if (b.status == 15) {
    queue_for_test(b);
    return;
  }
  if (NODE_2D_PURE_WATER* d = reached_cell(b, own_cells(b))) open_front_border(b, b, *d);
}

void activation_test_free_complex(BORDER_PURE_WATER& b) { open_inner_boundary(b, own_cells(b)); }

void activation_test_impervious(BORDER_PURE_WATER& b) { open_inner_boundary(b, replaced_cells(b)); }

void activation_test_queue(BORDER_PURE_WATER& b) { queue_for_test(b); }

bool after_listing_pw(BORDER_PURE_WATER& b) {
  b.tested = false;
  const CELLS cells = own_cells(b);
  // A mobile-dam or tunnel border stays for the run with its kind, its structure writing into
  // its sides: it is listed while one of its cells is computed, never turned into a wall or a
  // complex border.
  if (b.type_code == 7 || b.type_code == 71) return cells.any_wet() || cells.any_to_compute();
  if (b.status == 15) {
    if (!cells.both_used()) return false;
    convert(b, code_complex_wall);
    return true;
  }
  if (cells.any_wet()) {
    convert(b, cells.both_to_compute() ? code_complex
               : cells.both_used()     ? code_impervious
                                       : code_outer_wall);
    return true;
  }
  if (cells.any_to_compute()) {
    convert(b, cells.both_used() ? code_free : code_outer_wall);
    return true;
  }
  return false;
}

bool after_listing_free_complex(BORDER_PURE_WATER& b) {
  b.tested = false;
  BORDER_PURE_WATER* replaced = replaced_of(b);
  const CELLS cells = own_cells(b);
  // A free or complex border made as such stands for nothing: it keeps its place.
  if (replaced == nullptr) return true;
  BLOCK_CONTEXT& block = block_of(b);
  if (cells.any_wet()) {
    restore_inner_border(b);
    convert(*replaced, cells.both_to_compute() ? code_complex
                       : cells.both_used()     ? code_impervious
                                               : code_outer_wall);
    block.released_borders.add_border_to_list(b);
    return true;
  }
  if (!cells.any_to_compute()) {
    restore_inner_border(b);
    block.released_borders.add_border_to_list(b);
    return false;
  }
  return true;
}

bool after_listing_impervious(BORDER_PURE_WATER& b) {
  b.tested = false;
  BORDER_PURE_WATER* replaced = replaced_of(b);
  const CELLS cells = replaced_cells(b);
  if (replaced == nullptr) {
    // A wall the mesher made: nothing to give back; it stays while a cell is computed.
    return cells.any_wet() || cells.any_to_compute();
  }
  BLOCK_CONTEXT& block = block_of(b);
  if (!cells.any_wet()) {
    restore_inner_border(b);
    block.released_borders.add_border_to_list(b);
    if (!cells.any_to_compute()) return false;
    convert(*replaced, code_free);
    return true;
  }
  if (cells.both_to_compute()) {
    restore_inner_border(b);
    convert(*replaced, code_complex);
    block.released_borders.add_border_to_list(b);
  }
  return true;
}

namespace {

// True when the outer border imposes a discharge that enters its cell: the kinds whose normal
// discharge is the condition's own value (3, and 61 to 63 with their depth), a positive normal
// discharge leaving the block through the cell's right or upper border.
// The imposed normal discharge as it enters the block through the border's cell: positive into
// the block, negative out of it, 0 for the kinds that impose no discharge (3, and 61 to 63 with
// their depth, impose one; a positive normal discharge leaves through a right or upper border).
double imposed_inflow(const BORDER_OUTER_BC_PURE_WATER& b) {
  switch (b.type_of_bc) {
    case 3:
    case 61:
    case 62:
    case 63:
      break;
    default:
      return 0.0;
  }
  if (b.bc_values().size() < 2) return 0.0;
  const double qn = b.bc_values()(2);
  return b.on_outgoing_side() ? -qn : qn;
}

// A discharge imposed out of a dry cell cannot leave it: said once per run and border.
void report_dry_outflow(BLOCK_CONTEXT& block, const BORDER_OUTER_BC_PURE_WATER& b,
                        const NODE_2D_PURE_WATER& c) {
  auto& reported = block.dry_outflow_borders_reported;
  if (std::find(reported.begin(), reported.end(), &b) != reported.end()) return;
  reported.push_back(&b);
  write_line("WARNING: the discharge imposed out of the block through the " +
             std::string(b.orientation == 1 ? (b.on_outgoing_side() ? "right" : "left")
                                            : (b.on_outgoing_side() ? "upper" : "lower")) +
             " side of cell (" + std::to_string(c.i) + ", " + std::to_string(c.j) +
             ") does not flow while the cell is dry");
}

}  // namespace

void open_inflow_boundary_cells(BLOCK_CONTEXT& block) {
  const int32_t all =
      std::min<int32_t>(block.nb_borders, static_cast<int32_t>(block.block_borders.size()));
  for (int32_t k = block.nb_inner_borders + 1; k <= all; ++k) {
    BORDER_FV_2D* border = block.block_borders(k);
    if (border == nullptr || border->multiple) continue;
    auto* b = dynamic_cast<BORDER_OUTER_BC_PURE_WATER*>(border);
    if (b == nullptr) continue;
    const double inflow = imposed_inflow(*b);
    if (inflow == 0.0) continue;
    NODE_2D_PURE_WATER* c = cell(b->first_node());
    if (!used(c) || locked(c) || c->to_compute || c->list_position != 0) continue;
    if (inflow < 0.0) {
      report_dry_outflow(block, *b, *c);
      continue;
    }
    list_strip_cell(block, *c);
    queue_cell_borders(block, *b, *c, false);
  }
}

void activation_test(BORDER_FV_2D& border) {
  if (border.multiple) return;
  auto& b = static_cast<BORDER_PURE_WATER&>(border);
  switch (b.wet_dry_pair) {
    case pair_pw:
      activation_test_pw(b);
      break;
    case pair_free_complex:
      activation_test_free_complex(b);
      break;
    case pair_impervious:
      activation_test_impervious(b);
      break;
    case pair_outer_wall:
    case pair_complex_wall:
      activation_test_queue(b);
      break;
    default:
      break;
  }
}

bool has_after_listing(const BORDER_FV_2D& border) {
  if (border.multiple) return false;
  const int8_t pair = static_cast<const BORDER_PURE_WATER&>(border).wet_dry_pair;
  return pair >= pair_pw && pair <= pair_outer_wall;
}

bool after_listing(BORDER_FV_2D& border) {
  if (!has_after_listing(border)) return false;
  auto& b = static_cast<BORDER_PURE_WATER&>(border);
  switch (b.wet_dry_pair) {
    case pair_pw:
      return after_listing_pw(b);
    case pair_free_complex:
      return after_listing_free_complex(b);
    default:
      return after_listing_impervious(b);
  }
}

}  // namespace nolt
