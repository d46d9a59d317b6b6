#include "fv1d/physics/border_1d_pure_water.hpp"

#include <algorithm>
#include <cmath>

#include "fv1d/network/mesh_1d_fv.hpp"
#include "fv1d/physics/pure_water_laws_1d.hpp"

namespace nolt {

// The plain border's direction by the sign of its two discharges (an operation of the border
// record, with the laws of the pure-water physics).
void BORDER_FV_1D::get_border_flow_direction_1d() {
  flow_direction = border_flow_direction_1d(*states(3).left, *states(3).right);
}

namespace {

constexpr double gravity = 9.81;
constexpr int32_t froude_iterations = 100;

int32_t unknown_count(const BORDER_FV_1D& b) { return b.states.size(); }

void take_states(BORDER_FV_1D& b, bool from_right, int32_t first, int32_t last) {
  for (int32_t k = first; k <= last; ++k) b.states(k).value = from_right ? *b.states(k).right : *b.states(k).left;
}

void take_sections(BORDER_FV_1D& b, bool from_right, int32_t last) {
  for (int32_t k = 1; k <= last && k <= b.section_states.size(); ++k) {
    const STATE_1D& s = b.section_states(k);
    b.section_states(k).value = from_right ? *s.right : *s.left;
  }
}

void mean_sections(BORDER_FV_1D& b, int32_t last) {
  for (int32_t k = 1; k <= last && k <= b.section_states.size(); ++k) {
    STATE_1D& s = b.section_states(k);
    s.value = 0.5 * (*s.left + *s.right);
  }
}

double froude_at(const BORDER_FV_1D& b, double q, double area) {
  return std::abs(q / area) / std::sqrt(gravity * area / b.top_width);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pure-water border

void BORDER_1D_PURE_WATER::compute_border_flux_1d(int8_t kind, bool option) {
  prepare_border_states_by_code_1d(kind, option);
}

void BORDER_1D_PURE_WATER::compute_border_flux_components_1d(int8_t kind) {
  compute_border_flux_by_code_1d(kind);
}

void BORDER_1D_PURE_WATER::prepare_border_states_by_code_1d(int8_t code, bool pass_through) {
  if (code != 3 && code != 4) return;
  get_border_flow_direction_1d();
  // The steady-state code: a border at rest is upwinded as the node update counts its zero
  // discharge, by its sign, which the reach sweep gives the way of the flow (-0 where the reach
  // runs towards its first vertex). The mean of both sides would give the pseudo-time
  // iteration no direction from the outlet, and a network at rest would drift.
  if (code == 3 && flow_direction == 5) flow_direction = std::signbit(*states(3).left) ? 2 : 1;
  reconstruct_border_states_1d(pass_through);
  // The time loop damps slow flow; the steady-state code 3 keeps its pseudo-time iteration.
  if (code == 4) damp_slow_border_flow_1d();
}

void BORDER_1D_PURE_WATER::compute_border_flux_by_code_1d(int8_t code) {
  switch (code) {
    case 3:
    case 6:
      compute_border_flux_1d();
      break;
    case 4:
      copy_border_mass_flux_1d();
      compute_border_flux_1d();
      break;
    case 5:
      copy_border_mass_flux_1d();
      break;
    default:
      break;
  }
}

bool BORDER_1D_PURE_WATER::limit_border_outflow_by_code_1d(int8_t code, double factor,
                                                           double reference) {
  if (code != 4 && code != 5) return false;
  return limit_border_mass_outflow_1d(factor, reference);
}

bool BORDER_1D_PURE_WATER::can_node_wet_neighbour_1d(NODE_1D_FV& a, NODE_1D_FV& b) {
  return b.unknowns(1).start_value - a.unknowns(1).start_value < *a.section_values(2) - 1e-10;
}

void BORDER_1D_PURE_WATER::skip_border_hook_33_1d() {}

void BORDER_1D_PURE_WATER::reconstruct_border_states_1d(bool) {
  const int32_t n = unknown_count(*this);
  switch (flow_direction) {
    case 1:
    case 2: {
      const bool left_upwind = flow_direction == 1;
      // Bed and area from the downwind node, the discharge from the upwind one.
      take_states(*this, left_upwind, 1, 2);
      take_states(*this, !left_upwind, 3, 3);
      take_sections(*this, left_upwind, 3);
      momentum_area = left_upwind ? *states(2).left : *states(2).right;
      top_width = left_upwind ? second_node->top_width : first_node->top_width;
      break;
    }
    case 3:
    case 4:
    case 5:
      for (int32_t k = 1; k <= n; ++k) states(k).value = 0.5 * (*states(k).left + *states(k).right);
      mean_sections(*this, 3);
      momentum_area = states(2).value;
      top_width = 0.5 * (first_node->top_width + second_node->top_width);
      if (flow_direction == 5) {
        if (*states(2).left == 0.0 || *states(2).right == 0.0) states(3).value = 0.0;
        if (momentum_area == 0.0) momentum_area = 1.0;
      }
      break;
    default:
      break;
  }
}

void BORDER_1D_PURE_WATER::damp_slow_border_flow_1d() {
  const double change = slow_border_area_change_1d(
      *states(2).left, *states(3).left, first_node->top_width, *states(2).right, *states(3).right,
      second_node->top_width, slow_border_strength(owner->rk_stage_count));
  if (change == 0.0) return;
  // The border's section follows its area to first order: the depth by the top width.
  states(2).value += change;
  if (section_states.size() < 2) return;
  section_states(1).value += change;
  section_states(2).value += change / top_width;
}

void BORDER_1D_PURE_WATER::copy_border_mass_flux_1d() { work_values(1) = states(3).value; }

void BORDER_1D_PURE_WATER::compute_border_flux_1d() {
  const double q = states(3).value;
  // A dry upwind node divides nothing: no momentum advection.
  work_values(2) = momentum_area == 0.0 ? 0.0 : q * (q / momentum_area);
  work_values(3) = states(2).value;
  work_values(4) = work_values(3) * work_values(3);
  work_values(5) = states(1).value + section_states(2).value;
}

void BORDER_1D_PURE_WATER::solve_border_section_value_1d(double target_froude) {
  const double q = states(3).value;
  double x = states(2).value;
  // Without discharge every area has the Froude number 0: the iteration would divide by a zero
  // slope. The border keeps the area of its node (a stage may stop the flow the step started
  // with).
  if (q == 0.0) {
    set_border_section_from_value_1d(x);
    return;
  }
  for (int32_t it = 1; it <= froude_iterations; ++it) {
    set_border_section_from_value_1d(x);
    const double f1 = froude_at(*this, q, x);
    const double dx = 0.001 * x;
    set_border_section_from_value_1d(x + dx);
    const double f2 = froude_at(*this, q, x + dx);
    const double step = -(f1 - target_froude) / ((f2 - f1) / dx);
    x = x + step > 0.0 ? x + step : 0.5 * x;
    states(2).value = x;
    if (!(std::abs(step) > 1e-6)) break;
  }
  set_border_section_from_value_1d(x);
}

bool BORDER_1D_PURE_WATER::limit_border_mass_outflow_1d(double factor, double reference) {
  if (!(states(3).value * reference > 0.0)) return false;
  states(3).value *= factor;
  copy_border_mass_flux_1d();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Outer border

bool BORDER_1D_OUTER_BC_PURE_WATER::is_outflow_1d() const {
  const double q = first_node->unknowns(3).start_value;
  const bool right_end =
      first_node->second_border != nullptr && list_position == first_node->second_border->list_position;
  if (rest_holds_level && q == 0.0) return true;
  return right_end ? q > 0.0 : q < 0.0;
}

double BORDER_1D_OUTER_BC_PURE_WATER::node_friction_slope_1d() const {
  const NODE_1D_FV& node = *first_node;
  if (owner == nullptr || node.data_values.size() < 1 || section_states.size() < 3) return 0.0;
  double slope = 0.0;
  if (!friction_slope_1d(owner->friction_law, states(2).value, states(3).value, section_states(3).value,
                         node.data_values(1), slope))
    return 0.0;
  return slope;
}

void BORDER_1D_OUTER_BC_PURE_WATER::reconstruct_border_states_1d(bool) {
  reconstruct_outer_border_states_1d();
}

void BORDER_1D_OUTER_BC_PURE_WATER::reconstruct_outer_border_states_1d() {
  for (int32_t k = 1; k <= states.size(); ++k) states(k).value = *states(k).left;
  take_sections(*this, false, section_states.size());
  const int8_t kind = control_code;
  const bool series_kind = kind == 1 || kind == 11 || kind == 51 || kind == 2 || kind == 21 || kind == 127;
  if (series_kind && evolution_series) {
    const double t = owner->rk_stage <= 1 ? owner->current_time
                                               : owner->current_time + owner->time_step;
    interpolate_series_at_time(*evolution_series, t);
    extra_values(1) = evolution_series->row(2);
  }
  auto closed = [&] {
    momentum_area = 1.0;
    states(3).value = 0.0;
  };
  auto impose_depth = [&](double depth) {
    if (is_outflow_1d()) {
      momentum_area = states(2).value;
      set_border_section_from_value_1d(std::nullopt, std::max(depth, 0.0));
    } else {
      closed();
    }
  };
  switch (kind) {
    case 51:
      // The law gives the depth of the discharge's magnitude: water leaves upstream ends with a
      // negative discharge, and a stage may reverse the flow the step started with.
      if (const double q = std::abs(states(3).value); q < rating_chord_discharge) {
        const double qc = rating_chord_discharge;
        extra_values(1) = rating_coefficients(2) +
                       std::pow(qc / rating_coefficients(1), 1.0 / rating_coefficients(3)) * (q / qc);
      } else {
        extra_values(1) = rating_coefficients(2) + std::pow(q / rating_coefficients(1), 1.0 / rating_coefficients(3));
      }
      impose_depth(extra_values(1));
      break;
    case 1:
    case 11:
      impose_depth(extra_values(1));
      break;
    case 2:
    case 21:
    case 127:
      impose_depth(extra_values(1) - states(1).value);
      break;
    case 8:
      if (controller.kind_code == 2) impose_depth(extra_values(1) - states(1).value);
      break;
    case 3:
      states(3).value = extra_values(2);
      momentum_area = states(2).value;
      break;
    case 4:
      if (is_outflow_1d()) {
        solve_border_section_value_1d(extra_values(1));
        momentum_area = states(2).value;
      } else {
        closed();
      }
      break;
    case 5:
      momentum_area = states(2).value;
      // Outflowing, the free outlet's level lies below its node's by the node's friction
      // slope over the node's length: the pressure drop then carries the last cell's flow
      // against its friction, as the fall of the bed does upstream. With its node's level the
      // last cell had nothing to drive it and a steady inflow piled up behind the outlet
      // without end. Still water has no friction slope and stays at rest.
      if (is_outflow_1d()) states(1).value -= node_friction_slope_1d() * first_node->length;
      break;
    case 99:
      closed();
      break;
    default:
      break;
  }
}

void BORDER_1D_OUTER_BC_PURE_WATER::damp_slow_border_flow_1d() {}

bool BORDER_1D_OUTER_BC_PURE_WATER::limit_border_mass_outflow_1d(double factor, double reference) {
  if (states(3).value * reference > 0.0) {
    states(3).value *= factor;
    copy_border_mass_flux_1d();
    if (control_code == 4) {
      const double v = states(3).value / momentum_area / extra_values(1);
      states(2).value = v * v / gravity;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Free border

void BORDER_1D_FREE_BC_PURE_WATER::get_border_flow_direction_1d() {
  const double ql = *states(3).left;
  const double qr = *states(3).right;
  if (free_mode == 1) {
    flow_direction = ql > 0.0 ? 1 : (ql < 0.0 ? 2 : 3);
  } else if (free_mode == 2) {
    flow_direction = qr < 0.0 ? 2 : (qr > 0.0 ? 1 : 3);
  } else {
    const double s = ql + qr;
    flow_direction = s > 0.0 ? 1 : (s < 0.0 ? 2 : 3);
  }
}

void BORDER_1D_FREE_BC_PURE_WATER::reconstruct_border_states_1d(bool) {
  reconstruct_free_border_states_1d();
}

void BORDER_1D_FREE_BC_PURE_WATER::reconstruct_free_border_states_1d() {
  if (flow_direction == 1 || flow_direction == 2) {
    const bool from_right = flow_direction == 1;
    take_states(*this, from_right, 1, 2);
    take_sections(*this, from_right, 3);
    top_width = from_right ? second_node->top_width : first_node->top_width;
  } else if (flow_direction == 3) {
    for (int32_t k = 1; k <= 2; ++k) states(k).value = 0.5 * (*states(k).left + *states(k).right);
    mean_sections(*this, 3);
    top_width = 0.5 * (first_node->top_width + second_node->top_width);
  }
}

void BORDER_1D_FREE_BC_PURE_WATER::damp_slow_border_flow_1d() {}

void BORDER_1D_FREE_BC_PURE_WATER::copy_border_mass_flux_1d() { work_values(1) = 0.0; }

void BORDER_1D_FREE_BC_PURE_WATER::compute_border_flux_1d() {
  work_values(2) = 0.0;
  work_values(3) = states(2).value;
  work_values(4) = work_values(3) * work_values(3);
  work_values(5) = states(1).value + section_states(2).value;
}

// ---------------------------------------------------------------------------------------------
// Wall

void BORDER_1D_IMPERVIOUS_INNER_BC_PURE_WATER::get_border_flow_direction_1d() { flow_direction = -1; }

void BORDER_1D_IMPERVIOUS_INNER_BC_PURE_WATER::damp_slow_border_flow_1d() {}

void BORDER_1D_IMPERVIOUS_INNER_BC_PURE_WATER::reconstruct_border_states_1d(bool) {
  mirror_border_states_impervious_1d();
}

void BORDER_1D_IMPERVIOUS_INNER_BC_PURE_WATER::mirror_border_states_impervious_1d() {
  for (int32_t k = 1; k <= states.size(); ++k) states(k).value = *states(k).left;
  states(3).value = 0.0;
  momentum_area = 1.0;
  // The wall stands at the water level of the node it closes (its left node, the wet one):
  // its area, depth and perimeter are that node's, so that the level difference across the
  // node, which carries its pressure and bed slope, vanishes for still water. The section
  // values that the wall inherits from the border it replaced describe that border's last
  // reconstruction, or nothing, and would give a dry neighbour's bed a level of its own.
  if (first_node == nullptr) return;
  for (int32_t k = 1; k <= 3 && k <= section_states.size() && k <= first_node->section_values.size(); ++k)
    section_states(k).value = *first_node->section_values(k);
  top_width = first_node->top_width;
}

// ---------------------------------------------------------------------------------------------
// Complex border

void BORDER_1D_COMPLEX_BC_PURE_WATER::reconstruct_border_states_1d(bool pass_through) {
  reconstruct_complex_border_states_1d(pass_through);
}

void BORDER_1D_COMPLEX_BC_PURE_WATER::reconstruct_complex_border_states_1d(bool pass_through) {
  const int8_t code = owner->border_equation_code;
  first_component->prepare_border_states_by_code_1d(code, pass_through);
  second_component->prepare_border_states_by_code_1d(code, pass_through);
}

void BORDER_1D_COMPLEX_BC_PURE_WATER::damp_slow_border_flow_1d() {}

void BORDER_1D_COMPLEX_BC_PURE_WATER::copy_border_mass_flux_1d() {
  first_component->compute_border_flux_by_code_1d(5);
  second_component->compute_border_flux_by_code_1d(5);
}

void BORDER_1D_COMPLEX_BC_PURE_WATER::compute_border_flux_1d() {
  first_component->compute_border_flux_by_code_1d(6);
  second_component->compute_border_flux_by_code_1d(6);
}

}  // namespace nolt
