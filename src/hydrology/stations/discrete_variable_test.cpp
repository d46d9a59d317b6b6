#include "hydrology/stations/discrete_variable.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "hydrology/stations/station_series.hpp"
#include "hydrology/stations/stations.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

constexpr int64_t t0 = 1262304000;  // 2010-01-01 00:00:00
constexpr double x = -99999.0;

struct Series {
  STATION station;
  HOURLY_VALUES s;
  Series(const std::vector<float>& values, const std::vector<int8_t>& statuses) {
    station.code = 1002;
    const auto n = static_cast<int32_t>(values.size());
    s.initialise(test::temp_dir().string(), 1, station, t0, t0 + int64_t{n} * 3600);
    for (int32_t i = 1; i <= n; ++i) {
      s.values(i) = values[static_cast<size_t>(i - 1)];
      s.statuses(i) = statuses[static_cast<size_t>(i - 1)];
    }
  }
};

std::vector<double> all(const DISCRETE_VARIABLE& v) { return {v.values.begin(), v.values.end()}; }

TEST(DiscreteVariable, ResamplingRunsLinearlyTowardTheNextKnownStep) {
  const struct {
    std::vector<int8_t> statuses;
    int32_t step;
    std::vector<double> expected;
    int32_t missing;
  } cases[] = {
      {{0, 0, 0}, 900, {1, 1.25, 1.5, 1.75, 2, 2.5, 3, 3.5, 4, 4, 4, 4}, 0},
      {{0, -1, 0}, 900, {1, 1, 1, 1, x, x, x, x, 4, 4, 4, 4}, 4},
      {{0, -1, 0}, 3600, {1, x, 4}, 1},
      {{0, 0, -1}, 1000, {1, 1 + 1.0 / 3, 1 + 2.0 / 3, 2, 2, 2, x, x, x}, 3},
      {{0, 0, 0}, 7000, {}, 0},
  };
  for (const auto& c : cases) {
    Series fx({1, 2, 4}, c.statuses);
    const DISCRETE_VARIABLE v = fx.s.resample_station_series_to_discrete_variable(c.step);
    EXPECT_TRUE(test::all_close(all(v), c.expected, 1e-12, 1e-12)) << c.step;
    EXPECT_EQ(v.count, static_cast<int32_t>(c.expected.size()));
    EXPECT_EQ(v.missing_count, c.missing) << c.step;
    if (c.expected.empty()) {
      EXPECT_EQ(v.time_step, 0);
      continue;
    }
    EXPECT_EQ(v.time_step, c.step);
    EXPECT_EQ(v.start.seconds_since_1970, t0);
    EXPECT_EQ(v.end.seconds_since_1970, t0 + int64_t{c.step} * v.count);
    EXPECT_EQ(v.start.year, 2010);
    EXPECT_EQ(v.position.nb_coords, 2);
  }
  Series one({7.5f}, {0});
  EXPECT_TRUE(test::all_close(all(resample_station_series_to_discrete_variable(one.s, 1200)),
                              std::vector<double>{7.5, 7.5, 7.5}, 0, 0));
}

TEST(DiscreteVariable, ResamplingToMoreValuesThanACountHoldsStops) {
  // 600000 hourly steps at 1 s make 2160000000 values.
  Series fx({1}, {0});
  fx.s.allocate_station_series(600000);
  EXPECT_THROW(fx.s.resample_station_series_to_discrete_variable(1), ProcessStop);
  // On the series' own step the same series resamples.
  EXPECT_EQ(fx.s.resample_station_series_to_discrete_variable(3600).count, 600000);
}

TEST(DiscreteVariable, GapFillingFillsShortInnerRunsOnly) {
  Series fx({1, 0, 0, 4, 50, 60, 70, 8, 90}, {0, -1, -1, 0, -1, -1, -1, 0, -1});
  fill_station_series_gaps(fx.s, 2);
  const std::vector<float> values(fx.s.values.begin(), fx.s.values.end());
  EXPECT_TRUE(test::all_close(values, std::vector<float>{1, 2, 3, 4, 50, 60, 70, 8, 90}, 1e-6,
                              1e-6));
  const std::vector<int8_t> statuses(fx.s.statuses.begin(), fx.s.statuses.end());
  EXPECT_EQ(statuses, (std::vector<int8_t>{0, 3, 3, 0, -1, -1, -1, 0, -1}));
  EXPECT_EQ(fx.s.unfilled_missing_count, 4);

  Series none({1, 2, 3}, {-1, -1, -1});
  none.s.fill_station_series_gaps(2);
  EXPECT_EQ(none.s.unfilled_missing_count, 3);
}

TEST(DiscreteVariable, FilledGapsReachTheResampledVariable) {
  Series fx({2, 0, 0, 8}, {0, -1, -1, 0});
  fx.s.fill_station_series_gaps(2);
  const DISCRETE_VARIABLE v = fx.s.resample_station_series_to_discrete_variable(1800);
  EXPECT_TRUE(test::all_close(all(v), std::vector<double>{2, 3, 4, 5, 6, 7, 8, 8}, 1e-5, 0));
  EXPECT_EQ(v.missing_count, 0);
}

TEST(DiscreteVariable, AMissingMarkerUnderAnotherStatusIsNoValue) {
  // Step 2 holds -99999 with a valid status (an edit that left the marker): the resampling
  // neither runs from it nor toward it, and no gap is filled from it.
  Series fx({1, -99999, 4, 0, 8}, {0, 0, 0, -1, 0});
  const DISCRETE_VARIABLE v = fx.s.resample_station_series_to_discrete_variable(1800);
  EXPECT_TRUE(test::all_close(all(v), std::vector<double>{1, 1, x, x, 4, 4, x, x, 8, 8}, 0, 0));
  EXPECT_EQ(v.missing_count, 4);

  Series gap({-99999, 0, 6, 0, 0, 9}, {11, -1, 0, -1, -1, 0});
  fill_station_series_gaps(gap.s, 2);
  const std::vector<float> values(gap.s.values.begin(), gap.s.values.end());
  EXPECT_TRUE(test::all_close(values, std::vector<float>{-99999, 0, 6, 7, 8, 9}, 1e-6, 1e-6));
  const std::vector<int8_t> statuses(gap.s.statuses.begin(), gap.s.statuses.end());
  EXPECT_EQ(statuses, (std::vector<int8_t>{11, -1, 0, 3, 3, 0}));
  EXPECT_EQ(gap.s.unfilled_missing_count, 1);
}

TEST(DiscreteVariable, DateQueriesAnswerMissingOutsideTheValues) {
  Series fx({1, 2, 4}, {0, -1, 0});
  DISCRETE_VARIABLE v = fx.s.resample_station_series_to_discrete_variable(3600);
  DATE_TIME d;
  d.year = 2010, d.month = 1, d.day = 1, d.hour = 2, d.minute = 59;
  EXPECT_EQ(v.value_at_date_discrete_variable(d), 4.0);
  EXPECT_EQ(d.seconds_since_1970, t0 + 2 * 3600 + 59 * 60);
  EXPECT_FALSE(v.is_missing_at_date_discrete_variable(d));
  d.hour = 1;
  EXPECT_TRUE(v.is_missing_at_date_discrete_variable(d));
  for (const int hour : {3, 5}) {
    d.hour = static_cast<int8_t>(hour);
    EXPECT_EQ(v.value_at_date_discrete_variable(d), x);
  }
  d.year = 2009;
  EXPECT_TRUE(v.is_missing_at_date_discrete_variable(d));
  DISCRETE_VARIABLE undated;
  EXPECT_TRUE(undated.is_missing_at_date_discrete_variable(d));
}

// A date less than one step before the first value lies in no step of the variable: its
// value is missing, and a window that ends there writes no value.
TEST(DiscreteVariable, DatesJustBeforeTheStartAreMissing) {
  Series fx({1, 2, 4}, {0, 0, 0});
  const DISCRETE_VARIABLE v = fx.s.resample_station_series_to_discrete_variable(900);
  for (const int64_t before : {int64_t{1}, int64_t{450}, int64_t{899}, int64_t{900}}) {
    SCOPED_TRACE(before);
    DATE_TIME d;
    d.seconds_since_1970 = t0 - before;
    d.compute_date_of_seconds();
    EXPECT_EQ(v.value_at_date_discrete_variable(d), x);
    EXPECT_TRUE(v.is_missing_at_date_discrete_variable(d));
  }
  DATE_TIME d;
  d.seconds_since_1970 = t0;
  d.compute_date_of_seconds();
  EXPECT_EQ(v.value_at_date_discrete_variable(d), 1.0);
  INTERVAL window;
  window.begin.seconds_since_1970 = t0 - 3600;
  window.end.seconds_since_1970 = t0 - 450;
  v.write_discrete_variable("before.txt", &window);
  EXPECT_EQ(test::read_file(test::temp_dir() / "before.txt"), "           0\n");
}

TEST(DiscreteVariable, RefiningInterpolatesBetweenValues) {
  DISCRETE_VARIABLE v;
  v.count = 2;
  v.values.allocate(2);
  v.values(1) = 0;
  v.values(2) = 10;
  v.time_step = 3600;
  v.start.seconds_since_1970 = t0;
  const DISCRETE_VARIABLE r = v.initialise_discrete_variable(4);
  EXPECT_TRUE(test::all_close(all(r), std::vector<double>{0, 2.5, 5, 7.5, 10}, 1e-12, 0));
  EXPECT_EQ(r.time_step, 900);
  EXPECT_EQ(r.start.seconds_since_1970, t0);
  EXPECT_EQ(v.initialise_discrete_variable(0).count, 0);
  EXPECT_EQ(DISCRETE_VARIABLE().initialise_discrete_variable(3).count, 0);
  // A factor whose values no 32-bit count holds.
  EXPECT_THROW(v.initialise_discrete_variable(INT32_MAX), ProcessStop);
}

TEST(DiscreteVariable, TextFileReadsFreeFormAndWritesTheValuesThatExist) {
  test::write_file(test::temp_dir() / "v.txt", "3\n1.5 2.5 3.5\n");
  DISCRETE_VARIABLE v;
  v.read_discrete_variable("v.txt  ");
  EXPECT_TRUE(test::all_close(all(v), std::vector<double>{1.5, 2.5, 3.5}, 0, 0));
  test::write_file(test::temp_dir() / "w.txt", " 2, 4.\n\n 5\n");
  v.read_discrete_variable("w.txt");
  EXPECT_TRUE(test::all_close(all(v), std::vector<double>{4, 5}, 0, 0));

  // A resampled variable written without dates: its end lies one step past its last value.
  Series fx({1, 2, 4}, {0, 0, 0});
  const DISCRETE_VARIABLE r = fx.s.resample_station_series_to_discrete_variable(3600);
  r.write_discrete_variable("out.txt");
  EXPECT_EQ(test::read_file(test::temp_dir() / "out.txt"), "           3\n 1\n 2\n 4\n");
  INTERVAL window;
  window.begin.seconds_since_1970 = t0 + 3600;
  window.end.seconds_since_1970 = t0 + 2 * 3600;
  r.write_discrete_variable("out.txt", &window);
  DISCRETE_VARIABLE back;
  back.read_discrete_variable("out.txt");
  EXPECT_TRUE(test::all_close(all(back), std::vector<double>{2, 4}, 0, 0));

  ConsoleCapture quiet;
  EXPECT_THROW(back.read_discrete_variable("none.txt"), ProcessStop);
  test::write_file(test::temp_dir() / "short.txt", "3 1.0 2.0\n");
  EXPECT_THROW(back.read_discrete_variable("short.txt"), ProcessStop);
  test::write_file(test::temp_dir() / "text.txt", "2 a b\n");
  EXPECT_THROW(back.read_discrete_variable("text.txt"), ProcessStop);
}

}  // namespace
}  // namespace nolt
