#pragma once
// Darcy-Weisbach friction factors lambda of a conduit from its relative roughness
// e = k / D and its Reynolds number Re = |Q| D / (A nu). The 2D, 1D and pipe models call
// them for their friction terms. No state is kept: any thread may call them.

namespace nolt {

// Laminar below Re 800, the Colebrook-White equation above 1000, a linear blend between;
// macro-roughness bands for e > 0.0125; 0 for Re below 1e-100. A negative e or Re stops.
double friction_factor_colebrook(double relative_roughness, double reynolds);

// The explicit smooth-to-rough fit for 4e <= 0.05 (0.1 below Re 7), the macro-roughness
// bands above.
double friction_factor_explicit(double relative_roughness, double reynolds);

// The Colebrook-White equation 1/sqrt(l) + 2 log10(e/3.7 + 2.51/(Re sqrt(l))) = 0 solved by
// Newton's method on l from 0.01, to |F| <= 1e-9 or 100 steps; expects e >= 0 and Re > 0.
double colebrook_white_factor(double relative_roughness, double reynolds);

// The names the models' friction laws give the two factors: the Colebrook-White factor and
// the explicit banded factor, relative roughness first.
inline double friction_factor_with_derivative(double relative_roughness, double reynolds) {
  return friction_factor_colebrook(relative_roughness, reynolds);
}
inline double friction_factor(double relative_roughness, double reynolds) {
  return friction_factor_explicit(relative_roughness, reynolds);
}

}  // namespace nolt
