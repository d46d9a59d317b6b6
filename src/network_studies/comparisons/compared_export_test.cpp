#include "network_studies/comparisons/compared_export.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "network_studies/classification/classification_files.hpp"
#include "network_studies/comparisons/comparison_fixture.hpp"
#include "test_support.hpp"
#include "vectors/shapefiles/shapefile_test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;
using test::count_of;
using test::group_of;

TEST(ComparedExport, GroupsFileNames) {
  struct CASE {
    int32_t code, main;
    std::vector<int32_t> ids;
    std::string name;
  };
  const CASE cases[] = {{0, 4, {3, 7}, "Graphs_Groups_3_7.txt"},
                        {1, 4, {3, 7}, "Graphs_GroupsMain_4_3_7.txt"},
                        {2, 4, {-1, -1}, "Graphs_Groups_1_1.txt"},
                        {0, 9, {0}, "Graphs_Groups_0.txt"},
                        {1, 12, {-3}, "Graphs_GroupsMain_12_3.txt"}};
  for (const CASE& c : cases) {
    EXPECT_EQ(compared_groups_file_name(c.code, c.main, c.ids), c.name);
  }
}

// A comma or blanks between the two values; the values stay the texts read.
TEST(ComparedExport, GroupsFileRecordsAndTheirCount) {
  test::write_file("g.txt", "3,5\n  3   5\n\n 0 0\n");
  {
    ConsoleCapture console;
    const auto records = read_compared_groups_file("g.txt", 3);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], std::make_pair(std::string("3"), std::string("5")));
    EXPECT_EQ(records[1], std::make_pair(std::string("3"), std::string("5")));
    EXPECT_EQ(records[2], std::make_pair(std::string("0"), std::string("0")));
    EXPECT_EQ(console.text(), "");
  }
  {
    ConsoleCapture console;
    EXPECT_EQ(read_compared_groups_file("g.txt", 1).size(), 1u);
    EXPECT_EQ(console.text(),
              " WARNING: the groups file g.txt holds 3 records for 1 chambers; the records "
              "beyond the chambers are ignored\n");
  }
  ConsoleCapture quiet;
  EXPECT_EQ(test::stop_message([] { read_compared_groups_file("g.txt", 4); }),
            "The groups file g.txt holds 3 records for 4 chambers");
  EXPECT_NE(
      test::stop_message([] { read_compared_groups_file("absent.txt", 4); }).find("absent.txt"),
      std::string::npos);
}

// A groups file in the classification study's layout: two integers a line.
void write_groups_file(const std::string& file, const std::vector<std::array<int, 2>>& groups) {
  std::string text;
  for (const auto& g : groups) text += format_integer(g[0], 12) + format_integer(g[1], 12) + "\n";
  test::write_file(file, text);
}

// The group files of networks -3 (folder Net_3) and 7, written by the classification study's
// writer: per chamber the group of its head and of its deviation.
void write_classification_groups(const int (&groups)[2][5][2]) {
  CLASSIFICATION_SETTINGS settings;
  settings.suffix = "Net_";
  settings.network_count = 2;
  DYNAMIC_LIST_OF_INTEGER identifiers;
  identifiers.init_list_of_integer();
  identifiers.add_to_list_of_integer(-3);
  identifiers.add_to_list_of_integer(7);
  std::vector<std::unique_ptr<NETWORK_BERNOULLI>> networks;
  POOLED_CLASSIFICATION classification;
  for (DYNAMIC_SET_OF_INTEGERS& kind : classification.groups) kind.init_set_of_integers();
  for (int n = 0; n < 2; ++n) {
    networks.push_back(std::make_unique<NETWORK_BERNOULLI>());
    test::import_fixture_network(*networks.back(), n == 0 ? "Net_3" : "DischHigh_Option_Steady");
    for (int kind = 0; kind < 2; ++kind) {
      classification.groups[kind].add_list_to_set_of_integers();
      for (int k = 0; k < 5; ++k) {
        classification.groups[kind].members(n + 1).add_to_list_of_integer(groups[n][k][kind]);
      }
    }
  }
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES no_points;
  DYNAMIC_LIST_OF_INTEGER no_selection;
  no_selection.init_list_of_integer();
  write_group_files(settings, networks, identifiers, Array1<std::string>(), no_points, no_selection,
                    classification);
}

// Two networks, the first by suffix and the second by type, each written as a PointZ file with
// one point per chamber at the chamber's position and the groups of its own folder; only the
// first carries the special column.
TEST(ComparedExport, PointShapefilesOpenWithOgrinfo) {
  test::copy_fixture_network("Net_3");
  test::copy_fixture_network("DischHigh_Option_Steady");
  const int expected[2][5][2] = {{{1, 2}, {3, 4}, {5, 1}, {2, 2}, {0, 0}},
                                 {{6, 5}, {4, 3}, {2, 1}, {1, 1}, {3, 6}}};
  write_classification_groups(expected);
  ASSERT_TRUE(fs::exists("Net_3/Graphs_Groups_3_7.txt"));
  ASSERT_TRUE(fs::exists("DischHigh_Option_Steady/Graphs_Groups_3_7.txt"));
  DYNAMIC_LIST_OF_GROUP p = group_of(
      "Export_net",
      {{"Number of export networks", "2"}, {"ID of network n1", "-3"}, {"ID of network n2", "7"}});
  p.add_group("Graphics");
  p.add_parameter_to_group("Net_", std::string("Suffix name network"));
  p.add_parameter_to_group("Flag", std::string("Special attribute column"));
  {
    ConsoleCapture quiet;
    export_compared_networks_shapefiles(p);
  }
  NETWORK_BERNOULLI network;
  test::import_fixture_network(network, "Net_3");
  ASSERT_EQ(network.chamber_count, 5);

  const std::string first = test::ogrinfo("Net_3/Exp_Shape_0_-3_2_SpecAttr.shp");
  if (first.empty()) GTEST_SKIP() << "ogrinfo not available";
  EXPECT_NE(first.find("Geometry: 3D Measured Point"), std::string::npos) << first;
  EXPECT_EQ(count_of(first, "OGRFeature("), 5u) << first;
  EXPECT_EQ(count_of(first, "Flag (String) = 0"), 5u) << first;
  const std::string second = test::ogrinfo("DischHigh_Option_Steady/Exp_Shape_0_7_2.shp");
  EXPECT_EQ(count_of(second, "OGRFeature("), 5u) << second;
  EXPECT_EQ(count_of(second, "Flag"), 0u) << second;
  for (int n = 0; n < 2; ++n) {
    const std::string& out = n == 0 ? first : second;
    size_t at = 0;
    for (int32_t k = 1; k <= 5; ++k) {
      const VERTEX& v = network.chamber(k).position;
      at = out.find("OGRFeature(", at + 1);
      ASSERT_NE(at, std::string::npos);
      const std::string feature = out.substr(at, out.find("OGRFeature(", at + 1) - at);
      EXPECT_NE(feature.find("Diff_H (String) = " + std::to_string(expected[n][k - 1][0])),
                std::string::npos)
          << feature;
      EXPECT_NE(feature.find("Diff_STD (String) = " + std::to_string(expected[n][k - 1][1])),
                std::string::npos)
          << feature;
      char point[128];
      std::snprintf(point, sizeof point, "POINT ZM (%g %g %g 0)", v.x, v.y, v.z);
      EXPECT_NE(feature.find(point), std::string::npos) << point << "\n" << feature;
    }
  }
}

TEST(ComparedExport, NoNetworkReadsAndWritesNothing) {
  DYNAMIC_LIST_OF_GROUP p = group_of("Export_net", {{"Number of export networks", "0"}});
  ConsoleCapture console;
  export_compared_networks_shapefiles(p);
  EXPECT_EQ(console.text(), "");
  EXPECT_TRUE(fs::is_empty("."));
}

// A groups file shorter than the network stops before any shapefile is written.
TEST(ComparedExport, ShortGroupsFileStops) {
  test::copy_fixture_network("X1");
  write_groups_file("X1/Graphs_Groups_1.txt", {{1, 2}, {3, 4}});
  DYNAMIC_LIST_OF_GROUP p = group_of("Export_net", {});
  ConsoleCapture quiet;
  EXPECT_EQ(test::stop_message([&] { export_compared_networks_shapefiles(p); }),
            "The groups file X1/Graphs_Groups_1.txt holds 2 records for 5 chambers");
  EXPECT_FALSE(fs::exists("X1/Exp_Shape_0_-1_1.shp"));
}

// A comparison code other than 1 keeps the plain groups prefix but names the shapefile; a
// lower-case x is a special column of its own.
TEST(ComparedExport, OtherCodesAndALowerCaseSpecialColumn) {
  test::copy_fixture_network("X1");
  write_groups_file("X1/Graphs_Groups_1.txt", {{1, 2}, {3, 4}, {5, 6}, {0, 0}, {2, 2}});
  DYNAMIC_LIST_OF_GROUP p = group_of("Export_net", {{"Comparison to main network", "5"}});
  p.add_group("Graphics");
  p.add_parameter_to_group("x", std::string("Special attribute column"));
  {
    ConsoleCapture quiet;
    export_compared_networks_shapefiles(p);
  }
  EXPECT_TRUE(fs::exists("X1/Exp_Shape_5_-1_1_SpecAttr.shp"));
  EXPECT_TRUE(fs::exists("X1/Exp_Shape_5_-1_1_SpecAttr.dbf"));
  EXPECT_FALSE(fs::exists("X1/Exp_Shape_5_-1_1.shp"));
}

}  // namespace
}  // namespace nolt
