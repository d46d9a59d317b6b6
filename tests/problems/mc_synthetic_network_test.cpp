// The Monte Carlo test on a synthetic network whose mean is known exactly: one reservoir at
// head H0 feeds one junction through a pipe of head loss r q^2; the junction draws q, uniform
// on [a, b] from sample to sample. The junction's head in a sample is H0 - r q^2, so the
// test's mean junction head tends to
//     E[H] = H0 - r E[q^2] = H0 - r (a^2 + a b + b^2) / 3.
// The drawn configurations scale the junction's demand Q by a uniform number on [0, 1):
// a = 0, b = Q. The error of the mean over N samples falls as N^(-1/2).

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/console/console.hpp"
#include "core/numerics/minimal_standard.hpp"
#include "network_studies/monte_carlo/mc_network_fixture.hpp"
#include "network_studies/synthetic_tests/mean_max_tables.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

constexpr double q_max = 0.04;  // m3/s

std::string run_folder(const std::string& name) { return test::mc_run_folder(test::temp_dir() / name); }

struct MC_RESULT {
  double h0 = 0.0;
  std::vector<double> heads;  // the junction's daily mean head, sample by sample
  std::string mean_table;     // the test's mean table
};

// The test's samples of one seed on `threads` threads, and its mean table.
MC_RESULT run_test(int32_t seed, int32_t samples, int32_t threads, const std::string& name) {
  const test::MC_CASE c = test::single_junction_case(q_max);
  test::MC_COPIES copies(c, threads);
  set_minimal_standard_state(seed);
  test::MC_RUN run(copies, samples, run_folder(name));
  ConsoleCapture quiet;
  run_monte_carlo_samples(run.context);
  MC_RESULT r;
  r.h0 = copies.first().chamber(1).head(1);
  for (int32_t s = 1; s <= samples; ++s) r.heads.push_back(run.context.results(2, s));
  const std::string folder = run_folder(name) + "tables/";
  fs::create_directories(folder);
  write_mean_and_max_tables(copies.first(), run.context.results, samples, folder);
  r.mean_table = test::read_file(folder + "Mean_Results_2_" + std::to_string(samples) + ".txt");
  return r;
}

double exact_mean(double h0) {
  const double a = 0.0, b = q_max;
  return h0 - test::single_junction_case(q_max).r(1) * (a * a + a * b + b * b) / 3.0;
}

// The RMS error of the mean over 8 seeds at N = 100, 400, 1600 and 6400: the mean over the
// first N samples of a seed is the test's mean at N (its draws are the first numbers of the
// seed's stream), and the test's table gives it back for the whole run.
TEST(MonteCarloConvergence, ErrorOfTheMeanFallsAsTheSquareRootOfTheSamples) {
  const std::vector<int32_t> sizes{100, 400, 1600, 6400};
  std::vector<double> squares(sizes.size(), 0.0);
  for (int32_t k = 1; k <= 8; ++k) {
    const MC_RESULT r = run_test(1000 + 7919 * k, sizes.back(), 1, "convergence_" + std::to_string(k));
    const double exact = exact_mean(r.h0);
    for (size_t i = 0; i < sizes.size(); ++i) {
      double sum = 0.0;
      for (int32_t s = 0; s < sizes[i]; ++s) sum += r.heads[static_cast<size_t>(s)];
      squares[i] += std::pow(sum / sizes[i] - exact, 2) / 8.0;
      if (i + 1 == sizes.size()) {
        std::istringstream table(r.mean_table);
        std::string junction;
        double mean = 0.0;
        table >> junction >> mean;
        EXPECT_EQ(junction, "J2");
        EXPECT_TRUE(test::close(mean, sum / sizes[i], 1e-12, 1e-12));
      }
    }
  }
  // Least-squares slope of log(rms) against log(N).
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  const double n = static_cast<double>(sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    const double x = std::log(sizes[i]), y = 0.5 * std::log(squares[i]);
    sx += x, sy += y, sxx += x * x, sxy += x * y;
  }
  const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  EXPECT_GT(slope, -0.65);
  EXPECT_LT(slope, -0.35);
  // The error at the largest size is that of the sampling, not of the solves: sigma / sqrt(N)
  // with sigma the spread of r q^2 (r Q^2 sqrt(4/45) for q uniform on [0, Q]).
  const double sigma = test::single_junction_case(q_max).r(1) * q_max * q_max * std::sqrt(4.0 / 45.0);
  EXPECT_LT(std::sqrt(squares.back()), 3.0 * sigma / std::sqrt(6400.0));
}

// The same seed gives the same per-sample results to the bit, run after run and on one or
// four threads.
TEST(MonteCarloReproducible, SameSeedSameSamplesOnAnyThreadCount) {
  const MC_RESULT a = run_test(4242, 37, 1, "reproducible_a");
  const MC_RESULT b = run_test(4242, 37, 1, "reproducible_b");
  const MC_RESULT c = run_test(4242, 37, 4, "reproducible_c");
  EXPECT_EQ(a.heads, b.heads);
  EXPECT_EQ(a.heads, c.heads);
  EXPECT_EQ(a.mean_table, c.mean_table);
  const MC_RESULT d = run_test(4243, 37, 4, "reproducible_d");
  EXPECT_NE(a.heads, d.heads);
}

}  // namespace
}  // namespace nolt
