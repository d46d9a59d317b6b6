#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "hydrology/basin/subbasin/subbasin_test_support.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using namespace test::valley;

using Table = std::vector<std::vector<double>>;

// The data lines of a sweep table, its header checked.
Table read_table(const std::string& name) {
  std::ifstream in(name);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line,
            "Froude max basin\tFroude min basin\tFroude max river\tFroude min river\tQref\t"
            "t P1 [sec]\tt P2 [sec]\tt P3 [sec]\tt P4 [sec]\tt P5 [sec]");
  Table rows;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<double> row;
    std::string field;
    while (std::getline(fields, field, '\t')) {
      EXPECT_EQ(field.size(), 22u) << field;
      row.push_back(std::stod(field));
    }
    EXPECT_EQ(row.size(), 10u);
    rows.push_back(row);
  }
  return rows;
}

// The valley of the sub-basin tests, its channel curved, as the distributed model's drainage
// basin and its first sub-basin; the control points on its channel and hillsides, the last one on
// no node.
struct Sweep {
  Sweep() {
    auto basin = std::make_unique<DRAINAGE_BASIN>();
    basin->set_simulation_paths("./", "valley");
    basin->data_directory = "./";
    basin->unit_hydrograph_directory = "./";
    basin->base_name = "./valley";
    test::make_basin(
        *basin, valley_nx, valley_ny, valley_cell,
        [](int32_t i, int32_t j) { return test::inner_cells(i, j, valley_nx, valley_ny); },
        [](int32_t i, int32_t j) {
          // The channel steepens upstream (1.1 % to 2 %), so that its slopes have a range.
          return 0.01 * valley_cell * j * (1.0 + 0.05 * j) +
                 0.05 * valley_cell * std::abs(i - valley_c);
        });
    test::route_by_dem(*basin);
    auto sub = std::make_unique<SUB_BASIN>();
    sub->delimit_outlet_catchment(*test::node_at(*basin, valley_c, 3),
                                  (valley_w + 0.5) * valley_cell_area, *basin);
    sub->file_prefix = "./sb";
    sub->time_step = 60;
    sub->velocity_mode = 1;  // the Froude relations
    sub->find_local_outlets();
    sub->determine_river_reaches();
    sub->compute_min_max_slopes();
    sub->compute_sub_basin_area();
    d.drainage_basin = std::move(basin);
    d.basin_sub_basins.allocate(1);
    d.basin_sub_basins(1) = std::move(sub);
    d.froude_control_points = {
        {{valley_c, 10}, {valley_c, 6}, {valley_c + 3, 8}, {valley_c - 4, 5}, {1, 1}}};
    d.characteristic_maps_directory = "./Characteristic_maps";
    std::filesystem::create_directories(d.characteristic_maps_directory);
    ConsoleCapture quiet;
    d.sweep_froude_parameters();
    min_river = read_table("Characteristic_maps/Froude_min_riv_0_01_1.txt");
    max_river = read_table("Characteristic_maps/Froude_max_riv_1_3.txt");
    qref = read_table("Characteristic_maps/Froude_qref_40_400.txt");
  }
  // The travel times at the control points after the delays at these five values.
  std::vector<double> delays_at(double min_river, double max_river, double min_basin,
                                double max_basin, double discharge) {
    ConsoleCapture quiet;
    SUB_BASIN& sub = *d.basin_sub_basins(1);
    sub.read_froude_and_runoff_parameters(min_river, max_river, min_basin, max_basin, discharge);
    sub.compute_time_delays_and_sort_rivers(false, 0);
    std::vector<double> t;
    for (const auto& [i, j] : d.froude_control_points) {
      const NODE_2D_FD_BASIN* n = test::node_at(*d.drainage_basin, i, j);
      t.push_back(n != nullptr ? n->values(7) : 0.0);
    }
    return t;
  }
  DISTRIBUTED_HYDRO_MODEL d;
  Table min_river, max_river, qref;
};

// The 732 rows are computed once for the three tests.
Sweep& sweep() {
  static Sweep s;
  return s;
}

TEST(FroudeSweep, ThreeTablesOverTheirRangesWithTheBaseValues) {
  const Table& min_river = sweep().min_river;
  const Table& max_river = sweep().max_river;
  const Table& qref = sweep().qref;
  ASSERT_EQ(min_river.size(), 100u);
  ASSERT_EQ(max_river.size(), 271u);
  ASSERT_EQ(qref.size(), 361u);
  // Columns: max basin, min basin, max river, min river, Qref.
  EXPECT_EQ(min_river[0][3], 0.01);
  EXPECT_EQ(min_river[98][3], 0.9900000000000007);  // the rounding of repeated additions
  for (const auto& row : min_river) {
    EXPECT_EQ(row[0], 25.0);
    EXPECT_EQ(row[1], 0.5);
    EXPECT_EQ(row[2], 0.6);
    EXPECT_EQ(row[4], 200.0);
  }
  EXPECT_TRUE(test::close(max_river[0][2], 0.3, 1e-15, 0.0));
  EXPECT_TRUE(test::close(max_river[270][2], 3.0, 1e-12, 0.0));
  EXPECT_EQ(max_river[5][3], 0.23);
  EXPECT_EQ(qref[0][4], 40.0);
  EXPECT_EQ(qref[360][4], 400.0);
  // The point without a node keeps 0 in every line.
  for (const Table* t : {&min_river, &max_river, &qref}) {
    for (const auto& row : *t) EXPECT_EQ(row[9], 0.0);
  }
}

TEST(FroudeSweep, TravelTimesFallAsTheReferenceDischargeRises) {
  const Table& qref = sweep().qref;
  for (int32_t c = 5; c <= 8; ++c) {
    EXPECT_GT(qref[0][c], 0.0) << c << " " << qref[0][c];
    for (size_t r = 1; r < qref.size(); ++r) EXPECT_LE(qref[r][c], qref[r - 1][c]) << c << " " << r;
    EXPECT_LT(qref[360][c], qref[0][c]) << c;
  }
  // Velocities grow as the cube root of the discharge while no Froude limit binds: from 50 to
  // 400 m³/s (rows 11 and 361) the channel's travel time halves.
  EXPECT_TRUE(test::close(qref[10][5] / qref[360][5], 2.0, 0.0, 1e-9))
      << qref[10][5] << " " << qref[360][5];
}

TEST(FroudeSweep, ARowIsTheTimeDelaysAtItsFiveValues) {
  Sweep& s = sweep();
  const Table& qref = s.qref;
  const Table& max_river = s.max_river;
  for (const std::vector<double>* row : {&qref[83], &max_river[40]}) {
    const std::vector<double> t =
        s.delays_at((*row)[3], (*row)[2], (*row)[1], (*row)[0], (*row)[4]);
    for (size_t c = 0; c < 5; ++c) {
      EXPECT_TRUE(test::close((*row)[5 + c], t[c], 0.0, 1e-14)) << c;
    }
  }
}

}  // namespace
}  // namespace nolt
