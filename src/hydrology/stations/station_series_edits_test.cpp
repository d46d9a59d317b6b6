#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/dates/date_time.hpp"
#include "hydrology/stations/discrete_variable.hpp"
#include "hydrology/stations/forecast_records.hpp"
#include "hydrology/stations/station_series.hpp"
#include "hydrology/stations/stations.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

constexpr int64_t day5 = 1262649600;  // 2010-01-05 00:00:00

namespace fs = std::filesystem;

struct Fixture {
  STATION station;
  HOURLY_VALUES s;
  ConsoleCapture cap;
  explicit Fixture(int32_t steps = 48) {
    station.code = 1002;
    s.initialise(test::temp_dir().string(), 1, station, day5, day5 + int64_t{steps} * 3600);
  }
  fs::path restore() const { return test::temp_dir() / "restore"; }
  std::vector<fs::path> histories() const {
    std::vector<fs::path> files;
    if (fs::exists(restore())) {
      for (const auto& e : fs::directory_iterator(restore())) files.push_back(e.path());
    }
    return files;
  }
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) {
    lines.push_back(text.substr(from, at - from));
  }
  return lines;
}

TEST(StationSeriesImport, LockedStepsChangeOnlyWhenForcedAndEveryChangeIsLogged) {
  Fixture fx;
  fx.s.values(2) = 1.0f;
  fx.s.statuses(2) = 10;
  fx.s.open_station_series_history();  // the "restore" folder is made
  ASSERT_EQ(fx.histories().size(), 1u);
  fx.s.set_value_at_index_station_series(2, 5.5, 11);
  EXPECT_EQ(fx.s.values(2), 1.0f);
  EXPECT_EQ(fx.s.history_count, 0);
  fx.s.set_value_at_index_station_series(2, 5.5, 100);
  EXPECT_EQ(fx.s.values(2), 5.5f);
  EXPECT_EQ(fx.s.statuses(2), 10);
  fx.s.set_value_at_index_station_series(3, -99999.0, -1);  // as it was: no line
  fx.s.set_value_at_index_station_series(0, 1.0, 0);        // outside: ignored
  fx.s.set_value_at_index_station_series(49, 1.0, 0);
  EXPECT_EQ(fx.s.history_count, 1);
  EXPECT_TRUE(fx.s.modified);
  const std::string name = fx.s.history_file;
  fx.s.close_station_series_history();
  EXPECT_TRUE(fx.s.history_file.empty());
  EXPECT_EQ(fx.s.history_unit, 0);
  const std::vector<std::string> lines = lines_of(test::read_file(name));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "            1262649600");
  EXPECT_EQ(lines[1], " index\told_value\told_status\tnew_value\tnew_status");
  EXPECT_EQ(lines[2], "           2\t 1\t   10\t 5.5\t  100");
  EXPECT_EQ(fs::path(name).filename().string(),
            fs::path(name).filename().string().substr(0, name.size()));
  EXPECT_TRUE(name.ends_with("-1002.txt"));
}

TEST(StationSeriesImport, HistoriesWithoutEditsLeaveNoFileAndTakenNamesGetASuffix) {
  Fixture fx;
  fx.s.open_station_series_history();
  fx.s.set_value_at_index_station_series(1, -99999.0, -1);
  fx.s.close_station_series_history();
  EXPECT_TRUE(fx.histories().empty());

  // A name taken in the same second moves to "_1", then "_2".
  std::string first, second;
  for (int attempt = 0; attempt < 5; ++attempt) {
    fs::remove_all(fx.restore());
    fx.s.open_station_series_history();
    first = fx.s.history_file;
    fx.s.set_value_at_index_station_series(1, 1.0, 0);
    fx.s.close_station_series_history();
    fx.s.open_station_series_history();
    second = fx.s.history_file;
    fx.s.set_value_at_index_station_series(1, 2.0, 0);
    fx.s.close_station_series_history();
    if (first.substr(0, first.size() - 4) + "_1.txt" == second) break;
  }
  EXPECT_EQ(first.substr(0, first.size() - 4) + "_1.txt", second);
  EXPECT_EQ(fx.histories().size(), 2u);
}

TEST(StationSeriesImport, InterpolationFillsTheStepsStrictlyBetween) {
  Fixture fx(10);
  fx.s.values(3) = 1.0f;
  fx.s.values(7) = 5.0f;
  fx.s.statuses(3) = fx.s.statuses(7) = 0;
  fx.s.values(5) = 9.0f;
  fx.s.statuses(5) = 10;  // locked
  fx.s.interpolate_station_series_gap(day5 + 6 * 3600, day5 + 2 * 3600);
  const std::vector<float> values(fx.s.values.begin() + 2, fx.s.values.begin() + 7);
  EXPECT_EQ(values, (std::vector<float>{1, 2, 9, 4, 5}));
  EXPECT_EQ(fx.s.statuses(4), 3);
  EXPECT_EQ(fx.s.statuses(5), 10);
  EXPECT_EQ(fx.s.statuses(6), 3);
  EXPECT_EQ(fx.s.statuses(3), 0);
  // An end outside the series changes nothing.
  fx.s.interpolate_station_series_gap(day5 + 6 * 3600, 0);
  fx.s.interpolate_station_series_gap(day5 + 20 * 3600, day5);
  EXPECT_EQ(fx.s.values(2), -99999.0f);
  EXPECT_EQ(fx.s.values(9), -99999.0f);
  // A missing end (step 9 is still missing) draws no line: step 8 stays missing, and so do
  // the steps after a missing earlier end.
  fx.s.interpolate_station_series_gap(day5 + 8 * 3600, day5 + 6 * 3600);
  EXPECT_EQ(fx.s.values(8), -99999.0f);
  EXPECT_EQ(fx.s.statuses(8), -1);
  fx.s.values(10) = 7.0f;
  fx.s.statuses(10) = 11;
  fx.s.interpolate_station_series_gap(day5 + 9 * 3600, day5 + 7 * 3600);
  EXPECT_EQ(fx.s.values(9), -99999.0f);
  EXPECT_EQ(fx.s.statuses(9), -1);
}

TEST(StationSeriesImport, ProviderLinesOfOneDayOrOneHour) {
  std::string day_line = "a;b;c;05/01/2010;0";
  for (int k = 1; k <= 24; ++k) day_line += ";" + std::to_string(k == 3 ? -99999 : k);
  std::string hour_line = "x;2010/01/05 03;7";
  for (int k = 0; k < 12; ++k) hour_line += ";" + std::to_string(k) + ".5";
  const struct {
    int32_t code;
    std::string line;
    std::vector<std::pair<int32_t, float>> steps;  // step, value
    int8_t status;
  } cases[] = {
      {2, day_line, {{2, 1}, {3, 2}, {24, 23}, {25, 24}}, 11},
      {2, "a;b;c;05/01/2010;256;4;5", {{2, 4}, {3, 5}}, 11},
      {2, "a;b;c;05/01/2010;1;4", {{2, 4}}, 10},
      {4, hour_line, {{4, 0.5}}, 10},  // 03:00 locks step 4 against 03:05 to 03:55
      {4, "x;2010/01/05 00;0;1;2", {{1, 2}}, 11},
  };
  for (const auto& c : cases) {
    Fixture fx;
    fx.s.import_station_series_file(c.code, "unused", 0, c.line);
    for (const auto& [step, value] : c.steps) {
      EXPECT_EQ(fx.s.values(step), value) << c.line << " step " << step;
      EXPECT_EQ(fx.s.statuses(step), c.status) << c.line << " step " << step;
    }
    EXPECT_TRUE(fx.histories().empty());
  }
  // The missing hour of the day line keeps its step; five-minute lines fill a five-minute
  // series.
  Fixture fx;
  fx.s.import_station_series_file(2, "", 0, day_line);
  EXPECT_EQ(fx.s.statuses(4), -1);
  FIVEMIN_VALUES five;
  five.initialise(test::temp_dir().string(), 1, fx.station, day5, day5 + 86400);
  five.import_station_series_file(4, "", 0, hour_line);
  EXPECT_EQ(five.values(37), 0.5f);   // 03:00
  EXPECT_EQ(five.values(48), 11.5f);  // 03:55
  EXPECT_EQ(five.statuses(48), 10);
  // A line whose date cannot be read changes nothing.
  fx.s.import_station_series_file(2, "", 0, "a;b;c;xx/01/2010;0;4");
  EXPECT_NE(fx.cap.text().find("WARNING"), std::string::npos);
}

// The five-minute values of the hour before the series' start lie in no step of an hourly
// series: importing them leaves its first step as it was, and the next hour's line fills it.
TEST(StationSeriesImport, ValuesBeforeTheStartReachNoStep) {
  Fixture fx;
  std::string before = "x;2010/01/04 23;0";
  for (int k = 0; k < 12; ++k) before += ";" + std::to_string(k) + ".5";
  fx.s.import_station_series_file(4, "", 0, before);
  EXPECT_EQ(fx.s.values(1), -99999.0f);
  EXPECT_EQ(fx.s.statuses(1), -1);
  fx.s.import_station_series_file(4, "", 0, "x;2010/01/05 00;0;4.5");
  EXPECT_EQ(fx.s.values(1), 4.5f);
}

TEST(StationSeriesImport, ProviderFilesOfEachLayout) {
  const struct {
    int32_t code;
    const char* text;
    int32_t step;
    float value;
  } cases[] = {
      {0, "heading\n05/01/2010 03:00;12,5;ignored;9\n", 4, 12.5f},
      {-1, "heading\r\n05/01/2010 04:00;skip;7,25\r\n", 5, 7.25f},
      {1, "heading\n\"05/01/2010\", 5, 3.5\n", 6, 3.5f},
  };
  for (const auto& c : cases) {
    Fixture fx;
    test::write_file(test::temp_dir() / "in.txt",
                     std::string(c.text) + "bad line\n05/01/2010 01:00;-99999;x\n");
    fx.s.import_station_series_file(c.code, "in.txt", 7, "");
    EXPECT_EQ(fx.s.values(c.step), c.value) << c.code;
    EXPECT_EQ(fx.s.statuses(c.step), 7) << c.code;
    EXPECT_NE(fx.cap.text().find(" Importation du fichier in.txt"), std::string::npos);
    EXPECT_NE(fx.cap.text().find("WARNING"), std::string::npos) << c.code;
    if (c.code != 1) {
      EXPECT_EQ(fx.s.statuses(2), -1);  // the missing value is stored as missing
    }
    EXPECT_EQ(fx.histories().size(), 1u) << c.code;
    fs::remove_all(fx.restore());
  }
  Fixture fx;
  fx.s.import_station_series_file(0, "absent.txt", 7, "");
  EXPECT_NE(fx.cap.text().find(" Missing file : absent.txt"), std::string::npos);
  EXPECT_FALSE(fs::exists(fx.restore()));
  EXPECT_FALSE(fx.s.modified);
}

// A value is the first number of its field: a unit after it, or a further field after the value
// of the comma-separated layout, must not turn a measured value into a missing one.
TEST(StationSeriesImport, ValueIsTheFirstNumberOfItsField) {
  const struct {
    int32_t code;
    const char* line;
    float value;
  } cases[] = {
      {0, "05/01/2010 05:00;12,5 m3/s;x", 12.5f},
      {0, "05/01/2010 05:00; 4.25 ;x", 4.25f},
      {-1, "05/01/2010 05:00;skip;7,25 mm", 7.25f},
      {1, "\"05/01/2010\", 5, 3.5, 1", 3.5f},
      {1, "\"05/01/2010\", 5, 2,5", 2.0f},  // the comma separates fields here
      {1, "\"05/01/2010\", 5, 6.5", 6.5f},
  };
  for (const auto& c : cases) {
    Fixture fx;
    fx.s.set_value_at_index_station_series(6, 1.0, 11);
    test::write_file(test::temp_dir() / "in.txt", std::string("heading\n") + c.line + "\n");
    fx.s.import_station_series_file(c.code, "in.txt", 7, "");
    EXPECT_EQ(fx.s.values(6), c.value) << c.line;
    EXPECT_EQ(fx.s.statuses(6), 7) << c.line;
    fs::remove_all(fx.restore());
  }
  Fixture fx;
  fx.s.import_station_series_file(2, "", 0, "a;b;c;05/01/2010;0;4.5 m3/s;5.5");
  EXPECT_EQ(fx.s.values(2), 4.5f);
  EXPECT_EQ(fx.s.values(3), 5.5f);
  EXPECT_EQ(fx.s.statuses(2), 11);
}

// Providers write a gap as a blank, a NaN or an infinity, and forecast lines may come without
// a value: each is stored as missing (status -1, -99999), never as a measure that the
// resampling would take.
TEST(StationSeriesImport, ValuesOfNoNumberAreStoredAsMissing) {
  {
    Fixture fx;
    test::write_file(test::temp_dir() / "in.txt",
                     "heading\r\n05/01/2010 01:00;NaN;x\r\n05/01/2010 02:00;inf;x\r\n"
                     "05/01/2010 03:00;-Infinity;x\r\n05/01/2010 04:00;1,5;x");
    fx.s.import_station_series_file(0, "in.txt", 7, "");
    for (int32_t step : {2, 3, 4}) {
      EXPECT_EQ(fx.s.values(step), -99999.0f) << step;
      EXPECT_EQ(fx.s.statuses(step), -1) << step;
    }
    EXPECT_EQ(fx.s.values(5), 1.5f);
    EXPECT_EQ(fx.s.statuses(5), 7);
    fs::remove_all(fx.restore());
    std::string day_line = "a;b;c;05/01/2010;0";
    for (int k = 1; k <= 24; ++k) day_line += k == 3 ? ";nan" : ";" + std::to_string(k);
    fx.s.import_station_series_file(2, "", 0, day_line);
    EXPECT_EQ(fx.s.values(4), -99999.0f);  // hour 3 left as it was
    EXPECT_EQ(fx.s.statuses(4), -1);
    EXPECT_EQ(fx.s.values(5), 4.0f);
  }
  Fixture fx;
  last_observation_time() = 0;
  fx.s.folder = test::temp_dir().string() + "/";
  const struct {
    const char* line;
    int32_t step;
  } lines[] = {
      {"a;b;2010-01-05 03:00:00+01;;c;d;O ;", 4},
      {"a;b;2010-01-05 06:00:00+01;nan;c;d;O ;", 7},
      {"a;b;2010-01-05 08:00:00+01;-99999;c;d;FF;2010-01-05 00:30:00+01;", 9},
  };
  for (const auto& l : lines) {
    fx.s.import_station_series_file(3, "", 0, l.line);
    EXPECT_EQ(fx.s.values(l.step), -99999.0f) << l.line;
    EXPECT_EQ(fx.s.statuses(l.step), -1) << l.line;
  }
  EXPECT_FALSE(fs::exists(test::temp_dir() / "1002_prev.bin") &&
               fs::file_size(test::temp_dir() / "1002_prev.bin") > 0);
  // An observation after the blank one: the quarter hours before it hold no value drawn from
  // the marker.
  fx.s.import_station_series_file(3, "", 0, "a;b;2010-01-05 04:00:00+01;2.0;c;d;O ;");
  const DISCRETE_VARIABLE d = fx.s.resample_station_series_to_discrete_variable(900);
  for (int32_t i = 13; i <= 16; ++i) EXPECT_EQ(d.values(i), -99999.0) << i;
  EXPECT_EQ(d.values(17), 2.0);
  last_observation_time() = 0;
}

TEST(StationSeriesImport, ForecastLinesSetTheSeriesAndAppendRecords) {
  Fixture fx;
  last_observation_time() = 0;
  const std::string folder = test::temp_dir().string() + "/";
  fx.s.folder = folder;
  fx.s.import_station_series_file(3, "", 0, "a;b;2010-01-05 01:00:00+01;1.0;c;d;O ;");
  EXPECT_EQ(fx.s.statuses(2), 11);
  EXPECT_EQ(last_observation_time(), day5 + 3600);
  fx.s.import_station_series_file(3, "", 0,
                                  "a;b;2010-01-05 04:00:00+01;4.0;c;d;FF;2010-01-05 00:30:00+01;");
  fx.s.import_station_series_file(3, "", 0,
                                  "a;b;2010-01-05 05:00:00+01;6.0;c;d;FO;2010-01-05 00:45:00+01;");
  fx.s.import_station_series_file(3, "", 0, "a;b;2010-01-05 07:00:00+01;9.0;c;d;XX;");
  const std::vector<float> values(fx.s.values.begin() + 1, fx.s.values.begin() + 6);
  EXPECT_EQ(values, (std::vector<float>{1, 2, 3, 4, 6}));
  EXPECT_EQ(fx.s.statuses(3), 3);
  EXPECT_EQ(fx.s.statuses(5), 2);
  EXPECT_EQ(fx.s.statuses(6), 1);
  EXPECT_EQ(fx.s.statuses(8), -1);
  EXPECT_EQ(last_observation_time(), day5 + 5 * 3600);

  const std::string bytes = test::read_file(test::temp_dir() / "1002_prev.bin");
  ASSERT_EQ(bytes.size(), 48u);
  FORECAST_RECORDS set;
  read_forecast_records_file(set, folder, "1002_prev.bin");
  ASSERT_EQ(set.record_count, 2);
  EXPECT_EQ(set.records(1).forecast_time, day5 + 4 * 3600);
  EXPECT_EQ(set.records(1).forecast_value, 4.0f);
  EXPECT_EQ(set.records(1).forecast_kind, 2);
  EXPECT_EQ(set.records(1).second_time, day5 + 1800);
  EXPECT_EQ(set.records(2).forecast_kind, 1);
  EXPECT_EQ(set.records(2).second_time, day5 + 2700);
  last_observation_time() = 0;
}

TEST(StationSeriesImport, ForecastRecordsReadWholeAndExtractBetweenDates) {
  std::string bytes;
  for (int k = 1; k <= 4; ++k) {
    FORECAST_RECORD r{day5 + k * 3600, 0.5f * k, 2, 0};
    std::string b(24, '\0');
    std::memcpy(b.data(), &r.forecast_time, 8);
    std::memcpy(b.data() + 8, &r.forecast_value, 4);
    std::memcpy(b.data() + 12, &r.forecast_kind, 4);
    bytes += b;
  }
  test::write_file(test::temp_dir() / "f.bin", bytes + "tail");  // 100 bytes
  FORECAST_RECORDS set;
  read_forecast_records_file(set, test::temp_dir().string() + "/", "f.bin");
  ASSERT_EQ(set.record_count, 4);
  Array2<double> table;
  int32_t rows = 0;
  extract_forecast_records_between_dates(set, table, rows);
  EXPECT_EQ(rows, 4);
  EXPECT_EQ(table(4, 2), 2.0);
  DATE_TIME at2;
  at2.year = 2010, at2.month = 1, at2.day = 5, at2.hour = 2;
  extract_forecast_records_between_dates(set, table, rows, &at2);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(table(1, 1), static_cast<double>(day5 + 2 * 3600));
  extract_forecast_records_between_dates(set, table, rows, nullptr, &at2);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(table(2, 2), 1.0);
}

TEST(StationSeriesImport, RangeLists) {
  RANGE_LIST list;
  parse_range_list(list, "7");
  ASSERT_EQ(list.range_count, 1);
  EXPECT_EQ(list.ranges(1, 1), 7);
  EXPECT_EQ(list.ranges(2, 1), 7);
  parse_range_list(list, "1,3-5,8");
  ASSERT_EQ(list.range_count, 3);
  const std::vector<int32_t> flat(list.ranges.begin(), list.ranges.end());
  EXPECT_EQ(flat, (std::vector<int32_t>{1, 1, 3, 5, 8, 8}));
  parse_range_list(list, "   ");
  EXPECT_EQ(list.range_count, 3);
}

}  // namespace
}  // namespace nolt
