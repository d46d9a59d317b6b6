#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "hydrology/basin/subbasin/subbasin_test_support.hpp"

namespace nolt {
namespace {

using namespace test::valley;

// A sub-basin that notes each step of the sequence before doing it.
class RECORDING_SUB_BASIN : public SUB_BASIN {
 public:
  std::vector<std::string> steps;

  void sort_stations_by_kind(const STATIONS& s) override {
    steps.emplace_back("sort_stations_by_kind");
    SUB_BASIN::sort_stations_by_kind(s);
  }
  void find_local_outlets() override {
    steps.emplace_back("find_local_outlets");
    SUB_BASIN::find_local_outlets();
  }
  void determine_river_reaches() override {
    steps.emplace_back("determine_river_reaches");
    SUB_BASIN::determine_river_reaches();
  }
  void compute_min_max_slopes() override {
    steps.emplace_back("compute_min_max_slopes");
    SUB_BASIN::compute_min_max_slopes();
  }
  void read_froude_and_runoff_parameters(std::optional<double> a, std::optional<double> b,
                                         std::optional<double> c, std::optional<double> d,
                                         std::optional<double> e) override {
    // The sequence gives none of the optional values.
    steps.emplace_back(a || b || c || d || e ? "read_froude_and_runoff_parameters(values)"
                                             : "read_froude_and_runoff_parameters");
    SUB_BASIN::read_froude_and_runoff_parameters(a, b, c, d, e);
  }
  void write_sub_basin_node_characteristics() override {
    steps.emplace_back("write_sub_basin_node_characteristics");
    SUB_BASIN::write_sub_basin_node_characteristics();
  }
  void treat_landuse() override {
    steps.emplace_back("treat_landuse");
    SUB_BASIN::treat_landuse();
  }
  void compute_runoff_coefficients() override {
    steps.emplace_back("compute_runoff_coefficients");
    SUB_BASIN::compute_runoff_coefficients();
  }
  void write_slope_map() override {
    steps.emplace_back("write_slope_map");
    SUB_BASIN::write_slope_map();
  }
  void write_sub_basin_characteristics() override {
    steps.emplace_back("write_sub_basin_characteristics");
    SUB_BASIN::write_sub_basin_characteristics();
  }
  void compute_time_delays_and_sort_rivers(bool run, int32_t soil,
                                           std::optional<bool> map) override {
    steps.emplace_back("compute_time_delays_and_sort_rivers(" + std::to_string(run) + ", " +
                       std::to_string(soil) + ")");
    SUB_BASIN::compute_time_delays_and_sort_rivers(run, soil, map);
  }
  void build_unit_hydrographs(std::optional<bool> print,
                              std::optional<std::string_view> directory) override {
    steps.emplace_back(print || directory ? "build_unit_hydrographs(values)" : "build_unit_hydrographs");
    SUB_BASIN::build_unit_hydrographs(print, directory);
  }
};

// The valley of the sub-basin tests, with a recording sub-basin of its outlet.
struct RecordedValley {
  test::ScratchFolder folder;
  DRAINAGE_BASIN basin;
  RECORDING_SUB_BASIN sub;
  STATIONS none;

  RecordedValley() {
    basin.set_simulation_paths(folder.dir(), "valley");
    basin.data_directory = folder.dir();
    basin.unit_hydrograph_directory = folder.dir();
    basin.base_name = folder.file("valley");
    test::make_basin(
        basin, valley_nx, valley_ny, valley_cell,
        [](int32_t i, int32_t j) { return test::inner_cells(i, j, valley_nx, valley_ny); },
        [](int32_t i, int32_t j) {
          return 0.01 * valley_cell * j + 0.05 * valley_cell * std::abs(i - valley_c);
        });
    test::route_by_dem(basin);
    sub.delimit_outlet_catchment(*test::node_at(basin, valley_c, 3),
                                 (valley_w + 0.5) * valley_cell_area, basin);
    sub.file_prefix = folder.file("sb");
    sub.time_step = 60;
    sub.velocity_mode = 3;
  }
};

const std::vector<std::string> sequence = {"sort_stations_by_kind",
                                           "find_local_outlets",
                                           "determine_river_reaches",
                                           "compute_min_max_slopes",
                                           "read_froude_and_runoff_parameters",
                                           "write_sub_basin_node_characteristics",
                                           "treat_landuse",
                                           "compute_runoff_coefficients",
                                           "write_slope_map",
                                           "write_sub_basin_characteristics",
                                           "compute_time_delays_and_sort_rivers(0, 0)",
                                           "build_unit_hydrographs"};

TEST(PreprocessingSequence, TwelveStepsWithLandUse) {
  RecordedValley v;
  // Every cell of the valley in land-use class 1 (forest).
  std::ofstream(v.folder.file("Landuse_index_transform.txt")) << "1 1\n7 1\n";
  NOLT_REAL_2D raster;
  raster.init_from_header_real_2d(
      test::grid_header(valley_nx, valley_ny, valley_cell, valley_cell, 0.0, 0.0));
  raster.values.fill(7.0f);
  raster.write_array_within_size(v.folder.file("Occup_sol.flt"));
  ConsoleCapture console;
  v.sub.preprocess_sub_basin(v.none);
  EXPECT_EQ(v.sub.steps, sequence);
  EXPECT_TRUE(v.sub.landuse_mapping_read);
  // Forest at 5 % (the hillsides) flows at 0.20 m/s, the channel at 1 % at 0.55 m/s: the
  // outer hillside cell of the top row is 8 channel cells and 4 hillside cells from the end.
  const double top = 8 * valley_cell / 0.55 + 4 * valley_cell / 0.20;
  EXPECT_NEAR(test::node_at(v.basin, valley_c + valley_w, valley_rows + 1)->values(7), top, 1e-9);
  EXPECT_GT(test::node_at(v.basin, valley_c, 3)->values(10), 0.0);
  EXPECT_TRUE(std::filesystem::exists(v.folder.file("unit_hydro.hdr")));
  EXPECT_TRUE(std::filesystem::exists(v.folder.file("sb.ctime")));
  EXPECT_GT(v.sub.max_useful_rain, 0);
  EXPECT_NE(console.text().find(" Pluie utile max"), std::string::npos);
}

TEST(PreprocessingSequence, WithoutLandUseTheRunoffCoefficientsAreSkipped) {
  RecordedValley v;
  ConsoleCapture console;
  v.sub.preprocess_sub_basin(v.none);
  std::vector<std::string> expected = sequence;
  expected.erase(expected.begin() + 7);
  EXPECT_EQ(v.sub.steps, expected);
  EXPECT_FALSE(v.sub.landuse_mapping_read);
  // Without land use every hillside cell flows at 1 m/s; the unit hydrographs are still built.
  const double top = 8 * valley_cell / 0.55 + 4 * valley_cell / 1.0;
  EXPECT_NEAR(test::node_at(v.basin, valley_c + valley_w, valley_rows + 1)->values(7), top, 1e-9);
  EXPECT_TRUE(std::filesystem::exists(v.folder.file("unit_hydro.hdr")));
  EXPECT_GT(test::node_at(v.basin, valley_c, 3)->extras().upstream_unit_hydrograph_1->nb_ordinates, 0);
}

}  // namespace
}  // namespace nolt
