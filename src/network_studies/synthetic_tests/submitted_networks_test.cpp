#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "network_studies/common/study_test_support.hpp"
#include "network_studies/synthetic_tests/submitted_networks.hpp"

namespace nolt {
namespace {

TEST(SubmittedNetworks, CountAndCodesFromGroupGeneral) {
  struct CASE {
    std::vector<std::pair<std::string, std::string>> keys;
    int32_t count;
    std::vector<int32_t> codes;
  };
  const CASE cases[] = {
      {{}, 3, {5, 7, 8}},
      {{{"Number submitted networks", "2"}, {"Name of network n2", "11"}}, 2, {5, 11}},
      {{{"Number submitted networks", "0"}}, 0, {}},
      {{{"Number submitted networks", "-4"}}, -4, {}},
      // Codes beyond the third take their keys; one without a key is 0.
      {{{"Number submitted networks", "5"},
        {"Name of network n1", "4"},
        {"Name of network n4", "6"}},
       5,
       {4, 7, 8, 6, 0}},
      {{{"Number submitted networks", "12"}, {"Name of network n12", "174"}},
       12,
       {5, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0, 174}},
  };
  for (const CASE& c : cases) {
    DYNAMIC_LIST_OF_GROUP p = test::general_group(c.keys);
    Array1<int32_t> codes;
    int32_t count = 99;
    read_submitted_networks(p, codes, count);
    EXPECT_EQ(count, c.count);
    std::vector<int32_t> got;
    for (int64_t k = 1; k <= codes.size(); ++k) got.push_back(codes(k));
    EXPECT_EQ(got, c.codes) << c.count;
  }
}

}  // namespace
}  // namespace nolt
