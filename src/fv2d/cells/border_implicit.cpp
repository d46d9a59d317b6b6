// The divergence correction of the borders' normal unit discharges and the averaging of the
// cells' momentum rates onto the borders that feeds its system.
#include "core/containers/array.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"

namespace nolt {

namespace {
constexpr uint8_t imposed_level = 1;
constexpr uint8_t imposed_discharge = 3;
constexpr uint8_t wall = 99;

double node_distance(const BORDER_PURE_WATER& b) { return *b.distance(); }

// Gradient of v from the first cell to the second.
double solved_gradient(const BORDER_PURE_WATER& b, const Array1<double>& v) {
  return (v(b.second_cell().rcm_position()) - v(b.first_cell().rcm_position())) / node_distance(b);
}

// The gradient between the computed cell and the imposed level on the outer side: the
// domain is on the first cell's side when inner_node is 1.
double boundary_gradient(const BORDER_PURE_WATER& b, const Array1<double>& v) {
  if (b.inner_node == 1)
    return (b.bc_values()(1) - v(b.first_cell().rcm_position())) / node_distance(b);
  return (v(b.second_cell().rcm_position()) - b.bc_values()(1)) / node_distance(b);
}
}  // namespace

void BORDER_PURE_WATER::update_border_by_implicit_code(int8_t code, double dt,
                                                       const Array1<double>& v) {
  switch (code) {
    case 1:
      implicit_correction_with_rate(dt, v);
      break;
    case 2:
      implicit_correction(dt, v);
      break;
    case 3:
      average_node_rates_to_border();
      break;
    default:
      break;
  }
}

void BORDER_PURE_WATER::average_node_rates_to_border() {
  const int32_t k = orientation == 1 ? 2 : 3;
  coefficients()(3) = 0.5 * (first_cell().rhs()(k) + second_cell().rhs()(k));
}

void BORDER_PURE_WATER::implicit_correction_with_rate(double dt, const Array1<double>& v) {
  correct_border_discharge_implicit(dt, v);
}

void BORDER_PURE_WATER::implicit_correction(double dt, const Array1<double>& v) {
  subtract_border_pressure_gradient(dt, v);
}

void BORDER_PURE_WATER::correct_border_discharge_implicit(double dt, const Array1<double>& v) {
  const double q = normal_state()->value + dt * (coefficients()(3) - solved_gradient(*this, v));
  normal_state()->value = q;
  coefficients()(2) = q;
}

void BORDER_PURE_WATER::subtract_border_pressure_gradient(double dt, const Array1<double>& v) {
  normal_state()->value -= dt * solved_gradient(*this, v);
}

void BORDER_OUTER_BC_PURE_WATER::implicit_correction_with_rate(double dt, const Array1<double>& v) {
  correct_outer_border_discharge(dt, v);
}

void BORDER_OUTER_BC_PURE_WATER::implicit_correction(double dt, const Array1<double>& v) {
  subtract_outer_border_pressure_gradient(dt, v);
}

void BORDER_OUTER_BC_PURE_WATER::correct_outer_border_discharge(double dt, const Array1<double>& v) {
  STATE_VALUE q = normal_state()->value;
  switch (type_of_bc) {
    case imposed_level:
      q += dt * (coefficients()(3) - boundary_gradient(*this, v));
      break;
    case imposed_discharge:
      q = bc_values()(2);
      break;
    case wall:
      q = 0.0;
      break;
    default:
      break;
  }
  coefficients()(2) = q;
}

void BORDER_OUTER_BC_PURE_WATER::subtract_outer_border_pressure_gradient(double dt,
                                                                         const Array1<double>& v) {
  STATE_VALUE q = normal_state()->value;
  switch (type_of_bc) {
    case imposed_level:
      q -= dt * boundary_gradient(*this, v);
      break;
    case imposed_discharge:
      q = bc_values()(2);
      break;
    case wall:
      q = 0.0;
      break;
    default:
      break;
  }
}

void BORDER_COMPLEX_BC_PURE_WATER::implicit_correction_with_rate(double, const Array1<double>&) {
  zero_complex_border_discharge_and_rate();
}

void BORDER_COMPLEX_BC_PURE_WATER::implicit_correction(double, const Array1<double>&) {
  zero_complex_border_discharge();
}

void BORDER_COMPLEX_BC_PURE_WATER::zero_complex_border_discharge_and_rate() {
  normal_state()->value = 0.0;
  coefficients()(2) = 0.0;
}

void BORDER_COMPLEX_BC_PURE_WATER::zero_complex_border_discharge() { normal_state()->value = 0.0; }

void BORDER_IMPERVIOUS_INNER_BC_PURE_WATER::implicit_correction_with_rate(double,
                                                                          const Array1<double>&) {
  zero_impervious_border_discharge_and_rate();
}

void BORDER_IMPERVIOUS_INNER_BC_PURE_WATER::implicit_correction(double, const Array1<double>&) {
  zero_impervious_border_discharge();
}

void BORDER_IMPERVIOUS_INNER_BC_PURE_WATER::zero_impervious_border_discharge_and_rate() {
  normal_state()->value = 0.0;
  coefficients()(2) = 0.0;
}

void BORDER_IMPERVIOUS_INNER_BC_PURE_WATER::zero_impervious_border_discharge() {
  normal_state()->value = 0.0;
}

}  // namespace nolt
