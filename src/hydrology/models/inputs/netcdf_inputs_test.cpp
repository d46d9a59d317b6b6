#include <netcdf.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/dates/date_time.hpp"
#include "core/tables/tabular_values.hpp"
#include "core/variant/library_variant.hpp"
#include "core/process/run_command.hpp"
#include "hydrology/models/distributed/distributed_test_support.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "hydrology/models/inputs/gridded_evaporation.hpp"
#include "hydrology/models/inputs/inputs_test_support.hpp"
#include "hydrology/series/series_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::seconds_of;

// The depth of cell (i, j) at time index k of a year's file, mm per step.
float depth(int32_t year, int32_t i, int32_t j, int32_t k) {
  return static_cast<float>((year - 2019) * 1000 + 100 * i + 10 * j + k);
}

// The coordinate variable "time" of a grid file: its units and calendar (none when empty) and
// its value at step k.
struct TimeAxis {
  std::string units;
  std::string calendar;
  std::function<double(int32_t)> value;
};

// A netCDF file through the netCDF library: longitudes and latitudes, then the variables
// (time, lat, lon) of `steps` steps, variable v holding value(v, i, j, k) at cell (i, j), step k;
// with a time axis when one is given.
void write_grid_file(const std::string& name, const std::vector<float>& lons,
                     const std::vector<float>& lats, int32_t steps,
                     const std::vector<std::string>& variables,
                     const std::function<float(size_t, int32_t, int32_t, int32_t)>& value,
                     const TimeAxis* axis = nullptr) {
  int nc = 0;
  ASSERT_EQ(nc_create(name.c_str(), NC_CLOBBER, &nc), NC_NOERR);
  int lon = 0, lat = 0, time = 0;
  nc_def_dim(nc, "lon", lons.size(), &lon);
  nc_def_dim(nc, "lat", lats.size(), &lat);
  nc_def_dim(nc, "time", steps, &time);
  int vlon = 0, vlat = 0;
  nc_def_var(nc, "lon", NC_FLOAT, 1, &lon, &vlon);
  nc_def_var(nc, "lat", NC_FLOAT, 1, &lat, &vlat);
  int vtime = 0;
  if (axis != nullptr) {
    nc_def_var(nc, "time", NC_DOUBLE, 1, &time, &vtime);
    if (!axis->units.empty()) {
      nc_put_att_text(nc, vtime, "units", axis->units.size(), axis->units.c_str());
    }
    if (!axis->calendar.empty()) {
      nc_put_att_text(nc, vtime, "calendar", axis->calendar.size(), axis->calendar.c_str());
    }
  }
  const int dims[3] = {time, lat, lon};
  std::vector<int> ids(variables.size());
  for (size_t v = 0; v < variables.size(); ++v) {
    nc_def_var(nc, variables[v].c_str(), NC_FLOAT, 3, dims, &ids[v]);
  }
  ASSERT_EQ(nc_enddef(nc), NC_NOERR);
  nc_put_var_float(nc, vlon, lons.data());
  nc_put_var_float(nc, vlat, lats.data());
  if (axis != nullptr) {
    std::vector<double> times;
    for (int32_t k = 1; k <= steps; ++k) times.push_back(axis->value(k));
    ASSERT_EQ(nc_put_var_double(nc, vtime, times.data()), NC_NOERR);
  }
  for (size_t v = 0; v < variables.size(); ++v) {
    std::vector<float> values;
    for (int32_t k = 1; k <= steps; ++k) {
      for (int32_t j = 1; j <= static_cast<int32_t>(lats.size()); ++j) {
        for (int32_t i = 1; i <= static_cast<int32_t>(lons.size()); ++i) {
          values.push_back(value(v, i, j, k));
        }
      }
    }
    ASSERT_EQ(nc_put_var_float(nc, ids[v], values.data()), NC_NOERR);
  }
  ASSERT_EQ(nc_close(nc), NC_NOERR);
}

// A yearly file of 48 hourly steps over a grid of 3 longitudes and 2 latitudes: RF and RU.
void write_year(const std::string& name, int32_t year) {
  write_grid_file(name, {4.30f, 4.35f, 4.40f}, {50.80f, 50.85f}, 48, {"RF", "RU"},
                  [&](size_t, int32_t i, int32_t j, int32_t k) { return depth(year, i, j, k); });
}

// The basin grid: a square of 100 m at the centre of grid cell (2, 1).
struct Climate {
  Climate() {
    std::filesystem::create_directories("nc");
    std::filesystem::create_directories("Whole_basin");
    write_year("nc/RCM_2020.nc", 2020);
    write_year("nc/RCM_2021.nc", 2021);
    const auto [x, y] = test::netcdf_cell_centre("nc/RCM_2020.nc", 2);
    d.origin.set_vertex(x - 50, y - 50);
    d.nbx = d.nby = 1;
    d.dx = d.dy = 100.0;
    d.atmospheric_time_step = 3600;
    d.time_step = 3600.0;
    d.directory = "./";
  }
  void run(int64_t start, int64_t end, int32_t lag = 0) {
    d.start_date.seconds_since_1970 = start;
    d.end_date.seconds_since_1970 = end;
    first = "RCM_2020.nc";
    ConsoleCapture quiet;
    d.prepare_netcdf_rain_and_evaporation_inputs("nc", first, "RCM_", "Whole_basin", basin, ids,
                                                 cell_ids, columns, rows, lag);
    console = quiet.text();
  }
  DISTRIBUTED_HYDRO_MODEL d;
  std::string first;
  std::unique_ptr<ZONES> basin;
  Array1<int32_t> ids;
  DYNAMIC_LIST_OF_INTEGER cell_ids;
  Array1<int32_t> columns;
  Array1<int32_t> rows;
  std::string console;
};

std::string record(int64_t t, double v) {
  return format_integer(t, 23) + "\t" + format_scientific(v, 22, 15) + "\n";
}

TEST(NetcdfRainInputs, YearlyFilesGiveRatesUnderTheirTrueCount) {
  Climate c;
  std::string header;
  ASSERT_EQ(run_command_capture("ncdump", {"-h", "nc/RCM_2021.nc"}, header), 0);
  EXPECT_NE(header.find("float RU(time, lat, lon)"), std::string::npos);
  // 2 January 00:00 2020 to 1 January 02:00 2021: the first file from index 25, the second up
  // to index 3.
  const int64_t start = seconds_of(2, 1, 2020);
  c.run(start, seconds_of(1, 1, 2021, 2), 600);
  ASSERT_EQ(c.ids.size(), 1);
  EXPECT_EQ(c.ids(1), 2);
  EXPECT_EQ(c.columns(1), 2);
  EXPECT_EQ(c.rows(1), 1);
  EXPECT_EQ(c.first, "nc/RCM_2021.nc");
  // The first file of 48 steps ends on 3 January 2020: the other 8736 hours of 2020 have no
  // data, a record each of the no-data value; the second pass starts on its own new year, its
  // file's indexes 1 to 3.
  std::string rain = format_integer(24 + 8736 + 3, 15) + "\n";
  std::string evaporation = rain;
  for (int32_t k = 25; k <= 8784; ++k) {
    const int64_t t = start + (k - 25) * 3600 - 600;
    rain += record(t, k <= 48 ? depth(2020, 2, 1, k) / (3600.0 * 1000.0) : -9999.0);
    evaporation += record(t, 0.0);
  }
  for (int32_t k = 1; k <= 3; ++k) {
    const int64_t t = seconds_of(1, 1, 2021) + (k - 1) * 3600 - 600;
    rain += record(t, depth(2021, 2, 1, k) / (3600.0 * 1000.0));
    evaporation += record(t, 0.0);
  }
  EXPECT_EQ(test::read_text("Whole_basin/2rain.hyeto"), rain);
  EXPECT_EQ(test::read_text("Whole_basin/2evap.hyeto"), evaporation);
  // The pass numbers, among the reader's own lines.
  const size_t one = c.console.find("\n           1\n");
  ASSERT_NE(one, std::string::npos);
  EXPECT_NE(c.console.find("\n           2\n", one), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists("Whole_basin/Rain_basin_geom.vec"));
}

TEST(NetcdfRainInputs, OneYearStartingAtSixFromIndexSeven) {
  Climate c;
  // 06:00 to 10:00 with the end on a step: 5 records (N + 1), counted as such.
  c.run(seconds_of(1, 1, 2020, 6), seconds_of(1, 1, 2020, 10));
  const std::string text = test::read_text("Whole_basin/2rain.hyeto");
  EXPECT_EQ(text.substr(0, 16), format_integer(5, 15) + "\n");
  EXPECT_EQ(text.substr(16, 47), record(seconds_of(1, 1, 2020, 6), depth(2020, 2, 1, 7) / 3.6e6));
}

// A basin that keeps no cell of the grid reads every year's file and counts the passes, but
// writes no series; the series of a kept cell left by an earlier run are written anew.
TEST(NetcdfRainInputs, NoCellKeptWritesNoSeriesAndOldSeriesAreReplaced) {
  Climate far;
  far.d.origin.set_vertex(far.d.origin.x + 1.0e6, far.d.origin.y);
  far.run(seconds_of(1, 1, 2020), seconds_of(1, 1, 2021, 2));
  EXPECT_EQ(far.ids.size(), 0);
  const size_t one = far.console.find("\n           1\n");
  ASSERT_NE(one, std::string::npos) << far.console;
  EXPECT_NE(far.console.find("\n           2\n", one), std::string::npos);
  for (const auto& entry : std::filesystem::directory_iterator("Whole_basin")) {
    EXPECT_EQ(entry.path().string().find(".hyeto"), std::string::npos) << entry.path();
  }
  // The second pass reads its file: a missing year stops even without a kept cell.
  std::filesystem::rename("nc/RCM_2021.nc", "nc/RCM_2021.away");
  EXPECT_NE(test::stop_text([&] { far.run(seconds_of(1, 1, 2020), seconds_of(1, 1, 2021, 2)); })
                .find("nc/RCM_2021.nc is missing"),
            std::string::npos);
  std::filesystem::rename("nc/RCM_2021.away", "nc/RCM_2021.nc");

  Climate c;
  c.run(seconds_of(1, 1, 2020, 6), seconds_of(1, 1, 2020, 10));
  const std::string rain = test::read_text("Whole_basin/2rain.hyeto");
  const std::string evaporation = test::read_text("Whole_basin/2evap.hyeto");
  test::write_text("Whole_basin/2rain.hyeto", format_integer(3, 15) + "\n" + record(0, 1.0) + record(1, 2.0));
  test::write_text("Whole_basin/2evap.hyeto", format_integer(1, 15) + "\n" + record(0, 1.0));
  c.run(seconds_of(1, 1, 2020, 6), seconds_of(1, 1, 2020, 10));
  EXPECT_EQ(test::read_text("Whole_basin/2rain.hyeto"), rain);
  EXPECT_EQ(test::read_text("Whole_basin/2evap.hyeto"), evaporation);
}

TEST(NetcdfRainInputs, MissingYearOrVariableStops) {
  Climate c;
  EXPECT_NE(test::stop_text([&] {
              c.run(seconds_of(1, 1, 2020), seconds_of(1, 1, 2022));
            }).find("the yearly netCDF file nc/RCM_2022.nc is missing"),
            std::string::npos);
  // A first file of 48 hourly steps ends before a start on 3 January at 01:00 (step 50).
  EXPECT_NE(test::stop_text([&] { c.run(seconds_of(3, 1, 2020, 1), seconds_of(1, 1, 2021, 2)); })
                .find("the yearly netCDF file nc/RCM_2020.nc holds 48 steps of \"RF\": the "
                      "simulation's start needs step 50"),
            std::string::npos);
}

// Seconds since 1970 of 1 January of a year, by the civil calendar of the standard library.
int64_t new_year_seconds(int32_t year) {
  using namespace std::chrono;
  return sys_seconds(sys_days(std::chrono::year(year) / 1 / 1)).time_since_epoch().count();
}

// Yearly files of other lengths than their year (a leap year, a file of 365 days in a leap
// year, a file that ends early or runs into the next year), several atmospheric steps, a
// model step other than the atmospheric one and a start between two steps: the records of
// index k of the file of year Y lie at 1 January of Y plus (k - 1) steps (plus the start's
// distance from the step before it), whatever the files of the years before hold. The steps
// of a year, or of the simulation, past the end of its file are records of the no-data value,
// which the sub-basins take as no rain: the depth of a file's last step does not hold over
// them.
TEST(NetcdfRainInputs, EachYearsRecordsLieOnItsOwnCalendar) {
  struct Span {
    int32_t year, first, last;  // the indexes of the year's steps that the series holds
    bool no_data = false;       // steps past the end of the year's file: the no-data value
  };
  struct Case {
    const char* what;
    int32_t step;       // atmospheric step, s
    double model_step;  // the model's computation step, s
    std::vector<std::pair<int32_t, int32_t>> files;  // year, steps of its file
    int64_t start, end;
    int64_t offset;  // the start's distance from the step before it
    int32_t lag;
    std::vector<Span> spans;
    std::string warning;  // part of the WARNING line expected, empty when none
  };
  const std::vector<Case> cases = {
      {"a complete leap year then the next year's first hours", 3600, 3600.0,
       {{2020, 8784}, {2021, 8760}}, seconds_of(28, 2, 2020), seconds_of(1, 1, 2021, 5), 0, 0,
       {{2020, 1393, 8784}, {2021, 1, 6}}, ""},
      {"a leap year's file of 365 days", 3600, 3600.0, {{2020, 8760}, {2021, 8760}},
       seconds_of(28, 2, 2020), seconds_of(1, 1, 2021, 5), 0, 0,
       {{2020, 1393, 8760}, {2020, 8761, 8784, true}, {2021, 1, 6}},
       "nc/RCM_2020.nc holds 8760 steps of \"RF\", its year 8784: the series has no record "
       "from 1609372800 to the next year"},
      {"steps of 3 hours, a first year that ends early", 10800, 10800.0,
       {{2019, 2000}, {2020, 2928}, {2021, 2920}}, seconds_of(1, 7, 2019),
       seconds_of(2, 1, 2021), 0, 0,
       {{2019, 1449, 2000}, {2019, 2001, 2920, true}, {2020, 1, 2928}, {2021, 1, 9}},
       "nc/RCM_2019.nc holds 2000 steps of \"RF\", its year 2920"},
      {"a last file that ends before the simulation, with a lag", 3600, 3600.0,
       {{2020, 8784}, {2021, 4}}, seconds_of(31, 12, 2020, 22), seconds_of(1, 1, 2021, 6), 0,
       600, {{2020, 8783, 8784}, {2021, 1, 4}, {2021, 5, 7, true}},
       "nc/RCM_2021.nc holds 4 steps of \"RF\", the simulation's end needs step 7: the series "
       "has no record from 1609473000 to the end of the simulation"},
      {"a file that runs into the next year", 3600, 3600.0, {{2019, 8761}, {2020, 8784}},
       seconds_of(31, 12, 2019, 20), seconds_of(1, 1, 2020, 2), 0, 0,
       {{2019, 8757, 8760}, {2020, 1, 3}},
       "nc/RCM_2019.nc holds 8761 steps of \"RF\", its year 8760: the steps after them are not "
       "read"},
      {"daily steps over a leap year", 86400, 86400.0, {{2019, 365}, {2020, 366}, {2021, 365}},
       seconds_of(15, 12, 2019), seconds_of(10, 1, 2021), 0, 0,
       {{2019, 349, 365}, {2020, 1, 366}, {2021, 1, 10}}, ""},
      {"a model step of 10 minutes under hourly rain", 3600, 600.0, {{2020, 8784}, {2021, 48}},
       seconds_of(31, 12, 2020, 22), seconds_of(1, 1, 2021, 3), 0, 0,
       {{2020, 8783, 8784}, {2021, 1, 4}}, ""},
      {"a start 20 minutes after a step, with a lag", 3600, 3600.0, {{2020, 8784}, {2021, 48}},
       seconds_of(31, 12, 2020, 22) + 1200, seconds_of(1, 1, 2021, 2), 1200, 600,
       {{2020, 8783, 8784}, {2021, 1, 3}}, ""},
  };
  for (const Case& c : cases) {
    Climate climate;
    for (const auto& [year, steps] : c.files) {
      write_grid_file("nc/RCM_" + std::to_string(year) + ".nc", {4.30f, 4.35f, 4.40f},
                      {50.80f, 50.85f}, steps, {"RF", "RU"},
                      [year = year](size_t, int32_t i, int32_t j, int32_t k) {
                        return depth(year, i, j, k);
                      });
    }
    climate.d.atmospheric_time_step = c.step;
    climate.d.time_step = c.model_step;
    climate.run(c.start, c.end, c.lag);
    std::string records;
    int64_t count = 0;
    for (const Span& span : c.spans) {
      for (int32_t k = span.first; k <= span.last; ++k) {
        const int64_t t = new_year_seconds(span.year) + (k - 1) * int64_t(c.step) + c.offset;
        const double rate = depth(span.year, 2, 1, k) / (c.step * 1000.0);
        records += record(t - c.lag, span.no_data ? -9999.0 : rate);
        ++count;
      }
    }
    const std::string rain = test::read_text("Whole_basin/2rain.hyeto");
    ASSERT_EQ(rain.substr(0, 16), format_integer(count, 15) + "\n") << c.what;
    // The first differing record, rather than two texts of thousands of lines.
    const std::string got = rain.substr(16);
    const size_t width = record(0, 0.0).size();
    for (size_t r = 0; r < size_t(count); ++r) {
      ASSERT_EQ(got.substr(r * width, width), records.substr(r * width, width))
          << c.what << ": record " << r + 1;
    }
    EXPECT_EQ(got.size(), records.size()) << c.what;
    // The series as the sub-basins read it: the count, two columns, times that increase.
    TABULAR_VALUES series;
    series.set_tabular_file("Whole_basin/2rain.hyeto");
    ASSERT_EQ(series.row_count, count) << c.what;
    EXPECT_EQ(series.column_count, 2) << c.what;
    for (int32_t r = 2; r <= series.row_count; ++r) {
      ASSERT_GT(series.values(r, 1), series.values(r - 1, 1)) << c.what << ": record " << r;
    }
    if (c.warning.empty()) {
      EXPECT_EQ(climate.console.find("WARNING"), std::string::npos) << c.what;
    } else {
      EXPECT_NE(climate.console.find(" WARNING : the yearly netCDF file " + c.warning),
                std::string::npos)
          << c.what << ": " << climate.console;
    }
  }
}

// A leap year's file of 365 days leaves 31 December 2020 without data. The sub-basins that read
// the cell's series take no rain on that day, neither the file's last depth held over it nor a
// step's depth moved to the next step: over the run the cell takes exactly the file's depths of
// the window, each at its own step.
TEST(NetcdfRainInputs, StepsPastAFilesEndGiveTheSubBasinsNoRain) {
  for (const LibraryVariant v : {LibraryVariant::nolt_tools, LibraryVariant::nolt_hydrology}) {
    VariantScope scope(v);
    Climate climate;
    for (const auto& [year, steps] : {std::pair{2020, 8760}, std::pair{2021, 24}}) {
      write_grid_file("nc/RCM_" + std::to_string(year) + ".nc", {4.30f, 4.35f, 4.40f},
                      {50.80f, 50.85f}, steps, {"RF", "RU"},
                      [year = year](size_t, int32_t i, int32_t j, int32_t k) {
                        return depth(year, i, j, k);
                      });
    }
    const int64_t start = seconds_of(30, 12, 2020);
    climate.run(start, seconds_of(1, 1, 2021, 5));
    HYDRO_MODEL m;
    test::make_input_sub_basin(m, 1, 1, 1, 10.0, 0.0, 0.0, [](int32_t, int32_t) { return 1.0f; });
    test::write_text("Subbasin_1/simul_rain_access.infil",
                     "       1\n\"../Whole_basin/2rain.hyeto\"\n");
    test::write_text("Subbasin_1/simul_evap_access.infil",
                     "       1\n\"../Whole_basin/2evap.hyeto\"\n");
    test::write_rectangle_zones("Subbasin_1/simul_geom.vec", {{0, 0, 10, 10}});
    m.install_input_updaters_hydro_model(1);
    m.prepare_input_access_hydro_model();
    double rain = 0.0;
    double expected = 0.0;
    for (int32_t k = 1; k <= 54; ++k) {
      m.time_index = k;
      m.current_time = static_cast<double>(start + (k - 1) * 3600);
      m.rain_updater(m);
      // 30 December: indexes 8737 to 8760 of 2020; 31 December: none; then 2021 from index 1.
      const double own = k <= 24   ? depth(2020, 2, 1, 8736 + k) / 3600000.0
                         : k <= 48 ? 0.0
                                   : depth(2021, 2, 1, k - 48) / 3600000.0;
      EXPECT_TRUE(test::close(m.rain_grid(1, 1), own, 0.0, 1e-15)) << "step " << k;
      rain += m.rain_grid(1, 1) * 3600.0;
      expected += own * 3600.0;
    }
    EXPECT_TRUE(test::close(rain, expected, 0.0, 1e-14));
  }
}

// Days from the first civil date to the second.
int64_t days_between(std::chrono::year_month_day a, std::chrono::year_month_day b) {
  return (std::chrono::sys_days(b) - std::chrono::sys_days(a)).count();
}

// Yearly files with a time axis in the calendars of climate model output. An axis whose every
// read step lies where the reader places it (on the step's start, within it or at its end), in
// whatever calendar, units and origin, gives the records of a file without axis, byte for byte;
// one that puts a step elsewhere (a 365-day calendar in a leap year, a 360-day one, another
// year), or whose calendar or units give no dates, stops naming the file, the variable, the
// value and the calendar.
TEST(NetcdfRainInputs, TimeAxesOfClimateCalendars) {
  using namespace std::chrono;
  const auto hours = [](double first) { return [first](int32_t k) { return first + (k - 1); }; };
  const auto days = [](double first, double within) {
    return [first, within](int32_t k) { return first + (k - 1 + within) / 24.0; };
  };
  struct Case {
    const char* what;
    int32_t year, steps;
    TimeAxis axis;
    std::vector<std::string> message_parts;  // none: the records of a file without axis
  };
  const int64_t cordex_2020 = 70 * 360 + 30;  // 360-day days from 1949-12-01 to 2020-01-01
  const std::vector<Case> cases = {
      {"standard hours from the new year",
       2020,
       8784,
       {"hours since 2020-01-01 00:00:00", "standard", hours(0)},
       {}},
      {"days from 1949 stamped in the middle of each step",
       2020,
       8784,
       {"days since 1949-12-01", "proleptic_gregorian",
        days(double(days_between(1949y / 12 / 1, 2020y / 1 / 1)), 0.5)},
       {}},
      {"seconds at the end of each step, origin with a T and a Z",
       2020,
       8784,
       {"seconds since 1970-01-01T00:00:00Z", "",
        [](int32_t k) { return double(new_year_seconds(2020) + k * 3600); }},
       {}},
      {"Julian days of 2020", 2020, 8784, {"days since 2020-1-1", "julian", days(0, 0)}, {}},
      {"a leap year of the all_leap calendar",
       2020,
       8784,
       {"hours since 2019-12-31 23:00", "all_leap", hours(1)},
       {}},
      {"a year of 365 days of the noleap calendar",
       2021,
       8760,
       {"days since 1850-01-01", "noleap", days(171 * 365, 0)},
       {}},
      {"a time without units", 2020, 8784, {"", "360_day", hours(0)}, {}},
      {"a leap year of the noleap calendar",
       2020,
       8760,
       {"days since 1850-01-01", "noleap", days(170 * 365, 0)},
       {"ERROR: the netCDF file nc/RCM_2020.nc, variable \"time\" (units \"days since "
        "1850-01-01\", calendar \"noleap\"): time index 1417 holds 62109, 2020-03-01 00:00:00 "
        "of its calendar, where steps of 3600 s from 2020-01-01 00:00:00 put it from 2020-02-29 "
        "00:00:00 to 2020-02-29 01:00:00"}},
      {"a year of twelve months of 30 days",
       2020,
       8640,
       {"days since 1949-12-01 00:00:00", "360_day", days(double(cordex_2020), 0)},
       {"(units \"days since 1949-12-01 00:00:00\", calendar \"360_day\"): time index 1393 "
        "holds 25288, 2020-02-29 00:00:00 of its calendar, where steps of 3600 s from 2020-01-01 "
        "00:00:00 put it from 2020-02-28 00:00:00"}},
      {"the next year's times in the file of 2020",
       2020,
       8784,
       {"hours since 2021-01-01", "gregorian", hours(0)},
       {"time index 1393 holds 1392, 2021-02-28 00:00:00 of its calendar"}},
      {"no calendar",
       2020,
       8784,
       {"hours since 2020-01-01", "none", hours(0)},
       {"variable \"time\" (units \"hours since 2020-01-01\", calendar \"none\"): its "
        "calendar \"none\" gives its times no date"}},
      {"months",
       2020,
       8784,
       {"months since 2020-01-01", "360_day", hours(0)},
       {"its units \"months since 2020-01-01\" count months, which have no fixed length"}},
      {"an absent time",
       2020,
       8784,
       {"hours since 2020-01-01", "",
        [](int32_t k) { return k == 1400 ? NC_FILL_DOUBLE : k - 1.0; }},
       {"time index 1400 holds 9.969209968386869e+36, which is no time"}},
  };
  for (const Case& c : cases) {
    const std::string file = "nc/RCM_" + std::to_string(c.year) + ".nc";
    const auto write = [&](const TimeAxis* axis) {
      write_grid_file(
          file, {4.30f, 4.35f, 4.40f}, {50.80f, 50.85f}, c.steps, {"RF", "RU"},
          [&](size_t, int32_t i, int32_t j, int32_t k) { return depth(c.year, i, j, k); }, axis);
    };
    Climate climate;
    const auto run = [&] { climate.run(seconds_of(28, 2, c.year), seconds_of(1, 3, c.year, 2)); };
    if (c.message_parts.empty()) {
      write(nullptr);
      run();
      const std::string without = test::read_text("Whole_basin/2rain.hyeto");
      // 28 February to 1 March at 02:00: 50 hourly steps in a leap year, 26 in another.
      ASSERT_EQ(without.substr(0, 16), format_integer(c.year % 4 == 0 ? 51 : 27, 15) + "\n")
          << c.what;
      write(&c.axis);
      run();
      EXPECT_EQ(test::read_text("Whole_basin/2rain.hyeto"), without) << c.what;
      continue;
    }
    write(&c.axis);
    const std::string message = test::stop_text(run);
    for (const std::string& part : c.message_parts) {
      EXPECT_NE(message.find(part), std::string::npos) << c.what << ": " << message;
    }
  }
}

// A year's file made by ncgen over the grid of write_year, with RF and RU declared as given.
void write_year_cdl(const std::string& name, const std::string& variables) {
  const std::string cdl =
      "netcdf y {\ndimensions:\n  lon = 3 ;\n  lat = 2 ;\n  time = 48 ;\n"
      "variables:\n  float lon(lon) ;\n  float lat(lat) ;\n" +
      variables + "data:\n  lon = 4.30, 4.35, 4.40 ;\n  lat = 50.80, 50.85 ;\n}\n";
  test::write_text(name + ".cdl", cdl);
  ASSERT_EQ(run_command("ncgen", {"-k", "nc4", "-o", name, name + ".cdl"}), 0) << cdl;
}

// Rain files that do not hold the kept cell's depths where the grid puts them stop naming the
// file, the variable and the place; a cell without rain that the basin does not keep is no
// concern of it.
TEST(NetcdfRainInputs, RainGridsThatDoNotHoldTheKeptCellStop) {
  const auto without = [](int32_t ci, int32_t cj, int32_t ck) {
    return [=](const std::string& name) {
      write_grid_file(name, {4.30f, 4.35f, 4.40f}, {50.80f, 50.85f}, 48, {"RF", "RU"},
                      [&](size_t, int32_t i, int32_t j, int32_t k) {
                        return (i == ci && j == cj && (ck == 0 || k == ck)) ? NC_FILL_FLOAT
                                                                            : depth(2020, i, j, k);
                      });
    };
  };
  const auto declared = [](const std::string& variables) {
    return [=](const std::string& name) { write_year_cdl(name, variables); };
  };
  struct Case {
    const char* what;
    std::function<void(const std::string&)> write;
    std::vector<std::string> message_parts;  // none: the run goes through
  };
  const std::vector<Case> cases = {
      {"no rain over the sea", without(1, 2, 0), {}},
      {"no rain at the kept cell",
       without(2, 1, 9),
       {"nc/RCM_2020.nc holds no \"RU\" value (9.96921e+36) for cell 2 (column 2, row 1) at "
        "time index 9"}},
      {"rain over the grid's columns and rows taken the other way",
       declared("  float RF(time, lat, lon) ;\n  float RU(time, lon, lat) ;\n"),
       {"the variable \"RU\" of netCDF file nc/RCM_2020.nc is (time = 48, lon = 3, lat = 2)",
        "over the 2 rows of 3 columns of the grid of nc/RCM_2020.nc"}},
      {"a record count without a grid",
       declared("  float RF(time) ;\n  float RU(time, lat, lon) ;\n"),
       {"the variable \"RF\" of netCDF file nc/RCM_2020.nc is (time = 48)"}},
      {"packed rain",
       declared("  float RF(time, lat, lon) ;\n  short RU(time, lat, lon) ;\n"
                "    RU:scale_factor = 0.1 ;\n"),
       {"the variable \"RU\" of netCDF file nc/RCM_2020.nc is packed"}},
  };
  for (const Case& c : cases) {
    Climate climate;
    c.write("nc/RCM_2020.nc");
    const auto run = [&] { climate.run(seconds_of(1, 1, 2020, 6), seconds_of(1, 1, 2020, 10)); };
    if (c.message_parts.empty()) {
      run();
      EXPECT_EQ(test::read_text("Whole_basin/2rain.hyeto").substr(16, 47),
                record(seconds_of(1, 1, 2020, 6), depth(2020, 2, 1, 7) / 3.6e6))
          << c.what;
      continue;
    }
    const std::string message = test::stop_text(run);
    for (const std::string& part : c.message_parts) {
      EXPECT_NE(message.find(part), std::string::npos) << c.what << ": " << message;
    }
  }
}

TEST(NetcdfRainInputs, DaylightSpreadOfADaysEvaporation) {
  const auto v = daylight_hourly_values(1.0, 6, 18);
  EXPECT_TRUE(test::close(v[5], 0.4924, 1e-4, 0.0));
  EXPECT_TRUE(test::close(v[17], 0.4924, 1e-4, 0.0));
  EXPECT_TRUE(test::close(v[11], 2.8356, 1e-4, 0.0));
  double sum = 0.0;
  for (int h = 0; h < 24; ++h) {
    sum += v[h];
    if (h + 1 < 6 || h + 1 > 18) {
      EXPECT_EQ(v[h], 0.0) << h + 1;
    }
  }
  EXPECT_TRUE(test::close(sum / 24.0, 1.016, 1e-3, 0.0));
  for (const double x : daylight_hourly_values(1.0, 0, 0)) EXPECT_EQ(x, 0.0);
}

// A daily temperature grid of 2 longitudes and 2 latitudes from 1950-01-01, in hundredths of
// a degree.
// With `axis`, the grid has a time axis.
void write_temperature(const std::string& name, const char* variable, float value,
                       const TimeAxis* axis = nullptr) {
  write_grid_file(
      name, {4.30f, 4.35f}, {50.80f, 50.85f}, 10, {variable},
      [&](size_t, int32_t, int32_t, int32_t) { return value; }, axis);
}

// The grids of a gridded-temperature case (minima 5 and maxima 15 degrees from 1950-01-01) and
// three days of hourly radiation from 1950-01-03 00:00, positive from hour `rise` to hour
// `set`; then the evaporation of the model's one kept cell into "out", with `lag`.
void run_gridded_temperature(DISTRIBUTED_HYDRO_MODEL& d, DYNAMIC_LIST_OF_INTEGER& kept, int rise,
                             int set, int32_t lag) {
  std::filesystem::create_directories("grid");
  std::filesystem::create_directories("EOBS");
  std::filesystem::create_directories("out");
  write_temperature("grid/EOBS.nc", "tn", 0.0f);
  // The days of the minima as the data set counts them.
  const TimeAxis days{"days since 1950-01-01 00:00", "standard", [](int32_t k) { return k - 1.0; }};
  write_temperature("EOBS/tn_0.25deg_reg_v17.0.nc", "tn", 500.0f, &days);
  write_temperature("EOBS/tx_0.25deg_reg_v17.0.nc", "tx", 1500.0f);
  const int64_t start = seconds_of(3, 1, 1950);
  std::string text = "'rad'\n1\n7\n72\n";
  for (int r = 0; r < 72; ++r) {
    DATE_TIME t;
    t.seconds_since_1970 = start + r * 3600;
    t.compute_date_of_seconds();
    text += std::to_string(t.day) + " 1 1950 " + std::to_string(t.hour) + " 0 0 " +
            (t.hour >= rise && t.hour <= set ? "100" : "0") + "\n";
  }
  test::write_text("EOBS/rad.hyd", text);
  const auto [x, y] = test::netcdf_cell_centre("grid/EOBS.nc", 2);
  d.origin.set_vertex(x, y);
  d.nbx = d.nby = 1;
  d.dx = d.dy = 10.0;
  d.start_date.seconds_since_1970 = start;
  d.end_date.seconds_since_1970 = start + 2 * 86400;
  ConsoleCapture quiet;
  d.prepare_gridded_evaporation_inputs("grid", "EOBS", "out", "rad.hyd", kept, lag);
}

TEST(NetcdfRainInputs, GriddedTemperatureGivesHourlyEvaporationOfTheDaylight) {
  // Positive radiation from 06:00 to 18:00.
  DISTRIBUTED_HYDRO_MODEL d;
  DYNAMIC_LIST_OF_INTEGER kept;
  run_gridded_temperature(d, kept, 6, 18, 60);
  const int64_t start = seconds_of(3, 1, 1950);
  // Longitude 2, latitude 1: cell 3, two latitudes a row.
  ASSERT_EQ(kept.count, 1);
  EXPECT_EQ(kept.values(1), 3);
  EXPECT_EQ(kept.row_length, 2);
  int32_t count = 0;
  const auto r = test::series_records("out/3evap.hyeto", count);
  EXPECT_EQ(count, 72);
  ASSERT_EQ(r.size(), 72u);
  EXPECT_EQ(r[0].first, start - 60);
  EXPECT_EQ(r[71].first, start + 71 * 3600 - 60);
  // Position h of a day is hour h: zero outside 6 to 18, the peak at 12.
  for (int h = 1; h <= 24; ++h) {
    if (h < 6 || h > 18) {
      EXPECT_EQ(r[h - 1].second, 0.0) << h;
    }
  }
  EXPECT_GT(r[11].second, 0.0);
  EXPECT_TRUE(test::close(r[11].second / r[5].second, 2.8356 / 0.4924, 1e-3, 0.0));
  // Before 1950 there is no data.
  d.start_date.seconds_since_1970 = seconds_of(31, 12, 1949);
  ConsoleCapture quiet;
  EXPECT_NE(test::stop_text([&] {
              d.prepare_gridded_evaporation_inputs("grid", "EOBS", "out", "rad.hyd", kept);
            }).find("No evapotranspiration data available for the first period"),
            std::string::npos);
}

// A daylight from 00:00 to 05:00 spreads the day's value over hours whose cosine changes sign:
// the spread's negative hours are written as 0. Without a radiation series every hour is 0.
TEST(NetcdfRainInputs, GriddedEvaporationWritesNegativeHoursAsZero) {
  const auto spread = daylight_hourly_values(1.0, 0, 5);
  ASSERT_LT(spread[0], 0.0);
  ASSERT_LT(spread[1], 0.0);
  DISTRIBUTED_HYDRO_MODEL d;
  DYNAMIC_LIST_OF_INTEGER kept;
  run_gridded_temperature(d, kept, 0, 5, 0);
  int32_t count = 0;
  auto r = test::series_records("out/3evap.hyeto", count);
  ASSERT_EQ(r.size(), 72u);
  EXPECT_EQ(r[0].first, seconds_of(3, 1, 1950));
  for (size_t day = 0; day < 3; ++day) {
    SCOPED_TRACE(day);
    const auto hour = [&](int h) { return r[24 * day + static_cast<size_t>(h - 1)].second; };
    EXPECT_EQ(hour(1), 0.0);
    EXPECT_EQ(hour(2), 0.0);
    for (int h = 3; h <= 5; ++h) EXPECT_GT(hour(h), 0.0) << h;
    for (int h = 6; h <= 24; ++h) EXPECT_EQ(hour(h), 0.0) << h;
    EXPECT_TRUE(test::close(hour(5) / hour(3), spread[4] / spread[2], 1e-9, 1e-9));
  }
  std::filesystem::remove("EOBS/rad.hyd");
  {
    ConsoleCapture quiet;
    d.prepare_gridded_evaporation_inputs("grid", "EOBS", "out", "rad.hyd", kept);
  }
  r = test::series_records("out/3evap.hyeto", count);
  EXPECT_EQ(count, 72);
  ASSERT_EQ(r.size(), 72u);
  for (const auto& [t, v] : r) EXPECT_EQ(v, 0.0) << t;
  // A radiation file of hours without a value column gives no daylight either.
  std::string text = "'rad'\n0\n6\n72\n";
  for (int k = 0; k < 72; ++k) {
    DATE_TIME t;
    t.seconds_since_1970 = seconds_of(3, 1, 1950) + k * 3600;
    t.compute_date_of_seconds();
    text += std::to_string(t.day) + " 1 1950 " + std::to_string(t.hour) + " 0 0\n";
  }
  test::write_text("EOBS/rad.hyd", text);
  {
    ConsoleCapture quiet;
    d.prepare_gridded_evaporation_inputs("grid", "EOBS", "out", "rad.hyd", kept);
  }
  r = test::series_records("out/3evap.hyeto", count);
  ASSERT_EQ(r.size(), 72u);
  for (const auto& [t, v] : r) EXPECT_EQ(v, 0.0) << t;
}

// Temperature grids that do not hold the kept cell's days where the coordinates put them stop
// naming the file, the variable and the place.
TEST(NetcdfRainInputs, TemperatureGridsThatDoNotHoldTheKeptCellStop) {
  struct Case {
    const char* what;
    std::vector<float> tx_lons;  // the grid of tx
    int32_t tn_missing_day;      // tn has no value at longitude 2, latitude 1 on that day
    std::string message_part;
    TimeAxis tn_axis;  // none without units
  };
  const std::vector<Case> cases = {
      {"no minimum on the second day",
       {4.30f, 4.35f},
       2,
       "EOBS/tn_0.25deg_reg_v17.0.nc holds no \"tn\" value (9.96921e+36) at longitude 2, "
       "latitude 1, day 3",
       {}},
      {"a maximum over three longitudes",
       {4.30f, 4.35f, 4.40f},
       0,
       "the variable \"tx\" of netCDF file EOBS/tx_0.25deg_reg_v17.0.nc is (time = 10, lat = 2, "
       "lon = 3)",
       {}},
      {"minima of the next year",
       {4.30f, 4.35f},
       0,
       "EOBS/tn_0.25deg_reg_v17.0.nc, variable \"time\" (units \"days since 1951-01-01\", "
       "calendar \"standard\"): time index 2 holds 1, 1951-01-02 00:00:00 of its calendar, where "
       "steps of 86400 s from 1950-01-01 00:00:00 put it from 1950-01-02 00:00:00 to 1950-01-03 "
       "00:00:00",
       {"days since 1951-01-01", "standard", [](int32_t k) { return k - 1.0; }}},
  };
  for (const Case& c : cases) {
    std::filesystem::create_directories("grid");
    std::filesystem::create_directories("EOBS");
    std::filesystem::create_directories("out");
    write_temperature("grid/EOBS.nc", "tn", 0.0f);
    write_grid_file("EOBS/tn_0.25deg_reg_v17.0.nc", {4.30f, 4.35f}, {50.80f, 50.85f}, 10, {"tn"},
                    [&](size_t, int32_t i, int32_t j, int32_t k) {
                      return i == 2 && j == 1 && k == c.tn_missing_day + 1 ? NC_FILL_FLOAT : 500.0f;
                    },
                    c.tn_axis.units.empty() ? nullptr : &c.tn_axis);
    write_grid_file("EOBS/tx_0.25deg_reg_v17.0.nc", c.tx_lons, {50.80f, 50.85f}, 10, {"tx"},
                    [](size_t, int32_t, int32_t, int32_t) { return 1500.0f; });
    DISTRIBUTED_HYDRO_MODEL d;
    const auto [x, y] = test::netcdf_cell_centre("grid/EOBS.nc", 2);
    d.origin.set_vertex(x, y);
    d.nbx = d.nby = 1;
    d.dx = d.dy = 10.0;
    d.start_date.seconds_since_1970 = seconds_of(2, 1, 1950);
    d.end_date.seconds_since_1970 = seconds_of(5, 1, 1950);
    DYNAMIC_LIST_OF_INTEGER kept;
    ConsoleCapture quiet;
    const std::string message = test::stop_text(
        [&] { d.prepare_gridded_evaporation_inputs("grid", "EOBS", "out", "rad.hyd", kept); });
    EXPECT_NE(message.find(c.message_part), std::string::npos) << c.what << ": " << message;
  }
}

}  // namespace
}  // namespace nolt
