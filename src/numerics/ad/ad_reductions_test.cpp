#include "numerics/ad/ad_reductions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "numerics/ad/ad_test_support.hpp"
#include "test_support.hpp"

namespace {

using nolt::FUNC;
using nolt::hessian_index;
using nolt::ad_test::all_zero;
using nolt::ad_test::check_against_differences;
using nolt::ad_test::fd_case2;
using nolt::ad_test::OrderGuard;
using nolt::ad_test::variable;

const std::pair<double, double> any{-1.5, 1.5};
const std::vector<int32_t> mask_tft{-1, 0, 1};  // true as -1 or as 1: the lowest bit counts

std::vector<FUNC> funcs(const std::vector<FUNC>& a, size_t first, size_t n) {
  return {a.begin() + first, a.begin() + first + n};
}

TEST(AdReductions, DerivativesMatchFiniteDifferences) {
  check_against_differences({
      fd_case2(
          "dot_product(func, func)", {any, any, any, any, any, any},
          [](const auto& a) { return nolt::dot_product(funcs(a, 0, 3), funcs(a, 3, 3)); },
          [](const auto& a) { return a[0] * a[3] + a[1] * a[4] + a[2] * a[5]; }),
      fd_case2(
          "dot_product(double, func)", {any, any},
          [](const auto& a) {
            return nolt::dot_product(std::vector<double>{1.5, -2.0}, funcs(a, 0, 2));
          },
          [](const auto& a) { return 1.5 * a[0] - 2.0 * a[1]; }),
      fd_case2(
          "dot_product(func, float)", {any, any},
          [](const auto& a) {
            return nolt::dot_product(funcs(a, 0, 2), std::vector<float>{0.25f, 3.0f});
          },
          [](const auto& a) { return 0.25 * a[0] + 3.0 * a[1]; }),
      fd_case2(
          "dot_product(int, func)", {any, any},
          [](const auto& a) {
            return nolt::dot_product(std::vector<int32_t>{2, -3}, funcs(a, 0, 2));
          },
          [](const auto& a) { return 2.0 * a[0] - 3.0 * a[1]; }),
      fd_case2(
          "sum with mask", {any, any, any},
          [](const auto& a) { return nolt::sum(funcs(a, 0, 3), std::nullopt, mask_tft); },
          [](const auto& a) { return a[0] + a[2]; }),
      fd_case2(
          "sum", {any, any, any}, [](const auto& a) { return nolt::sum(funcs(a, 0, 3)); },
          [](const auto& a) { return a[0] + a[1] + a[2]; }),
      fd_case2(
          "product", {any, any, any, any},
          [](const auto& a) { return nolt::product(funcs(a, 0, 4)); },
          [](const auto& a) { return a[0] * a[1] * a[2] * a[3]; }),
      fd_case2(
          "product with mask", {any, any, any},
          [](const auto& a) { return nolt::product(funcs(a, 0, 3), 1, mask_tft); },
          [](const auto& a) { return a[0] * a[2]; }),
      fd_case2(
          "product of one", {any}, [](const auto& a) { return nolt::product(funcs(a, 0, 1)); },
          [](const auto& a) { return a[0]; }),
  });
}

TEST(AdReductions, DotProductOfTwoVariablesWithThemselves) {
  OrderGuard order(2);
  const std::vector<FUNC> a{variable(1, 3.0), variable(2, 4.0)};
  const FUNC d = nolt::dot_product_func_1d_func_1d(a, a);
  EXPECT_EQ(d.value, 25.0);
  EXPECT_EQ(d.gradient[0], 6.0);
  EXPECT_EQ(d.gradient[1], 8.0);
  EXPECT_EQ(d.hessian[hessian_index(1, 1) - 1], 2.0);
  EXPECT_EQ(d.hessian[hessian_index(2, 2) - 1], 2.0);
  EXPECT_EQ(d.hessian[hessian_index(1, 2) - 1], 0.0);
  EXPECT_EQ(d.tag, 0);  // a product of x1 with x1 alone would have tag 2
  EXPECT_EQ(nolt::dot_product(std::vector<FUNC>{a[0]}, std::vector<FUNC>{a[0]}).tag, 0);
}

TEST(AdReductions, PlainWeightsOfEveryKindAndOrder) {
  OrderGuard order(2);
  const std::vector<FUNC> b{variable(1, 3.0), variable(2, 4.0)};
  const FUNC results[] = {
      nolt::dot_product(std::vector<double>{2, 3}, b),
      nolt::dot_product(b, std::vector<double>{2, 3}),
      nolt::dot_product(std::vector<float>{2, 3}, b),
      nolt::dot_product(b, std::vector<float>{2, 3}),
      nolt::dot_product(std::vector<int32_t>{2, 3}, b),
      nolt::dot_product(b, std::vector<int32_t>{2, 3}),
  };
  for (const FUNC& r : results) {
    EXPECT_EQ(r.value, 18.0);
    EXPECT_EQ(r.gradient[0], 2.0);
    EXPECT_EQ(r.gradient[1], 3.0);
    EXPECT_TRUE(all_zero(r.hessian));
  }
  // A float weight is its own value widened, not the double it was written as.
  const FUNC w = nolt::dot_product(std::vector<float>{0.1f}, std::vector<FUNC>{variable(1, 1.0)});
  EXPECT_EQ(w.value, static_cast<double>(0.1f));
  EXPECT_EQ(w.gradient[0], static_cast<double>(0.1f));
  // A longer plain vector is fine: only the FUNC vector's length counts.
  EXPECT_EQ(nolt::dot_product(b, std::vector<double>{1, 1, 99}).value, 7.0);
}

TEST(AdReductions, SumMaskAndDimension) {
  OrderGuard order(2);
  const std::vector<FUNC> a{variable(1, 3.0), variable(2, 4.0)};
  const std::vector<int32_t> first_only{-1, 0};
  const FUNC s = nolt::sum_func_1d(a, std::nullopt, first_only);
  EXPECT_EQ(s.value, 3.0);
  EXPECT_EQ(s.gradient[0], 1.0);
  EXPECT_EQ(s.gradient[1], 0.0);
  for (std::optional<int32_t> dim :
       {std::optional<int32_t>{}, std::optional<int32_t>{1}, std::optional<int32_t>{5}}) {
    const FUNC t = nolt::sum(a, dim);
    EXPECT_EQ(t.value, 7.0);
    EXPECT_EQ(t.gradient[0], 1.0);
    EXPECT_EQ(t.gradient[1], 1.0);
  }
  const std::vector<int32_t> even_only{2, 2};  // lowest bit clear: false
  EXPECT_EQ(nolt::sum(a, 1, even_only).value, 0.0);
}

// Below order 2 the Hessians stay 0 and at order 0 the gradients too, whatever the elements
// carry; the values are those of order 2.
TEST(AdReductions, LowerOrdersLeaveTheirDerivativesAtZero) {
  std::vector<FUNC> a;
  {
    OrderGuard full(2);
    a = {variable(1, 3.0), variable(2, 4.0)};
    a[0].hessian[0] = 0.5;
    a[1].hessian[2] = -1.5;
  }
  const std::vector<int32_t> first_only{-1, 0};
  const auto reductions = [&] {
    return std::vector<std::pair<std::string, FUNC>>{
        {"func func", nolt::dot_product(a, a)},
        {"double func", nolt::dot_product(std::vector<double>{2, 3}, a)},
        {"func double", nolt::dot_product(a, std::vector<double>{2, 3})},
        {"float func", nolt::dot_product(std::vector<float>{2, 3}, a)},
        {"func float", nolt::dot_product(a, std::vector<float>{2, 3})},
        {"int func", nolt::dot_product(std::vector<int32_t>{2, 3}, a)},
        {"func int", nolt::dot_product(a, std::vector<int32_t>{2, 3})},
        {"sum", nolt::sum(a)},
        {"sum with mask", nolt::sum(a, 1, first_only)},
    };
  };
  std::vector<std::pair<std::string, FUNC>> full;
  {
    OrderGuard order(2);
    full = reductions();
  }
  for (const int order_given : {0, 1}) {
    OrderGuard order(order_given);
    const auto lower = reductions();
    for (size_t r = 0; r < lower.size(); ++r) {
      const std::string what = lower[r].first + ", order " + std::to_string(order_given);
      EXPECT_EQ(lower[r].second.value, full[r].second.value) << what;
      EXPECT_FALSE(all_zero(full[r].second.gradient)) << what;
      EXPECT_FALSE(all_zero(full[r].second.hessian)) << what;
      EXPECT_TRUE(all_zero(lower[r].second.hessian)) << what;
      if (order_given == 0) {
        EXPECT_TRUE(all_zero(lower[r].second.gradient)) << what;
      } else {
        EXPECT_EQ(lower[r].second.gradient, full[r].second.gradient) << what;
      }
    }
  }
}

TEST(AdReductions, EmptyVectors) {
  OrderGuard order(2);
  const std::vector<FUNC> none;
  for (const FUNC& r : {nolt::dot_product(none, std::vector<double>{}),
                        nolt::dot_product(std::vector<int32_t>{}, none), nolt::sum(none),
                        nolt::dot_product(none, none)}) {
    EXPECT_EQ(r.value, 0.0);
    EXPECT_TRUE(all_zero(r.gradient));
    EXPECT_TRUE(all_zero(r.hessian));
  }
  const FUNC p = nolt::product(none);
  EXPECT_EQ(p.value, 1.0);
  EXPECT_TRUE(all_zero(p.gradient));
}

TEST(AdReductions, ProductThroughZeroFactors) {
  OrderGuard order(2);
  FUNC x = variable(1, 3.0);
  const FUNC y = variable(2, 5.0);
  const FUNC p = nolt::product_func_1d(std::vector<FUNC>{x, y});
  EXPECT_EQ(p.value, 15.0);
  EXPECT_EQ(p.gradient[0], 5.0);
  EXPECT_EQ(p.gradient[1], 3.0);
  for (int k = 1; k <= 55; ++k) EXPECT_EQ(p.hessian[k - 1], k == 2 ? 1.0 : 0.0) << k;

  x.value = 0.0;
  const FUNC z = nolt::product(std::vector<FUNC>{x, y});
  EXPECT_EQ(z.value, 0.0);
  EXPECT_EQ(z.gradient[0], 5.0);
  EXPECT_EQ(z.gradient[1], 0.0);
  EXPECT_EQ(z.hessian[1], 1.0);

  const FUNC twice = nolt::product(std::vector<FUNC>{variable(1, 3.0), variable(1, 3.0)});
  EXPECT_EQ(twice.value, 9.0);
  EXPECT_EQ(twice.gradient[0], 6.0);
  EXPECT_EQ(twice.hessian[0], 2.0);

  // A single element passes its own Hessian through; a mask keeps the first element alone.
  FUNC w = variable(1, 4.0);
  w.hessian[3] = 0.5;
  w.tag = 1;
  const FUNC one = nolt::product(std::vector<FUNC>{w});
  EXPECT_EQ(one.value, 4.0);
  EXPECT_EQ(one.gradient, w.gradient);
  EXPECT_EQ(one.hessian, w.hessian);
  EXPECT_EQ(one.tag, 0);
  const FUNC masked =
      nolt::product(std::vector<FUNC>{w, y}, std::nullopt, std::vector<int32_t>{1, 0});
  EXPECT_EQ(masked.value, 4.0);
  EXPECT_EQ(masked.gradient, w.gradient);
  EXPECT_EQ(masked.hessian, w.hessian);
  const FUNC nothing = nolt::product(std::vector<FUNC>{w, y}, 1, std::vector<int32_t>{0, 0});
  EXPECT_EQ(nothing.value, 1.0);
  EXPECT_TRUE(all_zero(nothing.hessian));
}

TEST(AdReductions, StridedOperandsAreReadInPlace) {
  OrderGuard order(2);
  nolt::Array2<FUNC> m(2, 3);
  for (int j = 1; j <= 3; ++j) {
    m(1, j) = variable(j, 1.0 + j);
    m(2, j) = variable(j + 3, 10.0 * j);
  }
  const nolt::FuncMatrix view(m);
  const std::vector<FUNC> row2{m(2, 1), m(2, 2), m(2, 3)};
  const FUNC strided = nolt::sum(view.row(2));
  const FUNC contiguous = nolt::sum(row2);
  EXPECT_EQ(strided.value, contiguous.value);
  EXPECT_EQ(strided.gradient, contiguous.gradient);
  const FUNC d1 = nolt::dot_product(view.row(1), view.row(2));
  const FUNC d2 = nolt::dot_product(std::vector<FUNC>{m(1, 1), m(1, 2), m(1, 3)}, row2);
  EXPECT_EQ(d1.value, d2.value);
  EXPECT_EQ(d1.hessian, d2.hessian);
}

TEST(AdReductions, ShortOperandsStop) {
  const std::vector<FUNC> a(3);
  struct Case {
    std::string message;
    void (*call)(const std::vector<FUNC>&);
  };
  const Case cases[] = {
      {"error in auto_deriv: dot_product_func_1d_func_1d",
       [](const std::vector<FUNC>& v) { nolt::dot_product(v, std::vector<FUNC>(2)); }},
      {"error in auto_deriv: dot_product_func_1d_real_1d",
       [](const std::vector<FUNC>& v) { nolt::dot_product(v, std::vector<double>(2)); }},
      {"error in auto_deriv: dot_product_int_1d_func_1d",
       [](const std::vector<FUNC>& v) { nolt::dot_product(std::vector<int32_t>(1), v); }},
      {"error in auto_deriv: sum_func_1d",
       [](const std::vector<FUNC>& v) { nolt::sum(v, 1, std::vector<int32_t>(2, 1)); }},
      {"error in auto_deriv: product_func_1d",
       [](const std::vector<FUNC>& v) { nolt::product(v, 1, std::vector<int32_t>(2, 1)); }},
  };
  for (const Case& c : cases) {
    nolt::ConsoleCapture cap;
    try {
      c.call(a);
      ADD_FAILURE() << "no stop for " << c.message;
    } catch (const nolt::ProcessStop& s) {
      EXPECT_EQ(s.message(), c.message);
    }
    EXPECT_EQ(cap.text(), " " + c.message + "\n");
  }
}

}  // namespace
