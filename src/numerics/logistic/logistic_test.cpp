#include "numerics/logistic/logistic.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

TEST(LogisticCurves, OneParameterCurveAndItsDerivatives) {
  LOGISTIC_1_PARAMETER l;
  l.logistic1_initialise(2.0);
  EXPECT_EQ(l.logistic1_value(355), 1.0);  // kx = 710
  EXPECT_EQ(l.logistic1_value(-355), 0.0);
  EXPECT_EQ(l.logistic1_value(0), 0.5);
  EXPECT_EQ(l.logistic1_derivative(0), 0.5);  // k / 4
  EXPECT_EQ(l.logistic1_second_derivative(0), 0.0);
  EXPECT_EQ(l.logistic1_derivative(355), 0.0);
  EXPECT_EQ(l.logistic1_second_derivative(-355), 0.0);
  for (const double x : {-3.0, -0.4, 0.7, 2.5}) {
    const double e = std::exp(-2 * x);
    EXPECT_TRUE(test::close(l.logistic1_value(x), 1 / (1 + e), 0, 1e-15));
    // L (1 - L) loses a few digits to the subtraction where L is near 1.
    EXPECT_TRUE(test::close(l.logistic1_derivative(x), 2 * e / ((1 + e) * (1 + e)), 0, 1e-12));
    const double h = 1e-4;
    const double central = (l.logistic1_derivative(x + h) - l.logistic1_derivative(x - h)) / (2 * h);
    EXPECT_TRUE(test::close(l.logistic1_second_derivative(x), central, 1e-8, 1e-6));
  }
}

LOGISTIC_5_PARAMETERS curve(double a, double b, double s, double k, double x0) {
  LOGISTIC_5_PARAMETERS c;
  c.logistic5_initialise(a, b, s, k, x0);
  return c;
}

TEST(LogisticCurves, FiveParameterValueGuardsAndDerivative) {
  const LOGISTIC_5_PARAMETERS unit = curve(0, 1, 1, 1, 0);
  EXPECT_EQ(unit.logistic5_value(0), 0.5);
  EXPECT_EQ(unit.logistic5_inverse(0.5), 0.0);
  // With s = 1 the guard is at 700.
  const LOGISTIC_5_PARAMETERS c = curve(2, 5, 1, 0.5, 3);
  EXPECT_EQ(c.logistic5_value(3 + 701 / 0.5), 5.0);
  EXPECT_EQ(c.logistic5_value(3 - 701 / 0.5), 2.0);
  EXPECT_EQ(c.logistic5_derivative(3 + 701 / 0.5), 1e-10);
  EXPECT_EQ(curve(5, 2, 1, 0.5, 3).logistic5_derivative(3 - 701 / 0.5), -1e-10);
  // A falling rate (k < 0, a retention law) reaches B on the left and A on the right, and its
  // slope beyond the guard has the sign of (B - A) k.
  const LOGISTIC_5_PARAMETERS falling = curve(2, 5, 1, -0.5, 3);
  EXPECT_EQ(falling.logistic5_value(3 - 701 / 0.5), 5.0);
  EXPECT_EQ(falling.logistic5_value(3 + 701 / 0.5), 2.0);
  EXPECT_EQ(falling.logistic5_derivative(3 + 701 / 0.5), -1e-10);
  EXPECT_EQ(curve(5, 2, 1, -0.5, 3).logistic5_derivative(3 - 701 / 0.5), 1e-10);
  // With s = 2 the guard is at 709: 705 is still computed.
  const LOGISTIC_5_PARAMETERS wide = curve(0, 1, 2, 1, 0);
  EXPECT_LT(wide.logistic5_value(-705), 1e-150);
  EXPECT_GT(wide.logistic5_value(-705), 0.0);
  const LOGISTIC_5_PARAMETERS skew = curve(-1, 4, 2.5, 1.7, 0.3);
  for (const double x : {-2.0, 0.0, 0.3, 1.1, 3.0}) {
    const double expected = -1 + 5 / std::pow(1 + std::exp(-1.7 * (x - 0.3)), 1 / 2.5);
    EXPECT_TRUE(test::close(skew.logistic5_value(x), expected, 0, 1e-15)) << x;
    const double h = 1e-6;
    const double central = (skew.logistic5_value(x + h) - skew.logistic5_value(x - h)) / (2 * h);
    EXPECT_TRUE(test::close(skew.logistic5_derivative(x), central, 1e-9, 1e-7)) << x;
  }
}

TEST(LogisticCurves, InverseMatchesTheClosedForm) {
  const struct {
    double a, b, s, k, x0;
  } curves[] = {{0, 1, 1, 1, 0}, {2, 5, 0.4, 3, -1}, {5, 2, 2.5, 0.7, 4}, {0.05, 0.43, 1.6, -2.68, 2.0}};
  for (const auto& p : curves) {
    const LOGISTIC_5_PARAMETERS c = curve(p.a, p.b, p.s, p.k, p.x0);
    for (const double f : {0.001, 0.05, 0.3, 0.5, 0.77, 0.95, 0.999}) {
      // (1 + exp(-t))^(-1/s) = f gives t = -ln(f^-s - 1).
      const double expected = p.x0 - std::log(std::pow(f, -p.s) - 1) / p.k;
      EXPECT_TRUE(test::close(c.logistic5_inverse(f), expected, 1e-8, 0)) << p.s << " " << f;
    }
    EXPECT_EQ(c.x05, c.logistic5_inverse(0.05));
    EXPECT_EQ(c.x_low, c.x05 - (c.x95 - c.x05));
    EXPECT_EQ(c.x_high, c.x95 + (c.x95 - c.x05));
    EXPECT_EQ(c.primitive_high, c.logistic5_tail_primitive(c.x_high));
  }
  // Falling curves (k < 0) of a small shape, where Newton turns back and the root is bisected:
  // the curve at the inverse is on the target, to the bisection's tolerance on the value.
  for (const auto& p : {std::array<double, 5>{0.2, 1, 0.1, -1, 0.7},
                        std::array<double, 5>{1, 0.2, 0.2, -5, 0.7},
                        std::array<double, 5>{0.2, 1, 0.2, -0.3, 0.7}}) {
    const LOGISTIC_5_PARAMETERS c = curve(p[0], p[1], p[2], p[3], p[4]);
    for (const double f : {0.01, 0.05, 0.2, 0.5, 0.8, 0.95, 0.99}) {
      const double target = p[0] + (p[1] - p[0]) * f;
      EXPECT_TRUE(test::close(c.logistic5_value(c.logistic5_inverse(f)), target, 1e-9, 0))
          << p[2] << " " << p[3] << " " << f;
    }
  }
  // A flat curve (equal end values, as a chamber whose slot area is its own area gives) is at
  // every fraction at once: the inverse is the midpoint, and the derived abscissas are numbers.
  const LOGISTIC_5_PARAMETERS flat = curve(3, 3, 1, 2, 7);
  for (const double f : {0.0, 0.05, 0.5, 0.95}) EXPECT_EQ(flat.logistic5_inverse(f), 7.0) << f;
  EXPECT_EQ(flat.x05, 7.0);
  EXPECT_EQ(flat.x_high, 7.0);
  EXPECT_TRUE(test::close(flat.logistic5_integral_inverse(6.0, 1.0), 3.0, 1e-12, 0));
}

TEST(LogisticCurves, TailPrimitiveIntegralAndItsInverse) {
  const LOGISTIC_5_PARAMETERS c = curve(1, 3, 1.5, 0.25, 10);
  EXPECT_EQ(c.logistic5_tail_primitive(10 + 20 / 0.25), 0.0);
  EXPECT_DOUBLE_EQ(c.logistic5_tail_primitive(10 + 21 / 0.25), 1 / 0.25);
  EXPECT_EQ(c.logistic5_tail_primitive(-1000), 0.0);
  EXPECT_EQ(c.logistic5_integral(4, 4), 0.0);
  EXPECT_EQ(c.logistic5_integral(3, 200), -c.logistic5_integral(200, 3));
  EXPECT_DOUBLE_EQ(c.logistic5_integral(0, 200), 2 * (200 - 10 - 80) + 200 * 1.0);
  for (const double target : {-50.0, 5.0, 40.0, 400.0}) {
    const double x = c.logistic5_integral_inverse(target, 2.0);
    EXPECT_TRUE(test::close(c.logistic5_integral(2.0, x), target, 1e-9, 1e-12)) << target;
  }
  // A tolerance of 1 or more keeps the first guess: on the low tail, the line through x05
  // and x_low.
  const double i05 = c.logistic5_integral(2.0, c.x05);
  const double i_low = c.logistic5_integral(2.0, c.x_low);
  EXPECT_DOUBLE_EQ(c.logistic5_integral_inverse(-50, 2.0, 1.0),
                   c.x05 + (-50 - i05) * (c.x_low - c.x05) / (i_low - i05));
  EXPECT_EQ(c.logistic5_integral_inverse(i05 + 1e-3, 2.0, 5.0), c.midpoint);
  // Newton that cannot meet its tolerance stops after 100 iterations and says so.
  ConsoleCapture capture;
  const double kept = c.logistic5_integral_inverse(5.0, 2.0, -1.0);
  EXPECT_TRUE(test::close(c.logistic5_integral(2.0, kept), 5.0, 1e-9, 0));
  EXPECT_EQ(capture.text().rfind(" WARNING : the integral inverse of the logistic curve did not converge in 100 iterations", 0), 0u);
  // A curve that falls to 0 below its midpoint: Newton divides by that 0 and its next step is
  // no number, which ends the loop short of the tolerance and must be told as such.
  const LOGISTIC_5_PARAMETERS falls = curve(0, 1, 1, 1, 0);
  ConsoleCapture no_number;
  EXPECT_TRUE(std::isnan(falls.logistic5_integral_inverse(-1000.0, 0.0)));
  EXPECT_EQ(no_number.text().rfind(
                " WARNING : the integral inverse of the logistic curve did not converge", 0),
            0u)
      << no_number.text();
}

// A curve that falls from a large lower value to a small upper one (k = 2, s = 1): up to
// 20 / k past the midpoint the integral rises by A per unit while Newton divides by the curve,
// which is near B there; the steps overshoot, and the iterate kept at the cap was metres to
// 10^6 units off, on the wrong side of 0. At the default tolerance each target of a point
// gives that point back, with no warning.
TEST(LogisticCurves, IntegralInverseOverASmallUpperValueGivesTheRoot) {
  struct Case {
    double a, b, x0, x;
  };
  for (const Case& c : std::vector<Case>{
           {2788.2749301238823, 0.089299644635570163, 17.39491825124172, 27.062337487170144},
           {4131.6006025340148, 0.015867452409323374, 11.390720118973739, 17.277139782244461},
           {337.97598323018633, 0.0077017547792021229, 2.6417367963614256, 12.394490948998271}}) {
    const LOGISTIC_5_PARAMETERS law = curve(c.a, c.b, 1, 2, c.x0);
    ConsoleCapture capture;
    const double x = law.logistic5_integral_inverse(law.logistic5_integral(0.0, c.x), 0.0);
    EXPECT_TRUE(test::close(x, c.x, 1e-10, 0)) << c.x << " " << x;
    EXPECT_EQ(capture.text().find("WARNING"), std::string::npos) << capture.text();
  }
}

TEST(LogisticCurves, ExponentFormIsTheRetentionCurve) {
  LOGISTIC_5_PARAMETERS c;
  const double alpha = 14.5, n = 2.68, ts = 0.43, tr = 0.045;
  c.logistic5_set_from_exponent_form(alpha, n, ts, tr);
  EXPECT_EQ(c.lower_value, tr);
  EXPECT_EQ(c.upper_value, ts);
  EXPECT_EQ(c.rate, -n);
  EXPECT_DOUBLE_EQ(c.shape, 1 / (1 - 1 / n));
  for (const double h : {-0.01, -0.1, -1.0, -10.0, -100.0}) {
    const double theta = tr + (ts - tr) * std::pow(1 + std::pow(alpha * -h, n), -(1 - 1 / n));
    EXPECT_TRUE(test::close(c.logistic5_value(std::log(-h)), theta, 0, 1e-14)) << h;
  }
}

TEST(LogisticCurves, Tabulation) {
  const LOGISTIC_5_PARAMETERS c = curve(0, 2, 1, 1, 3);
  LOGISTIC_POINTS p;
  c.logistic5_tabulate(p, 5);
  EXPECT_TRUE(test::all_close(std::vector<double>(p.x.begin(), p.x.end()),
                              std::vector<double>{2.8, 2.9, 3.0, 3.1, 3.2}, 1e-15, 0));
  EXPECT_EQ(p.y(3), 1.0);
  c.logistic5_tabulate(p, 4, 2);
  EXPECT_TRUE(test::all_close(std::vector<double>(p.x.begin(), p.x.end()),
                              std::vector<double>{2.9, 3.0, 3.1, 3.2}, 1e-15, 0));
  EXPECT_EQ(p.y(2), 0.5);  // (B - A) k / 4
  c.logistic5_tabulate(p, 4, 4);
  EXPECT_TRUE(test::all_close(std::vector<double>(p.x.begin(), p.x.end()),
                              std::vector<double>{0, 2, 4, 6}, 1e-15, 0));
  EXPECT_EQ(p.y(4), c.logistic5_integral(0, 6));
  c.logistic5_tabulate(p, 4, 3);
  EXPECT_EQ(p.y(1), 0.0);
  p.y.fill(-7);
  c.logistic5_tabulate(p, 4, 9);
  EXPECT_EQ(p.y(1), -7);
}

}  // namespace
}  // namespace nolt
