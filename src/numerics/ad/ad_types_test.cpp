#include "numerics/ad/ad_types.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "numerics/ad/ad_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using ad_test::all_zero;
using ad_test::OrderGuard;

// The stop message and the console line it prints.
template <class F>
void expect_stop(F f, const std::string& message) {
  ConsoleCapture cap;
  try {
    f();
    ADD_FAILURE() << "no stop";
  } catch (const ProcessStop& s) {
    EXPECT_EQ(s.message(), message);
  }
  EXPECT_EQ(cap.text(), " " + message + "\n");
}

TEST(AdTypes, OrderFlagsDecideWhatAnIndependentVariableCarries) {
  struct Case {
    int32_t order;
    bool gradient;
    bool hessian;
  };
  const Case cases[] = {
      {0, false, false}, {3, false, false}, {-1, false, false}, {1, true, false}, {2, true, true}};
  for (const Case& c : cases) {
    OrderGuard order(c.order);
    EXPECT_EQ(gradient_on(), c.gradient) << c.order;
    EXPECT_EQ(hessian_on(), c.hessian) << c.order;
    FUNC f;
    f.hessian[7] = 9.0;  // an old derivative must be cleared
    indep_scalar(2, f, 5.0);
    EXPECT_EQ(f.value, 5.0);
    EXPECT_EQ(f.tag, 2);
    std::array<double, 10> g{};
    if (c.gradient) g[1] = 1.0;
    EXPECT_EQ(f.gradient, g) << c.order;
    EXPECT_TRUE(all_zero(f.hessian)) << c.order;
  }
}

TEST(AdTypes, ValuesOnlyBeforeAnyOrderIsSet) {
  // The test main never sets an order; each test restores values only.
  EXPECT_FALSE(gradient_on());
  EXPECT_FALSE(hessian_on());
}

TEST(AdTypes, ChangingTheOrderLeavesEarlierValuesAlone) {
  FUNC f;
  {
    OrderGuard order(2);
    indep_scalar(3, f, 1.5);
  }
  EXPECT_EQ(f.gradient[2], 1.0);
}

TEST(AdTypes, IndependentVariableNumberOutsideOneToTenStops) {
  for (int32_t k : {0, 11, -3}) {
    FUNC f;
    expect_stop([&] { indep_scalar(k, f, 1.0); }, "error in auto_deriv: indep_scalar");
  }
}

TEST(AdTypes, IndependentVectorNeedsTenElements) {
  std::vector<double> x(12, 2.0);
  for (int n : {9, 11}) {
    std::vector<FUNC> f(static_cast<size_t>(n));
    expect_stop([&] { indep_vector(f, x); }, "error in auto_deriv: indep_vector");
  }
  // An x shorter than ten would be read past its end.
  std::vector<FUNC> f(10);
  std::vector<double> short_x(9, 1.0);
  expect_stop([&] { indep_vector(f, short_x); }, "error in auto_deriv: indep_vector");
}

TEST(AdTypes, IndependentVectorNumbersItsElements) {
  OrderGuard order(2);
  Array1<FUNC> f(10);
  Array1<double> x(10);
  for (int k = 1; k <= 10; ++k) x(k) = 0.5 * k;
  indep_vector(f, x);
  for (int k = 1; k <= 10; ++k) {
    EXPECT_EQ(f(k).tag, k);
    EXPECT_EQ(f(k).value, 0.5 * k);
    for (int j = 1; j <= 10; ++j) EXPECT_EQ(f(k).gradient[j - 1], j == k ? 1.0 : 0.0);
    EXPECT_TRUE(all_zero(f(k).hessian));
  }
}

TEST(AdTypes, HessianIndexAndPackedTables) {
  struct Case {
    int32_t i, j, k;
  };
  for (const Case& c :
       {Case{1, 1, 1}, Case{1, 10, 10}, Case{2, 2, 11}, Case{3, 5, 22}, Case{10, 10, 55}}) {
    EXPECT_EQ(hessian_index(c.i, c.j), c.k) << c.i << "," << c.j;
  }
  // Row by row through the upper triangle.
  int k = 0;
  for (int32_t i = 1; i <= 10; ++i) {
    for (int32_t j = i; j <= 10; ++j) {
      EXPECT_EQ(packed_row[k], i);
      EXPECT_EQ(packed_column[k], j);
      EXPECT_EQ(hessian_index(i, j), k + 1);
      ++k;
    }
  }
  EXPECT_EQ(k, 55);
}

TEST(AdTypes, PackedOuterProductIsNotSymmetrised) {
  FUNC u, v;
  u.gradient = {1, 2, 0, 0, 0, 0, 0, 0, 0, 3};
  v.gradient = {5, 7, 0, 0, 0, 0, 0, 0, 0, 11};
  const auto p = packed_outer_product(u, v);
  EXPECT_EQ(p[hessian_index(1, 1) - 1], 5.0);
  EXPECT_EQ(p[hessian_index(1, 2) - 1], 7.0);    // u1 v2, not u2 v1 = 10
  EXPECT_EQ(p[hessian_index(2, 10) - 1], 22.0);  // u2 v10
  EXPECT_EQ(p[hessian_index(10, 10) - 1], 33.0);
  EXPECT_EQ(p[hessian_index(3, 4) - 1], 0.0);
}

TEST(AdTypes, IsTiny) {
  const double denormal_min = std::numeric_limits<double>::denorm_min();
  struct Case {
    double x;
    bool tiny;
  };
  for (const Case& c :
       {Case{0.0, true}, Case{-0.0, true}, Case{1e-310, true}, Case{-1e-310, true},
        Case{denormal_min, true}, Case{2.2250738585072014e-308, false},
        Case{-2.2250738585072014e-308, false}, Case{1.0, false}, Case{std::nan(""), false},
        Case{std::numeric_limits<double>::infinity(), false}}) {
    EXPECT_EQ(is_tiny(c.x), c.tiny) << c.x;
  }
}

// A FUNC whose every entry differs: value 0.5, gradient entry k = k, Hessian entry k = 100 + k.
FUNC numbered(int32_t tag) {
  FUNC f;
  f.value = 0.5;
  for (int k = 0; k < 10; ++k) f.gradient[k] = k + 1;
  for (int k = 0; k < 55; ++k) f.hessian[k] = 101 + k;
  f.tag = tag;
  return f;
}

TEST(AdTypes, ExtractionWholeSelectedBlockAndPairs) {
  OrderGuard order(2);
  const FUNC f = numbered(4);
  double value = 0.0;
  std::vector<double> g(10, -1.0), h(55, -1.0);
  extract_value_and_derivatives(f, value, g.data(), h.data(), 0, 0);
  EXPECT_EQ(value, 0.5);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(g[k], k + 1);
  for (int k = 0; k < 55; ++k) EXPECT_EQ(h[k], 101 + k);

  // Selected gradient components and the leading 3 x 3 block: (1,1) (1,2) (1,3) (2,2) (2,3) (3,3).
  const int32_t selected[] = {4, 1, 10};
  std::vector<double> gs(3), hb(6);
  extract_value_and_derivatives(f, value, gs.data(), hb.data(), 3, 0, 3, nullptr, selected);
  EXPECT_EQ(gs, (std::vector<double>{4, 1, 10}));
  EXPECT_EQ(hb, (std::vector<double>{101, 102, 103, 111, 112, 120}));

  // Pairs column by column: (1,2), (3,5), (10,10), and (5,3) read as its mirror (3,5).
  const int32_t pairs[] = {1, 3, 10, 5, 2, 5, 10, 3};
  std::vector<double> hp(4);
  extract_value_and_derivatives(f, value, nullptr, hp.data(), 0, 4, 7, pairs);
  EXPECT_EQ(hp, (std::vector<double>{102, 122, 155, 122}));

  // Nothing selected, no block, no pair.
  std::vector<double> untouched(3, -1.0);
  extract_value_and_derivatives(f, value, untouched.data(), untouched.data(), 0, 0, 0, nullptr,
                                selected);
  EXPECT_EQ(untouched, (std::vector<double>(3, -1.0)));
}

TEST(AdTypes, ExtractionFollowsTheOrder) {
  const FUNC f = numbered(0);
  struct Case {
    int32_t order;
    bool gradient;
    bool hessian;
  };
  for (const Case& c : {Case{0, false, false}, Case{1, true, false}, Case{2, true, true}}) {
    OrderGuard order(c.order);
    double value = 0.0;
    std::vector<double> g(10, -1.0), h(55, -1.0);
    extract_value_and_derivatives(f, value, g.data(), h.data(), 0, 0);
    EXPECT_EQ(value, 0.5);
    EXPECT_EQ(g[9], c.gradient ? 10.0 : -1.0) << c.order;
    EXPECT_EQ(h[54], c.hessian ? 155.0 : -1.0) << c.order;
  }
}

TEST(AdTypes, ExtractionIndexOutsideTheVariablesStops) {
  OrderGuard order(2);
  const FUNC f = numbered(0);
  double value = 0.0;
  std::vector<double> buffer(100);
  const int32_t bad_selected[] = {11};
  expect_stop(
      [&] {
        extract_value_and_derivatives(f, value, buffer.data(), nullptr, 1, 0, std::nullopt, nullptr,
                                      bad_selected);
      },
      "error in auto_deriv: extract_value_and_derivatives");
  const int32_t bad_pairs[] = {0, 1};
  expect_stop(
      [&] { extract_value_and_derivatives(f, value, nullptr, buffer.data(), 0, 1, 1, bad_pairs); },
      "error in auto_deriv: extract_value_and_derivatives");
  expect_stop([&] { extract_value_and_derivatives(f, value, nullptr, buffer.data(), 0, 0, 11); },
              "error in auto_deriv: extract_value_and_derivatives");
}

TEST(AdTypes, AssigningAFuncFollowsTheOrderAndClearsTheTag) {
  const FUNC source = numbered(7);
  struct Case {
    int32_t order;
    bool gradient;
    bool hessian;
  };
  for (const Case& c : {Case{0, false, false}, Case{1, true, false}, Case{2, true, true}}) {
    OrderGuard order(c.order);
    FUNC target = numbered(3);
    target.value = 9.0;
    assign_func(target, source);
    EXPECT_EQ(target.value, 0.5);
    EXPECT_EQ(target.tag, 0);
    EXPECT_EQ(target.gradient[4], c.gradient ? 5.0 : 0.0) << c.order;
    EXPECT_EQ(target.hessian[20], c.hessian ? 121.0 : 0.0) << c.order;
    // The operator is the same assignment, itself included.
    FUNC again = source;
    EXPECT_EQ(again.tag, 7);  // construction copies whole
    again = again;
    EXPECT_EQ(again.tag, 0);
    EXPECT_EQ(again.gradient[4], c.gradient ? 5.0 : 0.0) << c.order;
    EXPECT_EQ(again.hessian[20], c.hessian ? 121.0 : 0.0) << c.order;
  }
}

TEST(AdTypes, AssigningANumberMakesAConstantAndKeepsTheTag) {
  OrderGuard order(2);
  struct Case {
    const char* name;
    void (*assign)(FUNC&);
    double value;
  };
  const Case cases[] = {
      {"int", [](FUNC& f) { f = int32_t{3}; }, 3.0},
      {"double", [](FUNC& f) { f = 2.5; }, 2.5},
      {"float", [](FUNC& f) { f = 0.1f; }, static_cast<double>(0.1f)},
      {"assign_int", [](FUNC& f) { assign_int(f, -4); }, -4.0},
      {"assign_real", [](FUNC& f) { assign_real(f, 1e300); }, 1e300},
      {"assign_real4", [](FUNC& f) { assign_real4(f, 0.1f); }, static_cast<double>(0.1f)},
  };
  for (const Case& c : cases) {
    FUNC f = numbered(6);
    c.assign(f);
    EXPECT_EQ(f.value, c.value) << c.name;
    EXPECT_EQ(f.tag, 6) << c.name;
    EXPECT_TRUE(all_zero(f.gradient)) << c.name;
    EXPECT_TRUE(all_zero(f.hessian)) << c.name;
  }
}

}  // namespace
}  // namespace nolt
