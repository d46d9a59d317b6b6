#include <gtest/gtest.h>

#include <string>

#include "core/console/console.hpp"
#include "hydrology/series/histograph.hpp"
#include "hydrology/series/histographs.hpp"
#include "hydrology/series/series_test_support.hpp"

namespace nolt {
namespace {

using test::seconds_of;

std::string folder() { return test::temp_dir().string() + "/"; }

// Three days of discharge named with two words; the base discharge set by hand.
HIST_HYDRO three_days() {
  HIST_HYDRO h;
  const double q[3] = {1.5, 0.25, 12};
  test::write_file(test::temp_dir() / "s.hyd",
                   test::series_text("S01 Ourthe", seconds_of(1, 1, 2001), 86400, 3, 1,
                                     [&](int i, int) { return q[i - 1]; }));
  h.read_histograph_file(folder(), "s.hyd");
  h.compute_daily_histograph();
  h.H_day(1, 2) = 1.0;
  h.H_day(2, 2) = 0.125;
  h.H_day(3, 2) = -0.25;
  return h;
}

TEST(AggregateFiles, DailyFilesOfBothLayoutsAndColumnSets) {
  HIST_HYDRO h = three_days();
  const int64_t t = seconds_of(1, 1, 2001);
  const struct {
    int8_t layout;
    int8_t set;
    std::string name;
    std::string content;
  } cases[] = {
      {1, 1, "S01_daily_raw_discharges.q",
       "'S01 Ourthe'\n1\n4\n3\n1\t1\t2001\t1.500\t\n2\t1\t2001\t0.250\t\n3\t1\t2001\t12.000\t\n"},
      {1, 2, "S01_daily_base_discharges.q",
       "'S01 Ourthe'\n1\n4\n3\n1\t1\t2001\t1.000\t\n2\t1\t2001\t0.125\t\n3\t1\t2001\t-0.250\t\n"},
      {2, 1, "S01_daily_raw_discharges.q",
       "3\n" + std::to_string(t) + "\t1.500\t\n" + std::to_string(t + 86400) + "\t0.250\t\n" +
           std::to_string(t + 2 * 86400) + "\t12.000\t\n"},
      {2, 2, "S01_daily_base_discharges.q",
       "3\n" + std::to_string(t) + "\t1.000\t\n" + std::to_string(t + 86400) + "\t0.125\t\n" +
           std::to_string(t + 2 * 86400) + "\t-0.250\t\n"},
  };
  for (const auto& c : cases) {
    h.write_histograph_aggregates(1, c.layout, c.set, folder() + "   ");
    EXPECT_EQ(h.output_file_name, c.name);
    EXPECT_EQ(test::read_file(test::temp_dir() / c.name), c.content) << int{c.layout} << int{c.set};
  }
  // Monthly and yearly rows carry fewer date fields.
  h.compute_monthly_and_yearly_histograph(1);
  h.write_histograph_aggregates(2, 1, 1, folder());
  EXPECT_EQ(test::read_file(test::temp_dir() / "S01_monthly_raw_discharges.q"),
            "'S01 Ourthe'\n1\n3\n1\n1\t2001\t4.583\t\n");
  h.write_histograph_aggregates(3, 1, 2, folder());
  EXPECT_EQ(test::read_file(test::temp_dir() / "S01_yearly_base_discharges.q"),
            "'S01 Ourthe'\n1\n2\n1\n2001\t-9999.000\t\n");
}

TEST(AggregateFiles, SeasonalHeadersCountFourGroupsOfValues) {
  HIST_TEMPERATURE t;
  test::read_series(t, "s.temp", seconds_of(1, 3, 2001), 86400, 400, 2, [](int i, int c) { return i + c; });
  t.compute_daily_histograph();
  t.compute_monthly_and_yearly_histograph(1);
  t.compute_seasonal_histograph(1);
  t.series_name = "T1 station";
  const struct {
    int8_t code;
    const char* name;
    const char* header;
  } cases[] = {
      {4, "T1_season_daily_raw_temperatures.temp", "'T1 station'\n8\n20\n"},
      {5, "T1_season_monthly_raw_temperatures.temp", "'T1 station'\n8\n16\n"},
      {6, "T1_season_yearly_raw_temperatures.temp", "'T1 station'\n8\n12\n"},
  };
  for (const auto& c : cases) {
    t.write_histograph_aggregates(c.code, 1, 1, folder());
    const std::string text = test::read_file(test::temp_dir() / c.name);
    EXPECT_EQ(text.substr(0, std::string(c.header).size()), c.header) << c.name;
  }
  // Season-yearly row 1: winter 2000-2001 is absent (zeros and markers), then spring, summer
  // and autumn of 2001 with their two columns.
  const std::string yearly = test::read_file(test::temp_dir() / "T1_season_yearly_raw_temperatures.temp");
  size_t at = 0;
  for (int line = 0; line < 4; ++line) at = yearly.find('\n', at) + 1;
  EXPECT_EQ(yearly.substr(at, yearly.find('\n', at) - at),
            "   0\t-9999.00\t-9999.00\t2001\t47.50\t48.50\t2001\t139.50\t140.50\t2001\t231.00\t232.00\t");
  t.series_name = "station";
  t.write_histograph_aggregates(6, 2, 1, folder());
  const std::string yearly2 = test::read_file(test::temp_dir() / "station_season_yearly_raw_temperatures.temp");
  EXPECT_EQ(yearly2.substr(0, yearly2.find('\t')), "2\n-9999");
}

TEST(AggregateFiles, AMonthWithoutDaysIsNeverDated) {
  // The -9999 time of a month that holds no day is no date: zeros in layout 1 (not
  // 31 12 1969), the marker itself in layout 2, and the value markers as stored.
  HIST_HYDRO h = three_days();
  h.month_time.allocate(2);
  h.H_month.allocate(2, 2);
  h.month_time(1) = seconds_of(1, 1, 2001);
  h.month_time(2) = histograph_missing_time;
  h.H_month(1, 1) = 2.5;
  h.H_month(2, 1) = histograph_missing;
  h.write_histograph_aggregates(2, 1, 1, folder());
  EXPECT_EQ(test::read_file(test::temp_dir() / "S01_monthly_raw_discharges.q"),
            "'S01 Ourthe'\n1\n3\n2\n1\t2001\t2.500\t\n0\t   0\t-9999.000\t\n");
  h.write_histograph_aggregates(2, 2, 1, folder());
  EXPECT_EQ(test::read_file(test::temp_dir() / "S01_monthly_raw_discharges.q"),
            "2\n" + std::to_string(seconds_of(1, 1, 2001)) + "\t2.500\t\n-9999\t-9999.000\t\n");
}

TEST(AggregateFiles, SeasonalTransformedValuesComeFromTheirOwnColumn) {
  // The seasonal table holds season s of data column c in column 4 (c - 1) + s: the base
  // discharges (column 2) are columns 5 to 8, not the raw discharges of columns 1 to 4.
  HIST_HYDRO h = three_days();
  h.season_day_time.allocate(1, 4);
  h.season_day.allocate(1, 8);
  for (int32_t s = 1; s <= 4; ++s) {
    h.season_day_time(1, s) = 100 * s;
    for (int32_t c = 1; c <= 2; ++c) h.season_day(1, 4 * (c - 1) + s) = 10 * c + s;
  }
  h.write_histograph_aggregates(4, 2, 2, folder());
  EXPECT_EQ(test::read_file(test::temp_dir() / "S01_season_daily_base_discharges.q"),
            "1\n100\t21.000\t200\t22.000\t300\t23.000\t400\t24.000\t\n");
  h.write_histograph_aggregates(4, 2, 1, folder());
  EXPECT_EQ(test::read_file(test::temp_dir() / "S01_season_daily_raw_discharges.q"),
            "1\n100\t11.000\t200\t12.000\t300\t13.000\t400\t14.000\t\n");
}

TEST(AggregateFiles, ExponentRenderingsAndEmptyTables) {
  HIST_HYETO r;
  test::read_series(r, "r.hyeto", seconds_of(1, 1, 2001), 86400, 2, 1,
                    [](int i, int) { return i == 1 ? 1.235e-5 : -9999.0; });
  r.compute_daily_histograph();
  r.write_histograph_aggregates(1, 2, 1, folder());
  EXPECT_EQ(test::read_file(test::temp_dir() / "station_daily_raw_hyetographs.hyeto").substr(0, 2), "2\n");
  // -9999 in the file reads as 0.
  const std::string text = test::read_file(test::temp_dir() / "station_daily_raw_hyetographs.hyeto");
  EXPECT_NE(text.find("\t 0.1235E-04\t\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\t 0.0000E+00\t\n"), std::string::npos) << text;

  HIST_PIEZO dry;
  test::read_series(dry, "d.piezo", seconds_of(1, 1, 2001), 3600, 2, 1, [](int, int) { return 0.0; });
  dry.keep_measured_heads();
  dry.write_histograph_aggregates(1, 1, 1, folder());
  EXPECT_EQ(test::read_file(test::temp_dir() / "station_daily_raw_piezometric_heads.piezo"),
            "'station'\n1\n4\n0\n");
  dry.write_histograph_aggregates(1, 2, 1, folder());
  EXPECT_EQ(test::read_file(test::temp_dir() / "station_daily_raw_piezometric_heads.piezo"), "0\n");
  // No transformed columns for groundwater, no file for an absent table.
  ConsoleCapture capture;
  dry.output_file_name = "kept";
  dry.write_histograph_aggregates(1, 1, 2, folder());
  dry.write_histograph_aggregates(2, 1, 1, folder());
  EXPECT_EQ(dry.output_file_name, "kept");
}

TEST(AggregateFiles, EnsembleStatisticsRowsAndNoDataRows) {
  HISTOGRAPHS set;
  test::write_file(test::temp_dir() / "a.hyd",
                   test::series_text("A1 first", seconds_of(1, 1, 2001), 86400, 3, 1,
                                     [](int i, int) { return 2.0 * i; }));
  test::write_file(test::temp_dir() / "b.hyd",
                   test::series_text(" lead", seconds_of(1, 1, 2001), 7200, 3, 1,
                                     [](int i, int) { return 1.0 * i; }));
  test::write_file(test::temp_dir() / "list.txt", "2\na.hyd\n'b.hyd'\n");
  set.read_station_coordinates_histographs(folder(), "list.txt", 1);
  ASSERT_EQ(set.count, 2);
  for (int32_t i = 1; i <= 2; ++i) {
    HISTOGRAPH& s = *set.cells(i).histograph;
    ConsoleCapture quiet;
    s.compute_daily_histograph();
    s.compute_monthly_and_yearly_histograph(1);
    s.compute_histograph_statistics(2, 1);
  }
  ConsoleCapture capture;
  set.write_ensemble_statistics(2, 1, folder());
  EXPECT_EQ(capture.text(), " File ensemble_statistics_of_monthly_raw_discharges.txt is being written\n");
  EXPECT_EQ(test::read_file(test::temp_dir() / "ensemble_statistics_of_monthly_raw_discharges.txt"),
            "2\nA1\t4.000\t4.000\t4.000\t\n \tno data\n");
  HISTOGRAPHS empty;
  test::write_file(test::temp_dir() / "none.txt", "0\n");
  empty.read_station_coordinates_histographs(folder(), "none.txt", 3);
  empty.write_ensemble_statistics(1, 2, folder());
  EXPECT_EQ(test::read_file(test::temp_dir() / "ensemble_statistics_of_daily_cumulated_rains.txt"), "0\n");
}

}  // namespace
}  // namespace nolt
