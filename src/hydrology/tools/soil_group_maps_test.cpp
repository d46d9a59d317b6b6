#include "hydrology/tools/soil_group_maps.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

constexpr float M = -9999.0f;

void write_row(const std::string& name, const std::vector<float>& v) {
  NOLT_REAL_2D a;
  a.init_header_values(1, static_cast<int32_t>(v.size()), 1, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  a.allocate_real_2d();
  for (size_t i = 0; i < v.size(); ++i) a.values(static_cast<int32_t>(i + 1), 1) = v[i];
  a.write_array_within_size(name);
}

std::vector<float> read_row(const std::string& name) {
  NOLT_REAL_2D a;
  a.read_array(name);
  std::vector<float> v;
  for (int32_t i = 1; i <= a.nbx; ++i) v.push_back(a.values(i, 1));
  return v;
}

std::string soils(const std::vector<std::string>& groups) {
  std::string s = std::to_string(groups.size()) + "\n";
  for (const auto& g : groups) s += "'s' 2\n0.4 0.05 1e-6 1e-6 1e-6\n-1 0\n" + g + "\n";
  return s;
}

std::string d() { return "'" + test::temp_dir().string() + "/'"; }

std::string couple(const std::string& clc, const std::string& cad, const std::string& deep,
                   const std::string& shallow) {
  std::string s = "7\n";
  for (const std::string& v : {d(), clc, d(), cad, d() , deep, "'" + test::temp_dir().string() + "/sh/'", shallow}) {
    s += "label\n" + v + "\n";
  }
  return s;
}

// Ten cells in a row. Pedology classes: 1 (shallow A, deep B), 2 (shallow c, deep D), 3 (D, C);
// geology class 4 (B, A). Land-use values: group A 10 to 14 for classes 2 to 6, B 20 to 24,
// C 30 to 34, D 40 to 44.
void write_fixture() {
  std::filesystem::create_directories("sh");
  test::write_file("pedology.txt", soils({"'A' 'B'", "'c' 'D'", "'D'\t'C'"}));
  test::write_file("geology.txt", soils({"'A' 'A'", "'A' 'A'", "'A' 'A'", "'B' 'A'"}));
  test::write_file("table.txt", "groups\\classes 2 3 4 5 6\nA 10 11 12 13 14\nB 20 21 22 23 24\n"
                                "C,30,31,32,33,34\nD 40 41 42 43 44\n");
  write_row("pedology.bin", {23, 2, 0, 3, 2, 1, 2, 1, 1, 99});
  write_row("geology.bin", {4, 0, 0.5f, 0, 0, 0, 0, 0, 0, 0});
  write_row("clc.bin", {1, 2, 3, 1, 1, 3.9f, 4, 7, 1.5f, 3});
  write_row("cad.bin", {-3, 0, 0, 1000, 10, 0, 0, 0, 0, 0});
  write_row("small.bin", {1, 2});
}

std::string ini_head(int n) {
  std::string s = "Hydrologic soil groups\n" + std::to_string(n) + "\n";
  for (const std::string& v : {d(), std::string("pedology.bin"), d(), std::string("pedology.txt"), d(),
                               std::string("geology.bin"), d(), std::string("geology.txt"), d(),
                               std::string("table.txt")}) {
    s += "label\n" + v + "\n";
  }
  return s;
}

TEST(SoilGroupMaps, GroupsAndGroupValuesFollowTheSoilAndLandUseRules) {
  write_fixture();
  test::write_file("groups.ini", ini_head(3) + couple("clc.bin", "cad.bin", "deep1", "shallow1") +
                                     couple("clc.bin", "cad.bin", "deep2", "shallow2") +
                                     couple("small.bin", "cad.bin", "deep3", "shallow3"));
  ConsoleCapture capture;
  build_hydrologic_soil_group_maps("groups.ini");
  EXPECT_EQ(capture.text(),
            " Writing of deep1.bin file...\n Writing of shallow1.bin file...\n"
            " Writing of deep2.bin file...\n Writing of shallow2.bin file...\n"
            " The dimensions of the clc and cad maps differ from those of the pedology/geology maps\n"
            " End of operation...\n"
            " Try with the next couple of clc and cad maps if present in the ini file...\n");
  // Cells: pedology 23 over geology 4; class 2 on land use 2 before any group row; no soil
  // (pedology 0, geology 0.5); cad 1000; lower-case letter on land use 1; land use 3.9; class 2
  // on land use 4 (the shallow row of the cell before); land use 7; land use 1.5; class 99.
  EXPECT_EQ(read_row("Hydrologic_soil_groups_deep.bin"),
            (std::vector<float>{1, 4, M, 3, 4, 2, 4, 2, 2, M}));
  EXPECT_EQ(read_row("sh/Hydrologic_soil_groups_shallow.bin"),
            (std::vector<float>{2, M, M, 4, M, 1, M, 1, 1, M}));
  EXPECT_EQ(read_row("deep1.bin"), (std::vector<float>{46, 40, M, 77.0f + 0.0068f * 1000.0f,
                                                       82.0f + 0.0052f * 10.0f, 21, 42, M, M, M}));
  EXPECT_EQ(read_row("sh/shallow1.bin"),
            (std::vector<float>{65, M, M, 82.0f + 0.0052f * 1000.0f, 0, 11, 12, M, M, M}));
  EXPECT_EQ(82.0f + 0.0052f * 1000.0f, 87.2f);
  // The second couple starts from the shallow row the first one found last (A).
  EXPECT_EQ(read_row("sh/shallow2.bin")[1], 10.0f);
  EXPECT_EQ(read_row("deep2.bin"), read_row("deep1.bin"));
  EXPECT_FALSE(std::filesystem::exists("deep3.bin"));
  EXPECT_FALSE(std::filesystem::exists("Hydrologic_soil_groups_shallow.bin"));
}

// A 2 x 2 grid, values listed i fastest.
void write_grid(const std::string& name, const std::vector<float>& v) {
  NOLT_REAL_2D a;
  a.init_header_values(1, 2, 2, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  a.allocate_real_2d();
  for (int32_t j = 1; j <= 2; ++j) {
    for (int32_t i = 1; i <= 2; ++i) a.values(i, j) = v[static_cast<size_t>(2 * (j - 1) + i - 1)];
  }
  a.write_array_within_size(name);
}

std::vector<float> read_grid(const std::string& name) {
  NOLT_REAL_2D a;
  a.read_array(name);
  std::vector<float> v;
  for (int32_t j = 1; j <= a.nby; ++j) {
    for (int32_t i = 1; i <= a.nbx; ++i) v.push_back(a.values(i, j));
  }
  return v;
}

// The table rule's last row follows the cells i outer, j inner: cell (1, 2), whose shallow
// letter is no group, takes the row of cell (1, 1) (A), not that of cell (2, 1) (D). A pedology
// cell that is not a number is neither 23 nor 0 or less: its class lies outside the table, so
// the cell has no soil even over a geology class.
TEST(SoilGroupMaps, TableRuleFollowsColumnsOfCellsAndAnUnknownPedologyHasNoSoil) {
  write_fixture();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  write_grid("pedology.bin", {1, 3, 2, nan});
  write_grid("geology.bin", {0, 0, 0, 4});
  write_grid("clc.bin", {3, 3, 3, 3});
  write_grid("cad.bin", {0, 0, 0, 0});
  test::write_file("groups.ini", ini_head(1) + couple("clc.bin", "cad.bin", "deep1", "shallow1"));
  ConsoleCapture capture;
  build_hydrologic_soil_group_maps("groups.ini");
  EXPECT_EQ(read_grid("sh/shallow1.bin"), (std::vector<float>{11, 41, 11, M}));
  EXPECT_EQ(read_grid("deep1.bin"), (std::vector<float>{21, 31, 41, M}));
  EXPECT_EQ(read_grid("sh/Hydrologic_soil_groups_shallow.bin"), (std::vector<float>{1, 4, M, M}));
  EXPECT_EQ(read_grid("Hydrologic_soil_groups_deep.bin"), (std::vector<float>{2, 3, 4, M}));
}

// A land use of 1.5 has no table column (its cells get the missing value), but its cell is
// one of the table rule's: the next cell, whose shallow letter is no group, takes its row (D).
TEST(SoilGroupMaps, TableRuleTakesTheRowOfALandUseBetweenOneAndTwo) {
  write_fixture();
  write_row("pedology.bin", {3, 2});
  write_row("geology.bin", {0, 0});
  write_row("clc.bin", {1.5f, 3});
  write_row("cad.bin", {0, 0});
  test::write_file("groups.ini", ini_head(1) + couple("clc.bin", "cad.bin", "deep1", "shallow1"));
  ConsoleCapture capture;
  build_hydrologic_soil_group_maps("groups.ini");
  EXPECT_EQ(read_row("sh/shallow1.bin"), (std::vector<float>{M, 41}));
  EXPECT_EQ(read_row("deep1.bin"), (std::vector<float>{M, 41}));
}

TEST(SoilGroupMaps, MismatchedSoilMapsOrNoCoupleWriteNothing) {
  write_fixture();
  write_row("geology.bin", {4, 0});
  test::write_file("groups.ini", ini_head(1) + couple("clc.bin", "cad.bin", "deep1", "shallow1"));
  ConsoleCapture capture;
  build_hydrologic_soil_group_maps("groups.ini");
  EXPECT_EQ(capture.text(),
            " The dimensions of the geology map differ from those of the pedology map\n"
            " End of operation...\n");
  EXPECT_FALSE(std::filesystem::exists("deep1.bin"));
  write_fixture();
  test::write_file("groups.ini", ini_head(0));
  capture.clear();
  build_hydrologic_soil_group_maps("groups.ini");
  EXPECT_EQ(capture.text(), "");
  EXPECT_FALSE(std::filesystem::exists("Hydrologic_soil_groups_deep.bin"));
}

TEST(SoilGroupMaps, MissingFilesAndRecordsStopNamingThem) {
  write_fixture();
  std::filesystem::remove("table.txt");
  test::write_file("groups.ini", ini_head(0));
  ConsoleCapture capture;
  try {
    build_hydrologic_soil_group_maps("groups.ini");
    ADD_FAILURE();
  } catch (const ProcessStop& e) {
    EXPECT_NE(e.message().find("table.txt"), std::string::npos) << e.message();
  }
  write_fixture();
  test::write_file("groups.ini", ini_head(1) + "7\nlabel\n" + d() + "\n");
  try {
    build_hydrologic_soil_group_maps("groups.ini");
    ADD_FAILURE();
  } catch (const ProcessStop& e) {
    EXPECT_NE(e.message().find("groups.ini"), std::string::npos) << e.message();
    EXPECT_NE(e.message().find("record"), std::string::npos) << e.message();
  }
  EXPECT_FALSE(std::filesystem::exists("Hydrologic_soil_groups_deep.bin"));
}

}  // namespace
}  // namespace nolt
