#include "network_studies/client_tools/pipe_roughness.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network_studies/client_tools/client_tools_fixture.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// J1 lists A, J2 lists B, J3 is named "A" but lists nothing, J4 lists A twice and C.
test::TOOLS_NETWORK roughness_network() {
  return test::TOOLS_NETWORK({{"J1", 0, 0, {"A"}},
                              {"J2", 100, 0, {"B"}},
                              {"A", 100, 100, {}},
                              {"J4", 0, 100, {"A", "A", "C"}}},
                             {{1, 2, 100, 0.2, 0.01},
                              {1, 3, 140, 0.2, 0.02},
                              {4, 2, 140, 0.2, 0.03},
                              {3, 4, 100, 0.2, 0.04},
                              {3, 3, 10, 0.2, 0.05}},
                             {}, 1);
}

Array1<std::string> names(const std::vector<std::string>& v) {
  Array1<std::string> a(static_cast<int32_t>(v.size()));
  for (int32_t i = 1; i <= a.size(); ++i) a(i) = v[size_t(i - 1)];
  return a;
}
Array1<double> values(const std::vector<double>& v) {
  Array1<double> a(static_cast<int32_t>(v.size()));
  for (int32_t i = 1; i <= a.size(); ++i) a(i) = v[size_t(i - 1)];
  return a;
}

TEST(ClientRoughnessMap, PipesTakeHalfTheValuesOfTheirEndsNeverBelowTheSmallest) {
  struct CASE {
    std::vector<std::string> names;
    std::vector<double> values;
    std::vector<double> expected;  // by pipe
  };
  const std::vector<CASE> cases{
      // Mean of both ends; half of A alone is below the floor 0.2; A listed twice counts
      // twice; a chamber's own name plays no part.
      {{"A  ", "B"}, {0.2, 0.4}, {0.3, 0.2, 0.4, 0.2, 0.2}},
      // A given twice: half of each value for every listing; C only on J4.
      {{"A", "B", "A", "C"}, {0.2, 0.4, 0.6, 1.0}, {0.6, 0.4, 1.5, 1.3, 0.2}},
      // Nothing given: the floor of an empty array, the largest double.
      {{}, {}, std::vector<double>(5, std::numeric_limits<double>::max())},
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    test::TOOLS_NETWORK t = roughness_network();
    std::vector<double> old;
    for (int32_t p = 1; p <= 5; ++p) old.push_back(t.net.pipes(p).roughness);
    const std::string file = "roughness_" + std::to_string(c);
    update_pipe_roughness_from_nodes(t.net, names(cases[c].names), values(cases[c].values), file);
    const auto features = test::ogrinfo_features(file + ".shp");
    ASSERT_EQ(features.size(), 5u) << c;
    for (int32_t p = 1; p <= 5; ++p) {
      const double expected = cases[c].expected[size_t(p - 1)];
      EXPECT_TRUE(test::close(t.net.pipes(p).roughness, expected, 0.0, 1e-15)) << c << " " << p;
      const auto& f = features[size_t(p - 1)];
      EXPECT_EQ(f.at("Index_Pos"), "P" + std::to_string(p));
      const double before = text_to_double(f.at("Or_Rug"));
      const double after = text_to_double(f.at("New_Rug"));
      EXPECT_TRUE(test::close(before, old[size_t(p - 1)], 0.0, 1e-15)) << c << " " << p;
      EXPECT_TRUE(test::close(after, expected, 0.0, 1e-15)) << c << " " << p;
      EXPECT_TRUE(test::close(text_to_double(f.at("Dif_Rug")), after - before, 0.0, 1e-15))
          << c << " " << p;
    }
  }
}

TEST(ClientRoughnessMap, HalvesAddEntryByEntryUpstreamEndFirst) {
  // J4 (A, A, C) to J2 (B): A, A, B, C in that order is 0.9 to the last bit, where the
  // upstream listings summed first (A, A, C, then B) round to 0.8999999999999999.
  test::TOOLS_NETWORK t = roughness_network();
  update_pipe_roughness_from_nodes(t.net, names({"A", "B", "C"}), values({0.2, 0.4, 1.0}),
                                   "roughness_order");
  const double h = 0.5;
  EXPECT_EQ(t.net.pipes(3).roughness, ((h * 0.2 + h * 0.2) + h * 0.4) + h * 1.0);
  EXPECT_EQ(t.net.pipes(3).roughness, 0.9);
}

TEST(ClientRoughnessMap, FewerValuesThanNamesStopBeforeAnyPipeChanges) {
  test::TOOLS_NETWORK t = roughness_network();
  EXPECT_THROW(update_pipe_roughness_from_nodes(t.net, names({"A", "B"}), values({0.2}), "none"),
               ProcessStop);
  EXPECT_EQ(t.net.pipes(1).roughness, 0.01);
  EXPECT_FALSE(std::filesystem::exists("none.shp"));
}

// A node roughness that is no number stops naming its entry, before any pipe changes: it
// would otherwise give the pipes at that node the floor of the other values.
TEST(ClientRoughnessMap, RoughnessWithoutNumberStopsNamingTheNode) {
  test::TOOLS_NETWORK t = roughness_network();
  std::string message;
  try {
    update_pipe_roughness_from_nodes(t.net, names({"A", "B"}), values({0.2, std::nan("")}),
                                     "nan_map");
    ADD_FAILURE() << "no stop";
  } catch (const ProcessStop& stop) {
    message = stop.what();
  }
  EXPECT_NE(message.find("entry 2 (B) has the roughness"), std::string::npos) << message;
  EXPECT_EQ(t.net.pipes(1).roughness, 0.01);
  EXPECT_FALSE(std::filesystem::exists("nan_map.shp"));
}

}  // namespace
}  // namespace nolt
