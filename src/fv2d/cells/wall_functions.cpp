// The wall law of the k-epsilon model and the border operations that set k and epsilon at
// walls and outer limits, with their normal derivatives across the wall.
#include "fv2d/cells/wall_functions.hpp"

#include <cmath>

#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/cells/turbulence_messages.hpp"

namespace nolt {

namespace {
// ln(E y+) with E = 9 and y+ = 65.
const double log_of_585 = std::log(9.0 * wall_coordinate);
constexpr int32_t newton_step_limit = 100;
}  // namespace

double solve_log_law_friction_velocity(double y, double velocity, double start) {
  double u = start + 1.0;
  for (int32_t step = 0; step < newton_step_limit; ++step) {
    const double l = std::log(u * y / wall_kinematic_viscosity);
    const double f = u - von_karman_constant * velocity / l;
    const double slope = 1.0 + von_karman_constant * velocity / (l * l * u);
    const double next = u - f / slope;
    const bool converged = std::fabs(next - u) <= 1e-6;
    u = next;
    if (converged) break;
  }
  return u;
}

void compute_rough_wall_friction_velocity(double velocity, double& friction_velocity,
                                          double& distance) {
  if (!(velocity > 0.0)) {
    distance = 1.0;
    return;
  }
  friction_velocity = velocity * von_karman_constant / log_of_585;
  distance = wall_coordinate * wall_kinematic_viscosity / friction_velocity;
}

WALL_K_EPSILON BORDER_PURE_WATER::compute_wall_k_epsilon() const {
  const double h = state(unknown_depth).value;
  const double ut = std::fabs(tangential_state()->value / coefficients()(1));
  if (!(ut > 1e-6)) return {};
  const double u_star = von_karman_constant * ut / log_of_585;
  const double y = wall_coordinate * wall_kinematic_viscosity / u_star;
  return {u_star * u_star * h / 0.3, h * h * u_star * u_star * u_star / (von_karman_constant * y)};
}

// ---- walls inside the domain -------------------------------------------------------------------

void BORDER_IMPERVIOUS_INNER_BC_PURE_WATER::set_wall_turbulence_impervious() {
  const WALL_K_EPSILON w = compute_wall_k_epsilon();
  state(5).value = w.k;
  state(6).value = w.epsilon;
  coefficients()(2) = w.k;
}

void BORDER_IMPERVIOUS_INNER_BC_PURE_WATER::compute_border_turbulence_states(int32_t) {
  set_wall_turbulence_impervious();
}

namespace {

// The normal derivatives of k, epsilon, k h and epsilon h across a wall border of sign sigma
// (+1 the computed cell's left or lower border, -1 its right or upper one, 0 neither), from
// the computed (first) cell's estimation to the border values, over half a cell.
void put_wall_derivatives(BORDER_PURE_WATER& b, double sigma) {
  const BLOCK_CONTEXT& block = b.fv_block();
  const double delta = 0.5 * (b.orientation == 1 ? block.dx : block.dy);
  const UNKNOWN_TRIPLES c = b.first_cell().values();
  const double kc = c.estimation(5), ec = c.estimation(6), hc = c.estimation(unknown_depth);
  const double kb = b.state(5).value, eb = b.state(6).value, hb = b.state(unknown_depth).value;
  const VALUE_RUN d = b.derivative_values();
  auto put = [&](int32_t i, double v) {
    if (i <= d.size()) d(i) = sigma * v / delta;
  };
  put(5, kc - kb);
  put(6, ec - eb);
  put(9, kc * hc - kb * hb);
  put(10, hc * ec - hb * eb);
}

// Neither side of its cell: the message of the orientation, and no derivative.
double unplaced_wall(BORDER_PURE_WATER& b) {
  report_turbulence_message(b.fv_block(), b.orientation == 1 ? TURBULENCE_MESSAGE::wall_side_x
                                                             : TURBULENCE_MESSAGE::wall_side_y);
  return 0.0;
}

}  // namespace

void BORDER_IMPERVIOUS_INNER_BC_PURE_WATER::choice_deriv_ke_inner_wall() {
  const NODE_2D_PURE_WATER& c = first_cell();
  const BORDER_FV_2D* low = orientation == 1 ? c.left_border() : c.down_border();
  const BORDER_FV_2D* high = orientation == 1 ? c.right_border() : c.up_border();
  double sigma;
  if (low && low->list_position == list_position)
    sigma = 1.0;
  else if (high && high->list_position == list_position)
    sigma = -1.0;
  else
    sigma = unplaced_wall(*this);
  put_wall_derivatives(*this, sigma);
}

void BORDER_IMPERVIOUS_INNER_BC_PURE_WATER::prepare_border_step() { choice_deriv_ke_inner_wall(); }

// ---- outer limits ------------------------------------------------------------------------------

void BORDER_OUTER_BC_PURE_WATER::set_outer_border_turbulence_states() {
  BORDER_STATE k = state(5);
  BORDER_STATE e = state(6);
  auto wall = [&] {
    const WALL_K_EPSILON w = compute_wall_k_epsilon();
    k.value = w.k;
    e.value = w.epsilon;
  };
  switch (type_of_bc) {
    case 99:
      wall();
      break;
    case 1:
    case 2:
    case 4:
    case 127: {
      // Wall values on inflow only; an outflow carries the cell's k and epsilon out.
      const double qn = normal_state()->value;
      if (on_outgoing_side() ? qn < 0.0 : qn > 0.0) wall();
      break;
    }
    case 3:
    case 61:
    case 62:
    case 63: {
      const double h = state(unknown_depth).value;
      if (h > 0.0) {
        const double qn = normal_state()->value;
        const double qt = tangential_state()->value;
        k.value = 1e-4 * (qn * qn + qt * qt) / h;
        e.value = 10.0 * std::pow(double(k.value), 1.5) / std::sqrt(h);
      } else {
        k.value = *k.left;
        e.value = *e.left;
      }
      break;
    }
    default:
      break;
  }
  coefficients()(2) = k.value;
}

void BORDER_OUTER_BC_PURE_WATER::compute_border_turbulence_states(int32_t) {
  set_outer_border_turbulence_states();
}

void BORDER_OUTER_BC_PURE_WATER::choice_deriv_ke_outer_bc() {
  switch (type_of_bc) {
    case 3:
    case 61:
    case 62:
    case 63:
    case 99:
      break;
    default:
      return;
  }
  const NODE_2D_PURE_WATER& c = first_cell();
  const BLOCK_CONTEXT& block = fv_block();
  const double delta = 0.5 * (orientation == 1 ? block.dx : block.dy);
  // The side whose centre lies within half a cell of the border's centre.
  auto coordinate = [&](const BORDER_FV_2D* b) {
    const CELL_CENTRE p = border_values(*b).centre();
    return orientation == 1 ? p.x : p.y;
  };
  const double own = orientation == 1 ? x() : y();
  const BORDER_FV_2D* low = orientation == 1 ? c.left_border() : c.down_border();
  const BORDER_FV_2D* high = orientation == 1 ? c.right_border() : c.up_border();
  double sigma;
  if (low && std::fabs(own - coordinate(low)) < delta)
    sigma = 1.0;
  else if (high && std::fabs(own - coordinate(high)) < delta)
    sigma = -1.0;
  else
    sigma = unplaced_wall(*this);
  put_wall_derivatives(*this, sigma);
}

void BORDER_OUTER_BC_PURE_WATER::prepare_border_step() { choice_deriv_ke_outer_bc(); }

}  // namespace nolt
