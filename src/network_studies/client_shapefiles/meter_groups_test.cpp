// Consumption meters of the other tool's point shapefile counted per client group at their
// nearest non-reservoir node.

#include "network_studies/client_shapefiles/meter_groups.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>

#include "network_studies/client_shapefiles/client_shapefiles_fixture.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::feature;
using test::point_geometry;

struct METER {
  double x, y;
  std::string group;
  std::optional<double> surface;
  std::string expected;  // "" when the meter is dropped
};

const std::vector<METER> meters = {
    {1, 0, "Residential buildings", 120, "Residential buildings_3"},  // a reservoir is nearer
    {21, 1, "Residential buildings", 120, "Residential buildings_3"},
    {19, 0, "Residential buildings", 49.9, "Residential buildings_1"},
    {25, 0, "Water tank", 10, ""},
    {990, 0, "School", 300, "Other"},
    {1010, 5, "Shop", 10, "Other"},
    {1000, 990, "Residential buildings", 250, "Residential buildings_6"},
    {1000, 1010, "Residential buildings", 1000, "Residential buildings_6"},
    {1000, 1005, "Residential buildings", -5, "Residential buildings_1"},
    {210, 0, "Residential buildings", 50, "Residential buildings_2"},  // the closed chamber
    {50000, 50000, "Residential buildings", 100, ""},                  // beyond the radius
    {1000, 1002, "Residential buildings", 200, "Residential buildings_5"},
    {1000, 1003, "Residential buildings", 150, "Residential buildings_4"},
    {1000, 1001, "Residential buildings", std::nullopt, "Residential buildings_1"},
};

const std::vector<std::string> kept{"Residential buildings"};
const std::vector<std::string> classed{"Residential buildings"};
const std::vector<std::string> skipped{"Water tank"};

std::string meter_file(bool with_group, bool with_surface) {
  std::vector<std::string> features;
  for (const METER& m : meters) {
    std::string p;
    if (with_group) p += "\"Name_Gr\":\"" + m.group + "\"";
    if (with_surface) {
      if (!p.empty()) p += ",";
      p += "\"Surface\":" + (m.surface ? std::to_string(*m.surface) : std::string("null"));
    }
    if (p.empty()) p = "\"ID\":1";
    features.push_back(feature(point_geometry(m.x, m.y), p));
  }
  return test::feature_collection(features);
}

class ClientMeters : public ::testing::Test {
 protected:
  void SetUp() override {
    test::build_located_network(net, {{"R1", 0, 0}, {"R2", 5000, 5000}}, {{"C1", 200, 0}},
                                {{"J1", 20, 0}, {"J2", 1000, 0}, {"J3", 1000, 1000}});
  }
  // The non-reservoir chamber nearest to the point within the radius, by looking at all.
  int32_t nearest(double x, double y) const {
    int32_t best = -1;
    double d = meter_search_radius;
    for (int32_t k = net.plain_chamber_count + 1; k <= net.chamber_count; ++k) {
      const VERTEX& c = net.chamber_slots(k)->position;
      const double e = std::hypot(c.x - x, c.y - y);
      if (e < d) best = k, d = e;
    }
    return best;
  }
  // A chamber's groups with a client, and their counts.
  std::map<std::string, double> groups_of(int32_t k) {
    std::map<std::string, double> out;
    const CHAMBER& c = net.chamber(k);
    for (int32_t m = 1; m <= c.exchange_name_count; ++m) {
      const double v = m <= c.exchange_factor.size() ? c.exchange_factor(m) : 0.0;
      if (v != 0.0 || c.exchange_names(m) != "X") out[c.exchange_names(m)] += v;
    }
    return out;
  }
  NETWORK_BERNOULLI net;
};

TEST_F(ClientMeters, CountsEachGroupAtTheNearestJunction) {
  SKIP_WITHOUT_OGR2OGR();
  ASSERT_TRUE(test::write_other_tool_shapefile("meters", meter_file(true, true)));
  assign_meters_to_junctions(net, "meters", true, kept, classed, skipped);
  std::map<int32_t, std::map<std::string, double>> expected;
  double kept_meters = 0;
  for (const METER& m : meters) {
    if (m.expected.empty()) continue;
    expected[nearest(m.x, m.y)][m.expected] += 1;
    ++kept_meters;
  }
  double total = 0;
  for (int32_t k = 1; k <= net.chamber_count; ++k) {
    EXPECT_EQ(groups_of(k), expected[k]) << net.chamber(k).name;
    for (const auto& [g, v] : groups_of(k)) total += v;
  }
  EXPECT_EQ(total, kept_meters);
  EXPECT_EQ(kept_meters, 12);
  // The first meter replaced the placeholder, the second of its group counted there, the one
  // of another group was appended.
  const CHAMBER& j1 = net.chamber(4);
  ASSERT_EQ(j1.exchange_name_count, 2);
  EXPECT_EQ(j1.exchange_names(1), "Residential buildings_3");
  EXPECT_EQ(j1.exchange_names(2), "Residential buildings_1");
  ASSERT_EQ(j1.exchange_factor.size(), 2);
  EXPECT_EQ(j1.exchange_factor(1), 2.0);
  EXPECT_EQ(j1.exchange_factor(2), 1.0);
  // Reservoirs are never chosen: the placeholder and no count.
  for (int32_t k = 1; k <= 2; ++k) {
    EXPECT_EQ(net.chamber(k).exchange_names(1), "X");
    EXPECT_EQ(net.chamber(k).exchange_factor.size(), 0);
  }
}

TEST_F(ClientMeters, WithoutGroupsEveryMeterCountsOnTheFirstCoefficient) {
  SKIP_WITHOUT_OGR2OGR();
  ASSERT_TRUE(test::write_other_tool_shapefile("meters", meter_file(true, true)));
  ASSERT_TRUE(test::write_other_tool_shapefile("surfaces", meter_file(false, true)));
  for (const auto& [file, attributes] : {std::pair{"meters", false}, std::pair{"surfaces", true}}) {
    NETWORK_BERNOULLI n;
    test::build_located_network(n, {{"R1", 0, 0}, {"R2", 5000, 5000}}, {{"C1", 200, 0}},
                                {{"J1", 20, 0}, {"J2", 1000, 0}, {"J3", 1000, 1000}});
    // J2 brings a name of its own, which no meter changes here.
    n.chamber(5).exchange_names = Array1<std::string>(1);
    n.chamber(5).exchange_names(1) = "Leak";
    n.chamber(5).exchange_name_count = 1;
    assign_meters_to_junctions(n, file, attributes, kept, classed, skipped);
    std::map<int32_t, double> expected;
    for (const METER& m : meters) {
      if (nearest(m.x, m.y) > 0) expected[nearest(m.x, m.y)] += 1;  // water tanks too
    }
    for (int32_t k = 1; k <= n.chamber_count; ++k) {
      const CHAMBER& c = n.chamber(k);
      // A reservoir has no coefficient to reset and is never given one.
      ASSERT_EQ(c.exchange_factor.size(), k <= 2 ? 0 : 1) << file << " " << c.name;
      if (k > 2) {
        EXPECT_EQ(c.exchange_factor(1), expected[k]) << file << " " << c.name;
      }
    }
    EXPECT_EQ(n.chamber(5).exchange_names(1), "Leak") << file;
    EXPECT_EQ(n.chamber(4).exchange_name_count, 0) << file;
  }
}

TEST_F(ClientMeters, GroupsWithoutSurfaceKeepTheirPlainNames) {
  SKIP_WITHOUT_OGR2OGR();
  ASSERT_TRUE(test::write_other_tool_shapefile("groups", meter_file(true, false)));
  assign_meters_to_junctions(net, "groups", true, kept, classed, skipped);
  EXPECT_EQ(groups_of(4), (std::map<std::string, double>{{"Residential buildings", 3}}));
  EXPECT_EQ(groups_of(5), (std::map<std::string, double>{{"Other", 2}}));
  EXPECT_EQ(groups_of(6), (std::map<std::string, double>{{"Residential buildings", 6}}));
}

TEST_F(ClientMeters, NamesAlreadyHeldCountTheirMeters) {
  SKIP_WITHOUT_OGR2OGR();
  ASSERT_TRUE(test::write_other_tool_shapefile("meters", meter_file(true, true)));
  CHAMBER& j2 = net.chamber(5);
  j2.exchange_names = Array1<std::string>(2);
  j2.exchange_names(1) = "Leak";
  j2.exchange_names(2) = "Other";
  j2.exchange_name_count = 2;
  j2.exchange_factor = Array1<double>(2);
  j2.exchange_factor(1) = 5.0;
  j2.exchange_factor(2) = 7.0;
  assign_meters_to_junctions(net, "meters", true, kept, classed, skipped);
  ASSERT_EQ(j2.exchange_name_count, 2);
  EXPECT_EQ(j2.exchange_names(1), "X");
  EXPECT_EQ(j2.exchange_names(2), "Other");
  EXPECT_EQ(j2.exchange_factor(1), 0.0);
  EXPECT_EQ(j2.exchange_factor(2), 2.0);
}

TEST_F(ClientMeters, AClassedGroupThatIsNotKeptBecomesOtherWithoutClass) {
  SKIP_WITHOUT_OGR2OGR();
  ASSERT_TRUE(test::write_other_tool_shapefile("meters", meter_file(true, true)));
  const std::vector<std::string> classed_shop{"Shop", "Residential buildings"};
  assign_meters_to_junctions(net, "meters", true, {}, classed_shop, skipped);
  EXPECT_EQ(groups_of(5), (std::map<std::string, double>{{"Other", 2}}));
  EXPECT_EQ(groups_of(6), (std::map<std::string, double>{{"Other", 6}}));
}

TEST(ClientMetersClasses, SurfaceBounds) {
  const std::vector<std::pair<double, int32_t>> cases = {
      {49.9, 1},  {50, 2},  {99.99, 2}, {100, 3}, {120, 3},      {150, 4}, {200, 5},
      {249.9, 5}, {250, 6}, {1000, 6},  {-5, 1},  {-99999.0, 1}, {0, 1}};
  for (const auto& [surface, expected] : cases) {
    EXPECT_EQ(surface_class(surface), expected) << surface;
  }
}

}  // namespace
}  // namespace nolt
