#include <gtest/gtest.h>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network_studies/common/study_test_support.hpp"
#include "network_studies/dispatch/monthly_groups_study.hpp"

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

}  // namespace
}  // namespace nolt
