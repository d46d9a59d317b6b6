#include "launcher/launcher/result_lists.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "core/console/console.hpp"
#include "launcher/launcher/launcher_test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;
using test::LauncherFolder;

TEST(LauncherResultLists, MemoryLimitByModel) {
  EXPECT_EQ(result_list_memory_limit(uint64_t{1} << 34, 1, 8760), 98058);
  EXPECT_EQ(result_list_memory_limit(uint64_t{1} << 34, 3, std::nullopt), 2386092);
  EXPECT_EQ(result_list_memory_limit(uint64_t{1} << 34, 10000000, std::nullopt), 1);
  EXPECT_EQ(result_list_memory_limit(16, 1, 8760), 1);
}

class LauncherResultListsFolder : public LauncherFolder {
 protected:
  void make(int32_t borders, int32_t nodes) {
    test::give_analytic_instances(launcher, 1, folder());
    launcher.nb_simulations = 20;
    launcher.results_list = std::make_unique<LIST_OF_EXTRACTED_RESULTS>();
    launcher.results_list->nb_convergence_borders = borders;
    launcher.results_list->nb_convergence_nodes = nodes;
    launcher.results_list->init_list_of_extracted_results(launcher);
  }
  LAUNCHER launcher;
};

TEST_F(LauncherResultListsFolder, ThreeListsWithTheirSpillFilesAndTheMemoryLines) {
  ConsoleCapture console;
  make(2, 1);
  const std::string text = console.text();
  EXPECT_EQ(text.rfind(" Memory available : ", 0), 0u);
  EXPECT_NE(text.find("\n Total memory available : "), std::string::npos);
  EXPECT_NE(text.find(" WARNING! The estimation of the maximum allowed memory might be erroneous!"),
            std::string::npos);
  LIST_OF_EXTRACTED_RESULTS& lists = *launcher.results_list;
  ASSERT_EQ(lists.nb_lists, 3);
  for (int32_t f = 1; f <= 3; ++f) {
    EXPECT_EQ(lists.lists(f).max_in_memory, 2386092);
    EXPECT_EQ(lists.lists(f).increment, 20);
    EXPECT_TRUE(fs::exists(path("swap_" + std::to_string(f) + ".bin")));
  }
  launcher.results_list.reset();
  for (int32_t f = 1; f <= 3; ++f) EXPECT_FALSE(fs::exists(path("swap_" + std::to_string(f) + ".bin")));
}

TEST_F(LauncherResultListsFolder, AddUpdateAndAddAgainAfterASpill) {
  make(0, 1);
  LIST_OF_EXTRACTED_RESULTS& lists = *launcher.results_list;
  DYNAMIC_LIST_OF_EXTRACTED_RESULT& list = lists.lists(1);
  Array2<double> values(2, 2);
  values.fill(1.0);
  lists.add_extracted_result(1, values, 1, 4);
  EXPECT_EQ(list.results(1).nb_values, -4);
  lists.add_extracted_result(1, values, 2, 0);
  values.fill(5.0);
  lists.update_or_add_extracted_result(1, values, 2, 0);
  EXPECT_EQ(list.nb, 2);
  EXPECT_EQ(list.results(2).values(1, 2), 5.0);
  // Once spilled, an identifier is appended again.
  list.max_in_memory = 2;
  lists.add_extracted_result(1, values, 3, 0);  // spills 1 and 2
  lists.update_or_add_extracted_result(1, values, 2, 0);
  EXPECT_EQ(list.nb, 2);
  EXPECT_EQ(list.results(2).identifier, 2);
  Array1<double> maxima;
  Array1<int32_t> statuses;
  list.compute_extracted_statistics(maxima, 4, 4, statuses);
  EXPECT_EQ(statuses(1), 4);
  EXPECT_EQ(maxima(2), 5.0);
  EXPECT_EQ(maxima(3), 5.0);
}

// Lists whose first records the machine cannot hold (three lists of 20 records on a machine
// of 1 kB) stop naming the counts and their keys; no list or spill file is made.
TEST_F(LauncherResultListsFolder, ListsPastTheMachineMemoryStopBeforeAnyIsMade) {
  write("meminfo", "MemTotal:       1 kB\nMemAvailable:   1 kB\n");
  const std::string saved = result_list_memory_report();
  result_list_memory_report() = path("meminfo");
  ConsoleCapture console;
  EXPECT_THROW(make(2, 1), ProcessStop);
  result_list_memory_report() = saved;
  EXPECT_NE(console.text().find("The launcher asks for 2 watched borders (\"Nombre de bords de "
                                "convergence\") and 1 watched nodes (\"Nombre de noeuds de "
                                "convergence\") over 20 simulations (\"Nombre de simulations\"): "
                                "their 3 result lists need more memory than this machine has"),
            std::string::npos)
      << console.text();
  EXPECT_FALSE(launcher.results_list->lists.is_allocated());
  EXPECT_FALSE(fs::exists(path("swap_1.bin")));
}

// Without the store switch every run of one number replaces its entry, a failed run too:
// a failure after a success is read as that failure, a success after a failure as its series.
TEST_F(LauncherResultListsFolder, RunsOfOneNumberWithoutStoreReplaceTheirEntryFailedOrNot) {
  make(0, 1);
  LIST_OF_EXTRACTED_RESULTS& lists = *launcher.results_list;
  DYNAMIC_LIST_OF_EXTRACTED_RESULT& list = lists.lists(1);
  test::AnalyticModel& model = test::analytic(launcher, 1);
  const int32_t statuses[] = {0, 3, 0, 5, 5, 0};
  for (const int32_t status : statuses) {
    SCOPED_TRACE(status);
    model.run_status = status;
    lists.collect_simulation_results(model, 4, false);
    EXPECT_EQ(list.nb, 1);
    int32_t read_status = -1;
    const DOUBLE_ARRAY r = list.get_extracted_result_by_id(4, read_status);
    EXPECT_EQ(read_status, status);
    EXPECT_EQ(r.nb_rows, status == 0 ? 3 : 1);
  }
}

// A failure code below zero is a failure all the same, with and without the store switch:
// kept as minus itself it would read as a result of that many rows, status 0 and value 0.
TEST_F(LauncherResultListsFolder, AFailureCodeBelowZeroIsStoredAsAFailure) {
  make(1, 1);
  LIST_OF_EXTRACTED_RESULTS& lists = *launcher.results_list;
  test::AnalyticModel& model = test::analytic(launcher, 1);
  const struct {
    int32_t run_status;
    int32_t status;
  } cases[] = {{-3, 3}, {-1, 1}, {std::numeric_limits<int32_t>::min(), 2147483647}};
  int32_t k = 0;
  for (const auto& c : cases) {
    for (const bool store : {true, false}) {
      SCOPED_TRACE(c.run_status);
      model.run_status = c.run_status;
      lists.collect_simulation_results(model, ++k, store);
      for (int32_t f = 1; f <= 2; ++f) {
        DYNAMIC_LIST_OF_EXTRACTED_RESULT& list = lists.lists(f);
        EXPECT_EQ(list.results(list.nb).identifier, k);
        int32_t status = -1;
        EXPECT_EQ(list.results(list.nb).compute_extracted_result_value(20, status), 0.0);
        EXPECT_EQ(status, c.status);
      }
    }
  }
  Array1<double> maxima;
  Array1<int32_t> statuses;
  lists.lists(2).compute_extracted_statistics(maxima, 4, k, statuses);
  for (int32_t j = 1; j <= k; ++j) EXPECT_EQ(statuses(j), cases[(j - 1) / 2].status) << j;
}

TEST_F(LauncherResultListsFolder, CountsThatAddUpToNothingStop) {
  test::give_analytic_instances(launcher, 1, folder());
  LIST_OF_EXTRACTED_RESULTS lists;
  lists.nb_convergence_borders = 2;
  lists.nb_convergence_nodes = -2;
  EXPECT_THROW(lists.init_list_of_extracted_results(launcher), ProcessStop);
}

}  // namespace
}  // namespace nolt
