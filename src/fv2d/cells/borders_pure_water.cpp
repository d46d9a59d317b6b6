#include "fv2d/cells/borders_pure_water.hpp"

#include <memory>
#include <string>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/cells/border_setup.hpp"

namespace nolt {

CELL_CENTRE BORDER_VALUES_2D::centre() const {
  if (!(placement & (BORDER_CENTRE_FIRST | BORDER_CENTRE_SECOND))) return side_links().own_centre;
  const BORDER_FV_2D& b = border_of_values();
  const bool first = (placement & BORDER_CENTRE_FIRST) != 0;
  const auto& cell = static_cast<const NODE_2D_PURE_WATER&>(first ? *b.first_node() : *b.second_node());
  CELL_CENTRE c = cell.centre();
  const double half = 0.5 * (placement & BORDER_CENTRE_ALONG_Y ? cell.block->dy : cell.block->dx);
  double& along = placement & BORDER_CENTRE_ALONG_Y ? c.y : c.x;
  if (first) {
    along += half;
  } else {
    along -= half;
  }
  return c;
}

BLOCK_CONTEXT& BORDER_PURE_WATER::fv_block() const { return *static_cast<BLOCK_CONTEXT*>(block.get()); }

DERIVATIVES_BORDER& BORDER_PURE_WATER::derivatives() {
  if ((placement & BORDER_MADE_AT_SLOT) && owner() != nullptr)
    return owner()->storage.border_derivative_record(storage_slot);
  return BORDER_FV_2D::derivatives();
}

const DERIVATIVES_BORDER& BORDER_PURE_WATER::derivatives() const {
  if ((placement & BORDER_MADE_AT_SLOT) && owner() != nullptr) {
    static const DERIVATIVES_BORDER none;
    const DERIVATIVES_BORDER* d = owner()->storage.find_border_derivative_record(storage_slot);
    return d != nullptr ? *d : none;
  }
  return BORDER_FV_2D::derivatives();
}

bool BORDER_PURE_WATER::has_derivatives() const {
  if ((placement & BORDER_MADE_AT_SLOT) && owner() != nullptr)
    return owner()->storage.find_border_derivative_record(storage_slot) != nullptr;
  return BORDER_FV_2D::has_derivatives();
}

NODE_2D_PURE_WATER& BORDER_PURE_WATER::first_cell() const {
  return *static_cast<NODE_2D_PURE_WATER*>(first_node());
}

NODE_2D_PURE_WATER& BORDER_PURE_WATER::second_cell() const {
  return *static_cast<NODE_2D_PURE_WATER*>(second_node());
}

void BORDER_PURE_WATER::classify_border_flow_direction() {
  const double a = *normal_state()->left;
  const double b = *normal_state()->right;
  const double product = a * b;
  if (product > 0.0) {
    splitting_index() = a > 0.0 ? 1 : 2;
  } else if (product < 0.0) {
    if (a > 0.0) {
      // Opposite infinite discharges have no sum: read as a product of 0, the first side's.
      const double sum = a + b;
      splitting_index() = sum < 0.0 ? 2 : (sum == 0.0 ? 3 : 1);
    } else {
      splitting_index() = 4;  // the flow leaves the border on both sides
    }
  } else {
    // A product of 0, or one that is no number (a discharge that is none among them).
    splitting_index() = a > 1e-154 ? 1 : (b < -1e-154 ? 2 : 5);
  }
}

void BORDER_PURE_WATER::dump_border_fv_2d(DYNAMIC_LIST_OF_GROUP& set) {
  set.add_integer_parameter(list_position, "computed position");
  set.add_integer_parameter(inner_node, "inner node");
  set.add_integer_parameter(position_number(), "position number");
  set.add_integer_parameter(rcm_position(), "rcm position");
  set.add_integer_parameter(splitting_index(), "splitting index");
  set.add_integer_parameter(status, "status");
  set.add_integer_parameter(type_of_bc, "type of bc");
  set.add_integer_parameter(averaging_mode, "which average");
  if (has_states()) {
    for (int32_t i = 1; i <= unknown_count(); ++i) {
      const BORDER_STATE s = state(i);
      if (s.left) set.add_double_parameter(*s.left, numbered_dump_label("left value unk ", i));
      set.add_double_parameter(s.value, numbered_dump_label("center value unk ", i));
      if (s.right) set.add_double_parameter(*s.right, numbered_dump_label("right value unk ", i));
    }
  }
  dump_value_run(set, "flux ", flux_values());
  dump_value_run(set, "BC value ", bc_values());
  dump_value_run(set, "coefficient ", coefficients());
  dump_value_run(set, "derivative value ", derivative_values());
}

void BORDER_PURE_WATER::init_border_fv_2d(char direction, BLOCK_CONTEXT& owner,
                                          std::optional<int32_t> number) {
  block = &owner;
  switch (direction) {
    case 'x':
    case 'X':
    case 1:
      orientation = 1;
      break;
    case 'y':
    case 'Y':
    case 2:
      orientation = 2;
      break;
    default:
      orientation = 0;
  }
  type_of_bc = 0;
  inner_node = 0;
  splitting_index() = 0;
  averaging_mode = 0;
  set_position_number(number.value_or(0));
  set_rcm_position(0);
  derivative_mode = 0;
}

void BORDER_PURE_WATER::set_border_orientation_pointers() {
  BLOCK_CONTEXT& b = fv_block();
  if (orientation == 1) {
    taken_runs = static_cast<uint8_t>((taken_runs & ~BORDER_NORMAL_QY) | BORDER_NORMAL_QX);
    set_owner(&b);
    set_length_to_cell_size(true);
    set_distance_to_cell_size(true);
  } else if (orientation == 2) {
    taken_runs = static_cast<uint8_t>((taken_runs & ~BORDER_NORMAL_QX) | BORDER_NORMAL_QY);
    set_owner(&b);
    set_length_to_cell_size(false);
    set_distance_to_cell_size(false);
  }
}

void BORDER_PURE_WATER::link_border_to_node_unknowns(bool first_side, bool second_side) {
  BLOCK_CONTEXT& b = fv_block();
  const int32_t n = unknown_count();
  auto* first = static_cast<NODE_2D_PURE_WATER*>(first_node());
  auto* second = static_cast<NODE_2D_PURE_WATER*>(second_node());
  // A side without cell (the edge of the domain) keeps its link.
  auto link_first = [&](int32_t k) {
    link_state_side(k, 0, STATE_SIDE_CELL, first->storage_slot);
  };
  auto link_second = [&](int32_t k) {
    link_state_side(k, 1, STATE_SIDE_CELL, second->storage_slot);
  };
  // Every state from..to of both sides: each side's links in one run (the sides are
  // independent, so the order of the states and sides does not matter).
  auto link_all = [&](int32_t from, int32_t to) {
    if (first) link_state_sides_to_cell(from, to, 0, first->storage_slot);
    if (second) link_state_sides_to_cell(from, to, 1, second->storage_slot);
  };
  auto own = [&](int32_t k, bool left) {
    if (!own_states().is_allocated()) take_own_states(b);
    link_state_side(k, left ? 0 : 1, STATE_SIDE_OWN);
  };
  if (b.reconstruction == 1) {
    if (b.link_discharges_only) {
      link_all(unknown_qx, std::min(unknown_qy, n));
    } else {
      link_all(1, n);
    }
    return;
  }
  if (b.reconstruction != 2) return;
  switch (status) {
    case 1:
      for (int32_t k = 1; k <= n; ++k) {
        own(k, true);
        own(k, false);
      }
      break;
    case 3:
      if (!first_side && !second_side) break;
      for (int32_t k = 1; k <= n; ++k) {
        if (first_side)
          own(k, true);
        else if (first)
          link_first(k);
        if (second_side)
          own(k, false);
        else if (second)
          link_second(k);
      }
      break;
    case 4:
    case 6:
    case 42:
    case 43:
      link_all(1, n);
      if (derivative_values().size() >= 1) derivative_values()(1) = 0.0;
      break;
    default:
      break;
  }
}

void BORDER_PURE_WATER::allocate_border_arrays_fv_2d() {
  BLOCK_CONTEXT& b = fv_block();
  const int32_t turbulence = b.turbulence_model;
  const int32_t model = b.simulation_type;
  if (turbulence == 4) {
    derivative_mode = 4;
  } else if (turbulence == 1 && b.turbulence_index == 1) {
    derivative_mode = 3;  // centred Smagorinski
  } else if (turbulence == 1 && b.turbulence_index == 10) {
    b.derivative_count = 4;  // split Smagorinski
    derivative_mode = 1;
  } else if (turbulence == 2 || turbulence == 3) {
    derivative_mode = 3;
  } else if (model == 4) {
    derivative_mode = 5;
  } else if (model == 5) {
    derivative_mode = 6;
  } else if (b.reconstruction == 2) {
    derivative_mode = 1;
  } else {
    // Nothing selects a variant: none, and no derivative pass with constant values.
    derivative_mode = 0;
    if (b.reconstruction == 1) b.derivative_count = 0;
  }
  set_owner(&b);
  b.storage.border_derivatives(storage_slot, std::max<int32_t>(b.derivative_count, 0));
  taken_runs |= BORDER_RUN_DERIVATIVES;
  // The derivative pass computes by the record's kind, into derivative_values; a border of a
  // block without that pass needs no record.
  if (derivative_mode != 0 || b.derivative_count > 0 || has_derivatives()) {
    derivatives().border = this;
    derivatives().kind = derivative_mode;
  }
}

void BORDER_PURE_WATER::link_border_to_nodes(NODE_2D_PURE_WATER* first,
                                             NODE_2D_PURE_WATER* second) {
  link_border_to_nodes_by_type(*this, first, second);
}

void BORDER_PURE_WATER::zero_border_fluxes() { flux_values().fill(0.0); }

// A border and the border it stands for keep one position while they agree on it; once the
// replaced border is listed on its own again, a stale stand-in no longer moves it.
void BORDER_PURE_WATER::set_border_computed_position(int32_t k) {
  const int32_t old = list_position;
  list_position = k;
  if (side_links().replaced_border != nullptr && side_links().replaced_border->list_position == old)
    side_links().replaced_border->set_border_list_position(k);
}

void BORDER_COMPLEX_BC_PURE_WATER::set_complex_border_computed_position(int32_t k) {
  const int32_t old = list_position;
  BORDER_PURE_WATER::set_border_list_position(k);
  for (BORDER_PURE_WATER* side : side_links().auxiliary_borders)
    if (side != nullptr && side->list_position == old) side->set_border_list_position(k);
}

void BORDER_PURE_WATER::update_border_hook_fv_2d() {}

void BORDER_PURE_WATER::prepare_border_step() {}

void BORDER_PURE_WATER::allocate_border_bc_values() {
  if (bc_values().is_allocated()) return;
  VALUE_RUN& run = own_side_links().bc_values;
  run = fv_block().storage.border_bc_values(storage_slot);
  run.fill(0.0);
}

// ---- creation --------------------------------------------------------------------------------

namespace {

// An object of the class of a type code, made by make.template operator()<Class>().
template <class Make>
BORDER_PURE_WATER* make_border_with(int32_t code, Make make) {
  switch (code) {
    case 1:
    case 31:
      return make.template operator()<BORDER_PURE_WATER>();
    case 3:
      return make.template operator()<BORDER_FREE_BC_PURE_WATER>();
    case 4:
    case 43:
      return make.template operator()<BORDER_IMPERVIOUS_INNER_BC_PURE_WATER>();
    case 5:
    case 7:
    case 51:
    case 71:
      return make.template operator()<BORDER_COMPLEX_BC_PURE_WATER>();
    case 6:
    case 36:
    case 42:
      return make.template operator()<BORDER_OUTER_BC_PURE_WATER>();
    case 11:
      return make.template operator()<BORDER_2D_FV_MACRO>();
    case 13:
      return make.template operator()<BORDER_FREE_BC_MACRO>();
    case 16:
      return make.template operator()<BORDER_OUTER_BC_MACRO>();
    case 21:
      return make.template operator()<BORDER_DIFFUSIVE_WAVE>();
    case 41:
      return make.template operator()<BORDER_IMPERVIOUS_INNER_BC_MACRO>();
    default:
      return nullptr;
  }
}

BORDER_PURE_WATER* make_border(BLOCK_STORAGE_2D_FV& s, int32_t code, int32_t slot) {
  return make_border_with(
      code, [&s, slot]<class T>() -> BORDER_PURE_WATER* { return s.create_border_at<T>(slot); });
}

// The plain boundary kind a type code stores.
uint8_t status_of(int32_t code) {
  switch (code) {
    case 1:
    case 11:
    case 21:
    case 31:
      return 1;
    case 3:
    case 13:
      return 3;
    case 4:
    case 41:
      return 4;
    case 6:
    case 16:
    case 36:
      return 6;
    default:
      return static_cast<uint8_t>(code);  // 5, 7, 42, 43, 51, 71
  }
}

// The wet-dry procedures of a type code: 1 ordinary and outer, 2 free and complex without
// value, 3 walls, 4 the outer code 42, 5 the complex code 51.
int8_t wet_dry_pair_of(int32_t code) {
  switch (code) {
    case 3:
    case 5:
    case 13:
      return 2;
    case 4:
    case 41:
    case 43:
      return 3;
    case 42:
      return 4;
    case 51:
      return 5;
    default:
      return 1;
  }
}

}  // namespace

std::unique_ptr<BORDER_PURE_WATER> new_border_of_code(int32_t type_code) {
  std::unique_ptr<BORDER_PURE_WATER> b(
      make_border_with(type_code, []<class T>() -> BORDER_PURE_WATER* { return new T(); }));
  if (b) {
    b->type_code = type_code;
    b->status = status_of(type_code);
    b->wet_dry_pair = wet_dry_pair_of(type_code);
  }
  return b;
}

BORDER_FV_2D* create_block_border(BLOCK_CONTEXT& block, int32_t type_code, int32_t number) {
  if (number < 1 || number > block.block_borders.size())
    stop("Border " + std::to_string(number) + " outside the block's border table");
  BLOCK_STORAGE_2D_FV& s = block.storage;
  BORDER_FV_2D* made = nullptr;
  BORDER_VALUES_2D* v = nullptr;
  if (type_code == 8) {
    auto* m = s.create_border_at<MULTIPLE_BORDER_PURE_WATER>(number);
    made = m;
    v = m;  // a multiple border keeps the status of its class
  } else {
    BORDER_PURE_WATER* b = make_border(s, type_code, number);
    if (!b) return nullptr;
    b->status = status_of(type_code);
    b->wet_dry_pair = wet_dry_pair_of(type_code);
    made = b;
    v = b;
  }
  made->block = &block;
  v->type_code = type_code;
  v->storage_slot = number;
  v->set_position_number(number);
  v->state_count = block.state_count;
  v->set_owner(&block);
  if (s.border_state_links(number) != nullptr) v->taken_runs |= BORDER_RUN_STATES;
  *s.border_splitting(number) = 0;
  v->taken_runs |= BORDER_RUN_COEFFICIENTS | BORDER_RUN_FLUXES | BORDER_RUN_SPLITTING;
  v->placement |= BORDER_MADE_AT_SLOT;
  s.forget_border_derivative_record(number);
  block.block_borders.set(number, made);
  return made;
}

}  // namespace nolt
