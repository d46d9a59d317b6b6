#include "numerics/ad/ad_maxmin.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "numerics/ad/ad_test_support.hpp"
#include "test_support.hpp"

namespace {

using nolt::FUNC;
using nolt::ad_test::all_zero;
using nolt::ad_test::check_against_differences;
using nolt::ad_test::fd_case2;
using nolt::ad_test::OrderGuard;
using nolt::ad_test::variable;

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// A FUNC with the given value whose gradient entry k marks it.
FUNC marked(double value, int k) {
  FUNC f;
  f.value = value;
  f.gradient[k - 1] = 1.0;
  f.hessian[k - 1] = 2.0;
  f.tag = k;
  return f;
}
int mark(const FUNC& f) {
  for (int k = 0; k < 10; ++k) {
    if (f.gradient[k] != 0.0) return k + 1;
  }
  return 0;
}
std::vector<FUNC> values(std::initializer_list<double> v) {
  std::vector<FUNC> f;
  int k = 1;
  for (double x : v) f.push_back(marked(x, k++));
  return f;
}

TEST(AdMaxMin, DerivativesMatchFiniteDifferencesAwayFromTies) {
  const std::pair<double, double> low{-2.0, -0.5}, mid{-0.3, 0.3}, high{0.5, 2.0};
  check_against_differences({
      fd_case2(
          "max(low, high)", {low, high}, [](const auto& a) { return nolt::max(a[0], a[1]); },
          [](const auto& a) { return std::fmax(a[0], a[1]); }),
      fd_case2(
          "max(high, 0.1)", {high}, [](const auto& a) { return nolt::max(a[0], 0.1); },
          [](const auto& a) { return std::fmax(a[0], 0.1); }),
      fd_case2(
          "max(1.0f, low)", {low}, [](const auto& a) { return nolt::max(1.0f, a[0]); },
          [](const auto&) { return 1.0; }),
      fd_case2(
          "max(mid, low, high)", {mid, low, high},
          [](const auto& a) { return nolt::max(a[0], a[1], a[2]); },
          [](const auto& a) { return std::fmax(a[0], std::fmax(a[1], a[2])); }),
      fd_case2(
          "min(low, high)", {low, high}, [](const auto& a) { return nolt::min(a[0], a[1]); },
          [](const auto& a) { return std::fmin(a[0], a[1]); }),
      fd_case2(
          "min(0.1, low)", {low}, [](const auto& a) { return nolt::min(0.1, a[0]); },
          [](const auto& a) { return std::fmin(a[0], 0.1); }),
      fd_case2(
          "min(high, 0.25f)", {high}, [](const auto& a) { return nolt::min(a[0], 0.25f); },
          [](const auto&) { return 0.25; }),
      fd_case2(
          "min(high, mid, low)", {high, mid, low},
          [](const auto& a) { return nolt::min(a[0], a[1], a[2]); },
          [](const auto& a) { return std::fmin(a[0], std::fmin(a[1], a[2])); }),
      fd_case2(
          "maxval", {low, high, mid},
          [](const auto& a) { return nolt::maxval(std::vector<FUNC>(a.begin(), a.end())); },
          [](const auto& a) { return a[1]; }),
      fd_case2(
          "minval with mask", {low, high, mid},
          [](const auto& a) {
            return nolt::minval(std::vector<FUNC>(a.begin(), a.end()), 1,
                                std::vector<int32_t>{0, -1, -1});
          },
          [](const auto& a) { return a[2]; }),
  });
}

TEST(AdMaxMin, TiesAndNaNs) {
  OrderGuard order(2);
  const FUNC a = marked(1.0, 1), b = marked(1.0, 2), n = marked(nan, 3);
  EXPECT_EQ(mark(nolt::max(a, b)), 1);
  EXPECT_EQ(mark(nolt::min(a, b)), 2);
  EXPECT_EQ(mark(nolt::max_func_real(a, 1.0)), 1);
  EXPECT_EQ(mark(nolt::max_real_func(1.0, a)), 1);
  EXPECT_EQ(mark(nolt::min_func_real(a, 1.0)), 0);  // the constant wins a tie
  EXPECT_EQ(mark(nolt::min_real_func(1.0, a)), 0);
  EXPECT_EQ(nolt::min_real_func(1.0, a).value, 1.0);
  EXPECT_EQ(mark(nolt::max(a, n)), 3);
  EXPECT_EQ(mark(nolt::max(n, a)), 1);
  const FUNC c = nolt::max_func_real(n, 2.0);
  EXPECT_EQ(c.value, 2.0);
  EXPECT_TRUE(all_zero(c.gradient));
  // min with a NaN: neither test holds, so the default FUNC.
  const FUNC d = nolt::min(a, n);
  EXPECT_EQ(d.value, 0.0);
  EXPECT_TRUE(all_zero(d.gradient));
  const FUNC u = marked(1.0, 1), v = marked(1.0, 2), w = marked(1.0, 3);
  EXPECT_EQ(mark(nolt::max(u, v, w)), 1);
  EXPECT_EQ(mark(nolt::min(u, v, w)), 3);
}

TEST(AdMaxMin, SelectionCopiesUnderTheOrderWithTagZero) {
  const FUNC a = marked(5.0, 4);
  struct Case {
    int32_t order;
    bool gradient, hessian;
  };
  for (const Case& c : {Case{0, false, false}, Case{1, true, false}, Case{2, true, true}}) {
    OrderGuard order(c.order);
    for (const FUNC& r : {nolt::max(a, 1.0), nolt::min(a, 9.0f), nolt::max(a, a, a),
                          nolt::maxval(std::vector<FUNC>{a})}) {
      EXPECT_EQ(r.value, 5.0);
      EXPECT_EQ(r.gradient[3], c.gradient ? 1.0 : 0.0) << c.order;
      EXPECT_EQ(r.hessian[3], c.hessian ? 2.0 : 0.0) << c.order;
      EXPECT_EQ(r.tag, 0);
    }
  }
}

TEST(AdMaxMin, FloatConstantsAreWidened) {
  OrderGuard order(2);
  FUNC a;
  a.value = 0.1;
  const FUNC r = nolt::max_func_real4(a, 0.1f);
  EXPECT_EQ(r.value, static_cast<double>(0.1f));
  EXPECT_GT(r.value, 0.1);
  EXPECT_EQ(nolt::max_real4_func(0.1f, a).value, static_cast<double>(0.1f));
  EXPECT_EQ(nolt::min_real4_func(0.1f, a).value, 0.1);
}

TEST(AdMaxMin, Locations) {
  using Loc = std::array<int32_t, 1>;
  struct Case {
    const char* name;
    std::vector<double> v;
    int32_t maxloc, minloc;
  };
  const Case cases[] = {
      {"empty", {}, 1, 1},
      {"first of equals", {3, 7, 7}, 2, 1},
      {"NaN first", {nan, 5}, 2, 2},
      {"all minus infinity", {-inf, -inf}, 1, 1},
      {"all plus infinity", {inf, inf}, 1, 1},
      {"smallest twice", {4, 2, 2}, 1, 2},
  };
  for (const Case& c : cases) {
    std::vector<FUNC> f;
    for (double x : c.v) f.push_back(marked(x, 1));
    EXPECT_EQ(nolt::maxloc(f), Loc{c.maxloc}) << c.name;
    EXPECT_EQ(nolt::maxloc(f, 1), Loc{c.maxloc}) << c.name;
    EXPECT_EQ(nolt::minloc(f), Loc{c.minloc}) << c.name;
    EXPECT_EQ(nolt::minloc(f, 1), Loc{c.minloc}) << c.name;
  }
}

TEST(AdMaxMin, MaskedLocationsTakeTheFirstSelected) {
  using Loc = std::array<int32_t, 1>;
  const std::vector<FUNC> f = values({nan, 5.0});
  struct Case {
    std::vector<int32_t> mask;
    int32_t maxloc, minloc;
  };
  for (const Case& c :
       {Case{{-1, -1}, 1, 1}, Case{{0, 1}, 2, 2}, Case{{0, 0}, 1, 1}, Case{{2, -1}, 2, 2}}) {
    EXPECT_EQ(nolt::maxloc(f, c.mask), Loc{c.maxloc});
    EXPECT_EQ(nolt::maxloc_func_1d_dim_mask(f, 1, c.mask), Loc{c.maxloc});
    EXPECT_EQ(nolt::minloc(f, c.mask), Loc{c.minloc});
    EXPECT_EQ(nolt::minloc(f, 1, c.mask), Loc{c.minloc});
  }
  const std::vector<FUNC> g = values({3.0, 9.0, 1.0, 9.0});
  EXPECT_EQ(nolt::maxloc(g, std::vector<int32_t>{1, 0, 1, 1}), Loc{4});
  EXPECT_EQ(nolt::minloc(g, std::vector<int32_t>{1, 1, 0, 1}), Loc{1});
}

TEST(AdMaxMin, ValuesOfTheSelectedElement) {
  OrderGuard order(2);
  const std::vector<FUNC> f = values({nan, 5.0});
  // maxval searches masked even without a mask, so the NaN in first place stays.
  EXPECT_TRUE(std::isnan(nolt::maxval(f).value));
  EXPECT_EQ(mark(nolt::maxval(f)), 1);
  EXPECT_EQ(nolt::maxloc(f), (std::array<int32_t, 1>{2}));
  const std::vector<FUNC> g = values({3.0, 9.0, 1.0});
  EXPECT_EQ(mark(nolt::maxval(g)), 2);
  EXPECT_EQ(mark(nolt::minval(g)), 3);
  EXPECT_EQ(mark(nolt::maxval(g, 1)), 2);
  EXPECT_EQ(mark(nolt::maxval(g, std::nullopt, std::vector<int32_t>{0, 0, 0})), 1);
  EXPECT_EQ(mark(nolt::minval(g, 1, std::vector<int32_t>{1, 1, 0})), 1);
  const FUNC empty = nolt::maxval(std::vector<FUNC>{});
  EXPECT_EQ(empty.value, 0.0);
  EXPECT_TRUE(all_zero(empty.gradient));
}

TEST(AdMaxMin, ARowOfAMatrixIsSearchedInPlace) {
  nolt::Array2<FUNC> m(3, 4);
  const double v[] = {4, 8, 1, 8};
  for (int j = 1; j <= 4; ++j) m(2, j).value = v[j - 1];
  const nolt::FuncMatrix view(m);
  EXPECT_EQ(nolt::maxloc(view.row(2)), (std::array<int32_t, 1>{2}));
  EXPECT_EQ(nolt::minloc(view.row(2)), (std::array<int32_t, 1>{3}));
  EXPECT_EQ(nolt::minval(view.row(2)).value, 1.0);
}

TEST(AdMaxMin, ShortMaskStops) {
  const std::vector<FUNC> f(3);
  const std::vector<int32_t> mask(2, 1);
  nolt::ConsoleCapture cap;
  EXPECT_THROW(nolt::maxloc(f, mask), nolt::ProcessStop);
  EXPECT_THROW(nolt::minval(f, 1, mask), nolt::ProcessStop);
  EXPECT_EQ(cap.text(),
            " error in auto_deriv: maxloc_func_1d_mask\n error in auto_deriv: minval_func_1d\n");
}

}  // namespace
