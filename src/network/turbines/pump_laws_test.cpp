#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "network/turbines/pump.hpp"
#include "numerics/ad/auto_deriv.hpp"

namespace nolt {
namespace {

Array1<double> values_of(std::initializer_list<double> c) {
  Array1<double> a;
  a.allocate(static_cast<int64_t>(c.size()));
  int64_t i = 1;
  for (double v : c) a(i++) = v;
  return a;
}

bool near(double a, double b, double rtol, double atol) {
  return std::fabs(a - b) <= atol + rtol * std::fabs(b);
}

// A two-factor pump at one step: Q, n and Qbep are unknowns 1, 2, 3.
PUMP_LINEAR two_factor_pump(double q, bool smoothing) {
  PUMP_LINEAR p;
  p.initialise_pump(q, {0, 0, 0}, 0.0, 100.0);
  p.curve_type = -1;
  p.head_coefficients = values_of({40.0, -5.0, -20.0, 3.0});
  p.head_coefficient_count = 4;
  p.size_coefficients = values_of({1.0, 2.0, 0.5});
  p.size_coefficient_count = 3;
  p.head_steepness = 20.0;
  p.size_steepness = 10.0;
  p.smoothing_off = !smoothing;
  p.discharge_unknown = 1;
  p.opening_unknown = 2;
  p.bep_unknown = 3;
  p.bep_discharge = 0.05;
  p.opening_factor.fill(0.8);
  return p;
}

// The three unknowns of the pump at step 1.
std::array<double*, 3> unknowns(PUMP_LINEAR& p) {
  return {&p.discharge(1), &p.opening_factor(1), &p.bep_discharge};
}

struct CURVE {
  double value = 0.0;
  std::array<double, 3> gradient{};
  std::array<double, 6> second{};  // QQ, nn, Qn, bb, Qb, nb
};

CURVE curve_at(PUMP_LINEAR& p) {
  Array2<double> g, h;
  CURVE c;
  p.evaluate_smoothed_curve(c.value, 1, 1, g, h, p.head_coefficients, p.size_coefficients,
                            {p.head_steepness, p.size_steepness});
  for (int32_t j = 1; j <= 3; ++j) c.gradient[j - 1] = g(1, j);
  for (int32_t j = 1; j <= 6; ++j) c.second[j - 1] = h(1, j);
  return c;
}

// Central difference of f in unknown k.
template <class F>
double central(PUMP_LINEAR& p, int32_t k, const F& f) {
  double* x = unknowns(p)[k];
  const double x0 = *x;
  const double h = 1e-6 * std::max(std::fabs(x0), 1e-2);
  *x = x0 + h;
  const double up = f(p);
  *x = x0 - h;
  const double down = f(p);
  *x = x0;
  return (up - down) / (2.0 * h);
}

// The pair (a, b) of unknowns of the second-derivative columns.
constexpr int32_t pair_first[6] = {0, 1, 0, 2, 0, 1};
constexpr int32_t pair_second[6] = {0, 1, 1, 2, 2, 2};

// The same curve over automatic differentiation: P1(nQ/b) P2(b), each an odd polynomial
// whose even powers carry 2 L(k z) - 1.
FUNC smoothed(const Array1<double>& c, double k, const FUNC& z, bool smoothing) {
  FUNC sum;
  sum = 0.0;
  FUNC power;
  power = 1.0;
  const FUNC sign = 2.0 / (1.0 + exp(-(k * z))) - 1.0;
  for (int32_t j = 0; j < c.size(); ++j) {
    const FUNC term = c(j + 1) * power;
    sum = sum + (smoothing && j % 2 == 0 ? term * sign : term);
    power = power * z;
  }
  return sum;
}

// The curve's gradient and its six second derivatives against central differences.
void expect_curve_derivatives_match_differences(PUMP_LINEAR& p) {
  const CURVE c = curve_at(p);
  for (int32_t k = 0; k < 3; ++k) {
    const double d = central(p, k, [](PUMP_LINEAR& s) { return curve_at(s).value; });
    EXPECT_TRUE(near(c.gradient[k], d, 1e-7, 1e-8)) << k << ": " << c.gradient[k] << " " << d;
  }
  for (int32_t e = 0; e < 6; ++e) {
    const int32_t a = pair_first[e], b = pair_second[e];
    const double d = central(p, b, [a](PUMP_LINEAR& s) { return curve_at(s).gradient[a]; });
    EXPECT_TRUE(near(c.second[e], d, 1e-7, 1e-7)) << e << ": " << c.second[e] << " " << d;
  }
}

TEST(PumpLaws, TwoFactorCurveDerivativesAgreeWithDifferencesAndAutomaticDifferentiation) {
  set_derivative_order(2);
  for (const bool smoothing : {true, false}) {
    for (const double q : {-0.08, -0.02, -1e-3, 0.0, 1e-3, 0.03, 0.09}) {
      SCOPED_TRACE(testing::Message() << "Q " << q << " smoothing " << smoothing);
      PUMP_LINEAR p = two_factor_pump(q, smoothing);
      const CURVE c = curve_at(p);
      expect_curve_derivatives_match_differences(p);
      FUNC fq, fn, fb;
      indep_scalar(1, fq, q);
      indep_scalar(2, fn, 0.8);
      indep_scalar(3, fb, 0.05);
      const FUNC h = smoothed(p.head_coefficients, 20.0, fn * fq / fb, smoothing) *
                     smoothed(p.size_coefficients, 10.0, fb, smoothing);
      EXPECT_TRUE(near(c.value, h.value, 1e-12, 1e-12));
      for (int32_t k = 0; k < 3; ++k) {
        EXPECT_TRUE(near(c.gradient[k], h.gradient[k], 1e-7, 1e-10)) << k;
      }
      for (int32_t e = 0; e < 6; ++e) {
        const double ad = h.hessian[hessian_index(pair_first[e] + 1, pair_second[e] + 1) - 1];
        EXPECT_TRUE(near(c.second[e], ad, 1e-7, 1e-9)) << e << ": " << c.second[e] << " " << ad;
      }
    }
  }
}

// With the sign of Qbep following the flow, a reverse flow turns b and P2: the derivatives
// are still those in the unknown Qbep itself, with or without a floor that stays inactive.
TEST(PumpLaws, TwoFactorCurveDerivativesInQbepUnderReverseFlowWithTheSignFollowingIt) {
  for (const double floor : {0.0, -0.5}) {
    for (const double q : {-0.08, -0.02, -1e-3}) {
      SCOPED_TRACE(testing::Message() << "Q " << q << " floor " << floor);
      PUMP_LINEAR p = two_factor_pump(q, true);
      p.sign_follows_flow = true;
      p.relative_discharge_floor = floor;
      expect_curve_derivatives_match_differences(p);
    }
  }
}

TEST(PumpLaws, HeadHessianOfTheTwoFactorCurveListsItsPairs) {
  PUMP_LINEAR p = two_factor_pump(0.03, true);
  Array1<double> v(8);
  Array1<int32_t> rows(8), cols(8);
  int32_t count = 0;
  double head = 0.0;
  p.compute_pump_head_hessian(v, rows, cols, count, head, 1);
  const CURVE c = curve_at(p);
  ASSERT_EQ(count, 6);
  const int32_t expected[6][2] = {{1, 1}, {2, 2}, {1, 2}, {3, 3}, {1, 3}, {2, 3}};
  for (int32_t e = 0; e < 6; ++e) {
    EXPECT_EQ(rows(e + 1), expected[e][0]);
    EXPECT_EQ(cols(e + 1), expected[e][1]);
    EXPECT_DOUBLE_EQ(v(e + 1), c.second[e]);
  }
  EXPECT_DOUBLE_EQ(head, c.value);
  // Reversed flow with negate_when_reversed flips every value, the unused places too.
  p.discharge(1) = -0.03;
  p.negate_when_reversed = true;
  const CURVE r = curve_at(p);
  p.compute_pump_head_hessian(v, rows, cols, count, head, 1);
  EXPECT_DOUBLE_EQ(v(1), -r.second[0]);
  EXPECT_EQ(v(8), 0.0);
  // A flow opposed to Qbep has no second derivatives where the law says so, a Qbep of 0
  // counting as +1e-5.
  p.negate_when_reversed = false;
  p.zero_when_opposed = true;
  for (const double bep : {-0.05, 0.0}) {
    p.bep_discharge = bep;
    p.discharge(1) = bep < 0.0 ? 0.03 : -0.03;
    p.compute_pump_head_hessian(v, rows, cols, count, head, 1);
    for (int32_t e = 1; e <= 8; ++e) EXPECT_EQ(v(e), 0.0) << bep << " entry " << e;
  }
  p.zero_when_opposed = false;
  p.bep_discharge = 0.05;
  // Without the opening and Qbep unknowns only (Q, Q) remains.
  p.opening_unknown = p.bep_unknown = -1;
  p.compute_pump_head_hessian(v, rows, cols, count, head, 1);
  EXPECT_EQ(count, 1);
}

TEST(PumpLaws, HeadHessianOfTheSimpleForms) {
  Array1<double> v(8);
  Array1<int32_t> rows(8), cols(8);
  int32_t count = 0;
  double head = 0.0;
  PUMP_LINEAR p;
  p.initialise_pump(0.01, {0, 0, 0}, 0.0, 100.0);
  p.discharge_unknown = 4;
  // Power law in the hourly discharge: 50 - 0.001 * 36^2, second derivative -2 * 0.001.
  p.curve_type = 2;
  p.head_coefficients = values_of({2.0, 0.001, 50.0});
  p.compute_pump_head_hessian(v, rows, cols, count, head, 1);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(rows(1), 4);
  EXPECT_EQ(cols(1), 4);
  EXPECT_NEAR(head, 48.704, 1e-12);
  EXPECT_NEAR(v(1), -0.002, 1e-15);
  p.curve_type = 3;
  p.cubic_coefficients = {1.0, 2.0, 0.0, 0.0};
  p.discharge.fill(0.5);
  p.compute_pump_head_hessian(v, rows, cols, count, head, 1);
  EXPECT_DOUBLE_EQ(v(1), 7.0);
  p.curve_type = 1;
  p.head_coefficients = values_of({30.0});
  p.head_coefficient_count = 1;
  p.compute_pump_head_hessian(v, rows, cols, count, head, 1);
  EXPECT_EQ(count, 0);
  // Polynomial 30 + 2 |x| + 6 x^2 with x = nQ/Qbep, P2 = 1 + 0.5 Qbep: 12 (1 + 0.5 Qbep).
  p.head_coefficients = values_of({30.0, 2.0, 6.0});
  p.head_coefficient_count = 3;
  p.size_coefficients = values_of({1.0, 0.5});
  p.size_coefficient_count = 2;
  p.bep_discharge = 2.0;
  p.compute_pump_head_hessian(v, rows, cols, count, head, 1);
  EXPECT_EQ(count, 1);
  EXPECT_DOUBLE_EQ(v(1), 24.0);
  p.in_operation = false;
  p.compute_pump_head_hessian(v, rows, cols, count, head, 1);
  EXPECT_EQ(v(1), 0.0);
}

TEST(PumpLaws, RelativeDischargeConstraint) {
  PUMP_LINEAR p;
  p.initialise_pump(0.2, {0, 0, 0}, 0.0, 100.0);
  p.discharge_unknown = 1;
  p.bep_unknown = 3;
  p.bep_discharge = 0.4;
  Array1<double> g(8), v(8);
  Array1<int32_t> rows(8), cols(8);
  int32_t count = 0;
  double value = 0.0;
  p.relative_discharge_gradient(value, count, g, cols, 1);
  EXPECT_EQ(count, 2);
  EXPECT_DOUBLE_EQ(value, -0.5);
  EXPECT_DOUBLE_EQ(g(1), 2.5);
  EXPECT_DOUBLE_EQ(g(2), -1.25);
  p.opening_unknown = 2;
  p.relative_discharge_gradient(value, count, g, cols, 1);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(cols(3), 2);
  EXPECT_DOUBLE_EQ(g(3), 0.5);
  // Derivatives against differences of the residual nQ/Qbep (the negated value), over
  // discharges crossing zero.
  for (const double q : {-0.3, -1e-3, 0.0, 0.2}) {
    p.discharge.fill(q);
    p.opening_factor.fill(0.7);
    const auto residual = [](PUMP_LINEAR& s) {
      Array1<double> gg(8);
      Array1<int32_t> cc(8);
      int32_t n = 0;
      double x = 0.0;
      s.relative_discharge_gradient(x, n, gg, cc, 1);
      return -x;
    };
    p.relative_discharge_gradient(value, count, g, cols, 1);
    const int32_t unknown_of[3] = {0, 2, 1};  // gradient places 1..3: Q, Qbep, n
    for (int32_t k = 0; k < 3; ++k) {
      const double d = central(p, unknown_of[k], residual);
      EXPECT_TRUE(near(g(k + 1), d, 1e-7, 1e-9)) << q << " " << k;
    }
    const int32_t n = p.relative_discharge_hessian(count, v, rows, cols, 1);
    ASSERT_EQ(n, 4);
    const auto gradient_place = [&](int32_t unknown) {
      return [unknown](PUMP_LINEAR& s) {
        Array1<double> gg(8);
        Array1<int32_t> cc(8);
        int32_t c = 0;
        double x = 0.0;
        s.relative_discharge_gradient(x, c, gg, cc, 1);
        for (int32_t i = 1; i <= c; ++i) {
          if (cc(i) == unknown) return gg(i);
        }
        return 0.0;
      };
    };
    const auto index_of = [](int32_t unknown) { return unknown == 1 ? 0 : unknown == 2 ? 1 : 2; };
    for (int32_t e = 1; e <= n; ++e) {
      const double d = central(p, index_of(cols(e)), gradient_place(rows(e)));
      EXPECT_TRUE(near(v(e), d, 1e-7, 1e-8)) << q << " entry " << e;
    }
  }
}

// A single negative opening factor, asked for at step 2: both operations of the relative
// discharge see n = 0 and leave 0 in the pump.
TEST(PumpLaws, RelativeDischargeStoresASingleNegativeOpeningAsZero) {
  for (const bool hessian : {false, true}) {
    PUMP_LINEAR p;
    p.initialise_pump(0.2, {0, 0, 0}, 0.0, 100.0);
    p.discharge.deallocate();
    p.discharge.allocate(2);
    p.discharge.fill(0.2);
    p.single_opening_factor = true;
    p.opening_factor.fill(-0.5);
    p.discharge_unknown = 1;
    p.opening_unknown = 2;
    p.bep_unknown = 3;
    p.bep_discharge = 0.4;
    Array1<double> v(8);
    Array1<int32_t> rows(8), cols(8);
    int32_t count = 0;
    double value = 1.0;
    if (hessian) {
      p.relative_discharge_hessian(count, v, rows, cols, 2);
      // (Q, Qbep) = -n / b^2 and (Qbep, Qbep) = 2 Q n / b^3 vanish with n = 0.
      EXPECT_EQ(v(1), 0.0);
      EXPECT_EQ(v(2), 0.0);
      EXPECT_DOUBLE_EQ(v(3), 2.5);
    } else {
      p.relative_discharge_gradient(value, count, v, cols, 2);
      EXPECT_EQ(value, 0.0);
    }
    EXPECT_EQ(p.opening_factor(1), 0.0) << (hessian ? "hessian" : "gradient");
  }
}

// Reversed flow with negate_when_reversed: every returned second derivative changes sign.
TEST(PumpLaws, HeadHessianChangesSignUnderReversedFlow) {
  Array1<double> plain(8), flipped(8);
  Array1<int32_t> rows(8), cols(8);
  int32_t count = 0;
  double head = 0.0;
  PUMP_LINEAR p = two_factor_pump(-0.02, true);
  p.compute_pump_head_hessian(plain, rows, cols, count, head, 1);
  EXPECT_EQ(count, 6);
  p.negate_when_reversed = true;
  p.compute_pump_head_hessian(flipped, rows, cols, count, head, 1);
  for (int32_t i = 1; i <= 8; ++i) {
    EXPECT_EQ(flipped(i), -plain(i)) << i;
    EXPECT_EQ(std::signbit(flipped(i)), !std::signbit(plain(i))) << i;
  }
  EXPECT_NE(plain(1), 0.0);
}

TEST(PumpLaws, GuardsAndSmoothedPolynomials) {
  PUMP_LINEAR p;
  p.initialise_pump(0.0, {0, 0, 0}, 0.0, 100.0);
  const double cases[][2] = {{5e-8, 1e-5}, {-5e-8, -1e-5}, {0.0, 1e-5}, {0.3, 0.3}};
  for (const auto& [given, used] : cases) {
    p.bep_discharge = given;
    EXPECT_EQ(p.guarded_bep_discharge(), used);
  }
  // A negative opening factor acts as 0 and is stored back as 0.
  p.bep_discharge = 0.4;
  p.bep_unknown = 3;
  p.opening_factor.fill(-0.5);
  Array1<double> g(8);
  Array1<int32_t> cols(8);
  int32_t count = 0;
  double value = 1.0;
  p.relative_discharge_gradient(value, count, g, cols, 1);
  EXPECT_EQ(value, 0.0);
  EXPECT_EQ(p.opening_factor(1), 0.0);
  // 3 S(z): odd variant tends to -3 for large negative z, the even variant is 3.
  const Array1<double> three = values_of({3.0});
  double v = 0.0, d1 = 0.0, d2 = 0.0;
  p.evaluate_odd_smoothed_polynomial(three, {0.0, 5.0}, -50.0, v, d1, d2, true);
  EXPECT_NEAR(v, -3.0, 1e-12);
  p.evaluate_even_smoothed_polynomial(three, {0.0, 5.0}, -50.0, v, d1, d2, true);
  EXPECT_EQ(v, 3.0);
  // Without smoothing a plain polynomial: 1 + 2 z + 3 z^2 at 2.
  p.evaluate_odd_smoothed_polynomial(values_of({1.0, 2.0, 3.0}), {0.0, 5.0}, 2.0, v, d1, d2, false);
  EXPECT_EQ(v, 17.0);
  EXPECT_EQ(d1, 14.0);
  EXPECT_EQ(d2, 6.0);
  // Without size coefficients the two-factor curve is 0 with every derivative.
  PUMP_LINEAR t = two_factor_pump(0.03, true);
  t.size_coefficients.deallocate();
  const CURVE c = curve_at(t);
  EXPECT_EQ(c.value, 0.0);
  for (double x : c.second) EXPECT_EQ(x, 0.0);
}

TEST(PumpLaws, SmoothedTermDerivativeForms) {
  // Each form against a difference of its term T(z) (k = p s1 s2).
  const std::array<double, 2> s{0.5, 4.0};
  const double p = 3.0, e = 2.0, c = 1.5;
  const double k = p * s[0] * s[1];
  const auto sign = [&](double w) { return 2.0 / (1.0 + std::exp(-k * w)) - 1.0; };
  const std::function<double(double)> terms[4] = {
      [&](double z) { return sign(z) * std::pow(s[0] * s[1] * z, e); },
      [&](double z) { return sign(1.0 / z) * std::pow(s[0] * s[1] / z, e); },
      [&](double z) { return sign(z); }, [&](double z) { return sign(1.0 / z); }};
  for (int32_t form = 1; form <= 4; ++form) {
    for (const double z : {-0.7, 0.2, 1.3}) {
      const double h = 1e-6;
      const double d = c * (terms[form - 1](z + h) - terms[form - 1](z - h)) / (2.0 * h);
      EXPECT_TRUE(
          near(add_smoothed_term_derivative(1.0, c, z, s, e, p, form, true), 1.0 + d, 1e-7, 1e-8))
          << form << " " << z;
    }
  }
  EXPECT_EQ(add_smoothed_term_derivative(1.0, c, 0.5, s, e, p, 3, false), 1.0);
  EXPECT_EQ(add_smoothed_term_derivative(1.0, c, 0.5, s, e, p, 7, true), 1.0);
}

// The curve term written out in doubles: T(s, y) of each type.
double curve_term_value(double c, double s, double y, double n, double f, int32_t type,
                        bool smoothed) {
  const bool quotient = type == 2 || type == 4 || type == 6;
  const double p = quotient ? 1.0 / y : y;
  const double u = f * s * p;
  const double factor =
      std::fabs(u) > 709.0 ? (u > 0.0 ? 1.0 : -1.0) : 2.0 / (1.0 + std::exp(-u)) - 1.0;
  switch (type) {
    case 1:
    case 2:
      return c * std::pow(s * p, n) * (smoothed ? factor : 1.0);
    case 3:
    case 4:
      return c * factor;
    default:
      return c * s * p * factor;
  }
}

TEST(PumpCurveTerms, FirstDerivativesOfTheObjectiveTypes) {
  // In v with s = a b: the smoothed types 1 to 4 equal the smoothed-term derivative of the
  // same form; every type, smoothed or not, agrees with a central difference of its term
  // (types 3 and 4 are their smoothing factor whatever the flag).
  const double c = 1.7, a = 0.8, b = 1.3, n = 3.0, f = 2.5;
  for (int32_t type = 1; type <= 4; ++type) {
    for (const double v : {-0.7, 0.35, 1.9}) {
      const double ours = evaluate_pump_curve_terms(0.25, c, v, {a, b}, n, f, type, true);
      EXPECT_TRUE(near(ours, add_smoothed_term_derivative(0.25, c, v, {a, b}, n, f, type, true),
                       1e-12, 1e-12))
          << type << " " << v;
      for (const bool smoothed : {true, false}) {
        const double h = 1e-6;
        const double d = (curve_term_value(c, a * b, v + h, n, f, type, smoothed) -
                          curve_term_value(c, a * b, v - h, n, f, type, smoothed)) /
                         (2.0 * h);
        EXPECT_TRUE(near(evaluate_pump_curve_terms(0.25, c, v, {a, b}, n, f, type, smoothed) -
                             0.25,
                         d, 1e-6, 1e-7))
            << type << " " << v << " " << smoothed;
      }
    }
  }
  // Past |f s v| = 709 the smoothing is flat: the plain power's slope with its sign.
  EXPECT_TRUE(near(evaluate_pump_curve_terms(0.0, c, -2.0, {a, b}, 3.0, 1e4, 1, true),
                   -c * std::pow(a * b, 3) * 3.0 * 4.0, 1e-12, 1e-12));
}

TEST(PumpCurveTerms, SecondAndMixedDerivativesOfEveryType) {
  // Against central differences of the term: in v with s = a b fixed, and in (v, w) with
  // y = w and s = a v, the steepness moving with the factor.
  const double c = 1.7, a = 0.8, b = 1.3, n = 3.0, f = 2.5, v = 0.9, w = 0.6;
  for (int32_t type = 1; type <= 6; ++type) {
    const double exponent = type <= 2 ? n : 1.0;
    for (const bool smoothed : {true, false}) {
      const auto second = [&](double x) {
        return curve_term_value(c, a * b, x, exponent, f, type, smoothed);
      };
      const double h = 1e-4;
      const double d2 = (second(v + h) - 2.0 * second(v) + second(v - h)) / (h * h);
      const double ours =
          evaluate_curve_term_second_derivative(0.25, c, v, {a, b}, exponent, f, type, smoothed);
      EXPECT_NEAR(ours - 0.25, d2, 1e-6 * std::fabs(d2) + 1e-6) << type << " " << smoothed;
      EXPECT_EQ(evaluate_pump_curve_value(0.25, c, v, {a, b}, exponent, f, type, smoothed), ours);
      const auto mixed = [&](double x, double y) {
        return curve_term_value(c, a * x, y, exponent, f, type, smoothed);
      };
      const double dm = (mixed(v + h, w + h) - mixed(v + h, w - h) - mixed(v - h, w + h) +
                         mixed(v - h, w - h)) /
                        (4.0 * h * h);
      const double m =
          evaluate_curve_term_mixed_derivative(0.25, c, {v, w}, a, exponent, f, type, smoothed);
      EXPECT_EQ(evaluate_pump_curve_derivative(0.25, c, {v, w}, a, exponent, f, type, smoothed), m);
      if (!smoothed && type >= 3) {
        EXPECT_EQ(m, 0.25) << type;  // nothing added unsmoothed
      } else {
        EXPECT_NEAR(m - 0.25, dm, 1e-6 * std::fabs(dm) + 1e-6) << type << " " << smoothed;
      }
    }
  }
  // Type 6 in closed form: 2 c s ((2L - 1) / v^3 + 4 L' / v^4 + L'' / v^5), L at 1/v, and 0
  // at every v without steepness.
  const double s = a * b, k = f * s;
  const double l = 1.0 / (1.0 + std::exp(-k / v));
  const double l1 = k * l * (1.0 - l), l2 = k * k * l * (1.0 - l) * (1.0 - 2.0 * l);
  const double closed = 2.0 * c * s *
                        ((2.0 * l - 1.0) / std::pow(v, 3) + 4.0 * l1 / std::pow(v, 4) +
                         l2 / std::pow(v, 5));
  EXPECT_NEAR(evaluate_curve_term_second_derivative(0.0, c, v, {a, b}, 1.0, f, 6, true), closed,
              1e-12 * std::fabs(closed));
  for (const double at : {0.1, 0.7, 3.0}) {
    EXPECT_EQ(evaluate_curve_term_second_derivative(0.0, c, at, {a, b}, 1.0, 0.0, 6, true), 0.0);
  }
  // Past |f s y| = 709 the smoothing is flat: the plain power's curvature, with its sign.
  EXPECT_NEAR(evaluate_curve_term_second_derivative(0.0, c, -2.0, {a, b}, 3.0, 1e4, 1, true),
              -c * std::pow(s, 3) * 6.0 * -2.0, 1e-12);
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// The objective term of a pump whose Qbep sign follows the flow, over three steps with
// reversed flow: every Qbep derivative is that of the total in the Qbep unknown itself.
TEST(PumpObjectiveTerm, QbepDerivativesUnderReverseFlowWithTheSignFollowingIt) {
  for (const std::array<double, 3> flows : {std::array<double, 3>{-0.1, -0.12, -0.08},
                                            std::array<double, 3>{-0.1, 0.12, -0.08}}) {
    SCOPED_TRACE(testing::Message() << "flows " << flows[0] << " " << flows[1] << " " << flows[2]);
    PUMP_LINEAR p;
    p.initialise_pump(0.0, {0, 0, 0}, 0.0, 100.0);
    p.discharge.allocate(3);
    p.opening_factor.allocate(3);
    for (int32_t s = 1; s <= 3; ++s) p.discharge(s) = flows[static_cast<size_t>(s - 1)];
    p.opening_factor(1) = 0.9;
    p.opening_factor(2) = 0.7;
    p.opening_factor(3) = 1.1;
    const std::vector<double> phi{0.4, -1.5, 2.0, 0.8}, w{-1.0, 2.0, -10.0};
    p.set_pump_characteristic(nullptr, nullptr, &phi, &w);
    p.aux_size_steepness = 30.0;
    p.sign_follows_flow = true;
    p.bep_discharge = 0.3;
    p.opening_unknown = 5;
    p.bep_unknown = 6;
    const double f = 8.0;
    const auto term = [&](const PUMP_LINEAR& at, Array2<double>& g, Array2<double>& h) {
      PUMP_LINEAR q = at;
      double total = 0.0;
      q.evaluate_pump_characteristic(total, 1, 3, g, h, q.aux_coefficients,
                                     q.aux_size_coefficients, f, false);
      return total;
    };
    Array2<double> g, h, gu, hu, gd, hd;
    term(p, g, h);
    const double step = 1e-6;
    PUMP_LINEAR up = p, down = p;
    up.bep_discharge += step;
    down.bep_discharge -= step;
    const double slope = (term(up, gu, hu) - term(down, gd, hd)) / (2.0 * step);
    double g3 = 0.0, h4 = 0.0, dg3 = 0.0;
    for (int32_t r = 1; r <= 3; ++r) {
      g3 += g(r, 3);
      h4 += h(r, 4);
      dg3 += (gu(r, 3) - gd(r, 3)) / (2.0 * step);
      const double qz = (gu(r, 1) - gd(r, 1)) / (2.0 * step);
      const double nz = (gu(r, 2) - gd(r, 2)) / (2.0 * step);
      EXPECT_TRUE(near(h(r, 5), qz, 1e-6, 1e-7)) << "Q Qbep " << r << ": " << h(r, 5) << " " << qz;
      EXPECT_TRUE(near(h(r, 6), nz, 1e-6, 1e-7)) << "n Qbep " << r << ": " << h(r, 6) << " " << nz;
    }
    EXPECT_TRUE(near(g3, slope, 1e-6, 1e-8)) << g3 << " " << slope;
    EXPECT_TRUE(near(h4, dg3, 1e-6, 1e-7)) << h4 << " " << dg3;
  }
}

}  // namespace
}  // namespace nolt
