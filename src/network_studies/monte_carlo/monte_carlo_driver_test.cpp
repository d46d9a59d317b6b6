// The whole Monte Carlo test on the two-reservoir fixture network imported as variant 1:
// its demand groups, samples, verification and tables, on one and on two threads.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/console/console.hpp"
#include "core/numerics/minimal_standard.hpp"
#include "network/nlp/network_nlp.hpp"
#include "network/nlp/nlp_values.hpp"
#include "network/run/network_run.hpp"
#include "network_studies/monte_carlo/monte_carlo.hpp"
#include "numerics/optimisation/problem_list.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// Four blocks of a title and 24 lines of four 12-character fields (litres per hour).
void write_hourly_pattern_file() {
  std::ofstream out("Patterns_NewApproach2.txt");
  for (int b = 1; b <= 4; ++b) {
    out << "Block " << b << "\n";
    for (int h = 1; h <= 24; ++h) {
      for (int k = 1; k <= 4; ++k) {
        char field[13];
        std::snprintf(field, sizeof field, "%12.4f", 1.0 + 0.1 * ((h + 3 * k + b) % 7));
        out << field;
      }
      out << "\n";
    }
  }
}

struct DRIVER_RUN {
  std::string solver = "ma97";
  std::string mean_table;
  bool folders = false, swap_files_left = true, exported = false;
};

DRIVER_RUN run_driver(const std::string& name, int32_t threads, bool random = false,
                      int32_t samples = 3) {
  const fs::path work = test::temp_dir() / name;
  fs::create_directories(work);
  const fs::path before = fs::current_path();
  fs::current_path(work);
  install_network_run_operations();
  install_network_nlp();
  install_network_nlp_values();
  problem_list().init_list_of_problems();
  fs::copy(std::string(NOLT_NETWORK_FIXTURE) + "two_reservoirs", "Euclidian_Option",
           fs::copy_options::recursive);
  write_hourly_pattern_file();
  set_minimal_standard_state(99);
  DRIVER_RUN r;
  int32_t groups = 1, option = 1;
  bool redistribution = false;
  {
    ConsoleCapture quiet;
    test_monte_carlo_synthetic_network(groups, samples, random, threads, option, redistribution,
                                       r.solver);
  }
  r.exported = fs::exists("newest_network");
  // The result folders are made when missing; the lists' release deletes their swap files.
  r.folders = fs::is_directory("Euclidian_OptionMemory_Directory") &&
              fs::is_directory("Euclidian_OptionMemory_Directory_Pipe") &&
              fs::is_directory("Euclidian_OptionPipe_");
  r.swap_files_left = fs::exists("Euclidian_OptionMemory_Directory/swap_1.bin") ||
                      fs::exists("Euclidian_OptionMemory_Directory_Pipe/swap_1.bin");
  for (const auto& e : fs::directory_iterator("Euclidian_Option")) {
    if (e.path().filename().string().rfind("Mean_Results_", 0) == 0) {
      r.mean_table = test::read_file(e.path());
    }
  }
  fs::current_path(before);
  problem_list().init_list_of_problems();
  return r;
}

// Group-based and drawn configurations: the samples' linear solver becomes "ma57", copy 1
// is exported, the result folders are made and the mean table written, and one or two threads
// give the same table.
TEST(MonteCarloTest, RunsTheVariantOnAnyThreadCountWithTheSameTables) {
  for (bool random : {false, true}) {
    const std::string name = random ? "drawn" : "groups";
    const DRIVER_RUN one = run_driver(name + "_one", 1, random);
    const DRIVER_RUN two = run_driver(name + "_two", 2, random);
    EXPECT_EQ(one.solver, "ma57") << name;
    EXPECT_TRUE(one.exported) << name;
    EXPECT_TRUE(one.folders && two.folders) << name;
    EXPECT_FALSE(one.swap_files_left || two.swap_files_left) << name;
    EXPECT_FALSE(one.mean_table.empty()) << name;
    EXPECT_EQ(one.mean_table, two.mean_table) << name;
  }
}

// No sample: the stores are empty, nothing is solved or verified, and the mean table still
// holds one line per junction, of mean 0.
TEST(MonteCarloTest, WithoutSamplesNothingIsSolvedAndTheMeansAreZero) {
  const DRIVER_RUN r = run_driver("none", 2, false, 0);
  EXPECT_TRUE(r.exported);
  EXPECT_TRUE(r.folders);
  EXPECT_FALSE(r.swap_files_left);
  std::istringstream lines(r.mean_table);
  std::string name, line;
  double mean = -1.0;
  int32_t junctions = 0;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    ASSERT_TRUE(fields >> name >> mean) << line;
    EXPECT_EQ(mean, 0.0) << line;
    ++junctions;
  }
  EXPECT_EQ(junctions, 3);
}

}  // namespace
}  // namespace nolt
