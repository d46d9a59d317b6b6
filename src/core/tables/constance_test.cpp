#include "core/tables/constance.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/console/stop.hpp"
#include "core/numerics/minimal_standard.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using nolt::test::all_close;

std::vector<double> column(const TABULAR_VALUES& t, int32_t j) {
  std::vector<double> v;
  for (int32_t i = 1; i <= t.row_count; ++i) v.push_back(t.values(i, j));
  return v;
}

TEST(Constance, ConstantSeriesFrame) {
  struct Case {
    double t, dt;
    std::vector<double> times;
  };
  for (const Case& c :
       std::vector<Case>{{10, 2, {0, 2, 4, 6, 8, 10}}, {11, 2, {0, 2, 4, 6, 8, 10}}, {1, 2, {0}}}) {
    CONSTANCE k;
    k.set_constant_value(3.5);
    k.fill_constant_time_series(c.t, c.dt);
    EXPECT_EQ(k.column_count, 2);
    EXPECT_EQ(column(k, 1), c.times);
    EXPECT_EQ(column(k, 2), std::vector<double>(c.times.size(), 3.5));
    EXPECT_EQ(k.max_abscissa, c.t);
    EXPECT_EQ(k.min_abscissa, 0.0);
    EXPECT_TRUE(k.regular_step);
    EXPECT_EQ(k.step, c.dt);
    EXPECT_EQ(k.abscissa_column, 1);
  }
}

TEST(Constance, SetConstantResetsTheTable) {
  CONSTANCE k;
  k.set_constant_value(1.0);
  k.fill_constant_time_series(10, 1);
  k.set_constant_value(4.0);
  EXPECT_EQ(k.row_count, 1);
  EXPECT_EQ(k.column_count, -1);
  EXPECT_FALSE(k.regular_step);
  EXPECT_EQ(k.constant_value, 4.0);
}

TEST(Constance, FilledSeriesTakeTheDirectRowPath) {
  CONSTANCE k;
  k.set_constant_value(2.0);
  fill_ramp_time_series(k, 10, 1, 4);
  k.interpolate_tabular_values(2.5);
  EXPECT_EQ(k.row(2), 1.75);
  EXPECT_EQ(k.current_row, 3);
  EXPECT_EQ(k.range_status, 0);
}

TEST(Constance, Ramp) {
  CONSTANCE k;
  k.set_constant_value(2.0);
  fill_ramp_time_series(k, 10, 1, 4);
  EXPECT_EQ(column(k, 2), (std::vector<double>{0.5, 1, 1.5, 2, 2, 2, 2, 2, 2, 2, 2}));
}

TEST(Constance, RandomDrawsFromTheProcessGenerator) {
  set_minimal_standard_state(1);
  CONSTANCE k;
  k.set_constant_value(10.0);
  fill_random_time_series(k, 3, 1);
  set_minimal_standard_state(1);
  std::vector<double> expected;
  for (int i = 0; i < 4; ++i) expected.push_back(10.0 * minimal_standard_uniform_float());
  EXPECT_EQ(column(k, 2), expected);
  EXPECT_EQ(expected[0], 10.0 * static_cast<double>(static_cast<float>(48271.0 / 2147483648.0)));
}

TEST(Constance, DailyPattern) {
  CONSTANCE k;
  k.set_constant_value(1.0);
  fill_daily_pattern_time_series(k, 23, 1);  // 24 rows, one per hour
  ASSERT_EQ(k.row_count, 24);
  const std::vector<double> expected = {0.8, 0.7,  0.6, 0.6,  0.6, 0.8, 1.0, 1.2,
                                        1.4, 1.35, 1.3, 1.2,  1.1, 1.1, 1.1, 1.15,
                                        1.2, 1.15, 1.1, 1.05, 1.0, 0.9, 0.8, 0.8};
  EXPECT_TRUE(all_close(column(k, 2), expected, 1e-12, 0));
}

TEST(Constance, ThreeLevels) {
  CONSTANCE k;
  k.set_constant_value(99.0);
  fill_three_level_time_series(k, 20 * 3600.0, 3600, 1, 2, 3, 6, 12, 18);
  std::vector<double> expected;
  for (int h = 0; h <= 20; ++h) expected.push_back(h < 6 ? 1 : h < 12 ? 2 : 3);
  EXPECT_EQ(column(k, 2), expected);
  // beyond ten times the third switch time the last level holds
  fill_three_level_time_series(k, 10, 1, 1, 2, 3, 0, 0, 0);
  EXPECT_EQ(column(k, 2), (std::vector<double>{2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}));
}

TEST(Constance, NonPositiveStepStops) {
  CONSTANCE k;
  k.set_constant_value(1.0);
  EXPECT_THROW(k.fill_constant_time_series(10, 0), ProcessStop);
}

}  // namespace
}  // namespace nolt
