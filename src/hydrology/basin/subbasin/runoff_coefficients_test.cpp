#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <vector>

#include "core/console/console.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/basin/subbasin/subbasin_test_support.hpp"

namespace nolt {
namespace {

using test::node_at;
using test::ScratchFolder;

TEST(RunoffCoefficients, BuiltInTableBySlopeClass) {
  const Array2<double> t = default_runoff_coefficients();
  // Class 1: bounds 4, 8, 16 %; a slope on a bound falls into the next class.
  const struct {
    double slope;
    double expected;
  } cases[] = {{3.0, 0.4},   {3.9, 0.4},  {4.0, 0.5}, {8.0, 0.55},
               {15.9, 0.55}, {16.0, 0.6}, {50.0, 0.6}};
  for (const auto& c : cases)
    EXPECT_EQ(runoff_coefficient_for_slope(t, c.slope, 1), c.expected) << c.slope;
  EXPECT_EQ(runoff_coefficient_for_slope(t, 2.0, 5), 1.0);
  Array2<double> high = t;
  high(3, 2) = 1.7;
  EXPECT_EQ(runoff_coefficient_for_slope(high, 5.0, 3), 1.0);
  EXPECT_NE(
      test::stop_message([&] { runoff_coefficient_for_slope(t, 5.0, 7); }).find("Land-use class 7"),
      std::string::npos);
}

TEST(RunoffCoefficients, TableFileRowsByClassNumber) {
  ScratchFolder folder;
  // Rows listed as classes 3, 1, 2; then a file that leaves class 2 out.
  std::ofstream(folder.file("coeffs.txt")) << "3\n4\n3 1\n2\n5, 10, 20, 100\n0.3 0.31 0.32 0.33\n"
                                              "0.1 0.11 0.12 0.13\n0.2 0.21 0.22 0.23\n";
  SUB_BASIN sub;
  const std::string path = folder.file("coeffs.txt") + "   ";
  sub.read_sub_basin_table(path, static_cast<int32_t>(path.size()) - 3);
  const Array2<double>& t = sub.runoff_coefficients;
  ASSERT_EQ(t.lbound(1), 0);
  ASSERT_EQ(t.ubound(1), 3);
  ASSERT_EQ(t.size(2), 4);
  const double expected[4][4] = {
      {5, 10, 20, 100}, {0.1, 0.11, 0.12, 0.13}, {0.2, 0.21, 0.22, 0.23}, {0.3, 0.31, 0.32, 0.33}};
  for (int32_t r = 0; r <= 3; ++r) {
    for (int32_t c = 1; c <= 4; ++c) EXPECT_EQ(t(r, c), expected[r][c - 1]) << r << ", " << c;
  }
  EXPECT_EQ(runoff_coefficient_for_slope(t, 10.0, 2), 0.22);

  std::ofstream(folder.file("gap.txt")) << "2\n4\n1 3\n5 10 20 100\n1 1 1 1\n3 3 3 3\n";
  sub.read_sub_basin_table(folder.file("gap.txt"),
                           static_cast<int32_t>(folder.file("gap.txt").size()));
  for (int32_t c = 1; c <= 4; ++c) EXPECT_EQ(sub.runoff_coefficients(2, c), 0.0);
  // Damaged files stop with the file's name.
  for (const char* text :
       {"0\n4\n", "1\n4\n0\n1 2 3 4\n1 1 1 1\n", "1\n4\n1\n1 2\n", "999999999\n4\n1\n"}) {
    std::ofstream(folder.file("bad.txt")) << text;
    EXPECT_NE(test::stop_message([&] {
                sub.read_sub_basin_table(folder.file("bad.txt"), 999);
              }).find("bad.txt"),
              std::string::npos)
        << text;
  }
  // A bound or a coefficient that is no number stops, naming the row, the column and the value.
  const struct {
    const char* text;
    const char* what;
  } no_numbers[] = {{"1\n4\n1\n1 2 nan 4\n1 1 1 1\n", " : slope bound of column 3 nan"},
                    {"1\n4\n1\n1 2 3 4\n0.5 inf 1 1\n", " : land-use class 1, column 2 inf"},
                    {"2\n4\n2 1\n1 2 3 4\n1 1 1 1\n0.5 0.5 0.5 nan\n",
                     " : land-use class 1, column 4 nan"}};
  for (const auto& c : no_numbers) {
    std::ofstream(folder.file("nan.txt")) << c.text;
    EXPECT_EQ(test::stop_message([&] { sub.read_sub_basin_table(folder.file("nan.txt"), 999); }),
              "Error reading the file " + folder.file("nan.txt") + c.what)
        << c.text;
  }
}

// A blank coefficient (two commas in a row, a leading comma, a null "1*") is no number: it
// stops with the file, the record, the class and the column, and never takes the coefficient
// of the class read before.
TEST(RunoffCoefficients, BlankCoefficientsStopNamingTheClassAndTheColumn) {
  ScratchFolder folder;
  const struct {
    const char* rows;
    const char* message;
  } cases[] = {
      {"0.5 0.5 0.5 0.5\n0.2,,0.2 0.2\n",
       "at record 6, line 6 (the coefficient of land-use class 1, column 2 is blank)"},
      {"0.5 0.5 0.5 0.5\n,0.2 0.2 0.2\n",
       "at record 6, line 6 (the coefficient of land-use class 1, column 1 is blank)"},
      {"0.5 0.5 0.5,,\n0.2 0.2 0.2 0.2\n",
       "at record 5, line 5 (the coefficient of land-use class 2, column 4 is blank)"},
      {"0.5 0.5 0.5 0.5\n0.2 0.2 2*\n",
       "at record 6, line 6 (the coefficient of land-use class 1, column 3 is blank)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    std::ofstream(folder.file("blank.txt")) << "2\n4\n2 1\n1 2 3 4\n" << c.rows;
    SUB_BASIN sub;
    EXPECT_EQ(test::stop_message([&] { sub.read_sub_basin_table(folder.file("blank.txt"), 999); }),
              "Error reading the file " + folder.file("blank.txt") + " " + c.message);
  }
}

struct Froude : ::testing::Test {
  DRAINAGE_BASIN basin;
  SUB_BASIN sub;
  NODE_2D_FD_BASIN outlet;
  void SetUp() override {
    basin.parameters.init_parameter_groups();
    sub.basin = &basin;
    outlet.values = Array1<double>(10);
    outlet.values(2) = 0.04;
    outlet.values(5) = 1000.0;
    sub.outlet = &outlet;
    sub.min_slope_river = 0.01;
    sub.max_slope_river = 0.04;
    sub.low_slope_river = 0.01;
    sub.high_slope_river = 0.09;
  }
  void set(const std::string& key, const std::string& value,
           const std::string& group = "Froude parameters") {
    basin.parameters.add_group(group);
    basin.parameters.add_parameter_to_group(value, key, "", group);
  }
};

TEST_F(Froude, DefaultsWithoutTheGroupKeepTheSlopeChoice) {
  sub.percentile_slopes = true;
  sub.froude_min_river = 7.0;
  sub.read_froude_and_runoff_parameters();
  EXPECT_EQ(sub.froude_min_river, 0.1);
  EXPECT_EQ(sub.froude_max_river, 2.0);
  EXPECT_EQ(sub.froude_min_basin, 2.0);
  EXPECT_EQ(sub.froude_max_basin, 20.0);
  EXPECT_EQ(sub.discharge, 100.0);
  EXPECT_TRUE(sub.percentile_slopes);
  EXPECT_EQ(sub.runoff_coefficients(1, 1), 0.4);
}

TEST_F(Froude, TypeOfSlopesAndImposedValues) {
  set("Froude min (river)", "1.0");
  set("Froude max (river)", "3.0");
  // "Type of slopes" 3 reads as 1: the outlet's slope is the range's maximum, u = 1.
  set("Type of slopes", "3");
  sub.read_froude_and_runoff_parameters();
  EXPECT_FALSE(sub.percentile_slopes);
  EXPECT_DOUBLE_EQ(sub.froude_outlet, 3.0);
  // Imposed values win over the file.
  sub.read_froude_and_runoff_parameters(std::nullopt, 5.0);
  EXPECT_DOUBLE_EQ(sub.froude_outlet, 5.0);
  // Percentiles 0.01 and 0.09: u = (0.2 - 0.1) / (0.3 - 0.1) = 0.5.
  Froude::set("Type of slopes", "2");
  DRAINAGE_BASIN other;
  other.parameters.init_parameter_groups();
  for (auto [k, v] : {std::pair{"Froude min (river)", "1.0"},
                      {"Froude max (river)", "3.0"},
                      {"Type of slopes", "2"}}) {
    other.parameters.add_group("Froude parameters");
    other.parameters.add_parameter_to_group(v, k, "", "Froude parameters");
  }
  sub.basin = &other;
  sub.read_froude_and_runoff_parameters();
  EXPECT_TRUE(sub.percentile_slopes);
  EXPECT_NEAR(sub.froude_outlet, 2.0, 1e-12);
  // An outlet slope above the range gives more than the maximum Froude number.
  outlet.values(2) = 0.16;
  sub.read_froude_and_runoff_parameters();
  EXPECT_GT(sub.froude_outlet, 3.0);
}

TEST_F(Froude, OutletDepthOfTheReferenceDischarge) {
  outlet.values(2) = 0.01;
  sub.read_froude_and_runoff_parameters(1.0, 1.0);
  EXPECT_DOUBLE_EQ(sub.froude_outlet, 1.0);
  // (100 / (sqrt(9.81) 0.8))^(2/3) / 1000^(1/3)
  EXPECT_NEAR(sub.depth_coefficient, 1.1678, 5e-5);
  EXPECT_NEAR(sub.depth_coefficient, std::pow(100.0 / (std::sqrt(9.81) * 0.8), 2.0 / 3.0) / 10.0,
              1e-12);
}

TEST_F(Froude, RunoffTableFromTheParameterFileAndSpeedChoice3) {
  ScratchFolder folder;
  std::ofstream(folder.file("t.txt")) << "1\n4\n1\n4 8 16 100\n0.9 0.8 0.7 0.6\n";
  basin.directory = folder.dir();
  set("Directory", ".", "Runoff coeffs");
  set("Filename", "t.txt", "Runoff coeffs");
  sub.read_froude_and_runoff_parameters();
  EXPECT_EQ(sub.runoff_coefficients(1, 1), 0.9);
  EXPECT_EQ(sub.runoff_coefficients.ubound(1), 1);

  DRAINAGE_BASIN none;
  none.parameters.init_parameter_groups();
  none.parameters.add_group("Runoff coeffs");
  none.parameters.add_parameter_to_group(folder.dir() + "missing", "Directory", "",
                                         "Runoff coeffs");
  sub.basin = &none;
  ConsoleCapture console;
  EXPECT_EQ(test::stop_message([&] { sub.read_froude_and_runoff_parameters(); }),
            "Procedure aborted!");
  EXPECT_NE(console.text().find("ERROR : in the definition of the directory for Runoff coeffs!"),
            std::string::npos);

  DRAINAGE_BASIN plain;
  plain.parameters.init_parameter_groups();
  sub.basin = &plain;
  sub.velocity_mode = 3;
  set_library_variant(LibraryVariant::nolt_hydrology);
  sub.read_froude_and_runoff_parameters();
  const double speeds[7][4] = {{4, 8, 16, 100},
                               {0.03, 0.04, 0.05, 0.06},
                               {0.045, 0.055, 0.065, 0.075},
                               {0.063, 0.073, 0.093, 0.103},
                               {0.17, 0.18, 0.19, 0.2},
                               {0.2, 0.2, 0.2, 0.2},
                               {1, 1, 1, 1}};
  for (int32_t r = 0; r <= 6; ++r) {
    for (int32_t c = 1; c <= 4; ++c) EXPECT_EQ(sub.runoff_coefficients(r, c), speeds[r][c - 1]);
  }
  set_library_variant(LibraryVariant::nolt_tools);
  sub.read_froude_and_runoff_parameters();
  EXPECT_EQ(sub.runoff_coefficients(1, 1), 0.4);
  set_library_variant(LibraryVariant::unset);
}

TEST(RunoffCoefficients, NodeCoefficientsAndMaps) {
  ConsoleCapture quiet;
  ScratchFolder folder;
  DRAINAGE_BASIN basin;
  basin.set_simulation_paths(folder.dir(), "rc");
  test::route_by_map(basin, {"DD", "R."}, 10.0);
  SUB_BASIN sub;
  sub.delimit_outlet_catchment(*node_at(basin, 3, 2), 2.5e-4, basin);
  ASSERT_EQ(sub.river_nodes.count, 1);
  ASSERT_EQ(sub.basin_nodes.count, 3);
  sub.runoff_coefficients = default_runoff_coefficients();
  const auto land = [&](int32_t i, int32_t j, std::vector<double> areas, double slope) {
    NODE_2D_FD_BASIN& n = *node_at(basin, i, j);
    n.extras().landuse_areas = Array1<double>(static_cast<int32_t>(areas.size()));
    for (size_t k = 0; k < areas.size(); ++k)
      n.extras().landuse_areas(static_cast<int32_t>(k) + 1) = areas[k];
    n.values(2) = slope;
  };
  // Half class 2, half class 5 at 2 %; wholly class 1 at 5 %; none; the river at 20 %.
  land(2, 3, {0, 50, 0, 0, 50}, 0.02);
  land(3, 3, {100, 0, 0, 0, 0}, 0.05);
  land(2, 2, {0, 0, 0, 0, 0}, 0.01);
  land(3, 2, {100, 0, 0, 0, 0}, 0.2);
  sub.compute_runoff_coefficients();
  EXPECT_NEAR(node_at(basin, 2, 3)->values(10), 0.55, 1e-15);
  EXPECT_EQ(node_at(basin, 3, 3)->values(10), 0.5);
  EXPECT_EQ(node_at(basin, 2, 2)->values(10), 0.0);
  EXPECT_EQ(node_at(basin, 3, 2)->values(10), 0.6);
  sub.write_slope_map();
  NOLT_REAL_2D coeff, slope;
  coeff.read_array(folder.file("rc.coeff"));
  slope.read_array(folder.file("rc.slope"));
  EXPECT_EQ(coeff.values(2, 3), 0.55f);
  EXPECT_EQ(coeff.values(3, 2), 0.6f);
  EXPECT_EQ(coeff.values(1, 1), 0.0f);
  EXPECT_EQ(slope.values(3, 3), 0.05f);

  // A table without the row of class 5, which (2, 3) holds.
  Array2<double> short_table(Range{0, 3}, Range{1, 4});
  for (int32_t r = 0; r <= 3; ++r) {
    for (int32_t c = 1; c <= 4; ++c) short_table(r, c) = sub.runoff_coefficients(r, c);
  }
  sub.runoff_coefficients = short_table;
  EXPECT_NE(
      test::stop_message([&] { sub.compute_basin_runoff_coefficients(); }).find("Land-use class 5"),
      std::string::npos);

  // A table file of 3 slope classes reads, and its first use stops naming the file and the
  // count; a table built in memory stops with the count alone.
  const std::string three = folder.file("three.txt");
  std::ofstream(three) << "5\n3\n1 2 3 4 5\n4 8 100\n"
                          "1 1 1\n1 1 1\n1 1 1\n1 1 1\n1 1 1\n";
  sub.read_sub_basin_table(three, static_cast<int32_t>(three.size()));
  EXPECT_EQ(test::stop_message([&] { sub.compute_basin_runoff_coefficients(); }),
            "The runoff-coefficient table has fewer than 4 slope classes, 3 given in the file " +
                three);
  const Array2<double>& table = sub.runoff_coefficients;
  EXPECT_EQ(test::stop_message([&] { runoff_coefficient_for_slope(table, 5.0, 1); }),
            "The runoff-coefficient table has fewer than 4 slope classes, 3 given");
}

}  // namespace
}  // namespace nolt
