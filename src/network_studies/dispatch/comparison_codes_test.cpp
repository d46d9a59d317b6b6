// Study codes 13, 14 and 18 reach the comparison studies, with their keys in the groups of the
// same study file, and code 98 the study of modified chambers.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/console/console.hpp"
#include "network/nlp/network_nlp.hpp"
#include "network/nlp/nlp_values.hpp"
#include "network/run/network_run.hpp"
#include "network_studies/dispatch/network_study.hpp"
#include "numerics/optimisation/problem_list.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

size_t line_count(const std::string& file) {
  const std::string text = test::read_file(file);
  size_t n = 0;
  for (const char c : text) n += c == '\n' ? 1 : 0;
  return n;
}

TEST(StudyDispatch, FurtherCodesComparisons) {
  fs::copy(std::string(NOLT_NETWORK_FIXTURE) + "two_reservoirs", "DischEucl_Option_Steady",
           fs::copy_options::recursive);
  std::ofstream("DischEucl_Option_Steady/Graphs_Groups_6.txt") << "1 2\n2 3\n3 4\n4 5\n5 1\n";
  fs::create_directories("DischEucl_Option_SteadyMemory_Directory");
  for (int e = 1; e <= 5; ++e) {
    std::ofstream out("DischEucl_Option_SteadyMemory_Directory/Save_Res_" + std::to_string(e) +
                      ".txt");
    for (int h = 1; h <= 24; ++h) out << e * h << "\n";
  }
  struct CASE {
    std::string text, written;
  };
  const CASE cases[] = {
      {"General :\nType of application\t13\nExport_net :\nID of network n1\t6\n",
       "DischEucl_Option_Steady/Exp_Shape_0_6_1.dbf"},
      {"General :\nType of application\t14\nNodes_Comp :\nReference Network\t6\n"
       "Comp. Network n1\t6\n",
       "DischEucl_Option_Steady/Compared_Networks_6.txt"},
      {"General :\nType of application\t18\nType of network\t6\nNumber of MC configs\t1\n",
       "DischEucl_Option_Steady/Head_Value_6_1_1_1.txt"}};
  for (const CASE& c : cases) {
    std::ofstream("study.param") << c.text;
    {
      ConsoleCapture console;
      run_network_study("study.param");
      EXPECT_EQ(console.text().find("WARNING"), std::string::npos) << console.text();
    }
    ASSERT_TRUE(fs::exists(c.written)) << c.written;
    if (c.written.ends_with(".txt")) {
      EXPECT_EQ(line_count(c.written), 5u) << c.written;
    }
  }
  // Code 98 without a network name solves the built-in network twice, the second time with
  // the optimiser's report.
  install_network_run_operations();
  install_network_nlp();
  install_network_nlp_values();
  problem_list().init_list_of_problems();
  std::ofstream("study.param") << "General :\nType of application\t98\n";
  ::testing::internal::CaptureStdout();
  {
    ConsoleCapture quiet;
    run_network_study("study.param");
  }
  const std::string report = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(report.find("EXIT: Optimal Solution Found"), std::string::npos) << report;
  EXPECT_EQ(problem_list().count, 0);
}

}  // namespace
}  // namespace nolt
