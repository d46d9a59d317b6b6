// The special-chamber export: the days analysis on daily deviations of a known normal law, its
// independence of the thread count, and the hours analysis and basis 3 files.
#include "network_studies/synthetic_tests/sample_count_sufficiency.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <regex>
#include <sstream>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/numerics/minimal_standard.hpp"
#include "core/text/text.hpp"
#include "network_studies/synthetic_tests/combination_study.hpp"
#include "numerics/statistics/sample.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

DYNAMIC_LIST_OF_GROUP general(const std::vector<std::pair<std::string, std::string>>& keys) {
  DYNAMIC_LIST_OF_GROUP p;
  p.init_parameter_groups();
  p.add_group("General");
  for (const auto& [k, v] : keys) p.add_parameter_to_group(v, k, std::nullopt, "General");
  return p;
}

// Chamber lists whose sample i of chamber ch holds 24 hourly values hour(ch, i, h).
template <class F>
void store(Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& lists, int32_t nc, int32_t n, F hour) {
  lists.allocate(nc);
  std::vector<double> data(48, 0.0);
  for (int32_t ch = 1; ch <= nc; ++ch) {
    lists(ch).init_extracted_result_list(std::nullopt, std::nullopt, 0, "");
    for (int32_t i = 1; i <= n; ++i) {
      lists(ch).set_extracted_result_entry(i, 1);
      for (int32_t h = 1; h <= 24; ++h) data[h - 1] = hour(ch, i, h);
      lists(ch).set_extracted_result_values(24, data.data());
    }
  }
}

std::vector<std::vector<double>> rows_of(const std::string& file) {
  std::istringstream in(test::read_file(file));
  std::vector<std::vector<double>> rows;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::vector<double> r;
    double v;
    while (l >> v) r.push_back(v);
    rows.push_back(r);
  }
  return rows;
}

// Daily deviations of one chamber drawn from N(mu, sigma) by Box-Muller on the reset uniform
// generator; 12 hours at c + v and 12 at c - v give the daily deviation |v| = v.
std::vector<double> normal_draws(int32_t n, double mu, double sigma, int32_t seed) {
  set_minimal_standard_state(seed);
  SAMPLE u;
  u.draw_uniform_sample({1e-12, 1.0}, 2 * n);
  std::vector<double> v(static_cast<size_t>(n) + 1);
  for (int32_t i = 1; i <= n; ++i) {
    const double r = std::sqrt(-2.0 * std::log(u.sample_values(2 * i - 1)));
    v[i] = mu + sigma * r * std::cos(2.0 * M_PI * u.sample_values(2 * i));
  }
  return v;
}

struct DAYS_RUN {
  std::string console, accept, envelope, trajectory;
};

DAYS_RUN run_days(int32_t threads, int32_t n, double sigma, double threshold, int32_t interval) {
  const std::vector<double> v = normal_draws(n, 10.0, sigma, 2024);
  Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT> lists;
  store(lists, 1, n, [&](int32_t, int32_t i, int32_t h) { return 50.0 + (h % 2 ? v[i] : -v[i]); });
  fs::create_directories("out");
  DYNAMIC_LIST_OF_GROUP p = general({{"Save directory files", "out"},
                                     {"Threshold to accept simulation", double_to_text(threshold)},
                                     {"Interval between shown iteration", integer_to_text(interval)},
                                     {"Sensivity analysis samples", "1"},
                                     {"Show trajectory of STD temporal variance", "1"},
                                     {"Number special samples", "2"},
                                     {"Special sample n1", "1"},
                                     {"Special sample n2", "2"}});
  Array1<int32_t> sizes(1);
  sizes(1) = 5;
  int32_t sets = 0;
  Array1<DOUBLE_ARRAY> buffer(n);
  set_minimal_standard_state(77);
  DAYS_RUN r;
  {
    ConsoleCapture console;
    export_special_chmbr_results(p, lists, sizes, n, sets, 1, 7, buffer, 2, threads);
    r.console = console.text();
  }
  EXPECT_EQ(sets, 2);
  EXPECT_EQ(sizes.size(), 2);
  EXPECT_EQ(sizes(1), n);
  const std::string stem = "out/Spec_Sample_7_" + std::to_string(n) + "_";
  r.accept = test::read_file(stem + "Accept_Threshold.txt");
  r.envelope = test::read_file(stem + "Enveloppe.txt");
  r.trajectory = test::read_file("out/Max_Var_7_" + std::to_string(n) + ".txt");
  return r;
}

TEST(SpecialChamberDays, AcceptanceSizeHalfWidthsAndTrajectoryOfANormalLaw) {
  const int32_t n = 4000, interval = 100;
  const double sigma = 1.0, threshold = 0.05, z = 1.96;
  const DAYS_RUN r = run_days(1, n, sigma, threshold, interval);
  // Every failure line: chamber, s_K, K, half-width z s_K / sqrt K (sqrt K in single precision).
  const std::regex line(" +1 +(\\S+) +(\\d+) +(\\S+)\n");
  int32_t lines = 0;
  for (auto it = std::sregex_iterator(r.console.begin(), r.console.end(), line);
       it != std::sregex_iterator(); ++it, ++lines) {
    const double s = std::stod((*it)[1]), width = std::stod((*it)[3]);
    const int32_t k = std::stoi((*it)[2]);
    EXPECT_TRUE(test::close(width, z * s / std::sqrt(static_cast<float>(k)), 1e-12, 1e-12));
    EXPECT_GT(width, threshold);
  }
  EXPECT_GT(lines, 0);
  // The acceptance size of the first set: the smallest shown count with z sigma / sqrt K under
  // the threshold (1536.6, so 1600), within one interval.
  const std::vector<std::vector<double>> accept = rows_of("out/Spec_Sample_7_4000_Accept_Threshold.txt");
  ASSERT_EQ(accept.size(), 2u);
  EXPECT_EQ(accept[0][0], 1.0);
  EXPECT_LE(std::fabs(accept[0][1] - 1600.0), interval) << r.accept;
  EXPECT_EQ(accept[1][0], 2.0);
  EXPECT_EQ(rows_of("out/Spec_Sample_7_4000_Enveloppe.txt").size(), 40u);
  // The largest running deviation at K converges to sigma within 4 sigma / sqrt(2K).
  const std::vector<std::vector<double>> traj = rows_of("out/Max_Var_7_4000.txt");
  ASSERT_EQ(traj.size(), 40u);
  for (size_t k = 4; k < traj.size(); ++k) {
    const double kk = interval * (k + 1.0);
    EXPECT_LE(std::fabs(traj[k][0] - sigma), 4.0 * sigma / std::sqrt(2.0 * kk)) << "K " << kk;
  }
}

TEST(SpecialChamberDays, FilesAndConsoleLinesAreTheSameOnOneAndFourThreads) {
  const DAYS_RUN one = run_days(1, 1200, 1.0, 0.08, 40);
  const DAYS_RUN four = run_days(4, 1200, 1.0, 0.08, 40);
  EXPECT_EQ(one.console, four.console);
  EXPECT_EQ(one.accept, four.accept);
  EXPECT_EQ(one.envelope, four.envelope);
  EXPECT_EQ(one.trajectory, four.trajectory);
  EXPECT_FALSE(one.console.empty());
}

TEST(SpecialChamberDays, AnIntervalLargerThanNShowsNoCount) {
  const DAYS_RUN r = run_days(2, 50, 1.0, 0.05, 60);
  EXPECT_EQ(r.accept, " 1 0\n 2 0\n");
  EXPECT_EQ(r.envelope, "");
  EXPECT_EQ(r.trajectory, "");
}

// One chamber over 30 samples, every set the same order: samples 1 to 10 alternate 0 and 2,
// the others are 1. Running deviations about the running mean: 1 at K = 10, sqrt(1/2) at 20,
// sqrt(1/3) at 30; with z = 1 the half-widths are 0.316, 0.158 and 0.105.
TEST(SpecialChamberDays, AcceptanceSizesFollowTheShownCountsInOrder) {
  struct Case {
    const char* what;
    double threshold;
    std::vector<int32_t> special;
    int32_t trajectory;
    std::string accept;
    int32_t failure_lines;
    size_t envelope_lines, trajectory_lines;
  };
  const Case cases[] = {
      // K = 10 fails: the size becomes 20, and the second set examines K = 30 alone.
      {"only 10 fails", 0.2, {1, 2}, 1, " 1 20\n 2 20\n", 1, 3, 3},
      // The largest count fails: 0, and the next set examines every count again.
      {"every count fails", 0.1, {1, 2}, 0, " 1 0\n 2 0\n", 6, 3, 0},
      // Special samples in decreasing order: set 1 is the last, and no line is reached.
      {"decreasing special samples", 0.2, {2, 1}, 2, "", 1, 3, 30},
  };
  const int32_t n = 30;
  Array2<double> day_std(1, n);
  for (int32_t i = 1; i <= n; ++i) day_std(1, i) = i <= 10 ? (i % 2 ? 0.0 : 2.0) : 1.0;
  Array2<int32_t> permutations(2 * n, 1);
  for (int32_t r = 1; r <= 2 * n; ++r) permutations(r, 1) = (r - 1) % n + 1;
  for (const Case& c : cases) {
    SPECIAL_DAYS_ANALYSIS a;
    a.day_std = &day_std;
    a.set_permutations = &permutations;
    a.shown_counts = Array1<int32_t>(3);
    for (int32_t k = 1; k <= 3; ++k) a.shown_counts(k) = 10 * k;
    a.special_samples = Array1<int32_t>(static_cast<int64_t>(c.special.size()));
    for (size_t i = 0; i < c.special.size(); ++i) a.special_samples(i + 1) = c.special[i];
    a.threshold = c.threshold;
    a.z = 1.0;
    a.trajectory = c.trajectory;
    ConsoleCapture console;
    run_special_days_analysis(a);
    EXPECT_EQ(a.acceptance_text, c.accept) << c.what;
    const std::regex failure(" +1 +\\S+ +(10|20|30) +\\S+\n");
    const std::string text = console.text();
    const auto lines =
        std::distance(std::sregex_iterator(text.begin(), text.end(), failure), std::sregex_iterator());
    EXPECT_EQ(lines, c.failure_lines) << c.what << "\n" << text;
    std::istringstream envelope(a.envelope_text);
    std::vector<double> e{std::istream_iterator<double>(envelope), std::istream_iterator<double>()};
    ASSERT_EQ(e.size(), c.envelope_lines) << c.what;
    EXPECT_TRUE(test::all_close(e, std::vector<double>{1.0, std::sqrt(0.5), std::sqrt(1.0 / 3.0)},
                                1e-14, 0.0))
        << c.what;
    EXPECT_EQ(static_cast<size_t>(std::count(a.trajectory_text.begin(), a.trajectory_text.end(),
                                             '\n')),
              c.trajectory_lines)
        << c.what;
    EXPECT_EQ(a.chamber_max_std(1, 10), 1.0) << c.what;
  }
}

TEST(SpecialChamberHours, PairsOfLargestAndSmallestSpreadAndTheirRunningMoments) {
  fs::create_directories("debug");
  combination_study_folders().debug_output = "debug/";
  // Chambers 1 and 2 share the spread of hour 7 (values 1, 2, 6): the first, chamber 1, is
  // followed; every other hour is constant 5 (spread 0, first at chamber 1 hour 1).
  const double v[4] = {0, 1, 2, 6};
  Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT> lists;
  store(lists, 2, 3, [&](int32_t ch, int32_t i, int32_t h) { return h == 7 ? v[i] + (ch - 1) * 10 : 5.0; });
  DYNAMIC_LIST_OF_GROUP p = general({{"Nb samples temporal analysis", "1"}});
  Array1<int32_t> sizes(1);
  sizes(1) = 2;
  int32_t sets = 0;
  Array1<DOUBLE_ARRAY> buffer(3);
  set_minimal_standard_state(3);
  export_special_chmbr_results(p, lists, sizes, 3, sets, 2, 4, buffer, 1, 1);
  combination_study_folders().debug_output.clear();
  EXPECT_EQ(sets, 1);
  EXPECT_EQ(sizes(1), 3);
  const std::vector<std::vector<double>> a = rows_of("debug/Spec_Cham_1_3_1_4.txt");
  ASSERT_EQ(a.size(), 4u);
  EXPECT_TRUE(test::close(a[0][0], 3.0, 1e-12, 0));
  EXPECT_TRUE(test::close(a[0][1], std::sqrt(14.0 / 3.0), 1e-12, 0));
  // Whatever the order, the last prefix holds all three values; the first has no spread.
  EXPECT_TRUE(test::close(a[3][0], 3.0, 1e-12, 0));
  EXPECT_TRUE(test::close(a[3][1], 14.0 / 3.0, 1e-12, 0));
  EXPECT_TRUE(test::close(a[3][2], 98.0 / 3.0, 1e-12, 0));
  EXPECT_EQ(a[1][1], 0.0);
  const double x1 = a[1][0];
  const double x2 = 2.0 * a[2][0] - x1;
  EXPECT_TRUE(test::close(a[2][1], (x1 - x2) * (x1 - x2) / 4.0, 1e-12, 0));
  const std::vector<std::vector<double>> b = rows_of("debug/Spec_Cham_2_3_1_4.txt");
  ASSERT_EQ(b.size(), 4u);
  EXPECT_EQ(b[0], (std::vector<double>{5.0, 0.0, 0.0}));
  EXPECT_EQ(b[3], (std::vector<double>{5.0, 0.0, 0.0}));
}

// Sets whose sample numbers pass a 32-bit count stop naming the key before any table is made.
// Daily deviations that are no number never settle: every shown count fails, whatever the
// threshold, and the acceptance size stays 0.
TEST(SpecialChamberDays, DeviationsWithoutANumberAreNeverAccepted) {
  Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT> lists;
  store(lists, 1, 4, [](int32_t, int32_t, int32_t) { return std::nan(""); });
  fs::create_directories("out");
  DYNAMIC_LIST_OF_GROUP p = general({{"Save directory files", "out"},
                                     {"Threshold to accept simulation", "1e9"},
                                     {"Sensivity analysis samples", "1"},
                                     {"Number special samples", "1"},
                                     {"Special sample n1", "1"}});
  Array1<int32_t> sizes(1);
  int32_t sets = 0;
  Array1<DOUBLE_ARRAY> buffer(4);
  {
    ConsoleCapture console;
    export_special_chmbr_results(p, lists, sizes, 4, sets, 1, 9, buffer, 2, 1);
  }
  EXPECT_EQ(rows_of("out/Spec_Sample_9_4_Accept_Threshold.txt"),
            (std::vector<std::vector<double>>{{1, 0}}));
}

// A sample stored as failed reads back as one row of 0, which the days bases took as a day of
// no deviation; the export stops naming the chamber and the sample instead.
TEST(SpecialChamberDays, AFailedStoredSampleStopsTheDaysBases) {
  for (int32_t basis : {2, 3}) {
    Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT> lists;
    store(lists, 1, 3, [](int32_t, int32_t i, int32_t h) { return i + 0.5 * h; });
    lists(1).set_extracted_result_entry(4, 1);
    lists(1).set_extracted_result_failure(2);
    fs::create_directories("out");
    DYNAMIC_LIST_OF_GROUP p = general({{"Save directory files", "out"},
                                       {"Number special samples", "1"},
                                       {"Special sample n1", "2"}});
    Array1<int32_t> sizes(1);
    int32_t sets = 0;
    Array1<DOUBLE_ARRAY> buffer(4);
    std::string message = "no stop";
    try {
      ConsoleCapture console;
      export_special_chmbr_results(p, lists, sizes, 4, sets, 1, 9, buffer, basis, 1);
    } catch (const ProcessStop& stop) {
      message = stop.what();
    }
    EXPECT_NE(message.find("chamber 1 hold a failed result for sample 4 (status 2)"),
              std::string::npos)
        << "basis " << basis << ": " << message;
  }
}

TEST(SpecialChamberHours, SetsPastA32BitDrawStopNamingTheKey) {
  Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT> lists;
  store(lists, 1, 2, [](int32_t, int32_t i, int32_t h) { return i + 0.5 * h; });
  const struct {
    int32_t basis;
    std::vector<std::pair<std::string, std::string>> keys;
    std::string message;
  } cases[] = {
      {1,
       {{"Nb samples temporal analysis", "2147483647"}},
       "2 samples in each of 2147483647 sets (\"Nb samples temporal analysis\" of group "
       "\"General\"): 4294967294 sample numbers"},
      {2,
       {{"Number special samples", "1"}, {"Special sample n1", "1500000000"}},
       "(\"Special sample n1\" of group \"General\"): 3000000000 sample numbers"},
  };
  for (const auto& c : cases) {
    DYNAMIC_LIST_OF_GROUP p = general(c.keys);
    Array1<int32_t> sizes(1);
    int32_t sets = 0;
    Array1<DOUBLE_ARRAY> buffer(2);
    std::string message;
    try {
      ConsoleCapture console;
      export_special_chmbr_results(p, lists, sizes, 2, sets, 1, 5, buffer, c.basis, 1);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& stop) {
      message = stop.what();
    }
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(sizes.size(), 1) << message;
    EXPECT_EQ(sets, 0) << message;
  }
}

TEST(SpecialChamberHours, Basis3WritesAFilePerChamberAndOtherBasesOnlyTheEmptyTables) {
  fs::create_directories("debug");
  fs::create_directories("out");
  combination_study_folders().debug_output = "debug/";
  Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT> lists;
  store(lists, 3, 6, [](int32_t ch, int32_t i, int32_t h) { return ch + 0.1 * i * (h % 3); });
  for (int32_t basis : {3, 4}) {
    DYNAMIC_LIST_OF_GROUP p = general({{"Save directory files", "out"},
                                       {"Sensivity analysis samples", "1"},
                                       {"Number special samples", "1"},
                                       {"Special sample n1", "2"}});
    Array1<int32_t> sizes(1);
    int32_t sets = 0;
    Array1<DOUBLE_ARRAY> buffer(6);
    export_special_chmbr_results(p, lists, sizes, 6, sets, 3, 5, buffer, basis, 1);
    EXPECT_EQ(sizes.size(), 2);
    EXPECT_EQ(test::read_file("out/Spec_Sample_5_6_Accept_Threshold.txt"), "");
    EXPECT_EQ(test::read_file("out/Spec_Sample_5_6_Enveloppe.txt"), "");
    for (int32_t ch = 1; ch <= 3; ++ch) {
      const std::string f = "debug/Spec_Cham_1_6_2_5_" + std::to_string(ch) + ".txt";
      if (basis == 3) {
        EXPECT_EQ(rows_of(f).size(), 6u);
        fs::remove(f);
      } else {
        EXPECT_FALSE(fs::exists(f));
      }
    }
  }
  combination_study_folders().debug_output.clear();
}

}  // namespace
}  // namespace nolt
