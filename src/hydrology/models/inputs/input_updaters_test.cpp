#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/inputs/inputs_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// A sub-basin of 2 x 1 cells of 10 m with gauge scenarios 1 to 5: the zone of scenario u
// covers both cells with the constant rate u * 1e-6 m/s, except scenario 5, whose zone covers
// the first cell only with 5e-6. The step codes are set by each test.
struct Scenarios {
  explicit Scenarios(LibraryVariant v, std::vector<int32_t> codes, double f = 0.0) : scope(v) {
    parent.directory = "./";
    std::filesystem::create_directories("Whole_basin");
    test::make_input_sub_basin(m, 1, 2, 1, 10.0, 0.0, 0.0, [](int32_t, int32_t) { return 1.0f; });
    m.parent_model = &parent;
    m.rain_relative_position = f;
    INTERVAL all;
    all.begin.seconds_since_1970 = 0;
    all.end.seconds_since_1970 = 36000;
    m.simulation_intervals.add_interval(all);
    std::string unique = "              5\n";
    std::string scenarios = "              5\n";
    for (int32_t u = 1; u <= 5; ++u) {
      const std::string g = std::to_string(100 + u);
      unique += g + "\n";
      scenarios += std::to_string((u - 1) * 3600) + " " + std::to_string(u) + "\n";
      test::write_series("Whole_basin/" + g + "rain.hyeto", {{0.0, u * 1e-6}, {36000.0, u * 1e-6}});
      test::write_text("Subbasin_1/simul_rain_access_" + g + ".infil",
                       "       1\n\"../Whole_basin/" + g + "rain.hyeto\"\n");
      test::write_rectangle_zones("Subbasin_1/simul_rain_geom_" + g + ".vec",
                                  {{0, 0, u == 5 ? 10.0 : 20.0, 10}});
    }
    test::write_text("Whole_basin/unique.txt", unique);
    test::write_text("Whole_basin/scenarios.txt", scenarios);
    m.install_input_updaters_hydro_model(4);
    m.prepare_input_access_hydro_model();
    m.step_record_codes.deallocate();
    m.step_record_codes.allocate(static_cast<int32_t>(codes.size()));
    for (size_t k = 0; k < codes.size(); ++k) m.step_record_codes(k + 1) = codes[k];
  }
  // Runs step k; the console lines it wrote.
  std::string step(int32_t k) {
    ConsoleCapture capture;
    m.time_index = k;
    m.current_time = (k - 1) * 3600.0;
    m.rain_updater(m);
    return capture.text();
  }
  VariantScope scope;
  HYDRO_MODEL parent;
  HYDRO_MODEL m;
};

TEST(InputUpdaters, InstallationFollowsTheSourceCodes) {
  struct CASE {
    LibraryVariant variant;
    int32_t source, rain_data, evaporation_data;
    HYDRO_MODEL::INPUT_UPDATER rain, evaporation;
    int32_t rain_source, evaporation_source;
  };
  using H = HYDRO_MODEL;
  const CASE cases[] = {
      // Nolt_tools keeps the source type as the rain kind and sets no evaporation kind.
      {LibraryVariant::nolt_tools, 4, -1, -1, &H::update_rain_input_by_timestamp_hydro_model,
       &H::no_evaporation_input_by_timestamp_hydro_model, 4, 0},
      {LibraryVariant::nolt_tools, 2, -1, -1, &H::update_rain_input_hydro_model,
       &H::update_evaporation_input_hydro_model, 2, 0},
      {LibraryVariant::nolt_tools, 0, 4, 2, &H::update_rain_input_hydro_model,
       &H::update_evaporation_input_hydro_model, 0, 0},
      // Gauges: the scenario rain and the empty evaporation updater.
      {LibraryVariant::nolt_hydrology, 4, -1, -1, &H::update_inputs_at_timestamp,
       &H::no_evaporation_input_hydro_model, 4, -1},
      {LibraryVariant::nolt_hydrology, 1, -1, -1, &H::update_rain_input_hydro_model,
       &H::update_evaporation_input_hydro_model, 6, 6},
      // Custom evaporation 4 comes with the per-timestamp reader: it skips its own update.
      {LibraryVariant::nolt_hydrology, 0, 6, 4, &H::update_rain_input_hydro_model,
       &H::skip_evaporation_input_update, 6, 4},
      {LibraryVariant::nolt_hydrology, 0, 4, -1, &H::update_inputs_at_timestamp,
       &H::no_evaporation_input_hydro_model, 4, -1},
      {LibraryVariant::nolt_dll, 0, -1, 2, &H::no_rain_input_hydro_model,
       &H::update_evaporation_input_hydro_model, -1, 6},
      // Codes outside the choices leave the model's default state.
      {LibraryVariant::nolt_hydrology, 0, 3, 5, nullptr, nullptr, 0, 0},
  };
  for (const CASE& c : cases) {
    VariantScope scope(c.variant);
    HYDRO_MODEL m;
    ConsoleCapture quiet;
    m.install_input_updaters_hydro_model(c.source, c.rain_data, c.evaporation_data);
    const std::string what = std::to_string(c.source) + " " + std::to_string(c.rain_data) +
                             " " + std::to_string(c.evaporation_data);
    EXPECT_EQ(m.rain_updater, c.rain) << what;
    EXPECT_EQ(m.evaporation_updater, c.evaporation) << what;
    EXPECT_EQ(m.rain_source, c.rain_source) << what;
    EXPECT_EQ(m.evaporation_source, c.evaporation_source) << what;
    EXPECT_EQ(m.input_mode, c.source) << what;
  }
}

TEST(InputUpdaters, TimestampRainSearchesOnlyWhenTheNumberChanges) {
  for (const LibraryVariant v : {LibraryVariant::nolt_tools, LibraryVariant::nolt_hydrology}) {
    Scenarios s(v, {3, 3, 5, 3});
    s.step(1);
    EXPECT_TRUE(test::close(s.m.rain_grid(2, 1), 3e-6, 0.0, 1e-12));
    // A search at step 2 would now find number 3 at position 1 (rate 1e-6): it reuses step 1's.
    s.m.record_codes.values(1) = 3;
    s.step(2);
    EXPECT_TRUE(test::close(s.m.rain_grid(2, 1), 3e-6, 0.0, 1e-12));
    s.m.record_codes.values(1) = 1;
    s.step(3);
    EXPECT_TRUE(test::close(s.m.rain_grid(1, 1), 5e-6, 0.0, 1e-12));
    // The zone of 5 covers cell 1 only: cell 2 keeps what it held.
    EXPECT_TRUE(test::close(s.m.rain_grid(2, 1), 3e-6, 0.0, 1e-12));
    s.step(4);
    EXPECT_EQ(s.m.loaded_zone_set, 3);
    EXPECT_TRUE(test::close(s.m.rain_grid(2, 1), 3e-6, 0.0, 1e-12));
  }
}

TEST(InputUpdaters, StepsWithoutDataClearTheFieldAndWarn) {
  for (const LibraryVariant v : {LibraryVariant::nolt_tools, LibraryVariant::nolt_hydrology}) {
    Scenarios s(v, {0, 2, 0, 2});
    EXPECT_EQ(s.step(1),
              " WARNING : No data available at this timestamp :  0 at timestep            1\n");
    EXPECT_EQ(s.m.rain_grid(1, 1), 0.0);
    s.step(2);
    EXPECT_TRUE(test::close(s.m.rain_grid(1, 1), 2e-6, 0.0, 1e-12));
    EXPECT_NE(s.step(3).find("at timestep            3"), std::string::npos);
    EXPECT_EQ(s.m.rain_grid(1, 1), 0.0);
    EXPECT_EQ(s.m.loaded_record_code, 2);
    // The fourth step takes the set of 2 without a search.
    s.m.record_codes.values(2) = 9;
    EXPECT_EQ(s.step(4), "");
    EXPECT_TRUE(test::close(s.m.rain_grid(1, 1), 2e-6, 0.0, 1e-12));
  }
}

TEST(InputUpdaters, NumbersWithoutZoneSetClearTheFieldAndWarn) {
  for (const LibraryVariant v : {LibraryVariant::nolt_tools, LibraryVariant::nolt_hydrology}) {
    Scenarios s(v, {7, 2});
    EXPECT_NE(s.step(1).find("WARNING : No data available at this timestamp"), std::string::npos);
    EXPECT_EQ(s.m.rain_grid(1, 1), 0.0);
  }
}

TEST(InputUpdaters, BlendingWeighsTheStepsRecordAndTheNext) {
  Scenarios s(LibraryVariant::nolt_hydrology, {3, 5, 5}, 0.25);
  s.step(1);
  // 0.25 x record 3 + 0.75 x record 5; cell 2, which 5 does not cover, keeps record 3's.
  EXPECT_TRUE(test::close(s.m.rain_grid(1, 1), 0.25 * 3e-6 + 0.75 * 5e-6, 0.0, 1e-12));
  EXPECT_TRUE(test::close(s.m.rain_grid(2, 1), 3e-6, 0.0, 1e-12));
  // The step's record is loaded, the next record's set is designated and keeps the offset.
  EXPECT_EQ(s.m.loaded_record_code, 3);
  EXPECT_EQ(s.m.loaded_zone_set, 5);
  EXPECT_EQ(s.m.rain_zone_sets(5)->zone(1).window_offset, 0.25);
  EXPECT_EQ(s.m.rain_zone_sets(3)->zone(1).window_offset, 0.0);
  // f = 1 does not blend.
  Scenarios one(LibraryVariant::nolt_hydrology, {3, 5}, 1.0);
  one.step(1);
  EXPECT_TRUE(test::close(one.m.rain_grid(2, 1), 3e-6, 0.0, 1e-12));
  // A blended step with no next record (the run's last step, or a next step without data)
  // keeps its own record's rain whole, without a warning: it has data.
  for (const std::vector<int32_t>& codes : {std::vector<int32_t>{2}, std::vector<int32_t>{2, 0}}) {
    Scenarios last(LibraryVariant::nolt_hydrology, codes, 0.5);
    EXPECT_EQ(last.step(1).find("No data available"), std::string::npos);
    EXPECT_TRUE(test::close(last.m.rain_grid(1, 1), 2e-6, 0.0, 1e-12)) << last.m.rain_grid(1, 1);
    EXPECT_EQ(last.m.loaded_record_code, 2);
  }
}

// A gauge's series keeps its missing hours as the balance file's marker (-999999 mm/h, as a
// rate). The window that blends a step's record with the record before it must not take that
// marker for rain: a gauge back after a gap gives its own measure, not half of -999999 mm/h.
TEST(InputUpdaters, GaugeRainBesideAMissingRecordIsTheGaugesOwnMeasure) {
  VariantScope scope(LibraryVariant::nolt_tools);
  HYDRO_MODEL parent;
  parent.directory = "./";
  std::filesystem::create_directories("Whole_basin");
  HYDRO_MODEL m;
  test::make_input_sub_basin(m, 1, 2, 1, 10.0, 0.0, 0.0, [](int32_t, int32_t) { return 1.0f; });
  m.parent_model = &parent;
  INTERVAL all;
  all.begin.seconds_since_1970 = 0;
  all.end.seconds_since_1970 = 36000;
  m.simulation_intervals.add_interval(all);
  const double missing = -999999.0 / 3600000.0;
  test::write_series("Whole_basin/101rain.hyeto", {{0.0, missing},
                                                   {3600.0, 2e-6},
                                                   {7200.0, 4e-6},
                                                   {10800.0, missing},
                                                   {14400.0, 3e-6},
                                                   {18000.0, 3e-6}});
  test::write_text("Whole_basin/unique.txt", "              1\n2\n");
  test::write_text("Whole_basin/scenarios.txt", "              2\n3600 1\n7200 1\n");
  test::write_text("Subbasin_1/simul_rain_access_2.infil",
                   "       1\n\"../Whole_basin/101rain.hyeto\"\n");
  test::write_rectangle_zones("Subbasin_1/simul_rain_geom_2.vec", {{0, 0, 20, 10}});
  m.install_input_updaters_hydro_model(4);
  m.prepare_input_access_hydro_model();
  m.step_record_codes.deallocate();
  m.step_record_codes.allocate(5);
  for (const int32_t k : {1, 2, 3, 4, 5}) m.step_record_codes(k) = k == 1 || k == 4 ? 0 : 1;
  struct Step {
    int32_t k;
    double rain;  // m/s in both cells
  };
  // Step 3 blends two measures (2e-6 and 4e-6); steps 2 and 5 follow a missing record.
  for (const Step& step : {Step{2, 2e-6}, Step{3, 3e-6}, Step{5, 3e-6}}) {
    ConsoleCapture quiet;
    m.time_index = step.k;
    m.current_time = (step.k - 1) * 3600.0;
    m.rain_updater(m);
    for (const int32_t i : {1, 2}) {
      EXPECT_TRUE(test::close(m.rain_grid(i, 1), step.rain, 0.0, 1e-15))
          << "step " << step.k << ", cell " << i << ": " << m.rain_grid(i, 1);
    }
  }
}

// The blended step takes the next step's gauges at the step's own time. A gauge that only the
// next step has (it is missing now) gives no rain to blend: its cells keep the step's own rain
// instead of half of the -999999 mm/h marker.
TEST(InputUpdaters, BlendingLeavesOutTheNextGaugesThatAreMissingNow) {
  VariantScope scope(LibraryVariant::nolt_hydrology);
  HYDRO_MODEL parent;
  parent.directory = "./";
  std::filesystem::create_directories("Whole_basin");
  HYDRO_MODEL m;
  test::make_input_sub_basin(m, 1, 2, 1, 10.0, 0.0, 0.0, [](int32_t, int32_t) { return 1.0f; });
  m.parent_model = &parent;
  m.rain_relative_position = 0.25;
  INTERVAL all;
  all.begin.seconds_since_1970 = 0;
  all.end.seconds_since_1970 = 36000;
  m.simulation_intervals.add_interval(all);
  const double missing = -999999.0 / 3600000.0;
  // Gauge 101 measures at both records; gauge 102 only at the second.
  test::write_series("Whole_basin/101rain.hyeto", {{0.0, 2e-6}, {3600.0, 2e-6}, {7200.0, 2e-6}});
  test::write_series("Whole_basin/102rain.hyeto", {{0.0, missing}, {3600.0, 6e-6}, {7200.0, 6e-6}});
  test::write_text("Whole_basin/unique.txt", "              2\n2\n6\n");
  test::write_text("Whole_basin/scenarios.txt", "              3\n0 1\n3600 2\n7200 2\n");
  // Scenario 1 (gauge 101 alone) covers both cells; scenario 2 gives cell 2 to gauge 102.
  test::write_text("Subbasin_1/simul_rain_access_2.infil",
                   "       1\n\"../Whole_basin/101rain.hyeto\"\n");
  test::write_rectangle_zones("Subbasin_1/simul_rain_geom_2.vec", {{0, 0, 20, 10}});
  test::write_text(
      "Subbasin_1/simul_rain_access_6.infil",
      "       2\n\"../Whole_basin/101rain.hyeto\"\n\"../Whole_basin/102rain.hyeto\"\n");
  test::write_rectangle_zones("Subbasin_1/simul_rain_geom_6.vec",
                              {{0, 0, 10, 10}, {10, 0, 20, 10}});
  m.install_input_updaters_hydro_model(4);
  m.prepare_input_access_hydro_model();
  ASSERT_EQ(m.record_codes.count, 2);
  ConsoleCapture quiet;
  m.time_index = 1;
  m.current_time = 0.0;
  m.rain_updater(m);
  EXPECT_TRUE(test::close(m.rain_grid(1, 1), 2e-6, 0.0, 1e-12)) << m.rain_grid(1, 1);
  EXPECT_TRUE(test::close(m.rain_grid(2, 1), 2e-6, 0.0, 1e-12)) << m.rain_grid(2, 1);
}

// A fixed zone's series may hold a record without data: the no-data value of a grid cell or
// file (-9999, -99999), or a source's missing depth turned into a rate. At the steps that land
// on such a record the zone gives its cells no rain and no evaporation; the other zones, and
// the zone's own valid records, are as before. Over the run the cells take exactly the valid
// records' depths. A NaN record stops the reading, naming the file, the row and the value.
TEST(InputUpdaters, SeriesRecordsWithoutDataGiveTheirZoneNothing) {
  const double marks[] = {
      -9999.0, -99999.0, std::nan(""), -9999.0 / 86400000.0, -999999.0 / 3600000.0, -1e-300};
  for (const LibraryVariant v : {LibraryVariant::nolt_tools, LibraryVariant::nolt_hydrology}) {
    for (const double mark : marks) {
      VariantScope scope(v);
      std::filesystem::create_directories("Whole_basin");
      HYDRO_MODEL m;
      test::make_input_sub_basin(m, 1, 3, 1, 10.0, 0.0, 0.0, [](int32_t, int32_t) { return 1.0f; });
      // Zone 1 over cells 1 and 2, its record of 3600 s without data; zone 2 over cell 3.
      const std::vector<std::pair<double, double>> own = {
          {0.0, 2e-6}, {3600.0, mark}, {7200.0, 4e-6}, {10800.0, 4e-6}};
      test::write_series("Whole_basin/1rain.hyeto", own);
      test::write_series("Whole_basin/1evap.hyeto", own);
      test::write_series("Whole_basin/2rain.hyeto", {{0.0, 1e-6}, {10800.0, 1e-6}});
      test::write_series("Whole_basin/2evap.hyeto", {{0.0, 1e-6}, {10800.0, 1e-6}});
      test::write_text(
          "Subbasin_1/simul_rain_access.infil",
          "       2\n\"../Whole_basin/1rain.hyeto\"\n\"../Whole_basin/2rain.hyeto\"\n");
      test::write_text(
          "Subbasin_1/simul_evap_access.infil",
          "       2\n\"../Whole_basin/1evap.hyeto\"\n\"../Whole_basin/2evap.hyeto\"\n");
      test::write_rectangle_zones("Subbasin_1/simul_geom.vec", {{0, 0, 20, 10}, {20, 0, 30, 10}});
      m.install_input_updaters_hydro_model(2);
      if (std::isnan(mark)) {
        ConsoleCapture quiet;
        try {
          m.prepare_input_access_hydro_model();
          ADD_FAILURE() << "a NaN record was read";
        } catch (const ProcessStop& e) {
          EXPECT_NE(std::string(e.what()).find("Whole_basin/1rain.hyeto of infiltration zone 1 "
                                               "gives at row 2 the value nan"),
                    std::string::npos)
              << e.what();
        }
        continue;
      }
      m.prepare_input_access_hydro_model();
      const double zone1[] = {2e-6, 0.0, 4e-6};
      double depth = 0.0;
      for (int32_t k = 1; k <= 3; ++k) {
        m.time_index = k;
        m.current_time = (k - 1) * 3600.0;
        m.rain_updater(m);
        m.evaporation_updater(m);
        const std::string what = std::to_string(mark) + " step " + std::to_string(k);
        for (const int32_t i : {1, 2}) {
          EXPECT_EQ(m.rain_grid(i, 1), zone1[k - 1]) << what;
          EXPECT_EQ(m.evaporation_grid(i, 1), zone1[k - 1]) << what;
        }
        EXPECT_EQ(m.rain_grid(3, 1), 1e-6) << what;
        for (const double r : m.rain_grid) depth += r * 3600.0;
      }
      EXPECT_TRUE(test::close(depth, 3600.0 * (2 * (2e-6 + 4e-6) + 3 * 1e-6), 0.0, 1e-15)) << mark;
    }
  }
}

TEST(InputUpdaters, EmptyUpdatersLeaveTheFields) {
  HYDRO_MODEL m;
  m.rain_grid = Array2<double>(2, 2);
  m.rain_grid.fill(4.0);
  m.evaporation_grid = Array2<double>(2, 2);
  HYDRO_MODEL::no_rain_input_hydro_model(m);
  HYDRO_MODEL::no_evaporation_input_hydro_model(m);
  HYDRO_MODEL::no_evaporation_input_by_timestamp_hydro_model(m);
  // Series updaters without zone sets change nothing either.
  HYDRO_MODEL::update_rain_input_hydro_model(m);
  for (const double v : m.rain_grid) EXPECT_EQ(v, 4.0);
  for (const double v : m.evaporation_grid) EXPECT_EQ(v, 0.0);
  // Nor do zone sets that hold no zone.
  m.rain_zone_sets = Array1<std::unique_ptr<INFILTRATION_ZONES>>(1);
  m.rain_zone_sets(1) = std::make_unique<INFILTRATION_ZONES>();
  m.evaporation_zone_sets = Array1<std::unique_ptr<INFILTRATION_ZONES>>(1);
  m.evaporation_zone_sets(1) = std::make_unique<INFILTRATION_ZONES>();
  HYDRO_MODEL::update_rain_input_hydro_model(m);
  HYDRO_MODEL::update_evaporation_input_hydro_model(m);
  for (const double v : m.rain_grid) EXPECT_EQ(v, 4.0);
  for (const double v : m.evaporation_grid) EXPECT_EQ(v, 0.0);
}

}  // namespace
}  // namespace nolt
