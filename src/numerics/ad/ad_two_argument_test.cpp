#include "numerics/ad/ad_two_argument.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "numerics/ad/ad_test_support.hpp"
#include "test_support.hpp"

namespace {

using nolt::FUNC;
using nolt::ad_test::all_zero;
using nolt::ad_test::check_against_differences;
using nolt::ad_test::fd_case;
using nolt::ad_test::fd_case2;
using nolt::ad_test::OrderGuard;
using nolt::ad_test::variable;
using std::atan2;

double toward(double x, double s) {
  return std::nextafter(x, std::signbit(s) ? -INFINITY : INFINITY);
}
double modulo_of(double a, double p) { return a - p * std::floor(a / p); }

TEST(AdTwoArgument, DerivativesMatchFiniteDifferences) {
  // Ranges keep atan2 off its branch cut and the remainders off their jumps.
  const std::pair<double, double> up{0.3, 2.0};
  const std::pair<double, double> left{-2.0, -0.5};
  const std::pair<double, double> right{0.5, 2.0};
  const std::pair<double, double> a_pos{2.3, 2.6}, a_neg{-2.6, -2.3}, p{1.0, 1.05};
  check_against_differences({
      fd_case("atan2 right half", {{-2.0, 2.0}, right},
              [](const auto& a) { return atan2(a[0], a[1]); }),
      fd_case("atan2 second quadrant", {up, left}, [](const auto& a) { return atan2(a[0], a[1]); }),
      fd_case("atan2(0.7, x)", {left}, [](const auto& a) { return atan2(0.7, a[0]); }),
      fd_case("atan2(y, -1.2)", {up}, [](const auto& a) { return atan2(a[0], -1.2); }),
      fd_case("atan2(0.7f, x)", {right}, [](const auto& a) { return atan2(0.7f, a[0]); }),
      fd_case("atan2(y, 1.2f)", {up}, [](const auto& a) { return atan2(a[0], 1.2f); }),
      fd_case2(
          "dim above", {{1.0, 2.0}, {-1.0, 0.5}},
          [](const auto& a) { return nolt::dim(a[0], a[1]); },
          [](const auto& a) { return std::fdim(a[0], a[1]); }),
      fd_case2(
          "dim below", {{-1.0, 0.5}, {1.0, 2.0}},
          [](const auto& a) { return nolt::dim(a[0], a[1]); },
          [](const auto& a) { return std::fdim(a[0], a[1]); }),
      fd_case2(
          "mod", {a_pos, p}, [](const auto& a) { return nolt::mod(a[0], a[1]); },
          [](const auto& a) { return std::fmod(a[0], a[1]); }),
      fd_case2(
          "mod of negative", {a_neg, p}, [](const auto& a) { return nolt::mod(a[0], a[1]); },
          [](const auto& a) { return std::fmod(a[0], a[1]); }),
      fd_case2(
          "mod by 1.02", {a_neg}, [](const auto& a) { return nolt::mod(a[0], 1.02); },
          [](const auto& a) { return std::fmod(a[0], 1.02); }),
      fd_case2(
          "modulo", {a_pos, p}, [](const auto& a) { return nolt::modulo(a[0], a[1]); },
          [](const auto& a) { return modulo_of(a[0], a[1]); }),
      fd_case2(
          "modulo of negative", {a_neg, p}, [](const auto& a) { return nolt::modulo(a[0], a[1]); },
          [](const auto& a) { return modulo_of(a[0], a[1]); }),
      fd_case2(
          "modulo by 1.02", {a_neg}, [](const auto& a) { return nolt::modulo(a[0], 1.02); },
          [](const auto& a) { return modulo_of(a[0], 1.02); }),
      fd_case2(
          "nearest up", {{-2.0, 2.0}, right},
          [](const auto& a) { return nolt::nearest(a[0], a[1]); },
          [](const auto& a) { return toward(a[0], a[1]); }),
      fd_case2(
          "nearest down", {{-2.0, 2.0}}, [](const auto& a) { return nolt::nearest(a[0], -3.0); },
          [](const auto& a) { return toward(a[0], -3.0); }),
      fd_case2(
          "nearest float", {{-2.0, 2.0}}, [](const auto& a) { return nolt::nearest(a[0], 1.0f); },
          [](const auto& a) { return toward(a[0], 1.0); }),
  });
}

TEST(AdTwoArgument, Atan2TakesTheQuadrantFromBothSigns) {
  OrderGuard order(2);
  const FUNC y = variable(1, 1.0);
  const FUNC r1 = atan2(y, variable(2, 1.0));
  EXPECT_TRUE(nolt::test::close(r1.value, std::numbers::pi / 4, 0, 1e-16));
  EXPECT_TRUE(nolt::test::close(r1.gradient[0], 0.5, 0, 1e-15));
  EXPECT_TRUE(nolt::test::close(r1.gradient[1], -0.5, 0, 1e-15));
  const FUNC r2 = atan2(y, variable(2, -1.0));
  EXPECT_TRUE(nolt::test::close(r2.value, 3 * std::numbers::pi / 4, 0, 1e-16));
  EXPECT_TRUE(nolt::test::close(r2.gradient[0], -0.5, 0, 1e-15));
  EXPECT_TRUE(nolt::test::close(r2.gradient[1], -0.5, 0, 1e-15));
  const FUNC r3 = nolt::atan2_real_func(0.0, variable(1, 2.0));
  EXPECT_EQ(r3.value, 0.0);
  EXPECT_EQ(r3.gradient[0], 0.0);
  // At x = 0 the value is exact while the derivatives pass through 1 / 0.
  const FUNC r4 = atan2(y, variable(2, 0.0));
  EXPECT_EQ(r4.value, std::numbers::pi / 2);
  EXPECT_FALSE(std::isfinite(r4.gradient[1]));
}

TEST(AdTwoArgument, Dim) {
  OrderGuard order(2);
  FUNC a = variable(1, 3.0), b = variable(2, 1.0);
  const FUNC d = nolt::dim(a, b);
  EXPECT_EQ(d.value, 2.0);
  EXPECT_EQ(d.gradient[0], 1.0);
  EXPECT_EQ(d.gradient[1], -1.0);
  b.value = 3.0;
  const FUNC e = nolt::dim(a, b);
  EXPECT_EQ(e.value, 0.0);
  EXPECT_TRUE(all_zero(e.gradient));
}

TEST(AdTwoArgument, RemaindersAndTheirWholeQuotients) {
  OrderGuard order(2);
  const FUNC a = variable(1, -7.0);
  const FUNC p = variable(2, 3.0);
  const FUNC m = nolt::mod(a, p);  // -7 = -2 * 3 - 1
  EXPECT_EQ(m.value, -1.0);
  EXPECT_EQ(m.gradient[0], 1.0);
  EXPECT_EQ(m.gradient[1], 2.0);
  const FUNC q = nolt::modulo(a, p);  // -7 = -3 * 3 + 2
  EXPECT_EQ(q.value, 2.0);
  EXPECT_EQ(q.gradient[0], 1.0);
  EXPECT_EQ(q.gradient[1], 3.0);
  EXPECT_EQ(nolt::mod(7.0, p), 1.0);
  EXPECT_EQ(nolt::modulo(-7.0, p), 2.0);
  // A plain first operand carries nothing from p; a plain divisor leaves a's derivatives.
  const FUNC r = nolt::mod(variable(1, 7.5), 2.0);
  EXPECT_EQ(r.value, 1.5);
  EXPECT_EQ(r.gradient[0], 1.0);
  // A zero divisor: NaN value, no undefined conversion of the quotient.
  const FUNC z = nolt::mod(a, FUNC());
  EXPECT_TRUE(std::isnan(z.value));
  const FUNC big = nolt::mod(variable(1, 1e300), variable(2, 3.0));
  EXPECT_TRUE(std::isfinite(big.gradient[1]));
}

// r = a - n p, so dr/da = 1 and dr/dp = -n with n the whole quotient: trunc(a / p) for mod,
// floor(a / p) for modulo. In each case (a - r) / p falls a rounding short of n in double.
TEST(AdTwoArgument, RemainderDerivativesUseTheWholeQuotientWhenItRoundsShort) {
  OrderGuard order(2);
  struct Case {
    const char* name;
    bool modulo;
    double a, p, n;
  };
  const Case cases[] = {
      {"mod(10, 2.8)", false, 10.0, 2.8, 3.0},       {"mod(-10, 2.8)", false, -10.0, 2.8, -3.0},
      {"mod(9.7, -1.4)", false, 9.7, -1.4, -6.0},    {"mod(-10, -1.3)", false, -10.0, -1.3, 7.0},
      {"modulo(10, 2.8)", true, 10.0, 2.8, 3.0},     {"modulo(-10, 1.9)", true, -10.0, 1.9, -6.0},
      {"modulo(-10, -1.3)", true, -10.0, -1.3, 7.0},
  };
  for (const Case& c : cases) {
    const FUNC a = variable(1, c.a);
    FUNC p = variable(2, c.p);
    p.hessian[nolt::hessian_index(2, 2) - 1] = 1.0;
    const FUNC r = c.modulo ? nolt::modulo(a, p) : nolt::mod(a, p);
    EXPECT_EQ(r.value, c.modulo ? modulo_of(c.a, c.p) : std::fmod(c.a, c.p)) << c.name;
    EXPECT_EQ(r.gradient[0], 1.0) << c.name;
    EXPECT_EQ(r.gradient[1], -c.n) << c.name;
    EXPECT_EQ(r.hessian[nolt::hessian_index(2, 2) - 1], -c.n) << c.name;
  }
}

TEST(AdTwoArgument, NearestStepsTowardTheSignOfS) {
  OrderGuard order(2);
  const FUNC x = variable(1, 1.0);
  FUNC s;
  s.value = 5.0;
  const FUNC up = nolt::nearest(x, s);
  EXPECT_EQ(up.value, 1.0 + std::ldexp(1.0, -52));
  EXPECT_EQ(up.gradient[0], 1.0);
  s.value = -5.0;
  EXPECT_EQ(nolt::nearest(x, s).value, 1.0 - std::ldexp(1.0, -53));
  s.value = -0.0;
  EXPECT_EQ(nolt::nearest(x, s).value, 1.0 - std::ldexp(1.0, -53));
  EXPECT_EQ(nolt::nearest(x, 0.0).value, 1.0 + std::ldexp(1.0, -52));
  EXPECT_EQ(nolt::nearest(x, -0.0f).value, 1.0 - std::ldexp(1.0, -53));
  s.value = 2.0;
  EXPECT_EQ(nolt::nearest(1.0, s), 1.0 + std::ldexp(1.0, -52));
  EXPECT_EQ(nolt::nearest(1.0f, s), 1.0f + std::ldexp(1.0f, -23));
  s.value = -1e-50;  // below the float range: narrowed to -0, still negative
  EXPECT_EQ(nolt::nearest(1.0f, s), 1.0f - std::ldexp(1.0f, -24));
}

TEST(AdTwoArgument, ResultsHaveTagZero) {
  OrderGuard order(2);
  const FUNC x = variable(3, 1.5);
  EXPECT_EQ(atan2(x, x).tag, 0);
  EXPECT_EQ(nolt::dim(x, FUNC()).tag, 0);
  EXPECT_EQ(nolt::mod(x, 1.0).tag, 0);
  EXPECT_EQ(nolt::modulo(x, x).tag, 0);
  EXPECT_EQ(nolt::nearest(x, 1.0).tag, 0);
}

}  // namespace
