#include "hydrology/hydrographs/comparator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "hydrology/hydrographs/point_set_pair.hpp"
#include "hydrology/hydrographs/hydrograph_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::all;
using test::array_of;
using test::steps;

COMPARATOR aligned(const std::vector<int64_t>& t_ref, const std::vector<double>& q_ref,
                   const std::vector<int64_t>& t_test, const std::vector<double>& q_test,
                   std::optional<int32_t> count = std::nullopt) {
  COMPARATOR c;
  c.comparator(array_of(t_ref), array_of(q_ref), array_of(t_test), array_of(q_test), count);
  return c;
}

COMPARATOR same_grid(const std::vector<double>& ref, const std::vector<double>& test) {
  const auto t = steps(0, 3600, static_cast<int>(ref.size()));
  return aligned(t, ref, t, test);
}

TEST(HydrographComparison, AlignmentCopiesOneGridAndInterpolatesOthers) {
  COMPARATOR copy = aligned({0, 3600, 7200}, {1, 2, 3}, {0, 3600, 7200}, {4, 5, 6});
  EXPECT_EQ(all(copy.times), (std::vector<int64_t>{0, 3600, 7200}));
  EXPECT_EQ(all(copy.ref_values), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(all(copy.test_values), (std::vector<double>{4, 5, 6}));

  // The same count and span, times that differ inside: the series are interpolated on a
  // common grid, not compared row by row. Both sample q = t / 10, the same hydrograph.
  COMPARATOR gap = aligned({0, 10, 30}, {0, 1, 3}, {0, 20, 30}, {0, 2, 3});
  EXPECT_EQ(all(gap.times), (std::vector<int64_t>{0, 15, 30}));
  EXPECT_EQ(all(gap.ref_values), (std::vector<double>{0, 1.5, 3}));
  EXPECT_EQ(all(gap.test_values), (std::vector<double>{0, 1.5, 3}));
  EXPECT_EQ(gap.compute_mean_squared_error(), 0.0);

  COMPARATOR shifted = aligned({0, 100}, {0, 10}, {50, 150}, {5, 15});
  EXPECT_EQ(shifted.nb, 2);
  EXPECT_EQ(all(shifted.times), (std::vector<int64_t>{50, 100}));
  EXPECT_EQ(all(shifted.ref_values), (std::vector<double>{5, 10}));
  EXPECT_EQ(all(shifted.test_values), (std::vector<double>{5, 10}));

  COMPARATOR counted = aligned({0, 5, 10}, {0, 5, 10}, {0, 10}, {0, 20}, 4);
  EXPECT_EQ(all(counted.times), (std::vector<int64_t>{0, 3, 6, 9}));
  EXPECT_EQ(all(counted.ref_values), (std::vector<double>{0, 3, 6, 9}));
  EXPECT_EQ(all(counted.test_values), (std::vector<double>{0, 6, 12, 18}));

  Array1<int64_t> t;
  Array2<double> table;
  counted.get_aligned_series(t, table);
  EXPECT_EQ(all(t), all(counted.times));
  EXPECT_EQ(table(4, 1), 9);
  EXPECT_EQ(table(4, 2), 18);

  counted.reinitialise_comparator(array_of<int64_t>({0, 10}), array_of<double>({1, 1}),
                                  array_of<int64_t>({0, 10}), array_of<double>({2, 2}));
  EXPECT_EQ(counted.nb, 2);
  EXPECT_EQ(all(counted.test_values), (std::vector<double>{2, 2}));
}

// Model times truncated to whole seconds can give one time several values. Such a time is a
// step: there the series takes its first value (the one nearest the whole second) and runs on
// from its last; no criterion becomes not a number.
TEST(HydrographComparison, RepeatedTimesAreStepsTakingTheirFirstValue) {
  struct Case {
    const char* what;
    std::vector<int64_t> t_ref;
    std::vector<double> q_ref;
    std::vector<int64_t> t_test;
    std::vector<double> q_test;
    std::optional<int32_t> count;
    std::vector<int64_t> times;
    std::vector<double> ref;
    std::vector<double> test;
  };
  const std::vector<Case> cases = {
      {"test series opening on two values", {0, 20}, {0, 20}, {0, 0, 10, 10, 20}, {0, 1, 10, 11, 20},
       3, {0, 10, 20}, {0, 10, 20}, {0, 10, 20}},
      {"reference series opening on two values", {0, 0, 10, 10, 20}, {0, 1, 10, 11, 20}, {0, 20},
       {0, 20}, 3, {0, 10, 20}, {0, 10, 20}, {0, 10, 20}},
      {"three values at the first time", {0, 10}, {1, 11}, {0, 0, 0, 10}, {1, 2, 3, 13}, 2,
       {0, 10}, {1, 11}, {1, 13}},
      {"more rows than whole seconds: a step of zero", {0, 1, 2}, {0, 10, 20},
       {0, 0, 1, 1, 2}, {0, 5, 10, 15, 20}, std::nullopt, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0},
       {0, 0, 0, 0, 0}},
      {"a test series held at one time", {0, 10}, {0, 10}, {10, 10}, {7, 9}, std::nullopt,
       {10, 10}, {10, 10}, {7, 7}},
      {"two values inside", {0, 20}, {0, 40}, {0, 10, 10, 20}, {0, 10, 30, 40}, 5,
       {0, 5, 10, 15, 20}, {0, 10, 20, 30, 40}, {0, 5, 10, 35, 40}},
      {"two values at the last time", {0, 10}, {0, 10}, {0, 10, 10}, {0, 10, 20}, 3, {0, 5, 10},
       {0, 5, 10}, {0, 5, 10}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    COMPARATOR c = aligned(k.t_ref, k.q_ref, k.t_test, k.q_test, k.count);
    EXPECT_EQ(all(c.times), k.times);
    EXPECT_EQ(all(c.ref_values), k.ref);
    EXPECT_EQ(all(c.test_values), k.test);
    EXPECT_FALSE(std::isnan(c.compute_mean_squared_error()));
  }
}

std::string stop_of(const std::function<void()>& f, std::string* console = nullptr) {
  ConsoleCapture capture;
  std::string message = "no stop";
  try {
    f();
  } catch (const ProcessStop& s) {
    message = s.message();
  }
  if (console != nullptr) *console = capture.text();
  return message;
}

TEST(HydrographComparison, SeriesThatDoNotOverlapOrDoNotMatchStop) {
  EXPECT_EQ(stop_of([] { aligned({0, 10}, {1, 2}, {10, 20}, {1, 2}); }), "no stop");
  std::string console;
  EXPECT_EQ(stop_of([] { aligned({0, 10}, {1, 2}, {11, 20}, {1, 2}); }, &console), "");
  EXPECT_EQ(console,
            " [comparator] erreur: les vecteurs t_ref ne se chevauchent pas\n"
            " t_test(1) =                     11\n"
            " t_ref(nb_ref) =                     10\n"
            " t_test(nb_test) =                     20\n"
            " t_ref(nb_ref) =                     10\n");
  EXPECT_EQ(stop_of([] { aligned({0, 10}, {1}, {0, 10}, {1, 2}); }),
            "[comparator] erreur dans les dimensions des vecteurs d entree");
  EXPECT_NE(stop_of([] { aligned({0, 10}, {1, 2}, {0, 5, 10}, {1, 2, 3}, 1); }), "no stop");
}

TEST(HydrographComparison, CriteriaFollowTheirDefinitions) {
  const std::vector<double> obs = {2, 4, 3, 7, 5, 9};
  const std::vector<double> sim = {2.5, 3.5, 3.5, 6, 6, 8};
  COMPARATOR c = same_grid(obs, sim);
  {
    ConsoleCapture quiet;
    c.compute_all_criteria();
  }
  // Nash and Sutcliffe (1970): 1 - sum (o - s)^2 / sum (o - mean o)^2; mean o = 5.
  EXPECT_TRUE(test::close(c.nash, 1 - 3.75 / 34, 0, 1e-15));
  // Willmott's index: 1 - sum (o - s)^2 / sum (|s - mean o| + |o - mean o|)^2.
  EXPECT_TRUE(test::close(c.agreement, 1 - 3.75 / 107.75, 0, 1e-15));
  EXPECT_TRUE(test::close(c.mean_squared_error, 3.75 / 6, 0, 1e-15));
  // Pearson's coefficient from its textbook form n sxy - sx sy over the root terms.
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  for (size_t i = 0; i < obs.size(); ++i) {
    sx += obs[i];
    sy += sim[i];
    sxx += obs[i] * obs[i];
    syy += sim[i] * sim[i];
    sxy += obs[i] * sim[i];
  }
  const double n = 6;
  const double r = (n * sxy - sx * sy) / std::sqrt((n * sxx - sx * sx) * (n * syy - sy * sy));
  EXPECT_TRUE(test::close(c.correlation, r, 0, 1e-13));
  EXPECT_TRUE(test::close(c.determination, r * r, 0, 1e-13));
  // Both peaks at row 6: no shift.
  EXPECT_EQ(c.nash_offset, c.nash);

  COMPARATOR same = same_grid({1, 3, 2, 5}, {1, 3, 2, 5});
  {
    ConsoleCapture quiet;
    same.compute_all_criteria();
  }
  EXPECT_EQ(same.nash, 1);
  EXPECT_EQ(same.nash_offset, 1);
  EXPECT_EQ(same.agreement, 1);
  EXPECT_EQ(same.mean_squared_error, 0);
  EXPECT_TRUE(test::close(same.correlation, 1, 1e-15, 0));

  COMPARATOR mse = same_grid({1, 2, 3}, {1, 2, 5});
  EXPECT_DOUBLE_EQ(mse.compute_mean_squared_error(), 4.0 / 3);
}

// The criteria of random series with missing observations (read as 0, left out of the
// efficiency alone) against their formulas written out here.
TEST(HydrographComparison, CriteriaOfSeriesWithMissingValuesAgainstTheirFormulas) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> flow(0.5, 80.0);
  std::normal_distribution<double> error(0.0, 5.0);
  for (const int n : {2, 3, 10, 97, 1000}) {
    std::vector<double> ref(static_cast<size_t>(n)), test(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      ref[i] = (i % 7 == 3) ? 0.0 : flow(random);  // a missing observation
      test[i] = ref[i] == 0.0 ? flow(random) : ref[i] + error(random);
    }
    COMPARATOR c = same_grid(ref, test);
    {
      ConsoleCapture quiet;
      c.compute_all_criteria();
    }
    double sum_kept = 0.0, kept = 0.0, sum_r = 0.0, sum_t = 0.0, squares = 0.0;
    for (int i = 0; i < n; ++i) {
      if (ref[i] != 0.0) {
        sum_kept += ref[i];
        kept += 1.0;
      }
      sum_r += ref[i];
      sum_t += test[i];
      squares += (ref[i] - test[i]) * (ref[i] - test[i]);
    }
    const double mean_kept = sum_kept / kept, mr = sum_r / n, mt = sum_t / n;
    double num = 0.0, den = 0.0, sxy = 0.0, sxx = 0.0, syy = 0.0, potential = 0.0;
    for (int i = 0; i < n; ++i) {
      if (ref[i] != 0.0) {
        num += (ref[i] - test[i]) * (ref[i] - test[i]);
        den += (ref[i] - mean_kept) * (ref[i] - mean_kept);
      }
      sxy += (ref[i] - mr) * (test[i] - mt);
      sxx += (ref[i] - mr) * (ref[i] - mr);
      syy += (test[i] - mt) * (test[i] - mt);
      const double p = std::fabs(test[i] - mr) + std::fabs(ref[i] - mr);
      potential += p * p;
    }
    SCOPED_TRACE(n);
    const double tolerance = 1e-12;
    EXPECT_NEAR(c.nash, 1.0 - num / den, tolerance * std::max(1.0, num / den));
    EXPECT_NEAR(c.mean_squared_error, squares / n, tolerance * squares / n);
    const double r = sxy / std::sqrt(sxx * syy);
    EXPECT_NEAR(c.correlation, r, tolerance);
    EXPECT_NEAR(c.determination, r * r, tolerance);
    EXPECT_NEAR(c.agreement, 1.0 - squares / potential, tolerance);
  }
}

// An observed series marks the hours no gauge measured with a no-data value or leaves them no
// number. Those rows judge nothing: every criterion equals that of the series without them
// (the plain form), whatever the marker, and no marker enters a sum as a discharge.
TEST(HydrographComparison, UnmeasuredReferenceRowsJudgeNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> ref = {3, 7, 12, 25, 18, 11, 6, 4};
  const std::vector<double> test = {2, 8, 14, 24, 15, 12, 5, 3};
  const std::vector<size_t> unmeasured = {1, 6};  // rows 2 and 7, away from the peaks
  for (const double marker : {-9999.0, -99999.0, -999999.0, nan}) {
    SCOPED_TRACE(marker);
    std::vector<double> marked = ref, kept_ref, kept_test;
    for (const size_t k : unmeasured) marked[k] = marker;
    for (size_t k = 0; k < ref.size(); ++k) {
      if (std::find(unmeasured.begin(), unmeasured.end(), k) != unmeasured.end()) continue;
      kept_ref.push_back(ref[k]);
      kept_test.push_back(test[k]);
    }
    COMPARATOR c = same_grid(marked, test);
    COMPARATOR plain = same_grid(kept_ref, kept_test);
    {
      ConsoleCapture quiet;
      c.compute_all_criteria();
      plain.compute_all_criteria();
    }
    EXPECT_DOUBLE_EQ(c.nash, plain.nash);
    EXPECT_DOUBLE_EQ(c.nash_offset, plain.nash_offset);
    EXPECT_DOUBLE_EQ(c.mean_squared_error, plain.mean_squared_error);
    EXPECT_DOUBLE_EQ(c.correlation, plain.correlation);
    EXPECT_DOUBLE_EQ(c.agreement, plain.agreement);
    EXPECT_GT(c.nash, 0.9);
  }

  // The reference rises from its first measure (5 at 3600 s: 1.05 x 5 is first met at 7200 s),
  // not from a marker at its first row; the test rises at 3600 s.
  for (const double marker : {-99999.0, nan}) {
    SCOPED_TRACE(marker);
    COMPARATOR c = same_grid({marker, 5, 9, 12, 8}, {4, 7, 11, 12, 8});
    c.compute_rise_time_lag();
    EXPECT_EQ(c.rise_lag, 3600 - 7200);
  }

  // Interpolated onto another grid, a value between a marker and a measure is no measure
  // either; a measured time met exactly keeps its value.
  for (const double marker : {-99999.0, nan}) {
    SCOPED_TRACE(marker);
    COMPARATOR c = aligned(steps(0, 3600, 5), {2, 4, marker, 8, 10}, steps(0, 1800, 9),
                           {2, 3, 4, 5, 6, 7, 8, 9, 10});
    ASSERT_EQ(c.nb, 9);
    for (const int i : {4, 5, 6}) EXPECT_TRUE(std::isnan(c.ref_values(i))) << i;
    EXPECT_EQ(c.ref_values(3), 4.0);
    EXPECT_EQ(c.ref_values(7), 8.0);
    EXPECT_EQ(c.ref_values(2), 3.0);
    ConsoleCapture quiet;
    c.compute_all_criteria();
    EXPECT_EQ(c.mean_squared_error, 0.0);
    EXPECT_EQ(c.nash, 1.0);
    EXPECT_EQ(c.agreement, 1.0);
    EXPECT_DOUBLE_EQ(c.correlation, 1.0);
  }
}

TEST(HydrographComparison, NashLeavesOutZeroReferencesAndRowsOutsideThePeriods) {
  COMPARATOR c = same_grid({0, 2, 4, 0}, {9, 1, 5, 9});
  ConsoleCapture capture;
  c.compute_nash_sutcliffe();
  // Rows 2 and 3: mean 3, num 2, den 2.
  EXPECT_EQ(c.nash, 0.0);
  EXPECT_EQ(capture.text(), " Evaluation of the Nash.\n N-S =  0\n nume =  2\n denom =  2\n");

  COMPARATOR zeros = same_grid({0, 0}, {1, 2});
  zeros.compute_nash_sutcliffe();
  EXPECT_TRUE(std::isnan(zeros.nash));

  // Seconds 0 to 9 and one period from 3 to 5: rows 4 to 6.
  const std::vector<double> ref = {1, 1, 1, 2, 4, 6, 1, 1, 1, 1};
  const std::vector<double> test = {9, 9, 9, 3, 4, 5, 9, 9, 9, 9};
  COMPARATOR p = aligned(steps(0, 1, 10), ref, steps(0, 1, 10), test);
  INTERVAL period;
  period.begin.seconds_since_1970 = 3;
  period.end.seconds_since_1970 = 5;
  p.periods.add_interval(period);
  p.compute_nash_sutcliffe();
  EXPECT_EQ(p.nash, 1 - 2.0 / 8);
  // The same with a period that begins after the series: no row.
  INTERVAL late;
  late.begin.seconds_since_1970 = 50;
  late.end.seconds_since_1970 = 60;
  p.periods.add_interval(late);
  p.compute_nash_sutcliffe();
  EXPECT_EQ(p.nash, 1 - 2.0 / 8);
}

// A period that begins before the common times, or between two of them, takes only the rows
// whose times lie in it: the rows of the period's length counted from its first row would run
// past its end. The values agree in the period and nowhere else, so its Nash is 1.
TEST(HydrographComparison, NashPeriodsEndAtTheirEndWhateverTheirBegin) {
  const struct {
    const char* what;
    int64_t first, step, begin, end;
    std::vector<double> ref, test;
  } cases[] = {
      {"a period that begins 3 s before the series", 10, 1, 7, 12,
       {1, 2, 4, 8, 8, 8, 8, 8, 8, 8}, {1, 2, 4, 0, 0, 0, 0, 0, 0, 0}},
      {"a period that begins between two times", 0, 2, 3, 7,
       {1, 1, 2, 4, 8, 8, 8, 8, 8, 8}, {0, 0, 2, 4, 0, 0, 0, 0, 0, 0}},
      {"a period on the times", 0, 2, 4, 6,
       {1, 1, 2, 4, 8, 8, 8, 8, 8, 8}, {0, 0, 2, 4, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto t = steps(c.first, c.step, static_cast<int>(c.ref.size()));
    COMPARATOR p = aligned(t, c.ref, t, c.test);
    INTERVAL period;
    period.begin.seconds_since_1970 = c.begin;
    period.end.seconds_since_1970 = c.end;
    p.periods.add_interval(period);
    ConsoleCapture quiet;
    p.compute_nash_sutcliffe();
    EXPECT_EQ(p.nash, 1.0);
  }
}

TEST(HydrographComparison, OffsetNashBringsThePeaksTogether) {
  const std::vector<double> ref = {1, 5, 2, 1, 1, 1, 3};
  const std::vector<double> test = {0, 0, 1, 5, 2, 1, 1};  // peak two rows later
  COMPARATOR c = same_grid(ref, test);
  c.compute_nash_sutcliffe_with_offset();
  // test(i + 2) against ref(i), i = 1..5: equal.
  EXPECT_EQ(c.nash_offset, 1.0);
  COMPARATOR back = same_grid(test, ref);
  back.compute_nash_sutcliffe_with_offset();
  EXPECT_EQ(back.nash_offset, 1.0);
  EXPECT_EQ(c.compute_peak_time_lag(), 2 * 3600);
  EXPECT_EQ(back.compute_peak_time_lag(), -2 * 3600);
}

TEST(HydrographComparison, RiseLagSubtractsTheRiseTimes) {
  COMPARATOR c = same_grid({1, 1, 2, 3}, {1, 2, 3, 4});
  c.compute_rise_time_lag();
  EXPECT_EQ(c.rise_lag, 3600 - 7200);
  COMPARATOR never = same_grid({1, 1, 1, 9}, {1, 2, 3, 4});
  never.compute_rise_time_lag();
  EXPECT_EQ(never.rise_lag, 3600 - (-1));
}

TEST(HydrographComparison, ComparisonFileColumnsAndAsterisks) {
  COMPARATOR c = aligned({1700000000, 1700003600}, {12.5, 10000}, {1700000000, 1700003600},
                         {-1.25, 0.00005});
  c.write_comparison_file("cmp.txt   ");
  EXPECT_EQ(test::read_file(test::temp_dir() / "cmp.txt"),
            "     time\t      ref\t     test\n"
            "*********\t  12.5000\t  -1.2500\n"
            "*********\t*********\t   0.0001\n");
  COMPARATOR small = aligned({0, 10}, {1, 2}, {0, 10}, {3, 4});
  small.write_comparison_file("small.txt");
  EXPECT_EQ(test::read_file(test::temp_dir() / "small.txt"),
            "     time\t      ref\t     test\n"
            "        0\t   1.0000\t   3.0000\n"
            "       10\t   2.0000\t   4.0000\n");
  COMPARATOR empty = aligned({0, 10}, {1, 2}, {0, 10}, {3, 4}, 0);
  empty.write_comparison_file("empty.txt");
  EXPECT_EQ(test::read_file(test::temp_dir() / "empty.txt"), "     time\t      ref\t     test\n");
}

Array2<double> points(const std::vector<std::vector<double>>& p) {
  Array2<double> a(static_cast<int64_t>(p.size()), p.empty() ? 2 : static_cast<int64_t>(p[0].size()));
  for (size_t i = 0; i < p.size(); ++i) {
    for (size_t c = 0; c < p[i].size(); ++c) a(i + 1, c + 1) = p[i][c];
  }
  return a;
}

TEST(HydrographComparison, HausdorffDistanceOfTwoPointSets) {
  const struct {
    std::vector<std::vector<double>> first;
    std::vector<std::vector<double>> second;
    int32_t dimensions;
    double distance;
  } cases[] = {
      {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{3, 4}, {4, 4}, {4, 5}, {3, 5}}, 2, 5},
      {{{0, 0}}, {{3, 4}}, 2, 5},
      {{{0, 0}, {10, 0}}, {{0, 0}}, 2, 10},
      {{{0, 0}}, {{0, 0}, {10, 0}}, 2, 10},
      {{}, {{1, 2}}, 2, 1.7976931348623157e308},
      {{}, {}, 2, 0},
      {{{0, 0, 5}}, {{3, 4, -7}}, 3, 5},
  };
  for (const auto& c : cases) {
    POINT_SET_PAIR pair;
    init_point_set_pair(pair, c.dimensions, static_cast<int32_t>(c.first.size()), points(c.first),
                        static_cast<int32_t>(c.second.size()), points(c.second));
    compute_hausdorff_distance(pair);
    EXPECT_TRUE(test::close(pair.hausdorff_distance, c.distance, 0, 1e-15)) << c.distance;
    finalise_point_set_pair(pair);
    EXPECT_FALSE(pair.first_points.is_allocated());
  }
}

TEST(HydrographComparison, HausdorffDistanceOfPointsAtInfinityOrWithoutNumbers) {
  // Only a set measured against an empty one is at the largest finite real: a point at
  // infinity is infinitely far, and a coordinate that is no number leaves no distance.
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    std::vector<std::vector<double>> first;
    std::vector<std::vector<double>> second;
    double distance;  // NaN: no number expected
  } cases[] = {
      {{{inf, 0}}, {{0, 0}}, inf},
      {{{0, 0}}, {{0, -inf}, {0, inf}}, inf},
      {{{0, 0}, {1, 0}}, {{0, 0}, {1e308, 1e308}}, std::hypot(1e308, 1e308)},
      {{{nan, 0}}, {{0, 0}}, nan},
      {{{0, 0}, {0, nan}}, {{5, 0}}, nan},
      {{{0, 0}}, {{-9999, -99999}}, std::hypot(9999.0, 99999.0)},
  };
  for (const auto& c : cases) {
    POINT_SET_PAIR pair;
    init_point_set_pair(pair, 2, static_cast<int32_t>(c.first.size()), points(c.first),
                        static_cast<int32_t>(c.second.size()), points(c.second));
    compute_hausdorff_distance(pair);
    if (std::isnan(c.distance)) {
      EXPECT_TRUE(std::isnan(pair.hausdorff_distance)) << pair.hausdorff_distance;
    } else if (std::isinf(c.distance)) {
      EXPECT_EQ(pair.hausdorff_distance, c.distance);
    } else {
      EXPECT_TRUE(test::close(pair.hausdorff_distance, c.distance, 0, 1e-15)) << c.distance;
    }
  }
}

TEST(HydrographComparison, PointSetsShorterThanTheirCountsStop) {
  // Counts or coordinates beyond what the given arrays hold stop instead of reading past them.
  const struct {
    int32_t dimensions, a, b;
    const char* which;
  } cases[] = {{2, 3, 1, "first point set holds 2 x 2"},
               {2, 2, 2, "second point set holds 1 x 2"},
               {3, 1, 1, "first point set holds 2 x 2"}};
  for (const auto& c : cases) {
    POINT_SET_PAIR pair;
    std::string message;
    try {
      init_point_set_pair(pair, c.dimensions, c.a, points({{0, 0}, {1, 1}}), c.b, points({{3, 4}}));
    } catch (const ProcessStop& s) {
      message = s.message();
    }
    EXPECT_NE(message.find(c.which), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace nolt
