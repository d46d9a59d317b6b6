// The robustness test on the two-reservoir fixture network (24 hourly steps, five pipes)
// imported as the folder of network type 6.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/numerics/minimal_standard.hpp"
#include "network/model/network_equations.hpp"
#include "network/nlp/network_nlp.hpp"
#include "network/nlp/nlp_positions.hpp"
#include "network/nlp/nlp_values.hpp"
#include "network/run/network_run.hpp"
#include "network_studies/robustness/robustness.hpp"
#include "network_studies/robustness/robustness_fixture.hpp"
#include "numerics/optimisation/problem_list.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

const std::string& folder = test::type_six_folder;

void prepare_study_folder() { test::prepare_type_six_study_folder(); }

std::vector<std::string> lines_of(const std::string& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct RUN {
  int32_t configurations = 1, groups = 1, threads = 1;
  std::vector<double> lengths{3600.0};
  std::vector<int32_t> steps{24};
  int32_t sensor_code = 0;
  int32_t perturbation = 1;
};

ROBUSTNESS_RESULTS run_test(const RUN& r) {
  Array1<double> lengths(static_cast<int32_t>(r.lengths.size()));
  for (int32_t i = 1; i <= lengths.size(); ++i) lengths(i) = r.lengths[static_cast<size_t>(i - 1)];
  Array1<int32_t> steps(static_cast<int32_t>(r.steps.size()));
  for (int32_t i = 1; i <= steps.size(); ++i) steps(i) = r.steps[static_cast<size_t>(i - 1)];
  ROBUSTNESS_RESULTS results;
  ConsoleCapture quiet;
  test_robustness_network(6, r.configurations, r.groups, r.threads, lengths, steps, 0, "mumps",
                          "mumps", 1.0, r.sensor_code, {0.5, 1.5}, 20, r.perturbation, &results);
  problem_list().init_list_of_problems();
  return results;
}

// One case line: the steps right-aligned in 12, the length as a free-format real, the mark.
const std::regex case_line(R"( {10}\d\d [0-9.E+-]+ (OK|X))");
const std::regex time_line(R"( [0-9.]+ [0-9.]+)");

TEST(RobustnessTest, DefaultsWriteOneCaseAndOneTimeLine) {
  prepare_study_folder();
  const ROBUSTNESS_RESULTS r = run_test({});
  const std::vector<std::string> robust = lines_of(folder + "Robust_1.txt");
  ASSERT_EQ(robust.size(), 1u);
  EXPECT_TRUE(std::regex_match(robust[0], case_line)) << robust[0];
  EXPECT_EQ(robust[0].substr(0, 12), "          24");
  const std::vector<std::string> times = lines_of(folder + "Time_Tesult_1.txt");
  ASSERT_EQ(times.size(), 1u);
  EXPECT_TRUE(std::regex_match(times[0], time_line)) << times[0];
  EXPECT_EQ(r.runs, 1);
  EXPECT_FALSE(fs::exists(folder + "Robust_2.txt"));
}

TEST(RobustnessTest, FirstRunThatHoldsEndsTheTest) {
  prepare_study_folder();
  RUN r;
  r.groups = 3;
  const ROBUSTNESS_RESULTS results = run_test(r);
  EXPECT_EQ(results.runs, 1);
  const std::vector<std::string> robust = lines_of(folder + "Robust_1.txt");
  ASSERT_EQ(robust.size(), 1u);
  EXPECT_EQ(robust[0], "          24 3600 OK");
  EXPECT_EQ(lines_of(folder + "Time_Tesult_1.txt").size(), 1u);
  for (const int run : {2, 3}) {
    EXPECT_FALSE(fs::exists(folder + "Robust_" + std::to_string(run) + ".txt")) << run;
    EXPECT_FALSE(fs::exists(folder + "Time_Tesult_" + std::to_string(run) + ".txt")) << run;
  }
}

// A case fails only when a full solve ends with a status other than solved (0), solved to an
// acceptable level (1), search direction too small (3) and restoration failed (-2). With steps
// of 1e30 s the full solve of this network runs to the optimiser's iteration limit (status -1,
// some 13 s each on one or two steps, checked by hand), so every case fails, in case order
// (time-step case 1 then 2), and run 2 searches again with one group.
TEST(RobustnessTest, EveryCaseFailingWritesAllCasesInOrder) {
  prepare_study_folder();
  RUN r;
  r.groups = 2;
  r.configurations = 2;
  r.lengths = {1e30};
  r.steps = {1, 2};
  const ROBUSTNESS_RESULTS results = run_test(r);
  EXPECT_EQ(results.runs, 2);
  const std::vector<std::string> expected = {"           1 1e+30 X", "           2 1e+30 X"};
  for (const int run : {1, 2}) {
    EXPECT_EQ(lines_of(folder + "Robust_" + std::to_string(run) + ".txt"), expected) << run;
    // Every configuration of every case writes its time line, skipped ones included.
    EXPECT_EQ(lines_of(folder + "Time_Tesult_" + std::to_string(run) + ".txt").size(), 4u) << run;
  }
  // No accepted solve: the maxima keep their start values.
  for (int32_t s = 1; s <= 2; ++s) {
    EXPECT_EQ(results.maximum_objective(s, 1), 0.0) << s;
    EXPECT_EQ(results.maximum_deviation(s, 1), -1.0) << s;
  }
}

// Since the reservoirs lose the water their demands take, a step of 1e10 s (some 300 years)
// empties them and the full solve ends with a failed restoration (status -2), a status that
// keeps the case: the case holds.
TEST(RobustnessTest, RestorationFailureHoldsTheCase) {
  prepare_study_folder();
  RUN r;
  r.lengths = {1e10};
  const ROBUSTNESS_RESULTS results = run_test(r);
  EXPECT_EQ(results.runs, 1);
  EXPECT_EQ(lines_of(folder + "Robust_1.txt"), std::vector<std::string>{"          24 1e+10 OK"});
  // The accepted solve raised the deviation from its start value.
  EXPECT_GE(results.maximum_deviation(1, 1), 0.0);
}

// Each configuration's first stage is a program of one step, its single-step flag set; the
// problems made after it cover the whole horizon: the perturbation stage still evaluates one
// step (its evaluated steps are still 1), the full solve all 24. Every program built is
// recorded as (evaluated steps, single-step flag).
TEST(RobustnessTest, OnlyTheFirstStageIsASingleStepProgram) {
  prepare_study_folder();
  struct CASE {
    int32_t perturbation;
    std::vector<std::pair<int32_t, int32_t>> one_configuration;
  } cases[] = {
      {1, {{1, 1}, {1, 0}, {24, 0}}},
      {0, {{1, 1}, {24, 0}}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.perturbation);
    std::vector<std::pair<int32_t, int32_t>> built;
    const auto saved = network_program_builder();
    network_program_builder() = [&built, saved](NETWORK_BERNOULLI& n) {
      built.emplace_back(n.step_count, n.single_step);
      saved(n);
    };
    RUN r;
    r.configurations = 2;
    r.perturbation = c.perturbation;
    run_test(r);
    network_program_builder() = saved;
    std::vector<std::pair<int32_t, int32_t>> expected = c.one_configuration;
    expected.insert(expected.end(), c.one_configuration.begin(), c.one_configuration.end());
    EXPECT_EQ(built, expected);
  }
}

// The full solve is placed with its first step under way: every evaluation of its 24-step
// program has step r read and write row r of the element series (steps 1 and 2 do not share
// row 1), the last step included: the case's end time, 24 h - 1 s, does not cut the last
// step back to row 23.
TEST(RobustnessTest, TheFullSolveGivesEveryStepItsOwnRow) {
  prepare_study_folder();
  std::set<std::vector<int32_t>> rows;
  const auto saved = network_program_evaluator();
  network_program_evaluator() = [&rows, saved](NETWORK_BERNOULLI& n) {
    if (n.step_count > 1) {
      std::vector<int32_t> r;
      for (int32_t i = 1; i <= n.step_count; ++i) r.push_back(time_step_index(n, i));
      rows.insert(r);
    }
    saved(n);
  };
  RUN r;
  r.configurations = 2;
  run_test(r);
  network_program_evaluator() = saved;
  std::vector<int32_t> own(24);
  for (int32_t i = 1; i <= 24; ++i) own[size_t(i - 1)] = i;
  EXPECT_EQ(rows, std::set<std::vector<int32_t>>{own});
}

TEST(RobustnessTest, NoLengthOrNoStepCaseWritesEmptyFiles) {
  prepare_study_folder();
  RUN r;
  r.groups = 2;
  r.lengths = {};
  EXPECT_EQ(run_test(r).runs, 2);
  for (const int run : {1, 2}) {
    EXPECT_TRUE(fs::exists(folder + "Robust_" + std::to_string(run) + ".txt"));
    EXPECT_TRUE(lines_of(folder + "Robust_" + std::to_string(run) + ".txt").empty());
    EXPECT_TRUE(lines_of(folder + "Time_Tesult_" + std::to_string(run) + ".txt").empty());
  }
}

// With the process random state at 1 before each run, the draws of every configuration are
// the same whatever the number of threads, and so are the maxima and the sensor sums (every
// junction listed) bit for bit.
TEST(RobustnessTest, Reproducible) {
  prepare_study_folder();
  RUN r;
  r.configurations = 12;
  r.sensor_code = 2;
  std::vector<std::string> files;
  std::vector<ROBUSTNESS_RESULTS> results;
  for (const int32_t threads : {1, 1, 2, 4}) {
    r.threads = threads;
    set_minimal_standard_state(1);
    results.push_back(run_test(r));
    files.push_back(test::read_file(folder + "Robust_1.txt"));
    EXPECT_EQ(lines_of(folder + "Time_Tesult_1.txt").size(), 12u) << threads;
  }
  EXPECT_EQ(files[0], std::string(10, ' ') + "24 3600 OK\n");
  for (size_t i = 1; i < files.size(); ++i) {
    EXPECT_EQ(files[i], files[0]) << i;
    const auto same = [i](const double* a, const double* b, int64_t size, int64_t other) {
      ASSERT_EQ(size, other);
      // Bit for bit.
      EXPECT_EQ(std::memcmp(a, b, sizeof(double) * static_cast<size_t>(size)), 0) << i;
    };
    const ROBUSTNESS_RESULTS& a = results[0];
    const ROBUSTNESS_RESULTS& b = results[i];
    same(a.maximum_objective.data(), b.maximum_objective.data(), a.maximum_objective.size(),
         b.maximum_objective.size());
    same(a.maximum_deviation.data(), b.maximum_deviation.data(), a.maximum_deviation.size(),
         b.maximum_deviation.size());
    same(a.objective_sums.data(), b.objective_sums.data(), a.objective_sums.size(),
         b.objective_sums.size());
    same(a.deviation_sums.data(), b.deviation_sums.data(), a.deviation_sums.size(),
         b.deviation_sums.size());
  }
  // The fixture's network has no objective terms and no customer of the other groups, so its
  // group exchanges are zero throughout: accepted solves raise the deviation from -1 to 0.
  EXPECT_EQ(results[0].maximum_objective(1, 1), 0.0);
  EXPECT_EQ(results[0].maximum_deviation(1, 1), 0.0);
}

TEST(RobustnessTest, SensorCodeOnePassesOverEveryListedNode) {
  prepare_study_folder();
  std::ofstream(folder + "Node_Correspondance.txt") << " J3,Client 3\n";
  RUN r;
  r.sensor_code = 1;
  const ROBUSTNESS_RESULTS results = run_test(r);
  ASSERT_EQ(results.sensors.count, 4);
  for (int32_t i = 1; i <= 4; ++i) {
    EXPECT_EQ(results.sensors.values(i), -i);
    EXPECT_EQ(results.objective_sums(i), 0.0);
    EXPECT_EQ(results.deviation_sums(i), 0.0);
  }
  EXPECT_EQ(lines_of(folder + "Robust_1.txt").size(), 1u);
}

// Keys of the time-step study that no run can follow stop naming the file, the key and the
// value: a length or a number of time steps that a case takes, the exchange factor, the box of
// the pattern factors. The keys beyond the counts are not taken, whatever they hold.
TEST(RobustnessTest, StudyKeysNoRunCanFollowStop) {
  struct CASE {
    std::string lines, message;
  };
  const CASE cases[] = {
      {"Delta 1\t0\n", "\"Delta 1\" of the group \"General\" no positive finite time step : 0"},
      {"Number of cases of delta time\t2\nDelta 2\t-60\n", "\"Delta 2\""},
      {"Delta 1\tnan\n", "no positive finite time step : nan"},
      {"Nb time step 1\t0\n", "\"Nb time step 1\" of the group \"General\" no number of time steps"},
      {"Multiplication factor of exchanges\tinf\n", "no finite number : inf"},
      {"Pattern lower boundary limit\t2.0\n", "a bound above the upper bound : 2.0"},
      {"Number of MC configs\t0\n",
       "\"Number of MC configs\" of the group \"General\" no number of configurations"},
      {"Number of maximum water demand groups\t-1\n", "no number of groups of 1 or more : -1"},
      // Names and exchange columns (groups + 11) past 32 bits or the machine's memory.
      {"Number of maximum water demand groups\t2147483647\n",
       "\"Number of maximum water demand groups\" of the group \"General\" a number of groups "
       "whose names and exchange columns this machine cannot hold : 2147483647"},
      {"Number of maximum water demand groups\t2147483637\n", "cannot hold : 2147483637"},
      {"Number of maximum water demand groups\t4\nPattern number free hours\t25\n",
       "\"Pattern number free hours\" of the group \"General\" no number of hours of a day"},
      {"Number of maximum water demand groups\t5\nPattern number free hours\t-1\n",
       "no number of hours of a day (0 to 24) : -1"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.lines);
    std::ofstream("bad_study.param") << "General :\n" << c.lines;
    DYNAMIC_LIST_OF_GROUP p;
    p.init_parameter_groups();
    p.read_parameters_from_file("bad_study.param");
    ConsoleCapture console;
    EXPECT_THROW(read_time_step_study_settings(p), ProcessStop);
    EXPECT_NE(console.text().find("bad_study.param"), std::string::npos) << console.text();
    EXPECT_NE(console.text().find(c.message), std::string::npos) << console.text();
  }
  // Up to three groups draw no factor: their free hours are not taken.
  std::ofstream("unused_keys.param") << "General :\nNumber of cases of delta time\t1\nDelta 2\t0\n"
                                       "Number of cases of time step\t0\nNb time step 1\t0\n"
                                       "Number of maximum water demand groups\t3\n"
                                       "Pattern number free hours\t30\n";
  DYNAMIC_LIST_OF_GROUP p;
  p.init_parameter_groups();
  p.read_parameters_from_file("unused_keys.param");
  EXPECT_EQ(time_step_lengths(read_time_step_study_settings(p)).size(), 1);
}

// A test given no configuration or no group stops before it writes a file: a case would hold
// with nothing solved, or no run would start.
TEST(RobustnessTest, NoConfigurationOrNoGroupStops) {
  prepare_study_folder();
  struct CASE {
    int32_t configurations, groups;
    const char* message;
  } cases[] = {{0, 1, "at least one demand configuration; it is given 0"},
               {-3, 2, "at least one demand configuration; it is given -3"},
               {1, 0, "at least one demand group; it is given 0"},
               {1, 2147483647,
                "The robustness test cannot hold \"Number of maximum water demand groups\" "
                "2147483647: a number of groups whose names and exchange columns this machine "
                "cannot hold"},
               // A demand sample no count holds: 15 values per configuration of the fixture.
               {2147483647, 1,
                "The robustness test cannot hold \"Number of MC configs\" 2147483647: a number "
                "of configurations whose 32212254705 sample values pass the count of a sample "
                "(2147483647)"}};
  for (const CASE& c : cases) {
    fs::remove(folder + "Robust_1.txt");
    RUN r;
    r.configurations = c.configurations;
    r.groups = c.groups;
    std::string message;
    try {
      run_test(r);
    } catch (const ProcessStop& stop) {
      message = stop.message();
    }
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(folder + "Robust_1.txt")) << c.message;
  }
}

TEST(RobustnessTest, StudyKeysOverTheirPresets) {
  DYNAMIC_LIST_OF_GROUP p;
  p.init_parameter_groups();
  {
    const TIME_STEP_STUDY_SETTINGS s = read_time_step_study_settings(p);
    EXPECT_EQ(s.network_type, 6);
    EXPECT_EQ(s.groups, 1);
    EXPECT_EQ(s.configurations, 1);
    EXPECT_EQ(s.simulation_solver, "ma57");
    EXPECT_EQ(s.optimisation_solver, "ma97");
    EXPECT_EQ(s.pattern_bounds[0], 0.5);
    EXPECT_EQ(s.pattern_bounds[1], 1.5);
    EXPECT_EQ(s.free_hours, 20);
    EXPECT_EQ(s.perturbation, 1);
    EXPECT_EQ(s.restriction, 0);
    EXPECT_EQ(s.sensor_code, 0);
    EXPECT_EQ(s.exchange_factor, 1.0);
    const Array1<double> lengths = time_step_lengths(s);
    const Array1<int32_t> steps = time_step_numbers(s);
    ASSERT_EQ(lengths.size(), 1);
    ASSERT_EQ(steps.size(), 1);
    EXPECT_EQ(lengths(1), 3600.0);
    EXPECT_EQ(steps(1), 24);
  }
  std::ofstream("study.param") << "General :\nNumber of cases of delta time\t3\nDelta 1\t900\n"
                                  "Delta 3\t60\nNumber of cases of time step\t7\n"
                                  "Nb time step 5\t2\nAnalysis of sensor best locations\t2\n";
  p.read_parameters_from_file("study.param");
  const TIME_STEP_STUDY_SETTINGS s = read_time_step_study_settings(p);
  const Array1<double> lengths = time_step_lengths(s);
  ASSERT_EQ(lengths.size(), 3);
  EXPECT_EQ(lengths(1), 900.0);
  EXPECT_EQ(lengths(2), 1800.0);
  EXPECT_EQ(lengths(3), 60.0);
  // Five keys exist: a count of 7 takes the five.
  const Array1<int32_t> steps = time_step_numbers(s);
  ASSERT_EQ(steps.size(), 5);
  EXPECT_EQ(steps(4), 3);
  EXPECT_EQ(steps(5), 2);
  EXPECT_EQ(s.sensor_code, 2);
  TIME_STEP_STUDY_SETTINGS none;
  none.delta_cases = 0;
  none.step_cases = -2;
  EXPECT_EQ(time_step_lengths(none).size(), 0);
  EXPECT_EQ(time_step_numbers(none).size(), 0);
}

}  // namespace
}  // namespace nolt

