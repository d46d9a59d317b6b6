#include "numerics/ad/ad_operators.hpp"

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

// Operand ranges: any value, and one kept away from 0 for divisors.
const std::pair<double, double> any{-2.0, 2.0};
const std::pair<double, double> away{0.6, 2.5};

TEST(AdOperators, DerivativesMatchFiniteDifferences) {
  check_against_differences({
      fd_case(
          "+u", {any}, [](const auto& a) { return +a[0]; }, true),
      fd_case("-u", {any}, [](const auto& a) { return -a[0]; }),
      fd_case("u + v", {any, any}, [](const auto& a) { return a[0] + a[1]; }),
      fd_case(
          "2.5 + u", {any}, [](const auto& a) { return 2.5 + a[0]; }, true),
      fd_case(
          "2.5f + u", {any}, [](const auto& a) { return 2.5f + a[0]; }, true),
      fd_case(
          "3 + u", {any}, [](const auto& a) { return 3 + a[0]; }, true),
      fd_case(
          "u + 2.5", {any}, [](const auto& a) { return a[0] + 2.5; }, true),
      fd_case(
          "u + 2.5f", {any}, [](const auto& a) { return a[0] + 2.5f; }, true),
      fd_case(
          "u + 3", {any}, [](const auto& a) { return a[0] + 3; }, true),
      fd_case("u - v", {any, any}, [](const auto& a) { return a[0] - a[1]; }),
      fd_case("2.5 - u", {any}, [](const auto& a) { return 2.5 - a[0]; }),
      fd_case("2.5f - u", {any}, [](const auto& a) { return 2.5f - a[0]; }),
      fd_case("3 - u", {any}, [](const auto& a) { return 3 - a[0]; }),
      fd_case(
          "u - 2.5", {any}, [](const auto& a) { return a[0] - 2.5; }, true),
      fd_case(
          "u - 2.5f", {any}, [](const auto& a) { return a[0] - 2.5f; }, true),
      fd_case(
          "u - 3", {any}, [](const auto& a) { return a[0] - 3; }, true),
      fd_case("u * v", {any, any}, [](const auto& a) { return a[0] * a[1]; }),
      fd_case("u * u", {any}, [](const auto& a) { return a[0] * a[0]; }),
      fd_case("-1.5 * u", {any}, [](const auto& a) { return -1.5 * a[0]; }),
      fd_case("1.5f * u", {any}, [](const auto& a) { return 1.5f * a[0]; }),
      fd_case("-3 * u", {any}, [](const auto& a) { return -3 * a[0]; }),
      fd_case("u * 1.5", {any}, [](const auto& a) { return a[0] * 1.5; }),
      fd_case("u * -1.5f", {any}, [](const auto& a) { return a[0] * -1.5f; }),
      fd_case("u * 3", {any}, [](const auto& a) { return a[0] * 3; }),
      fd_case("u / 0.7", {any}, [](const auto& a) { return a[0] / 0.7; }),
      fd_case("u / 0.7f", {any}, [](const auto& a) { return a[0] / 0.7f; }),
      fd_case("u / -3", {any}, [](const auto& a) { return a[0] / -3; }),
      fd_case("2.5 / v", {away}, [](const auto& a) { return 2.5 / a[0]; }),
      fd_case("2.5f / v", {away}, [](const auto& a) { return 2.5f / a[0]; }),
      fd_case("-3 / v", {away}, [](const auto& a) { return -3 / a[0]; }),
      fd_case("u / v", {any, away}, [](const auto& a) { return a[0] / a[1]; }),
      fd_case("(u * v - w) / (v + 3)", {any, any, away},
              [](const auto& a) { return (a[0] * a[1] - a[2]) / (a[1] + 3); }),
  });
}

TEST(AdOperators, ProductOfTwoVariables) {
  OrderGuard order(2);
  const FUNC x1 = variable(1, 3.0);
  const FUNC x2 = variable(2, 4.0);
  const FUNC p = x1 * x2;
  EXPECT_EQ(p.value, 12.0);
  EXPECT_EQ(p.gradient, (std::array<double, 10>{4, 3, 0, 0, 0, 0, 0, 0, 0, 0}));
  for (int k = 1; k <= 55; ++k) EXPECT_EQ(p.hessian[k - 1], k == 2 ? 1.0 : 0.0) << k;
  const FUNC s = x1 * x1;
  EXPECT_EQ(s.hessian[hessian_index(1, 1) - 1], 2.0);
}

TEST(AdOperators, ReciprocalOfAVariable) {
  OrderGuard order(2);
  const FUNC r = 1.0 / variable(1, 2.0);
  EXPECT_EQ(r.value, 0.5);
  EXPECT_EQ(r.gradient[0], -0.25);
  EXPECT_EQ(r.hessian[0], 0.25);
}

TEST(AdOperators, TagRules) {
  OrderGuard order(2);
  const FUNC x1 = variable(1, 3.0);
  const FUNC x2 = variable(2, 4.0);
  struct Case {
    const char* name;
    FUNC result;
    int32_t tag;
  };
  const Case cases[] = {
      {"x1 * x1", x1 * x1, 2},
      {"x1 * x2", x1 * x2, 0},
      {"(x1 * x1) * x1", (x1 * x1) * x1, 0},
      {"(x1 + x2) * (x1 - x2)", (x1 + x2) * (x1 - x2), 1},
      {"x1 + 1.0", x1 + 1.0, 1},
      {"2 + x2", 2 + x2, 2},
      {"x2 - 0.5f", x2 - 0.5f, 2},
      {"+x1", +x1, 1},
      {"x1 + x1", x1 + x1, 0},
      {"x1 - x1", x1 - x1, 0},
      {"-x1", -x1, 0},
      {"1 - x1", 1 - x1, 0},
      {"2.0 * x1", 2.0 * x1, 0},
      {"x1 / 2", x1 / 2, 0},
      {"3.0 / x1", 3.0 / x1, 0},
      {"x1 / x2", x1 / x2, 0},
      {"(x1 + x2) / x2", (x1 + x2) / x2, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result.tag, c.tag) << c.name;
}

TEST(AdOperators, CopiesKeepTheOperandWholeUnderEveryOrder) {
  FUNC u;
  u.value = 1.0;
  u.gradient[3] = 2.0;
  u.hessian[9] = 3.0;
  u.tag = 8;
  for (int32_t o : {0, 1, 2}) {
    OrderGuard order(o);
    for (const FUNC& r : {2.0 + u, u - 2, +u, u + 1.5f}) {
      EXPECT_EQ(r.gradient[3], 2.0) << o;
      EXPECT_EQ(r.hessian[9], 3.0) << o;
      EXPECT_EQ(r.tag, 8) << o;
    }
  }
}

TEST(AdOperators, DivisionByANumberMultipliesByItsReciprocal) {
  OrderGuard order(2);
  FUNC u;
  u.value = 5.0;
  // 5 / 3 and 5 * (1 / 3) differ in the last bit.
  EXPECT_EQ((u / 3.0).value, 5.0 * (1.0 / 3.0));
  EXPECT_NE((u / 3.0).value, 5.0 / 3.0);
  EXPECT_EQ((u / 3).value, 5.0 * (1.0 / 3.0));
  EXPECT_EQ((u / 4.0).value, 1.25);
}

TEST(AdOperators, DivisionByZeroGivesIeeeResults) {
  OrderGuard order(2);
  const FUNC x = variable(1, 2.0);
  const FUNC q = x / 0.0;
  EXPECT_TRUE(std::isinf(q.value));
  EXPECT_TRUE(std::isinf(q.gradient[0]));
  EXPECT_TRUE(std::isnan(q.gradient[1]));  // 0 * infinity
  FUNC zero;
  EXPECT_TRUE(std::isnan((zero / 0.0).value));
}

TEST(AdOperators, NegationFlipsTheSignOfZero) {
  OrderGuard order(2);
  const FUNC n = -variable(1, 0.0);
  EXPECT_TRUE(std::signbit(n.value));
  EXPECT_TRUE(std::signbit(n.gradient[1]));
  EXPECT_TRUE(std::signbit(n.hessian[0]));
}

TEST(AdOperators, ComparisonsLookAtValuesOnly) {
  FUNC a, b;
  a.value = 1.0;
  a.gradient[0] = 1.0;
  b.value = 1.0;
  b.gradient[0] = -7.0;
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a != b);
  EXPECT_TRUE(a <= b);
  EXPECT_FALSE(a < b);

  FUNC two;
  two.value = 2.0;
  // (FUNC, FUNC), (FUNC, float), (FUNC, int), (FUNC, double) and the mirrored forms.
  EXPECT_TRUE(a < two);
  EXPECT_TRUE(two > 1.5f);
  EXPECT_TRUE(two >= 2);
  EXPECT_TRUE(two != 2.5);
  EXPECT_TRUE(1.5f < two);
  EXPECT_TRUE(2 == two);
  EXPECT_TRUE(3.0 > two);
  EXPECT_TRUE(2.0 <= two);
  // The float is widened, not rounded to the double 0.1.
  FUNC tenth;
  tenth.value = 0.1;
  EXPECT_TRUE(tenth < 0.1f);
  EXPECT_FALSE(tenth == 0.1f);

  FUNC nan;
  nan.value = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(nan < a);
  EXPECT_FALSE(nan <= a);
  EXPECT_FALSE(nan > 1.0);
  EXPECT_FALSE(1 >= nan);
  EXPECT_FALSE(nan == nan);
  EXPECT_TRUE(nan != nan);
  EXPECT_TRUE(0.5f != nan);
}

TEST(AdOperators, OrderOneAndZeroOnProducts) {
  FUNC u, v;
  u.value = 2.0;
  u.gradient[0] = 1.0;
  u.hessian[0] = 1.0;
  v.value = 3.0;
  v.gradient[1] = 1.0;
  v.hessian[11] = 1.0;
  {
    OrderGuard order(1);
    EXPECT_TRUE(all_zero((u + v).hessian));
    EXPECT_TRUE(all_zero((u * v).hessian));
    EXPECT_EQ((u * v).gradient[0], 3.0);
  }
  {
    OrderGuard order(0);
    const FUNC p = u * v;
    EXPECT_EQ(p.value, 6.0);
    EXPECT_TRUE(all_zero(p.gradient));
    EXPECT_TRUE(all_zero(p.hessian));
  }
}

}  // namespace
