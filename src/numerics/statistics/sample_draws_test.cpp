#include <gsl/gsl_cdf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/numerics/minimal_standard.hpp"
#include "numerics/statistics/sample.hpp"
#include "platform/random/random_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::ks_distance;
using test::Mcg31Reference;

std::vector<double> values_of(const SAMPLE& s) {
  std::vector<double> v;
  for (int64_t i = 1; i <= s.sample_values.size(); ++i) v.push_back(s.sample_values(i));
  return v;
}

TEST(SampleDraws, SeedsComeFromTheMinimalStandardSequence) {
  // A fresh sequence: the first draw is seeded with 48271, the second with 48271^2 mod m;
  // the uniform numbers are the MCG31 states of that seed divided by 2^31 - 1.
  set_minimal_standard_state(1);
  std::minstd_rand seeds(1);
  SAMPLE s;
  for (int draw = 0; draw < 2; ++draw) {
    const uint32_t seed = seeds();
    EXPECT_EQ(seed,
              draw == 0 ? 48271u : static_cast<uint32_t>(48271ull * 48271ull % 2147483647ull));
    s.draw_uniform_sample({2.0, 5.0}, 1000);
    EXPECT_EQ(static_cast<uint32_t>(minimal_standard_state()), seed);
    Mcg31Reference ref(seed);
    ASSERT_EQ(s.n_values, 1000);
    for (int i = 1; i <= 1000; ++i) {
      const double u = static_cast<double>(ref()) / 2147483647.0;
      ASSERT_TRUE(test::close(s.sample_values(i), 2.0 + 3.0 * u, 0.0, 1e-15)) << i;
    }
  }
}

TEST(SampleDraws, UniformDrawIsAttachedAsAnOwnedCopy) {
  SAMPLE s;
  s.draw_uniform_sample({2.0, 5.0}, 1000);
  EXPECT_EQ(s.n_values, 1000);
  EXPECT_EQ(s.n_included, 1000);
  EXPECT_TRUE(s.owns_values);
  EXPECT_TRUE(s.owns_mask);
  const std::vector<double> v = values_of(s);
  for (double x : v) {
    ASSERT_GE(x, 2.0);
    ASSERT_LT(x, 5.0);
  }
  for (int i = 1; i <= 1000; ++i) ASSERT_EQ(s.sample_mask(i), 255);
  EXPECT_EQ(s.max_value, *std::max_element(v.begin(), v.end()));
  EXPECT_EQ(s.min_value, *std::min_element(v.begin(), v.end()));
}

TEST(SampleDraws, EmptyDrawsAndDrawsOverAView) {
  SAMPLE s;
  s.draw_gaussian_sample(0.0, 1.0, 0);
  EXPECT_EQ(s.n_values, 0);
  EXPECT_EQ(s.n_included, 0);
  EXPECT_EQ(s.max_value, -9.999e203);
  s.draw_beta_sample(2.0, 3.0, 0.0, 1.0, -4);
  EXPECT_EQ(s.n_values, 0);
  // A draw into a sample that viewed a caller's array detaches it untouched.
  Array1<double> caller(3);
  caller(1) = 1.0;
  caller(2) = 2.0;
  caller(3) = 3.0;
  s.initsample_1D(caller, std::nullopt, true);
  s.draw_gamma_sample(2.0, 1.0, 0.0, 5);
  EXPECT_TRUE(s.owns_values);
  EXPECT_EQ(s.n_values, 5);
  EXPECT_EQ(caller(1), 1.0);
  EXPECT_EQ(caller(2), 2.0);
  EXPECT_EQ(caller(3), 3.0);
}

TEST(SampleDraws, EachDrawFollowsItsLaw) {
  // The parameters are passed in the order of each operation: a mix-up of shape, scale and
  // displacement fails the test. Fixed seed: the outcome is fixed too.
  struct Case {
    std::string name;
    std::function<void(SAMPLE&, int32_t)> draw;
    std::function<double(double)> cdf;
    double lowest;
  };
  const std::vector<Case> cases = {
      {"gaussian mean 3 sd 0.5", [](SAMPLE& s, int32_t n) { s.draw_gaussian_sample(3.0, 0.5, n); },
       [](double x) { return gsl_cdf_gaussian_P(x - 3.0, 0.5); }, -INFINITY},
      {"gamma shape 2.5 scale 4 displacement 10",
       [](SAMPLE& s, int32_t n) { s.draw_gamma_sample(2.5, 4.0, 10.0, n); },
       [](double x) { return gsl_cdf_gamma_P(x - 10.0, 2.5, 4.0); }, 10.0},
      {"gamma shape 0.6 scale 1 displacement -2",
       [](SAMPLE& s, int32_t n) { s.draw_gamma_sample(0.6, 1.0, -2.0, n); },
       [](double x) { return gsl_cdf_gamma_P(x + 2.0, 0.6, 1.0); }, -2.0},
      {"uniform -1 3",
       [](SAMPLE& s, int32_t n) {
         s.draw_uniform_sample({-1.0, 3.0}, n);
       },
       [](double x) { return gsl_cdf_flat_P(x, -1.0, 3.0); }, -1.0},
      {"beta 2 5 displacement 1 scale 10",
       [](SAMPLE& s, int32_t n) { s.draw_beta_sample(2.0, 5.0, 1.0, 10.0, n); },
       [](double x) { return gsl_cdf_beta_P((x - 1.0) / 10.0, 2.0, 5.0); }, 1.0},
      {"beta 0.5 3", [](SAMPLE& s, int32_t n) { s.draw_beta_sample(0.5, 3.0, 0.0, 1.0, n); },
       [](double x) { return gsl_cdf_beta_P(x, 0.5, 3.0); }, 0.0},
  };
  constexpr int32_t n = 20000;
  const double critical = 1.949 / std::sqrt(static_cast<double>(n));  // 0.1 % level
  for (const Case& c : cases) {
    set_minimal_standard_state(1);
    SAMPLE s;
    c.draw(s, n);
    ASSERT_EQ(s.n_values, n) << c.name;
    EXPECT_GE(s.min_value, c.lowest) << c.name;
    EXPECT_LT(ks_distance(values_of(s), c.cdf), critical) << c.name;
  }
}

TEST(SampleDraws, ExtremeShapesKeepTheMomentsAndTheLawOfTheirDraws) {
  // Shapes far from the usual ones: gamma shapes whose draws pass through the boost of small
  // shapes or sit in the normal limit, beta shapes at both rejection algorithms' ends. The
  // sample's own moments (mean, variance, skewness) stand within a few standard errors of the
  // law's, whose fourth moment gives the error of the variance; the law also passes a
  // Kolmogorov-Smirnov test. Fixed seed: the outcome is fixed too.
  struct Case {
    std::string name;
    std::function<void(SAMPLE&, int32_t)> draw;
    std::function<double(double)> cdf;
    double mean, variance, skewness, kurtosis;  // of the law
  };
  // GSL's incomplete gamma function gives up far in the tail of a shape of a million, where the
  // law is the normal one within the test's reach.
  const auto gamma_case = [](double a, double b, double d) {
    const double mean = d + a * b, sd = std::sqrt(a) * b;
    return Case{"gamma " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(d),
                [=](SAMPLE& s, int32_t n) { s.draw_gamma_sample(a, b, d, n); },
                [=](double x) {
                  return a > 1.0e5 ? gsl_cdf_gaussian_P(x - mean, sd) : gsl_cdf_gamma_P(x - d, a, b);
                },
                mean, sd * sd, 2.0 / std::sqrt(a), 3.0 + 6.0 / a};
  };
  const auto beta_case = [](double p, double q) {
    const double t = p + q;
    return Case{"beta " + std::to_string(p) + " " + std::to_string(q),
                [=](SAMPLE& s, int32_t n) { s.draw_beta_sample(p, q, 0.0, 1.0, n); },
                [=](double x) { return gsl_cdf_beta_P(x, p, q); }, p / t,
                p * q / (t * t * (t + 1.0)),
                2.0 * (q - p) * std::sqrt(t + 1.0) / ((t + 2.0) * std::sqrt(p * q)),
                3.0 + 6.0 * ((p - q) * (p - q) * (t + 1.0) - p * q * (t + 2.0)) /
                          (p * q * (t + 2.0) * (t + 3.0))};
  };
  const std::vector<Case> cases = {
      gamma_case(0.05, 1.0, 0.0),   gamma_case(0.5, 2.0, 1.0), gamma_case(1.0e3, 1.0, 0.0),
      gamma_case(1.0e6, 1.0e-3, 0.0), beta_case(0.05, 0.9),    beta_case(1.0, 5.0),
      beta_case(5.0, 1.0),          beta_case(1.0001, 50.0),   beta_case(50.0, 0.2),
      beta_case(2.0, 1.0e4),        beta_case(0.2, 0.9),       beta_case(1.5, 1.2),
      beta_case(0.2, 0.2),          beta_case(1.0e4, 1.0e4),
  };
  constexpr int32_t n = 200000;
  const double critical = 1.949 / std::sqrt(static_cast<double>(n));  // 0.1 % level
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_minimal_standard_state(1);
    SAMPLE s;
    c.draw(s, n);
    ASSERT_EQ(s.n_values, n);
    s.compute_sample_moments();
    const double sd = std::sqrt(c.variance);
    EXPECT_LT(std::abs(s.moments(1) - c.mean), 5.0 * sd / std::sqrt(double{n}));
    const double variance_error = c.variance * std::sqrt((c.kurtosis - 1.0) / n);
    EXPECT_LT(std::abs(s.moments(2) - c.variance), 5.0 * variance_error);
    EXPECT_LT(std::abs(s.get_sample_skewness() - c.skewness),
              0.03 * std::abs(c.skewness) + 5.0 * std::sqrt(6.0 / n));
    EXPECT_LT(ks_distance(values_of(s), c.cdf), critical);
  }
}

}  // namespace
}  // namespace nolt
