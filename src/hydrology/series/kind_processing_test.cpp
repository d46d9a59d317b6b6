#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "hydrology/series/histograph.hpp"
#include "hydrology/series/series_test_support.hpp"
#include "numerics/plotting/gnuplot.hpp"

namespace nolt {
namespace {

using test::seconds_of;

TEST(BaseDischarge, ConstantDischargeTendsToTheFixedPointOfTheFilter) {
  HIST_HYDRO h;
  test::read_series(h, "q.hyd", seconds_of(1, 1, 2001), 86400, 500, 1, [](int, int) { return 5.0; });
  h.kSF = 10;
  h.wSF = 0.3;
  h.process_histograph(0);  // builds the daily table itself
  ASSERT_EQ(h.nb_days, 500);
  EXPECT_EQ(h.H_day(1, 2), 5.0);
  EXPECT_LT(std::fabs(h.H_day(500, 2) - 3.5), 1e-9);
  EXPECT_EQ(h.H_day(500, 1), 5.0);
}

TEST(BaseDischarge, OneDayConstantAndHalfWeightSteps) {
  const std::vector<double> q = {2, 8, 5, 3, 2.5, 9, 4};
  HIST_HYDRO h;
  test::read_series(h, "q.hyd", seconds_of(1, 1, 2001), 86400, 7, 1,
                    [&](int i, int) { return q[static_cast<size_t>(i - 1)]; });
  h.compute_daily_histograph();
  h.kSF = 1;
  h.wSF = 0.5;
  h.separate_base_discharge();
  const double k = std::exp(-1.0);
  double quick = 0;
  double base = q[0];
  EXPECT_EQ(h.H_day(1, 2), base);
  for (size_t t = 1; t < q.size(); ++t) {
    const double next = (3 * k - 1) / (3 - k) * quick + 2 / (3 - k) * (q[t] - k * q[t - 1]);
    base = k * base + (1 - k) / 2 * (quick + next);
    quick = next;
    EXPECT_TRUE(test::close(h.H_day(static_cast<int64_t>(t) + 1, 2), base, 1e-14, 1e-13)) << t;
  }
}

// An hourly day of gaps only has no daily discharge: that day has no base flow, and the filter
// starts again on the next day as a series starting there, where the gap used to zero every
// later day.
TEST(BaseDischarge, ADayWithoutMeasureRestartsTheFilter) {
  const auto hourly = [](int i, int) {
    const int day = (i - 1) / 24 + 1;
    return day == 3 ? -1.0 : 2.0 + day + 0.25 * ((i - 1) % 24);
  };
  HIST_HYDRO h;
  test::read_series(h, "gap.hyd", seconds_of(1, 1, 2001), 3600, 24 * 6, 1, hourly);
  h.compute_daily_histograph();
  ASSERT_EQ(h.nb_days, 6);
  ASSERT_TRUE(std::isnan(h.H_day(3, 1)));
  h.kSF = 3;
  h.wSF = 0.4;
  h.separate_base_discharge();
  HIST_HYDRO before, after;
  test::read_series(before, "before.hyd", seconds_of(1, 1, 2001), 3600, 24 * 2, 1, hourly);
  test::read_series(after, "after.hyd", seconds_of(4, 1, 2001), 3600, 24 * 3, 1,
                    [&](int i, int c) { return hourly(i + 72, c); });
  for (HIST_HYDRO* s : {&before, &after}) {
    s->compute_daily_histograph();
    s->kSF = 3;
    s->wSF = 0.4;
    s->separate_base_discharge();
  }
  EXPECT_EQ(h.H_day(1, 2), before.H_day(1, 2));
  EXPECT_EQ(h.H_day(2, 2), before.H_day(2, 2));
  EXPECT_EQ(h.H_day(3, 2), 0.0);
  for (int64_t d = 1; d <= 3; ++d) {
    EXPECT_EQ(h.H_day(d + 3, 2), after.H_day(d, 2)) << d;
    EXPECT_GT(h.H_day(d + 3, 2), 0.0) << d;
  }
}

TEST(BaseDischarge, MissingFilterParametersGiveNoBaseFlow) {
  const struct {
    int32_t k;
    double w;
    std::string console;
  } cases[] = {
      {10, -9999.0, " function for calculating wSF is missing for the moment\n"},
      {-9999, 0.3, " function for calculating kSF is missing for the moment\n"},
      {-9999, -9999.0, " functions for calculating kSF & wSF are missing for the moment\n"},
  };
  for (const auto& c : cases) {
    HIST_HYDRO h;
    test::read_series(h, "q.hyd", seconds_of(1, 1, 2001), 86400, 4, 1, [](int, int) { return 5.0; });
    h.compute_daily_histograph();
    h.kSF = c.k;
    h.wSF = c.w;
    ConsoleCapture capture;
    h.separate_base_discharge();
    EXPECT_EQ(capture.text(), c.console);
    for (int32_t t = 1; t <= 4; ++t) EXPECT_EQ(h.H_day(t, 2), -9999.0);
  }
}

HIST_HYETO rain(int day, int month, int year, int n) {
  HIST_HYETO h;
  test::read_series(h, "r.hyeto", seconds_of(day, month, year), 86400, n, 1, [](int, int) { return 1e-6; });
  h.compute_daily_histograph();
  h.compute_monthly_and_yearly_histograph();
  return h;
}

TEST(BaseDischarge, CumulatedRainsAreDepthsAndTotals) {
  HIST_HYETO january = rain(1, 1, 2001, 31);
  january.process_histograph();
  EXPECT_TRUE(test::close(january.H_day(5, 2), 86.4, 0, 1e-12));
  EXPECT_TRUE(test::close(january.H_month(1, 2), 2678.4, 0, 1e-12));
  EXPECT_TRUE(test::close(january.H_year(1, 2), 2678.4, 0, 1e-12));
  EXPECT_TRUE(test::close(january.H_month(1, 1), 1e-6, 0, 1e-12));

  HIST_HYETO mid = rain(15, 1, 2001, 17 + 28);
  mid.compute_cumulated_rains();
  EXPECT_TRUE(test::close(mid.H_month(1, 2), 86.4 * 17, 0, 1e-12));
  EXPECT_TRUE(test::close(mid.H_month(2, 2), 86.4 * 28, 0, 1e-12));
  EXPECT_TRUE(test::close(mid.H_year(1, 2), 86.4 * 45, 0, 1e-12));
}

TEST(BaseDischarge, CumulatedRainsOfTheSeasons) {
  // 1 March 2001 to 20 April 2002: spring, summer and autumn 2001, winter 2001-2002.
  HIST_HYETO h = rain(1, 3, 2001, 365 + 31 + 20);
  h.compute_seasonal_histograph();
  h.compute_cumulated_rains();
  const int spring = 4 * (2 - 1) + 2;
  const int winter = 4 * (2 - 1) + 1;
  EXPECT_TRUE(test::close(h.season_month(1, spring), 86.4 * 31, 0, 1e-12));
  EXPECT_TRUE(test::close(h.season_month(3, spring), 86.4 * 31, 0, 1e-12));  // May, counted to 31 May + 1 month
  EXPECT_TRUE(test::close(h.season_year(1, spring), 86.4 * 92, 0, 1e-12));
  EXPECT_TRUE(test::close(h.season_year(2, winter), 86.4 * (31 + 31 + 28), 0, 1e-12));
  // The unfinished spring of 2002 and the absent winter of 2000-2001 have no total.
  EXPECT_EQ(h.season_year(2, spring), -9999.0);
  EXPECT_EQ(h.season_year(1, winter), -9999.0);
  EXPECT_EQ(h.season_day(1, spring), 86.4);
}

// A season whose last month the series ends within totals the days it holds, as the monthly
// totals do: 86.4 mm on each of the month's days up to the series' last day, not on the days
// of the whole calendar month.
TEST(BaseDischarge, CumulatedRainsOfASeasonEndingWithinAMonth) {
  const int spring = 4 * (2 - 1) + 2;
  const struct {
    const char* what;
    int days;        // from 1 March 2001
    int row;         // the season_month row of the last month
    int last_days;   // its days in the series
    int season_days;
  } cases[] = {
      {"ending on 10 May, the third month of spring", 31 + 30 + 10, 3, 10, 71},
      {"ending on 10 April, within one year", 31 + 10, 2, 10, 41},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HIST_HYETO h = rain(1, 3, 2001, c.days);
    h.compute_seasonal_histograph();
    h.compute_cumulated_rains();
    EXPECT_TRUE(test::close(h.H_month(c.row, 2), 86.4 * c.last_days, 0, 1e-12));
    EXPECT_TRUE(test::close(h.season_month(1, spring), 86.4 * 31, 0, 1e-12));
    EXPECT_TRUE(test::close(h.season_month(c.row, spring), 86.4 * c.last_days, 0, 1e-12));
  }
  // The season of the first case is whole: its total is that of its 71 days.
  HIST_HYETO h = rain(1, 3, 2001, 71);
  h.compute_seasonal_histograph();
  h.compute_cumulated_rains();
  EXPECT_TRUE(test::close(h.season_year(1, spring), 86.4 * 71, 0, 1e-12));
}

TEST(BaseDischarge, GroundwaterKeepsTheMeasuredRecords) {
  HIST_PIEZO h;
  const std::vector<double> v = {0, 12.5, 0, 12.7};
  test::read_series(h, "p.piezo", seconds_of(1, 1, 2001), 3600 * 7, 4, 1,
                    [&](int i, int) { return v[static_cast<size_t>(i - 1)]; });
  h.process_histograph();
  ASSERT_EQ(h.nb_days, 2);
  EXPECT_EQ(h.day_time(1), h.times(2));
  EXPECT_EQ(h.day_time(2), h.times(4));
  EXPECT_EQ(h.H_day(2, 1), 12.7);
  EXPECT_EQ(h.first_time, h.times(2));
  EXPECT_EQ(h.last_time, h.times(4));

  HIST_PIEZO dry;
  test::read_series(dry, "d.piezo", seconds_of(1, 1, 2001), 3600, 3, 1, [](int, int) { return 0.0; });
  dry.keep_measured_heads();
  EXPECT_EQ(dry.nb_days, 0);
  EXPECT_EQ(dry.first_time, dry.times(1));
  EXPECT_EQ(dry.last_time, dry.times(3));
}

// While it lives, plots start a program that does nothing in place of gnuplot.
struct SilentGnuplot {
  SilentGnuplot() {
    const auto program = test::temp_dir() / "silent_gnuplot.sh";
    test::write_file(program, "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    set_gnuplot_program(program.string());
  }
  ~SilentGnuplot() { set_gnuplot_program("gnuplot"); }
};

TEST(BaseDischarge, PlotsDrawTheDischargesAndTheMonthlyEvapotranspiration) {
  SilentGnuplot silent;
  HIST_HYDRO q;
  test::read_series(q, "q.hyd", seconds_of(1, 1, 2001), 86400, 30, 1, [](int i, int) { return 60.0 + i; });
  q.compute_daily_histograph();
  q.kSF = 10;
  q.wSF = 0.3;
  q.separate_base_discharge(1);
  const std::string script = test::read_file(test::temp_dir() / "gnuplot_1.plt");
  EXPECT_NE(script.find("discharge (m³/s)"), std::string::npos) << script;
  EXPECT_NE(script.find("Unix timestamp (s)"), std::string::npos);
  EXPECT_NE(script.find("notitle lw 1 lc rgb \"red\" pt 0"), std::string::npos);

  HIST_TEMPERATURE t;
  test::read_series(t, "t.temp", seconds_of(1, 1, 2001), 86400, 59, 2, [](int, int) { return 20.0; });
  t.compute_daily_histograph();
  t.compute_monthly_evapotranspiration(1);
  const std::string etp = test::read_file(test::temp_dir() / "gnuplot_2.plt");
  EXPECT_NE(etp.find("ETp_month (mm)"), std::string::npos) << etp;
  // January's depth in mm: the rate over its 31 days.
  const std::string depth = format_scientific_17(t.H_month(1, 3) * (31.0 * 86400) * 1000.0);
  EXPECT_NE(etp.find(depth), std::string::npos) << depth << "\n" << etp;
}

}  // namespace
}  // namespace nolt
