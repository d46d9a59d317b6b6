#include "numerics/ad/ad_elementary.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "numerics/ad/ad_operators.hpp"
#include "numerics/ad/ad_test_support.hpp"
#include "test_support.hpp"

namespace {

using nolt::FUNC;
using nolt::hessian_index;
using nolt::ad_test::all_zero;
using nolt::ad_test::check_against_differences;
using nolt::ad_test::fd_case;
using nolt::ad_test::OrderGuard;
using nolt::ad_test::variable;
using std::abs, std::acos, std::asin, std::atan, std::cos, std::cosh, std::exp, std::log,
    std::log10, std::sin, std::sinh, std::sqrt, std::tan, std::tanh;

TEST(AdElementary, DerivativesMatchFiniteDifferences) {
  const std::pair<double, double> any{-1.5, 1.5};
  const std::pair<double, double> positive{0.4, 3.0};
  const std::pair<double, double> inside{-0.8, 0.8};
  check_against_differences({
      fd_case("abs below 0", {{-2.0, -0.3}}, [](const auto& a) { return abs(a[0]); }),
      fd_case("abs above 0", {{0.3, 2.0}}, [](const auto& a) { return abs(a[0]); }),
      fd_case("acos", {inside}, [](const auto& a) { return acos(a[0]); }),
      fd_case("asin", {inside}, [](const auto& a) { return asin(a[0]); }),
      fd_case("atan", {{-3.0, 3.0}}, [](const auto& a) { return atan(a[0]); }),
      fd_case("cos", {{-3.0, 3.0}}, [](const auto& a) { return cos(a[0]); }),
      fd_case("cosh", {any}, [](const auto& a) { return cosh(a[0]); }),
      fd_case("exp", {any}, [](const auto& a) { return exp(a[0]); }),
      fd_case("log", {positive}, [](const auto& a) { return log(a[0]); }),
      fd_case("log10", {positive}, [](const auto& a) { return log10(a[0]); }),
      fd_case("sin", {{-3.0, 3.0}}, [](const auto& a) { return sin(a[0]); }),
      fd_case("sinh", {any}, [](const auto& a) { return sinh(a[0]); }),
      fd_case("sqrt", {positive}, [](const auto& a) { return sqrt(a[0]); }),
      fd_case("tan", {{-1.0, 1.0}}, [](const auto& a) { return tan(a[0]); }),
      fd_case("tanh", {any}, [](const auto& a) { return tanh(a[0]); }),
      // Compositions carry a non-zero Hessian into each rule.
      fd_case("exp(sin u * v)", {any, any}, [](const auto& a) { return exp(sin(a[0]) * a[1]); }),
      fd_case("sqrt(u * u + 1) / cosh v", {any, any},
              [](const auto& a) { return sqrt(a[0] * a[0] + 1.0) / cosh(a[1]); }),
  });
}

TEST(AdElementary, MemberNamesAreTheSameFunctions) {
  OrderGuard order(2);
  FUNC x = variable(3, 0.3);
  x.hessian[5] = 0.7;
  struct Case {
    const char* name;
    FUNC member;
    FUNC generic;
  };
  const Case cases[] = {
      {"abs", nolt::abs_func(x), nolt::abs(x)},       {"acos", nolt::acos_func(x), nolt::acos(x)},
      {"asin", nolt::asin_func(x), nolt::asin(x)},    {"atan", nolt::atan_func(x), nolt::atan(x)},
      {"cos", nolt::cos_func(x), nolt::cos(x)},       {"cosh", nolt::cosh_func(x), nolt::cosh(x)},
      {"exp", nolt::exp_func(x), nolt::exp(x)},       {"log", nolt::log_func(x), nolt::log(x)},
      {"log10", nolt::log10_func(x), nolt::log10(x)}, {"sin", nolt::sin_func(x), nolt::sin(x)},
      {"sinh", nolt::sinh_func(x), nolt::sinh(x)},    {"sqrt", nolt::sqrt_func(x), nolt::sqrt(x)},
      {"tan", nolt::tan_func(x), nolt::tan(x)},       {"tanh", nolt::tanh_func(x), nolt::tanh(x)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.member.value, c.generic.value) << c.name;
    EXPECT_EQ(c.member.gradient, c.generic.gradient) << c.name;
    EXPECT_EQ(c.member.hessian, c.generic.hessian) << c.name;
    // The argument's tag 3 is never carried.
    EXPECT_EQ(c.member.tag, 0) << c.name;
  }
}

TEST(AdElementary, KnownValuesAtIndependentVariables) {
  OrderGuard order(2);
  const double ln10 = std::log(10.0);
  const FUNC e = exp(variable(1, 0.0));
  EXPECT_EQ(e.value, 1.0);
  EXPECT_EQ(e.gradient[0], 1.0);
  EXPECT_EQ(e.hessian[0], 1.0);
  for (int k = 1; k < 10; ++k) EXPECT_EQ(e.gradient[k], 0.0);
  for (int k = 1; k < 55; ++k) EXPECT_EQ(e.hessian[k], 0.0);

  const FUNC l = log10(variable(1, 10.0));
  EXPECT_TRUE(nolt::test::close(l.value, 1.0, 0.0, 4e-16));
  EXPECT_TRUE(nolt::test::close(l.gradient[0], 1.0 / (10.0 * ln10), 0.0, 1e-15));
  EXPECT_TRUE(nolt::test::close(l.hessian[0], -1.0 / (100.0 * ln10), 0.0, 1e-15));

  const FUNC s = sqrt(variable(2, 4.0));
  EXPECT_EQ(s.value, 2.0);
  EXPECT_EQ(s.gradient[1], 0.25);
  EXPECT_EQ(s.hessian[10], -0.03125);  // entry (2, 2)

  const FUNC t = tan(variable(1, 0.0));
  EXPECT_EQ(t.value, 0.0);
  EXPECT_EQ(t.gradient[0], 1.0);
  EXPECT_EQ(t.hessian[0], 0.0);
}

TEST(AdElementary, AbsKeepsTheSignOfDerivativesAtZero) {
  OrderGuard order(2);
  for (double zero : {0.0, -0.0}) {
    FUNC x = variable(1, zero);
    x.hessian[0] = 5.0;
    const FUNC r = abs(x);
    EXPECT_EQ(std::signbit(r.value), std::signbit(zero));
    EXPECT_EQ(r.gradient[0], 1.0);
    EXPECT_EQ(r.hessian[0], 5.0);
  }
  FUNC y = variable(1, -2.0);
  y.hessian[3] = 4.0;
  const FUNC r = abs(y);
  EXPECT_EQ(r.value, 2.0);
  EXPECT_EQ(r.gradient[0], -1.0);
  EXPECT_EQ(r.hessian[3], -4.0);
}

TEST(AdElementary, SingularPointsReturnIeeeResults) {
  OrderGuard order(2);
  const FUNC s = sqrt(variable(1, 0.0));
  EXPECT_EQ(s.value, 0.0);
  EXPECT_TRUE(std::isinf(s.gradient[0]));
  EXPECT_TRUE(std::isnan(s.gradient[1]));  // 0.5 / 0 times 0
  const FUNC l = log(variable(1, 0.0));
  EXPECT_TRUE(std::isinf(l.value) && l.value < 0);
  EXPECT_TRUE(std::isnan(log(variable(1, -1.0)).value));
  EXPECT_TRUE(std::isinf(acos(variable(1, 1.0)).gradient[0]));
}

}  // namespace
