#pragma once
// Test helpers: FUNC operands with known derivatives and central finite differences of the
// same computation done on plain doubles.
//
// A seed is a FUNC filled by hand (random value, gradient and packed Hessian over all ten
// variables); it stands for the quadratic u(d) = u0 + g.d + d^T H d / 2 around d = 0, so an
// operation applied to seeds must give the derivatives that finite differences of the plain
// computation on u(d) give.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "numerics/ad/ad_types.hpp"
#include "test_support.hpp"

namespace nolt::ad_test {

using Point = std::array<double, 10>;

struct Derivatives {
  double value = 0.0;
  std::array<double, 10> gradient{};
  std::array<double, 55> hessian{};
};

inline FUNC random_seed(std::mt19937_64& gen, double lo, double hi) {
  std::uniform_real_distribution<double> value(lo, hi);
  std::uniform_real_distribution<double> part(-1.0, 1.0);
  FUNC s;
  s.value = value(gen);
  for (double& g : s.gradient) g = part(gen);
  for (double& h : s.hessian) h = part(gen);
  return s;
}

// The seed's quadratic at d.
inline double seed_at(const FUNC& s, const Point& d) {
  double u = s.value;
  for (int k = 0; k < 10; ++k) u += s.gradient[k] * d[k];
  for (int i = 0; i < 10; ++i) {
    for (int j = i; j < 10; ++j) {
      const double h = s.hessian[hessian_index(i + 1, j + 1) - 1];
      u += (i == j ? 0.5 : 1.0) * h * d[i] * d[j];
    }
  }
  return u;
}

// Central differences of f at d = 0: gradient with step hg, Hessian with step hh.
template <class F>
Derivatives finite_differences(F f, double hg = 1e-6, double hh = 1e-4) {
  Derivatives r;
  Point d{};
  r.value = f(d);
  for (int k = 0; k < 10; ++k) {
    Point p{}, m{};
    p[k] = hg;
    m[k] = -hg;
    r.gradient[k] = (f(p) - f(m)) / (2.0 * hg);
  }
  for (int k = 0; k < 55; ++k) {
    const int i = packed_row[k] - 1;
    const int j = packed_column[k] - 1;
    Point pp{}, pm{}, mp{}, mm{};
    pp[i] += hh;
    pp[j] += hh;
    pm[i] += hh;
    pm[j] -= hh;
    mp[i] -= hh;
    mp[j] += hh;
    mm[i] -= hh;
    mm[j] -= hh;
    r.hessian[k] = (f(pp) - f(pm) - f(mp) + f(mm)) / (4.0 * hh * hh);
  }
  return r;
}

// Gradient and Hessian of r against finite differences; the value to rounding.
inline ::testing::AssertionResult matches_differences(const FUNC& r, const Derivatives& fd) {
  if (!test::close(r.value, fd.value, 1e-13, 1e-12)) {
    return ::testing::AssertionFailure() << "value " << r.value << " against " << fd.value;
  }
  for (int k = 0; k < 10; ++k) {
    auto c = test::close(r.gradient[k], fd.gradient[k], 2e-6, 2e-6);
    if (!c) return ::testing::AssertionFailure() << "gradient " << k + 1 << ": " << c.message();
  }
  for (int k = 0; k < 55; ++k) {
    auto c = test::close(r.hessian[k], fd.hessian[k], 1e-4, 1e-4);
    if (!c) {
      return ::testing::AssertionFailure() << "Hessian entry (" << packed_row[k] << ","
                                           << packed_column[k] << "): " << c.message();
    }
  }
  return ::testing::AssertionSuccess();
}

inline bool all_zero(const std::array<double, 10>& g) {
  for (double x : g) {
    if (x != 0.0) return false;
  }
  return true;
}
inline bool all_zero(const std::array<double, 55>& h) {
  for (double x : h) {
    if (x != 0.0) return false;
  }
  return true;
}

// Sets a derivative order for one test and restores values only afterwards.
class OrderGuard {
 public:
  explicit OrderGuard(int32_t order) { set_derivative_order(order); }
  ~OrderGuard() { set_derivative_order(0); }
  OrderGuard(const OrderGuard&) = delete;
  OrderGuard& operator=(const OrderGuard&) = delete;
};

// Independent variable k with value x under order 2 (gradient e_k, Hessian 0).
inline FUNC variable(int32_t k, double x) {
  FUNC f;
  f.value = x;
  f.gradient[k - 1] = 1.0;
  f.tag = k;
  return f;
}

// One operation checked against finite differences: the same computation on FUNC seeds and on
// plain doubles, each operand's value drawn from its range (chosen away from singularities).
struct FdCase {
  std::string name;
  std::vector<std::pair<double, double>> ranges;
  std::function<FUNC(const std::vector<FUNC>&)> on_func;
  std::function<double(const std::vector<double>&)> on_double;
  // The result takes the operand's derivatives whatever the order (u + s, u - s, +u).
  bool whole_copy = false;
};

// The same generic expression on both kinds.
template <class L>
FdCase fd_case(std::string name, std::vector<std::pair<double, double>> ranges, L l,
               bool whole_copy = false) {
  return {std::move(name), std::move(ranges),
          [l](const std::vector<FUNC>& a) -> FUNC { return l(a); },
          [l](const std::vector<double>& a) -> double { return l(a); }, whole_copy};
}
// Two spellings of the same computation, where the plain one has another name.
template <class LF, class LD>
FdCase fd_case2(std::string name, std::vector<std::pair<double, double>> ranges, LF lf, LD ld,
                bool whole_copy = false) {
  return {std::move(name), std::move(ranges),
          [lf](const std::vector<FUNC>& a) -> FUNC { return lf(a); },
          [ld](const std::vector<double>& a) -> double { return ld(a); }, whole_copy};
}

// Order 2 against central differences at random points; order 1 gives the same gradient and
// no Hessian, order 0 the value alone (whole copies keep everything).
inline void check_against_differences(const std::vector<FdCase>& cases, int points = 4) {
  std::mt19937_64 gen(20240611);
  for (const FdCase& c : cases) {
    for (int p = 0; p < points; ++p) {
      std::vector<FUNC> seeds;
      for (const auto& [lo, hi] : c.ranges) seeds.push_back(random_seed(gen, lo, hi));
      // Results are constructed, not assigned: FUNC = FUNC would itself follow the order.
      auto at_order = [&](int32_t o) {
        OrderGuard order(o);
        return c.on_func(seeds);
      };
      const FUNC r2 = at_order(2);
      const FUNC r1 = at_order(1);
      const FUNC r0 = at_order(0);
      const Derivatives fd = finite_differences([&](const Point& d) {
        std::vector<double> x;
        for (const FUNC& s : seeds) x.push_back(seed_at(s, d));
        return c.on_double(x);
      });
      EXPECT_TRUE(matches_differences(r2, fd)) << c.name << " at point " << p;
      EXPECT_EQ(r1.value, r2.value) << c.name;
      EXPECT_EQ(r0.value, r2.value) << c.name;
      EXPECT_EQ(r1.gradient, r2.gradient) << c.name << " order 1";
      if (c.whole_copy) {
        EXPECT_EQ(r1.hessian, r2.hessian) << c.name << " order 1";
        EXPECT_EQ(r0.gradient, r2.gradient) << c.name << " order 0";
        EXPECT_EQ(r0.hessian, r2.hessian) << c.name << " order 0";
      } else {
        EXPECT_TRUE(all_zero(r1.hessian)) << c.name << " order 1";
        EXPECT_TRUE(all_zero(r0.gradient)) << c.name << " order 0";
        EXPECT_TRUE(all_zero(r0.hessian)) << c.name << " order 0";
      }
    }
  }
}

}  // namespace nolt::ad_test
