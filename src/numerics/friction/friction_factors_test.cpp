#include "numerics/friction/friction_factors.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// lambda of the implicit Colebrook-White equation by bisection on x = 1/sqrt(lambda), where
// x + 2 log10(e/3.7 + 2.51 x / Re) increases with x.
double colebrook_by_bisection(double e, double re) {
  double lo = 1e-3, hi = 1e3;
  for (int k = 0; k < 200; ++k) {
    const double x = 0.5 * (lo + hi);
    const double f = x + 2.0 * std::log10(e / 3.7 + 2.51 * x / re);
    (f > 0.0 ? hi : lo) = x;
  }
  const double x = 0.5 * (lo + hi);
  return 1.0 / (x * x);
}

double band_low(double r) {
  const double a = 1469.76 * r * r * r - 382.83 * r * r + 9.89 * r + 5.22;
  return 1.0 / (a * a);
}

TEST(FrictionFactors, ColebrookWhiteMatchesItsImplicitEquation) {
  for (double e : {0.0, 1e-6, 1e-4, 1e-3, 0.0125}) {
    for (double re : {1.001e3, 1e4, 1e5, 1e6, 1e7, 1e8}) {
      const double expected = colebrook_by_bisection(e, re);
      EXPECT_TRUE(test::close(colebrook_white_factor(e, re), expected, 0.0, 1e-9))
          << e << " " << re;
      EXPECT_TRUE(test::close(friction_factor_colebrook(e, re), expected, 0.0, 1e-9))
          << e << " " << re;
    }
  }
}

TEST(FrictionFactors, SmoothWallsAtVeryHighReynoldsStayPositive) {
  // A full Newton step from 0.01 lands below 0 here; the halved steps converge.
  for (double re : {1e9, 1e10, 1e12}) {
    const double l = colebrook_white_factor(0.0, re);
    EXPECT_GT(l, 0.0) << re;
    EXPECT_TRUE(test::close(l, colebrook_by_bisection(0.0, re), 0.0, 1e-8)) << re;
  }
}

// Inputs whose Newton step is no number: Re 0 given to the iteration itself, and
// an infinite Re (a fluid of zero viscosity) on a smooth wall. The iteration ends on no
// number, as the plain Newton steps do; a rough wall at infinite Re is fully rough.
TEST(FrictionFactors, NewtonStepsThatAreNoNumberEndTheIteration) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double e, re;
  };
  for (const Case c : std::vector<Case>{{0.0, inf}, {1e-3, 0.0}}) {
    EXPECT_TRUE(std::isnan(colebrook_white_factor(c.e, c.re))) << c.e << " " << c.re;
  }
  EXPECT_TRUE(std::isnan(friction_factor_colebrook(0.0, inf)));
  const double rough = 1.0 / std::pow(2.0 * std::log10(1e-3 / 3.7), 2);
  EXPECT_TRUE(test::close(friction_factor_colebrook(1e-3, inf), rough, 0.0, 1e-12));
}

TEST(FrictionFactors, LaminarBlendAndZero) {
  EXPECT_EQ(friction_factor_colebrook(0.001, 500.0), 64.0 / 500.0);
  EXPECT_EQ(friction_factor_colebrook(0.0, 500.0), 64.0 / 500.0);
  const double cw900 = colebrook_white_factor(0.001, 900.0);
  EXPECT_TRUE(test::close(friction_factor_colebrook(0.001, 900.0), 0.5 * cw900 + 0.5 * 64.0 / 900.0,
                          0.0, 1e-14));
  EXPECT_TRUE(test::close(friction_factor_colebrook(0.001, 1000.0),
                          colebrook_white_factor(0.001, 1000.0), 0.0, 1e-14));
  EXPECT_EQ(friction_factor_colebrook(0.001, 1000.5), colebrook_white_factor(0.001, 1000.5));
  EXPECT_EQ(friction_factor_colebrook(0.001, 0.0), 0.0);
}

TEST(FrictionFactors, MacroRoughnessBands) {
  const double rough = 1.0 / std::pow(1.987 * std::log10(1.0 / 5.15), 2);
  struct Case {
    double e;
    double expected;
  };
  const std::vector<Case> cases = {
      {0.02, band_low(0.08)},
      {0.0375, band_low(0.15)},
      {0.1, 1.0 / std::pow(-1.987 * std::log10(0.4 / 5.15), 2)},
      // r = 0.95: the half-way blend of a, not of lambda.
      {0.2375, 1.0 / std::pow(0.5 * (-1.987 * std::log10(0.95 / 5.15)) +
                                  0.5 * (-1.987 * std::log10(1.0 / 5.15)),
                              2)},
      {0.3, rough},
      {10.0, rough},
  };
  for (const Case& c : cases) {
    for (double re : {1.0, 5.0, 1e3, 1e6}) {
      EXPECT_TRUE(test::close(friction_factor_colebrook(c.e, re), c.expected, 0.0, 1e-12)) << c.e;
      EXPECT_TRUE(test::close(friction_factor_explicit(c.e, re), c.expected, 0.0, 1e-12)) << c.e;
    }
  }
}

// A relative roughness or Reynolds number that is no number (a link without its roughness)
// must show in the factor, not pass for a fully rough wall or for the Newton start value.
TEST(FrictionFactors, InputsThatAreNoNumberGiveNoNumber) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double re : {0.0, 5.0, 1e3, 1e6}) {
    EXPECT_TRUE(std::isnan(friction_factor_explicit(nan, re))) << re;
    EXPECT_TRUE(std::isnan(friction_factor_colebrook(nan, re + 2e3))) << re;
  }
  EXPECT_TRUE(std::isnan(colebrook_white_factor(nan, 1e5)));
  EXPECT_TRUE(std::isnan(colebrook_white_factor(1e-3, nan)));
  EXPECT_TRUE(std::isnan(friction_factor_colebrook(1e-3, nan)));
}

TEST(FrictionFactors, ExplicitFit) {
  EXPECT_EQ(friction_factor_explicit(0.0, 5.0), 0.1);
  EXPECT_EQ(friction_factor_explicit(0.01, 6.9), 0.1);
  // The fit at Re 1e5, e 1e-3, worked out by hand.
  const double re = 1e5, e = 1e-3;
  const double a =
      -2.0 * std::log10(4.518 * std::log10(re / 7.0) /
                            (re * (1.0 + std::pow(re, 0.52) * std::pow(e, 0.7) / 29.0)) +
                        e / 3.7);
  EXPECT_TRUE(test::close(friction_factor_explicit(e, re), 1.0 / (a * a), 0.0, 1e-14));
  // It stays within a few percent of Colebrook-White in the turbulent range.
  for (double r : {1e4, 1e6, 1e8})
    EXPECT_TRUE(
        test::close(friction_factor_explicit(1e-4, r), colebrook_white_factor(1e-4, r), 0.0, 0.03))
        << r;
}

TEST(FrictionFactors, NegativeInputsStop) {
  EXPECT_THROW(friction_factor_colebrook(-1e-3, 1e5), ProcessStop);
  EXPECT_THROW(friction_factor_colebrook(1e-3, -1.0), ProcessStop);
  // The message carries both values, so that the link that fed them can be found.
  const struct {
    double e, re;
    const char* shown;
  } cases[] = {{-2.5e-9, 1e5, "relative roughness -2.5e-09"}, {1e-3, -3.25, "Reynolds number -3.25"}};
  for (const auto& c : cases) {
    try {
      friction_factor_colebrook(c.e, c.re);
      ADD_FAILURE() << c.shown;
    } catch (const ProcessStop& stop) {
      EXPECT_NE(stop.message().find(c.shown), std::string::npos) << stop.message();
    }
  }
}

}  // namespace
}  // namespace nolt
