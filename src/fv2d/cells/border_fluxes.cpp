// The flux components of the borders (fluxes carry the border length) and the limitation of
// a border's outflow.
#include <cmath>

#include "fv2d/cells/cell_arithmetic.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"

namespace nolt {

namespace {
constexpr double gravity = pure_water_gravity;
constexpr int32_t kb = unknown_bed, kd = unknown_depth;
}  // namespace

void BORDER_PURE_WATER::reconstruct_border_by_code(int32_t code) {
  switch (code) {
    case 4:
    case 13:
      compute_border_mass_flux();
      compute_border_flux_components();
      break;
    case 5:
      compute_border_mass_flux();
      break;
    case 6:
      compute_border_flux_components();
      break;
    case 8:
      compute_border_mass_flux();
      compute_border_flux_components();
      compute_border_velocity_flux();
      break;
    case 9:
      compute_border_flux_components();
      compute_border_velocity_flux();
      break;
    case 10:
      compute_border_mass_flux();
      compute_border_normal_momentum_flux();
      break;
    case 11:
      compute_border_normal_momentum_flux();
      break;
    case 41:
      compute_border_mass_flux();
      compute_border_flux_components();
      compute_border_turbulent_flux();
      break;
    case 61:
      compute_border_flux_components();
      compute_border_turbulent_flux();
      break;
    case 114:
      compute_border_turbulent_flux();
      break;
    case 42:
      compute_border_mass_flux();
      compute_border_flux_components();
      compute_border_component_diffusion();
      break;
    case 62:
      compute_border_flux_components();
      compute_border_component_diffusion();
      break;
    case 115:
      compute_border_component_diffusion();
      break;
    case 43:
      compute_border_mass_flux();
      compute_border_flux_components();
      compute_border_turbulence_advection();
      break;
    case 63:
      compute_border_flux_components();
      compute_border_turbulence_advection();
      break;
    case 116:
      compute_border_turbulence_advection();
      break;
    case 44:
      compute_border_mass_flux();
      compute_border_flux_components_alt();
      break;
    case 64:
      compute_border_flux_components_alt();
      break;
    case 103:
      compute_border_mass_flux();
      compute_border_pressure_flux();
      break;
    case 113:
      compute_border_pressure_flux();
      break;
    case 120:
      compute_border_convection_diffusion_flux();
      break;
    case 121:
      compute_border_convection_diffusion_flux_h();
      break;
    default:
      break;
  }
}

void BORDER_PURE_WATER::compute_border_mass_flux() {
  flux_values()(1) = normal_state()->value * border_length();
}

void BORDER_PURE_WATER::compute_border_scalar_flux() {
  const double l = border_length();
  flux_values()(1) = l != 0.0 ? state(5).value / l / l * normal_state()->value * l : 0.0;
}

void BORDER_PURE_WATER::compute_border_flux_components() {
  const double l = border_length();
  const double qn = normal_state()->value;
  const double hv = coefficients()(1);
  const double h = state(kd).value;
  flux_values()(2) = qn * qn / hv * l;
  flux_values()(3) = qn * tangential_state()->value / hv * l;
  flux_values()(4) = h * l;
  flux_values()(5) = h * h * l;
  flux_values()(6) = state(kb).value * l;
}

void BORDER_DIFFUSIVE_WAVE::compute_diffusive_wave_flux_components() {
  const double l = border_length();
  const double h = state(kd).value;
  flux_values()(4) = h * l;
  flux_values()(5) = h * h * l;
  flux_values()(6) = state(kb).value * l;
}

void BORDER_PURE_WATER::compute_border_flux_components_alt() {
  const double l = border_length();
  const double qn = normal_state()->value;
  flux_values()(2) = qn * qn * l;
  flux_values()(3) = qn * tangential_state()->value * l;
  flux_values()(4) = state(kd).value * l;
  flux_values()(5) = state(kb).value * l;
}

void BORDER_PURE_WATER::compute_border_velocity_flux() {
  const double u = normal_state()->value / coefficients()(1);
  flux_values()(7) = u * u * border_length();
}

namespace {
// Squared depth corrected by the step between each cell's water-surface coefficient and the
// border bed (flux 4 the left side, flux 5 the right side).
void bed_corrected_pressure(BORDER_PURE_WATER& b, double l) {
  double c_l = 0.0;
  double c_r = 0.0;
  const int32_t k = b.orientation == 1 ? 2 : (b.orientation == 2 ? 3 : 0);
  if (k != 0) {
    c_l = b.first_cell().coefficients()(k);
    c_r = b.second_cell().coefficients()(k);
  }
  const double h = b.state(kd).value;
  const double z = b.state(kb).value;
  b.flux_values()(4) = (h * h - (c_l - z) * (c_l - z)) * l;
  b.flux_values()(5) = (h * h - (c_r - z) * (c_r - z)) * l;
}
}  // namespace

void BORDER_PURE_WATER::compute_border_normal_momentum_flux() {
  const double l = border_length();
  const double qn = normal_state()->value;
  const double hv = coefficients()(1);
  flux_values()(2) = qn * qn / hv * l;
  flux_values()(3) = qn * tangential_state()->value / hv * l;
  bed_corrected_pressure(*this, l);
}

void BORDER_PURE_WATER::compute_border_pressure_flux() {
  const double l = border_length();
  if (l == 0.0) {
    for (int32_t k = 2; k <= 5; ++k) flux_values()(k) = 0.0;
    return;
  }
  const double w = orientation == 1 || orientation == 2 ? state(5).value / l / l : 0.0;
  const double qn = w * normal_state()->value;
  const double qt = w * tangential_state()->value;
  const double hv = coefficients()(1);
  flux_values()(2) = qn * qn / hv * l;
  flux_values()(3) = qn * qt / hv * l;
  bed_corrected_pressure(*this, l);
}

namespace {
// Whether a cell on either side of the border holds no water in its estimation, the level its
// derivatives are taken at. Nothing diffuses across such a side: the dry cell would take a
// quantity without water to carry it (in a still pool beside dry cells, 49 % of a tracer with
// code 4 and 98 % with code 5 over 10^4 steps), and a block that clears its dry cells would lose
// it there.
bool dry_beside(const BORDER_PURE_WATER& b) {
  for (const NODE_2D_FV* cell : {b.first_node(), b.second_node()})
    if (cell && static_cast<const NODE_2D_PURE_WATER*>(cell)->is_node_dry(level_estimation))
      return true;
  return false;
}
}  // namespace

void BORDER_PURE_WATER::compute_border_convection_diffusion_flux() {
  const BLOCK_CONTEXT& b = fv_block();
  const double l = border_length();
  flux_values()(b.transport_flux_a) = normal_state()->value / coefficients()(1) * state(5).value * l;
  flux_values()(b.transport_flux_b) =
      dry_beside(*this) ? 0.0 : -coefficients()(2) * derivative_values()(5) * l;
}

void BORDER_PURE_WATER::compute_border_convection_diffusion_flux_h() {
  const BLOCK_CONTEXT& b = fv_block();
  const double l = border_length();
  const double hv = coefficients()(1);
  flux_values()(b.transport_flux_a) = normal_state()->value / hv * state(5).value * l;
  flux_values()(b.transport_flux_b) =
      dry_beside(*this) ? 0.0 : -hv * coefficients()(2) * derivative_values()(6) * l;
}

// ---- free borders ----------------------------------------------------------------------------

void BORDER_FREE_BC_PURE_WATER::zero_free_border_mass_flux() { flux_values()(1) = 0.0; }

void BORDER_FREE_BC_PURE_WATER::compute_free_border_flux_components() {
  const double l = border_length();
  const double h = state(kd).value;
  flux_values()(2) = flux_values()(3) = 0.0;
  flux_values()(4) = h * l;
  flux_values()(5) = h * h * l;
  flux_values()(6) = state(kb).value * l;
}

void BORDER_FREE_BC_PURE_WATER::compute_free_border_flux_components_alt() {
  const double l = border_length();
  flux_values()(2) = flux_values()(3) = 0.0;
  flux_values()(4) = state(kd).value * l;
  flux_values()(5) = state(kb).value * l;
}

void BORDER_FREE_BC_PURE_WATER::compute_free_border_momentum_flux() {
  flux_values()(2) = flux_values()(3) = 0.0;
  bed_corrected_pressure(*this, border_length());
}

void BORDER_FREE_BC_PURE_WATER::compute_border_pressure_flux() {
  compute_border_normal_momentum_flux();
}

void BORDER_FREE_BC_PURE_WATER::compute_border_velocity_flux() { flux_values()(7) = 0.0; }

void BORDER_FREE_BC_PURE_WATER::zero_free_border_turbulence_flux() {
  flux_values()(7) = flux_values()(8) = 0.0;
}

void BORDER_FREE_BC_PURE_WATER::compute_free_border_diffusion_flux() {
  const BLOCK_CONTEXT& b = fv_block();
  flux_values()(b.transport_flux_a) = 0.0;
  flux_values()(b.transport_flux_b) = -coefficients()(2) * derivative_values()(5) * border_length();
}

void BORDER_FREE_BC_PURE_WATER::compute_free_border_diffusion_flux_h() {
  const BLOCK_CONTEXT& b = fv_block();
  flux_values()(b.transport_flux_a) = 0.0;
  flux_values()(b.transport_flux_b) =
      -coefficients()(1) * coefficients()(2) * derivative_values()(6) * border_length();
}

// ---- complex borders -------------------------------------------------------------------------

void BORDER_COMPLEX_BC_PURE_WATER::forward_to_auxiliaries(int32_t code) {
  for (BORDER_PURE_WATER* a : side_links().auxiliary_borders)
    if (a) a->reconstruct_border_by_code(code);
}

void BORDER_COMPLEX_BC_PURE_WATER::apply_complex_bc_mass_flux() { forward_to_auxiliaries(5); }
void BORDER_COMPLEX_BC_PURE_WATER::apply_complex_bc_flux_components() { forward_to_auxiliaries(6); }
void BORDER_COMPLEX_BC_PURE_WATER::apply_complex_bc_normal_momentum() {
  forward_to_auxiliaries(11);
}
void BORDER_COMPLEX_BC_PURE_WATER::apply_complex_bc_flux_components_alt() {
  forward_to_auxiliaries(64);
}
void BORDER_COMPLEX_BC_PURE_WATER::apply_complex_bc_pressure_flux() { forward_to_auxiliaries(113); }
void BORDER_COMPLEX_BC_PURE_WATER::apply_complex_bc_turbulent_flux() { forward_to_auxiliaries(114); }
void BORDER_COMPLEX_BC_PURE_WATER::apply_complex_bc_component_diffusion() {
  forward_to_auxiliaries(115);
}
void BORDER_COMPLEX_BC_PURE_WATER::apply_complex_bc_turbulence_advection() {
  forward_to_auxiliaries(116);
}
void BORDER_COMPLEX_BC_PURE_WATER::compute_border_velocity_flux() {
  for (BORDER_PURE_WATER* a : side_links().auxiliary_borders)
    if (a) a->compute_border_velocity_flux();
}

// ---- outflow limitation ----------------------------------------------------------------------

bool BORDER_PURE_WATER::limit_border_outflow_by_code(int32_t code, double ratio, double outgoing) {
  switch (code) {
    case 4:
    case 5:
    case 8:
    case 10:
    case 13:
      return limit_border_mass_outflow(ratio, outgoing);
    case 103:
      return limit_border_scalar_outflow(ratio, outgoing);
    default:
      return false;
  }
}

bool BORDER_PURE_WATER::limit_border_mass_outflow(double ratio, double outgoing) {
  if (!(flux_values()(1) * outgoing > 0.0)) return false;
  normal_state()->value *= ratio;
  compute_border_mass_flux();
  return true;
}

bool BORDER_COMPLEX_BC_PURE_WATER::limit_complex_border_mass_outflow(double ratio,
                                                                     double outgoing) {
  if (!BORDER_PURE_WATER::limit_border_mass_outflow(ratio, outgoing)) return false;
  flux_values()(1) *= ratio;
  return true;
}

bool BORDER_PURE_WATER::limit_border_scalar_outflow(double ratio, double outgoing) {
  if (!(flux_values()(1) * outgoing > 0.0)) return false;
  normal_state()->value *= ratio;
  compute_border_scalar_flux();
  return true;
}

namespace {
// An imposed Froude number takes the depth of the scaled discharge.
void rederive_froude_depth(BORDER_PURE_WATER& b) {
  if (b.type_of_bc != 4) return;
  const double fr = b.normal_state()->value / b.coefficients()(1) / b.bc_values()(1);
  b.state(kd).value = fr * fr / gravity;
}
}  // namespace

bool BORDER_OUTER_BC_PURE_WATER::limit_outer_border_mass_outflow(double ratio, double outgoing) {
  if (normal_state()->value * outgoing > 0.0) {
    normal_state()->value *= ratio;
    compute_border_mass_flux();
    rederive_froude_depth(*this);
  }
  return false;
}

bool BORDER_OUTER_BC_PURE_WATER::limit_outer_border_scalar_outflow(double ratio, double outgoing) {
  if (normal_state()->value * outgoing > 0.0) {
    normal_state()->value *= ratio;
    compute_border_scalar_flux();
    rederive_froude_depth(*this);
  }
  return false;
}

}  // namespace nolt
