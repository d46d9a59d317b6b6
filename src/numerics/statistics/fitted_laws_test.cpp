#include "numerics/statistics/fitted_laws.hpp"

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "test_support.hpp"

namespace nolt {
namespace {

Array1<double> values(std::initializer_list<double> v) {
  Array1<double> a(static_cast<int64_t>(v.size()));
  int64_t i = 1;
  for (double x : v) a(i++) = x;
  return a;
}

std::vector<double> moments_of(const SAMPLE& s) { return {s.moments.begin(), s.moments.end()}; }

constexpr double inf = std::numeric_limits<double>::infinity();

TEST(NormalLaw, FitByMoments) {
  Array1<double> x = values({1.0, 2.0, 3.0, 4.0});
  NORMAL_LAW_SAMPLE s;
  s.initsample_1D(x);
  s.compute_sample_moments();
  s.fit_normal_law();
  EXPECT_TRUE(test::close(s.mu, 2.5, 0.0, 1e-15));
  EXPECT_TRUE(test::close(s.sigma, std::sqrt(1.25), 0.0, 1e-15));
  s.set_normal_moments();
  EXPECT_TRUE(
      test::all_close(moments_of(s), std::vector<double>{2.5, 1.25, 0.0, 0.0}, 1e-15, 1e-15));
}

TEST(NormalLaw, DensityDistributionAndQuantile) {
  NORMAL_LAW_SAMPLE s;
  s.mu = 2.0;
  s.sigma = 0.5;
  const double peak = 1.0 / (0.5 * std::sqrt(2.0 * std::numbers::pi));
  // Phi(1) and the 0.975 quantile of the standard normal law.
  const double phi_one = 0.8413447460685429;
  const double z975 = 1.959963984540054;
  struct Case {
    const char* what;
    double got, expected;
  };
  const Case cases[] = {
      {"density at the mean", s.normal_density(2.0), peak},
      {"density one sigma away", s.normal_density(1.5), peak * std::exp(-0.5)},
      {"cdf at the mean", s.normal_cdf(2.0), 0.5},
      {"cdf one sigma above", s.normal_cdf(2.5), phi_one},
      {"cdf one sigma below", s.normal_cdf(1.5), 1.0 - phi_one},
      {"median", s.normal_quantile(0.5), 2.0},
      {"0.975 quantile", s.normal_quantile(0.975), 2.0 + 0.5 * z975},
      {"0.025 quantile", s.normal_quantile(0.025), 2.0 - 0.5 * z975},
      {"probability above 1", s.normal_quantile(1.5), -9999.0},
      {"negative probability", s.normal_quantile(-0.1), -9999.0},
      {"probability 0", s.normal_quantile(0.0), -inf},
      {"probability 1", s.normal_quantile(1.0), inf},
  };
  for (const auto& c : cases) EXPECT_TRUE(test::close(c.got, c.expected, 1e-14, 1e-13)) << c.what;
  s.sigma = 0.0;
  EXPECT_TRUE(std::isnan(s.normal_cdf(1.0)));
  EXPECT_TRUE(std::isnan(s.normal_quantile(0.5)));
}

TEST(GammaLaw, ExponentialCase) {
  // Shape 1: an exponential law of mean 2 starting at 1.
  GAMMA_LAW_SAMPLE s;
  s.location = 1.0;
  s.shape_minus_one = 0.0;
  s.scale = 2.0;
  struct Case {
    const char* what;
    double got, expected;
  };
  const Case cases[] = {
      {"density at the location", s.gamma_density(1.0), 0.5},
      {"density at 3", s.gamma_density(3.0), 0.5 * std::exp(-1.0)},
      {"density below the location", s.gamma_density(0.0), 0.0},
      {"median", s.gamma_quantile(0.5), 1.0 + 2.0 * std::log(2.0)},
      {"0.9 quantile", s.gamma_quantile(0.9), 1.0 + 2.0 * std::log(10.0)},
      {"quantile of 0", s.gamma_quantile(0.0), 1.0},
      {"quantile of 1", s.gamma_quantile(1.0), inf},
      {"cdf at the median", s.gamma_cdf(1.0 + 2.0 * std::log(2.0)), 0.5},
      {"cdf at 3", s.gamma_cdf(3.0), 1.0 - std::exp(-1.0)},
      {"cdf at the location", s.gamma_cdf(1.0), 0.0},
      {"cdf below the location", s.gamma_cdf(0.5), -9999.0},
      {"negative probability", s.gamma_quantile(-0.1), -9999.0},
      {"probability above 1", s.gamma_quantile(1.1), -9999.0},
  };
  for (const auto& c : cases) EXPECT_TRUE(test::close(c.got, c.expected, 1e-14, 1e-13)) << c.what;
}

// The density is the closed form itself wherever that form can be evaluated; only where its
// power or gamma function overflows does it go through logarithms.
TEST(GammaLaw, DensityIsTheClosedFormAndStaysFiniteForLargeShapes) {
  struct Case {
    double location, a, b, x;
  };
  const Case cases[] = {
      {-1.0, 2.0, 0.5, 0.3},   {0.0, 0.5, 3.0, 7.25},  {2.5, 4.75, 1.3, 9.1},
      {-3.0, 0.2, 0.7, -2.9},  {1.0, 9.5, 0.25, 3.7}, {-4.2, 6.1, 2.2, 30.0},
      {0.5, -0.4, 1.5, 0.75},  {10.0, 1.0, 4.0, 60.0},
  };
  for (const Case& c : cases) {
    GAMMA_LAW_SAMPLE s;
    s.location = c.location;
    s.shape_minus_one = c.a;
    s.scale = c.b;
    const double closed = std::pow(c.x - c.location, c.a) * std::exp((c.location - c.x) / c.b) /
                          (std::pow(c.b, c.a + 1.0) * std::tgamma(c.a + 1.0));
    EXPECT_EQ(s.gamma_density(c.x), closed) << c.a << " " << c.b << " " << c.x;
  }
  // Shape 400: the gamma function overflows; the density near the mode is still finite.
  GAMMA_LAW_SAMPLE s;
  s.location = 0.0;
  s.shape_minus_one = 399.0;
  s.scale = 1.0;
  const double at_mode = s.gamma_density(399.0);
  EXPECT_TRUE(std::isfinite(at_mode));
  EXPECT_TRUE(test::close(at_mode, 1.0 / std::sqrt(2.0 * std::numbers::pi * 399.0), 1e-3, 0.0));
}

TEST(GammaLaw, ShapeThreeAgainstTheErlangLaw) {
  // Shape 3, scale 0.5, from -1: F(d) = 1 - exp(-u) (1 + u + u^2 / 2) with u = d / 0.5.
  GAMMA_LAW_SAMPLE s;
  s.location = -1.0;
  s.shape_minus_one = 2.0;
  s.scale = 0.5;
  for (double d : {0.1, 0.7, 1.5, 4.0}) {
    const double u = d / 0.5;
    const double cdf = 1.0 - std::exp(-u) * (1.0 + u + u * u / 2.0);
    const double density = d * d * std::exp(-u) / (0.125 * 2.0);
    EXPECT_TRUE(test::close(s.gamma_density(d - 1.0), density, 1e-15, 1e-13)) << d;
    EXPECT_TRUE(test::close(s.gamma_cdf(d - 1.0), cdf, 1e-15, 1e-13)) << d;
    EXPECT_TRUE(test::close(s.gamma_quantile(cdf), d - 1.0, 1e-12, 1e-10)) << d;
  }
  s.scale = -1.0;
  EXPECT_TRUE(std::isnan(s.gamma_cdf(0.0)));
  EXPECT_TRUE(std::isnan(s.gamma_quantile(0.5)));
}

TEST(GammaLaw, FitReproducesTheSampleMoments) {
  // 0, 0, 0, 4: mean 1, second moment 3, third 6, skewness 2/sqrt(3); the law has location
  // -2, shape 3 and scale 1.
  Array1<double> x = values({0.0, 0.0, 0.0, 4.0});
  GAMMA_LAW_SAMPLE s;
  s.initsample_1D(x);
  s.compute_sample_moments();
  const std::vector<double> sample_moments = moments_of(s);
  s.fit_gamma_law();
  EXPECT_TRUE(test::close(s.location, -2.0, 1e-14, 0.0));
  EXPECT_TRUE(test::close(s.shape_minus_one, 2.0, 1e-14, 0.0));
  EXPECT_TRUE(test::close(s.scale, 1.0, 1e-14, 0.0));
  s.set_gamma_moments();
  EXPECT_TRUE(test::close(s.moments(1), sample_moments[0], 1e-14, 1e-14));
  EXPECT_TRUE(test::close(s.moments(2), 3.0, 1e-14, 1e-14));
  EXPECT_TRUE(test::close(s.moments(3), 6.0, 1e-14, 1e-14));
  EXPECT_EQ(s.moments(4), 0.0);
}

TEST(GammaLaw, NegativeSkewnessIsFittedOnACopyOfAView) {
  // 0, 4, 4, 4: third moment -6. Negated: -4, -4, -4, 0, mean -3, location -6.
  Array1<double> x = values({0.0, 4.0, 4.0, 4.0});
  GAMMA_LAW_SAMPLE s;
  s.initsample_1D(x, std::nullopt, true);
  s.compute_sample_moments();
  EXPECT_LT(s.get_sample_skewness(), 0.0);
  s.fit_gamma_law();
  EXPECT_GT(s.get_sample_skewness(), 0.0);
  EXPECT_GT(s.scale, 0.0);
  EXPECT_TRUE(test::close(s.location, -6.0, 1e-14, 0.0));
  EXPECT_TRUE(test::close(s.shape_minus_one, 2.0, 1e-14, 0.0));
  EXPECT_TRUE(test::close(s.moments(1), -3.0, 1e-15, 0.0));
  EXPECT_TRUE(s.owns_values);
  EXPECT_EQ(s.sample_values(2), -4.0);
  // The caller's array is untouched.
  EXPECT_TRUE(test::all_close(x, std::vector<double>{0.0, 4.0, 4.0, 4.0}, 0.0, 0.0));
}

TEST(FittedLaws, LawOperationsGiveTheLawOfTheClass) {
  GAMMA_LAW_SAMPLE g;
  g.location = -1.0;
  g.shape_minus_one = 2.0;
  g.scale = 0.5;
  NORMAL_LAW_SAMPLE n;
  n.mu = 2.0;
  n.sigma = 0.5;
  struct Case {
    const char* what;
    double got, expected;
  };
  const Case cases[] = {
      {"gamma density", g.law_density(0.3), g.gamma_density(0.3)},
      {"gamma cdf", g.law_cdf(0.3), g.gamma_cdf(0.3)},
      {"gamma cdf below the location", g.law_cdf(-2.0), -9999.0},
      {"gamma quantile", g.law_quantile(0.7), g.gamma_quantile(0.7)},
      {"normal density", n.law_density(1.7), n.normal_density(1.7)},
      {"normal cdf", n.law_cdf(1.7), n.normal_cdf(1.7)},
      {"normal quantile", n.law_quantile(0.2), n.normal_quantile(0.2)},
      {"normal quantile outside [0, 1]", n.law_quantile(1.2), -9999.0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(WeightedSample, MomentsWithTheStoredWeights) {
  Array1<double> x = values({1.0, 2.0, 3.0, 4.0});
  struct Case {
    const char* what;
    std::vector<double> weights;
    std::vector<double> moments;
  };
  const Case cases[] = {
      // Equal weights 1/n give the unweighted moments.
      {"equal weights", {0.25, 0.25, 0.25, 0.25}, {2.5, 1.25, 0.0, 41.0 / 16.0}},
      // mean 0.1 + 0.4 + 0.9 + 1.6 = 3; deviations -2, -1, 0, 1.
      {"unequal weights", {0.1, 0.2, 0.3, 0.4}, {3.0, 1.0, -0.6, 2.2}},
  };
  for (const auto& c : cases) {
    WEIGHTED_SAMPLE s;
    Array1<double> w(static_cast<int64_t>(c.weights.size()));
    for (size_t k = 0; k < c.weights.size(); ++k) w(static_cast<int64_t>(k) + 1) = c.weights[k];
    s.init_weighted_sample(x, w);
    w.fill(100.0);  // the sample holds its own copy
    // The weights argument of the call is not used.
    const Array1<double> other = values({1.0, 1.0, 1.0, 1.0});
    s.compute_sample_moments(&other);
    EXPECT_TRUE(test::all_close(moments_of(s), c.moments, 1e-14, 1e-14)) << c.what;
  }
}

TEST(WeightedSample, CopiesValuesKeepsTheMaskAsAViewAndWithoutWeightsIsUnweighted) {
  Array1<double> x = values({1.0, 2.0, 3.0, 40.0});
  Array1<uint8_t> mask(4);
  mask.fill(255);
  mask(4) = 0;
  WEIGHTED_SAMPLE s;
  s.init_weighted_sample(x, values({0.5, 0.25, 0.25}), VectorView<uint8_t>(mask));
  EXPECT_TRUE(s.owns_values);
  EXPECT_FALSE(s.owns_mask);
  EXPECT_EQ(s.weights.size(), 3);
  x(1) = 99.0;
  EXPECT_EQ(s.sample_values(1), 1.0);
  s.compute_sample_moments(nullptr, 2);
  EXPECT_TRUE(test::close(s.moments(1), 0.5 + 0.5 + 0.75, 1e-15, 0.0));

  WEIGHTED_SAMPLE u;
  u.initsample_1D(x);
  u.compute_sample_moments();
  EXPECT_TRUE(test::close(u.moments(1), (99.0 + 2.0 + 3.0 + 40.0) / 4.0, 1e-14, 0.0));
}

}  // namespace
}  // namespace nolt
