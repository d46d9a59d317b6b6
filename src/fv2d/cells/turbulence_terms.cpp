// The turbulence terms of the cells and borders: the eddy viscosities of the algebraic
// (Smagorinski) and k-epsilon models, the turbulent diffusion of the momentum, the sources of
// k and epsilon with the bed-wall terms, and the border fluxes they read (advection of k and
// epsilon, strain and shear terms).
//
// Units: k in m2/s2, epsilon in m2/s3, viscosities in m2/s. The depth-averaged sinks divide by
// the depth, so that a still layer decays on a time scale proportional to its depth.
#include <algorithm>
#include <cmath>

#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/cell_arithmetic.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/cells/turbulence_messages.hpp"
#include "numerics/friction/friction_factors.hpp"

namespace nolt {

namespace {

constexpr double gravity = pure_water_gravity;
constexpr double molecular_viscosity = 1e-6;
constexpr double c_mu = 0.09;          // eddy-viscosity coefficient of k-epsilon
constexpr double sigma_epsilon = 1.3;  // Prandtl number of epsilon
constexpr double c_epsilon_1 = 1.44;
constexpr double c_epsilon_2 = 1.92;

// Entry i of a run, 0 beyond it (a multiple border carries no derivative values).
double entry(const VALUE_RUN& run, int32_t i) { return i <= run.size() ? run(i) : 0.0; }

// The four borders of a cell with the values the turbulence terms read of each.
struct TURBULENCE_SIDES {
  explicit TURBULENCE_SIDES(const NODE_2D_PURE_WATER& c)
      : l(border_values(*c.left_border())),
        r(border_values(*c.right_border())),
        d(border_values(*c.down_border())),
        u(border_values(*c.up_border())) {}
  static double length(const BORDER_VALUES_2D& b) { return b.length() ? *b.length() : 0.0; }
  static double derivative(const BORDER_VALUES_2D& b, int32_t j) {
    return entry(b.derivative_values(), j);
  }
  static double flux(const BORDER_VALUES_2D& b, int32_t j) { return entry(b.flux_values(), j); }
  static double coefficient(const BORDER_VALUES_2D& b, int32_t j) {
    return entry(b.coefficients(), j);
  }
  // Net outflow of derivative j through the four sides: dR lR - dL lL + dU lU - dD lD.
  double derivative_outflow(int32_t j) const {
    return derivative(r, j) * length(r) - derivative(l, j) * length(l) +
           derivative(u, j) * length(u) - derivative(d, j) * length(d);
  }
  double dx_flux(int32_t j) const { return flux(r, j) - flux(l, j); }
  double dy_flux(int32_t j) const { return flux(u, j) - flux(d, j); }
  const BORDER_VALUES_2D& l;
  const BORDER_VALUES_2D& r;
  const BORDER_VALUES_2D& d;
  const BORDER_VALUES_2D& u;
};

double border_value(const BORDER_VALUES_2D& b, int32_t k) {
  return k <= b.unknown_count() ? double(b.state(k).value) : 0.0;
}

// 0.09 k^2 / epsilon capped by "Turbulence viscosity 2D max"; 0 unless epsilon > 1e-10.
double k_epsilon_viscosity(double k, double epsilon, double cap) {
  return epsilon > 1e-10 ? std::min(cap, c_mu * k * k / epsilon) : 0.0;
}

// The Smagorinski viscosity of the strain components a = du/dx, b = dv/dy, c = du/dy + dv/dx.
double smagorinski_viscosity(double cs, double cell_area, double a, double b, double c) {
  return cs * cell_area * std::sqrt(2.0 * a * a + 2.0 * b * b + c * c) + molecular_viscosity;
}

}  // namespace

// ---- eddy viscosities ------------------------------------------------------------------------

double NODE_2D_PURE_WATER::compute_eddy_viscosity_k_epsilon() {
  return k_epsilon_viscosity(values().estimation(5), values().estimation(6),
                             block->turbulence_viscosity_max);
}

double NODE_2D_PURE_WATER::compute_eddy_viscosity_model_one() {
  const TURBULENCE_SIDES s(*this);
  auto mean = [](const BORDER_VALUES_2D& a, const BORDER_VALUES_2D& b, int32_t j) {
    return 0.5 * (TURBULENCE_SIDES::derivative(a, j) + TURBULENCE_SIDES::derivative(b, j));
  };
  // Derivatives 5 and 6 of a border are those of the two velocities across it.
  const double ex = mean(s.l, s.r, 5);
  const double ey = mean(s.d, s.u, 6);
  const double es = mean(s.l, s.r, 6) + mean(s.d, s.u, 5);
  return smagorinski_viscosity(block->turbulence_parameter, block->dx * block->dy, ex, ey, es);
}

double NODE_2D_PURE_WATER::compute_eddy_viscosity_model_ten() {
  const TURBULENCE_SIDES s(*this);
  auto velocity = [](const BORDER_VALUES_2D& b, int32_t k) {
    return border_value(b, k) / TURBULENCE_SIDES::coefficient(b, 1);
  };
  const double dlx = s.l.distance() ? *s.l.distance() : block->dx;
  const double ddy = s.d.distance() ? *s.d.distance() : block->dy;
  const double a = (velocity(s.r, unknown_qx) - velocity(s.l, unknown_qx)) / dlx;
  const double b = (velocity(s.u, unknown_qy) - velocity(s.d, unknown_qy)) / ddy;
  const double c = (velocity(s.r, unknown_qy) - velocity(s.l, unknown_qy)) / dlx +
                   (velocity(s.u, unknown_qx) - velocity(s.d, unknown_qx)) / ddy;
  return smagorinski_viscosity(block->turbulence_parameter, block->dx * block->dy, a, b, c);
}

double BORDER_PURE_WATER::compute_border_eddy_viscosity() {
  return k_epsilon_viscosity(border_value(*this, 5), border_value(*this, 6),
                             fv_block().turbulence_viscosity_max);
}

double BORDER_PURE_WATER::compute_border_eddy_viscosity_model() {
  const BLOCK_CONTEXT& b = fv_block();
  const VALUE_RUN d = derivative_values();
  double a = 0.0, s = 0.0, c = 0.0;
  if (orientation == 1) {
    const VALUE_RUN y1 = first_cell().derivative_y();
    const VALUE_RUN y2 = second_cell().derivative_y();
    a = entry(d, 5);
    s = 0.5 * (entry(y1, 6) + entry(y2, 6));
    c = 0.5 * (entry(y1, 5) + entry(y2, 5)) + entry(d, 6);
  } else if (orientation == 2) {
    const VALUE_RUN x1 = first_cell().derivative_x();
    const VALUE_RUN x2 = second_cell().derivative_x();
    a = entry(d, 6);
    s = 0.5 * (entry(x1, 5) + entry(x2, 5));
    c = entry(d, 5) + 0.5 * (entry(x1, 6) + entry(x2, 6));
  } else {
    return molecular_viscosity;
  }
  return smagorinski_viscosity(b.turbulence_parameter, b.dx * b.dy, a, s, c);
}

// ---- diffusion of the algebraic models -------------------------------------------------------

namespace {
// The viscosity of "Turbulence index": 1 centred, 10 split Smagorinski, none otherwise.
double algebraic_viscosity(NODE_2D_PURE_WATER& c) {
  switch (c.block->turbulence_index) {
    case 1:
      return c.compute_eddy_viscosity_model_one();
    case 10:
      return c.compute_eddy_viscosity_model_ten();
    default:
      return 0.0;
  }
}
}  // namespace

void NODE_2D_PURE_WATER::compute_turbulent_diffusion_by_model() {
  const double nu = algebraic_viscosity(*this);
  const TURBULENCE_SIDES s(*this);
  rhs()(2) += nu * s.derivative_outflow(unknown_qx) / area();
  rhs()(3) += nu * s.derivative_outflow(unknown_qy) / area();
}

void NODE_2D_PURE_WATER::compute_turbulent_diffusion_set_c() {
  const double nu = algebraic_viscosity(*this);
  const TURBULENCE_SIDES s(*this);
  const int32_t m = block->turbulence_setting;
  rhs()(2) += nu * (s.dx_flux(m) + s.dy_flux(m + 1)) / area();
  rhs()(3) += nu * (s.dx_flux(m + 1) + s.dy_flux(m)) / area();
}

void NODE_2D_PURE_WATER::compute_turbulent_diffusion_set_b() {
  // The border fluxes carry the eddy viscosity already.
  const TURBULENCE_SIDES s(*this);
  const int32_t m = block->turbulence_setting;
  rhs()(2) -= (s.dx_flux(m) - s.dy_flux(m + 1)) / area();
  rhs()(3) -= (s.dx_flux(m + 1) - s.dy_flux(m)) / area();
}

// ---- k-epsilon sources -----------------------------------------------------------------------

double NODE_2D_PURE_WATER::compute_turbulence_production() {
  const TURBULENCE_SIDES s(*this);
  return 0.25 * (border_value(s.l, 5) + border_value(s.r, 5) + border_value(s.d, 5) +
                 border_value(s.u, 5));
}

void NODE_2D_PURE_WATER::compute_k_equation_sources(double h, double production) {
  const TURBULENCE_SIDES s(*this);
  const VALUE_RUN c = coefficients();
  double& rate = rhs()(4);
  // Advection, the bed-wall diffusion of k h, the turbulent diffusion of k.
  rate = -(s.dx_flux(7) + s.dy_flux(7)) / area();
  rate += (molecular_viscosity + c(5)) / h * s.derivative_outflow(9) / area();
  rate += c(4) * s.derivative_outflow(5) / area();
  const double divergence = 0.5 * (TURBULENCE_SIDES::derivative(s.r, 7) +
                                   TURBULENCE_SIDES::derivative(s.l, 7)) +
                            0.5 * (TURBULENCE_SIDES::derivative(s.u, 8) +
                                   TURBULENCE_SIDES::derivative(s.d, 8));
  rate -= divergence * production;
  rate += c(6) - c(7) - values().estimation(6) / h;
}

void NODE_2D_PURE_WATER::compute_epsilon_equation_sources(double h) {
  const TURBULENCE_SIDES s(*this);
  const VALUE_RUN c = coefficients();
  const double k = values().estimation(5);
  const double epsilon = values().estimation(6);
  double& rate = rhs()(5);
  rate = -(s.dx_flux(8) + s.dy_flux(8)) / area();
  rate += (molecular_viscosity + c(5)) / h * s.derivative_outflow(10) / area();
  rate += c(4) / sigma_epsilon * s.derivative_outflow(6) / area();
  if (k > 0.0) {
    rate += (epsilon / k) * c_epsilon_1 * (c(6) - (1.0 - 0.8) * c(7)) -
            c_epsilon_2 * epsilon * epsilon / k / h;
  }
}

void NODE_2D_PURE_WATER::compute_diffusion_from_border_states() {
  const TURBULENCE_SIDES s(*this);
  const double nu1 = molecular_viscosity + coefficients()(5);
  const double nut = coefficients()(4);
  auto c2_outflow = [&](const BORDER_VALUES_2D& hi, const BORDER_VALUES_2D& lo) {
    return TURBULENCE_SIDES::coefficient(hi, 2) * TURBULENCE_SIDES::length(hi) -
           TURBULENCE_SIDES::coefficient(lo, 2) * TURBULENCE_SIDES::length(lo);
  };
  rhs()(2) += nu1 * s.derivative_outflow(unknown_qx) / area() +
              nut * (s.dx_flux(9) + s.dy_flux(10)) / area() - c2_outflow(s.r, s.l) / area();
  rhs()(3) += nu1 * s.derivative_outflow(unknown_qy) / area() +
              nut * (s.dx_flux(10) + s.dy_flux(9)) / area() - c2_outflow(s.u, s.d) / area();
}

// ---- wall terms of the k-epsilon model -------------------------------------------------------

namespace {
bool wall_shear_law(int32_t law) { return law >= 2 && law <= 6; }
}  // namespace

double NODE_2D_PURE_WATER::compute_wall_shear_turbulence() {
  if (!wall_shear_law(block->friction_law)) {
    report_turbulence_message(*block, TURBULENCE_MESSAGE::friction_law);
    return 0.0;
  }
  const double h = values().estimation(unknown_depth);
  const double qm = std::hypot(values().estimation(unknown_qx), values().estimation(unknown_qy));
  return 0.08 * h * std::sqrt(qm * source()(2) * h * gravity);
}

void NODE_2D_PURE_WATER::compute_friction_with_turbulence() {
  const VALUE_RUN c = coefficients();
  c(5) = compute_wall_shear_turbulence();
  c(4) = compute_eddy_viscosity_k_epsilon();
  const TURBULENCE_SIDES s(*this);
  auto normal = [](const BORDER_VALUES_2D& b) {
    const std::optional<BORDER_STATE> q = b.normal_state();
    return q ? double(q->value) : 0.0;
  };
  auto tangential = [](const BORDER_VALUES_2D& b) {
    const std::optional<BORDER_STATE> q = b.tangential_state();
    return q ? double(q->value) : 0.0;
  };
  // Left and right borders are normal to x, down and up borders to y.
  const double g0 = (normal(s.r) - normal(s.l)) / block->dx;          // dqx/dx
  const double g1 = (tangential(s.r) - tangential(s.l)) / block->dx;  // dqy/dx
  const double g2 = (normal(s.u) - normal(s.d)) / block->dy;          // dqy/dy
  const double g3 = (tangential(s.u) - tangential(s.d)) / block->dy;  // dqx/dy
  c(6) = compute_turbulence_coefficients(g0, g1, g3, g2);
  c(7) = compute_turbulence_wall_sources(g0, g1, g3, g2);
}

double NODE_2D_PURE_WATER::compute_turbulence_coefficients(double a, double b, double c,
                                                           double d) {
  const TURBULENCE_SIDES s(*this);
  auto mean = [](const BORDER_VALUES_2D& p, const BORDER_VALUES_2D& q, int32_t j) {
    return 0.5 * (TURBULENCE_SIDES::derivative(p, j) + TURBULENCE_SIDES::derivative(q, j));
  };
  const double x7 = mean(s.l, s.r, 7);
  const double x8 = mean(s.l, s.r, 8);
  const double y7 = mean(s.d, s.u, 7);
  const double y8 = mean(s.d, s.u, 8);
  return coefficients()(4) * ((a - d) * (x7 - y8) + (c + b) * (y7 + x8));
}

double NODE_2D_PURE_WATER::compute_turbulence_wall_sources(double a, double b, double c,
                                                           double d) {
  const double h = values().estimation(unknown_depth);
  if (h <= 1e-10) return 0.0;
  const double u = values().estimation(unknown_qx) / h;
  const double v = values().estimation(unknown_qy) / h;
  const double speed = std::sqrt(u * u + v * v);
  if (!(speed > 0.0)) return 0.0;
  const double roughness = coefficients()(1);
  const double reynolds = speed * 4.0 * h / molecular_viscosity;
  double cf = 0.0;
  switch (block->friction_law) {
    case 3:
      cf = gravity * roughness * roughness / std::pow(h, 4.0 / 3.0);
      break;
    case 2:
      cf = 0.125 * friction_factor_colebrook(roughness / (4.0 * h), reynolds) / h;
      break;
    case 6: {
      // The speed is positive here, so are the depth and the discharge.
      const double l = std::log10(roughness / (12.0 * h) + 6.79 / std::pow(reynolds, 0.9));
      cf = 0.125 * (0.25 / (l * l)) / h;
      break;
    }
    default:
      report_turbulence_message(*block, TURBULENCE_MESSAGE::friction_law);
      return 0.0;
  }
  const double k = values().estimation(5);
  const double nut = coefficients()(4);
  return cf * (3.0 * k * speed - nut * ((a - d) * (u * u - v * v) + 2.0 * u * v * (c + b)) / speed);
}

// ---- border fluxes ---------------------------------------------------------------------------

namespace {

// The two strain or shear terms of a border from unknowns (or velocities) p and q: normal to
// x, dp/dx - dq/dy and dp/dy + dq/dx; normal to y, dq/dy - dp/dx and dq/dx + dp/dy; the
// derivatives across the border are its own, those along it the mean of its two cells'.
// False for another orientation.
bool shear_terms(const BORDER_PURE_WATER& b, int32_t p, int32_t q, double& first,
                 double& second) {
  const VALUE_RUN d = b.derivative_values();
  if (b.orientation == 1) {
    const VALUE_RUN yl = b.first_cell().derivative_y();
    const VALUE_RUN yr = b.second_cell().derivative_y();
    first = entry(d, p) - 0.5 * (entry(yl, q) + entry(yr, q));
    second = 0.5 * (entry(yl, p) + entry(yr, p)) + entry(d, q);
    return true;
  }
  if (b.orientation == 2) {
    const VALUE_RUN xl = b.first_cell().derivative_x();
    const VALUE_RUN xr = b.second_cell().derivative_x();
    first = entry(d, q) - 0.5 * (entry(xl, p) + entry(xr, p));
    second = 0.5 * (entry(xl, q) + entry(xr, q)) + entry(d, p);
    return true;
  }
  return false;
}

// The shear flux pair at the block's shear position, each term times `factor` and the length.
void put_shear_fluxes(BORDER_PURE_WATER& b, double factor) {
  double first = 0.0, second = 0.0;
  if (!shear_terms(b, 5, 6, first, second)) return;
  const int32_t i = b.fv_block().turbulence_setting;
  const double l = *b.length();
  b.flux_values()(i) = first * factor * l;
  b.flux_values()(i + 1) = second * factor * l;
}

}  // namespace

void BORDER_PURE_WATER::compute_border_turbulence_advection() {
  const double l = border_length();
  const double un = normal_state()->value / coefficients()(1);
  const VALUE_RUN f = flux_values();
  f(7) = state(5).value * un * l;
  f(8) = state(6).value * un * l;
  double first = 0.0, second = 0.0;
  if (shear_terms(*this, unknown_qx, unknown_qy, first, second)) {
    f(9) = first * l;
    f(10) = second * l;
  }
}

void BORDER_PURE_WATER::compute_border_component_diffusion() {
  put_shear_fluxes(*this, state(unknown_depth).value);
}

void BORDER_PURE_WATER::compute_border_turbulent_flux() {
  const int8_t index = fv_block().turbulence_index;
  const double nut = index == 1 || index == 10 ? compute_border_eddy_viscosity_model() : 0.0;
  put_shear_fluxes(*this, state(unknown_depth).value * nut);
}

}  // namespace nolt
