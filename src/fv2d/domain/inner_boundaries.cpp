#include "fv2d/domain/inner_boundaries.hpp"

#include <algorithm>
#include <utility>

#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/cells/border_setup.hpp"
#include "fv2d/cells/macro_borders.hpp"

namespace nolt {

// ---- replacement borders ---------------------------------------------------------------------

REPLACEMENT_BORDERS::~REPLACEMENT_BORDERS() = default;

namespace {

// True when the border's coefficients, fluxes and chosen state values are those of its slot
// of the block's storage (taken there, or shared with the border it stands for).
bool runs_at_slot(BLOCK_CONTEXT& block, const BORDER_PURE_WATER& b) {
  BLOCK_STORAGE_2D_FV& store = block.storage;
  const int32_t s = b.storage_slot;
  if (b.multiple || b.owner() != &block || s < 1 || s > store.border_capacity()) return false;
  const int32_t n = b.unknown_count();
  if (n < 1 || n != store.sizes().unknown_count) return false;
  const VALUE_RUN coefficients = b.coefficients();
  const VALUE_RUN fluxes = b.flux_values();
  if (coefficients.size() < 1 || fluxes.size() < 1) return false;
  if (coefficients.data() != store.border_coefficients(s).data() ||
      fluxes.data() != store.border_fluxes(s).data())
    return false;
  const double* values = store.border_state_values(s);
  return values != nullptr && b.state(1).value.place() == values;
}

// The statuses of the complex borders, which hold two side borders.
bool complex_status(uint8_t status) {
  return status == 5 || status == 7 || status == 51 || status == 71;
}

}  // namespace

BORDER_PURE_WATER* REPLACEMENT_BORDERS::create(BLOCK_CONTEXT& block, int32_t code,
                                               const BORDER_PURE_WATER& like, bool at_slot) {
  std::unique_ptr<BORDER_PURE_WATER> made = new_border_of_code(code);
  if (!made) return nullptr;
  BORDER_PURE_WATER& b = *made;
  RECORD record;
  const int32_t n = like.unknown_count();
  const bool shared = at_slot && !complex_status(b.status) && b.type_code != 7 &&
                      b.type_code != 71 && runs_at_slot(block, like);
  // Shared runs take no room of their own.
  const int32_t sizes[] = {shared ? 0 : like.coefficients().size(), like.bc_values().size(),
                           shared ? 0 : like.flux_values().size(), like.derivative_values().size(),
                           2 * n};
  int32_t total = 0;
  for (int32_t s : sizes) total += s;
  record.state_links.assign(static_cast<size_t>(n), 0);
  if (!shared) record.state_values.assign(static_cast<size_t>(n), 0.0);
  record.values.assign(static_cast<size_t>(total), 0.0);
  double* next = record.values.data();
  auto carve = [&](int32_t size) {
    VALUE_RUN run(size > 0 ? next : nullptr, size);
    next += size;
    return run;
  };
  b.block = &block;
  b.state_count = n;
  b.set_owner(&block);
  BORDER_SIDE_LINKS_2D& own = b.own_side_links();
  if (n > 0) {
    own.state_links = record.state_links.data();
    own.state_values =
        shared ? block.storage.border_state_values(like.storage_slot) : record.state_values.data();
  }
  own.coefficients = shared ? like.coefficients() : carve(sizes[0]);
  own.bc_values = carve(sizes[1]);
  own.flux_values = shared ? like.flux_values() : carve(sizes[2]);
  own.derivative_values = carve(sizes[3]);
  own.own_states = carve(sizes[4]);
  // Lookups by slot (boundary values requested later) find the values of the border it
  // stands for.
  b.storage_slot = like.storage_slot;
  b.derivatives().border = &b;
  record.border = std::move(made);
  BORDER_PURE_WATER* result = record.border.get();
  records_.emplace(result, std::move(record));
  return result;
}

bool REPLACEMENT_BORDERS::release(BORDER_FV_2D* border) {
  auto found = records_.find(border);
  if (found == records_.end()) return false;
  BORDER_PURE_WATER& b = *found->second.border;
  for (BORDER_PURE_WATER* side : b.side_links().auxiliary_borders) {
    if (side != nullptr && side != &b) release(side);
  }
  // The record beside its slot (a macro border's relations and states) still names the border
  // as its owner: a replacement made later at the freed address would find it as its own and
  // leave the one of its code to another, which then has none.
  if (BLOCK_CONTEXT* block = b.owner();
      block != nullptr && b.storage_slot >= 1 && b.storage_slot <= block->storage.border_capacity())
    if (STORAGE_SIDE_RECORD* r = block->storage.border_side_record(b.storage_slot))
      r->forget_border(static_cast<const BORDER_VALUES_2D*>(&b));
  records_.erase(border);
  return true;
}

// ---- copy and conversion ---------------------------------------------------------------------

MULTIPLE_PLACE split_multiple_reference(int32_t reference) {
  MULTIPLE_PLACE p;
  p.place = reference % 100;
  if (p.place == 0) p.place = 100;
  p.multiple = (reference - p.place) / 100 + 1;
  return p;
}

namespace {

BLOCK_CONTEXT& block_of(const BORDER_PURE_WATER& b) {
  return *static_cast<BLOCK_CONTEXT*>(b.block.get());
}

REPLACEMENT_BORDERS& replacements_of(BLOCK_CONTEXT& block) {
  if (!block.replacement_borders)
    block.replacement_borders = std::make_unique<REPLACEMENT_BORDERS>();
  return *block.replacement_borders;
}

void copy_run(const VALUE_RUN& from, const VALUE_RUN& to) {
  const int32_t n = std::min(from.size(), to.size());
  for (int32_t i = 1; i <= n; ++i) to(i) = from(i);
}

// The cell size along a border: dy across x, dx across y.
double cell_size_along(const BORDER_PURE_WATER& b) {
  const BLOCK_CONTEXT& block = block_of(b);
  return b.orientation == 1 ? block.dy : block.dx;
}

// The multiple border m of the block, else the one the border keeps for that side.
MULTIPLE_BORDER_2D_FV* multiple_border_at(const BORDER_PURE_WATER& b, int32_t side, int32_t m) {
  const BLOCK_CONTEXT& block = block_of(b);
  if (m >= 1 && m <= block.multiple_borders.count) return block.multiple_borders.items(m);
  return b.side_links().multiple_borders[side];
}

// Makes `border` the sub-border at the place of the reference of the given side.
MULTIPLE_BORDER_2D_FV* place_in_multiple_border(BORDER_PURE_WATER& b, int32_t side,
                                                BORDER_FV_2D& border) {
  const int32_t reference = b.side_links().multiple_position[side];
  if (reference == 0) return nullptr;
  const MULTIPLE_PLACE p = split_multiple_reference(reference);
  MULTIPLE_BORDER_2D_FV* m = multiple_border_at(b, side, p.multiple);
  if (m == nullptr || p.place > m->component_count) return m;
  m->components(p.place) = &border;
  return m;
}

}  // namespace

void copy_border_pure_water(BORDER_PURE_WATER& x, BORDER_PURE_WATER& o) {
  x.block = o.block;
  x.set_first_node(o.first_node());
  x.set_second_node(o.second_node());
  x.list_position = o.list_position;
  x.copy_centre(o);
  x.orientation = o.orientation;
  x.set_position_number(o.position_number());
  x.set_rcm_position(o.rcm_position());
  x.inner_node = o.inner_node;
  x.type_of_bc = o.type_of_bc;
  x.splitting_index() = o.splitting_index();
  x.derivative_mode = o.derivative_mode;
  x.own_side_links().linked_border = o.side_links().linked_border;
  x.own_side_links().multiple_borders = o.side_links().multiple_borders;
  x.own_side_links().multiple_position = o.side_links().multiple_position;
  x.own_side_links().bed_source = o.side_links().bed_source;
  if (x.owner() == nullptr) x.set_owner(o.owner());
  x.measures = static_cast<uint8_t>((x.measures & ~BORDER_DISTANCES) | (o.measures & BORDER_DISTANCES));
  const int32_t n = std::min(x.unknown_count(), o.unknown_count());
  // The states read what o's read (an own side its own values, which take o's below) and
  // take o's chosen values.
  x.copy_side_cells(o);
  for (int32_t k = 1; k <= n; ++k) {
    x.state_links(k) = o.state_links(k);
    x.state(k).value = double(o.state(k).value);
  }
  copy_run(o.coefficients(), x.coefficients());
  // A border with a condition takes the source's condition values along (it has none when
  // the source has none): without them its fluxes would read values it never held.
  if (x.type_of_bc > 0) {
    if (!o.bc_values().is_allocated()) {
      x.own_side_links().bc_values = VALUE_RUN();
    } else if (!x.bc_values().is_allocated()) {
      // A border kept apart from the table has no storage slot: its values lie apart too.
      if (x.storage_slot >= 1)
        x.allocate_border_bc_values();
      else
        x.own_side_links().bc_values = block_of(o).storage.apart_values(o.bc_values().size());
    }
  }
  copy_run(o.bc_values(), x.bc_values());
  copy_run(o.flux_values(), x.flux_values());
  copy_run(o.derivative_values(), x.derivative_values());
  copy_run(o.own_states(), x.own_states());
  // The fluxes o added up over the stages so far go with the copy, so that a reader of the
  // step's accumulation finds them in the border that now stands in o's place.
  if (o.arrays().flux_accumulator.is_allocated() || x.arrays().flux_accumulator.is_allocated())
    x.own_arrays().flux_accumulator = o.arrays().flux_accumulator;
  if (x.unknown_count() >= unknown_qy) x.set_border_orientation_pointers();
  // A cut border is shorter than the cell side: the copy keeps that length as its own. An
  // open length lies at o's storage slot: a copy without that slot (a wall kept apart) takes
  // it as its own length too, whatever it is.
  x.own_side_links().own_length = o.side_links().own_length;
  x.measures = static_cast<uint8_t>((x.measures & ~BORDER_LENGTHS) | (o.measures & BORDER_LENGTHS));
  const bool open_elsewhere =
      (o.measures & BORDER_LENGTH_OPEN) != 0 && x.storage_slot != o.storage_slot;
  if (o.length() != nullptr && (open_elsewhere || *o.length() != cell_size_along(o))) {
    x.own_side_links().own_length = *o.length();
    x.set_length_to_own_length();
  }
  x.own_side_links().replaced_border = &o;
  int32_t side_codes[2] = {0, 0};
  const auto& codes = block_of(o).border_class_codes;
  switch (x.status) {
    case 5:
      side_codes[0] = codes[4];  // impervious
      side_codes[1] = codes[3];  // free
      break;
    case 7:
    case 71:
      side_codes[0] = side_codes[1] = codes[1];  // outer
      break;
    case 51:
      side_codes[0] = side_codes[1] = codes[7];  // outer wall
      break;
    default:
      return;
  }
  REPLACEMENT_BORDERS& store = replacements_of(block_of(o));
  for (int32_t k = 0; k < 2; ++k) {
    BORDER_PURE_WATER* side = store.create(block_of(o), side_codes[k], o);
    x.own_side_links().auxiliary_borders[k] = side;
    if (side == nullptr) continue;
    copy_border_pure_water(*side, o);
    // The sides of a mobile dam or tunnel take the values the structure imposes on them.
    if (x.status == 7 || x.status == 71) {
      side->zero_border_work_arrays();
      side->bc_values().fill(0.0);  // also the condition values copied from the source
    }
    side->own_side_links().container = &x;
  }
}

BORDER_PURE_WATER* convert_to_inner_bc_border(BORDER_PURE_WATER& o, int32_t code) {
  BLOCK_CONTEXT& block = block_of(o);
  if (o.status == 7 || o.status == 71) {
    block.log.write_stop_block("Try to convert mobile dam border into internal BC - Impossible !!");
  }
  BORDER_PURE_WATER* x = replacements_of(block).create(block, code, o, true);
  // An unset entry of the border code table makes nothing: the border keeps its place.
  if (x == nullptr) return nullptr;
  copy_border_pure_water(*x, o);
  link_border_to_nodes_by_type(*x, static_cast<NODE_2D_PURE_WATER*>(o.first_node()),
                               static_cast<NODE_2D_PURE_WATER*>(o.second_node()));
  if (block.reconstruction == 2) transfer_topo_from_FV_2D(*x, o);
  update_controlled_border_values(*x);
  if (o.list_position != 0)
    block.computed_borders.set_border_at_position_2d_fv(*x, o.list_position);
  if (o.average_position > 0) block.averaged_borders.set_average_border_at_position(o, *x);
  if (block.cutcell_mode) {
    if (code == 42 && x->type_of_bc == 0) x->type_of_bc = 99;
    if (code == 51) {
      for (BORDER_PURE_WATER* side : x->side_links().auxiliary_borders)
        if (side != nullptr) side->type_of_bc = 99;
    }
    const int32_t model = block.pure_water_type ? block.model_code : 0;
    if (model == 27 || model == 270) {
      const double a = block.impervious_treatment * cell_size_along(*x);
      auto shorten = [a](BORDER_PURE_WATER& b) {
        b.own_side_links().own_length = a;
        b.set_length_to_own_length();
      };
      if ((code == 6 || code == 42) && x->type_of_bc == 99) shorten(*x);
      if (code == 51) {
        shorten(*x);
        for (BORDER_PURE_WATER* side : x->side_links().auxiliary_borders)
          if (side != nullptr) shorten(*side);
      }
    }
  }
  for (int32_t side = 0; side < 2; ++side) place_in_multiple_border(*x, side, *x);
  return x;
}

void restore_inner_border(BORDER_PURE_WATER& x) {
  auto* o = static_cast<BORDER_PURE_WATER*>(x.side_links().replaced_border);
  if (o == nullptr) return;
  block_of(x).note_relinked(o->first_node());
  block_of(x).note_relinked(o->second_node());
  const bool along_x = o->orientation == 1;
  if (NODE_2D_FV* first = o->first_node()) {
    MULTIPLE_BORDER_2D_FV* m = place_in_multiple_border(x, 0, *o);
    first->set_side_border(along_x ? cell_side_right : cell_side_up,
                           m != nullptr ? static_cast<BORDER_FV_2D*>(m) : o);
  }
  if (NODE_2D_FV* second = o->second_node()) {
    MULTIPLE_BORDER_2D_FV* m = place_in_multiple_border(x, 1, *o);
    second->set_side_border(along_x ? cell_side_left : cell_side_down,
                            m != nullptr ? static_cast<BORDER_FV_2D*>(m) : o);
  }
}

BORDER_PURE_WATER* apply_mobile_dam_to_border(BORDER_PURE_WATER& x) {
  auto* o = static_cast<BORDER_PURE_WATER*>(x.side_links().replaced_border);
  if (o != nullptr) restore_inner_border(x);
  return o;
}

namespace {
// True when the listed border is b or a replacement standing (maybe through others) for b.
bool stands_for(const BORDER_FV_2D* listed, const BORDER_FV_2D& b) {
  while (listed != nullptr) {
    if (listed == &b) return true;
    listed = listed->multiple ? nullptr : border_values(*listed).side_links().replaced_border;
  }
  return false;
}
}  // namespace

void bring_border_after_count(DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT& list, BORDER_FV_2D& b) {
  const int32_t k = b.list_position;
  const int32_t next = list.count + 1;
  if (k < 1 || k == next || k > list.item_storage_size() || !stands_for(list.items(k), b)) return;
  if (next > list.item_storage_size()) return;
  if (list.items(next) != nullptr) {
    list.swap_border_positions_2d_fv(k, next);
  } else if (k > list.count) {
    // An empty place beyond the list: what stands at k just moves there.
    BORDER_FV_2D* moved = list.items(k);
    list.set_item(k, nullptr);
    list.set_item(next, moved);
    moved->set_border_list_position(next);
  }
}

bool update_if_inner_border(BORDER_PURE_WATER& b) {
  BLOCK_CONTEXT& block = block_of(b);
  if (b.side_links().replaced_border == nullptr) {
    auto* first = static_cast<NODE_2D_PURE_WATER*>(b.first_node());
    auto* second = static_cast<NODE_2D_PURE_WATER*>(b.second_node());
    if (first == nullptr || second == nullptr || !first->wet || !second->wet) return false;
    // A locked cell, wet or not, is never computed: it stays behind its wall.
    if (first->locked || second->locked) return false;
    // The list was cut back to its internal segment: the exchange hands b's old place to the
    // dropped border right after the count, which so still finds itself at its position.
    bring_border_after_count(block.computed_borders, b);
    block.computed_borders.add_border_to_counted_list_2d_fv(b);
    b.status = 1;
    b.tested = false;
    return true;
  }
  const bool internal =
      update_if_inner_border(*static_cast<BORDER_PURE_WATER*>(b.side_links().replaced_border));
  // A mobile-dam or tunnel border stays for the run, its structure writing into its sides, even
  // where the front opened it beside a cell that dried: it takes its kind back.
  const bool structure = b.type_code == 7 || b.type_code == 71;
  if (b.status == 7 || b.status == 51 || b.status == 71 || structure) {
    if (!internal)
      block.log.write_stop_block("Bord de barrage mobile qui est voisin de maille seche");
    if (structure) b.status = static_cast<uint8_t>(b.type_code);
    b.tested = false;
    return internal;
  }
  if (internal) {
    restore_inner_border(b);
    block.released_borders.add_border_to_list(b);
    b.tested = false;
  }
  return internal;
}

bool test_if_open(const BORDER_PURE_WATER& b, const NODE_2D_PURE_WATER& w,
                  const NODE_2D_PURE_WATER& d) {
  if (const auto* macro = dynamic_cast<const BORDER_2D_FV_MACRO*>(&b))
    return is_neighbour_bed_submerged_macro(*macro, w);
  return is_neighbour_bed_submerged(b, w, d);
}

bool is_neighbour_bed_submerged(const BORDER_PURE_WATER&, const NODE_2D_PURE_WATER& w,
                                const NODE_2D_PURE_WATER& d) {
  const double bed_d = d.values().previous(unknown_bed);
  const double bed_w = w.values().previous(unknown_bed);
  return bed_d - bed_w < w.values().previous(unknown_depth) - 1e-10;
}

}  // namespace nolt
