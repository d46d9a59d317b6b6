#include "hydrology/models/base/result_files.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/console/console.hpp"
#include "core/dates/date_time.hpp"
#include "hydrology/models/production/soil_moisture.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

Array1<double> series_of(std::initializer_list<double> values) {
  Array1<double> a(static_cast<int64_t>(values.size()));
  int64_t i = 1;
  for (const double v : values) a(i++) = v;
  return a;
}

int64_t seconds_of(int16_t year, int8_t month, int8_t day, int8_t hour) {
  DATE_TIME d;
  d.year = year;
  d.month = month;
  d.day = day;
  d.hour = hour;
  d.compute_seconds_of_date();
  return d.seconds_since_1970;
}

TEST(ModuleResultFiles, ThreeStepSeriesByteForByte) {
  // 2020-02-29 22:00, steps of 1.5 h: 23:30 and then 1 March 01:00.
  const Array1<double> s = series_of({0.5, 12.0, -3.25});
  write_series_file_pair("out_of", "", seconds_of(2020, 2, 29, 22), 1.5, s);
  EXPECT_EQ(test::read_file("out_of.txt"),
            "           3\n"
            "           6\n"
            "29\t2\t2020\t22\t0\t0\t                  0.50000\n"
            "29\t2\t2020\t23\t30\t0\t                 12.00000\n"
            "1\t3\t2020\t1\t0\t0\t                 -3.25000\n");
  const std::string dat = test::read_file("out_of.dat");
  ASSERT_EQ(dat.size(), 8u + 3u * 15u);
  const unsigned char head[8] = {3, 0, 0, 0, 6, 0, 0, 0};
  EXPECT_EQ(std::memcmp(dat.data(), head, 8), 0);
  const auto record = [&](int i) { return dat.substr(8 + 15 * (i - 1), 15); };
  const unsigned char first[7] = {29, 2, 0xE4, 0x07, 22, 0, 0};
  EXPECT_EQ(std::memcmp(record(1).data(), first, 7), 0);
  const unsigned char third[7] = {1, 3, 0xE4, 0x07, 1, 0, 0};
  EXPECT_EQ(std::memcmp(record(3).data(), third, 7), 0);
  for (int i = 1; i <= 3; ++i) {
    double v = 0.0;
    std::memcpy(&v, record(i).data() + 7, 8);
    EXPECT_EQ(v, s(i));
  }
}

TEST(ModuleResultFiles, DatesStepsAndNames) {
  // An empty series keeps its two header lines and its 8-byte header.
  write_series_file_pair("empty", "_U", 0, 1.0, Array1<double>());
  EXPECT_EQ(test::read_file("empty_U.txt"), "           0\n           6\n");
  EXPECT_EQ(test::read_file("empty_U.dat").size(), 8u);

  // Hourly from 1970: record 25 is the next midnight. A step whose seconds are not whole is
  // truncated: 59 s between records.
  Array1<double> day(25);
  write_series_file_pair("hourly", "", 0, 1.0, day);
  const std::string text = test::read_file("hourly.txt");
  EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1, 12), "2\t1\t1970\t0\t0");
  write_series_file_pair("short", "", 0, 59.9 / 3600.0, series_of({1, 2}));
  EXPECT_NE(test::read_file("short.txt").find("1\t1\t1970\t0\t0\t59\t"), std::string::npos);
  write_series_file_pair("quarter", "", 0, 0.25, series_of({1, 2}));
  EXPECT_NE(test::read_file("quarter.txt").find("1\t1\t1970\t0\t15\t0\t"), std::string::npos);

  // A base name that reaches 255 characters with its suffix is cut before the extension.
  const std::string base(250, 'b');
  EXPECT_EQ(series_file_name(base, "_xbf_long", ".txt"), base + "_xbf_" + ".txt");
  EXPECT_EQ(series_file_name("name   ", "_U", ".dat"), "name_U.dat");
  // A value too wide for its field fills it with asterisks.
  write_series_file_pair("wide", "", 0, 1.0, series_of({1e30}));
  EXPECT_NE(test::read_file("wide.txt").find(std::string(25, '*')), std::string::npos);
}

// The modules hold their step in hours: a step of whole seconds dates its records that many
// seconds apart, though the step in hours times 3600 falls a rounding short of it (115 s,
// 229 s, 3599 s), from a late start as from 1970.
TEST(ModuleResultFiles, WholeSecondStepsKeptInHoursDateTheirRecordsExactly) {
  const int64_t late = seconds_of(2023, 11, 14, 22) + 13;
  for (const int64_t seconds : {57, 115, 119, 229, 451, 3599, 86400}) {
    for (const int64_t start : {int64_t{0}, late}) {
      SCOPED_TRACE(std::to_string(seconds) + " s from " + std::to_string(start));
      write_series_file_pair("steps", "", start, static_cast<double>(seconds) / 3600.0,
                             series_of({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
      DATED_SERIES read;
      ASSERT_TRUE(read_dated_series_stream(test::read_file("steps.dat"), read));
      ASSERT_EQ(read.record_count, 10);
      for (int32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(read.dates[static_cast<size_t>(i)].seconds_since_1970, start + i * seconds);
      }
      DATE_TIME second;
      second.seconds_since_1970 = start + seconds;
      second.compute_date_of_seconds();
      const std::string text = test::read_file("steps.txt");
      const std::string line = std::to_string(second.day) + "\t" + std::to_string(second.month) +
                               "\t" + std::to_string(second.year) + "\t" +
                               std::to_string(second.hour) + "\t" + std::to_string(second.minute) +
                               "\t" + std::to_string(second.second) + "\t" + std::string(18, ' ') +
                               "2.00000\n";
      EXPECT_NE(text.find(line), std::string::npos) << text.substr(0, 120);
    }
  }
}

// A VHM module of `steps` hourly steps with its two switches, fed by a sub-basin model.
struct Recorded {
  Recorded(int32_t ratios, int32_t moisture, int32_t steps) {
    m.flow_ratio_switch = ratios;
    m.soil_moisture_switch = moisture;
    m.time_step = 1.0;
    m.simulation_end = static_cast<int64_t>(steps - 1) * 3600;
    m.output_path = "basin_soil";
    m.impose_model_parameters();
    m.install_procedures();
    m.extra_outputs_hook(&basin, 1);
    m.extra_outputs_hook(&basin, 3);
  }
  void step(int32_t k, double rain) {
    basin.current_rain = rain;
    basin.current_evaporation = 0.2;
    m.current_step = k;
    m.compute_one_time_step();
  }
  ConsoleCapture quiet;
  HYDRO_MODEL basin;
  VHM_PRODUCTION_MODEL m;
};

TEST(ModuleResultFiles, SaversRecordTheRatiosAndTheMoisture) {
  Recorded r(1, 1, 4);
  r.step(1, 8.0);
  r.step(2, 0.0);
  r.step(3, 3.0);
  const VHM_PRODUCTION_MODEL& m = r.m;
  // A step with rain: the four ratios add up to 1.
  EXPECT_NEAR((*m.xu)(3) + (*m.xof)(3) + (*m.xif)(3) + (*m.xbf)(3), 1.0, 1e-14);
  EXPECT_EQ((*m.xof)(3), m.overland_flow / 3.0);
  // No rain: the ratios are 0 while the moisture is still recorded.
  for (const auto* s : {&m.xu, &m.xof, &m.xif, &m.xbf}) EXPECT_EQ((**s)(2), 0.0);
  EXPECT_GT((*m.u_series)(2), 0.0);
  EXPECT_EQ((*m.u_series)(3), m.u_new);
  EXPECT_EQ((*m.u_series)(4), 0.0);  // not computed
  // A step beyond the series records nothing.
  r.step(5, 1.0);
  EXPECT_EQ(m.u_series->size(), 4);

  r.m.close_results();
  for (const char* suffix : {"_U", "_xu", "_xof", "_xif", "_xbf"}) {
    EXPECT_EQ(test::read_file(std::string("basin_soil") + suffix + ".dat").size(), 8u + 4u * 15u)
        << suffix;
  }
}

TEST(ModuleResultFiles, SwitchesOtherThanOneRecordNothing) {
  for (const auto& [ratios, moisture] : {std::pair{2, 1}, std::pair{-1, 0}, std::pair{0, 0}}) {
    std::filesystem::remove_all(test::temp_dir() / "run");
    std::filesystem::create_directory(test::temp_dir() / "run");
    Recorded r(ratios, moisture, 3);
    r.m.output_path = "run/basin_soil";
    r.step(1, 2.0);
    EXPECT_FALSE(r.m.xu.has_value());
    EXPECT_EQ(r.m.u_series.has_value(), moisture == 1);
    r.m.close_results();
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("run")) ++files;
    EXPECT_EQ(files, moisture == 1 ? 2 : 0) << ratios << " " << moisture;
    EXPECT_EQ(std::filesystem::exists("run/basin_soil_U.txt"), moisture == 1);
  }
}

TEST(ModuleResultFiles, EndBeforeStartGivesEmptyRecords) {
  Recorded r(1, 1, 1);
  r.m.simulation_start = 7200;
  r.m.simulation_end = 0;
  r.m.install_procedures();
  EXPECT_EQ(r.m.u_series->size(), 0);
  r.m.close_results();
  EXPECT_EQ(test::read_file("basin_soil_xif.txt"), "           0\n           6\n");
}

}  // namespace
}  // namespace nolt
