// Buildings of the other tool's polygon shapefile labelled with their demand groups, and the
// occurrence table, checked against GDAL's own count of the codes.

#include "network_studies/client_shapefiles/building_groups.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "core/console/console.hpp"
#include "core/process/run_command.hpp"
#include "core/text/text.hpp"
#include "network_studies/client_shapefiles/client_shapefiles_fixture.hpp"
#include "test_support.hpp"
#include "vectors/shapefiles/shapefile_test_support.hpp"

namespace nolt {
namespace {

// A unit square building with its lower left corner at (x, y).
std::string building(double x, double y, int gfk) {
  std::ostringstream g;
  g.precision(17);
  g << "{\"type\":\"Polygon\",\"coordinates\":[[[" << x << "," << y << "],[" << x + 1 << "," << y
    << "],[" << x + 1 << "," << y + 1 << "],[" << x << "," << y + 1 << "],[" << x << "," << y
    << "]]]}";
  return test::feature(g.str(), "\"GFK\":" + std::to_string(gfk));
}

bool write_buildings(const std::vector<int>& codes) {
  std::vector<std::string> features;
  for (size_t k = 0; k < codes.size(); ++k) {
    features.push_back(building(1.0 + 10.0 * double(k), 2.0, codes[k]));
  }
  return test::write_other_tool_shapefile("buildings", test::feature_collection(features),
                                          {"-nlt", "POLYGON"});
}

class ClientBuildingGroups : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_OGR2OGR();
    if (!program_available("ogrinfo")) GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
  }
};

TEST_F(ClientBuildingGroups, TheExampleTableInAscendingCounts) {
  ASSERT_TRUE(write_buildings({1000, 3000, 1000, 1000, 3000, 1000, 1000}));
  test::write_file("groups.txt", "1000,Housing,1\n2000,Trade,2\n3000,Misc,3\n");
  assign_building_groups("buildings", "groups.txt", "labelled");
  EXPECT_EQ(test::read_file(building_occurrence_file), " Trade,0\n Misc,2\n Housing,5\n");
}

TEST_F(ClientBuildingGroups, CountsEqualGdalsCountOfTheCodesPerGroup) {
  const std::vector<int> codes{1000, 1010, 3000, 1000, 1000, 1010, 3000, 1000, 1000, 4000};
  ASSERT_TRUE(write_buildings(codes));
  // Leading blanks of a line go; a blank after a comma stays in the word.
  const std::string table =
      "  1000,Housing,1\r\n1010,Housing,1\n2000, Trade,2\n3000,Misc,,3\n4000,Misc,3\n"
      "9000,Unused,9\n";
  test::write_file("groups.txt", table);
  assign_building_groups("buildings", "groups.txt", "labelled");
  const std::map<std::string, std::string> group_of{{"1000", "Housing"}, {"1010", "Housing"},
                                                    {"2000", " Trade"},  {"3000", "Misc"},
                                                    {"4000", "Misc"},    {"9000", "Unused"}};
  std::string out;
  ASSERT_EQ(run_command_capture(
                "ogrinfo",
                {"-ro", "-dialect", "SQLite", "-sql",
                 "SELECT GFK, COUNT(*) AS N FROM buildings GROUP BY GFK", "./buildings.shp"},
                out),
            0);
  std::map<std::string, int> expected{{"Housing", 0}, {" Trade", 0}, {"Misc", 0}, {"Unused", 0}};
  std::istringstream in(out);
  std::string line, code;
  while (std::getline(in, line)) {
    if (line.rfind("  GFK (", 0) == 0) code = line.substr(line.find("= ") + 2);
    if (line.rfind("  N (", 0) == 0)
      expected[group_of.at(code)] += std::stoi(line.substr(line.find("= ") + 2));
  }
  std::map<std::string, int> written;
  std::istringstream file(test::read_file(building_occurrence_file));
  int previous = -1, lines = 0;
  while (std::getline(file, line)) {
    ASSERT_EQ(line[0], ' ') << line;
    const size_t comma = line.rfind(',');
    const int count = std::stoi(line.substr(comma + 1));
    EXPECT_GE(count, previous) << "ascending counts";
    previous = count;
    written[line.substr(1, comma - 1)] += count;
    ++lines;
  }
  EXPECT_EQ(lines, 6);
  EXPECT_EQ(written, expected);
  EXPECT_EQ(expected["Housing"], 7);
  // The labelled buildings, shifted, with their group values after their own.
  ASSERT_EQ(run_command_capture("ogrinfo", {"-ro", "-al", "./labelled.shp"}, out), 0);
  EXPECT_EQ(count_occurrences(out, "GFK (Integer) = 1000"), 5) << "the codes written back";
  EXPECT_EQ(count_occurrences(out, "Ind_Gr (String) = 1"), 7) << out;
  EXPECT_NE(out.find("((3000057.5 1736.573,"), std::string::npos) << out;
  EXPECT_LT(out.find("GFK: "), out.find("Name_Gr: "));
  EXPECT_LT(out.find("Name_Gr: "), out.find("Ind_Gr: "));
}

TEST_F(ClientBuildingGroups, UnevenLabelsStopBeforeAnyFileIsWritten) {
  ASSERT_TRUE(write_buildings({1000, 7777, 1000}));
  struct CASE {
    const char* what;
    std::string table;
    std::string message;
  };
  const std::vector<CASE> cases = {
      {"unknown code", "1000,Housing,1\n", "zone_2 (vector 1) of code \"7777\" matches 0 rows"},
      {"code in two rows", "1000,Housing,1\n7777,A,2\n1000,Again,3\n",
       "zone_1 (vector 1) of code \"1000\" matches 2 rows"},
      {"short line", "1000,Housing,1\n7777,,A\n", "line 2 of groups.txt holds fewer than three"},
      {"code only in the second building's row", "7777,A,2\n",
       "zone_2 (vector 1) of code \"7777\" matches 1 rows of the group table, the building "
       "zone_1 (vector 1) 0"},
  };
  for (const CASE& c : cases) {
    test::write_file("groups.txt", c.table);
    const std::string message =
        test::stop_message([] { assign_building_groups("buildings", "groups.txt", "labelled"); });
    EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    EXPECT_FALSE(std::filesystem::exists("labelled.shp")) << c.what;
    EXPECT_FALSE(std::filesystem::exists(building_occurrence_file)) << c.what;
  }
}

// A table that labels no building writes the buildings shifted with their own attributes and
// an empty occurrence file.
TEST_F(ClientBuildingGroups, AnEmptyTableLabelsNothing) {
  ASSERT_TRUE(write_buildings({1000, 7777}));
  test::write_file("groups.txt", "");
  assign_building_groups("buildings", "groups.txt", "labelled");
  EXPECT_EQ(test::read_file(building_occurrence_file), "");
  std::string out;
  ASSERT_EQ(run_command_capture("ogrinfo", {"-ro", "-al", "./labelled.shp"}, out), 0);
  EXPECT_EQ(count_occurrences(out, "GFK (Integer) = "), 2) << out;
  EXPECT_EQ(out.find("Name_Gr"), std::string::npos) << out;
  EXPECT_NE(out.find("((3000057.5 1736.573,"), std::string::npos) << out;
}

TEST_F(ClientBuildingGroups, BuildingsWithoutCodeOrWithoutRecords) {
  std::vector<std::string> features{test::feature(
      "{\"type\":\"Polygon\",\"coordinates\":[[[0,0],[1,0],[1,1],[0,0]]]}", "\"Other\":1")};
  ASSERT_TRUE(test::write_other_tool_shapefile("nocode", test::feature_collection(features)));
  test::write_file("groups.txt", "1000,Housing,1\n2000,Trade,2\n");
  const std::string message =
      test::stop_message([] { assign_building_groups("nocode", "groups.txt", "labelled"); });
  EXPECT_NE(message.find("carries no \"GFK\" value"), std::string::npos) << message;
  ASSERT_TRUE(
      test::write_other_tool_shapefile("none", test::feature_collection({}), {"-nlt", "POLYGON"}));
  assign_building_groups("none", "groups.txt", "labelled");
  // Both rows with count 0, in the order the sort leaves equal counts: the partition of two
  // equal keys around the first swaps them.
  EXPECT_EQ(test::read_file(building_occurrence_file), " Trade,0\n Housing,0\n");
}

}  // namespace
}  // namespace nolt
