#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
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

// A count beyond the presets and one position per entry of the group must end at a network
// the group names; otherwise the study file cannot hold the list, which stops before the codes
// are allocated (2^31 - 1 codes would be 8 GB), naming the file, the key and the count.
TEST(SubmittedNetworks, CountTheFileCannotHoldStops) {
  struct CASE {
    std::vector<std::pair<std::string, std::string>> keys;
    std::string entries, key, count;
  };
  const CASE cases[] = {
      {{{"Number submitted networks", "2147483647"}}, "1", "n2147483647", "2147483647"},
      {{{"Number submitted networks", "7"}, {"Name of network n6", "9"}}, "2", "n7", "7"},
  };
  for (const CASE& c : cases) {
    DYNAMIC_LIST_OF_GROUP p = test::general_group(c.keys);
    p.groups(1).source_file = "study_general.txt";
    Array1<int32_t> codes;
    int32_t count = 0;
    ConsoleCapture console;
    try {
      read_submitted_networks(p, codes, count);
      ADD_FAILURE() << "no stop for " << c.count;
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(),
                "The study file study_general.txt holds for \"Number submitted networks\" of the "
                "group \"General\" more submitted networks than its " +
                    c.entries + " entries give, without the key \"Name of network " + c.key +
                    "\" : " + c.count);
    }
    EXPECT_FALSE(codes.is_allocated());
  }
  // At the bound, and past it when the last network is named, the list is read as before.
  const std::vector<std::pair<std::string, std::string>> kept[] = {
      {{"Number submitted networks", "4"}},
      {{"Number submitted networks", "40"}, {"Name of network n40", "3"}},
  };
  for (const auto& keys : kept) {
    DYNAMIC_LIST_OF_GROUP p = test::general_group(keys);
    Array1<int32_t> codes;
    int32_t count = 0;
    read_submitted_networks(p, codes, count);
    ASSERT_EQ(codes.size(), count);
    EXPECT_EQ(codes(count), count == 40 ? 3 : 0);
  }
}

}  // namespace
}  // namespace nolt
