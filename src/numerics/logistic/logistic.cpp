#include "numerics/logistic/logistic.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/console/console.hpp"
#include "numerics/plotting/gnuplot.hpp"

namespace nolt {
namespace {

// Iterations of the Newton and bisection loops before the last iterate is kept.
constexpr int32_t iteration_limit = 200;
// The level of a chamber whose volume is the integral of the curve: each iteration costs a
// tail primitive, and a level that has not settled in 100 steps will not settle (the
// bracketed search takes over).
constexpr int32_t integral_inverse_iteration_limit = 100;

void warn_unconverged(const char* what, double target, int32_t limit = iteration_limit) {
  write_list() << "WARNING : " << what << " of the logistic curve did not converge in "
               << std::to_string(limit) << " iterations for the target" << target
               << ", the last iterate is kept";
}

// Both misses of one sign, neither 0 (a miss that is no number is on no side).
bool same_side(double a, double b) { return (a > 0.0 && b > 0.0) || (a < 0.0 && b < 0.0); }

// Root of a continuous miss: the interval around the guess widens, doubling its half-width
// from the given scale, until the misses at its ends differ in sign; bisection then halves it
// until no double lies inside and gives its middle, `met` telling whether the tolerance is
// met. A root to the last double keeps a level that is read from its volume at every Newton
// iteration of a network a smooth function of that volume. False when no bracket is found (a
// miss that is no number, a target beyond the curve's reach).
template <class MISS>
bool bracketed_root(const MISS& miss, double guess, double scale, double tolerance,
                    double& root, bool& met) {
  double lo = 0.0;
  double hi = 0.0;
  double miss_lo = 0.0;
  double miss_hi = 0.0;
  bool bracketed = false;
  for (double w = scale; !bracketed && std::isfinite(guess + w) && std::isfinite(guess - w);
       w *= 2.0) {
    lo = guess - w;
    hi = guess + w;
    miss_lo = miss(lo);
    miss_hi = miss(hi);
    if (std::isnan(miss_lo) || std::isnan(miss_hi)) return false;
    bracketed = !same_side(miss_lo, miss_hi);
  }
  if (!bracketed) return false;
  // An end or a middle on the target is the root itself, which meets any tolerance but a
  // negative one.
  if (miss_lo == 0.0 || miss_hi == 0.0) {
    met = tolerance >= 0.0;
    root = miss_lo == 0.0 ? lo : hi;
    return true;
  }
  for (;;) {
    // Halves first: the ends of the widest bracket lie near the largest doubles.
    const double z = lo / 2.0 + hi / 2.0;
    // Down to an interval that no double lies inside, whatever the tolerance: its middle is
    // the root.
    if (z <= lo || z >= hi) {
      met = hi - lo <= tolerance;
      root = z;
      return true;
    }
    const double m = miss(z);
    if (m == 0.0) {
      met = tolerance >= 0.0;
      root = z;
      return true;
    }
    if (same_side(m, miss_lo)) {
      lo = z;
      miss_lo = m;
    } else {
      hi = z;
    }
  }
}

}  // namespace

// ---- one parameter ------------------------------------------------------------------------

void LOGISTIC_1_PARAMETER::logistic1_initialise(double k) { rate = k; }

double LOGISTIC_1_PARAMETER::logistic1_value(double x) const {
  const double t = rate * x;
  if (std::fabs(t) > 709.0) return t < 0.0 ? 0.0 : 1.0;
  return 1.0 / (1.0 + std::exp(-t));
}

double LOGISTIC_1_PARAMETER::logistic1_derivative(double x) const {
  if (std::fabs(rate * x) > 709.0) return 0.0;
  const double l = logistic1_value(x);
  return rate * l * (1.0 - l);
}

double LOGISTIC_1_PARAMETER::logistic1_second_derivative(double x) const {
  if (std::fabs(rate * x) > 709.0) return 0.0;
  const double l = logistic1_value(x);
  return rate * rate * l * (1.0 - l) * (1.0 - 2.0 * l);
}

// ---- five parameters ----------------------------------------------------------------------

void LOGISTIC_5_PARAMETERS::logistic5_initialise(double lower, double upper, double shape_in,
                                                 double rate_in, double midpoint_in) {
  lower_value = lower;
  upper_value = upper;
  rate = rate_in;
  shape = shape_in;
  midpoint = midpoint_in;
  x05 = logistic5_inverse(0.05);
  x95 = logistic5_inverse(0.95);
  x_low = x05 - (x95 - x05);
  x_high = x95 + (x95 - x05);
  primitive_x05 = logistic5_tail_primitive(x05);
  primitive_x95 = logistic5_tail_primitive(x95);
  primitive_low = logistic5_tail_primitive(x_low);
  primitive_high = logistic5_tail_primitive(x_high);
}

double LOGISTIC_5_PARAMETERS::logistic5_value(double x) const {
  const double t = rate * (x - midpoint);
  // Beyond the guard the exponential (or its power) would overflow: the limit of that side,
  // which the sign of t gives (x < x0 is that side only for a rising rate, k > 0).
  if (std::fabs(t) > std::min(709.0, 700.0 * shape)) return t < 0.0 ? lower_value : upper_value;
  return lower_value + (upper_value - lower_value) / std::pow(1.0 + std::exp(-t), 1.0 / shape);
}

double LOGISTIC_5_PARAMETERS::logistic5_derivative(double x) const {
  const double t = rate * (x - midpoint);
  const double range = upper_value - lower_value;
  // A tiny slope of the right sign, that of (B - A) k, keeps the Newton steps finite far out.
  if (std::fabs(t) > std::min(709.0, 700.0 * shape)) {
    return (range < 0.0) == (rate >= 0.0) ? -1e-10 : 1e-10;
  }
  return range * rate / (shape * std::pow(1.0 + std::exp(-t), 1.0 / shape) * (1.0 + std::exp(t)));
}

double LOGISTIC_5_PARAMETERS::logistic5_inverse(double fraction) const {
  const double target = lower_value + (upper_value - lower_value) * fraction;
  // A point on the target takes no step, also where the curve is flat (A = B: 0 / 0).
  const auto step = [&](double x) {
    const double miss = logistic5_value(x) - target;
    return miss == 0.0 ? 0.0 : miss / logistic5_derivative(x);
  };
  const double x0 = midpoint;
  const double d0 = step(x0);
  const double x1 = x0 - d0;
  const double d1 = step(x1);
  const double x2 = x1 - d1;
  if ((x0 - x1) * (x0 - x2) > 0.0) {
    // Both steps on the same side: Newton goes on.
    double x = x2;
    if (std::fabs(d1) > 1e-8) {
      double d = 0.0;
      int32_t i = 0;
      do {
        d = step(x);
        x -= d;
      } while (std::fabs(d) > 1e-8 && ++i < iteration_limit);
      if (!(std::fabs(d) <= 1e-8)) warn_unconverged("the inverse", target);
    }
    return x;
  }
  // Newton turned back: bracket the root beyond x1, then bisect.
  double lo = x0;
  double hi = x1;
  double t = d1;
  for (int32_t i = 0; d0 * t > 0.0; ++i) {
    if (i == iteration_limit) {
      warn_unconverged("the bracket of the inverse", target);
      return hi;
    }
    hi -= t;
    t = step(hi);
  }
  if (std::fabs(d0) <= 1e-10) return x0;
  // The miss at the midpoint of the bracket is compared with the Newton step at its end, whose
  // sign is the miss's times the slope's: the orientation is the slope's sign, (B - A) k. With
  // the sign of B - A alone, a decreasing curve (k < 0, a retention law) would keep the half
  // that holds no root.
  const double orientation = (upper_value - lower_value >= 0.0) == (rate >= 0.0) ? 1.0 : -1.0;
  double z = 0.0;
  double v = 0.0;
  int32_t i = 0;
  do {
    z = (lo + hi) / 2.0;
    v = (logistic5_value(z) - target) * orientation;
    if (t * v > 0.0) {
      hi = z;
      t = v;
    } else {
      lo = z;
    }
  } while (std::fabs(v) > 1e-10 && ++i < iteration_limit);
  if (!(std::fabs(v) <= 1e-10)) warn_unconverged("the inverse", target);
  return z;
}

double LOGISTIC_5_PARAMETERS::logistic5_tail_primitive(double x) const {
  const double k = std::fabs(rate);
  return std::max(0.0, k * (x - midpoint) - 20.0) / k;
}

double LOGISTIC_5_PARAMETERS::logistic5_integral(double p, double q,
                                                 std::optional<double> primitive_p) const {
  const double pp = primitive_p ? *primitive_p : logistic5_tail_primitive(p);
  return (upper_value - lower_value) * (logistic5_tail_primitive(q) - pp) + (q - p) * lower_value;
}

double LOGISTIC_5_PARAMETERS::logistic5_integral_inverse(double target, double start,
                                                         std::optional<double> tolerance) const {
  const double e = tolerance.value_or(1e-10);
  const double pq = logistic5_tail_primitive(start);
  // I(q, x) from the stored primitives: -I(x, q) with P(x) given.
  const auto from_start = [&](double x, double px) {
    return (upper_value - lower_value) * (px - pq) + (x - start) * lower_value;
  };
  const double i05 = from_start(x05, primitive_x05);
  const double i95 = from_start(x95, primitive_x95);
  const double i_low = from_start(x_low, primitive_low);
  const double i_high = from_start(x_high, primitive_high);
  // Beyond a tail the integral is nearly linear. A tail without width (a flat curve) gives
  // no slope to extrapolate by: Newton starts from the midpoint.
  double x = midpoint;
  if (target <= i05) {
    if (i_low != i05) x = x05 + (target - i05) * (x_low - x05) / (i_low - i05);
  } else if (target >= i95) {
    if (i_high != i95) x = x95 + (target - i95) * (x_high - x95) / (i_high - i95);
  }
  if (e >= 1.0) return x;
  const double guess = x;
  double d = 0.0;
  int32_t i = 0;
  do {
    d = (logistic5_integral(start, x, pq) - target) / logistic5_value(x);
    x -= d;
  } while (std::fabs(d) > e && ++i < integral_inverse_iteration_limit);
  // The step divides by the curve, not by the slope of the integral, and the two differ where
  // the curve has left its lower value and the tail primitive has not yet set in (over a
  // chamber's slot the curve is the slot's area, the slope the chamber's): there the steps
  // overshoot and may never settle. A settled iterate is kept when the root lies within the
  // tolerance of it; otherwise the bracketed search gives the root.
  const auto miss = [&](double z) { return logistic5_integral(start, z, pq) - target; };
  if (std::fabs(d) <= e && std::isfinite(x)) {
    const double m = miss(x);
    const double rounding = 8.0 * std::numeric_limits<double>::epsilon() *
                            (std::fabs(target) + std::fabs(m + target));
    if (std::fabs(m) <= rounding || !same_side(miss(x - e), miss(x + e))) return x;
  }
  double root = 0.0;
  bool met = false;
  const bool bracketed =
      bracketed_root(miss, guess, std::max({x95 - x05, x05 - x95, 1.0}), e, root, met);
  // A step that is no number ends the loop without meeting the tolerance: it is no agreement.
  // Without a bracket the last iterate is kept; a tolerance that no bisection meets (0 or
  // below) gives the root to the last double, and says so.
  if (!met) warn_unconverged("the integral inverse", target, integral_inverse_iteration_limit);
  return bracketed ? root : x;
}

void LOGISTIC_5_PARAMETERS::logistic5_set_from_exponent_form(double p, double q, double upper,
                                                             double lower) {
  logistic5_initialise(lower, upper, 1.0 / (1.0 - 1.0 / q), -q, -std::log(p));
}

void LOGISTIC_5_PARAMETERS::logistic5_tabulate(LOGISTIC_POINTS& points, int32_t n,
                                               int32_t mode) const {
  const int32_t count = std::max(n, 0);
  if (points.x.size() != count) points.x.allocate(count);
  if (points.y.size() != count) points.y.allocate(count);
  const int32_t m = (count - 1) / 2;
  for (int32_t i = 1; i <= count; ++i) {
    double& x = points.x(i);
    double& y = points.y(i);
    switch (mode) {
      case 1:
      case 2:
      case 3:
        x = midpoint + 0.1 * (i - 1 - m);
        y = mode == 1 ? logistic5_value(x) : mode == 2 ? logistic5_derivative(x) : logistic5_tail_primitive(x);
        break;
      case 4:
        x = count > 1 ? (i - 1) * 2.0 * midpoint / (count - 1) : 0.0;
        y = logistic5_integral(0.0, x);
        break;
      default:
        return;
    }
  }
}

void LOGISTIC_5_PARAMETERS::logistic5_plot(int32_t mode) const {
  LOGISTIC_POINTS points;
  logistic5_tabulate(points, 101, mode);
  GPF plot;
  plot.make_unique_script_name();
  plot.set_persist("on");
  plot.plot_vectors(points.x, &points.y);
}

}  // namespace nolt
