#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/threads/thread_setting.hpp"
#include "network_studies/synthetic_tests/synthetic_test_settings.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// A test file of group "General" with the given lines ("key\tvalue").
std::string test_file(const std::string& lines) {
  std::ofstream("test.param") << "General :\n" << lines;
  return "test.param";
}

const std::string required = "Number of water demand groups\t5\nNumber of used threads\t2\n";

std::vector<int32_t> counts_of(const SYNTHETIC_TEST_SETTINGS& s) {
  std::vector<int32_t> v;
  for (int64_t j = 1; j <= s.tested_sample_counts.size(); ++j)
    v.push_back(s.tested_sample_counts(j));
  return v;
}

TEST(SyntheticTestSettings, ThreeTestedSamplesRiseTowardsHalfTheSimulations) {
  test::temp_dir();
  for (const auto& [equal, expected] : {std::pair{0, std::vector<int32_t>{250, 333, 500}},
                                        std::pair{1, std::vector<int32_t>{1000, 333, 500}}}) {
    SYNTHETIC_TEST_SETTINGS s;
    ASSERT_TRUE(read_synthetic_test_settings(
        test_file(required +
                  "Number of simulations\t1000\nNumber of Tested Samples\t3\n"
                  "Equal samples/simulations\t" +
                  std::to_string(equal) + "\n"),
        s));
    EXPECT_EQ(counts_of(s), expected) << equal;
  }
}

TEST(SyntheticTestSettings, OnlyTheRequiredKeysGiveTheDefaults) {
  test::temp_dir();
  SYNTHETIC_TEST_SETTINGS s;
  ASSERT_TRUE(read_synthetic_test_settings(test_file(required), s));
  EXPECT_EQ(s.simulation_type, 1);
  EXPECT_EQ(s.group_count, 5);
  EXPECT_EQ(s.thread_count, 2);
  EXPECT_EQ(s.simulation_count, 2);
  EXPECT_EQ(s.saved_simulation_count, 2);
  EXPECT_EQ(counts_of(s), std::vector<int32_t>{2});
  EXPECT_FALSE(s.customer_redistribution);
  EXPECT_EQ(s.linear_solver, "ma97");
}

TEST(SyntheticTestSettings, EdgeCasesOfTheFile) {
  std::string all_ten;
  for (int i = 1; i <= 10; ++i) {
    all_ten += "Number Test MC" + std::to_string(i) + "croissant\t" + std::to_string(10 * i) + "\n";
  }
  struct CASE {
    std::string lines;
    std::vector<int32_t> counts;
    int32_t saved;
    bool redistributed;
    std::string solver;
  };
  const CASE cases[] = {
      // The fixed list of nine, its first size replaced by default.
      {"Number of simulations\t30\nNumber of Tested Samples\t9\nNumber Test MC1croissant\t7\n",
       {30, 250, 400, 500, 750, 1000, 1500, 2000, 2500},
       30,
       false,
       "ma97"},
      {"Number of simulations\t30\nNumber of Tested Samples\t9\nEqual samples/simulations\t0\n",
       {100, 250, 400, 500, 750, 1000, 1500, 2000, 2500},
       30,
       false,
       "ma97"},
      {"Number of simulations\t30\nNumber of Tested Samples\t8\nEqual samples/simulations\t0\n",
       {250, 500, 750, 1000, 2000, 2500, 3500, 5000},
       30,
       false,
       "ma97"},
      // Ten given sizes, the last two by the division rule.
      {"Number of simulations\t600\nNumber of Tested Samples\t12\nEqual samples/simulations\t0\n" +
           all_ten,
       {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 200, 300},
       600,
       false,
       "ma97"},
      // A size of 0 or below falls back to the division for that entry only.
      {"Number of simulations\t100\nNumber of Tested Samples\t4\nEqual samples/simulations\t0\n"
       "Number Test MC1croissant\t0\nNumber Test MC2croissant\t-3\nNumber Test MC3croissant\t7\n",
       {20, 25, 7, 50},
       100,
       false,
       "ma97"},
      {"Number of simulations\t20\nNumber of saved simulations\t5\n", {20}, 20, false, "ma97"},
      {"Number of simulations\t20\nNumber of saved simulations\t50\n", {20}, 50, false, "ma97"},
      {"Number of Tested Samples\t0\nEqual samples/simulations\t1\n", {}, 2, false, "ma97"},
      {"Number of Tested Samples\t-2\n", {}, 2, false, "ma97"},
      // The longest list that 2 simulations allow: entry 11 is 2 / 2, the first entry 2.
      {"Number of Tested Samples\t11\n", {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 2, false, "ma97"},
      // Ten sizes or fewer are kept whatever the simulations: 0 / 11 to 0 / 2.
      {"Number of simulations\t0\nNumber of Tested Samples\t10\nEqual samples/simulations\t0\n",
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       2,
       false,
       "ma97"},
      {"Redistribution of customers according to groups\t1\nLinear solver\t'ma57'\n",
       {2},
       2,
       true,
       "ma57"},
      {"Redistribution of customers according to groups\t2\n", {2}, 2, false, "ma97"},
  };
  for (const CASE& c : cases) {
    test::temp_dir();
    SYNTHETIC_TEST_SETTINGS s;
    ASSERT_TRUE(read_synthetic_test_settings(test_file(required + c.lines), s)) << c.lines;
    EXPECT_EQ(counts_of(s), c.counts) << c.lines;
    EXPECT_EQ(s.saved_simulation_count, c.saved) << c.lines;
    EXPECT_EQ(s.customer_redistribution, c.redistributed) << c.lines;
    EXPECT_EQ(s.linear_solver, c.solver) << c.lines;
  }
}

TEST(SyntheticTestSettings, RequiredKeysAndThreadCountStop) {
  struct CASE {
    std::string lines;
    std::string message;
  };
  const CASE cases[] = {
      {"Number of used threads\t2\n",
       "The test file test.param lacks the key \"Number of water demand groups\" of group "
       "\"General\""},
      {"Number of water demand groups\t5\n",
       "The test file test.param lacks the key \"Number of used threads\" of group \"General\""},
      {"Number of water demand groups\t5\nNumber of used threads\t0\n",
       "The test file test.param gives 0 for the key \"Number of used threads\" of group "
       "\"General\"; at least 1 thread is needed"},
      // The lowest 32-bit count is a count the file gives, not an absent key.
      {"Number of water demand groups\t5\nNumber of used threads\t-2147483648\n",
       "The test file test.param gives -2147483648 for the key \"Number of used threads\" of "
       "group \"General\"; at least 1 thread is needed"},
      // Entry 11 would be 20 / 21 = 0: a size of no sample. The key is read as an integer
      // whatever its size.
      {required + "Number of simulations\t20\nNumber of Tested Samples\t30\n",
       "The test file test.param gives 30 for the key \"Number of Tested Samples\" of group "
       "\"General\"; with 20 simulations a list of more than 29 sizes holds sets of no sample"},
      {required + "Number of Tested Samples\t2147483647\n",
       "The test file test.param gives 2147483647 for the key \"Number of Tested Samples\" of "
       "group \"General\"; with 2 simulations a list of more than 11 sizes holds sets of no "
       "sample"},
      {required + "Number of simulations\t0\nNumber of Tested Samples\t11\n",
       "The test file test.param gives 11 for the key \"Number of Tested Samples\" of group "
       "\"General\"; with 0 simulations a list of more than 10 sizes holds sets of no sample"},
      {"Number of water demand groups\t5\nNumber of used threads\t1000000\n",
       "The test file test.param gives 1000000 for the key \"Number of used threads\" of group "
       "\"General\", which " +
           thread_count_excess(1000000)},
  };
  for (const CASE& c : cases) {
    test::temp_dir();
    SYNTHETIC_TEST_SETTINGS s;
    ConsoleCapture console;
    EXPECT_THROW(read_synthetic_test_settings(test_file(c.lines), s), ProcessStop) << c.lines;
    EXPECT_NE(console.text().find(c.message), std::string::npos) << console.text();
  }
}

}  // namespace
}  // namespace nolt
