#pragma once
// The arithmetic of the pure-water nodes and borders on plain values, shared by their
// operations and by the network's loops over its flat arrays, so that both give the same
// bits: the upwind side of a border, the damping of slow flow at a border, and the friction
// coefficient and slope of a node.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "fv2d/cells/cell_arithmetic.hpp"
#include "numerics/friction/friction_factors.hpp"

namespace nolt {

namespace pure_water_1d {

inline constexpr double gravity = 9.81;
inline constexpr double two_gravity = 19.62;
inline constexpr double viscosity = 1e-6;
inline constexpr double bazin_constant = 87.0;
inline constexpr double dry_area = 1e-10;
// Hydraulic radii at or below it give no Manning friction.
inline constexpr double manning_radius_floor = 1.0097249867610689e-92;
inline constexpr double manning_exponent = 1.3333333333333333;

}  // namespace pure_water_1d

// The velocity at which a node's lateral water carries momentum in or out: that of its stage
// discharge over its stage area, none where the stage left it dry (a loss that took its last
// water in an earlier stage, the dry level cleared to 0 / 0).
inline double lateral_velocity_1d(double discharge, double area) { return area > 0.0 ? discharge / area : 0.0; }

// The area update of a node whose lateral terms hold losses (the negative of `inflow` and
// `infiltration`: an abstraction, an infiltration), `area` the update start + dt rate of the
// full mass rate `rate`: where the losses would take more water than the borders and the gains
// leave, they take that water (area 0), or nothing when the borders alone empty the node (the
// area they leave, below 0). Returns the share of the losses taken, 1 where the full update
// stands.
inline double take_lateral_losses_1d(double start, double dt, double rate, double inflow, double infiltration,
                                     double& area) {
  const double loss = std::min(inflow, 0.0) + std::min(infiltration, 0.0);
  if (!(area < 0.0) || !(loss < 0.0)) return 1.0;
  const double left = start + dt * (rate - loss);
  if (left > 0.0) {
    area = 0.0;
    return left / (-dt * loss);
  }
  area = left;
  return 0.0;
}

// The flow direction of a border from the discharges a on its left and b on its right: 1 from
// the left, 2 from the right, 3 opposed discharges summing to 0, 4 flows leaving the border,
// 5 at rest (both within round-off of 0).
inline int8_t border_flow_direction_1d(double a, double b) {
  const double p = a * b;
  constexpr double eps = 1e-154;
  if (p > 0.0) return a > 0.0 ? 1 : 2;
  if (p < 0.0) {
    if (a > 0.0) return a + b > 0.0 ? 1 : (a + b < 0.0 ? 2 : 3);
    return 4;
  }
  if (a > eps) return 1;
  if (b < -eps) return 2;
  return 5;
}

// Slow flow across a border, on the areas a, discharges q and top widths w of its two sides:
// the change of the border's wetted area that damps the gravity waves, the 2D block's
// slow_border_depth on areas and discharges. At rest the border takes its discharge from one
// side and its area from the other, or both as means, by the signs of round-off discharges:
// either choice passes the waves undamped, and the explicit stages amplify them at every
// step. Both sides wet and below slow_border_froude (Froude^2 = q^2 w / (g a^3)), the area
// loses s (q_r - q_l) / (2 c), c = sqrt(g a / w) of the sides' mean area and width: a
// viscosity s c dx / 2 on the discharge, fading linearly to none at that Froude number.
// Equal discharges (at rest, or a steady flow through any section) change nothing. With the
// 2D block's strengths (slow_border_strength) linear waves at rest on one section stay
// bounded, by either choice, up to a Courant number of 0.5 with one stage and 1.0 with two or
// three. Not beyond: as the Froude number nears slow_border_froude the damping fades out, and
// with two stages at a Courant number of 0.8 a uniform flow at a slope of 1e-4 never settles
// and a still reach of two cells of different sections grows a discharge of several m3/s
// within a few thousand steps; both stay at rest at 0.4 and at the default 0.25.
inline double slow_border_area_change_1d(double a_l, double q_l, double w_l, double a_r, double q_r,
                                         double w_r, double strength) {
  constexpr double g = pure_water_1d::gravity;
  constexpr double k = slow_border_froude * slow_border_froude * g;
  if (!(a_l > 0.0 && a_r > 0.0 && w_l > 0.0 && w_r > 0.0 && q_l * q_l * w_l < k * (a_l * a_l * a_l) &&
        q_r * q_r * w_r < k * (a_r * a_r * a_r)))
    return 0.0;
  const double f2 = std::max(q_l * q_l * w_l / (g * (a_l * a_l * a_l)), q_r * q_r * w_r / (g * (a_r * a_r * a_r)));
  const double weight = strength * (1.0 - std::sqrt(f2) / slow_border_froude);
  return -weight * (q_r - q_l) / (2.0 * std::sqrt(g * (a_l + a_r) / (w_l + w_r)));
}

// The friction of law 1 Bazin, 2 Colebrook, 3 Manning or 4 Barr-Bathurst at the wetted area,
// discharge and perimeter of a node of roughness kappa, with the velocity u: the K' of the
// semi-implicit update (Bazin u / (Ch^2 R), Manning kappa^2 u / R^(4/3), Darcy-Weisbach
// lambda / D u / 2g), or with `slope` the law's friction slope, the same forms with u^2 in
// place of u. False for a law that gives none. A dry node has no friction.
inline bool friction_of_law_1d(int8_t law, double area, double q, double perimeter, double kappa, bool slope,
                               double& value, double& u) {
  using namespace pure_water_1d;
  if (law < 1 || law > 4) return false;
  value = 0.0;
  u = 0.0;
  if (!(area > 0.0)) return true;
  u = std::abs(q) / area;
  const double uu = slope ? u * u : u;
  const double radius = area / perimeter;
  if (law == 1) {
    const double ch = bazin_constant / (1.0 + kappa / std::pow(radius * radius, 0.25));
    value = uu / (ch * ch * radius);
  } else if (law == 3) {
    value = radius > manning_radius_floor ? kappa * kappa * uu / std::pow(radius, manning_exponent) : 0.0;
  } else {
    // The Darcy-Weisbach laws: lambda at the hydraulic diameter d and Reynolds number u d / nu.
    const double d = 4.0 * radius;
    const double e = kappa / d;
    const double re = u * d / viscosity;
    const double lambda = law == 2 ? friction_factor_colebrook(e, re) : friction_factor_explicit(e, re);
    value = lambda / d * uu / two_gravity;
  }
  return true;
}

// K' of the semi-implicit friction update, with the velocity u.
inline bool friction_coefficient_1d(int8_t law, double area, double q, double perimeter, double kappa,
                                    double& k, double& u) {
  return friction_of_law_1d(law, area, q, perimeter, kappa, false, k, u);
}

// The friction slope of the law, without the sign of the discharge.
inline bool friction_slope_1d(int8_t law, double area, double q, double perimeter, double kappa,
                              double& slope) {
  double u = 0.0;
  return friction_of_law_1d(law, area, q, perimeter, kappa, true, slope, u);
}

}  // namespace nolt
