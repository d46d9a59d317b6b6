#pragma once
// Logistic curves: the standard logistic L(kx), a smooth switch, and an asymmetric
// five-parameter logistic with its inverse, a tail primitive, the integral built on it and the
// inverse of that integral, a smooth monotone relation (a level-volume law, a retention curve).
//
// Operations are virtual in the order of the operation table and call each other through it,
// so that an extension that replaces the value changes the others consistently.

#include <cstdint>
#include <optional>

#include "core/containers/array.hpp"

namespace nolt {

class LOGISTIC_1_PARAMETER {
 public:
  double rate = 1.0;  // k

  virtual ~LOGISTIC_1_PARAMETER() = default;
  virtual void logistic1_initialise(double k);
  // 1 / (1 + exp(-kx)), its limit beyond |kx| = 709.
  virtual double logistic1_value(double x) const;
  virtual double logistic1_derivative(double x) const;
  virtual double logistic1_second_derivative(double x) const;
};

// Points of a tabulated curve.
struct LOGISTIC_POINTS {
  Array1<double> x;
  Array1<double> y;
};

class LOGISTIC_5_PARAMETERS {
 public:
  double lower_value = 0.0;  // A, far below the midpoint for a positive rate
  double upper_value = 1.0;  // B
  double rate = 1.0;         // k
  double shape = 1.0;        // s, the asymmetry exponent
  double midpoint = 0.0;     // x0
  // Derived by the initialiser: the abscissas of 5 % and 95 % of the range, one range width
  // beyond them, and the tail primitive at those four.
  double x05 = 0.0;
  double x95 = 0.0;
  double x_low = 0.0;
  double x_high = 0.0;
  double primitive_x05 = 0.0;
  double primitive_x95 = 0.0;
  double primitive_low = 0.0;
  double primitive_high = 0.0;

  virtual ~LOGISTIC_5_PARAMETERS() = default;

  virtual void logistic5_initialise(double lower, double upper, double shape_in, double rate_in,
                                    double midpoint_in);
  // A + (B - A) / (1 + exp(-k (x - x0)))^(1/s), A or B beyond the guard.
  virtual double logistic5_value(double x) const;
  // x with y(x) = A + (B - A) f: Newton, or a bracket and bisection when Newton overshoots.
  virtual double logistic5_inverse(double fraction) const;
  // x with I(q, x) = V, by Newton from a guess on the tails; where Newton does not settle
  // within the tolerance of the root, by bisection of a bracket around the guess.
  virtual double logistic5_integral_inverse(double target, double start,
                                            std::optional<double> tolerance = std::nullopt) const;
  // max(0, |k| (x - x0) - 20) / |k|: the far-right asymptote of a primitive of the normalised
  // curve, 0 over the whole transition.
  virtual double logistic5_tail_primitive(double x) const;
  // (B - A)(P(q) - P(p)) + (q - p) A.
  virtual double logistic5_integral(double p, double q,
                                    std::optional<double> primitive_p = std::nullopt) const;
  // +-1e-10 beyond the guard, never 0.
  virtual double logistic5_derivative(double x) const;
  // The curve of the exponent form (alpha, n, theta_s, theta_r) of a retention law:
  // A = theta_r, B = theta_s, s = 1/(1 - 1/n), k = -n, x0 = -ln(alpha).
  virtual void logistic5_set_from_exponent_form(double p, double q, double upper, double lower);
  // The same curve set from a Van Genuchten law's alpha, n, theta_s and theta_r.
  void logistic5_reset(double alpha, double n, double theta_s, double theta_r) {
    logistic5_set_from_exponent_form(alpha, n, theta_s, theta_r);
  }
  // 101 points of the mode, shown with gnuplot.
  virtual void logistic5_plot(int32_t mode) const;
  // n points: mode 1 the value, 2 the derivative, 3 the tail primitive, each 0.1 apart around
  // the midpoint; mode 4 the integral from 0 over [0, 2 x0].
  virtual void logistic5_tabulate(LOGISTIC_POINTS& points, int32_t n, int32_t mode = 1) const;
};

}  // namespace nolt
