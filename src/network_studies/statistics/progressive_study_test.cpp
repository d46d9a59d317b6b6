#include "network_studies/statistics/progressive_study.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/numerics/minimal_standard.hpp"
#include "core/text/text.hpp"
#include "core/threads/thread_setting.hpp"
#include "network_studies/common/study_test_support.hpp"
#include "network_studies/spill/chamber_spill.hpp"
#include "network_studies/statistics/study_fixture.hpp"
#include "numerics/optimisation/problem_list.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

int32_t count_lines(const std::string& text) {
  std::istringstream in(text);
  int32_t n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

TEST(ProgressiveStudy, AbsentKeysKeepTheirPresets) {
  DYNAMIC_LIST_OF_GROUP p =
      test::general_group({{"Options to test after original simulations", "2"}});
  const PROGRESSIVE_STUDY_SETTINGS s = read_progressive_study_settings(p);
  EXPECT_EQ(s.network_type, 6);
  EXPECT_EQ(s.configurations, 1);
  EXPECT_EQ(s.saved_configurations, 1);
  EXPECT_EQ(s.threads, 1);
  EXPECT_EQ(s.step, 1);
  EXPECT_EQ(s.linear_solver, "ma57");
  EXPECT_EQ(s.threshold, 1.0);
  EXPECT_EQ(s.stems[0], "STD_Prog_Export");
  EXPECT_EQ(s.stems[1], "Mean_Prog_Export");
  EXPECT_EQ(s.method, 1);
  EXPECT_EQ(s.uniform_step, 0.5);
  EXPECT_EQ(s.patterns, 3);
  EXPECT_EQ(s.degree, 2);
  EXPECT_EQ(s.options, 2);
  EXPECT_EQ(s.save_strategy, 1);
  EXPECT_EQ(s.stored_model, "X");
  DYNAMIC_LIST_OF_GROUP none = test::general_group({});
  EXPECT_EQ(read_progressive_study_settings(none).options, 0);
  DYNAMIC_LIST_OF_GROUP some = test::general_group({{"Number of MC configs", "50"},
                                                    {"Raw method to define samples", "3"},
                                                    {"Simulation linear solver", "mumps"},
                                                    {"Compar. Surr. Model", "model.txt"}});
  const PROGRESSIVE_STUDY_SETTINGS t = read_progressive_study_settings(some);
  EXPECT_EQ(t.configurations, 50);
  EXPECT_EQ(t.method, 3);
  EXPECT_EQ(t.linear_solver, "mumps");
  EXPECT_EQ(t.stored_model, "model.txt");
}

// Keys no run of the study can follow stop before a configuration is solved, naming the study
// file, the key and the value. The grid step is looked at only by the methods that read it.
TEST(ProgressiveStudy, KeysNoRunCanFollowStop) {
  struct CASE {
    std::string lines, message;
  };
  const CASE cases[] = {
      {"Number of threads(optimization)\t0\n",
       "\"Number of threads(optimization)\" of the group \"General\" no number of threads"},
      // A count no machine runs: OpenMP would fail to start the team of copies.
      {"Number of threads(optimization)\t1000000\n",
       "\"Number of threads(optimization)\" of the group \"General\" a number of threads that " +
           thread_count_excess(1000000) + " : 1000000"},
      {"Number of steps between each analyzed configuration\t0\n", "no step of 1 or more"},
      {"Number of steps between each analyzed configuration\t-3\n", "configurations : -3"},
      {"Threshold to accept simulation\tnan\n", "no finite number : nan"},
      {"Threshold to accept simulation\tinf\n", "no finite number : inf"},
      {"Raw method to define samples\t0\n", "no sampling method (1 to 5) : 0"},
      {"Raw method to define samples\t6\n", "no sampling method (1 to 5) : 6"},
      {"Raw method to define samples\t2\nUniform step to test the domain\t0\n",
       "no positive finite grid step : 0"},
      {"Raw method to define samples\t2\nUniform step to test the domain\tnan\n",
       "no positive finite grid step : nan"},
      {"Raw method to define samples\t4\nUniform step to test the domain\t0.5\n",
       "no number of Gauss points from 1 to 7 : 0.5"},
      {"Raw method to define samples\t4\nUniform step to test the domain\t8\n",
       "no number of Gauss points from 1 to 7 : 8"},
      {"Number of MC configs\t0\n", "no number of configurations of 1 or more : 0"},
      {"Raw method to define samples\t3\nNumber of MC configs\t-5\n", "configurations of 1"},
      {"Number of MC configs\tmany\n", "Number of MC configs"},
      // A surrogate takes two share values per variable of a configuration: 12 variables
      // under method 1, 6 under methods 3 and 5, 3 on the grids.
      {"Options to test after original simulations\t5\nNumber of used patterns\t0\n",
       "\"Number of used patterns\" of the group \"General\" no number of variables from 1"},
      {"Options to test after original simulations\t9\nNumber of used patterns\t13\n",
       "to the 12 that a configuration of the sampling method holds : 13"},
      {"Options to test after original simulations\t6\nRaw method to define samples\t3\n"
       "Number of used patterns\t7\n",
       "to the 6 that a configuration of the sampling method holds : 7"},
      {"Options to test after original simulations\t8\nRaw method to define samples\t4\n"
       "Uniform step to test the domain\t3\nNumber of used patterns\t4\n",
       "to the 3 that a configuration of the sampling method holds : 4"},
      {"Options to test after original simulations\t5\nDegree of polynom\t-1\n",
       "\"Degree of polynom\" of the group \"General\" no degree of 0 or more : -1"},
      // The whole part of the step labels the surrogate files, whatever the method.
      {"Options to test after original simulations\t5\nUniform step to test the domain\tnan\n",
       "\"Uniform step to test the domain\" of the group \"General\" no number whose whole part"},
      {"Options to test after original simulations\t6\nRaw method to define samples\t3\n"
       "Uniform step to test the domain\t3e9\n",
       "labels the surrogate files : 3"},
      // Counts no sample holds: 24 share values per configuration of method 1, 6 per point of
      // a grid of 10001 points per group.
      {"Number of MC configs\t2147483647\n",
       "\"Number of MC configs\" of the group \"General\" a number of configurations whose "
       "51539607528 sample values pass the count of a sample (2147483647) : 2147483647"},
      {"Raw method to define samples\t2\nUniform step to test the domain\t1e-4\n",
       "\"Uniform step to test the domain\" of the group \"General\" a number of "
       "configurations whose"},
      {"Raw method to define samples\t3\nNumber of MC configs\t20000000\n"
       "Options to test after original simulations\t3\n",
       "above the 16777216 that the running means count exactly : 20000000"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.lines);
    test::write_file("bad_progressive.param", "General :\n" + c.lines);
    DYNAMIC_LIST_OF_GROUP p;
    p.init_parameter_groups();
    p.read_parameters_from_file("bad_progressive.param");
    ConsoleCapture console;
    EXPECT_THROW(read_progressive_study_settings(p), ProcessStop);
    EXPECT_NE(console.text().find("bad_progressive.param"), std::string::npos) << console.text();
    EXPECT_NE(console.text().find(c.message), std::string::npos) << console.text();
  }
  // The grid methods replace the count, and the others never read the grid step; a real
  // count is read as its whole part.
  DYNAMIC_LIST_OF_GROUP grid = test::general_group(
      {{"Raw method to define samples", "2"}, {"Number of MC configs", "0"},
       {"Uniform step to test the domain", "1.5"}});
  EXPECT_EQ(read_progressive_study_settings(grid).method, 2);
  DYNAMIC_LIST_OF_GROUP drawn = test::general_group(
      {{"Uniform step to test the domain", "-1"}, {"Number of MC configs", "2.7"}});
  EXPECT_EQ(read_progressive_study_settings(drawn).configurations, 2);
  // Without a surrogate the variables and the degree are not taken; with one, the largest
  // number of variables of each method is accepted.
  DYNAMIC_LIST_OF_GROUP unused = test::general_group(
      {{"Options to test after original simulations", "4"}, {"Number of used patterns", "0"},
       {"Degree of polynom", "-4"}});
  EXPECT_EQ(read_progressive_study_settings(unused).patterns, 0);
  for (const auto& [method, most] : {std::pair{"1", "12"}, {"3", "6"}, {"5", "6"}, {"2", "3"}}) {
    DYNAMIC_LIST_OF_GROUP full = test::general_group(
        {{"Options to test after original simulations", "5"},
         {"Raw method to define samples", method}, {"Number of used patterns", most},
         {"Degree of polynom", "0"}});
    EXPECT_EQ(read_progressive_study_settings(full).patterns, std::stoi(most)) << method;
  }
}

TEST(ProgressiveStudy, ExportNamesAndStartIndexFollowTheMethod) {
  EXPECT_EQ(progressive_export_file_name("DischEucl_Option_Steady", "STD_Prog_Export", 1, 200, 0.5),
            "DischEucl_Option_SteadySTD_Prog_Export_1_200.txt");
  EXPECT_EQ(
      progressive_export_file_name("DischEucl_Option_Steady", "Mean_Prog_Export", 1, 200, 0.5),
      "DischEucl_Option_SteadyMean_Prog_Export_1_200.txt");
  EXPECT_EQ(progressive_export_file_name("DischEucl_Option_Steady", "STD_Prog_Export", 4, 27, 3.7),
            "DischEucl_Option_SteadySTD_Prog_Export_4_27_3.txt");
  EXPECT_EQ(progressive_export_file_name("N", "S", 2, 27, 0.5),
            "NS_2_27_" + double_to_text(0.5) + ".txt");
  EXPECT_EQ(initial_study_index(1), (STUDY_INDEX_ARRAY{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(initial_study_index(3), (STUDY_INDEX_ARRAY{1, 2, 0, 0, 3, 4, 0, 0, 5, 6, 0, 0}));
}

TEST(ProgressiveStudy, NoThreadStops) {
  DYNAMIC_LIST_OF_GROUP p = test::general_group({});
  PROGRESSIVE_STUDY_SETTINGS s;
  s.threads = 0;
  ConsoleCapture console;
  EXPECT_THROW(run_progressive_statistics_study(p, s), ProcessStop);
}

// The driver raises the saved count to N before it imports the copies of network type 6,
// builds their building classes and stops at the missing hourly pattern file.
TEST(ProgressiveStudy, SavedCountIsRaisedBeforeTheCopiesAreImported) {
  fs::remove_all("DischEucl_Option_Steady");
  fs::copy(std::string(NOLT_NETWORK_FIXTURE) + "two_reservoirs", "DischEucl_Option_Steady",
           fs::copy_options::recursive);
  for (const auto& [saved, expected] : {std::pair{10, 50}, std::pair{80, 80}}) {
    DYNAMIC_LIST_OF_GROUP p = test::general_group({});
    PROGRESSIVE_STUDY_SETTINGS s;
    s.configurations = 50;
    s.saved_configurations = saved;
    ConsoleCapture console;
    EXPECT_THROW(run_progressive_statistics_study(p, s), ProcessStop);
    EXPECT_EQ(s.saved_configurations, expected);
    EXPECT_NE(console.text().find("Cannot open the pattern file Patterns_NewApproach2.txt"),
              std::string::npos)
        << console.text();
  }
  fs::remove_all("DischEucl_Option_Steady");
}

// Options code 5 on prepared copies of the two-reservoir fixture (method 3, N = 3): the
// progressive files, the sensitivity file of three lines and one surrogate per chamber, the
// spill files; then save strategy 3 with code 3 rereads them and writes the same statistics.
TEST(ProgressiveStudy, PostProcessingOnPreparedCopies) {
  test::STUDY_FIXTURE f(test::temp_dir() / "study", 2, 1);
  STUDY_NETWORK_COPIES& copies = f.copies;
  const std::string& name = f.name;
  STUDY_START_TABLES tables;
  ConsoleCapture console;
  DYNAMIC_LIST_OF_GROUP p = test::general_group({});
  PROGRESSIVE_STUDY_SETTINGS s;
  s.threads = 2;
  s.configurations = 3;
  s.method = 3;
  s.options = 5;
  s.linear_solver = "mumps";
  run_progressive_statistics_on_copies(p, s, copies, tables);
  EXPECT_EQ(s.stems[0], name + "STD_Prog_Export_3_3.txt");
  EXPECT_EQ(s.stems[1], name + "Mean_Prog_Export_3_3.txt");
  const std::string statistics = test::read_file(s.stems[0]);
  EXPECT_EQ(count_lines(statistics), 4);
  EXPECT_EQ(count_lines(test::read_file(s.stems[1])), 3);
  EXPECT_EQ(count_lines(test::read_file(name + "Sensitivity_3_3.txt")), 3);
  const int32_t reservoirs = copies.copy(1).plain_chamber_count;
  for (int32_t q = 1; q <= reservoirs; ++q) {
    EXPECT_TRUE(fs::exists(name + "Surr_Model_2_3_" + std::to_string(q) + "_0.txt")) << q;
    EXPECT_TRUE(fs::exists(name + "Coeff_Leg_2_3_" + std::to_string(q) + "_0.txt")) << q;
  }
  EXPECT_NE(console.text().find("\n           4\n"), std::string::npos);

  PROGRESSIVE_STUDY_SETTINGS again;
  again.configurations = 3;
  again.method = 3;
  again.options = 3;
  again.save_strategy = 3;
  problem_list().init_list_of_problems();
  run_progressive_statistics_on_copies(p, again, copies, tables);
  EXPECT_EQ(test::read_file(again.stems[0]), statistics);
  problem_list().init_list_of_problems();
}

// The bytes a run's tables need, worked out per table, and what cannot be held. Method 3,
// N = 10^6, two chambers, options 4 (progressive statistics and sensitivity): the samples
// 2 x 12 x 10^6 doubles, the results and their solved columns 2 x 2 x 10^6, the flags 8 x 10^6
// bytes, the running means and deviations 2 x 2 x 10^6 (step 1), the frozen and current
// results 2 x 4 x 10^6 and the usable flags 3 x 10^6 bytes: 331e6 bytes.
TEST(ProgressiveStudy, TablesOfARunAreSizedBeforeAnySolve) {
  PROGRESSIVE_STUDY_SETTINGS s;
  s.method = 3;
  s.configurations = 1000000;
  s.options = 4;
  const PROGRESSIVE_STUDY_SIZE size = progressive_study_size(s, 2);
  EXPECT_EQ(size.configurations, 1e6);
  EXPECT_EQ(size.share_values, 12e6);
  EXPECT_EQ(size.bytes, 331e6);
  struct CASE {
    double available;
    const char* refusal;  // empty: held
  } cases[] = {
      {0.0, ""},  // no memory report: not checked
      {331e6, ""},
      {330e6, "a number of configurations whose tables need 331000000 bytes, more than the "
              "330000000 the machine has available"},
  };
  for (const CASE& c : cases) {
    EXPECT_EQ(progressive_study_size_refusal(s, size, c.available), c.refusal) << c.available;
  }
  // The grids count their configurations: 3 points per group at step 0.5, 3 Gauss points
  // from 3.7.
  s.method = 2;
  s.uniform_step = 0.5;
  EXPECT_EQ(progressive_study_size(s, 2).configurations, 27.0);
  s.method = 4;
  s.uniform_step = 3.7;
  EXPECT_EQ(progressive_study_size(s, 2).configurations, 27.0);
}

// The files of every kind of result (progressive deviations, running means, sensitivity
// shares) are the same bit for bit on one, two and four threads, with one configuration and
// with four; none holds a value that is not a number. Each run draws its share sample from the
// same process random state, on the copies as they were prepared.
TEST(ProgressiveStudy, FilesDoNotDependOnTheThreadCount) {
  test::STUDY_FIXTURE f(test::temp_dir() / "threads_study", 4, 1);
  STUDY_START_TABLES tables;
  DYNAMIC_LIST_OF_GROUP p = test::general_group({});
  for (const int32_t n : {1, 4}) {
    std::vector<std::string> first;
    for (const int32_t threads : {1, 2, 4}) {
      SCOPED_TRACE(testing::Message() << n << " configurations on " << threads << " threads");
      PROGRESSIVE_STUDY_SETTINGS s;
      s.threads = threads;
      s.configurations = n;
      s.method = 3;
      s.options = 4;
      s.save_strategy = 0;
      s.linear_solver = "mumps";
      set_minimal_standard_state(1);
      // The study reads its start volumes from the first copy, which a run leaves drained:
      // each run starts from the copies as they were prepared.
      for (size_t t = 0; t < f.copies.prepared.size(); ++t) {
        restore_study_copy_state(f.copies.copy(static_cast<int32_t>(t) + 1), f.copies.prepared[t]);
      }
      {
        ConsoleCapture quiet;
        run_progressive_statistics_on_copies(p, s, f.copies, tables);
      }
      const std::vector<std::string> files{
          test::read_file(s.stems[0]), test::read_file(s.stems[1]),
          test::read_file(f.name + "Sensitivity_" + std::to_string(n) + "_3.txt")};
      for (const std::string& file : files) {
        EXPECT_FALSE(file.empty());
        EXPECT_EQ(file.find("NaN"), std::string::npos) << file;
        EXPECT_EQ(file.find("nan"), std::string::npos) << file;
      }
      if (first.empty()) first = files;
      EXPECT_EQ(files, first);
    }
  }
  problem_list().init_list_of_problems();
}

// Two threads, N = 4, the second copy on a step of 1e10 s that empties the reservoirs:
// configurations 3 and 4 do not solve. The progressive statistics are those of configurations
// 1 and 2 alone (the running means of their results, two lines), so is each reservoir's
// surrogate fit (its verification lines hold the two observations), one warning counts the
// two left out, and a reread of the spill files (save strategy 3) gives the same files.
TEST(ProgressiveStudy, StatisticsLeaveOutConfigurationsThatDoNotSolve) {
  constexpr int32_t n = 4;
  test::STUDY_FIXTURE f(test::temp_dir() / "unsolved_study", 2, 1);
  f.copies.copy(2).time_step = 1e10;
  STUDY_START_TABLES tables;
  DYNAMIC_LIST_OF_GROUP p = test::general_group({});
  const auto run = [&](int32_t save, int32_t options) {
    PROGRESSIVE_STUDY_SETTINGS s;
    s.threads = 2;
    s.configurations = n;
    s.method = 3;
    s.options = options;
    s.save_strategy = save;
    s.linear_solver = "mumps";
    ConsoleCapture console;
    problem_list().init_list_of_problems();
    run_progressive_statistics_on_copies(p, s, f.copies, tables);
    EXPECT_NE(console.text().find(" WARNING: 2 of 4 configurations did not solve; the "
                                  "statistics take the 2 that did\n"),
              std::string::npos)
        << console.text();
    return std::pair{test::read_file(s.stems[0]), test::read_file(s.stems[1])};
  };
  const auto [deviations, means] = run(1, 8);
  Array2<double> saved;
  read_chamber_spill_files(f.name, f.copies.copy(1).plain_chamber_count, saved, 3, n);
  // The mean file: after one configuration its results, after two the mean of the two.
  std::string expected;
  for (int32_t i = 1; i <= 2; ++i) {
    std::string line;
    for (int32_t q = 1; q <= std::min<int64_t>(saved.size(1), 3); ++q) {
      const double m = i == 1 ? saved(q, 1) : (1.0 * saved(q, 1) + saved(q, 2)) / 2.0;
      line += list_directed_double(m);
    }
    expected += line + "\n";
  }
  EXPECT_EQ(means, expected);
  EXPECT_EQ(count_lines(deviations), 3);
  for (int32_t q = 1; q <= saved.size(1); ++q) {
    const std::string report =
        test::read_file(f.name + "Surr_Model_2_3_" + std::to_string(q) + "_0.txt");
    const size_t at = report.find(" Verification function:\n");
    ASSERT_NE(at, std::string::npos) << report;
    std::istringstream lines(report.substr(at + 25));
    std::vector<std::string> verification;
    for (std::string line; std::getline(lines, line);) verification.push_back(line);
    ASSERT_EQ(verification.size(), 2u) << report;
    for (int32_t k = 1; k <= 2; ++k) {
      const std::string observed = list_directed_double(saved(q, k));
      const std::string& line = verification[static_cast<size_t>(k - 1)];
      EXPECT_EQ(line.substr(line.size() - observed.size()), observed) << line;
    }
  }
  const auto [deviations_again, means_again] = run(3, 3);
  EXPECT_EQ(deviations_again, deviations);
  EXPECT_EQ(means_again, means);
  problem_list().init_list_of_problems();
}

}  // namespace
}  // namespace nolt
