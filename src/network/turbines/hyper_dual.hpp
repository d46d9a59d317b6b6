#pragma once
// A number with two first-order perturbations and their product: the value, the two first
// derivatives and the mixed second derivative travel together through the operations, so
// that a law written once over these numbers gives its exact second derivative in any pair
// of its arguments (the same argument seeded twice gives the second derivative in it).

#include <cmath>

namespace nolt {

struct HYPER_DUAL {
  double v = 0.0, d1 = 0.0, d2 = 0.0, d12 = 0.0;
};

inline HYPER_DUAL hyper_constant(double x) { return {x, 0.0, 0.0, 0.0}; }
inline HYPER_DUAL operator+(HYPER_DUAL a, HYPER_DUAL b) {
  return {a.v + b.v, a.d1 + b.d1, a.d2 + b.d2, a.d12 + b.d12};
}
inline HYPER_DUAL operator-(HYPER_DUAL a, HYPER_DUAL b) {
  return {a.v - b.v, a.d1 - b.d1, a.d2 - b.d2, a.d12 - b.d12};
}
inline HYPER_DUAL operator*(HYPER_DUAL a, HYPER_DUAL b) {
  return {a.v * b.v, a.d1 * b.v + a.v * b.d1, a.d2 * b.v + a.v * b.d2,
          a.d12 * b.v + a.d1 * b.d2 + a.d2 * b.d1 + a.v * b.d12};
}
inline HYPER_DUAL operator*(double k, HYPER_DUAL a) {
  return {k * a.v, k * a.d1, k * a.d2, k * a.d12};
}
inline HYPER_DUAL operator+(double k, HYPER_DUAL a) { return {k + a.v, a.d1, a.d2, a.d12}; }
// g(a) for a function g with value g0 and derivatives g1, g2 at a.v.
inline HYPER_DUAL hyper_chain(HYPER_DUAL a, double g0, double g1, double g2) {
  return {g0, g1 * a.d1, g1 * a.d2, g1 * a.d12 + g2 * a.d1 * a.d2};
}
inline HYPER_DUAL reciprocal(HYPER_DUAL a) {
  return hyper_chain(a, 1.0 / a.v, -1.0 / (a.v * a.v), 2.0 / (a.v * a.v * a.v));
}
inline HYPER_DUAL operator/(HYPER_DUAL a, HYPER_DUAL b) { return a * reciprocal(b); }
inline HYPER_DUAL power_of(HYPER_DUAL a, double n) {
  if (n == 0.0) return hyper_constant(1.0);
  return hyper_chain(a, std::pow(a.v, n), n * std::pow(a.v, n - 1.0),
                     n * (n - 1.0) * std::pow(a.v, n - 2.0));
}
inline HYPER_DUAL hyper_sqrt(HYPER_DUAL a) {
  const double r = std::sqrt(a.v);
  return hyper_chain(a, r, 0.5 / r, -0.25 / (r * a.v));
}

}  // namespace nolt
