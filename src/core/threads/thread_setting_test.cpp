#include "core/threads/thread_setting.hpp"
#include "core/threads/thread_setting_test_support.hpp"

#include <gtest/gtest.h>
#include <omp.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "core/console/console.hpp"
#include "core/params/generic_parameters.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

TEST(ThreadSetting, KeyThenHostThenVariableInThatOrder) {
  test::THREAD_SETTING_GUARD guard;
  const int32_t cores = available_cores();
  // Work enough for every core, so that an automatic count shows as the core count.
  const int64_t big = int64_t{1000} * cores;
  struct CASE {
    std::optional<int32_t> key;
    std::optional<int32_t> host;
    const char* variable;  // null: unset
    int32_t expected;      // -1: every core (automatic on big work)
  };
  const CASE cases[] = {
      {3, 5, "7", 3},                  // the key first
      {std::nullopt, 5, "7", 5},       // then the host
      {std::nullopt, std::nullopt, "7", 7},
      {std::nullopt, std::nullopt, "6,2", 6},  // the outermost level's count
      {std::nullopt, std::nullopt, nullptr, -1},
      {std::nullopt, std::nullopt, "0", -1},   // no count in the variable: automatic
      {std::nullopt, std::nullopt, "none", -1},
      {std::nullopt, std::nullopt, "-3", -1},
      {0, 5, "7", -1},                 // a key of 0 asks for the automatic count
      {std::nullopt, 0, "7", -1},      // and so does a host's 0, before the variable
      {2, std::nullopt, nullptr, 2},
  };
  for (const CASE& c : cases) {
    test::THREAD_SETTING_GUARD::set(c.host.value_or(-1), c.variable);
    const int32_t expected = c.expected < 0 ? cores : c.expected;
    EXPECT_EQ(thread_count_for_work(c.key, big, 1000), expected)
        << "key " << c.key.value_or(-9) << " host " << c.host.value_or(-9) << " variable "
        << (c.variable ? c.variable : "(unset)");
  }
}

TEST(ThreadSetting, AutomaticIsSerialBelowTheThresholdAndAtMostTheCores) {
  const int32_t cores = available_cores();
  EXPECT_EQ(cores, std::max(1, omp_get_num_procs()));
  struct CASE {
    int64_t work;
    int32_t expected;
  };
  for (const CASE& c : {CASE{0, 1}, CASE{1, 1}, CASE{999, 1}, CASE{1999, 1}, CASE{2000, 2},
                        CASE{5500, 5}}) {
    EXPECT_EQ(automatic_thread_count(c.work, 1000), std::min(c.expected, cores)) << c.work;
  }
  EXPECT_EQ(automatic_thread_count(int64_t{1} << 40, 1000), cores);
  // A 200-node reach stays on one thread, whatever the machine.
  EXPECT_EQ(automatic_thread_count(200, nodes_per_thread_1d), 1);
  EXPECT_EQ(automatic_thread_count(200, cells_per_thread_2d), 1);
}

TEST(ThreadSetting, EntryRefusesANegativeCountAndReturnsToTheHost) {
  test::THREAD_SETTING_GUARD guard;
  host_thread_setting() = std::nullopt;
  EXPECT_EQ(set_number_of_threads(3), 0);
  EXPECT_EQ(host_thread_setting(), 3);
  {
    ConsoleCapture capture;
    EXPECT_EQ(set_number_of_threads(-2), -1);
    EXPECT_NE(capture.text().find("The number of threads -2 is refused"), std::string::npos)
        << capture.text();
  }
  EXPECT_EQ(host_thread_setting(), 3);  // unchanged
  // A count above what a run may ask for is refused the same way.
  for (int32_t count : {largest_thread_count() + 1, 1000000, std::numeric_limits<int32_t>::max()}) {
    if (count <= largest_thread_count()) continue;
    ConsoleCapture capture;
    EXPECT_EQ(set_number_of_threads(count), -1) << count;
    EXPECT_NE(capture.text().find("The number of threads " + std::to_string(count) +
                                  " is refused: it " + thread_count_excess(count)),
              std::string::npos)
        << capture.text();
    EXPECT_EQ(host_thread_setting(), 3);
  }
  EXPECT_EQ(set_number_of_threads(largest_thread_count()), 0);
  EXPECT_EQ(host_thread_setting(), largest_thread_count());
  EXPECT_EQ(set_number_of_threads(0), 0);
  EXPECT_EQ(host_thread_setting(), 0);
}

TEST(ThreadSetting, LargestCountIsSixtyFourPerCoreWithinOpenMPsLimit) {
  const int64_t per_cores = int64_t{threads_per_core_at_most} * available_cores();
  EXPECT_EQ(largest_thread_count(), std::min<int64_t>(per_cores, omp_get_thread_limit()));
  EXPECT_GE(largest_thread_count(), 1);
  EXPECT_EQ(thread_count_excess(largest_thread_count()), "");
  EXPECT_NE(thread_count_excess(int64_t{largest_thread_count()} + 1)
                .find("is more than the " + std::to_string(largest_thread_count()) + " threads"),
            std::string::npos);
}

TEST(ThreadSetting, VariableAboveTheLargestCountStopsNamingIt) {
  test::THREAD_SETTING_GUARD guard;
  test::THREAD_SETTING_GUARD::set(-1, "1000000");
  if (1000000 <= largest_thread_count()) GTEST_SKIP() << "a machine that may run a million threads";
  ConsoleCapture capture;
  try {
    thread_count_for_work(std::nullopt, 1000, 1000);
    ADD_FAILURE() << "the variable's count was taken";
  } catch (const ProcessStop&) {
    EXPECT_NE(capture.text().find("The variable OMP_NUM_THREADS of the environment is 1000000: "
                                  "its count " +
                                  thread_count_excess(1000000)),
              std::string::npos)
        << capture.text();
  }
}

TEST(ThreadSetting, KeyOfAParameterFile) {
  const std::filesystem::path dir = test::temp_dir();
  const std::string largest = std::to_string(largest_thread_count());
  const std::string above = std::to_string(int64_t{largest_thread_count()} + 1);
  const std::string bound_reason = thread_count_excess(int64_t{largest_thread_count()} + 1);
  struct CASE {
    std::string value;  // empty: the key is absent
    std::optional<int32_t> expected;
    bool stops;
    bool too_many = false;
  };
  const CASE cases[] = {{"", std::nullopt, false},
                        {"4", 4, false},
                        {"0", 0, false},
                        {largest, largest_thread_count(), false},
                        {"-1", std::nullopt, true},
                        {"two", std::nullopt, true},
                        {"2.5", std::nullopt, true},
                        {"99999999999", std::nullopt, true},
                        // Counts no machine runs: OpenMP once failed inside its team start.
                        {above, std::nullopt, true, true},
                        {"1000000", std::nullopt, true, true},
                        {"2147483647", std::nullopt, true, true}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string file = (dir / "case.param").string();
    {
      std::ofstream out(file);
      out << "Temporal scheme:\n";
      out << "Courant Number\t0.5\n";
      if (!c.value.empty()) out << "Number of threads\t" << c.value << "\n";
    }
    DYNAMIC_LIST_OF_GROUP set;
    set.init_parameter_groups();
    set.read_parameters_from_file(file);
    ConsoleCapture capture;
    if (c.stops) {
      try {
        read_thread_key(set, "Temporal scheme", file);
        ADD_FAILURE() << c.value << " was taken";
      } catch (const ProcessStop&) {
        const std::string expected =
            "Error in the file " + file +
            " : \"Number of threads\" of group \"Temporal scheme\" is " + c.value +
            (c.too_many ? ", which " + bound_reason : ", not a count of 0 (automatic) or more");
        EXPECT_NE(capture.text().find(expected), std::string::npos) << capture.text();
      }
      continue;
    }
    EXPECT_EQ(read_thread_key(set, "Temporal scheme", file), c.expected)
        << (c.value.empty() ? "(absent)" : c.value);
    // A key that was read leaves no unused parameter behind.
    if (!c.value.empty()) {
      double courant = 0.0;
      set.get_double_parameter("Courant Number", "Temporal scheme", courant);
      EXPECT_TRUE(set.all_parameters_used());
    }
  }
}

}  // namespace
}  // namespace nolt
