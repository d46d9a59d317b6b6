// The greedy search of pump combinations against every combination of up to three pumps, and
// the layout of its results file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "network_studies/turbines/turbine_study_fixture.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::close;
using test::TURBINE_NETWORK;

struct RESULT_LINE {
  double production = 0.0;
  std::vector<int32_t> pumps;
};

struct RESULTS_FILE {
  std::vector<std::string> lines;
  int32_t count = -1;
  std::vector<RESULT_LINE> rows;
};

RESULTS_FILE read_results(const std::string& name) {
  RESULTS_FILE r;
  std::istringstream in(test::read_file(test::temp_dir() / name));
  for (std::string line; std::getline(in, line);) r.lines.push_back(line);
  if (r.lines.empty()) return r;
  r.count = std::stoi(r.lines[0]);
  for (size_t k = 1; k < r.lines.size(); ++k) {
    std::istringstream l(r.lines[k]);
    RESULT_LINE row;
    l >> row.production;
    for (int32_t p; l >> p;) row.pumps.push_back(p);
    r.rows.push_back(row);
  }
  return r;
}

TEST(PumpCombinationSearch, ReachesExhaustiveOptimum) {
  RESULT_LINE best{-1.0, {}};
  for (int32_t a = 1; a <= 4; ++a) {
    std::vector<std::vector<int32_t>> combinations = {{a}};
    for (int32_t b = a + 1; b <= 4; ++b) {
      combinations.push_back({a, b});
      for (int32_t c = b + 1; c <= 4; ++c) combinations.push_back({a, b, c});
    }
    for (const auto& pumps : combinations) {
      const double p = test::production_in_service(pumps, 1e-5);
      ASSERT_GT(p, 0.0);
      if (p > best.production) best = {p, pumps};
    }
  }
  TURBINE_NETWORK f;
  int32_t level_count = 2;
  ConsoleCapture console;
  const PUMP_SEARCH_SUMMARY summary = search_pump_combinations(f.net, level_count, 2);
  const RESULTS_FILE r = read_results("Heuristic_MethodProd_3.txt");
  ASSERT_EQ(r.count, summary.accepted);
  ASSERT_GE(r.rows.size(), 1u);
  RESULT_LINE found = *std::max_element(r.rows.begin(), r.rows.end(), [](const auto& x, const auto& y) {
    return x.production < y.production;
  });
  found.pumps.erase(std::remove(found.pumps.begin(), found.pumps.end(), 0), found.pumps.end());
  EXPECT_EQ(found.pumps, best.pumps);
  EXPECT_TRUE(close(found.production, best.production, 0.0, 1e-6));
  // The search tried fewer candidates than there are combinations.
  EXPECT_LT(summary.evaluated, 14);
}

TEST(PumpCombinationSearch, FileListsLevelsPaddedWithZerosAndKeepsTheCallersLevelCount) {
  TURBINE_NETWORK f;
  int32_t level_count = 2;
  ConsoleCapture console;
  const PUMP_SEARCH_SUMMARY summary = search_pump_combinations(f.net, level_count, 2);
  EXPECT_EQ(level_count, 2);
  const RESULTS_FILE r = read_results("Heuristic_MethodProd_3.txt");
  ASSERT_EQ(r.lines.size(), static_cast<size_t>(summary.accepted) + 1);
  EXPECT_EQ(r.lines[0], format_integer(summary.accepted, 12));
  ASSERT_GE(r.rows.size(), 3u);
  int32_t singles = 0;
  for (size_t k = 0; k < r.rows.size(); ++k) {
    const RESULT_LINE& row = r.rows[k];
    ASSERT_EQ(row.pumps.size(), 3u);
    const auto members = std::count_if(row.pumps.begin(), row.pumps.end(), [](int32_t p) { return p > 0; });
    // Members first, in ascending order, then zeros.
    for (int32_t j = 0; j < 3; ++j) EXPECT_EQ(row.pumps[static_cast<size_t>(j)] > 0, j < members);
    for (int32_t j = 1; j < members; ++j) EXPECT_LT(row.pumps[static_cast<size_t>(j - 1)], row.pumps[static_cast<size_t>(j)]);
    if (members == 1) ++singles;
    // Each line is the production, then the members right-aligned in 12 characters.
    std::string expected = list_directed_double(row.production);
    for (int32_t p : row.pumps) expected += format_integer(p, 12);
    EXPECT_EQ(r.lines[k + 1], expected);
    EXPECT_GE(row.production, 0.05);
  }
  EXPECT_GE(singles, 1);
  // The store grew with the accepted combinations.
  EXPECT_LT(summary.store_capacity, 2 * summary.accepted + 1);
}

TEST(PumpCombinationSearch, NetworkWithoutPumpsWritesTheSingleLineZero) {
  test::NETWORK_CASE c;
  c.stores = {{0.0, 50.0}};
  c.junctions = {{0.0, 0.01, 40.0}};
  c.links = {{1, 2, 0.2, 100.0, 120.0, 8, 0.01}};
  test::NETWORK_HOLDER h;
  test::build_case(h, c);
  int32_t level_count = 7;
  ConsoleCapture console;
  const PUMP_SEARCH_SUMMARY summary = search_pump_combinations(h.net, level_count, 2);
  EXPECT_EQ(summary.evaluated, 0);
  EXPECT_EQ(test::read_file(test::temp_dir() / "Heuristic_MethodProd_3.txt"),
            format_integer(0, 12) + "\n");
}

TEST(PumpCombinationSearch, AcceptanceIsStrictAtFiveHundredthsAboveTheParent) {
  struct CASE {
    int32_t parent;
    double parent_production, production;
    bool productive, expected;
  };
  const double p = 0.25;
  for (const CASE& c : std::vector<CASE>{{1, p, p + 0.05, true, false},
                                         {3, p, std::nextafter(p + 0.05, 1.0), true, true},
                                         {1, p, 9.0, false, false},
                                         {0, 0.0, 0.0, true, true},
                                         {0, 0.0, 9.0, false, false}}) {
    EXPECT_EQ(combination_accepted(c.parent, c.parent_production, c.production, c.productive),
              c.expected)
        << c.parent << " " << c.production;
  }
}

}  // namespace
}  // namespace nolt
