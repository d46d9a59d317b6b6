#include "numerics/friction/friction_factors.hpp"

#include <cmath>
#include <cstdio>
#include <string>

#include "core/console/stop.hpp"

namespace nolt {

namespace {

// lambda of the macro-roughness bands of the roughness ratio r = 4 e.
double macro_roughness_factor(double r) {
  const double rough_limit = -1.987 * std::log10(1.0 / 5.15);
  double a;
  if (r <= 0.15) {
    a = 1469.76 * r * r * r - 382.83 * r * r + 9.89 * r + 5.22;
  } else if (r <= 0.9) {
    a = -1.987 * std::log10(r / 5.15);
  } else if (r <= 1.0) {
    const double w = (r - 0.9) / 0.1;
    a = (1.0 - w) * (-1.987 * std::log10(r / 5.15)) + w * rough_limit;
  } else if (r > 1.0) {
    a = rough_limit;
  } else {
    a = r;  // a roughness that is no number gives no number, not the fully rough factor
  }
  return 1.0 / (a * a);
}

}  // namespace

double colebrook_white_factor(double e, double re) {
  const double p = 2.51 / re;
  const double b = e / 3.7;
  const double q = 2.51 / (std::log(10.0) * re);
  double lambda = 0.01;
  double f = 10.0 + 2.0 * std::log10(b + 10.0 * p);
  double df = 1000.0 * (-0.5 - q / (b + 10.0 * p));
  // A roughness or Reynolds number that is no number gives no number, not the start value.
  if (std::isnan(f)) return f;
  // From 0.01 a full step can leave the positive half-line (smooth walls at very high Re):
  // such a step is halved until lambda stays positive. A step that is no number (Re 0, or
  // an infinite Re on a smooth wall) is taken as it is: lambda is then no number either and
  // the iteration ends, where halving it would never end.
  for (int step = 0; step < 100 && std::fabs(f) > 1e-9; ++step) {
    double shift = f / df;
    double next = lambda - shift;
    while (std::isfinite(shift) && !(next > 0.0)) {
      shift *= 0.5;
      next = lambda - shift;
    }
    lambda = next;
    const double s = 1.0 / std::sqrt(lambda);
    const double u = b + p * s;
    f = s + 2.0 * std::log10(u);
    df = (-0.5 - q / u) / std::pow(lambda, 1.5);
  }
  return lambda;
}

double friction_factor_explicit(double e, double re) {
  const double r = 4.0 * e;
  if (r <= 0.05) {
    if (re < 7.0) return 0.1;
    const double a =
        -2.0 * std::log10(4.518 * std::log10(re / 7.0) /
                              (re * (1.0 + std::pow(re, 0.52) * std::pow(e, 0.7) / 29.0)) +
                          e / 3.7);
    return 1.0 / (a * a);
  }
  return macro_roughness_factor(r);
}

double friction_factor_colebrook(double e, double re) {
  if (e < 0.0 || re < 0.0) {
    char values[96];
    std::snprintf(values, sizeof values, " (relative roughness %.9g, Reynolds number %.9g)", e, re);
    stop(std::string("Friction factor: negative relative roughness or Reynolds number") + values);
  }
  if (e > 0.0125) return macro_roughness_factor(4.0 * e);
  if (re < 1e-100) return 0.0;
  if (re > 1000.0) return colebrook_white_factor(e, re);
  if (re < 800.0) return 64.0 / re;
  const double m = (re - 800.0) / 200.0;
  return m * colebrook_white_factor(e, re) + (1.0 - m) * 64.0 / re;
}

}  // namespace nolt
