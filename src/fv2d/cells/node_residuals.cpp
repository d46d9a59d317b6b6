// The rates of a cell from the fluxes its four borders have just computed, by residual code;
// most momentum forms also scale the implicit friction factors by g times a border depth.
#include <cmath>

#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/cell_arithmetic.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"

namespace nolt {

namespace {

constexpr double gravity = pure_water_gravity;

// The four borders' values of a cell, read once per kernel.
struct SIDES {
  explicit SIDES(const NODE_2D_PURE_WATER& c)
      : l(border_values(*c.left_border())),
        r(border_values(*c.right_border())),
        d(border_values(*c.down_border())),
        u(border_values(*c.up_border())) {}
  double dx(int32_t k) const { return r.flux_values()(k) - l.flux_values()(k); }
  double dy(int32_t k) const { return u.flux_values()(k) - d.flux_values()(k); }
  // No mass through any of the four sides.
  bool still() const {
    return l.flux_values()(1) == 0.0 && r.flux_values()(1) == 0.0 && d.flux_values()(1) == 0.0 &&
           u.flux_values()(1) == 0.0;
  }
  double mean_depth_x() const { return 0.5 * (l.state(2).value + r.state(2).value); }
  double mean_depth_y() const { return 0.5 * (d.state(2).value + u.state(2).value); }
  // The hydrostatic pairs of the two directions.
  void pair_x(double& h, double& p) const {
    hydrostatic_pair(
        l.flux_values()(4), l.flux_values()(5), l.flux_values()(6), r.flux_values()(4),
        r.flux_values()(5), r.flux_values()(6), still(), [&] { return mean_depth_x(); }, h, p);
  }
  void pair_y(double& h, double& p) const {
    hydrostatic_pair(
        d.flux_values()(4), d.flux_values()(5), d.flux_values()(6), u.flux_values()(4),
        u.flux_values()(5), u.flux_values()(6), still(), [&] { return mean_depth_y(); }, h, p);
  }
  const BORDER_VALUES_2D& l;
  const BORDER_VALUES_2D& r;
  const BORDER_VALUES_2D& d;
  const BORDER_VALUES_2D& u;
};

}  // namespace

void NODE_2D_PURE_WATER::compute_node_residual_pure_water(int32_t code) {
  switch (code) {
    case 1:
      compute_continuity_residual();
      compute_momentum_residual();
      break;
    case 2:
    case 200:
      compute_continuity_residual();
      break;
    case 3:
      compute_momentum_residual();
      break;
    case 4:
      compute_momentum_residual_celerity();
      break;
    case 5:
      compute_continuity_residual_sources();
      break;
    case 11:
      compute_continuity_residual_border_states();
      compute_momentum_residual_slope_source();
      break;
    case 12:
      compute_continuity_residual();
      compute_momentum_residual_celerity();
      break;
    case 13:
      compute_continuity_residual_scaled();
      compute_momentum_residual_surface_gradient();
      break;
    case 21:
      compute_continuity_residual_border_states();
      break;
    case 30:
      compute_momentum_residual_surface_gradient();
      break;
    case 31:
      compute_momentum_residual();
      compute_turbulent_diffusion_by_model();
      break;
    case 32:
      compute_momentum_residual();
      compute_turbulent_diffusion_set_b();
      break;
    case 33:
      compute_momentum_residual();
      compute_turbulent_diffusion_set_c();
      break;
    case 34:
      compute_momentum_residual();
      compute_k_epsilon_sources();
      break;
    case 36:
      compute_momentum_residual_slope_source();
      break;
    case 37:
      compute_momentum_residual_two_slopes();
      break;
    case 70:
      compute_selected_component_residual();
      break;
    case 101:
      compute_continuity_residual();
      compute_momentum_residual();
      compute_turbulent_diffusion_by_model();
      break;
    case 102:
      compute_continuity_residual();
      compute_momentum_residual();
      compute_turbulent_diffusion_set_b();
      break;
    case 103:
      compute_continuity_residual();
      compute_momentum_residual();
      compute_turbulent_diffusion_set_c();
      break;
    case 104:
      compute_continuity_residual();
      compute_momentum_residual();
      compute_k_epsilon_sources();
      break;
    case 201:
      compute_continuity_residual_scaled();
      break;
    case 202:
      compute_continuity_residual_plain();
      break;
    default:
      break;  // 20, 22, 23 and unknown codes compute nothing
  }
}

void NODE_2D_PURE_WATER::compute_k_epsilon_sources() {
  // The depth saved before the last depth update tells whether the cell was wet.
  const double saved_depth = coefficients()(8);
  if (!(saved_depth > 1e-10)) return;
  const double production = compute_turbulence_production();
  compute_k_equation_sources(saved_depth, production);
  compute_epsilon_equation_sources(saved_depth);
  compute_diffusion_from_border_states();
}

void NODE_2D_PURE_WATER::compute_continuity_residual() {
  const SIDES s(*this);
  rhs()(1) = source()(1) + source()(4) - (s.dx(1) + s.dy(1)) / area();
}

void NODE_2D_PURE_WATER::compute_continuity_residual_plain() {
  const SIDES s(*this);
  rhs()(1) = -(s.dx(1) + s.dy(1)) / area();
}

void NODE_2D_PURE_WATER::compute_continuity_residual_scaled() {
  const SIDES s(*this);
  rhs()(1) = -(s.dx(1) + s.dy(1)) / area() * coefficients()(2) / gravity;
}

void NODE_2D_PURE_WATER::compute_continuity_residual_sources() { rhs()(1) = source()(1) + source()(4); }

void NODE_2D_PURE_WATER::compute_continuity_residual_border_states() {
  const SIDES s(*this);
  rhs()(1) = source()(1) + source()(4) - (s.dx(1) + s.dy(1)) / area();
  set_border_surface_levels();
}

void NODE_2D_PURE_WATER::set_border_surface_levels() {
  const SIDES s(*this);
  auto level = [](const BORDER_VALUES_2D& b) { return b.state(1).value + b.state(2).value; };
  coefficients()(2) = 0.5 * (level(s.l) + level(s.r));
  coefficients()(3) = 0.5 * (level(s.d) + level(s.u));
}

void NODE_2D_PURE_WATER::add_mass_source_momentum() {
  const double h = values().estimation(unknown_depth);
  if (source()(1) != 0.0 && h > 0.0) {
    rhs()(2) += source()(1) * values().estimation(unknown_qx) / h;
    rhs()(3) += source()(1) * values().estimation(unknown_qy) / h;
  }
}

void NODE_2D_PURE_WATER::compute_momentum_residual() {
  const SIDES s(*this);
  double hx, px, hy, py;
  s.pair_x(hx, px);
  s.pair_y(hy, py);
  source()(2) = gravity * hx * source()(2);
  source()(3) = gravity * hy * source()(3);
  rhs()(2) = -(s.dx(2) + s.dy(3) + gravity * (0.5 * s.dx(5) + px)) / area();
  rhs()(3) = -(s.dx(3) + s.dy(2) + gravity * (0.5 * s.dy(5) + py)) / area();
  add_mass_source_momentum();
}

void NODE_2D_DIFFUSIVE_WAVE::compute_momentum_residual_diffusive_wave() {
  const SIDES s(*this);
  double hx, px, hy, py;
  s.pair_x(hx, px);
  s.pair_y(hy, py);
  source()(2) = hx * gravity * source()(2);
  source()(3) = hy * gravity * source()(3);
  const double cell_area = block->dx * block->dy;
  rhs()(2) = -gravity * (0.5 * s.dx(5) + px) / cell_area;
  rhs()(3) = -gravity * (0.5 * s.dy(5) + py) / cell_area;
}

void NODE_2D_PURE_WATER::compute_momentum_residual_slope_source() {
  const SIDES s(*this);
  source()(2) = s.mean_depth_x() * gravity * source()(2);
  source()(3) = s.mean_depth_y() * gravity * source()(3);
  rhs()(2) = -(s.dx(2) + s.dy(3) + 0.5 * gravity * (s.r.flux_values()(4) - s.l.flux_values()(5))) / area();
  rhs()(3) = -(s.dx(3) + s.dy(2) + 0.5 * gravity * (s.u.flux_values()(4) - s.d.flux_values()(5))) / area();
  add_mass_source_momentum();
}

void NODE_2D_PURE_WATER::compute_momentum_residual_two_slopes() {
  const SIDES s(*this);
  source()(2) = s.mean_depth_x() * gravity * (source()(2) + source()(5));
  source()(3) = s.mean_depth_y() * gravity * (source()(3) + source()(6));
  rhs()(2) = -(s.dx(2) + s.dy(3) + 0.5 * gravity * (s.r.flux_values()(4) - s.l.flux_values()(5))) / area();
  rhs()(3) = -(s.dx(3) + s.dy(2) + 0.5 * gravity * (s.u.flux_values()(4) - s.d.flux_values()(5))) / area();
  add_mass_source_momentum();
}

void NODE_2D_PURE_WATER::compute_momentum_residual_surface_gradient() {
  const SIDES s(*this);
  source()(2) = gravity * source()(2);
  source()(3) = gravity * source()(3);
  rhs()(2) = -(s.dx(2) + s.dy(3) + gravity * s.dx(4)) / area();
  rhs()(3) = -(s.dx(3) + s.dy(2) + gravity * (s.dy(4) + s.dy(5))) / area();
}

void NODE_2D_PURE_WATER::compute_momentum_residual_celerity() {
  const SIDES s(*this);
  // Transcritical test: the signs of q/h/c - 1 on both x borders, with each border's own
  // velocity depth.
  auto froude_excess = [](const BORDER_VALUES_2D& b) {
    const double h = b.coefficients()(1);
    return b.normal_state()->value / h / std::sqrt(gravity * h) - 1.0;
  };
  if (froude_excess(s.r) * froude_excess(s.l) < 0.0) {
    compute_momentum_residual();
    return;
  }
  const double phi = area() / (block->dx * block->dy);
  const double d4 = s.dx(4), d5 = s.dx(5), d6 = s.dx(6), d7 = s.dx(7);
  const double p = std::fabs(d4) < 1e-14 ? s.mean_depth_x() * d6 : 0.5 * d5 * d6 / d4;
  const double h_l = s.l.coefficients()(1);
  const double h_r = s.r.coefficients()(1);
  rhs()(2) = -(gravity * (0.5 * d5 + phi * p) + 0.5 * 0.5 * (h_l + h_r) * d7) / area();
  rhs()(3) = 0.0;
  // The terms above are the depth times the rates of the velocities; the discharges also
  // follow the depth's own rate at the cell's velocities, (q / h) dh/dt.
  const double h = values().estimation(unknown_depth);
  if (h > 0.0) {
    const double depth_rate = source()(1) + source()(4) - (s.dx(1) + s.dy(1)) / area();
    rhs()(2) += values().estimation(unknown_qx) / h * depth_rate;
    rhs()(3) += values().estimation(unknown_qy) / h * depth_rate;
  }
}

void NODE_2D_PURE_WATER::compute_selected_component_residual() {
  const SIDES s(*this);
  const int32_t a = block->transport_flux_a;
  const int32_t b = block->transport_flux_b;
  rhs()(block->transport_rhs_index) = (source()(1) - (s.dx(a) + s.dy(a) + s.dx(b) + s.dy(b))) / area();
}

void NODE_2D_FV_MACRO::compute_continuity_residual_macro() {
  const SIDES s(*this);
  rhs()(1) = source()(1) * area() - (s.dx(1) + s.dy(1));
  set_weighted_border_levels();
}

void NODE_2D_FV_MACRO::set_weighted_border_levels() {
  const SIDES s(*this);
  // Weighted border depths when the bed states of the pair carry weights summing to 1.
  auto pair_depth = [](const BORDER_VALUES_2D& lo, const BORDER_VALUES_2D& hi) {
    const double w_lo = *lo.state(1).right;
    const double w_hi = *hi.state(1).left;
    return w_lo + w_hi == 1.0 ? w_lo * lo.state(2).value + w_hi * hi.state(2).value
                              : 0.5 * (lo.state(2).value + hi.state(2).value);
  };
  coefficients()(2) = pair_depth(s.l, s.r);
  coefficients()(3) = pair_depth(s.d, s.u);
}

void NODE_2D_CONVECTION::compute_node_residual_convection(int32_t) {
  const SIDES s(*this);
  rhs()(1) = source()(1) - (s.dx(1) + s.dy(1)) / (block->dx * block->dy);
}

}  // namespace nolt
