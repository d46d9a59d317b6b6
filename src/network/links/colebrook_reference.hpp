#pragma once
// For the tests: the friction factor worked out apart from the toolkit's friction code, and
// the bisection that finds the roots the tests compare with.

#include <cmath>

namespace nolt::test {

// The friction factor of a pipe by its regime: laminar 64/Re below Re 800, the
// Colebrook-White equation 1/sqrt(f) = -2 log10(e/3.7 + 2.51/(Re sqrt(f))) from Re 1000,
// solved here by bisection on x = 1/sqrt(f).
inline double reference_friction_factor(double e, double re) {
  if (re < 800.0) return 64.0 / re;
  double lo = 1e-3, hi = 1e3;
  for (int i = 0; i < 300; ++i) {
    const double x = 0.5 * (lo + hi);
    const double f = x + 2.0 * std::log10(e / 3.7 + 2.51 * x / re);
    (f > 0.0 ? hi : lo) = x;
  }
  const double x = 0.5 * (lo + hi);
  return 1.0 / (x * x);
}

// The root of g between lo and hi, where g changes sign, by 200 bisections.
template <class F>
double bisect_root(const F& g, double lo, double hi) {
  for (int i = 0; i < 200; ++i) {
    const double m = 0.5 * (lo + hi);
    ((g(m) > 0.0) == (g(hi) > 0.0) ? hi : lo) = m;
  }
  return 0.5 * (lo + hi);
}

}  // namespace nolt::test
