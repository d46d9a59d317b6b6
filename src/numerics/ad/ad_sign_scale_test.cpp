#include "numerics/ad/ad_sign_scale.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "numerics/ad/ad_test_support.hpp"
#include "test_support.hpp"

namespace {

using nolt::FUNC;
using nolt::ad_test::all_zero;
using nolt::ad_test::check_against_differences;
using nolt::ad_test::fd_case2;
using nolt::ad_test::OrderGuard;
using nolt::ad_test::variable;

double transfer(double a, double b) { return b < 0 ? -std::fabs(a) : std::fabs(a); }

TEST(AdSignScale, DerivativesMatchFiniteDifferences) {
  const std::pair<double, double> neg{-2.0, -0.3}, pos{0.3, 2.0};
  check_against_differences({
      fd_case2(
          "sign(-, +)", {neg, pos}, [](const auto& a) { return nolt::sign(a[0], a[1]); },
          [](const auto& a) { return transfer(a[0], a[1]); }),
      fd_case2(
          "sign(+, -)", {pos, neg}, [](const auto& a) { return nolt::sign(a[0], a[1]); },
          [](const auto& a) { return transfer(a[0], a[1]); }),
      fd_case2(
          "sign(-, -0.5)", {neg}, [](const auto& a) { return nolt::sign(a[0], -0.5); },
          [](const auto& a) { return transfer(a[0], -0.5); }),
      fd_case2(
          "sign(+, 2)", {pos}, [](const auto& a) { return nolt::sign(a[0], 2.0); },
          [](const auto& a) { return transfer(a[0], 2.0); }),
      fd_case2(
          "scale(u, 3)", {{-2.0, 2.0}}, [](const auto& a) { return nolt::scale(a[0], 3); },
          [](const auto& a) { return std::ldexp(a[0], 3); }),
      fd_case2(
          "scale(u, -2)", {{-2.0, 2.0}}, [](const auto& a) { return nolt::scale(a[0], -2); },
          [](const auto& a) { return std::ldexp(a[0], -2); }),
  });
}

TEST(AdSignScale, SignTransfer) {
  OrderGuard order(2);
  FUNC b;
  struct Case {
    double a, b, value, gradient;
  };
  const Case cases[] = {
      {-3.0, 2.0, 3.0, -1.0},
      {-3.0, -2.0, -3.0, 1.0},
      {3.0, -0.0, 3.0, 1.0},  // -0 is not below 0
      {3.0, std::numeric_limits<double>::quiet_NaN(), 3.0, 1.0},
      {0.0, -1.0, -0.0, -1.0},
  };
  for (const Case& c : cases) {
    b.value = c.b;
    const FUNC a = variable(1, c.a);
    for (const FUNC& r : {nolt::sign_func_func(a, b), nolt::sign_func_real(a, c.b)}) {
      EXPECT_EQ(r.value, c.value) << c.a << " " << c.b;
      EXPECT_EQ(std::signbit(r.value), std::signbit(c.value)) << c.a << " " << c.b;
      EXPECT_EQ(r.gradient[0], c.gradient) << c.a << " " << c.b;
      EXPECT_TRUE(all_zero(r.hessian));
      EXPECT_EQ(r.tag, 0);
    }
  }
  for (double bv : {0.0, 4.0}) {
    b.value = bv;
    EXPECT_EQ(nolt::sign(-2.5, b), 2.5);
  }
  b.value = -1.0;
  EXPECT_EQ(nolt::sign(-2.5, b), -2.5);
  EXPECT_EQ(nolt::sign(2.5, b), -2.5);
}

TEST(AdSignScale, ScaleByPowersOfTwo) {
  OrderGuard order(2);
  FUNC x = variable(1, 1.5);
  x.hessian[0] = 3.0;
  const FUNC up = nolt::scale(x, 3);
  EXPECT_EQ(up.value, 12.0);
  EXPECT_EQ(up.gradient[0], 8.0);
  EXPECT_EQ(up.hessian[0], 24.0);
  const FUNC down = nolt::scale(x, -1);
  EXPECT_EQ(down.value, 0.75);
  EXPECT_EQ(down.gradient[0], 0.5);
  EXPECT_EQ(nolt::scale(x, 2000).value, std::numeric_limits<double>::infinity());
}

}  // namespace
