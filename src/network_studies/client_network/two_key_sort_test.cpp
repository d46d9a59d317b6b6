#include "network_studies/client_network/two_key_sort.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace nolt {
namespace {

struct SORT_CASE {
  std::vector<double> primary, secondary;
  std::vector<int32_t> expected_tags;  // the tags of the records, in the order expected
};

TEST(ClientResultExports, TwoKeySortOrdersByPrimaryThenSecondaryKeepingTiesInInputOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Record i carries tag i.
  const std::vector<SORT_CASE> cases{
      {{}, {}, {}},
      {{5}, {1}, {1}},
      {{3, 1, 2}, {0, 9, 4}, {2, 3, 1}},                 // distinct primaries
      {{7, 7, 7, 7}, {4, 1, 3, 2}, {2, 4, 3, 1}},        // one run: the secondary order
      {{2, 1, 2, 1}, {5, 6, 4, 3}, {4, 2, 3, 1}},        // last record in a run with its predecessor
      {{1, 1, 2}, {9, 8, 0}, {2, 1, 3}},                 // last record alone
      {{1, 1, 1}, {2, 2, 1}, {3, 1, 2}},                 // ties in both keys keep input order
      {{2, nan, 1}, {0, 0, 0}, {3, 1, 2}},               // NaN goes last and ends runs
  };
  for (const SORT_CASE& c : cases) {
    const auto n = static_cast<int32_t>(c.primary.size());
    Array1<double> p(n), s(n);
    Array1<int32_t> tags(n);
    for (int32_t i = 1; i <= n; ++i) {
      p(i) = c.primary[i - 1];
      s(i) = c.secondary[i - 1];
      tags(i) = i;
    }
    sort_by_two_keys(p, s, tags, n);
    for (int32_t i = 1; i <= n; ++i) {
      const int32_t t = c.expected_tags[i - 1];
      EXPECT_EQ(tags(i), t) << "case of " << n << " records, position " << i;
      // Keys travel with their tag.
      const double pk = c.primary[t - 1];
      if (std::isnan(pk)) {
        EXPECT_TRUE(std::isnan(p(i)));
      } else {
        EXPECT_EQ(p(i), pk);
      }
      EXPECT_EQ(s(i), c.secondary[t - 1]);
    }
  }
}

}  // namespace
}  // namespace nolt
