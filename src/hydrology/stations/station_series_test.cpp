#include "hydrology/stations/station_series.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "hydrology/stations/stations.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

constexpr int64_t t0 = 1262304000;  // 2010-01-01 00:00:00

// Little-endian bytes composed without the code's own encoding.
std::string le(uint64_t v, int width) {
  std::string s;
  for (int k = 0; k < width; ++k) s.push_back(static_cast<char>((v >> (8 * k)) & 0xff));
  return s;
}
std::string le_float(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return le(u, 4);
}
int64_t file_i64(const std::string& bytes, size_t at) {
  uint64_t v = 0;
  for (int k = 7; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(bytes[at + k]);
  return static_cast<int64_t>(v);
}
float file_float(const std::string& bytes, size_t at) {
  float f;
  std::memcpy(&f, bytes.data() + at, 4);
  return f;
}

struct Fixture {
  STATION station;
  std::string folder = test::temp_dir().string();
  Fixture() {
    station.code = 1002;
    station.name = "Station A";
    station.river = "Meuse";
  }
  void series(HOURLY_VALUES& s, int64_t first, int32_t steps) {
    s.initialise(folder, 1, station, first, first + int64_t{steps} * s.time_step);
  }
  std::string file() const { return test::read_file(test::temp_dir() / "1002.bin"); }
};

// A file of `n` hourly steps from `first`, value j and status j % 7 at step j.
void write_numbered_file(Fixture& fx, int64_t first, int32_t n) {
  HOURLY_VALUES s;
  fx.series(s, first, n);
  for (int32_t j = 1; j <= n; ++j) {
    s.values(j) = static_cast<float>(j);
    s.statuses(j) = static_cast<int8_t>(j % 7);
  }
  ConsoleCapture quiet;
  s.write_station_series_file();
}

TEST(StationSeriesFile, NewFileHasTheHeaderValuesAndStatusesAndReadsBack) {
  Fixture fx;
  HOURLY_VALUES s;
  fx.series(s, t0, 3);
  s.values(1) = 1.5f;
  s.values(3) = 3.25f;
  s.statuses(1) = 0;
  s.statuses(3) = 11;
  s.modified = true;
  const int64_t before = current_time_seconds();
  s.write_station_series_file();
  const int64_t after = current_time_seconds();
  EXPECT_FALSE(s.modified);
  EXPECT_EQ(s.write_count, 1);
  EXPECT_GE(s.last_written, before);
  EXPECT_LE(s.last_written, after);

  const std::string bytes = fx.file();
  ASSERT_EQ(bytes.size(), 640u + 5 * 3);
  std::string expected = "Station A" + std::string(256 - 9, ' ') + "Meuse" +
                         std::string(256 - 5, ' ');
  expected += le(3, 8) + le(3600, 8) + le(static_cast<uint64_t>(t0), 8);
  expected += le(static_cast<uint64_t>(file_i64(bytes, 536)), 8);  // creation time
  expected += le(static_cast<uint64_t>(s.last_written), 8) + le(1, 8) + std::string(80, '\0');
  ASSERT_EQ(expected.size(), 640u);
  expected += le_float(1.5f) + le_float(-99999.0f) + le_float(3.25f);
  expected += std::string{'\x00', '\xff', '\x0b'};
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(file_i64(bytes, 536), s.created);

  HOURLY_VALUES r;
  fx.series(r, t0, 3);
  ConsoleCapture cap;
  r.read_station_series_file();
  EXPECT_NE(cap.text().find(" Lecture de la station : 1002"), std::string::npos);
  for (int32_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(std::memcmp(&r.values(i), &s.values(i), 4), 0) << i;
    EXPECT_EQ(r.statuses(i), s.statuses(i)) << i;
  }
  EXPECT_EQ(r.write_count, 1);
  EXPECT_EQ(r.station_name, "Station A");

  s.write_station_series_file();
  EXPECT_EQ(s.write_count, 2);
  EXPECT_EQ(file_i64(fx.file(), 552), 2);
}

TEST(StationSeriesFile, WriteCountOfTheHeaderStopsAtItsLargestValue) {
  // The count of writes is read from the file: one claiming the largest count stays there.
  Fixture fx;
  write_numbered_file(fx, t0, 3);
  std::string bytes = fx.file();
  const std::string largest = le(static_cast<uint64_t>(std::numeric_limits<int64_t>::max()), 8);
  bytes.replace(552, 8, largest);
  test::write_file(test::temp_dir() / "1002.bin", bytes);
  HOURLY_VALUES s;
  fx.series(s, t0, 3);
  ConsoleCapture quiet;
  s.write_station_series_file();
  EXPECT_EQ(s.write_count, std::numeric_limits<int64_t>::max());
  EXPECT_EQ(fx.file().substr(552, 8), largest);
}

TEST(StationSeriesFile, SeriesStartingInsideTheFileReadsAndWritesTheCommonSteps) {
  Fixture fx;
  const int32_t n_file = 48;
  write_numbered_file(fx, t0, n_file);
  HOURLY_VALUES s;
  fx.series(s, t0 + 24 * 3600, 10);
  ConsoleCapture quiet;
  s.read_station_series_file();
  for (int32_t i = 1; i <= 10; ++i) {
    EXPECT_EQ(s.values(i), static_cast<float>(24 + i)) << i;
    EXPECT_EQ(s.statuses(i), (24 + i) % 7) << i;
  }
  // The header in memory is the file's.
  EXPECT_EQ(s.file_start, t0);
  EXPECT_EQ(s.file_step_count, n_file);

  s.values(1) = 100.0f;
  s.statuses(1) = 3;
  s.write_station_series_file();
  const std::string bytes = fx.file();
  ASSERT_EQ(bytes.size(), 640u + 5 * n_file);
  EXPECT_EQ(file_float(bytes, 640 + 96), 100.0f);
  EXPECT_EQ(bytes[640 + 4 * n_file + 24], 3);
  EXPECT_EQ(file_float(bytes, 640 + 92), 24.0f);  // file step 24 untouched
  EXPECT_EQ(file_i64(bytes, 512), n_file);
  EXPECT_EQ(file_i64(bytes, 528), t0);
  EXPECT_EQ(file_i64(bytes, 552), 2);
}

TEST(StationSeriesFile, StepsPastTheFileEndStayMissingAndAreNotWritten) {
  Fixture fx;
  write_numbered_file(fx, t0, 5);
  HOURLY_VALUES s;
  fx.series(s, t0 + 3 * 3600, 5);
  ConsoleCapture quiet;
  s.read_station_series_file();
  EXPECT_EQ(s.values(1), 4.0f);
  EXPECT_EQ(s.values(2), 5.0f);
  for (int32_t i = 3; i <= 5; ++i) {
    EXPECT_EQ(s.values(i), -99999.0f);
    EXPECT_EQ(s.statuses(i), -1);
  }
  s.values(2) = 50.0f;
  s.values(3) = 60.0f;
  s.write_station_series_file();
  const std::string bytes = fx.file();
  ASSERT_EQ(bytes.size(), 640u + 25);
  EXPECT_EQ(file_float(bytes, 640 + 16), 50.0f);
  EXPECT_EQ(file_float(bytes, 640 + 12), 4.0f);
}

TEST(StationSeriesFile, DisjointWindowsMoveNoStepButTheHeaderIsWritten) {
  Fixture fx;
  write_numbered_file(fx, t0, 5);
  const std::string old = fx.file();
  HOURLY_VALUES s;
  fx.series(s, t0 + 10 * 3600, 4);
  ConsoleCapture quiet;
  s.read_station_series_file();
  for (int32_t i = 1; i <= 4; ++i) EXPECT_EQ(s.statuses(i), -1);
  s.values(1) = 7.0f;
  s.write_station_series_file();
  const std::string bytes = fx.file();
  EXPECT_EQ(file_i64(bytes, 552), 2);
  EXPECT_EQ(bytes.substr(640), old.substr(640));
}

TEST(StationSeriesFile, AnotherTimeStepLeavesSeriesAndFileAlone) {
  Fixture fx;
  write_numbered_file(fx, t0, 24);
  const std::string old = fx.file();
  FIVEMIN_VALUES s;
  fx.series(s, t0, 12);
  s.values(1) = 9.0f;
  ConsoleCapture cap;
  s.read_station_series_file();
  EXPECT_NE(cap.text().find(" mauvais fichier, pas de temps incorrect        3600"),
            std::string::npos)
      << cap.text();
  EXPECT_EQ(s.values(1), 9.0f);
  EXPECT_EQ(s.values(2), -99999.0f);
  s.modified = true;
  s.write_station_series_file();
  EXPECT_TRUE(s.modified);
  EXPECT_EQ(fx.file(), old);
}

TEST(StationSeriesFile, EmptyAndTruncatedFilesReadAsEmptyAndAreWrittenWhole) {
  for (const int keep : {0, 640 + 4 * 24}) {  // nothing; the header and values of 24 steps
    Fixture fx;
    std::filesystem::remove(test::temp_dir() / "1002.bin");
    write_numbered_file(fx, t0, 24);
    test::write_file(test::temp_dir() / "1002.bin", fx.file().substr(0, keep));
    HOURLY_VALUES s;
    fx.series(s, t0, 3);
    s.values(2) = 2.5f;
    ConsoleCapture cap;
    s.read_station_series_file();
    EXPECT_NE(cap.text().find(" fichier vide " + fx.folder + "/1002.bin"), std::string::npos)
        << cap.text();
    EXPECT_EQ(s.values(2), 2.5f);
    EXPECT_EQ(s.values(1), -99999.0f);
    s.write_station_series_file();
    const std::string bytes = fx.file();
    ASSERT_EQ(bytes.size(), 640u + 15) << keep;
    EXPECT_EQ(file_float(bytes, 644), 2.5f);
    EXPECT_EQ(file_i64(bytes, 512), 3);
  }
}

TEST(StationSeriesFile, ACountBelowZeroSizesAnEmptySeries) {
  Fixture fx;
  std::filesystem::remove(test::temp_dir() / "1002.bin");
  HOURLY_VALUES s;
  fx.series(s, t0, 3);
  s.allocate_station_series(-4);
  EXPECT_EQ(s.step_count, 0);
  EXPECT_EQ(s.values.size(), 0);
  EXPECT_EQ(s.statuses.size(), 0);
  ConsoleCapture quiet;
  s.write_station_series_file();
  const std::string bytes = fx.file();
  ASSERT_EQ(bytes.size(), 640u);
  EXPECT_EQ(file_i64(bytes, 512), 0);
  Array2<double> table;
  s.extract_station_series_between_dates(table, nullptr, nullptr);
  EXPECT_EQ(table.size(1), 0);
}

TEST(StationSeriesFile, FailedWriteLeavesTheOldFileWhole) {
  Fixture fx;
  write_numbered_file(fx, t0, 6);
  const std::string old = fx.file();
  HOURLY_VALUES s;
  fx.series(s, t0 + 2 * 3600, 2);
  s.values(1) = 42.0f;
  redirect_whole_file_writes("/dev/full");
  ConsoleCapture quiet;
  EXPECT_THROW(s.write_station_series_file(), ProcessStop);
  redirect_whole_file_writes("");
  EXPECT_EQ(fx.file(), old);
}

TEST(StationSeriesFile, LookupsAtADateTakeTheStepHoldingIt) {
  Fixture fx;
  HOURLY_VALUES s;
  fx.series(s, t0, 3);
  s.values(2) = 2.75f;
  s.statuses(2) = 11;
  DATE_TIME d;
  d.year = 2010, d.month = 1, d.day = 1, d.hour = 1, d.minute = 59;
  EXPECT_EQ(s.status_at_date_station_series(d), 11);
  EXPECT_EQ(d.seconds_since_1970, t0 + 3600 + 59 * 60);
  EXPECT_EQ(s.value_at_date_as_real_station_series(d), 2.75f);
  EXPECT_EQ(s.value_at_date_as_double_station_series(d), 2.75);
  d.hour = 3;  // past the end
  EXPECT_EQ(s.status_at_date_station_series(d), -1);
  EXPECT_EQ(s.value_at_date_as_real_station_series(d), -99999.0f);
}

// A time before the series' first step lies in no step: within one step before the start as
// far before it, a lookup answers missing and a set value reaches no step.
TEST(StationSeriesFile, TimesBeforeTheStartLieInNoStep) {
  Fixture fx;
  HOURLY_VALUES s;
  fx.series(s, t0, 3);
  s.values(1) = 1.5f;
  s.statuses(1) = 4;
  for (const int64_t before :
       {int64_t{1}, int64_t{1800}, int64_t{3599}, int64_t{3600}, int64_t{7201}}) {
    SCOPED_TRACE(before);
    DATE_TIME d;
    d.seconds_since_1970 = t0 - before;
    d.compute_date_of_seconds();
    EXPECT_EQ(s.value_at_date_as_real_station_series(d), -99999.0f);
    EXPECT_EQ(s.status_at_date_station_series(d), -1);
    s.set_value_at_time_station_series(t0 - before, 9.0, 0);
    EXPECT_EQ(s.values(1), 1.5f);
    EXPECT_EQ(s.statuses(1), 4);
  }
  DATE_TIME d;
  d.seconds_since_1970 = t0;
  d.compute_date_of_seconds();
  EXPECT_EQ(s.value_at_date_as_real_station_series(d), 1.5f);
}

TEST(StationSeriesFile, StationKindFollowsTheLastTwoDigits) {
  const struct {
    int32_t code;
    int32_t kind;
  } cases[] = {{102, 1}, {192, 1}, {2, 1},  {10092, 1}, {15, 2},  {515, 2},  {11, 3},
               {41, 3},  {341, 3}, {13, 0}, {-98, 0},   {1015, 2}, {1041, 3}, {1000, 0}};
  for (const auto& c : cases) EXPECT_EQ(station_kind_from_code(c.code), c.kind) << c.code;
}

TEST(StationSeriesFile, ExtractionTablesWithAndWithoutDates) {
  Fixture fx;
  HOURLY_VALUES s;
  fx.series(s, t0, 5);
  for (int32_t i = 1; i <= 5; ++i) s.values(i) = static_cast<float>(10 * i);
  Array2<double> table;
  s.extract_station_series_between_dates(table);
  ASSERT_EQ(table.size(1), 5);
  EXPECT_EQ(table(1, 1), static_cast<double>(t0));
  EXPECT_EQ(table(5, 1), static_cast<double>(t0 + 4 * 3600));
  EXPECT_EQ(table(5, 2), 50.0);

  // From 01:30 to 04:00: the first row at the from date itself, in step 2; steps ending by 04:00.
  DATE_TIME from, to;
  from.year = to.year = 2010;
  from.month = to.month = 1;
  from.day = to.day = 1;
  from.hour = 1, from.minute = 30;
  to.hour = 4;
  s.extract_station_series_between_dates(table, &from, &to);
  ASSERT_EQ(table.size(1), 3);
  EXPECT_EQ(table(1, 1), static_cast<double>(t0 + 5400));
  EXPECT_EQ(table(1, 2), 20.0);
  EXPECT_EQ(table(3, 1), static_cast<double>(t0 + 5400 + 7200));
  EXPECT_EQ(table(3, 2), 40.0);

  // An earlier from date starts at the series' start; only a to date before it gives no row.
  DATE_TIME early;
  early.year = 2009, early.month = 12, early.day = 31;
  s.extract_station_series_between_dates(table, &early);
  ASSERT_EQ(table.size(1), 5);
  EXPECT_EQ(table(1, 1), static_cast<double>(t0));
  s.extract_station_series_between_dates(table, nullptr, &early);
  EXPECT_EQ(table.size(1), 0);
}

TEST(StationSeriesFile, LevelStationsApplyTheReferenceLevelAsTheModeAsks) {
  STATIONS set;
  set.station_count = 1;
  set.stations.allocate(1);
  STATION st;
  st.code = 1041;
  st.reference_level = 100.0;
  set.stations(1).station = &st;
  const struct {
    const char* name;
    int32_t mode;
    double value;
  } cases[] = {{"Level_H", 1, 2.5}, {"Level_H", 0, 102.5}, {"Level_Z", 1, -97.5},
               {"Level", 1, -97.5}, {"Level_Z", 0, 2.5}};
  for (const auto& c : cases) {
    HOURLY_VALUES s;
    st.name = c.name;
    s.initialise(test::temp_dir().string(), 1, st, t0, t0 + 3600);
    s.stations = &set;
    s.values(1) = 2.5f;
    Array2<double> table;
    s.extract_station_series_between_dates(table, nullptr, nullptr, c.mode);
    EXPECT_EQ(table(1, 2), c.value) << c.name << " mode " << c.mode;
  }
  // The mode stays for later extractions without one.
  HOURLY_VALUES s;
  st.name = "Level_H";
  s.initialise(test::temp_dir().string(), 1, st, t0, t0 + 3600);
  s.stations = &set;
  s.values(1) = 2.5f;
  Array2<double> table;
  s.extract_station_series_between_dates(table);
  EXPECT_EQ(table(1, 2), 102.5);
  // A missing step keeps its marker whichever way the level is applied.
  for (const auto& c : cases) {
    HOURLY_VALUES m;
    st.name = c.name;
    m.initialise(test::temp_dir().string(), 1, st, t0, t0 + 3600);
    m.stations = &set;
    m.extract_station_series_between_dates(table, nullptr, nullptr, c.mode);
    EXPECT_EQ(table(1, 2), -99999.0) << c.name << " mode " << c.mode;
  }
  station_level_mode() = 1;
  set.stations(1).station = nullptr;
}

}  // namespace
}  // namespace nolt
