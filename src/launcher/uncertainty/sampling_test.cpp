#include "launcher/uncertainty/sampling.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/numerics/minimal_standard.hpp"
#include "numerics/statistics/symmetric_eigen.hpp"

namespace nolt {
namespace {

// Independent (or given-covariance) variables of the given skewness and kurtosis.
STOCHASTIC_PROPERTIES properties_of(const std::vector<double>& means,
                                    const std::vector<std::vector<double>>& covariance,
                                    const std::vector<double>& gammas,
                                    const std::vector<double>& kappas,
                                    const std::vector<int8_t>& laws = {}) {
  const int32_t n = static_cast<int32_t>(means.size());
  Array1<double> mu(n), g(n), k(n);
  Array2<double> c(n, n);
  Array1<int8_t> d(n);
  for (int32_t i = 1; i <= n; ++i) {
    mu(i) = means[i - 1];
    g(i) = gammas[i - 1];
    k(i) = kappas[i - 1];
    d(i) = laws.empty() ? int8_t{0} : laws[i - 1];
    for (int32_t j = 1; j <= n; ++j) c(i, j) = covariance[i - 1][j - 1];
  }
  STOCHASTIC_PROPERTIES p;
  p.set_stochastic_properties(n, mu, c, g, k, nullptr, nullptr, laws.empty() ? nullptr : &d);
  return p;
}

TEST(UncertaintySamples, SymmetricEigenvaluesAndAFactorThatRebuildsTheCovariance) {
  Array2<double> a(2, 2);
  a(1, 1) = 1.0; a(1, 2) = 0.5; a(2, 1) = 0.5; a(2, 2) = 1.0;
  Array1<double> w;
  ASSERT_EQ(compute_symmetric_eigenvalues("v", "u", a, w), 0);
  EXPECT_NEAR(w(1), 0.5, 1e-15);
  EXPECT_NEAR(w(2), 1.5, 1e-15);
  // A random 6 x 6 covariance B B^T.
  std::mt19937 generator(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Array2<double> b(6, 6), sigma(6, 6);
  for (double& x : b) x = u(generator);
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 6; ++j) {
      sigma(i, j) = 0.0;
      for (int k = 1; k <= 6; ++k) sigma(i, j) += b(i, k) * b(j, k);
    }
  Array2<double> v = sigma;
  ASSERT_EQ(compute_symmetric_eigenvalues("v", "u", v, w), 0);
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 6; ++j) {
      double rebuilt = 0.0, identity = 0.0;
      for (int k = 1; k <= 6; ++k) {
        rebuilt += v(i, k) * w(k) * v(j, k);
        identity += v(k, i) * v(k, j);
      }
      EXPECT_NEAR(rebuilt, sigma(i, j), 1e-12);
      EXPECT_NEAR(identity, i == j ? 1.0 : 0.0, 1e-12);
    }
}

TEST(UncertaintySamples, CorrelationAndFactorisation) {
  const STOCHASTIC_PROPERTIES diagonal =
      properties_of({0, 0, 0}, {{4, 0, 0}, {0, 9, 0}, {0, 0, 16}}, {0, 0, 0}, {3, 3, 3});
  EXPECT_FALSE(diagonal.correlated);
  EXPECT_EQ(diagonal.eigenvalues(2), 9.0);
  EXPECT_EQ(diagonal.eigenvectors(2, 2), 0.0);
  EXPECT_EQ(diagonal.maximum(1), 1e20);
  EXPECT_EQ(diagonal.minimum(3), -1e20);
  EXPECT_EQ(diagonal.distribution(1), 0);
  // Only the part below the diagonal counts.
  EXPECT_FALSE(properties_of({0, 0}, {{1, 0.5}, {0, 1}}, {0, 0}, {3, 3}).correlated);
  const STOCHASTIC_PROPERTIES pair = properties_of({0, 0}, {{1, 0.5}, {0.5, 1}}, {0, 0}, {3, 3});
  EXPECT_TRUE(pair.correlated);
  EXPECT_NEAR(pair.eigenvalues(1), 0.5, 1e-15);
  EXPECT_NEAR(pair.eigenvalues(2), 1.5, 1e-15);
  EXPECT_NEAR(std::hypot(pair.eigenvectors(1, 1), pair.eigenvectors(2, 1)), 1.0, 1e-15);
  // A covariance that no variables have stops, naming the variable.
  ConsoleCapture console;
  EXPECT_THROW(properties_of({0, 0}, {{1, 0}, {0, -2}}, {0, 0}, {3, 3}), ProcessStop);
  EXPECT_NE(console.text().find("variable 2"), std::string::npos);
  EXPECT_THROW(properties_of({0, 0}, {{1, 2}, {2, 1}}, {0, 0}, {3, 3}), ProcessStop);
  // Round-off below the largest eigenvalue counts as 0.
  EXPECT_EQ(properties_of({0, 0}, {{1, 1}, {1, 1}}, {0, 0}, {3, 3}).eigenvalues(1), 0.0);
}

TEST(UncertaintySamples, PointCounts) {
  const int32_t order_2[] = {5, 13, 25, 41};
  const int32_t order_3[] = {9, 29, 69, 137};
  for (int32_t n = 1; n <= 4; ++n) {
    EXPECT_EQ(sample_point_count(sample_srsm_2, n, 0), order_2[n - 1]);
    EXPECT_EQ(sample_point_count(sample_srsm_3, n, 0), order_3[n - 1]);
    EXPECT_EQ(sample_point_count(sample_pem, n, 0), 2 * n);
    EXPECT_EQ(sample_point_count(sample_pmm, n, 0), 2 * n + 1);
  }
  EXPECT_EQ(sample_point_count(sample_rosenblueth, 3, 0), 8);
  EXPECT_EQ(sample_point_count(sample_rosenblueth, 31, 0), 0);
  EXPECT_EQ(sample_point_count(sample_random, 3, 77), 77);
}

// A sample of the method, generated in standard coordinates only (unit variances, zero means).
MULTIVARIATE_SAMPLE standard(STOCHASTIC_PROPERTIES& p, int8_t method, int32_t count = 0,
                             int32_t priority = 0) {
  MULTIVARIATE_SAMPLE s;
  s.initialise_multivariate_sample(method, p, count, priority);
  s.generate_sample_points();
  return s;
}

TEST(UncertaintySamples, PointEstimateAndPointMomentPoints) {
  STOCHASTIC_PROPERTIES skewed = properties_of({0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                               {0.5, -0.8, 0}, {3, 3, 3});
  const MULTIVARIATE_SAMPLE pem = standard(skewed, sample_pem);
  EXPECT_NEAR(pem.points(1, 1), 2.0, 1e-15);
  EXPECT_NEAR(pem.points(2, 1), -1.5, 1e-15);
  EXPECT_NEAR(pem.weights(1), 1.0 / 7.0, 1e-15);
  EXPECT_NEAR(pem.weights(2), 4.0 / 21.0, 1e-15);
  EXPECT_NEAR(pem.points(5, 3), std::sqrt(3.0), 1e-15);
  EXPECT_NEAR(pem.points(6, 3), -std::sqrt(3.0), 1e-15);
  EXPECT_NEAR(pem.weights(6), 1.0 / 6.0, 1e-15);
  STOCHASTIC_PROPERTIES normal3 = properties_of({0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                                {0, 0, 0}, {3, 3, 3});
  const MULTIVARIATE_SAMPLE pmm = standard(normal3, sample_pmm, 0, 2);
  EXPECT_NEAR(pmm.points(2, 1), std::sqrt(3.0), 1e-15);
  EXPECT_NEAR(pmm.weights(3), 1.0 / 6.0, 1e-15);
  EXPECT_NEAR(pmm.weights(1), 0.0, 1e-15);
  // The six weights, each 1/6 rounded up to 0.16666666666666669, are taken from 1 one after
  // the other: -2^-52, where taking each pair's sum would leave -2^-53.
  EXPECT_EQ(pmm.weights(1), -std::ldexp(1.0, -52));
  EXPECT_NEAR(pmm.central_point_weight(1), 2.0 / 3.0, 1e-15);
  for (int32_t p = 1; p <= 7; ++p) EXPECT_EQ(pmm.priority_point(p), p == 1 || p == 4 || p == 5);
  STOCHASTIC_PROPERTIES normal4 = properties_of(
      {0, 0, 0, 0}, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, {0, 0, 0, 0},
      {3, 3, 3, 3});
  EXPECT_NEAR(standard(normal4, sample_pmm).weights(1), -1.0 / 3.0, 1e-15);
  // A kurtosis the method cannot take (a file without it gives 0) stops.
  STOCHASTIC_PROPERTIES flat = properties_of({0}, {{1}}, {0}, {0});
  EXPECT_THROW(standard(flat, sample_pmm), ProcessStop);
}

TEST(UncertaintySamples, ResponseSurfacePointOrders) {
  STOCHASTIC_PROPERTIES two = properties_of({0, 0}, {{1, 0}, {0, 1}}, {0, 0}, {3, 3});
  const MULTIVARIATE_SAMPLE s2 = standard(two, sample_srsm_2);
  ASSERT_EQ(s2.nb_points, 13);
  const double h = std::sqrt(3.0);
  const double expected[13][2] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-h, 0}, {h, 0},
                                  {0, -h}, {0, h}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  for (int32_t p = 1; p <= 13; ++p) {
    EXPECT_NEAR(s2.points(p, 1), expected[p - 1][0], 1e-15) << p;
    EXPECT_NEAR(s2.points(p, 2), expected[p - 1][1], 1e-15) << p;
  }
  STOCHASTIC_PROPERTIES one = properties_of({0}, {{1}}, {0}, {3});
  const MULTIVARIATE_SAMPLE s3 = standard(one, sample_srsm_3);
  const double line[] = {0, -1, 1, -h, h, -2.3344142, 2.3344142, -0.7419637, 0.7419637};
  ASSERT_EQ(s3.nb_points, 9);
  // The values to the seven decimals given (truncated).
  for (int32_t p = 1; p <= 9; ++p) EXPECT_NEAR(s3.points(p, 1), line[p - 1], 1e-7);
  // Order 3 with three variables fills every place of its count.
  STOCHASTIC_PROPERTIES three = properties_of({0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                              {0, 0, 0}, {3, 3, 3});
  const MULTIVARIATE_SAMPLE s33 = standard(three, sample_srsm_3);
  EXPECT_EQ(s33.nb_points, 69);
  for (int32_t k = 1; k <= 3; ++k) EXPECT_EQ(s33.points(69, k), 1.0);
  // Order 3 with two variables: the axial points at a and b, then the mixed pairs (u, v) for
  // every u and every other v, x_u before x_v.
  const MULTIVARIATE_SAMPLE s23 = standard(two, sample_srsm_3);
  ASSERT_EQ(s23.nb_points, 29);
  const double a = std::sqrt(3.0 + std::sqrt(6.0)), b = std::sqrt(3.0 - std::sqrt(6.0));
  const double tail[16][2] = {{-a, 0}, {a, 0}, {-b, 0}, {b, 0}, {0, -a}, {0, a}, {0, -b}, {0, b},
                              {-1, -h}, {-1, h}, {1, -h}, {1, h}, {-h, -1}, {h, -1}, {-h, 1}, {h, 1}};
  for (int32_t p = 1; p <= 13; ++p) {
    EXPECT_EQ(s23.points(p, 1), s2.points(p, 1)) << p;
    EXPECT_EQ(s23.points(p, 2), s2.points(p, 2)) << p;
  }
  for (int32_t p = 14; p <= 29; ++p) {
    EXPECT_NEAR(s23.points(p, 1), tail[p - 14][0], 1e-15) << p;
    EXPECT_NEAR(s23.points(p, 2), tail[p - 14][1], 1e-15) << p;
  }
}

TEST(UncertaintySamples, RandomDrawsAndTheirLaws) {
  STOCHASTIC_PROPERTIES p = properties_of({0, 0}, {{1, 0}, {0, 1}}, {0, -0.8}, {3, 3}, {1, 2});
  const MULTIVARIATE_SAMPLE ten = standard(p, sample_random, 10);
  for (int32_t j = 1; j <= 10; ++j) EXPECT_EQ(ten.weights(j), 0.1);
  const int32_t N = 100000;
  const MULTIVARIATE_SAMPLE many = standard(p, sample_random, N);
  for (int32_t k = 1; k <= 2; ++k) {
    double m = 0, m2 = 0, m3 = 0;
    for (int32_t j = 1; j <= N; ++j) m += many.points(j, k) / N;
    for (int32_t j = 1; j <= N; ++j) {
      const double d = many.points(j, k) - m;
      m2 += d * d / N;
      m3 += d * d * d / N;
    }
    // Four standard errors of the mean, the variance and the third moment.
    EXPECT_NEAR(m, 0.0, 4.0 / std::sqrt(N));
    EXPECT_NEAR(m2, 1.0, 4.0 * std::sqrt(2.0 / N) * 1.5);
    EXPECT_NEAR(m3 / std::pow(m2, 1.5), k == 1 ? 0.0 : -0.8, 4.0 * std::sqrt(6.0 / N) * 2.0);
  }
  STOCHASTIC_PROPERTIES none = properties_of({0}, {{1}}, {0}, {3}, {3});
  EXPECT_THROW(standard(none, sample_random, 5), ProcessStop);
}

// Sample means and covariances of N draws of the variables, against the exact ones within four
// standard errors: the sample covariance of independent or jointly normal i and j has the
// variance (C_ii C_jj + C_ij^2) / N, the sample variance of i (kappa_i - 1) C_ii^2 / N.
void expect_moments_of_draws(const MULTIVARIATE_SAMPLE& s, const std::vector<double>& means,
                             const std::vector<std::vector<double>>& covariance,
                             const std::vector<double>& kurtosis) {
  const int32_t N = s.nb_points;
  const int32_t n = s.nb_variables;
  std::vector<double> m(static_cast<size_t>(n), 0.0);
  for (int32_t k = 1; k <= n; ++k) {
    for (int32_t j = 1; j <= N; ++j) m[k - 1] += s.points(j, k) / N;
    EXPECT_NEAR(m[k - 1], means[k - 1], 4.0 * std::sqrt(covariance[k - 1][k - 1] / N)) << k;
  }
  for (int32_t a = 1; a <= n; ++a) {
    for (int32_t b = a; b <= n; ++b) {
      double c = 0.0;
      for (int32_t j = 1; j <= N; ++j) {
        c += (s.points(j, a) - m[a - 1]) * (s.points(j, b) - m[b - 1]) / N;
      }
      const double exact = covariance[a - 1][b - 1];
      const double se =
          a == b ? std::sqrt((kurtosis[a - 1] - 1.0) * exact * exact / N)
                 : std::sqrt((covariance[a - 1][a - 1] * covariance[b - 1][b - 1] + exact * exact) / N);
      EXPECT_NEAR(c, exact, 4.0 * se) << a << ", " << b;
    }
  }
}

TEST(UncertaintySamples, RandomDrawsKeepTheCovarianceAndRepeatFromTheirSeed) {
  const int32_t N = 100000;
  // Independent variables draw from streams of consecutive seeds: their draws are uncorrelated.
  const std::vector<std::vector<double>> unit = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  STOCHASTIC_PROPERTIES independent = properties_of({0, 0, 0}, unit, {0, 0, 1.5}, {3, 3, 3},
                                                    {1, 0, 2});
  // The gamma law of skewness 1.5 has the kurtosis 3 + 6 (1.5 / 2)^2.
  expect_moments_of_draws(standard(independent, sample_random, N), {0, 0, 0}, unit,
                          {3, 3, 3 + 6 * 0.5625});
  // Correlated variables: the draws carry the covariance of the grid and the means.
  const std::vector<std::vector<double>> c = {
      {4.0, 1.2, -0.6}, {1.2, 1.0, 0.3}, {-0.6, 0.3, 2.25}};
  STOCHASTIC_PROPERTIES correlated = properties_of({10, -5, 0}, c, {0, 0, 0}, {3, 3, 3});
  ASSERT_TRUE(correlated.correlated);
  expect_moments_of_draws(standard(correlated, sample_random, N), {10, -5, 0}, c, {3, 3, 3});
  // The same state of the seed sequence gives the same points, bit for bit; the next draws
  // differ.
  set_minimal_standard_state(12345);
  const MULTIVARIATE_SAMPLE first = standard(correlated, sample_random, 1000);
  const MULTIVARIATE_SAMPLE next = standard(correlated, sample_random, 1000);
  set_minimal_standard_state(12345);
  const MULTIVARIATE_SAMPLE again = standard(correlated, sample_random, 1000);
  int32_t same = 0, same_as_next = 0;
  for (int32_t j = 1; j <= 1000; ++j) {
    for (int32_t k = 1; k <= 3; ++k) {
      same += first.points(j, k) == again.points(j, k);
      same_as_next += first.points(j, k) == next.points(j, k);
    }
  }
  EXPECT_EQ(same, 3000);
  EXPECT_EQ(same_as_next, 0);
}

TEST(UncertaintySamples, GammaDrawsOfANearlyZeroSkewnessKeepTheirSpread) {
  // The standardised gamma value is -2/|g| plus a gamma value near 2/|g|: for a skewness near
  // zero the draws took a few distinct values (one at 1e-17, 32 standard deviations off).
  const int32_t N = 10000;
  for (const double g : {1e-12, -1e-15, 1e-17}) {
    SCOPED_TRACE(g);
    STOCHASTIC_PROPERTIES p = properties_of({0}, {{1}}, {g}, {3}, {2});
    const MULTIVARIATE_SAMPLE draws = standard(p, sample_random, N);
    std::vector<double> x(static_cast<size_t>(N));
    double m = 0, m2 = 0;
    for (int32_t j = 1; j <= N; ++j) x[static_cast<size_t>(j - 1)] = draws.points(j, 1);
    for (const double v : x) m += v / N;
    for (const double v : x) m2 += (v - m) * (v - m) / N;
    EXPECT_NEAR(m, 0.0, 4.0 / std::sqrt(N));
    EXPECT_NEAR(m2, 1.0, 4.0 * std::sqrt(2.0 / N));
    std::sort(x.begin(), x.end());
    EXPECT_GT(std::unique(x.begin(), x.end()) - x.begin(), N - 10);
  }
}

TEST(UncertaintySamples, FinalisationOfIndependentAndCorrelatedVariables) {
  STOCHASTIC_PROPERTIES independent = properties_of(
      {10, 20, 30}, {{4, 0, 0}, {0, 9, 0}, {0, 0, 16}}, {0, 0, 0}, {3, 3, 3});
  MULTIVARIATE_SAMPLE s;
  s.initialise_multivariate_sample(sample_random, independent, 2);
  s.points(1, 1) = 1.0;
  s.points(2, 3) = -1.0;
  s.finalise_sample_points();
  EXPECT_EQ(s.points(1, 1), 12.0);
  EXPECT_EQ(s.points(1, 2), 20.0);
  EXPECT_EQ(s.points(2, 3), 26.0);
  // Eigenvalues (4, 9, 16), eigenvectors (1, 0, 0), (0, 0.6, 0.8), (0, -0.8, 0.6).
  STOCHASTIC_PROPERTIES correlated = independent;
  correlated.correlated = true;
  const double columns[3][3] = {{1, 0, 0}, {0, 0.6, 0.8}, {0, -0.8, 0.6}};
  for (int i = 1; i <= 3; ++i)
    for (int k = 1; k <= 3; ++k) correlated.eigenvectors(i, k) = columns[k - 1][i - 1];
  MULTIVARIATE_SAMPLE c;
  c.initialise_multivariate_sample(sample_random, correlated, 1);
  c.points(1, 2) = 1.0;
  c.finalise_sample_points();
  EXPECT_NEAR(c.points(1, 1), 10.0, 1e-14);
  EXPECT_NEAR(c.points(1, 2), 21.8, 1e-14);
  EXPECT_NEAR(c.points(1, 3), 32.4, 1e-14);
  // Rosenblueth's method: the message, and every point at the means.
  ConsoleCapture console;
  const MULTIVARIATE_SAMPLE r = standard(independent, sample_rosenblueth);
  EXPECT_EQ(console.text(), " !!!! Méthode de Rosenblueth non codée !!!!\n");
  ASSERT_EQ(r.nb_points, 8);
  EXPECT_EQ(r.points(8, 3), 30.0);
}

}  // namespace
}  // namespace nolt
