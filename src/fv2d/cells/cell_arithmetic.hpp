#pragma once
// The arithmetic of a pure-water cell's stage on plain values. The cell operations and the
// step's flat node passes (which read the same values straight from the block storage) both
// compute through these functions, so that the two give the same results to the bit.

#include <cmath>
#include <cstdint>

#include "numerics/friction/friction_factors.hpp"

namespace nolt {

// The gravity of the pure-water cells and borders, and the depth below which a pure-water cell
// is dry; the cell operations and the flat passes read both from here.
inline constexpr double pure_water_gravity = 9.81;
inline constexpr double pure_water_dry_depth = 1e-10;

namespace friction_detail {
// Depth thresholds of the wet tests of the friction laws: eps and eps^0.9.
inline constexpr double wet_epsilon = 1.0097249867610689e-92;
inline constexpr double wet_epsilon_09 = 1.5987582300404579e-83;
}  // namespace friction_detail

// The factor of Manning's law ("Friction Law" 3) for the depth h, the discharge norm qm and the
// roughness k: 0 on a depth that is not wet.
inline double manning_friction_factor(double h, double qm, double k) {
  return h > friction_detail::wet_epsilon ? k * k * qm / std::pow(h, 7.0 / 3.0) / h : 0.0;
}

// The implicit friction factor of "Friction Law" 2 to 7 for the depth h, the discharge norm
// qm and the roughness k (law 7 divides by dy^(4/3), dy the block's cell size along y): the
// friction acceleration of a unit discharge is the factor times it. A law outside 2 to 7
// leaves the cell's factors as they are: false. Law 1 (Bazin) is the caller's stop.
inline bool friction_factor_by_law(int32_t law, double h, double qm, double k, double dy,
                                   double& f) {
  using namespace friction_detail;
  constexpr double gravity = pure_water_gravity;
  constexpr double kinematic_viscosity = 1e-6;
  auto reynolds = [&] { return (qm / h) * (4.0 * h) / kinematic_viscosity; };
  f = 0.0;
  switch (law) {
    case 2:
      if (h > wet_epsilon_09)
        f = friction_factor_colebrook(k / (4.0 * h), reynolds()) * qm / (8.0 * gravity * h * h * h);
      return true;
    case 3:
      f = manning_friction_factor(h, qm, k);
      return true;
    case 4:
      if (h > wet_epsilon_09)
        f = friction_factor_explicit(k / (4.0 * h), reynolds()) * qm / (8.0 * gravity * h * h * h);
      return true;
    case 5:
      if (h > 0.0 && qm > 0.0) {
        const double r = k / h;
        double lambda8;
        if (r < 0.2) {
          const double l = std::log10(std::pow(r / 14.8, 1.11) + 1.72 / reynolds());
          lambda8 = 0.2044 / (l * l);
        } else {
          lambda8 = 0.0156 * std::cbrt(r);
        }
        f = lambda8 * qm / (gravity * h * h * h);
      }
      return true;
    case 6:
      if (h > 0.0 && qm > 0.0) {
        const double l = std::log10(k / (12.0 * h) + 6.79 / std::pow(reynolds(), 0.9));
        f = 0.25 / (l * l) * qm / (8.0 * gravity * h * h * h);
      }
      return true;
    case 7:
      if (h > wet_epsilon) f = k * k * qm / std::pow(dy, 4.0 / 3.0);
      return true;
    default:
      return false;
  }
}

// The hydrostatic pair (H, P) of one direction from the differences of fluxes 4, 5, 6 across
// the cell: where flux 4 does not change, the mean depth of the two borders, which
// `mean_depth()` gives (asked for only then: the borders' depths are not read otherwise).
template <class MeanDepth>
[[gnu::always_inline]] inline void hydrostatic_pair(double d4, double d5, double d6,
                                                    MeanDepth&& mean_depth, double& h, double& p) {
  if (std::fabs(d4) < 1e-14) [[unlikely]] {
    h = mean_depth();
    p = h * d6;
  } else {
    h = 0.5 * d5 / d4;
    p = 0.5 * d5 * d6 / d4;
  }
}

// The flow speed of a plain cell from the depth and unit discharges of one level (none on a
// level without water), and its celerity: that speed plus the wave speed sqrt(g h).
inline double plain_cell_speed(double h, double qx, double qy) {
  return h != 0.0 ? std::hypot(qx, qy) / h : 0.0;
}
inline double plain_cell_celerity(double speed, double h) {
  return speed + std::sqrt(pure_water_gravity * h);
}

}  // namespace nolt
