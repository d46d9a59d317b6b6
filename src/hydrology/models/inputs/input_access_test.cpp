#include "hydrology/models/inputs/input_access.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/inputs/input_files.hpp"
#include "hydrology/models/inputs/inputs_test_support.hpp"
#include "hydrology/models/distributed/distributed_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::read_text;
using test::write_rectangle_zones;
using test::write_series;
using test::write_text;

// The model directory "./" holds "Whole_basin" and one sub-basin of 4 x 3 cells of 10 m whose
// extent holds 1 in columns 1 and 2, 2 in column 3 and 0 in column 4.
struct Access {
  HYDRO_MODEL parent;  // the distributed model: only its directory is read
  HYDRO_MODEL m;
  explicit Access(LibraryVariant v = LibraryVariant::nolt_hydrology) : scope(v) {
    parent.directory = "./";
    std::filesystem::create_directories("Whole_basin");
    test::make_input_sub_basin(m, 1, 4, 3, 10.0, 0.0, 0.0, [](int32_t i, int32_t) {
      return i <= 2 ? 1.0f : i == 3 ? 2.0f : 0.0f;
    });
    m.parent_model = &parent;
    INTERVAL all;
    all.begin.seconds_since_1970 = 0;
    all.end.seconds_since_1970 = 36000;
    m.simulation_intervals.add_interval(all);
  }
  VariantScope scope;
};

TEST(SubbasinInputAccess, MaskAndAreaCountCellsOfAtLeastTheNumber) {
  Access a;
  write_text("Subbasin_1/simul_rain_access.infil", "0\n");
  write_text("Subbasin_1/simul_evap_access.infil", "0\n");
  write_rectangle_zones("Subbasin_1/simul_geom.vec", {});
  a.m.install_input_updaters_hydro_model(2);
  a.m.prepare_input_access_hydro_model();
  // Columns 1 to 3 (values 1, 1, 2): 9 cells of 100 m².
  EXPECT_EQ(a.m.subbasin_area, 900.0);
  for (int32_t j = 1; j <= 3; ++j) {
    for (int32_t i = 1; i <= 4; ++i) EXPECT_EQ(a.m.nap_storage(i, j, 1), i <= 3 ? 1 : 0) << i;
  }
  // An access file of count 0: no zone, the field stays 0.
  ASSERT_EQ(a.m.rain_zone_sets.size(), 1);
  EXPECT_EQ(a.m.rain_zone_sets(1)->nb_zones, 0);
  a.m.current_time = 0.0;
  a.m.rain_updater(a.m);
  for (const double v : a.m.rain_grid) EXPECT_EQ(v, 0.0);
}

TEST(SubbasinInputAccess, SeriesZonesFillTheCellsOfTheirPolygons) {
  Access a;
  // Zone 12 covers columns 1-2, zone 7 columns 3-4; a path with a blank reads whole.
  std::filesystem::create_directories("Whole_basin/with blank");
  write_series("Whole_basin/12rain.hyeto", {{0.0, 2e-6}, {36000.0, 2e-6}});
  write_series("Whole_basin/with blank/7rain.hyeto", {{0.0, 5e-7}, {36000.0, 5e-7}});
  write_series("Whole_basin/12evap.hyeto", {{0.0, 1e-8}, {36000.0, 1e-8}});
  write_text("Whole_basin/7evap.hyeto", "0\n");
  write_text(
      "Subbasin_1/simul_rain_access.infil",
      "       2\n\"../Whole_basin/12rain.hyeto\"\n\"../Whole_basin/with blank/7rain.hyeto\"\n");
  write_text("Subbasin_1/simul_evap_access.infil",
             "       2\n\"../Whole_basin/12evap.hyeto\"\n\"../Whole_basin/7evap.hyeto\"\n");
  write_rectangle_zones("Subbasin_1/simul_geom.vec", {{0, 0, 20, 30}, {20, 0, 40, 30}});
  a.m.install_input_updaters_hydro_model(3);
  a.m.prepare_input_access_hydro_model();
  a.m.current_time = 3600.0;
  a.m.rain_updater(a.m);
  a.m.evaporation_updater(a.m);
  // Column 4 lies outside the sub-basin (its mask): no zone reaches it.
  for (int32_t j = 1; j <= 3; ++j) {
    for (int32_t i = 1; i <= 4; ++i) {
      EXPECT_TRUE(test::close(a.m.rain_grid(i, j), i <= 2 ? 2e-6 : i == 3 ? 5e-7 : 0.0, 0.0,
                              1e-12)) << i;
      // The design storm's "0" file: a zone with an empty series adds nothing.
      EXPECT_TRUE(test::close(a.m.evaporation_grid(i, j), i <= 2 ? 1e-8 : 0.0, 0.0, 1e-12)) << i;
    }
  }
}

TEST(SubbasinInputAccess, ScenarioReaderKeepsTheNumbersMetInTheIntervals) {
  Access a;
  a.m.simulation_intervals.reset_list_of_intervals();
  for (const auto& [b, e] : {std::pair{0, 3600}, {10800, 14400}, {18000, 18000}}) {
    INTERVAL in;
    in.begin.seconds_since_1970 = b;
    in.end.seconds_since_1970 = e;
    a.m.simulation_intervals.add_interval(in);
  }
  write_text("Whole_basin/unique.txt", "              3\n2 6\n12\n");
  // Lines at 0 and 3600 in interval 1; 7200 moves to interval 2 but is before its start; 10800
  // and 14400 in interval 2; 18000 in interval 3; 21600 ends the scan.
  write_text("Whole_basin/scenarios.txt",
             "              7\n0 2\n3600 2\n7200 3\n10800 1\n14400 2\n18000 3\n21600 3\n");
  for (const std::string g : {"2", "12"}) {
    write_text("Subbasin_1/simul_rain_access_" + g + ".infil", "0\n");
    write_rectangle_zones("Subbasin_1/simul_rain_geom_" + g + ".vec", {});
  }
  // Only the second id's files hold a zone: the first number met (2) reads them.
  write_series("Whole_basin/12rain.hyeto", {{0.0, 2e-6}, {36000.0, 2e-6}});
  write_text("Subbasin_1/simul_rain_access_6.infil", "       1\n\"../Whole_basin/12rain.hyeto\"\n");
  write_rectangle_zones("Subbasin_1/simul_rain_geom_6.vec", {{0, 0, 40, 30}});
  a.m.install_input_updaters_hydro_model(4);
  for (const LibraryVariant v : {LibraryVariant::nolt_hydrology, LibraryVariant::nolt_tools}) {
    VariantScope scope(v);
    a.m.prepare_input_access_hydro_model();
    ASSERT_EQ(a.m.record_codes.count, 3);
    EXPECT_EQ(a.m.record_codes.values(1), 2);
    EXPECT_EQ(a.m.record_codes.values(2), 1);
    EXPECT_EQ(a.m.record_codes.values(3), 3);
    ASSERT_EQ(a.m.rain_zone_sets.size(), 3);
    ASSERT_EQ(a.m.rain_zone_sets(1)->nb_zones, 1);
    EXPECT_EQ(a.m.rain_zone_sets(2)->nb_zones, 0);
    EXPECT_EQ(a.m.rain_zone_sets(3)->nb_zones, 0);
    // Nolt_tools averages the gauge scenarios' zones over one second.
    if (v == LibraryVariant::nolt_tools) {
      EXPECT_EQ(a.m.rain_zone_sets(1)->zone(1).averaging_window, 1.0);
    }
    ASSERT_EQ(a.m.step_record_codes.size(), 7);
    EXPECT_EQ(a.m.step_record_codes(3), 3);
  }
}

TEST(SubbasinInputAccess, ScenarioLinesAfterTheOnlyIntervalGiveNoZoneSet) {
  Access a;
  a.m.simulation_intervals.reset_list_of_intervals();
  INTERVAL in;
  in.begin.seconds_since_1970 = 0;
  in.end.seconds_since_1970 = 100;
  a.m.simulation_intervals.add_interval(in);
  write_text("Whole_basin/unique.txt", "              1\n2\n");
  write_text("Whole_basin/scenarios.txt", "              2\n3600 1\n7200 1\n");
  a.m.install_input_updaters_hydro_model(4);
  a.m.prepare_input_access_hydro_model();
  EXPECT_EQ(a.m.record_codes.count, 0);
  EXPECT_EQ(a.m.rain_zone_sets.size(), 0);
}

// Custom zoned rain beside the per-timestamp evaporation (4): the reader takes the rain zones
// and looks for no evaporation access of its own (the gauge preparation writes rain files only).
TEST(SubbasinInputAccess, PerTimestampEvaporationReadsNoEvaporationZones) {
  Access a;
  write_series("Whole_basin/12rain.hyeto", {{0.0, 2e-6}, {36000.0, 2e-6}});
  write_text("Subbasin_1/simul_rain_access.infil", "       1\n\"../Whole_basin/12rain.hyeto\"\n");
  write_rectangle_zones("Subbasin_1/simul_geom.vec", {{0, 0, 40, 30}});
  a.m.install_input_updaters_hydro_model(0, 6, 4);
  a.m.prepare_input_access_hydro_model();
  ASSERT_EQ(a.m.rain_zone_sets.size(), 1);
  EXPECT_EQ(a.m.rain_zone_sets(1)->nb_zones, 1);
  EXPECT_EQ(a.m.evaporation_zone_sets.size(), 0);
}

TEST(SubbasinInputAccess, ReaderFaultsStopWithTheFileName) {
  Access a;
  a.m.install_input_updaters_hydro_model(4);
  EXPECT_NE(test::stop_text([&] { a.m.prepare_input_access_hydro_model(); }).find("unique.txt"),
            std::string::npos);
  write_text("Whole_basin/unique.txt", "              1\n2\n");
  // A count the file cannot hold stops before anything is sized from it.
  write_text("Whole_basin/scenarios.txt", "      999999999\n0 1\n");
  EXPECT_NE(test::stop_text([&] { a.m.prepare_input_access_hydro_model(); }).find("scenarios.txt"),
            std::string::npos);
  // A scenario number that is no line of "unique.txt".
  write_text("Whole_basin/scenarios.txt", "              1\n0 4\n");
  EXPECT_NE(test::stop_text([&] { a.m.prepare_input_access_hydro_model(); }).find("unique.txt"),
            std::string::npos);
}

TEST(SubbasinInputAccess, HydrologyReaderTakesTheOwnGeometriesOfZonedSources) {
  Access a;
  write_series("Whole_basin/1rain.hyeto", {{0.0, 1e-6}, {36000.0, 1e-6}});
  write_series("Whole_basin/1evap.hyeto", {{0.0, 3e-8}, {36000.0, 3e-8}});
  write_text("Subbasin_1/simul_rain_access.infil", "       1\n\"../Whole_basin/1rain.hyeto\"\n");
  write_text("Subbasin_1/simul_evap_access.infil", "       1\n\"../Whole_basin/1evap.hyeto\"\n");
  // The common geometry covers column 1, the rain geometry column 3.
  write_rectangle_zones("Subbasin_1/simul_geom.vec", {{0, 0, 10, 30}});
  write_rectangle_zones("Subbasin_1/simul_rain_geom.vec", {{20, 0, 30, 30}});
  struct CASE {
    bool own_evaporation;  // "_evap_geom.vec" covers column 2
    int32_t evaporated_column;
  };
  for (const CASE& c : {CASE{false, 1}, CASE{true, 2}}) {
    if (c.own_evaporation) write_rectangle_zones("Subbasin_1/simul_evap_geom.vec", {{10, 0, 20, 30}});
    a.m.install_input_updaters_hydro_model(0, 6, 6);
    a.m.prepare_input_access_hydro_model();
    ASSERT_EQ(a.m.evaporation_zone_sets.size(), 1);
    a.m.current_time = 0.0;
    HYDRO_MODEL::update_rain_input_hydro_model(a.m);
    HYDRO_MODEL::update_evaporation_input_hydro_model(a.m);
    for (int32_t i = 1; i <= 3; ++i) {
      EXPECT_TRUE(test::close(a.m.rain_grid(i, 1), i == 3 ? 1e-6 : 0.0, 0.0, 1e-12)) << i;
      EXPECT_TRUE(test::close(a.m.evaporation_grid(i, 1), i == c.evaporated_column ? 3e-8 : 0.0,
                              0.0, 1e-12))
          << i << " " << c.own_evaporation;
    }
  }
  // An evaporation code the set-up does not know leaves its source at 0: its zones take the
  // geometry of the rain, here the rain's own polygons (column 3).
  {
    Access other;
    other.m.install_input_updaters_hydro_model(0, 6, 3);
    ASSERT_EQ(other.m.evaporation_source, 0);
    other.m.prepare_input_access_hydro_model();
    ASSERT_EQ(other.m.evaporation_zone_sets.size(), 1);
    other.m.current_time = 0.0;
    HYDRO_MODEL::update_evaporation_input_hydro_model(other.m);
    for (int32_t i = 1; i <= 3; ++i) {
      EXPECT_TRUE(test::close(other.m.evaporation_grid(i, 1), i == 3 ? 3e-8 : 0.0, 0.0, 1e-12))
          << i;
    }
  }
  // Evaporation -1: no evaporation zone set is read.
  HYDRO_MODEL b;
  test::make_input_sub_basin(b, 1, 4, 3, 10.0, 0.0, 0.0, [](int32_t, int32_t) { return 1.0f; });
  b.install_input_updaters_hydro_model(0, 6, -1);
  b.prepare_input_access_hydro_model();
  EXPECT_EQ(b.evaporation_zone_sets.size(), 0);
}

}  // namespace
}  // namespace nolt
