#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/dates/date_time.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/distributed/distributed_test_support.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "hydrology/models/inputs/input_files.hpp"
#include "hydrology/models/inputs/inputs_test_support.hpp"
#include "hydrology/series/histograph.hpp"
#include "hydrology/series/series_test_support.hpp"
#include "test_support.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"

namespace nolt {
namespace {

using test::read_text;
using test::write_text;

using test::seconds_of;

// A daily series text file of n records from `start`.
template <class F>
void write_daily(const std::string& name, int64_t start, int n, int columns, F value) {
  write_text(name, test::series_text("cell", start, 86400, n, columns, value));
}

// A model hourly over March 2020; the data folder "data" with its "TKV" cells.
struct Grids {
  explicit Grids(LibraryVariant v = LibraryVariant::nolt_hydrology) : scope(v) {
    std::filesystem::create_directories("data/TKV");
    std::filesystem::create_directories("Whole_basin");
    d.directory = "./";
    d.time_step = 3600.0;
    d.start_date.seconds_since_1970 = seconds_of(1, 3, 2020);
    d.end_date.seconds_since_1970 = seconds_of(31, 3, 2020);
    d.nbx = d.nby = 10;
    d.dx = d.dy = 10.0;
    ids.allocate(1);
    ids(1) = 7;
  }
  VariantScope scope;
  ConsoleCapture quiet;
  DISTRIBUTED_HYDRO_MODEL d;
  ZONES zones;
  Array1<int32_t> ids;
};

TEST(WeatherServiceGrids, DailyRainOfTheWindowAsRates) {
  Grids g;
  write_daily("data/TKV/7.rain", seconds_of(1, 1, 2020), 366, 1, [](int, int) { return 8.64; });
  g.d.prepare_national_grid_rain_inputs("data", "Whole_basin", g.zones, g.ids, 3600);
  int32_t count = 0;
  const auto r = test::series_records("Whole_basin/7rain.hyeto", count);
  // 1 to 31 March; 8.64 mm a day is 1e-7 m/s; the lag writes every time an hour earlier.
  EXPECT_EQ(count, 31);
  ASSERT_EQ(r.size(), 31u);
  EXPECT_EQ(r.front().first, seconds_of(1, 3, 2020) - 3600);
  EXPECT_EQ(r.back().first, seconds_of(31, 3, 2020) - 3600);
  for (const auto& [t, v] : r) EXPECT_TRUE(test::close(v, 1e-7, 0.0, 1e-12)) << t;
  EXPECT_EQ(read_text("Whole_basin/7rain.hyeto").substr(0, 16), format_integer(31, 15) + "\n");
}

TEST(WeatherServiceGrids, EvaporationByMethod) {
  Grids g;
  const auto temperature = [](int i, int c) { return (c == 1 ? 2.0 : 12.0) + 0.1 * i; };
  write_daily("data/TKV/7.temp", seconds_of(1, 1, 2020), 366, 2, temperature);
  g.d.prepare_national_grid_evaporation_inputs("data", "Whole_basin", g.zones, g.ids, 2, 0);
  // The evapotranspiration of the temperature series, day by day.
  HIST_TEMPERATURE expected;
  expected.etp_method = 2;
  expected.read_histograph_file("data/TKV/", "7.temp");
  expected.compute_daily_histograph();
  expected.compute_monthly_evapotranspiration();
  int32_t count = 0;
  auto r = test::series_records("Whole_basin/7evap.hyeto", count);
  ASSERT_EQ(r.size(), 31u);
  const int32_t march_first = 31 + 29 + 1;
  for (int32_t k = 0; k < 31; ++k) {
    EXPECT_EQ(r[k].first, expected.day_time(march_first + k));
    EXPECT_TRUE(test::close(r[k].second, expected.H_day(march_first + k, 3), 1e-20, 1e-12)) << k;
  }
  EXPECT_GT(r[0].second, 0.0);
  // Without a temperature file: zeros over the rain file's window.
  std::filesystem::remove("data/TKV/7.temp");
  write_daily("data/TKV/7.rain", seconds_of(1, 1, 2020), 366, 1, [](int, int) { return 1.0; });
  g.d.prepare_national_grid_evaporation_inputs("data", "Whole_basin", g.zones, g.ids, 2, 0);
  r = test::series_records("Whole_basin/7evap.hyeto", count);
  ASSERT_EQ(r.size(), 31u);
  for (const auto& [t, v] : r) EXPECT_EQ(v, 0.0);
  // Method 0: the external evapotranspiration depths as rates; without a file, no file.
  write_daily("data/TKV/7.etp", seconds_of(1, 1, 2020), 366, 1, [](int, int) { return 4.32; });
  g.d.prepare_national_grid_evaporation_inputs("data", "Whole_basin", g.zones, g.ids, 0, 0);
  r = test::series_records("Whole_basin/7evap.hyeto", count);
  ASSERT_EQ(r.size(), 31u);
  EXPECT_TRUE(test::close(r[0].second, 5e-8, 0.0, 1e-12));
  std::filesystem::remove("Whole_basin/7evap.hyeto");
  std::filesystem::remove("data/TKV/7.etp");
  g.d.prepare_national_grid_evaporation_inputs("data", "Whole_basin", g.zones, g.ids, 0, 0);
  EXPECT_FALSE(std::filesystem::exists("Whole_basin/7evap.hyeto"));
  // Methods 1 and 3 have no branch: they stop.
  for (const int32_t method : {1, 3}) {
    EXPECT_NE(test::stop_text([&] {
                g.d.prepare_national_grid_evaporation_inputs("data", "Whole_basin", g.zones, g.ids,
                                                             method, 0);
              }).find("evaporation method " + std::to_string(method)),
              std::string::npos);
  }
}

TEST(WeatherServiceGrids, SeriesNotCoveringTheWindowStop) {
  Grids g;
  write_daily("data/TKV/7.rain", seconds_of(1, 1, 2020), 40, 1, [](int, int) { return 1.0; });
  EXPECT_NE(test::stop_text([&] {
              g.d.prepare_national_grid_rain_inputs("data", "Whole_basin", g.zones, g.ids, 0);
            }).find("does not cover the simulation"),
            std::string::npos);
  write_daily("data/TKV/7.rain", seconds_of(1, 3, 2020), 1, 1, [](int, int) { return 1.0; });
  EXPECT_NE(test::stop_text([&] {
              g.d.prepare_national_grid_rain_inputs("data", "Whole_basin", g.zones, g.ids, 0);
            }).find("fewer than two records"),
            std::string::npos);
}

// A day the weather service did not measure is -9999 in its file (read as nothing). Any other
// depth below 0 in the simulated window is no water either, of rain or of evapotranspiration:
// it stops, naming the file, the record and the depth, instead of entering the cell's balance.
// Outside the window it is not read.
TEST(WeatherServiceGrids, NegativeDepthsOfTheWindowStop) {
  const int32_t tenth_of_march = 31 + 29 + 10;  // record of 10 March 2020 from 1 January
  struct Case {
    double depth;
    int32_t record;
    bool stops;
  };
  const std::vector<Case> cases = {{-1.0, tenth_of_march, true},
                                   {-999.0, tenth_of_march, true},
                                   {-99999.0, tenth_of_march, true},
                                   {-9999.0, tenth_of_march, false},
                                   {-999.0, 5, false}};
  for (const bool rain : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(rain) + " " + std::to_string(c.depth) + " " +
                   std::to_string(c.record));
      Grids g;
      const std::string file = rain ? "data/TKV/7.rain" : "data/TKV/7.etp";
      write_daily(file, seconds_of(1, 1, 2020), 366, 1,
                  [&](int i, int) { return i == c.record ? c.depth : 8.64; });
      const auto run = [&] {
        if (rain) {
          g.d.prepare_national_grid_rain_inputs("data", "Whole_basin", g.zones, g.ids, 0);
        } else {
          g.d.prepare_national_grid_evaporation_inputs("data", "Whole_basin", g.zones, g.ids, 0, 0);
        }
      };
      if (!c.stops) {
        run();
        int32_t count = 0;
        const auto r = test::series_records(
            rain ? "Whole_basin/7rain.hyeto" : "Whole_basin/7evap.hyeto", count);
        ASSERT_EQ(r.size(), 31u);
        for (const auto& [t, v] : r) {
          const double rate =
              t == seconds_of(10, 3, 2020) && c.record == tenth_of_march ? 0.0 : 1e-7;
          EXPECT_TRUE(test::close(v, rate, 0.0, 1e-12)) << t << ": " << v;
        }
        continue;
      }
      const std::string message = test::stop_text(run);
      EXPECT_NE(message.find(file + " gives at record 70 (" +
                             std::to_string(seconds_of(10, 3, 2020)) + " s since 1970) the depth"),
                std::string::npos)
          << message;
      EXPECT_NE(
          message.find(std::string(rain ? "rain" : "evapotranspiration") + " depth is 0 or above"),
          std::string::npos)
          << message;
    }
  }
}

// A daily rain or evapotranspiration file that leaves out the rows of some days: those days
// have no data. Their records in the zone series hold the no-data value, so that a sub-basin
// reading it takes no water on them (rather than the day before held over the gap) and every
// other day at its own hours: over March the cell takes exactly the file's depths.
TEST(WeatherServiceGrids, DaysLeftOutOfACellsFileGiveNoWater) {
  const std::vector<int32_t> left_out = {31 + 29 + 5, 31 + 29 + 10, 31 + 29 + 11, 31 + 29 + 30};
  for (const bool rain : {true, false}) {
    SCOPED_TRACE(rain ? "rain" : "evapotranspiration");
    Grids g;
    // The file of every day of 2020 (depth 0.0864 mm times the day's number), then without the
    // rows of the days left out: its four header lines, the count last among them.
    const std::string full = test::series_text("cell", seconds_of(1, 1, 2020), 86400, 366, 1,
                                               [](int i, int) { return 0.0864 * i; });
    size_t at = 0;
    for (int line = 0; line < 3; ++line) at = full.find('\n', at) + 1;
    std::string text = full.substr(0, at) + std::to_string(366 - left_out.size()) + "\n";
    at = full.find('\n', at) + 1;
    for (int i = 1; i <= 366; ++i) {
      const size_t end = full.find('\n', at) + 1;
      if (std::find(left_out.begin(), left_out.end(), i) == left_out.end()) {
        text += full.substr(at, end - at);
      }
      at = end;
    }
    write_text(rain ? "data/TKV/7.rain" : "data/TKV/7.etp", text);
    if (rain) {
      g.d.prepare_national_grid_rain_inputs("data", "Whole_basin", g.zones, g.ids, 0);
    } else {
      g.d.prepare_national_grid_evaporation_inputs("data", "Whole_basin", g.zones, g.ids, 0, 0);
    }
    // The window keeps its 31 days, the days left out as records of the no-data value.
    int32_t count = 0;
    const auto r =
        test::series_records(rain ? "Whole_basin/7rain.hyeto" : "Whole_basin/7evap.hyeto", count);
    EXPECT_EQ(count, 31);
    ASSERT_EQ(r.size(), 31u);
    EXPECT_EQ(r.front().first, seconds_of(1, 3, 2020));
    EXPECT_EQ(r.back().first, seconds_of(31, 3, 2020));
    HYDRO_MODEL m;
    test::make_input_sub_basin(m, 1, 1, 1, 10.0, 0.0, 0.0, [](int32_t, int32_t) { return 1.0f; });
    write_text("Subbasin_1/simul_rain_access.infil", "       1\n\"../Whole_basin/7rain.hyeto\"\n");
    write_text("Subbasin_1/simul_evap_access.infil", "       1\n\"../Whole_basin/7evap.hyeto\"\n");
    test::write_rectangle_zones("Subbasin_1/simul_geom.vec", {{0, 0, 10, 10}});
    write_text(rain ? "Whole_basin/7evap.hyeto" : "Whole_basin/7rain.hyeto", "0\n");
    m.install_input_updaters_hydro_model(2);
    m.prepare_input_access_hydro_model();
    double water = 0.0;
    double expected = 0.0;
    for (int32_t h = 0; h < 30 * 24; ++h) {
      m.current_time = static_cast<double>(seconds_of(1, 3, 2020) + h * 3600);
      m.rain_updater(m);
      m.evaporation_updater(m);
      const int32_t day = 31 + 29 + 1 + h / 24;
      const bool measured = std::find(left_out.begin(), left_out.end(), day) == left_out.end();
      const double own = measured ? 0.0864 * day / 86400000.0 : 0.0;
      const double got = rain ? m.rain_grid(1, 1) : m.evaporation_grid(1, 1);
      EXPECT_TRUE(test::close(got, own, 0.0, 1e-12)) << "hour " << h << ": " << got;
      water += got * 3600.0;
      expected += own * 3600.0;
    }
    EXPECT_TRUE(test::close(water, expected, 0.0, 1e-12));
  }
}

// An hourly temperature series with a day whose 24 records are all gaps (below absolute zero)
// gives that day no mean temperature: inside the window it stops, naming the file and the
// day, instead of writing an evapotranspiration of no number; the frost days around it are
// measures and give their evapotranspiration.
TEST(WeatherServiceGrids, TemperatureDayOfGapsOnlyStops) {
  Grids g;
  const int64_t march_first = seconds_of(1, 3, 2020);
  g.d.end_date.seconds_since_1970 = seconds_of(3, 3, 2020);
  const auto hourly = [&](int64_t gap_day) {
    write_text("data/TKV/7.temp",
               test::series_text("cell", march_first, 3600, 4 * 24, 2, [&](int i, int c) {
                 return (i - 1) / 24 + 1 == gap_day ? -999.0 : (c == 1 ? -3.0 : 9.0);
               }));
  };
  hourly(2);
  const std::string message = test::stop_text([&] {
    g.d.prepare_national_grid_evaporation_inputs("data", "Whole_basin", g.zones, g.ids, 2, 0);
  });
  EXPECT_NE(message.find("data/TKV/7.temp gives on day 2 (from " +
                         std::to_string(march_first + 86400) + " s since 1970)"),
            std::string::npos)
      << message;
  // The gap day past the simulation's end is not read.
  hourly(4);
  g.d.prepare_national_grid_evaporation_inputs("data", "Whole_basin", g.zones, g.ids, 2, 0);
  int32_t count = 0;
  const auto r = test::series_records("Whole_basin/7evap.hyeto", count);
  ASSERT_EQ(r.size(), 3u);
  for (const auto& [t, v] : r) EXPECT_GT(v, 0.0) << t;
}

// The stream companion of a one-column daily series: the header (name, value columns, all
// rows), then per row the day, month, year and time bytes and the value.
void write_daily_stream(const std::string& name, int64_t start, int n, double value) {
  std::ofstream out(name, std::ios::binary);
  const int32_t head[4] = {0, 1, 7, n};
  out.write(reinterpret_cast<const char*>(head), sizeof head);
  for (int i = 1; i <= n; ++i) {
    DATE_TIME d;
    d.seconds_since_1970 = start + int64_t{86400} * (i - 1);
    d.compute_date_of_seconds();
    const int8_t dm[2] = {d.day, d.month};
    out.write(reinterpret_cast<const char*>(dm), 2);
    out.write(reinterpret_cast<const char*>(&d.year), 2);
    const int8_t time[3] = {0, 0, 0};
    out.write(reinterpret_cast<const char*>(time), 3);
    out.write(reinterpret_cast<const char*>(&value), 8);
  }
}

TEST(WeatherServiceGrids, StreamCompanionsCountInTheHydrologyLibrariesOnly) {
  for (const LibraryVariant v : {LibraryVariant::nolt_tools, LibraryVariant::nolt_hydrology}) {
    Grids g(v);
    write_daily_stream("data/TKV/7.rain.dat", seconds_of(1, 1, 2020), 366, 8.64);
    g.d.prepare_national_grid_rain_inputs("data", "Whole_basin", g.zones, g.ids, 0);
    EXPECT_EQ(std::filesystem::exists("Whole_basin/7rain.hyeto"), v != LibraryVariant::nolt_tools);
    if (v == LibraryVariant::nolt_tools) continue;
    int32_t count = 0;
    const auto r = test::series_records("Whole_basin/7rain.hyeto", count);
    ASSERT_EQ(r.size(), 31u);
    EXPECT_TRUE(test::close(r[3].second, 1e-7, 0.0, 1e-12));
  }
}

// The radar cells' shapefile of the given rectangles, with a year of daily rain and
// temperatures for the cell of the given number.
void write_radar_cells(const std::vector<std::vector<std::array<double, 4>>>& rectangles,
                       int32_t cell) {
  std::filesystem::create_directories("data/Grid");
  ZONES cells;
  test::add_rectangle_zones(cells, rectangles);
  export_zones_to_shapefile(cells, "data/Grid/Grid_radar");
  const std::string stem = "data/TKV/" + std::to_string(cell);
  write_daily(stem + ".rain", seconds_of(1, 1, 2020), 366, 1, [](int, int) { return 8.64; });
  write_daily(stem + ".temp", seconds_of(1, 1, 2020), 366, 2,
              [](int i, int c) { return (c == 1 ? 2.0 : 12.0) + 0.1 * i; });
}

TEST(WeatherServiceGrids, RadarCellsReachingTheBasinGetRainThenEvaporation) {
  Grids g;
  write_radar_cells({{{500, 500, 600, 600}}, {{0, 0, 100, 100}}, {{-300, 0, -200, 100}}}, 2);
  std::unique_ptr<ZONES> basin;
  Array1<int32_t> ids;
  DYNAMIC_LIST_OF_INTEGER cell_ids;
  g.d.prepare_radar_grid_inputs("data", "Whole_basin", basin, ids, cell_ids, 2, 2, 0);
  ASSERT_EQ(cell_ids.count, 3);
  EXPECT_EQ(cell_ids.values(3), 3);
  ASSERT_EQ(ids.size(), 1);
  EXPECT_EQ(ids(1), 2);
  EXPECT_EQ(basin->zones.zone(1).name, "2");
  EXPECT_TRUE(std::filesystem::exists("Whole_basin/Rain_basin_geom.vec"));
  EXPECT_TRUE(std::filesystem::exists("Whole_basin/2rain.hyeto"));
  EXPECT_TRUE(std::filesystem::exists("Whole_basin/2evap.hyeto"));
  // Another kind code builds the cells and the geometry and reads no data.
  std::filesystem::remove("Whole_basin/2rain.hyeto");
  g.d.prepare_radar_grid_inputs("data", "Whole_basin", basin, ids, cell_ids, 5);
  EXPECT_FALSE(std::filesystem::exists("Whole_basin/2rain.hyeto"));
}

TEST(WeatherServiceGrids, RadarRainClearsTheSeriesOfTheKeptCellsFirst) {
  // Cells 1 and 2 reach the basin; only cell 2 has a weather-service file. The rain file that
  // an earlier run left for cell 1 goes, so that no old series is read as this run's; the
  // evaporation file stays, as rain does not touch it.
  Grids g;
  write_radar_cells({{{0, 0, 50, 100}}, {{50, 0, 100, 100}}}, 2);
  std::filesystem::create_directories("Whole_basin");
  write_text("Whole_basin/1rain.hyeto", "1\n 0 1.0\n");
  write_text("Whole_basin/1evap.hyeto", "0\n");
  std::unique_ptr<ZONES> basin;
  Array1<int32_t> ids;
  DYNAMIC_LIST_OF_INTEGER cell_ids;
  g.d.prepare_radar_grid_inputs("data", "Whole_basin", basin, ids, cell_ids, 10);
  ASSERT_EQ(ids.size(), 2);
  EXPECT_FALSE(std::filesystem::exists("Whole_basin/1rain.hyeto"));
  EXPECT_TRUE(std::filesystem::exists("Whole_basin/2rain.hyeto"));
  EXPECT_TRUE(std::filesystem::exists("Whole_basin/1evap.hyeto"));
}

TEST(WeatherServiceGrids, RadarCellsWithoutKindGetRainOnly) {
  Grids g;
  write_radar_cells({{{0, 0, 100, 100}}, {{500, 500, 600, 600}}}, 1);
  std::unique_ptr<ZONES> basin;
  Array1<int32_t> ids;
  DYNAMIC_LIST_OF_INTEGER cell_ids;
  g.d.prepare_radar_grid_inputs("data", "Whole_basin", basin, ids, cell_ids);
  ASSERT_EQ(cell_ids.count, 2);
  EXPECT_EQ(cell_ids.values(1), 1);
  EXPECT_EQ(cell_ids.values(2), 2);
  ASSERT_EQ(ids.size(), 1);
  EXPECT_EQ(ids(1), 1);
  EXPECT_TRUE(std::filesystem::exists("Whole_basin/1rain.hyeto"));
  EXPECT_FALSE(std::filesystem::exists("Whole_basin/1evap.hyeto"));
  // A shapefile without records gives no cell and no basin zone.
  export_zones_to_shapefile(ZONES(), "data/Grid/Grid_radar");
  g.d.prepare_radar_grid_inputs("data", "Whole_basin", basin, ids, cell_ids);
  EXPECT_EQ(cell_ids.count, 0);
  EXPECT_EQ(ids.size(), 0);
  EXPECT_EQ(basin->zones.count, 0);
}

}  // namespace
}  // namespace nolt
