// The state choice of the borders: for each unknown the value the flux formulas use at the
// border, and the velocity depth (coefficient 1). Pure water splits upwind: discharges from
// the upstream side, depth and bed from the downstream side; slow flow damps its gravity
// waves through the depth (slow_border_depth).
#include <algorithm>
#include <cmath>

#include "fv2d/cells/cell_arithmetic.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"

namespace nolt {

namespace {
constexpr double gravity = pure_water_gravity;
constexpr int32_t kb = unknown_bed, kd = unknown_depth, kx = unknown_qx, ky = unknown_qy;

double left_of(const BORDER_STATE& s) { return *s.left; }
double right_of(const BORDER_STATE& s) { return *s.right; }
}  // namespace

void BORDER_PURE_WATER::compute_border_flux_by_code(int32_t code, int32_t choice_method) {
  switch (code) {
    case 4:
    case 8:
    case 10:
    case 41:
    case 42:
    case 44:
      classify_border_flow_direction();
      compute_border_upwind_states(choice_method);
      break;
    case 13:  // the splitting index of the previous call
      compute_border_upwind_states(choice_method);
      break;
    case 43:
      classify_border_flow_direction();
      compute_border_upwind_states(choice_method);
      compute_border_turbulence_states(choice_method);
      break;
    case 40:
      compute_border_states_by_larger_discharge();
      break;
    case 103:
      classify_border_flow_direction();
      compute_border_upwind_states(choice_method);
      choose_border_scalar_state();
      break;
    case 120:
    case 121:
      choose_border_concentration_state();
      break;
    default:
      break;
  }
}

void BORDER_PURE_WATER::forward_choice() {
  state(kd).value = right_of(state(kd));
  state(kb).value = right_of(state(kb));
  state(kx).value = left_of(state(kx));
  state(ky).value = left_of(state(ky));
  // A dry upstream side would divide the discharges by 0.
  const double h = left_of(state(kd));
  coefficients()(1) = h != 0.0 ? h : 1.0;
}

void BORDER_PURE_WATER::backward_choice() {
  state(kd).value = left_of(state(kd));
  state(kb).value = left_of(state(kb));
  state(kx).value = right_of(state(kx));
  state(ky).value = right_of(state(ky));
  const double h = right_of(state(kd));
  coefficients()(1) = h != 0.0 ? h : 1.0;
}

void BORDER_PURE_WATER::centred_choice() {
  for (int32_t k : {kd, kx, kb, ky})
    state(k).value = 0.5 * (left_of(state(k)) + right_of(state(k)));
  coefficients()(1) = state(kd).value;
}

void BORDER_PURE_WATER::weighted_choice(double a_left, double a_right, double limit) {
  const double sum = a_left + a_right;
  if (sum > limit) {
    for (int32_t k : {kd, kx, kb, ky})
      state(k).value = (left_of(state(k)) * a_right + right_of(state(k)) * a_left) / sum;
  } else {
    for (int32_t k : {kd, kx, kb, ky})
      state(k).value = 0.5 * (left_of(state(k)) + right_of(state(k)));
  }
  coefficients()(1) = state(kd).value;
}

void BORDER_PURE_WATER::compute_border_upwind_states(int32_t m) {
  const uint8_t s = splitting_index();
  if (s == 1) {
    forward_choice();
  } else if (s == 2) {
    backward_choice();
  } else if (s == 3) {
    centred_choice();
  } else if (s == 4 || s == 5) {
    choose_mixed_states(m);
  } else {
    return;
  }
  const BLOCK_CONTEXT& b = fv_block();
  if (slow_border_rule(b.border_flux_code, m)) {
    BORDER_STATE h = state(kd);
    const double strength = slow_border_strength(b.rk_stage_count);
    h.value = damps_every_wave(b.node_model, b.border_flux_code, b.rk_stage_count)
                  ? wave_border_depth(h.value, left_of(h), left_of(*normal_state()), right_of(h),
                                      right_of(*normal_state()), strength)
                  : slow_border_depth(h.value, left_of(h), left_of(*normal_state()), right_of(h),
                                      right_of(*normal_state()), strength);
  }
}

void BORDER_PURE_WATER::choose_mixed_states(int32_t m) {
  const double qn_l = left_of(*normal_state());
  const double qn_r = right_of(*normal_state());
  const double h_l = left_of(state(kd));
  const double h_r = right_of(state(kd));
  if (m == 1) {
    centred_choice();
  } else if (m == 4) {
    const double a_l = (h_l > 1e-10 ? std::fabs(qn_l / h_l) : 0.0) + std::sqrt(gravity * h_l);
    const double a_r = (h_r > 1e-10 ? std::fabs(qn_r / h_r) : 0.0) + std::sqrt(gravity * h_r);
    weighted_choice(a_l, a_r, 1e-10);
  } else if (m == 5) {
    const double c2_l = first_cell().coefficients()(2);
    const double c2_r = second_cell().coefficients()(2);
    const double b_l = std::fabs(qn_l) + 2.0 * std::sqrt(qn_l * qn_l + c2_l);
    const double b_r = std::fabs(qn_r) + 2.0 * std::sqrt(qn_r * qn_r + c2_r);
    weighted_choice(b_l, b_r, 1e-10);
  } else if (coefficients()(1) == 0.0) {
    // Another method changes no value, and a border that never had a velocity depth would
    // divide its discharge by 0 (the transport of a stored flow turns to no number): it takes
    // the depth 1 that a stagnant or mixed border takes without one.
    coefficients()(1) = 1.0;
  }
  if (splitting_index() == 5) {
    if (h_l == 0.0 || h_r == 0.0) normal_state()->value = 0.0;
    if (coefficients()(1) == 0.0) coefficients()(1) = 1.0;
  }
}

void BORDER_PURE_WATER::compute_border_turbulence_states(int32_t m) {
  BORDER_STATE k = state(5);
  BORDER_STATE e = state(6);
  const uint8_t s = splitting_index();
  if (s == 1) {
    k.value = left_of(k);
    e.value = left_of(e);
    coefficients()(2) = right_of(k);  // the downstream k
  } else if (s == 2) {
    k.value = right_of(k);
    e.value = right_of(e);
    coefficients()(2) = left_of(k);
  } else if (s == 3 || ((s == 4 || s == 5) && m == 1)) {
    k.value = 0.5 * (left_of(k) + right_of(k));
    e.value = 0.5 * (left_of(e) + right_of(e));
    coefficients()(2) = k.value;
  } else if ((s == 4 || s == 5) && m == 4) {
    const double h_l = left_of(state(kd));
    const double h_r = right_of(state(kd));
    const double a_l =
        (h_l > 1e-8 ? std::fabs(left_of(*normal_state()) / h_l) : 0.0) + std::sqrt(gravity * h_l);
    const double a_r =
        (h_r > 1e-8 ? std::fabs(right_of(*normal_state()) / h_r) : 0.0) + std::sqrt(gravity * h_r);
    const double sum = a_l + a_r;
    if (sum > 1e-8) {
      k.value = (left_of(k) * a_r + right_of(k) * a_l) / sum;
      e.value = (left_of(e) * a_r + right_of(e) * a_l) / sum;
    }
    coefficients()(2) = k.value;
  }
}

void BORDER_PURE_WATER::compute_border_states_by_larger_discharge() {
  const double qn_l = left_of(*normal_state());
  const double qn_r = right_of(*normal_state());
  if (std::fabs(qn_l) > std::fabs(qn_r)) {
    qn_l > 0.0 ? forward_choice() : backward_choice();
  } else if (std::fabs(qn_l) < std::fabs(qn_r)) {
    qn_r > 0.0 ? forward_choice() : backward_choice();
  } else {
    centred_choice();
  }
  if (coefficients()(1) == 0.0) coefficients()(1) = 1.0;
}

void BORDER_PURE_WATER::choose_border_concentration_state() {
  BORDER_STATE c = state(5);
  const uint8_t s = splitting_index();
  if (s == 1)
    c.value = left_of(c);
  else if (s == 2)
    c.value = right_of(c);
  else if (s >= 3 && s <= 5)
    c.value = 0.5 * (left_of(c) + right_of(c));
  coefficients()(2) = 0.5 * (first_cell().coefficients()(4) + second_cell().coefficients()(4));
}

void BORDER_PURE_WATER::choose_border_scalar_state() {
  BORDER_STATE c = state(5);
  const uint8_t s = splitting_index();
  if (s == 1)
    c.value = left_of(c);
  else if (s == 2)
    c.value = right_of(c);
  else if (s >= 3 && s <= 5)
    c.value = 0.5 * (left_of(c) + right_of(c));
}

void BORDER_PURE_WATER::compute_border_riemann_flux(int32_t mode) {
  const double qn_l = left_of(*normal_state());
  const double qn_r = right_of(*normal_state());
  const double qt_l = left_of(*tangential_state());
  const double qt_r = right_of(*tangential_state());
  // The magnitudes as the square root of the sum of squares (the cells' norm), not hypot: the
  // tolerance takes the integer part of their logarithm, which a last bit of difference turns
  // near a power of ten (0.10000000000000001 against hypot's 0.10000000000000002), and with it
  // the choice.
  const double mag_l = plain_discharge_norm(qn_l, qt_l);
  const double mag_r = plain_discharge_norm(qn_r, qt_r);
  const double tol =
      std::pow(10.0, std::trunc(std::log10(std::max({mag_l, mag_r, 1e-200}))) - 11.0);
  const double sum = qn_l + qn_r;
  const double h_l = left_of(state(kd));
  const double h_r = right_of(state(kd));
  auto centred_all = [&] {
    for (int32_t k = 1; k <= unknown_count(); ++k)
      state(k).value = 0.5 * (left_of(state(k)) + right_of(state(k)));
    coefficients()(1) = state(kd).value;
    if ((sum < 0.0 && qn_r == 0.0 && h_r == 0.0) || (sum >= 0.0 && qn_l == 0.0 && h_l == 0.0))
      normal_state()->value = 0.0;
  };
  const bool diverging = qn_l <= 0.0 && 0.0 <= qn_r && !(qn_l == 0.0 && qn_r == 0.0);
  if (mode >= 2 || !diverging) {
    if (sum > tol)
      forward_choice();
    else if (sum < -tol)
      backward_choice();
    else
      centred_all();
    return;
  }
  if (mode == 1 || std::fabs(sum) <= tol) {
    centred_all();
    return;
  }
  // Characteristic predictor over a local time on each side.
  const BLOCK_CONTEXT& b = fv_block();
  const double dt = b.time_step;
  const double cr = b.courant_number;
  const double lambda = border_length();
  const double z_l = left_of(state(kb));
  const double z_r = right_of(state(kb));
  const double p = (h_l * h_l - h_r * h_r) - (h_l + h_r) * (z_r - z_l);
  const double hl_d = h_l <= 1e-4 ? 1e-4 : h_l;
  const double hr_d = h_r <= 1e-4 ? 1e-4 : h_r;
  const double u_r = qn_r / hr_d;
  const double tau_r =
      std::min(dt, cr * lambda / 2.0 / (std::fabs(u_r) + std::sqrt(gravity * h_r) + 1e-10));
  const double w_r = 1.0 - 2.0 * tau_r * u_r / lambda;
  const double e_r = (2.0 * tau_r / lambda) * qn_l + h_l;
  const double q_star_r =
      (tau_r * gravity * p / lambda + qn_r) * w_r +
      (1.0 - w_r) * (((2.0 * tau_r / lambda) * qn_l / hl_d + 1.0) * qn_l + u_r * e_r);
  const double h_star_r = h_r * w_r + (1.0 - w_r) * e_r;
  const double u_l = qn_l / hl_d;
  const double tau_l =
      std::min(dt, cr * lambda / 2.0 / (std::fabs(u_l) + std::sqrt(gravity * h_l) + 1e-10));
  const double w_l = 1.0 + 2.0 * tau_l * u_l / lambda;
  const double f_l = h_r - (2.0 * tau_l / lambda) * qn_r;
  const double q_star_l =
      (tau_l * gravity * p / lambda + qn_l) * w_l +
      (1.0 - w_l) * ((1.0 - (2.0 * tau_l / lambda) * qn_r / hr_d) * qn_r + u_l * f_l);
  const double h_star_l = h_l * w_l + (1.0 - w_l) * f_l;
  if (q_star_l > 0.0 && q_star_r >= 0.0) {
    forward_choice();
    normal_state()->value = qn_l == 0.0 && h_l == 0.0 ? 0.0 : q_star_l;
    state(kd).value = h_star_l;
    coefficients()(1) = h_star_l;
  } else if (q_star_l <= 0.0 && q_star_r < 0.0) {
    backward_choice();
    normal_state()->value = qn_r == 0.0 && h_r == 0.0 ? 0.0 : q_star_r;
    state(kd).value = h_star_r;
    coefficients()(1) = h_star_r;
  } else {
    centred_all();
  }
}

// ---- boundary variants -----------------------------------------------------------------------

void BORDER_FREE_BC_PURE_WATER::determine_flow_direction_free_bc() {
  const double qn_l = left_of(*normal_state());
  const double qn_r = right_of(*normal_state());
  auto by_sign = [](double q) -> uint8_t { return q > 0.0 ? 1 : (q < 0.0 ? 2 : 3); };
  if (inner_node == 1)
    splitting_index() = by_sign(qn_l);
  else if (inner_node == 2)
    splitting_index() = by_sign(qn_r);
  else
    splitting_index() = by_sign(qn_l + qn_r);
}

double BORDER_FREE_BC_PURE_WATER::inner_discharge() const {
  const double qn_l = *normal_state()->left;
  const double qn_r = *normal_state()->right;
  return inner_node == 1 ? qn_l : (inner_node == 2 ? qn_r : qn_l + qn_r);
}

namespace {
// Depth and bed of a free border from one side (1 right, 2 left) or their means (3).
void free_depth_and_bed(BORDER_VALUES_2D& b, int32_t side) {
  for (int32_t k : {kd, kb}) {
    BORDER_STATE s = b.state(k);
    s.value = side == 1 ? *s.right : (side == 2 ? *s.left : 0.5 * (*s.left + *s.right));
  }
}
}  // namespace

void BORDER_FREE_BC_PURE_WATER::set_free_border_upwind_states() {
  if (splitting_index() >= 1 && splitting_index() <= 3) free_depth_and_bed(*this, splitting_index());
}

void BORDER_FREE_BC_PURE_WATER::set_free_border_states_by_sign() {
  const double q = inner_discharge();
  free_depth_and_bed(*this, q > 0.0 ? 1 : (q < 0.0 ? 2 : 3));
}

void BORDER_IMPERVIOUS_INNER_BC_PURE_WATER::set_no_flow_direction_impervious() {
  splitting_index() = no_flow_direction;
}

void BORDER_IMPERVIOUS_INNER_BC_PURE_WATER::set_impervious_border_states() {
  for (int32_t k : {kd, kx, ky, kb}) state(k).value = left_of(state(k));
  normal_state()->value = 0.0;
  coefficients()(1) = 1.0;
}

void BORDER_IMPERVIOUS_INNER_BC_PURE_WATER::copy_impervious_concentration_state() {
  state(5).value = left_of(state(5));
  coefficients()(2) = first_cell().coefficients()(4);
}

void BORDER_IMPERVIOUS_INNER_BC_PURE_WATER::copy_impervious_scalar_state() {
  state(5).value = left_of(state(5));
}

void BORDER_COMPLEX_BC_PURE_WATER::set_no_flow_direction_complex_bc() {
  splitting_index() = no_flow_direction;
}

void BORDER_COMPLEX_BC_PURE_WATER::apply_complex_bc_values(int32_t choice_method) {
  const int32_t code = fv_block().border_flux_code;
  for (BORDER_PURE_WATER* a : side_links().auxiliary_borders)
    if (a) a->compute_border_flux_by_code(code, choice_method);
  last_choice_method_ = choice_method;
}

void BORDER_COMPLEX_BC_PURE_WATER::compute_border_states_by_larger_discharge() {
  compute_border_upwind_states(fv_block().choice_method);
}

void BORDER_OUTER_BC_PURE_WATER::set_no_flow_direction_outer_bc() {
  splitting_index() = no_flow_direction;
}

bool BORDER_OUTER_BC_PURE_WATER::on_outgoing_side(bool computed) const {
  const NODE_2D_PURE_WATER& cell = first_cell();
  // A part of the cell's right or upper multiple border lies on that side whatever its number:
  // a merged cut cell's side holds the parts of the small cells' sides it took over, with
  // their own numbers, and an outflow through them is no inflow.
  const auto holds = [this](const BORDER_FV_2D* side) {
    if (side == this) return true;
    if (!side->multiple) return false;
    const auto& m = static_cast<const MULTIPLE_BORDER_2D_FV&>(*side);
    if (!m.components.is_allocated()) return false;
    for (int32_t k = 1; k <= m.component_count; ++k)
      if (m.components(k) == this) return true;
    return false;
  };
  for (const BORDER_FV_2D* side : {cell.right_border(), cell.up_border()}) {
    if (!side) continue;
    if (holds(side)) return true;
    if (computed) {
      if (side->list_position == list_position) return true;
      continue;
    }
    const BORDER_FV_2D* named = side;
    if (side->multiple) {
      const BORDER_FV_2D* linked = border_values(*side).side_links().linked_border;
      if (linked) named = linked;
    }
    if (border_values(*named).position_number() == position_number()) return true;
  }
  return false;
}

namespace {

// True when the cell took a share of a small cell merged into more than one neighbour (a cell
// that took none keeps its own area).
bool takes_part_of_a_shared_small_cell(const BLOCK_CONTEXT& block, const NODE_2D_PURE_WATER& cell) {
  for (const MERGED_CUTCELL& m : block.merged_cutcells) {
    if (m.takers.size() < 2) continue;
    for (const auto& taker : m.takers)
      if (taker.first == &cell) return true;
  }
  return false;
}

// The closed length of a side of a cell's own square, `full` long: the side less the open
// length of its own border (the first part of a multiple side, the others taken over from
// small cells), the whole side where that border is a wall of the side's length.
double own_closed_length(const BORDER_FV_2D* side, double full) {
  if (side == nullptr) return 0.0;
  const BORDER_FV_2D* own = side;
  if (side->multiple) {
    const auto& m = static_cast<const MULTIPLE_BORDER_2D_FV&>(*side);
    if (!m.components.is_allocated() || m.component_count < 1 || m.components(1) == nullptr)
      return 0.0;
    own = m.components(1);
  }
  const BORDER_VALUES_2D& v = border_values(*own);
  const double open = v.length() != nullptr ? *v.length() : full;
  if (v.type_of_bc == 99 && open >= full) return full;
  return full - open;
}

}  // namespace

bool BORDER_OUTER_BC_PURE_WATER::cut_wall_normal(double& nx, double& ny) const {
  nx = ny = 0.0;
  if (type_of_bc != 99 || block == nullptr || fv_block().reconstruction != 2 || first_node() == nullptr)
    return false;
  const NODE_2D_PURE_WATER& cell = first_cell();
  if (!cell.cut_cell) return false;
  // The closed length of a side: its walls' lengths, the whole side where it is a wall.
  bool listed = false;
  const auto closed = [this, &listed](const BORDER_FV_2D* side, bool& in) {
    if (side == nullptr) return 0.0;
    const auto wall_length = [](const BORDER_FV_2D* b) {
      const BORDER_VALUES_2D& v = border_values(*b);
      return v.type_of_bc == 99 && v.length() != nullptr ? *v.length() : 0.0;
    };
    if (!side->multiple) return wall_length(side);
    const auto& m = static_cast<const MULTIPLE_BORDER_2D_FV&>(*side);
    if (!m.components.is_allocated()) return 0.0;
    double l = 0.0;
    for (int32_t k = 1; k <= m.component_count; ++k) {
      if (m.components(k) == this) listed = in = true;
      if (m.components(k)->list_position > 0) l += wall_length(m.components(k));
    }
    return l;
  };
  bool in[4] = {false, false, false, false};
  double x = closed(cell.right_border(), in[0]) - closed(cell.left_border(), in[1]);
  double y = closed(cell.up_border(), in[2]) - closed(cell.down_border(), in[3]);
  // A small cell merged into several neighbours hands each of them a pair of its sides only,
  // and the closed lengths of a neighbour's sides then follow no outline (at the inflow end of
  // a channel at 45 degrees, a cell at the cut wall by (-0.24, 0.97) instead of (-0.71, 0.71),
  // so that water running along the wall ran into it). Such a neighbour reads its cut wall
  // off the cell's own square: the closed length of each side is the side's length less the
  // open length of its own (first) border, the whole side where that is a wall of its length.
  if (cell.area() != cell.open_area() && takes_part_of_a_shared_small_cell(fv_block(), cell)) {
    const double dx = fv_block().dx, dy = fv_block().dy;
    x = own_closed_length(cell.right_border(), dy) - own_closed_length(cell.left_border(), dy);
    y = own_closed_length(cell.up_border(), dx) - own_closed_length(cell.down_border(), dx);
  }
  const double norm = std::hypot(x, y);
  if (!listed || !(norm > 0.0)) return false;
  // Only a wall on the side of the cut wall faces the water running into it.
  const double facing = in[0] ? x : in[1] ? -x : in[2] ? y : -y;
  if (!(facing > 0.0)) return false;
  nx = x / norm;
  ny = y / norm;
  return true;
}

// A wall of a cut cell's multiple side presses (flux 5) with the depth of the water it stops;
// its mass flux stays 0 and its flux 4 the depth it took from the cell.
void BORDER_OUTER_BC_PURE_WATER::compute_border_flux_components() {
  BORDER_PURE_WATER::compute_border_flux_components();
  double nx, ny;
  if (!cut_wall_normal(nx, ny)) return;
  const double h = state(kd).value;
  const double hp = cut_wall_depth(h, nx * left_of(state(kx)) + ny * left_of(state(ky)));
  flux_values()(5) = hp * hp * border_length();
}

void BORDER_OUTER_BC_PURE_WATER::compute_outer_border_states() {
  const int32_t n = unknown_count();
  for (int32_t k = 1; k <= n; ++k) state(k).value = left_of(state(k));
  BORDER_STATE qn = *normal_state();
  BORDER_STATE h = state(kd);
  double& c1 = coefficients()(1);
  // Inflow closes the border for the kinds that impose no discharge.
  auto entering = [&](bool outgoing) { return outgoing ? qn.value < 0.0 : qn.value > 0.0; };
  auto close = [&] {
    qn.value = 0.0;
    c1 = 1.0;
  };
  switch (type_of_bc) {
    case 1:
      if (entering(on_outgoing_side())) {
        close();
      } else {
        c1 = h.value;
        h.value = bc_values()(1);
      }
      break;
    case 2:
    case 127:
      if (entering(on_outgoing_side())) {
        close();
      } else {
        c1 = h.value;
        h.value = bc_values()(1) - state(kb).value;
        if (c1 == 0.0) close();
      }
      break;
    case 3:
      qn.value = bc_values()(2);
      tangential_state()->value = bc_values()(3);
      c1 = h.value;
      break;
    case 4:
      // A dry cell has no velocity for the imposed Froude number to set a depth from (the
      // quotient would be no number): nothing leaves it.
      if (entering(on_outgoing_side(true)) || !(h.value > 0.0)) {
        close();
      } else {
        c1 = h.value;
        const double fr = qn.value / h.value / bc_values()(1);
        h.value = fr * fr / gravity;
      }
      break;
    case 5:
      c1 = h.value > 0.0 ? h.value : 1.0;
      break;
    case 7:
      c1 = h.value;
      state(5).value = bc_values()(4);
      coefficients()(2) = first_cell().coefficients()(4);
      break;
    case 12:
      // Both sides take the energy head with its velocity term in metres.
      h.value = std::max(0.0, bc_values()(1) - qn.value * qn.value * 0.5 / gravity - state(kb).value);
      break;
    case 61:
    case 62:
    case 63:
      qn.value = bc_values()(2);
      tangential_state()->value = bc_values()(3);
      c1 = bc_values()(1);
      break;
    case 71:
      c1 = h.value;
      state(5).value = bc_values()(4) * h.value;
      coefficients()(2) = first_cell().coefficients()(4);
      break;
    case 99:
      qn.value = 0.0;
      c1 = h.value;
      break;
    default:
      break;
  }
  if (c1 == 0.0) c1 = 1.0;
}

void BORDER_OUTER_BC_PURE_WATER::compute_border_upwind_states(int32_t) {
  compute_outer_border_states();
}

void BORDER_OUTER_BC_PURE_WATER::compute_border_states_by_larger_discharge() {
  compute_outer_border_states();
}

void BORDER_OUTER_BC_PURE_WATER::set_outer_border_concentration_state() {
  switch (type_of_bc) {
    case 5:
    case 99:
      state(5).value = left_of(state(5));
      break;
    case 7:
      state(5).value = bc_values()(4);
      break;
    case 71:
      state(5).value = bc_values()(4) * state(kd).value;
      break;
    default: {
      // The other kinds impose no concentration: water that leaves carries the cell's, water
      // that enters carries none. Without this the side kept the value of the first step's
      // state choice, so an outlet let no tracer out and an inlet brought in the first cell
      // value for ever.
      const double qn = normal_state()->value;
      const bool leaving = on_outgoing_side() ? qn > 0.0 : qn < 0.0;
      state(5).value = leaving ? left_of(state(5)) : 0.0;
      return;
    }
  }
  coefficients()(2) = first_cell().coefficients()(4);
}

void BORDER_OUTER_BC_PURE_WATER::copy_outer_border_scalar_state() {
  if (type_of_bc == 99) state(5).value = left_of(state(5));
}

}  // namespace nolt
