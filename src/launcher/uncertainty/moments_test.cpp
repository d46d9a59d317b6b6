#include "launcher/uncertainty/moments.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "core/console/console.hpp"
#include "launcher/uncertainty/sampling.hpp"
#include "numerics/statistics/fit_points.hpp"

namespace nolt {
namespace {

// Variables of the means and covariance, normal (skewness 0, kurtosis 3).
STOCHASTIC_PROPERTIES normal_variables(const std::vector<double>& means,
                                       const std::vector<std::vector<double>>& covariance) {
  const int32_t n = static_cast<int32_t>(means.size());
  Array1<double> mu(n), g(n), k(n);
  Array2<double> c(n, n);
  for (int32_t i = 1; i <= n; ++i) {
    mu(i) = means[i - 1];
    g(i) = 0.0;
    k(i) = 3.0;
    for (int32_t j = 1; j <= n; ++j) c(i, j) = covariance[i - 1][j - 1];
  }
  STOCHASTIC_PROPERTIES p;
  p.set_stochastic_properties(n, mu, c, g, k);
  return p;
}

// The moments of y over the points of a method, every point its own simulation.
UNCERTAIN_RESULTS moments_of(MULTIVARIATE_SAMPLE& sample, int32_t code,
                             const std::function<double(const Array1<double>&)>& y,
                             Array2<double>& results, Array1<int32_t>& statuses,
                             int32_t draws = 0) {
  const int32_t N = sample.nb_points;
  results.allocate(N, 1);
  statuses.allocate(N);
  statuses.fill(0);
  Array1<double> x(sample.nb_variables);
  for (int32_t p = 1; p <= N; ++p) {
    sample.simulation_index(p) = p;
    for (int32_t k = 1; k <= sample.nb_variables; ++k) x(k) = sample.points(p, k);
    results(p, 1) = y(x);
  }
  UNCERTAIN_RESULTS moments;
  moments.associate_uncertain_results(1, results, statuses, sample, draws);
  moments.compute_uncertain_moments(code);
  return moments;
}

// Every point of the sample is its own simulation, of the value given; every status 0.
void own_simulations(MULTIVARIATE_SAMPLE& sample, const std::vector<double>& values,
                     Array2<double>& results, Array1<int32_t>& statuses) {
  const auto N = static_cast<int32_t>(values.size());
  results.allocate(N, 1);
  statuses.allocate(N);
  statuses.fill(0);
  for (int32_t j = 1; j <= N; ++j) {
    sample.simulation_index(j) = j;
    results(j, 1) = values[static_cast<size_t>(j - 1)];
  }
}

// Four points of weight 0.25 and of values 1, 2, 3 and 4, each its own simulation.
struct FourEqualPoints {
  FourEqualPoints() {
    s.initialise_multivariate_sample(sample_pem, p, 0);
    own_simulations(s, {1, 2, 3, 4}, results, statuses);
    s.weights.fill(0.25);
    m.associate_uncertain_results(1, results, statuses, s, 4);
  }
  STOCHASTIC_PROPERTIES p = normal_variables({0, 0}, {{1, 0}, {0, 1}});
  MULTIVARIATE_SAMPLE s;
  Array2<double> results;
  Array1<int32_t> statuses;
  UNCERTAIN_RESULTS m;
};

TEST(UncertaintyAnalyticMoments, WeightedMomentsAndAFailedPoint) {
  FourEqualPoints f;
  MULTIVARIATE_SAMPLE& s = f.s;
  Array2<double>& results = f.results;
  Array1<int32_t>& statuses = f.statuses;
  UNCERTAIN_RESULTS& m = f.m;
  {
    ConsoleCapture console;
    m.compute_uncertain_moments(1);
    EXPECT_EQ(console.text(), "");
  }
  EXPECT_DOUBLE_EQ(m.mean(1), 2.5);
  EXPECT_DOUBLE_EQ(m.variance(1), 1.25);
  EXPECT_NEAR(m.third_moment(1), 0.0, 1e-15);
  statuses(4) = 2;
  ConsoleCapture console;
  m.compute_uncertain_moments(1);
  EXPECT_EQ(console.text(),
            " [WARNING] Des points n ont pas pu etre calcules pour une methode PEM. Voir rapport.\n");
  EXPECT_DOUBLE_EQ(m.mean(1), 2.0);
  EXPECT_DOUBLE_EQ(m.variance(1), 2.0 / 3.0);
  EXPECT_NEAR(m.third_moment(1), 0.0, 1e-15);
  // No formula for code 5; no result, nothing at all.
  UNCERTAIN_RESULTS none;
  none.associate_uncertain_results(1, results, statuses, s, 4);
  none.compute_uncertain_moments(5);
  EXPECT_EQ(none.mean(1), 0.0);
  UNCERTAIN_RESULTS empty;
  empty.associate_uncertain_results(0, results, statuses, s, 4);
  empty.compute_uncertain_moments(1);
  EXPECT_EQ(empty.mean.size(), 0);
}

// Every point failed: the warning and moments of 0. A point without a simulation takes no part
// and does not count as failed: no warning, and the weights are not scaled.
TEST(UncertaintyAnalyticMoments, AllPointsFailedAndAPointWithoutSimulation) {
  FourEqualPoints f;
  MULTIVARIATE_SAMPLE& s = f.s;
  Array1<int32_t>& statuses = f.statuses;
  UNCERTAIN_RESULTS& m = f.m;
  statuses.fill(3);
  {
    ConsoleCapture console;
    m.compute_uncertain_moments(1);
    EXPECT_EQ(console.text(), " [WARNING] Des points n ont pas pu etre calcules pour une methode "
                              "PEM. Voir rapport.\n");
  }
  EXPECT_EQ(m.mean(1), 0.0);
  EXPECT_EQ(m.variance(1), 0.0);
  EXPECT_EQ(m.third_moment(1), 0.0);
  statuses.fill(0);
  s.simulation_index(2) = -1;
  ConsoleCapture console;
  m.compute_uncertain_moments(1);
  EXPECT_EQ(console.text(), "");
  // 0.25 (1 + 3 + 4); 0.25 (1 + 1 + 4); 0.25 (-1 + 1 + 8).
  EXPECT_DOUBLE_EQ(m.mean(1), 2.0);
  EXPECT_DOUBLE_EQ(m.variance(1), 1.5);
  EXPECT_DOUBLE_EQ(m.third_moment(1), 2.0);
}

// A simulation whose value is not a number (a model that diverged) computed nothing, whatever
// its status says: the weighted moments leave it out as a failed point, and the point-moment
// formula says that its results are not valid.
TEST(UncertaintyAnalyticMoments, AValueThatIsNotANumberNeverEntersTheWeightedMoments) {
  for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    SCOPED_TRACE(bad);
    FourEqualPoints f;
    f.results(4, 1) = bad;
    ConsoleCapture console;
    f.m.compute_uncertain_moments(1);
    EXPECT_EQ(console.text(), " [WARNING] Des points n ont pas pu etre calcules pour une methode "
                              "PEM. Voir rapport.\n");
    // As with point 4 failed: b = 0.75.
    EXPECT_DOUBLE_EQ(f.m.mean(1), 2.0);
    EXPECT_DOUBLE_EQ(f.m.variance(1), 2.0 / 3.0);
    EXPECT_NEAR(f.m.third_moment(1), 0.0, 1e-15);
  }
  STOCHASTIC_PROPERTIES p = normal_variables({0}, {{1}});
  MULTIVARIATE_SAMPLE s;
  s.initialise_multivariate_sample(sample_pmm, p, 0);
  s.generate_sample_points();
  Array2<double> results;
  Array1<int32_t> statuses;
  own_simulations(s, {1.0, std::nan(""), 0.0}, results, statuses);
  UNCERTAIN_RESULTS m;
  m.associate_uncertain_results(1, results, statuses, s, 0);
  ConsoleCapture console;
  m.compute_uncertain_moments(2);
  EXPECT_EQ(console.text(), " [WARNING] Des points n ont pas pu etre calcules pour une methode "
                            "PMM. Resultats non valables. Voir rapport.\n");
  // A surface through such a value: its warning alone, and moments that are not numbers
  // rather than moments of 0 over draws left out.
  MULTIVARIATE_SAMPLE surface;
  surface.initialise_multivariate_sample(sample_srsm_2, p, 0);
  surface.generate_sample_points();
  std::vector<double> values(static_cast<size_t>(surface.nb_points), 1.0);
  values[1] = std::nan("");
  own_simulations(surface, values, results, statuses);
  UNCERTAIN_RESULTS fitted;
  fitted.associate_uncertain_results(1, results, statuses, surface, 100);
  ConsoleCapture surface_console;
  fitted.compute_uncertain_moments(3);
  EXPECT_EQ(surface_console.text(), " [WARNING] Des points n ont pas pu etre calcules pour une "
                                    "methode SRSM. Resultats non valables. Voir rapport.\n");
  EXPECT_TRUE(std::isnan(fitted.mean(1)));
  EXPECT_TRUE(std::isnan(fitted.variance(1)));
}

// The sums round as the formulas read them: the failed weight is summed before it is taken from
// 1, and each point-moment term joins the running mean on its own.
TEST(UncertaintyAnalyticMoments, SumsRoundAsTheFormulasRead) {
  STOCHASTIC_PROPERTIES p = normal_variables({0}, {{1}});
  {
    // Ten draws of weight 0.1, the first three failed: b = 1 - (0.1 + 0.1 + 0.1) = 0.7, where
    // 1 - 0.1 - 0.1 - 0.1 rounds to 0.7000000000000001 and moves the mean of 1 to 7 below 4.
    MULTIVARIATE_SAMPLE s;
    s.initialise_multivariate_sample(sample_random, p, 10);
    Array2<double> results;
    Array1<int32_t> statuses;
    own_simulations(s, {100, 100, 100, 1, 2, 3, 4, 5, 6, 7}, results, statuses);
    s.weights.fill(0.1);
    for (int32_t j = 1; j <= 3; ++j) statuses(j) = 1;
    UNCERTAIN_RESULTS m;
    m.associate_uncertain_results(1, results, statuses, s, 10);
    ConsoleCapture console;
    m.compute_uncertain_moments(1);
    EXPECT_EQ(m.mean(1), 4.000000000000001);
  }
  {
    // Centre 1 and both points 1 + 2^-51 with weights 1/6: each term, 2^-51 / 6, is below half
    // an ulp of 1 and leaves the mean at 1; the two terms added first would lift it an ulp.
    MULTIVARIATE_SAMPLE s;
    s.initialise_multivariate_sample(sample_pmm, p, 0);
    s.generate_sample_points();
    s.weights(1) = 2.0 / 3.0;
    s.weights(2) = 1.0 / 6.0;
    s.weights(3) = 1.0 / 6.0;
    Array2<double> results;
    Array1<int32_t> statuses;
    const double up = 1.0 + std::ldexp(1.0, -51);
    own_simulations(s, {1.0, up, up}, results, statuses);
    UNCERTAIN_RESULTS m;
    m.associate_uncertain_results(1, results, statuses, s, 3);
    m.compute_uncertain_moments(2);
    EXPECT_EQ(m.mean(1), 1.0);
  }
}

TEST(UncertaintyAnalyticMoments, PointMomentFormulaOfOneVariable) {
  STOCHASTIC_PROPERTIES p = normal_variables({0}, {{1}});
  MULTIVARIATE_SAMPLE s;
  s.initialise_multivariate_sample(sample_pmm, p, 0);
  s.generate_sample_points();
  Array2<double> results;
  Array1<int32_t> statuses;
  const double values[] = {1, 2, 0};
  int32_t point = 0;
  const UNCERTAIN_RESULTS m =
      moments_of(s, 2, [&](const Array1<double>&) { return values[point++]; }, results, statuses);
  EXPECT_NEAR(m.mean(1), 1.0, 1e-15);
  EXPECT_NEAR(m.variance(1), 1.0 / 3.0, 1e-15);
  EXPECT_NEAR(m.third_moment(1), 0.0, 1e-15);
}

// A failed point only warns, once per result, in the point-moment and surface formulas: its
// stored value is still used, so the point moments stay those of the values as they are.
TEST(UncertaintyAnalyticMoments, AFailedPointOnlyWarnsInThePointMomentAndSurfaceFormulas) {
  const struct { int32_t method, code, draws; const char* warning; } cases[] = {
      {sample_pmm, moments_point_moment, 0,
       " [WARNING] Des points n ont pas pu etre calcules pour une methode PMM. Resultats non "
       "valables. Voir rapport.\n"},
      {sample_srsm_2, moments_surface_2, 50,
       " [WARNING] Des points n ont pas pu etre calcules pour une methode SRSM. Resultats non "
       "valables. Voir rapport.\n"},
  };
  for (const auto& c : cases) {
    STOCHASTIC_PROPERTIES p = normal_variables({1, 2}, {{1, 0}, {0, 4}});
    MULTIVARIATE_SAMPLE s;
    s.initialise_multivariate_sample(c.method, p, 0);
    s.generate_sample_points();
    Array2<double> results;
    Array1<int32_t> statuses;
    UNCERTAIN_RESULTS m = moments_of(
        s, c.code, [](const Array1<double>& x) { return x(1) * x(1) + 3.0 * x(2); }, results,
        statuses, c.draws);
    const double mean = m.mean(1), variance = m.variance(1), third = m.third_moment(1);
    statuses(2) = 4;
    ConsoleCapture console;
    m.compute_uncertain_moments(c.code);
    EXPECT_EQ(console.text(), c.warning);
    // The surface is sampled on new draws: only the point-moment values repeat exactly.
    if (c.draws > 0) continue;
    EXPECT_EQ(m.mean(1), mean) << c.code;
    EXPECT_EQ(m.variance(1), variance) << c.code;
    EXPECT_EQ(m.third_moment(1), third) << c.code;
  }
}

TEST(UncertaintyAnalyticMoments, PointEstimatesOfALinearFunctionOfCorrelatedNormals) {
  const std::vector<double> mu = {1, 2, 3};
  const std::vector<std::vector<double>> sigma = {{4, 1, 0.5}, {1, 9, 2}, {0.5, 2, 16}};
  STOCHASTIC_PROPERTIES p = normal_variables(mu, sigma);
  const double a = 3.0;
  const double b[] = {1.0, -2.0, 0.5};
  MULTIVARIATE_SAMPLE s;
  s.initialise_multivariate_sample(sample_pem, p, 0);
  s.generate_sample_points();
  Array2<double> results;
  Array1<int32_t> statuses;
  const UNCERTAIN_RESULTS m = moments_of(
      s, 1,
      [&](const Array1<double>& x) { return a + b[0] * x(1) + b[1] * x(2) + b[2] * x(3); },
      results, statuses);
  double mean = a, variance = 0.0;
  for (int i = 0; i < 3; ++i) {
    mean += b[i] * mu[static_cast<size_t>(i)];
    for (int j = 0; j < 3; ++j) variance += b[i] * sigma[static_cast<size_t>(i)][static_cast<size_t>(j)] * b[j];
  }
  EXPECT_NEAR(m.mean(1), mean, 1e-12 * std::abs(mean));
  EXPECT_NEAR(m.variance(1), variance, 1e-12 * variance);
}

TEST(UncertaintyAnalyticMoments, EveryMethodOnALinearFunctionOfSkewedVariables) {
  // y = 2 x1 - 3 x2 + x3 / 2 of independent gamma variables of skewness 0.5, -0.8 and 1.2: mean
  // sum c mu, variance sum c^2 sigma^2, third moment sum c^3 gamma sigma^3. The two point methods
  // place their points on the skewness of each variable and give the three moments exactly; the
  // random draws and the surfaces fitted through their points and sampled by random draws give
  // them within a few standard errors of the draws.
  const int32_t n = 3;
  const double mu[] = {10, 20, 30}, var[] = {4, 9, 16}, skew[] = {0.5, -0.8, 1.2};
  const double c[] = {2.0, -3.0, 0.5};
  Array1<double> m(n), g(n), k(n);
  Array2<double> cov(n, n);
  Array1<int8_t> law(n);
  cov.fill(0.0);
  double mean = 0.0, variance = 0.0, third = 0.0, fourth_sum = 0.0;
  for (int32_t i = 1; i <= n; ++i) {
    m(i) = mu[i - 1];
    cov(i, i) = var[i - 1];
    g(i) = skew[i - 1];
    k(i) = 3.0 + 1.5 * skew[i - 1] * skew[i - 1];  // the gamma law's kurtosis
    law(i) = distribution_gamma;
    mean += c[i - 1] * mu[i - 1];
    variance += c[i - 1] * c[i - 1] * var[i - 1];
    third += std::pow(c[i - 1], 3.0) * skew[i - 1] * std::pow(var[i - 1], 1.5);
  }
  for (int32_t i = 1; i <= n; ++i) fourth_sum += std::pow(c[i - 1] * c[i - 1] * var[i - 1], 2.0);
  STOCHASTIC_PROPERTIES p;
  p.set_stochastic_properties(n, m, cov, g, k, nullptr, nullptr, &law);
  const auto y = [&](const Array1<double>& x) { return c[0] * x(1) + c[1] * x(2) + c[2] * x(3); };
  constexpr int32_t draws = 200000;
  // Errors of the moments of draws, from the higher moments of y.
  // y's fourth central moment is 3 var^2 + sum (c sigma)^4 (kappa - 3), kappa - 3 below 6 here.
  const double fourth = 3.0 * variance * variance + 6.0 * fourth_sum;
  const double mean_error = 5.0 * std::sqrt(variance / draws);
  const double variance_error = 5.0 * std::sqrt((fourth - variance * variance) / draws);
  const double third_error = 5.0 * std::sqrt(15.0 * std::pow(variance, 3.0) / draws);
  struct Case {
    const char* name;
    int8_t method;
    int32_t code;
    int32_t count, surface_draws;
    bool exact;
  };
  const Case cases[] = {
      {"point estimates", sample_pem, moments_weighted, 0, 0, true},
      {"point moments", sample_pmm, moments_point_moment, 0, 0, true},
      {"random draws", sample_random, moments_weighted, draws, 0, false},
      {"surface of order 2", sample_srsm_2, moments_surface_2, 0, draws, false},
      {"surface of order 3", sample_srsm_3, moments_surface_3, 0, draws, false},
  };
  ConsoleCapture console;
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    MULTIVARIATE_SAMPLE s;
    s.initialise_multivariate_sample(t.method, p, t.count);
    s.generate_sample_points();
    Array2<double> results;
    Array1<int32_t> statuses;
    const UNCERTAIN_RESULTS r = moments_of(s, t.code, y, results, statuses, t.surface_draws);
    if (t.exact) {
      EXPECT_NEAR(r.mean(1), mean, 1e-13 * std::abs(mean));
      EXPECT_NEAR(r.variance(1), variance, 1e-13 * variance);
      EXPECT_NEAR(r.third_moment(1), third, 1e-12 * std::abs(third));
    } else {
      EXPECT_NEAR(r.mean(1), mean, mean_error);
      EXPECT_NEAR(r.variance(1), variance, variance_error);
      EXPECT_NEAR(r.third_moment(1), third, third_error);
    }
  }
  EXPECT_EQ(console.text().find("WARNING"), std::string::npos);
}

TEST(UncertaintyAnalyticMoments, PointMomentsOfASeparableQuadratic) {
  // Y = a + sum b_k X_k + sum c_k (X_k - mu_k)^2 of independent normals.
  const double mu[] = {1, -2, 4};
  const double var[] = {4, 0.25, 9};
  const double b[] = {1.5, -1.0, 0.2};
  const double c[] = {0.3, 2.0, -0.1};
  const double a = 5.0;
  STOCHASTIC_PROPERTIES p =
      normal_variables({mu[0], mu[1], mu[2]}, {{var[0], 0, 0}, {0, var[1], 0}, {0, 0, var[2]}});
  MULTIVARIATE_SAMPLE s;
  s.initialise_multivariate_sample(sample_pmm, p, 0);
  s.generate_sample_points();
  Array2<double> results;
  Array1<int32_t> statuses;
  const UNCERTAIN_RESULTS m = moments_of(
      s, 2,
      [&](const Array1<double>& x) {
        double y = a;
        for (int k = 0; k < 3; ++k) y += b[k] * x(k + 1) + c[k] * std::pow(x(k + 1) - mu[k], 2);
        return y;
      },
      results, statuses);
  double mean = a, variance = 0.0;
  for (int k = 0; k < 3; ++k) {
    mean += b[k] * mu[k] + c[k] * var[k];
    variance += b[k] * b[k] * var[k] + 2.0 * c[k] * c[k] * var[k] * var[k];
  }
  EXPECT_NEAR(m.mean(1), mean, 1e-12 * std::abs(mean));
  EXPECT_NEAR(m.variance(1), variance, 1e-12 * variance);
}

TEST(UncertaintyAnalyticMoments, ResponseSurfaceOfOrderTwoOnAQuadratic) {
  // Y = 1 + 2 X1 + 0.5 X2^2 of standard normals: E = 1.5, Var = 4 + 0.5.
  STOCHASTIC_PROPERTIES p = normal_variables({0, 0}, {{1, 0}, {0, 1}});
  MULTIVARIATE_SAMPLE s;
  s.initialise_multivariate_sample(sample_srsm_2, p, 0);
  s.generate_sample_points();
  Array2<double> results;
  Array1<int32_t> statuses;
  const int32_t N = 100000;
  const UNCERTAIN_RESULTS m = moments_of(
      s, 3, [](const Array1<double>& x) { return 1.0 + 2.0 * x(1) + 0.5 * x(2) * x(2); }, results,
      statuses, N);
  // Four standard errors: of the mean sqrt(4.5 / N); of the variance sqrt((mu4 - 4.5^2) / N)
  // with mu4 = E[(2 X1 + 0.5 (X2^2 - 1))^4] = 48 + 12 + 3.75.
  EXPECT_NEAR(m.mean(1), 1.5, 4.0 * std::sqrt(4.5 / N));
  EXPECT_NEAR(m.variance(1), 4.5, 4.0 * std::sqrt((63.75 - 20.25) / N));
}

// Y = a + b'X + X'AX of three correlated normals; exact moments from the quadratic-form
// results (u = b + 2 A mu): E = a + b'mu + mu'A mu + tr(A S), Var = 2 tr((AS)^2) + u'S u,
// mu3 = 8 tr((AS)^3) + 6 u'S A S u.
struct CorrelatedQuadratic {
  double a = 3.0;
  double mu[3] = {1.0, -1.0, 0.5};
  double S[3][3] = {{1.0, 0.3, 0.1}, {0.3, 2.0, -0.4}, {0.1, -0.4, 0.5}};
  double A[3][3] = {{0.5, 0.1, 0.0}, {0.1, -0.3, 0.2}, {0.0, 0.2, 0.4}};
  double b[3] = {1.0, -0.5, 2.0};

  double operator()(const double* x) const {
    double y = a;
    for (int i = 0; i < 3; ++i) {
      y += b[i] * x[i];
      for (int j = 0; j < 3; ++j) y += x[i] * A[i][j] * x[j];
    }
    return y;
  }
  std::array<double, 3> exact() const {
    double AS[3][3] = {}, AS2[3][3] = {}, u[3] = {};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) AS[i][j] += A[i][k] * S[k][j];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) AS2[i][j] += AS[i][k] * AS[k][j];
    double tr1 = 0, tr2 = 0, tr3 = 0, mean = a;
    for (int i = 0; i < 3; ++i) {
      tr1 += AS[i][i];
      tr2 += AS2[i][i];
      for (int k = 0; k < 3; ++k) tr3 += AS2[i][k] * AS[k][i];
      u[i] = b[i];
      for (int j = 0; j < 3; ++j) u[i] += 2.0 * A[i][j] * mu[j];
      mean += b[i] * mu[i];
      for (int j = 0; j < 3; ++j) mean += mu[i] * A[i][j] * mu[j];
    }
    mean += tr1;
    double uSu = 0, uSASu = 0, Su[3] = {};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) Su[i] += S[i][j] * u[j];
    for (int i = 0; i < 3; ++i) {
      uSu += u[i] * Su[i];
      for (int j = 0; j < 3; ++j) uSASu += Su[i] * A[i][j] * Su[j];
    }
    return {mean, 2.0 * tr2 + uSu, 8.0 * tr3 + 6.0 * uSASu};
  }
  // Central moments 2, 4 and 6 of Y by plain Monte Carlo (Cholesky factor, fixed seed): the
  // spread of the estimators that the bounds need.
  std::array<double, 3> monte_carlo_spread(double mean) const {
    double L[3][3] = {};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j <= i; ++j) {
        double sum = S[i][j];
        for (int k = 0; k < j; ++k) sum -= L[i][k] * L[j][k];
        L[i][j] = i == j ? std::sqrt(sum) : sum / L[j][j];
      }
    std::mt19937_64 engine(20261227);
    std::normal_distribution<double> normal;
    const int N = 400000;
    double m2 = 0, m4 = 0, m6 = 0;
    for (int d = 0; d < N; ++d) {
      double z[3], x[3];
      for (double& zi : z) zi = normal(engine);
      for (int i = 0; i < 3; ++i) {
        x[i] = mu[i];
        for (int k = 0; k <= i; ++k) x[i] += L[i][k] * z[k];
      }
      const double e = (*this)(x) - mean;
      m2 += e * e / N;
      m4 += std::pow(e, 4) / N;
      m6 += std::pow(e, 6) / N;
    }
    return {m2, m4, m6};
  }
};

// Four standard errors of the mean, variance and third central moment estimated from N draws
// of a law of central moments m2, m3, m4, m6.
std::array<double, 3> four_standard_errors(double m2, double m3, double m4, double m6, int N) {
  return {4.0 * std::sqrt(m2 / N), 4.0 * std::sqrt((m4 - m2 * m2) / N),
          4.0 * std::sqrt((m6 - m3 * m3 - 6.0 * m4 * m2 + 9.0 * m2 * m2 * m2) / N)};
}

TEST(UncertaintyAnalyticMoments, CorrelatedQuadraticFormBySurfaceAndByRandomDraws) {
  const CorrelatedQuadratic q;
  const std::array<double, 3> exact = q.exact();
  const std::array<double, 3> spread = q.monte_carlo_spread(exact[0]);
  // The independent estimate agrees with the exact variance: the formulas are the ones meant.
  EXPECT_NEAR(spread[0], exact[1], 0.02 * exact[1]);
  const int32_t N = 100000;
  const std::array<double, 3> bound =
      four_standard_errors(exact[1], exact[2], spread[1], spread[2], N);
  STOCHASTIC_PROPERTIES p = normal_variables(
      {q.mu[0], q.mu[1], q.mu[2]},
      {{q.S[0][0], q.S[0][1], q.S[0][2]}, {q.S[1][0], q.S[1][1], q.S[1][2]},
       {q.S[2][0], q.S[2][1], q.S[2][2]}});
  auto y = [&](const Array1<double>& x) {
    const double v[3] = {x(1), x(2), x(3)};
    return q(v);
  };
  for (const int8_t method : {sample_srsm_2, sample_random}) {
    SCOPED_TRACE(method == sample_srsm_2 ? "response surface" : "random draws");
    MULTIVARIATE_SAMPLE s;
    s.initialise_multivariate_sample(method, p, N);
    s.generate_sample_points();
    Array2<double> results;
    Array1<int32_t> statuses;
    const UNCERTAIN_RESULTS m =
        moments_of(s, method == sample_srsm_2 ? 3 : 1, y, results, statuses, N);
    EXPECT_NEAR(m.mean(1), exact[0], bound[0]);
    EXPECT_NEAR(m.variance(1), exact[1], bound[1]);
    EXPECT_NEAR(m.third_moment(1), exact[2], bound[2]);
    if (method != sample_srsm_2) continue;
    // The surface of order 2 reproduces the quadratic at every collocation point.
    FIT_POINTS fit;
    Array1<double> observed(s.nb_points);
    for (int32_t pt = 1; pt <= s.nb_points; ++pt) observed(pt) = results(pt, 1);
    fit.fit_model_to_points(8, s.points, observed, false);
    Array1<double> at(3);
    for (int32_t pt = 1; pt <= s.nb_points; ++pt) {
      for (int32_t k = 1; k <= 3; ++k) at(k) = s.points(pt, k);
      EXPECT_NEAR(fit.evaluate_fit_at_point(at).first, results(pt, 1),
                  1e-8 * (1.0 + std::abs(results(pt, 1))));
    }
  }
}

TEST(UncertaintyAnalyticMoments, ResponseSurfaceOfOrderThreeOnTheCube) {
  // X^3 of a standard normal: moments 0, 15, 0; E X^12 = 10395 and E X^18 = 34459425.
  STOCHASTIC_PROPERTIES p = normal_variables({0}, {{1}});
  MULTIVARIATE_SAMPLE s;
  s.initialise_multivariate_sample(sample_srsm_3, p, 0);
  s.generate_sample_points();
  Array2<double> results;
  Array1<int32_t> statuses;
  const int32_t N = 100000;
  const UNCERTAIN_RESULTS m =
      moments_of(s, 4, [](const Array1<double>& x) { return std::pow(x(1), 3); }, results,
                 statuses, N);
  const std::array<double, 3> bound = four_standard_errors(15.0, 0.0, 10395.0, 34459425.0, N);
  EXPECT_NEAR(m.mean(1), 0.0, bound[0]);
  EXPECT_NEAR(m.variance(1), 15.0, bound[1]);
  EXPECT_NEAR(m.third_moment(1), 0.0, bound[2]);
}

TEST(UncertaintyAnalyticMoments, ResponseSurfacesOfVariablesFarFromZero) {
  // Means large against their standard deviations: in the variables' units the surface's
  // normal equations are too ill-conditioned for the fit, whose steps then grow without end.
  // Linear results: the surface is the result itself, its moments those of a normal law.
  struct Case {
    const char* name;
    int8_t method;
    int32_t code;
    std::vector<double> means;
    std::vector<std::vector<double>> covariance;
    std::vector<double> slopes;
  };
  const std::vector<Case> cases = {
      {"order 2, mean 1000, sd 0.1", sample_srsm_2, moments_surface_2, {1000.0}, {{0.01}}, {2.0}},
      {"order 3, mean 1000, sd 1", sample_srsm_3, moments_surface_3, {1000.0}, {{1.0}}, {2.0}},
      {"order 2, correlated pair near 5000 and -3000",
       sample_srsm_2,
       moments_surface_2,
       {5000.0, -3000.0},
       {{0.04, 0.01}, {0.01, 0.09}},
       {1.5, -0.5}},
      {"order 3, three variables near 200",
       sample_srsm_3,
       moments_surface_3,
       {200.0, 250.0, -180.0},
       {{0.25, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 0.04}},
       {1.0, -2.0, 0.5}},
  };
  const int32_t N = 20000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    STOCHASTIC_PROPERTIES p = normal_variables(c.means, c.covariance);
    MULTIVARIATE_SAMPLE s;
    s.initialise_multivariate_sample(c.method, p, 0);
    s.generate_sample_points();
    const size_t n = c.means.size();
    double mean = 1.0, variance = 0.0;
    for (size_t i = 0; i < n; ++i) {
      mean += c.slopes[i] * c.means[i];
      for (size_t j = 0; j < n; ++j) variance += c.slopes[i] * c.covariance[i][j] * c.slopes[j];
    }
    Array2<double> results;
    Array1<int32_t> statuses;
    const UNCERTAIN_RESULTS m = moments_of(
        s, c.code,
        [&](const Array1<double>& x) {
          double y = 1.0;
          for (size_t i = 0; i < n; ++i) y += c.slopes[i] * x(static_cast<int32_t>(i + 1));
          return y;
        },
        results, statuses, N);
    const std::array<double, 3> bound = four_standard_errors(
        variance, 0.0, 3.0 * variance * variance, 15.0 * variance * variance * variance, N);
    EXPECT_NEAR(m.mean(1), mean, bound[0]);
    EXPECT_NEAR(m.variance(1), variance, bound[1]);
    EXPECT_NEAR(m.third_moment(1), 0.0, bound[2]);
  }
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

TEST(UncertaintyAnalyticMoments, ResponseSurfacesWithAVariableOfNoVariance) {
  // A parameter held fixed (variance 0) takes one value at every collocation point and draw:
  // the surface is that of the other variables. y = 1 + 2 x1 + 3 x2 with means 3 and 7: x1 of
  // variance 4 and x2 fixed, both fixed, or x2 = x1 + 4 (perfectly correlated, variance 1).
  struct Case {
    const char* name;
    int8_t method;
    int32_t code;
    std::vector<std::vector<double>> covariance;
    double variance;  // of y
  };
  const std::vector<std::vector<double>> second_fixed = {{4.0, 0.0}, {0.0, 0.0}};
  const std::vector<std::vector<double>> both_fixed = {{0.0, 0.0}, {0.0, 0.0}};
  const std::vector<std::vector<double>> one_direction = {{1.0, 1.0}, {1.0, 1.0}};
  const std::vector<Case> cases = {
      {"order 2, second variable fixed", sample_srsm_2, moments_surface_2, second_fixed, 16.0},
      {"order 3, second variable fixed", sample_srsm_3, moments_surface_3, second_fixed, 16.0},
      {"order 2, both variables fixed", sample_srsm_2, moments_surface_2, both_fixed, 0.0},
      {"order 3, both variables fixed", sample_srsm_3, moments_surface_3, both_fixed, 0.0},
      {"order 2, one direction of two", sample_srsm_2, moments_surface_2, one_direction, 25.0},
      {"order 3, one direction of two", sample_srsm_3, moments_surface_3, one_direction, 25.0},
  };
  const int32_t N = 20000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    STOCHASTIC_PROPERTIES p = normal_variables({3.0, 7.0}, c.covariance);
    MULTIVARIATE_SAMPLE s;
    s.initialise_multivariate_sample(c.method, p, 0);
    s.generate_sample_points();
    Array2<double> results;
    Array1<int32_t> statuses;
    ConsoleCapture console;
    const UNCERTAIN_RESULTS m = moments_of(
        s, c.code, [](const Array1<double>& x) { return 1.0 + 2.0 * x(1) + 3.0 * x(2); }, results,
        statuses, N);
    // No fit ran on singular equations.
    EXPECT_EQ(console.text(), "");
    const double variance = c.variance;
    if (variance == 0.0) {
      // Equal weights 1/N summed N times round a little.
      EXPECT_NEAR(m.mean(1), 28.0, 1e-9);
      EXPECT_NEAR(m.variance(1), 0.0, 1e-18);
      EXPECT_NEAR(m.third_moment(1), 0.0, 1e-27);
      continue;
    }
    const std::array<double, 3> bound = four_standard_errors(
        variance, 0.0, 3.0 * variance * variance, 15.0 * variance * variance * variance, N);
    EXPECT_NEAR(m.mean(1), 28.0, bound[0]);
    EXPECT_NEAR(m.variance(1), variance, bound[1]);
    EXPECT_NEAR(m.third_moment(1), 0.0, bound[2]);
  }
}

}  // namespace
}  // namespace nolt
