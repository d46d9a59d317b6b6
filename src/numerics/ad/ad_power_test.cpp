#include "numerics/ad/ad_power.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
using std::pow;

TEST(AdPower, DerivativesMatchFiniteDifferences) {
  const std::pair<double, double> base{0.5, 2.0};
  const std::pair<double, double> any{-1.5, 1.5};
  check_against_differences({
      fd_case("u ** 2.5", {base}, [](const auto& a) { return pow(a[0], 2.5); }),
      fd_case("u ** 2", {any}, [](const auto& a) { return pow(a[0], 2.0); }),
      fd_case("u ** -1.5", {base}, [](const auto& a) { return pow(a[0], -1.5); }),
      fd_case("u ** 0.5", {base}, [](const auto& a) { return pow(a[0], 0.5); }),
      fd_case("u ** 1", {any}, [](const auto& a) { return pow(a[0], 1.0); }),
      fd_case("u ** 0", {any}, [](const auto& a) { return pow(a[0], 0.0); }),
      fd_case("u ** 1.5f", {base}, [](const auto& a) { return pow(a[0], 1.5f); }),
      fd_case("u ** 3", {any}, [](const auto& a) { return pow(a[0], 3); }),
      fd_case("u ** -2", {base}, [](const auto& a) { return pow(a[0], -2); }),
      fd_case("2.5 ** v", {any}, [](const auto& a) { return pow(2.5, a[0]); }),
      fd_case("0.5f ** v", {any}, [](const auto& a) { return pow(0.5f, a[0]); }),
      fd_case("3 ** v", {any}, [](const auto& a) { return pow(3, a[0]); }),
      fd_case("u ** v", {base, any}, [](const auto& a) { return pow(a[0], a[1]); }),
  });
}

TEST(AdPower, SquareAndReciprocalOfAVariable) {
  OrderGuard order(2);
  for (const FUNC& r : {pow(variable(1, 3.0), 2.0), pow(variable(1, 3.0), 2)}) {
    EXPECT_EQ(r.value, 9.0);
    EXPECT_EQ(r.gradient[0], 6.0);
    EXPECT_EQ(r.hessian[0], 2.0);
    for (int k = 1; k < 55; ++k) EXPECT_EQ(r.hessian[k], 0.0);
  }
  const FUNC q = pow(variable(1, 2.0), -1.0);
  EXPECT_EQ(q.value, 0.5);
  EXPECT_EQ(q.gradient[0], -0.25);
  EXPECT_EQ(q.hessian[0], 0.25);
}

TEST(AdPower, ExponentsZeroAndOneComeFirst) {
  OrderGuard order(2);
  for (double x : {0.0, std::numeric_limits<double>::quiet_NaN(), 4.0}) {
    FUNC u = variable(2, x);
    u.hessian[11] = 3.0;
    for (const FUNC& r : {pow(u, 0.0), pow(u, -0.0), pow(u, 0.0f), pow(u, 0)}) {
      EXPECT_EQ(r.value, 1.0) << x;
      EXPECT_TRUE(all_zero(r.gradient)) << x;
      EXPECT_TRUE(all_zero(r.hessian)) << x;
    }
    // Exponent 1: the copy of u, before the zero-base rule; tag 0.
    const FUNC one = pow(u, 1.0);
    EXPECT_TRUE(nolt::test::close(one.value, x, 0, 0)) << x;
    EXPECT_EQ(one.gradient, u.gradient) << x;
    EXPECT_EQ(one.hessian, u.hessian) << x;
    EXPECT_EQ(one.tag, 0);
  }
}

TEST(AdPower, ZeroBase) {
  OrderGuard order(2);
  FUNC u;  // value 0 with gradient (1, 2, 0, ...) and a Hessian of its own
  u.gradient[0] = 1.0;
  u.gradient[1] = 2.0;
  u.hessian[0] = 9.0;
  for (double a : {-1.0, 0.5, 1.5, 3.0, 2.5}) {
    const FUNC r = pow(u, a);
    EXPECT_EQ(r.value, 0.0) << a;
    EXPECT_TRUE(all_zero(r.gradient)) << a;
    EXPECT_TRUE(all_zero(r.hessian)) << a;
  }
  // u^2 at u = 0: gradient 2 u grad u = 0, Hessian 2 grad u grad u^T (u's own Hessian drops).
  for (const FUNC& r : {pow(u, 2.0), pow(u, 2), pow(u, 2.0f)}) {
    EXPECT_EQ(r.value, 0.0);
    EXPECT_TRUE(all_zero(r.gradient));
    for (int k = 1; k <= 55; ++k) {
      const int i = nolt::packed_row[k - 1], j = nolt::packed_column[k - 1];
      const double expected = i == 1 && j == 1   ? 2.0
                              : i == 1 && j == 2 ? 4.0
                              : i == 2 && j == 2 ? 8.0
                                                 : 0.0;
      EXPECT_EQ(r.hessian[k - 1], expected) << k;
    }
  }
  // The square of a product through the power agrees with the product itself.
  const FUNC x1 = variable(1, 0.0);
  const FUNC x2 = variable(2, 5.0);
  const FUNC s = pow(x1 * x2, 2.0);
  const FUNC p = (x1 * x2) * (x1 * x2);
  EXPECT_EQ(s.hessian, p.hessian);
}

TEST(AdPower, InvalidOperandsGiveIeeeResults) {
  OrderGuard order(2);
  const FUNC r = pow(variable(1, -8.0), 1.0 / 3.0);
  EXPECT_TRUE(std::isnan(r.value));
  EXPECT_TRUE(std::isnan(r.gradient[0]));
  EXPECT_TRUE(std::isnan(r.hessian[0]));
  const FUNC n = pow(variable(1, -2.0), variable(2, 2.0));
  EXPECT_TRUE(std::isnan(n.value));
}

TEST(AdPower, ConstantBaseAndFuncExponent) {
  OrderGuard order(2);
  const double ln2 = std::log(2.0);
  const FUNC r = pow(2.0, variable(1, 3.0));
  EXPECT_EQ(r.value, 8.0);
  EXPECT_TRUE(nolt::test::close(r.gradient[0], 8.0 * ln2, 0.0, 1e-15));
  EXPECT_TRUE(nolt::test::close(r.hessian[0], 8.0 * ln2 * ln2, 0.0, 1e-15));
}

TEST(AdPower, FuncToAFuncAtOrderOne) {
  OrderGuard order(1);
  const FUNC r = pow(variable(1, 2.0), variable(2, 3.0));
  EXPECT_TRUE(nolt::test::close(r.value, 8.0, 0.0, 1e-15));
  EXPECT_TRUE(nolt::test::close(r.gradient[0], 12.0, 0.0, 1e-15));
  EXPECT_TRUE(nolt::test::close(r.gradient[1], 8.0 * std::log(2.0), 0.0, 1e-15));
  EXPECT_TRUE(all_zero(r.hessian));
  EXPECT_EQ(r.tag, 0);
}

}  // namespace
