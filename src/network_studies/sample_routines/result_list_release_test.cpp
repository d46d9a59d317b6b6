#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <vector>

#include "core/console/console.hpp"
#include "network_studies/sample_routines/sample_routines.hpp"
#include "network_studies/sample_routines/sample_routines_fixture.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::TableNetwork;

// A family of `lists` result lists, each with its swap file in the test folder holding
// `spilled` results and `held` more in memory (identifiers 1, 2, ...; value 10 id + list).
Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT> family(int32_t lists, int32_t first_file, int32_t spilled,
                                                int32_t held) {
  Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT> f(lists);
  for (int32_t l = 1; l <= lists; ++l) {
    DYNAMIC_LIST_OF_EXTRACTED_RESULT& list = f(l);
    list.init_extracted_result_list(10, 100, first_file + l, test::temp_dir().string());
    for (int32_t e = 1; e <= spilled + held; ++e) {
      list.set_extracted_result_entry(e, 1);
      const double data[4] = {1.0, 2.0, 10.0 * e + l, 0.0};
      list.set_extracted_result_values(2, data);
      if (e == spilled) list.spill_extracted_results();
    }
    if (spilled > 0) {  // the spilled entries leave memory as a later spill would have it
      for (int32_t e = 1; e <= held; ++e) {
        list.results(e).assign_extracted_result(list.results(spilled + e));
        list.results(e).identifier = spilled + e;
      }
      list.nb = held;
    }
  }
  return f;
}

std::vector<double> read_back(DYNAMIC_LIST_OF_EXTRACTED_RESULT& list, int32_t n) {
  Array1<DOUBLE_ARRAY> results;
  Array1<int32_t> statuses;
  list.get_all_extracted_results(results, n, statuses);
  std::vector<double> v;
  for (int64_t i = 1; i <= results.size(); ++i) {
    if (results(i).values.size() >= 3) v.push_back(results(i).values(1, 2));
  }
  return v;
}

TEST(ReleaseStoredResultLists, SelectedFamiliesKeepOnlyTheirSwapFiles) {
  ConsoleCapture console;
  TableNetwork net(1, 2, 2, 1);  // 3 chamber entries, 1 reservoir, 2 pipes
  auto pipes_a = family(2, 0, 0, 2);
  auto chambers = family(4, 10, 1, 2);  // one list more than the entries
  auto pipes_b = family(2, 20, 0, 1);
  auto reservoirs = family(1, 30, 0, 1);
  release_stored_result_lists(net.network, {1, 0, 2, 1}, pipes_a, chambers, pipes_b, reservoirs);
  for (int32_t l = 1; l <= 4; ++l) {
    EXPECT_EQ(chambers(l).nb, 0) << l;
    // Only the swap file is left: the result of identifier 1.
    EXPECT_EQ(read_back(chambers(l), 1), std::vector<double>{10.0 + l}) << l;
  }
  // The first three lost their entries' values; the fourth, beyond the entries, keeps them.
  EXPECT_FALSE(chambers(3).results(1).has_values);
  EXPECT_TRUE(chambers(4).results(1).has_values);
  EXPECT_EQ(pipes_a(1).nb, 2);
  EXPECT_EQ(read_back(pipes_a(2), 2), (std::vector<double>{12.0, 22.0}));
  EXPECT_EQ(pipes_b(1).nb, 1);
  EXPECT_EQ(reservoirs(1).nb, 0);
  EXPECT_EQ(read_back(reservoirs(1), 0), std::vector<double>{});
  // A second release finds nothing stored and changes nothing.
  release_stored_result_lists(net.network, {1, 1, 1, 1}, pipes_a, chambers, pipes_b, reservoirs);
  EXPECT_EQ(read_back(chambers(2), 1), std::vector<double>{12.0});
  EXPECT_EQ(pipes_a(1).nb, 0);
}

TEST(ReleaseStoredResultLists, NoElementsOrNoSwitchChangeNothing) {
  ConsoleCapture console;
  TableNetwork net(0, 0, 0, 1);
  auto a = family(1, 40, 0, 1);
  auto c = family(1, 41, 0, 1);
  auto b = family(1, 42, 0, 1);
  auto r = family(1, 43, 0, 1);
  release_stored_result_lists(net.network, {1, 1, 1, 1}, a, c, b, r);
  TableNetwork full(1, 1, 1, 1);
  release_stored_result_lists(full.network, {0, 2, -1, 3}, a, c, b, r);
  for (auto* f : {&a, &c, &b, &r}) EXPECT_EQ((*f)(1).nb, 1);
}

}  // namespace
}  // namespace nolt
