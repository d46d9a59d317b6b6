#include "network_studies/statistics/progressive_means.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network_studies/statistics/standard_resolution.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

Array2<double> one_row(const std::vector<double>& v, int32_t rows = 1) {
  Array2<double> m(rows, static_cast<int64_t>(v.size()));
  for (int32_t q = 1; q <= rows; ++q) {
    for (size_t k = 0; k < v.size(); ++k) m(q, k + 1) = v[k] * q;
  }
  return m;
}

struct RUN {
  Array2<double> means;
  int32_t count = 0;
  std::string console, std_text, mean_text;
};

RUN run(const Array2<double>& x, int32_t threads, int32_t step, double threshold,
        const std::string& tag) {
  RUN r;
  int32_t m = static_cast<int32_t>(x.size(1)), n = static_cast<int32_t>(x.size(2));
  const fs::path s = test::temp_dir() / ("std_" + tag + ".txt");
  const fs::path mean = test::temp_dir() / ("mean_" + tag + ".txt");
  ConsoleCapture console;
  implement_progressiv_mean(m, x, threads, n, step, threshold, r.means, r.count, s.string(),
                            mean.string());
  r.console = console.text();
  r.std_text = test::read_file(s);
  r.mean_text = test::read_file(mean);
  return r;
}

TEST(ProgressiveMeans, RunningMeansFollowTheRecurrence) {
  const RUN r = run(one_row({1, 2, 3, 4}), 1, 1, 1e9, "means");
  const double expected[4] = {1.0, 1.5, 2.0, 2.5};
  for (int32_t i = 1; i <= 4; ++i) EXPECT_EQ(r.means(1, i), expected[i - 1]);
}

// N = 10, s = 3: three analysis points; the mean file holds the means after 1, 2 and 3
// configurations; fewer than three chambers write only the existing ones.
TEST(ProgressiveMeans, FilesHoldOneLinePerAnalysisPoint) {
  const RUN r = run(one_row({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 2), 2, 3, 1e9, "ten");
  std::istringstream s(r.std_text), m(r.mean_text);
  std::vector<std::string> sl, ml;
  for (std::string l; std::getline(s, l);) sl.push_back(l);
  for (std::string l; std::getline(m, l);) ml.push_back(l);
  ASSERT_EQ(sl.size(), 4u);
  EXPECT_EQ(sl[0], "          -1");
  ASSERT_EQ(ml.size(), 3u);
  EXPECT_EQ(ml[0], " 1 2");
  EXPECT_EQ(ml[1], " 1.5 3");
  EXPECT_EQ(ml[2], " 2 4");
  // Point 1 (3 configurations): deviations of 1, 1.5, 2 around 1, 2, 3.
  const double s1 = std::sqrt((0.0 + 0.25 + 1.0) / 3.0);
  std::istringstream first(sl[1]);
  double a = 0, b = 0;
  first >> a >> b;
  EXPECT_DOUBLE_EQ(a, s1);
  EXPECT_DOUBLE_EQ(b, 2.0 * s1);
}

TEST(ProgressiveMeans, FewerConfigurationsThanTheStepWriteOnlyTheCount) {
  const RUN r = run(one_row({1, 2}), 1, 3, 1.0, "short");
  EXPECT_EQ(r.std_text, "          -1\n");
  EXPECT_EQ(r.mean_text, "");
  EXPECT_EQ(r.count, -1);
}

TEST(ProgressiveMeans, EqualResultsAndAHighThresholdConverge) {
  const RUN equal = run(one_row(std::vector<double>(12, 4.25), 3), 3, 2, 0.0, "equal");
  EXPECT_EQ(equal.count, -1);
  std::istringstream s(equal.std_text);
  std::string line;
  std::getline(s, line);
  while (std::getline(s, line)) EXPECT_EQ(line, " 0 0 0");
  // Only the file name, the count and the 3 come to the console.
  std::istringstream c(equal.console);
  int32_t lines = 0;
  for (std::string l; std::getline(c, l);) ++lines;
  EXPECT_EQ(lines, 3);
}

TEST(ProgressiveMeans, StepBelowOneStops) {
  for (const int32_t step : {0, -2}) {
    EXPECT_THROW(run(one_row({1, 2}), 1, step, 1.0, "bad"), ProcessStop);
  }
}

// The count a serial pass gives, on a table of over-threshold marks (P = 6, s = 5).
TEST(ProgressiveMeans, ConvergenceCountIsThatOfASerialPass) {
  struct CASE {
    std::vector<int32_t> over;
    int32_t count;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0}, -1}, {{1, 1, 1, 1, 0, 0}, 25},  // over at points 1 to 4: n_5
      {{0, 0, 0, 0, 0, 1}, 0},                             // over at the last point
      {{0, 0, 1, 0, 0, 0}, 20},  // two threads would mark (0, -1): the count is n_4
      {{0, 1, 0, 0, 0, 0}, 15}, {{1, 0, 1, 0, 1, 0}, 30},
  };
  for (const CASE& c : cases) {
    Array1<int32_t> over(static_cast<int64_t>(c.over.size()));
    for (size_t j = 0; j < c.over.size(); ++j) over(j + 1) = c.over[j];
    EXPECT_EQ(convergence_count(over, 5), c.count);
  }
}

// A result that is not a number, or an infinite one, leaves the running mean and the spread
// without a number from its configuration on: no later point is settled, whatever the
// threshold, and the first chamber without a number is the one printed.
TEST(ProgressiveMeans, ResultsWithoutANumberNeverSettle) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct CASE {
    const char* what;
    int32_t chamber, configuration;  // the value put in; chamber 0 puts none
    double value, threshold;
    int32_t count;
    bool printed;  // whether the points from the changed configuration on print a line
  } cases[] = {
      {"finite results under the threshold", 0, 0, 0.0, 1e9, -1, false},
      {"no threshold at all", 0, 0, 0.0, inf, -1, false},
      {"equal widths at a threshold of 0", 0, 0, 0.0, 0.0, -1, false},
      {"NaN at the last configuration", 1, 8, nan, 1e9, 0, true},
      {"NaN at the first configuration", 2, 1, nan, 1e9, 0, true},
      {"NaN under an infinite threshold", 1, 5, nan, inf, 0, true},
      {"an infinite result", 1, 3, inf, 1e9, 0, true},
      {"a negative infinite result", 2, 6, -inf, 1e9, 0, true},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    // Chamber 1 takes 1 .. 8, chamber 2 twice that: every half-width is finite and below 10.
    Array2<double> x = one_row({1, 2, 3, 4, 5, 6, 7, 8}, 2);
    if (c.threshold == 0.0) x = one_row(std::vector<double>(8, 3.0), 2);
    if (c.chamber > 0) x(c.chamber, c.configuration) = c.value;
    const RUN r = run(x, 2, 2, c.threshold, "settle");
    EXPECT_EQ(r.count, c.count);
    // The point of the changed configuration and every later one print the chamber.
    const int32_t first_point = (c.configuration + 1) / 2;
    int32_t printed = 0;
    std::istringstream console(r.console);
    for (std::string line; std::getline(console, line);) {
      std::istringstream words(line);
      int32_t k = 0;
      std::string h;
      if (!(words >> k >> h) || !std::isnan(std::strtod(h.c_str(), nullptr))) continue;
      if (printed++ == 0) {
        EXPECT_EQ(k, c.chamber) << line;
      }
    }
    EXPECT_EQ(printed, c.printed ? 4 - first_point + 1 : 0) << r.console;
  }
}

// Noisy results whose half-width crosses the threshold part way: the count, the files and the
// console do not depend on the thread count.
TEST(ProgressiveMeans, ResultsDoNotDependOnTheThreadCount) {
  std::mt19937_64 random(7);
  std::normal_distribution<double> normal(10.0, 2.0);
  Array2<double> x(3, 400);
  for (int32_t k = 1; k <= 400; ++k) {
    for (int32_t q = 1; q <= 3; ++q) x(q, k) = normal(random) * q;
  }
  const RUN one = run(x, 1, 7, 0.9, "threads");
  EXPECT_GT(one.count, 7);
  for (const int32_t t : {2, 3, 4}) {
    const RUN r = run(x, t, 7, 0.9, "threads");
    EXPECT_EQ(r.count, one.count) << t;
    EXPECT_EQ(r.std_text, one.std_text) << t;
    EXPECT_EQ(r.mean_text, one.mean_text) << t;
    EXPECT_EQ(r.console, one.console) << t;
  }
}

TEST(ChamberStatistic, PopulationDeviationOfTwentyFourHeads) {
  Array1<double> heads(30);
  heads.fill(7.5);
  EXPECT_EQ(chamber_head_deviation(heads), 0.0);
  for (int32_t j = 1; j <= 24; ++j) heads(j) = 50.0 + std::sin(0.7 * j) + 0.01 * j * j;
  double mean = 0.0, sum = 0.0;
  for (int32_t j = 1; j <= 24; ++j) mean += heads(j) / 24.0;
  for (int32_t j = 1; j <= 24; ++j) sum += (heads(j) - mean) * (heads(j) - mean);
  EXPECT_TRUE(test::close(chamber_head_deviation(heads), std::sqrt(sum / 24.0), 0.0, 1e-12));
}

// The case checked by numpy and scipy (ctest ProgressiveMeansNumpy): 10^5 normal values and
// 24 hourly heads, with what this code computes of them, in the file the script reads
// (NOLT_PROGRESSIVE_NUMPY_FILE; the test's folder without it).
TEST(ProgressiveMeans, NumpyCaseIsWritten) {
  const char* target = std::getenv("NOLT_PROGRESSIVE_NUMPY_FILE");
  const fs::path file = target ? fs::path(target) : test::temp_dir() / "numpy_case.txt";
  constexpr int32_t n = 100000, step = 10000;
  std::mt19937_64 random(2024);
  std::normal_distribution<double> normal(3.0, 0.5);
  Array2<double> x(1, n);
  for (int32_t k = 1; k <= n; ++k) x(1, k) = normal(random);
  Array2<double> means, deviations;
  Array1<int32_t> over;
  compute_running_means(x, 1, n, means);
  {
    ConsoleCapture quiet;
    compute_progressive_deviations(x, means, 1, n, 4, step, 1e9, deviations, over);
  }
  Array1<double> heads(24);
  for (int32_t j = 1; j <= 24; ++j) heads(j) = 100.0 + normal(random);
  std::ostringstream out;
  out << std::setprecision(17);
  out << n << " " << step << "\n";
  for (int32_t k = 1; k <= n; ++k) out << x(1, k) << " " << means(1, k) << "\n";
  for (int32_t j = 1; j <= n / step; ++j) {
    const double h = 1.96 * deviations(1, j) / static_cast<double>(std::sqrt(float(j * step)));
    out << deviations(1, j) << " " << h << "\n";
  }
  for (int32_t j = 1; j <= 24; ++j) out << heads(j) << "\n";
  out << chamber_head_deviation(heads) << "\n";
  test::write_file(file, out.str());
  // The half-width this code prints is the one written.
  EXPECT_EQ(convergence_count(over, step), -1);
}

}  // namespace
}  // namespace nolt
