// The synthetic-network test dispatcher: type 1 runs the Monte Carlo test on the variant's
// network folder, type 2 the phased study, other types and a missing file run nothing.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/console/console.hpp"
#include "core/numerics/minimal_standard.hpp"
#include "network/nlp/network_nlp.hpp"
#include "network/nlp/nlp_values.hpp"
#include "network/run/network_run.hpp"
#include "network_studies/common/study_test_support.hpp"
#include "network_studies/dispatch/synthetic_network_tests.hpp"
#include "numerics/optimisation/problem_list.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

std::string test_file(const std::string& lines) {
  std::ofstream("test.param") << "General :\n" << lines;
  return "test.param";
}

const std::string required = "Number of water demand groups\t1\nNumber of used threads\t2\n";

TEST(SyntheticNetworkTests, TypeOneRunsTheMonteCarloTestOnTheFirstVariant) {
  const fs::path work = test::temp_dir() / "type_one";
  fs::create_directories(work);
  const fs::path before = fs::current_path();
  fs::current_path(work);
  install_network_run_operations();
  install_network_nlp();
  install_network_nlp_values();
  problem_list().init_list_of_problems();
  fs::copy(std::string(NOLT_NETWORK_FIXTURE) + "two_reservoirs", "Euclidian_Option",
           fs::copy_options::recursive);
  test::write_hourly_pattern_file();
  set_minimal_standard_state(99);
  {
    ConsoleCapture quiet;
    run_synthetic_network_tests(test_file(required + "Type of simulation\t1\n"));
  }
  bool mean_table = false;
  for (const auto& e : fs::directory_iterator("Euclidian_Option")) {
    mean_table = mean_table || e.path().filename().string().rfind("Mean_Results_", 0) == 0;
  }
  EXPECT_TRUE(fs::exists("newest_network"));
  EXPECT_TRUE(fs::is_directory("Euclidian_OptionMemory_Directory"));
  EXPECT_TRUE(mean_table);
  fs::current_path(before);
  problem_list().init_list_of_problems();
}

// Type 2 on variant 6 without submitted networks: the samples are drawn on one copy, the
// console line 0 ends the first stage and no second stage runs.
TEST(SyntheticNetworkTests, TypeTwoRunsThePhasedStudy) {
  const fs::path work = test::temp_dir() / "type_two";
  fs::create_directories(work);
  fs::current_path(work);
  install_network_run_operations();
  install_network_nlp();
  install_network_nlp_values();
  problem_list().init_list_of_problems();
  fs::copy(std::string(NOLT_NETWORK_FIXTURE) + "two_reservoirs", "DischEucl_Option_Steady",
           fs::copy_options::recursive);
  test::write_hourly_pattern_file();
  set_minimal_standard_state(99);
  ConsoleCapture console;
  run_synthetic_network_tests(
      test_file(required + "Type of simulation\t2\nNumber submitted networks\t0\n"));
  EXPECT_EQ(console.text(), " Network import operation completed successfully\n" + std::string(11, ' ') + "0\n");
  fs::current_path(test::temp_dir());
  problem_list().init_list_of_problems();
}

TEST(SyntheticNetworkTests, OtherTypesAndAMissingFile) {
  struct CASE {
    int type;
    std::string console;
  };
  for (const CASE& c :
       {CASE{3, ""}, CASE{0, ""}}) {
    test::temp_dir();
    ConsoleCapture console;
    run_synthetic_network_tests(
        test_file(required + "Type of simulation\t" + std::to_string(c.type) + "\n"));
    EXPECT_EQ(console.text(), c.console) << c.type;
  }
  test::temp_dir();
  ConsoleCapture console;
  EXPECT_THROW(run_synthetic_network_tests("absent.param   "), ProcessStop);
  EXPECT_EQ(console.text(), " Missing file : absent.param\n");
}

}  // namespace
}  // namespace nolt
