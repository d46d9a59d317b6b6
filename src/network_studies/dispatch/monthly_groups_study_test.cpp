#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network/nlp/network_nlp.hpp"
#include "network/nlp/nlp_values.hpp"
#include "network/run/network_run.hpp"
#include "network_studies/common/study_test_support.hpp"
#include "network_studies/dispatch/monthly_groups_study.hpp"
#include "network_studies/dispatch/network_study.hpp"
#include "numerics/optimisation/problem_list.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::general_group;

TEST(MonthlyGroupsStudy, PresetsAndSwitches) {
  {
    DYNAMIC_LIST_OF_GROUP p =
        general_group({{"Type of application", "6"}, {"Number of MC configs", "12"}});
    const MONTHLY_GROUPS_SETTINGS s = read_monthly_groups_settings(p);
    EXPECT_EQ(s.user_groups, 1);
    EXPECT_TRUE(s.steady_state);
    EXPECT_EQ(s.configurations, 12);
    EXPECT_EQ(s.alternative_volumes, "X");
    EXPECT_FALSE(s.median_exchanges);
    EXPECT_EQ(s.representative_results, 1);
  }
  struct CASE {
    std::string steady, median;
    bool steady_state, median_exchanges;
  };
  const CASE cases[] = {{"0", "1", false, true},
                        {"2", "2", true, false},
                        {"-1", "0", true, false}};
  for (const CASE& c : cases) {
    DYNAMIC_LIST_OF_GROUP p = general_group({{"Number of MC configs", "1"},
                                             {"Steady-state case", c.steady},
                                             {"Median exchanges", c.median},
                                             {"Number of user groups in network", "4"},
                                             {"File of alternative volume init. cond.", "v.txt"},
                                             {"Type results representative simulation", "3"}});
    const MONTHLY_GROUPS_SETTINGS s = read_monthly_groups_settings(p);
    EXPECT_EQ(s.steady_state, c.steady_state) << c.steady;
    EXPECT_EQ(s.median_exchanges, c.median_exchanges) << c.median;
    EXPECT_EQ(s.user_groups, 4);
    EXPECT_EQ(s.alternative_volumes, "v.txt");
    EXPECT_EQ(s.representative_results, 3);
  }
  DYNAMIC_LIST_OF_GROUP p = general_group({{"Type of application", "6"}});
  ConsoleCapture console;
  EXPECT_THROW(read_monthly_groups_settings(p), ProcessStop);
  EXPECT_NE(console.text().find("\"Number of MC configs\""), std::string::npos);
}

// Counts no run of the study can follow stop naming the study file, the key and the value.
TEST(MonthlyGroupsStudy, CountsNoRunCanFollowStop) {
  struct CASE {
    std::string lines, message;
  };
  const CASE cases[] = {
      {"Number of MC configs\t-1\n",
       "\"Number of MC configs\" of the group \"General\" no number of configurations of 0 or "
       "more : -1"},
      {"Number of MC configs\t2\nNumber of user groups in network\t0\n",
       "\"Number of user groups in network\" of the group \"General\" no number of user groups "
       "of 1 or more : 0"},
      {"Number of MC configs\t2\nNumber of user groups in network\t-3\n", "or more : -3"},
      // The lowest 32-bit count is a value given, not a key missing.
      {"Number of MC configs\t-2147483648\n",
       "no number of configurations of 0 or more : -2147483648"},
      {"Number of user groups in network\t2\n", "\"Number of MC configs\" of group \"General\""},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.lines);
    test::write_file("bad_monthly.param", "General :\n" + c.lines);
    DYNAMIC_LIST_OF_GROUP p;
    p.init_parameter_groups();
    p.read_parameters_from_file("bad_monthly.param");
    ConsoleCapture console;
    EXPECT_THROW(read_monthly_groups_settings(p), ProcessStop);
    EXPECT_NE(console.text().find("bad_monthly.param"), std::string::npos) << console.text();
    EXPECT_NE(console.text().find(c.message), std::string::npos) << console.text();
  }
}

// Code 6 reads the study's keys and the dispatcher's from one "General" group: no configuration
// of the client network gives every pipe class 1 and count 0 in the table of the default name.
TEST(MonthlyGroupsStudy, StudyCodeSixRunsTheStudyOfTheClientNetwork) {
  namespace fs = std::filesystem;
  install_network_run_operations();
  install_network_nlp();
  install_network_nlp_values();
  problem_list().init_list_of_problems();
  fs::copy(std::string(NOLT_NETWORK_FIXTURE) + "two_reservoirs", "Brindel_Original",
           fs::copy_options::recursive);
  std::ofstream("Brindel_Original/General_Network.param", std::ios::app)
      << "IPOPT Optimization Parameters :\nAssociated_Opt_Problem\t1\t\n";
  test::write_hourly_pattern_file();
  std::ofstream("study.param") << "General :\nType of application\t6\nNumber of MC configs\t0\n"
                                  "Number of user groups in network\t3\n";
  {
    ConsoleCapture quiet;
    run_network_study("study.param");
  }
  EXPECT_EQ(test::read_file("Consumers_1_1_0_1"), "B,1,0\nD,1,0\nE,1,0\nA,1,0\nC,1,0\n");
  EXPECT_TRUE(fs::is_directory("Brindel_Steady"));
  problem_list().init_list_of_problems();
}

}  // namespace
}  // namespace nolt
