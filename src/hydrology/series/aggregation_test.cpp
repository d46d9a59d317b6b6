#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/dates/date_time.hpp"
#include "hydrology/series/histograph.hpp"
#include "hydrology/series/series_test_support.hpp"

namespace nolt {
namespace {

using test::seconds_of;

// A daily discharge series whose value on row i is i.
HIST_HYDRO daily_rows(int day, int month, int year, int n) {
  HIST_HYDRO h;
  test::read_series(h, "daily.hyd", seconds_of(day, month, year), 86400, n, 1,
                    [](int i, int) { return static_cast<double>(i); });
  h.compute_daily_histograph();
  return h;
}

// Mean of the rows a..b of a series whose row i holds i.
double mean_rows(int a, int b) { return (a + b) / 2.0; }

TEST(CalendarAggregation, LargestStepDecidesTheDailyKind) {
  HIST_HYDRO h;
  test::write_file(test::temp_dir() / "d.hyd",
                   "s\n1\n7\n3\n1 1 2001 0 0 0 1\n2 1 2001 0 0 0 2\n2 1 2001 1 0 0 3\n");
  h.read_histograph_file(test::temp_dir().string() + "/", "d.hyd");
  h.compute_daily_histograph();
  EXPECT_EQ(h.daily_status, 1);
  EXPECT_EQ(h.nb_days, 3);
  EXPECT_EQ(h.H_day.size(2), 2);
  EXPECT_EQ(h.H_day(3, 1), 3);
  EXPECT_EQ(h.H_day(3, 2), -9999.0);
  EXPECT_EQ(h.day_time(3), h.times(3));
}

TEST(CalendarAggregation, HourlyDaysStartAtTheDayStartHour) {
  const struct {
    int8_t start_hour;
    int first_hour;
    int64_t first_day;
  } cases[] = {
      {0, 6, seconds_of(2, 3, 2001, 0)},
      {8, 10, seconds_of(2, 3, 2001, 8)},
      {8, 7, seconds_of(1, 3, 2001, 8)},
  };
  for (const auto& c : cases) {
    HIST_HYETO h;
    test::read_series(h, "h.hyeto", seconds_of(1, 3, 2001, c.first_hour), 3600, 96, 1,
                      [](int, int) { return 1.0; });
    h.set_day_start_hour(c.start_hour);
    h.compute_daily_histograph();
    ASSERT_GE(h.nb_days, 1);
    EXPECT_EQ(h.day_time(1), c.first_day) << int{c.start_hour} << " " << c.first_hour;
    const int e = static_cast<int>((c.first_day - h.times(1)) / 3600) + 1;
    EXPECT_EQ(h.nb_days, (96 - e + 1) / 24);
    if (h.nb_days >= 2) {
      EXPECT_EQ(h.day_time(2), c.first_day + 86400);
    }
  }
}

TEST(CalendarAggregation, HourlyMeansTakeTheValidValuesOfCompleteDays) {
  // 47 records from midnight: one complete day.
  HIST_HYETO h;
  test::read_series(h, "h.hyeto", seconds_of(1, 3, 2001), 3600, 47, 1, [](int i, int) {
    return i <= 12 ? -1.0 : i == 13 ? -9999.0 : 2.0;  // -9999 reads as a valid 0
  });
  h.compute_daily_histograph();
  ASSERT_EQ(h.nb_days, 1);
  EXPECT_DOUBLE_EQ(h.H_day(1, 1), (0.0 + 11 * 2.0) / 12);
  HIST_HYETO dry;
  test::read_series(dry, "dry.hyeto", seconds_of(1, 3, 2001), 3600, 24, 1,
                    [](int, int) { return -3.0; });
  dry.compute_daily_histograph();
  ASSERT_EQ(dry.nb_days, 1);
  EXPECT_TRUE(std::isnan(dry.H_day(1, 1)));
}

// Frost hours are temperatures, not gaps: a winter day's mean is the mean of its 24 hours, below
// 0, and a day wholly below 0 has its mean, not 0/0. Only a value below absolute zero is a gap.
TEST(CalendarAggregation, FrostHoursOfATemperatureSeriesAreMeasures) {
  HIST_TEMPERATURE h;
  test::read_series(h, "frost.temp", seconds_of(1, 1, 2001), 3600, 72, 2, [](int i, int c) {
    if (i <= 24) return c == 1 ? -6.0 : -2.0;                     // a day wholly below 0
    if (i <= 48) return static_cast<double>((i - 25) % 8) - 4.0;  // -4 .. 3, mean -0.5
    return i == 49 ? -99999.0 : 1.5;                              // a marker below absolute zero
  });
  h.compute_daily_histograph();
  ASSERT_EQ(h.nb_days, 3);
  EXPECT_DOUBLE_EQ(h.H_day(1, 1), -6.0);
  EXPECT_DOUBLE_EQ(h.H_day(1, 2), -2.0);
  EXPECT_DOUBLE_EQ(h.H_day(2, 1), -0.5);
  EXPECT_DOUBLE_EQ(h.H_day(3, 1), 1.5);
  EXPECT_DOUBLE_EQ(h.H_day(3, 2), 1.5);
}

TEST(CalendarAggregation, SeriesWithoutADailyTableSayWhy) {
  const struct {
    std::string file;
    int64_t step;
    int columns;
    std::string console;
  } cases[] = {
      {"w.hyd", 7200, 1, " non-regularly time-spaced data, H_day cannot be allocated\n"},
      {"w.flow", 86400, 1,
       " WARNING : the extension of w.flow names no kind of series, H_day cannot be allocated\n"},
      {"w.temp", 86400, 1,
       " WARNING : w.temp holds fewer value columns than its kind reads, H_day cannot be "
       "allocated\n"},
  };
  for (const auto& c : cases) {
    HIST_TEMPERATURE h;
    test::read_series(h, c.file, seconds_of(1, 1, 2001), c.step, 3, c.columns,
                      [](int, int) { return 1.0; });
    ConsoleCapture capture;
    h.compute_daily_histograph();
    EXPECT_EQ(h.daily_status, 0) << c.file;
    EXPECT_FALSE(h.H_day.is_allocated()) << c.file;
    h.compute_monthly_and_yearly_histograph();
    h.compute_seasonal_histograph();
    h.compute_histograph_statistics(1);
    EXPECT_EQ(capture.text(),
              c.console + " H_year and H_month were not computed because H_day was not allocated\n")
        << c.file;
    EXPECT_FALSE(h.statistics_min.is_allocated());
  }
}

TEST(CalendarAggregation, DaysThatRunBackwardGiveNoMonths) {
  HIST_HYDRO h;
  // The reader refuses rows that run backward: the series is given them after its read.
  test::write_file(test::temp_dir() / "b.hyd", "s\n1\n7\n2\n5 3 2001 0 0 0 1\n6 3 2001 0 0 0 2\n");
  h.read_histograph_file(test::temp_dir().string() + "/", "b.hyd");
  h.times(2) = h.last_time = seconds_of(4, 2, 2001);
  h.time_steps(1) = static_cast<int32_t>(h.times(2) - h.times(1));
  ConsoleCapture capture;
  h.compute_daily_histograph();  // the largest step is negative: not daily
  EXPECT_EQ(h.daily_status, 0);
  h.flows(2, 1) = 2;
  h.time_steps(1) = 86400;  // taken as daily: the table runs from March back to February
  capture.clear();
  h.compute_daily_histograph();
  h.compute_monthly_and_yearly_histograph();
  EXPECT_EQ(
      capture.text(),
      " WARNING : the days of b.hyd do not run forward, H_year and H_month were not computed\n");
  EXPECT_FALSE(h.H_month.is_allocated());
}

TEST(CalendarAggregation, MonthsAndYearsFollowTheCalendar) {
  for (const int year : {2001, 2004}) {
    const int february = year == 2004 ? 29 : 28;
    const int n = 17 + february + 10;  // 15 January to 10 March
    HIST_HYDRO h = daily_rows(15, 1, year, n);
    h.compute_monthly_and_yearly_histograph();
    ASSERT_EQ(h.nb_months, 3);
    ASSERT_EQ(h.nb_years, 1);
    EXPECT_EQ(h.H_month(1, 1), mean_rows(1, 17));
    EXPECT_EQ(h.H_month(2, 1), mean_rows(18, 17 + february));
    EXPECT_EQ(h.H_month(3, 1), mean_rows(18 + february, n));
    EXPECT_EQ(h.month_time(2), seconds_of(1, 2, year));
    EXPECT_EQ(h.month_time(3), seconds_of(1, 3, year));
    EXPECT_EQ(h.H_year(1, 1), mean_rows(1, n));
    // The transformed column has not been written yet.
    EXPECT_EQ(h.H_month(1, 2), -9999.0);
  }
  // Years from the first day to 31 December, then whole years.
  HIST_HYDRO two = daily_rows(1, 12, 2003, 31 + 366 + 5);
  two.compute_monthly_and_yearly_histograph();
  ASSERT_EQ(two.nb_years, 3);
  EXPECT_EQ(two.nb_months, 14);
  EXPECT_EQ(two.H_year(1, 1), mean_rows(1, 31));
  EXPECT_EQ(two.H_year(2, 1), mean_rows(32, 31 + 366));
  EXPECT_EQ(two.year_time(3), seconds_of(1, 1, 2005));
}

// A daily series of n days from a date whose day `twice` (from 0) has a second row at 01:00,
// row i holding i, with its daily, monthly and yearly tables.
HIST_HYDRO daily_rows_with_a_second_row(int day, int month, int year, int n, int twice) {
  std::string text = "s\n1\n7\n" + std::to_string(n + 1) + "\n";
  int value = 0;
  for (int d = 0; d < n; ++d) {
    DATE_TIME date;
    date.seconds_since_1970 = seconds_of(day, month, year) + 86400 * int64_t(d);
    date.compute_date_of_seconds();
    const std::string fields = std::to_string(date.day) + " " + std::to_string(date.month) + " " +
                               std::to_string(date.year) + " ";
    text += fields + "0 0 0 " + std::to_string(++value) + "\n";
    if (d == twice) text += fields + "1 0 0 " + std::to_string(++value) + "\n";
  }
  HIST_HYDRO h;
  test::write_file(test::temp_dir() / "twice.hyd", text);
  h.read_histograph_file(test::temp_dir().string() + "/", "twice.hyd");
  h.compute_daily_histograph();
  h.compute_monthly_and_yearly_histograph();
  return h;
}

// A daily series with one shorter step has two rows on that day: the days after it stay in
// their own month, year and season.
TEST(CalendarAggregation, ADayOfTwoRowsKeepsTheLaterDaysInTheirMonthAndYear) {
  // 30 January to 3 February 2004, 31 January twice: January rows 1 to 3, February 4 to 6.
  const HIST_HYDRO h = daily_rows_with_a_second_row(30, 1, 2004, 5, 1);
  ASSERT_EQ(h.nb_days, 6);
  ASSERT_EQ(h.nb_months, 2);
  EXPECT_EQ(h.H_month(1, 1), mean_rows(1, 3));
  EXPECT_EQ(h.H_month(2, 1), mean_rows(4, 6));
  EXPECT_EQ(h.month_time(2), seconds_of(1, 2, 2004));
  // The same over a new year.
  const HIST_HYDRO y = daily_rows_with_a_second_row(30, 12, 2003, 4, 1);
  ASSERT_EQ(y.nb_years, 2);
  EXPECT_EQ(y.H_year(1, 1), mean_rows(1, 3));
  EXPECT_EQ(y.H_year(2, 1), mean_rows(4, 5));
  EXPECT_EQ(y.year_time(2), seconds_of(1, 1, 2004));
  // 1 March to 31 May 2001, 31 March twice: March rows 1 to 32, April 33 to 62, May 63 to 93.
  HIST_HYDRO spring = daily_rows_with_a_second_row(1, 3, 2001, 92, 30);
  ASSERT_EQ(spring.nb_days, 93);
  spring.compute_seasonal_histograph();
  EXPECT_EQ(spring.season_month(1, 2), mean_rows(1, 32));
  EXPECT_EQ(spring.season_month(2, 2), mean_rows(33, 62));
  EXPECT_EQ(spring.season_month(3, 2), mean_rows(63, 93));
  EXPECT_EQ(spring.season_month_time(2, 2), seconds_of(1, 4, 2001));
  EXPECT_EQ(spring.season_year(1, 2), mean_rows(1, 93));
}

// Seasonal value of a season and data column 1.
double season_value(const Array2<double>& table, int row, int season) { return table(row, season); }

TEST(CalendarAggregation, SeasonsStartAtTheFirstWholeSeasonAndDropTheLastDecember) {
  // 1 January 2001 to 31 December 2003.
  HIST_HYDRO h = daily_rows(1, 1, 2001, 365 + 365 + 365);
  h.compute_monthly_and_yearly_histograph();
  h.compute_seasonal_histograph();
  ASSERT_EQ(h.season_month.size(1), 9);
  const int march = 31 + 28 + 1;
  EXPECT_EQ(h.season_month_time(1, 2), seconds_of(1, 3, 2001));
  EXPECT_EQ(season_value(h.season_month, 1, 2), mean_rows(march, march + 30));
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(season_value(h.season_month, r, 1), -9999.0) << r;
  EXPECT_EQ(season_value(h.season_year, 1, 1), -9999.0);
  // Winter of season-year 2: December 2001 to February 2002, its time the start of January.
  const int december_2001 = 365 - 30;
  EXPECT_EQ(season_value(h.season_year, 2, 1), mean_rows(december_2001, 365 + 31 + 28));
  EXPECT_EQ(h.season_year_time(2, 1), seconds_of(1, 1, 2002));
  // December 2003 is in no season: the last winter row is February 2003.
  EXPECT_EQ(h.season_month_time(7, 1), seconds_of(1, 12, 2002));
  const int kept_days = 31 + 31 + 28 + 31 + 31 + 28;  // two winters
  EXPECT_EQ(h.season_day_time(kept_days, 1), seconds_of(28, 2, 2003));
  EXPECT_EQ(h.season_day.size(1), 3 * 92);  // three springs (and summers) are the longest
}

TEST(CalendarAggregation, SeasonEdgeCases) {
  // From 15 March: the first spring month is 15 to 31 March.
  HIST_HYDRO mid = daily_rows(15, 3, 2001, 100);
  mid.compute_monthly_and_yearly_histograph();
  mid.compute_seasonal_histograph();
  EXPECT_EQ(season_value(mid.season_month, 1, 2), mean_rows(1, 17));
  EXPECT_EQ(mid.season_month_time(2, 2), seconds_of(1, 4, 2001));
  EXPECT_EQ(season_value(mid.season_month, 2, 2), mean_rows(18, 47));

  // 1 March 2001 to 20 April 2002: the unfinished spring of 2002 is left out.
  HIST_HYDRO cut = daily_rows(1, 3, 2001, 365 + 31 + 20);
  cut.compute_monthly_and_yearly_histograph();
  cut.compute_seasonal_histograph();
  EXPECT_EQ(season_value(cut.season_year, 1, 2), mean_rows(1, 92));
  EXPECT_EQ(season_value(cut.season_year, 2, 2), -9999.0);
  EXPECT_EQ(season_value(cut.season_month, 4, 2), -9999.0);
  EXPECT_EQ(season_value(cut.season_month, 5, 2), -9999.0);

  // Ending on 31 May: the 31st is kept.
  HIST_HYDRO may = daily_rows(1, 3, 2001, 92);
  may.compute_monthly_and_yearly_histograph();
  may.compute_seasonal_histograph();
  EXPECT_EQ(may.season_day_time(92, 2), seconds_of(31, 5, 2001));
  EXPECT_EQ(season_value(may.season_day, 92, 2), 92);
  EXPECT_EQ(season_value(may.season_month, 3, 2), mean_rows(62, 92));
}

TEST(CalendarAggregation, StatisticsCountMarkersLikeValues) {
  HIST_HYDRO h = daily_rows(1, 1, 2001, 40);
  h.compute_monthly_and_yearly_histograph();
  for (const int8_t level : {1, 2, 3}) h.compute_histograph_statistics(level);
  EXPECT_EQ(h.statistics_min(1, 1), 1);
  EXPECT_EQ(h.statistics_max(1, 1), 40);
  EXPECT_EQ(h.statistics_mean(1, 1), 20.5);
  EXPECT_EQ(h.statistics_min(2, 1), mean_rows(1, 31));
  EXPECT_EQ(h.statistics_max(2, 1), mean_rows(32, 40));
  EXPECT_EQ(h.statistics_mean(3, 1), 20.5);
  // The base discharge column holds markers until it is computed.
  h.compute_histograph_statistics(1, 2);
  EXPECT_EQ(h.statistics_min(1, 2), -9999.0);
  EXPECT_EQ(h.statistics_max(1, 2), -9999.0);
  h.compute_histograph_statistics(4);
  EXPECT_EQ(h.statistics_min.size(1), 3);
}

}  // namespace
}  // namespace nolt
