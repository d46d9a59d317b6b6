#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "hydrology/series/histograph.hpp"
#include "hydrology/series/series_test_support.hpp"

namespace nolt {
namespace {

using test::seconds_of;

// A daily temperature series of n days whose two measured columns hold `t(i)`, aggregated.
HIST_TEMPERATURE temperatures(int day, int month, int year, int n, std::function<double(int)> t,
                              int32_t method, double latitude = 0.0) {
  HIST_TEMPERATURE h;
  test::read_series(h, "s.temp", seconds_of(day, month, year), 86400, n, 2,
                    [&](int i, int) { return t(i); });
  h.compute_daily_histograph();
  h.etp_method = method;
  h.y = latitude;
  h.process_histograph();
  return h;
}

TEST(Evapotranspiration, DailyRadiationIsTheExtraterrestrialRadiationOfFao56) {
  // Allen et al. (1998), examples 8, 10, 17 and 18, in MJ m-2 per day.
  const struct {
    double latitude;
    int day;
    int month;
    double radiation;
    double half_unit;
    double coefficient;
  } cases[] = {
      {-20.0, 3, 9, 32.2, 0.05, 1.0},
      {-(22.0 + 54.0 / 60), 15, 5, 25.1, 0.05, 0.9},
      {13.0 + 44.0 / 60, 15, 4, 38.06, 0.005, 0.9},
      {50.0 + 48.0 / 60, 6, 7, 41.09, 0.005, 1.0},
  };
  for (const auto& c : cases) {
    const HIST_TEMPERATURE h = temperatures(1, 1, 2001, 365, [](int) { return 15.0; }, 2, c.latitude);
    int row = 0;
    for (int32_t d = 1; d <= h.nb_days; ++d) {
      if (h.day_time(d) == seconds_of(c.day, c.month, 2001)) row = d;
    }
    ASSERT_GT(row, 0);
    const double etp = h.H_day(row, 3);
    // Oudin's ETp = Ra / 2.45 (T + 5) / 100 mm per day, times the coefficient, in m/s.
    const double radiation = etp * 2.45e5 * 86400 / ((15.0 + 5) * c.coefficient);
    EXPECT_TRUE(test::close(radiation, c.radiation, c.half_unit, 0)) << c.latitude;
  }
}

TEST(Evapotranspiration, DailyMethodCoefficientsShiftInLeapYears) {
  const auto coefficient = [](const HIST_TEMPERATURE& h, int32_t d) {
    // At the equator with T + 5 = 100: ETp = Ra / 2.45 / 1000 / 86400 c.
    const double phi = 0.0;
    DATE_TIME date;
    date.seconds_since_1970 = h.day_time(d);
    date.compute_date_of_seconds();
    date.compute_day_of_year();
    const int n = is_leap_year(date.year) ? 366 : 365;
    const double angle = 2 * std::numbers::pi * date.day_of_year / n;
    const double delta = 0.409 * std::sin(angle - 1.39);
    const double ra = 24 * 60 / std::numbers::pi * 0.082 * (1 + 0.033 * std::cos(angle)) *
                      (std::cos(phi) * std::cos(delta));  // omega_s = pi / 2 at the equator
    return h.H_day(d, 3) / (ra / 2.45 / 1000 / 86400);
  };
  const HIST_TEMPERATURE common = temperatures(22, 3, 2001, 120, [](int) { return 95.0; }, 2);
  for (int32_t d = 1; d <= 171 - 81 + 1; ++d) EXPECT_NEAR(coefficient(common, d), 0.9, 1e-12) << d;
  EXPECT_NEAR(coefficient(common, 171 - 81 + 2), 1.0, 1e-12);
  const HIST_TEMPERATURE leap = temperatures(20, 3, 2004, 3, [](int) { return 95.0; }, 2);
  EXPECT_NEAR(coefficient(leap, 1), 1.0 / 3, 1e-12);
  EXPECT_NEAR(coefficient(leap, 2), 0.9, 1e-12);
  // Cold days evaporate nothing; the polar night has no radiation.
  const HIST_TEMPERATURE cold = temperatures(1, 1, 2001, 3, [](int i) { return i == 2 ? -6.0 : 0.0; }, 2);
  EXPECT_EQ(cold.H_day(2, 3), 0.0);
  EXPECT_GT(cold.H_day(1, 3), 0.0);
  const HIST_TEMPERATURE polar = temperatures(20, 12, 2001, 3, [](int) { return 10.0; }, 2, 80.0);
  EXPECT_EQ(polar.H_day(1, 3), 0.0);
  // The monthly and yearly values are the means of the daily ETp.
  double sum = 0;
  for (int32_t d = 1; d <= common.nb_days; ++d) {
    if (d <= 10) sum += common.H_day(d, 3);
  }
  EXPECT_DOUBLE_EQ(common.H_month(1, 3), sum / 10);
}

TEST(Evapotranspiration, ThornthwaiteAtConstantTemperature) {
  const HIST_TEMPERATURE h = temperatures(1, 1, 2001, 365, [](int) { return 20.0; }, 1);
  const double index = 12 * std::pow(4.0, 1.514);
  const double a = 6.75e-7 * std::pow(index, 3) - 7.71e-5 * index * index + 0.01791 * index + 0.49239;
  const double cm = 1.6 * std::pow(200 / index, a);
  const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  ASSERT_EQ(h.nb_months, 12);
  double mean = 0;
  for (int m = 1; m <= 12; ++m) {
    const double rate = cm / 100 / (lengths[m - 1] * 86400.0);
    EXPECT_TRUE(test::close(h.H_month(m, 3), rate, 0, 1e-12)) << m;
    mean += rate / 12;
  }
  EXPECT_TRUE(test::close(h.H_year(1, 3), mean, 0, 1e-12));
  EXPECT_EQ(h.H_day(100, 3), -9999.0);
}

TEST(Evapotranspiration, ThornthwaiteGroupsMonthsByCalendarYear) {
  // 1 March 2001 to 31 December 2002: ten months, then twelve.
  const auto warm = [](int i) { return 10.0 + 10.0 * std::sin(i / 58.0); };
  const HIST_TEMPERATURE h = temperatures(1, 3, 2001, 306 + 365, warm, 1);
  ASSERT_EQ(h.nb_months, 22);
  ASSERT_EQ(h.nb_years, 2);
  double first = 0;
  for (int m = 1; m <= 10; ++m) first += h.H_month(m, 3) / 10;
  EXPECT_TRUE(test::close(h.H_year(1, 3), first, 0, 1e-14));
  double second = 0;
  for (int m = 11; m <= 22; ++m) second += h.H_month(m, 3) / 12;
  EXPECT_TRUE(test::close(h.H_year(2, 3), second, 0, 1e-14));

  // One group of six months, the last lasting to the end of the series' last day.
  const HIST_TEMPERATURE half = temperatures(1, 1, 2001, 181, [](int) { return 20.0; }, 1);
  ASSERT_EQ(half.nb_years, 1);
  const double index = 6 * std::pow(4.0, 1.514);
  const double a = 6.75e-7 * std::pow(index, 3) - 7.71e-5 * index * index + 0.01791 * index + 0.49239;
  EXPECT_TRUE(test::close(half.H_month(6, 3), 1.6 * std::pow(200 / index, a) / 100 / (30 * 86400.0), 0, 1e-12));

  // A month at or below 0 C has no heat and no ETp; a year without heat has no ETp either.
  const HIST_TEMPERATURE frost = temperatures(1, 1, 2001, 59, [](int i) { return i <= 31 ? -2.0 : 8.0; }, 1);
  EXPECT_EQ(frost.H_month(1, 3), 0.0);
  EXPECT_GT(frost.H_month(2, 3), 0.0);
  const HIST_TEMPERATURE ice = temperatures(1, 1, 2001, 59, [](int) { return -2.0; }, 1);
  EXPECT_EQ(ice.H_month(1, 3), 0.0);
  EXPECT_EQ(ice.H_year(1, 3), 0.0);
}

TEST(Evapotranspiration, OtherMethodsAndTablesOfAnotherWidth) {
  const HIST_TEMPERATURE none = temperatures(1, 1, 2001, 40, [](int) { return 20.0; }, 3);
  EXPECT_EQ(none.H_day(1, 3), -9999.0);
  EXPECT_EQ(none.H_month(1, 3), -9999.0);
  EXPECT_EQ(none.H_month(1, 1), 20.0);
  HIST_TEMPERATURE wrong;
  wrong.H_day.allocate(2, 2);
  wrong.nb_days = 2;
  try {
    wrong.compute_monthly_evapotranspiration();
    ADD_FAILURE() << "no stop";
  } catch (const ProcessStop& s) {
    EXPECT_EQ(s.message(),
              "The number of column in H_day is not equal to 3 for evapotranspiration. Please "
              "check the convention!");
  }
  HIST_TEMPERATURE empty;
  empty.compute_monthly_evapotranspiration();
  EXPECT_FALSE(empty.H_month.is_allocated());
}

}  // namespace
}  // namespace nolt
