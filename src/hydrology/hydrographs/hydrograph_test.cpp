#include "hydrology/hydrographs/hydrograph.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "hydrology/hydrographs/hydrograph_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::array_of;
using test::stop_message;
using test::steps;

template <class S>
YEAR_HYDRO series(const std::vector<int64_t>& t, const std::vector<double>& q) {
  YEAR_HYDRO h;
  h.fill_hydro(array_of(t), array_of(q));
  return h;
}

std::vector<int64_t> times_of(const HYDROGRAPH& h) { return {h.times.begin(), h.times.end()}; }
std::vector<double> flows_of(const HYDROGRAPH& h) {
  std::vector<double> v;
  for (int32_t i = 1; i <= h.nb; ++i) v.push_back(h.flows(i, 1));
  return v;
}

TEST(HydrographComparison, FillReplacesTheSeries) {
  YEAR_HYDRO h = series<YEAR_HYDRO>(steps(0, 10, 5), {1, 2, 3, 4, 5});
  h.fill_hydro(array_of<int64_t>({0, 10, 20}), array_of<double>({7, 8, 9}));
  EXPECT_EQ(h.nb, 3);
  EXPECT_EQ(h.times.size(), 3);
  EXPECT_EQ(h.flows.size(1), 3);
  EXPECT_EQ(flows_of(h), (std::vector<double>{7, 8, 9}));
  // A table of the same length keeps its other columns.
  h.flows.allocate(3, 2);
  h.flows(2, 2) = 42;
  h.fill_hydro(array_of<int64_t>({0, 10, 20}), array_of<double>({1, 2, 3}));
  EXPECT_EQ(h.flows(2, 2), 42);
  EXPECT_EQ(stop_message([&] { h.fill_hydro(array_of<int64_t>({0, 1, 2, 3}), array_of<double>({1, 2, 3})); }),
            "[fill_hydro] erreur de dimension dans les vecteurs d entree");
}

TEST(HydrographComparison, RegularGridInterpolatesAndMayStopShortOfTheEnd) {
  YEAR_HYDRO h = series<YEAR_HYDRO>({0, 10, 20}, {0, 10, 0});
  const HYDROGRAPH refined = h.refine_hydrograph_by_factor(3);
  EXPECT_EQ(times_of(refined), (std::vector<int64_t>{0, 3, 6, 9, 12, 15, 18}));
  EXPECT_TRUE(test::all_close(flows_of(refined), std::vector<double>{0, 3, 6, 9, 8, 5, 2}, 1e-14, 0));
  EXPECT_EQ(h.nb, 3);
  h.resample_hydrograph_in_place(2);
  EXPECT_EQ(times_of(h), (std::vector<int64_t>{0, 5, 10, 15, 20}));
  EXPECT_EQ(flows_of(h), (std::vector<double>{0, 5, 10, 5, 0}));
  EXPECT_EQ(h.flows.size(2), 1);
  YEAR_HYDRO single = series<YEAR_HYDRO>({5}, {1});
  EXPECT_NE(stop_message([&] { single.resample_hydrograph_in_place(2); }), "no stop");
  // A grid whose step count passes 32 bits is refused before anything is sized or changed.
  EXPECT_EQ(
      stop_message([&] { h.refine_hydrograph_by_factor(1 << 30); }),
      "The regular grid of a hydrograph of 5 steps refined by the factor 1073741824 would hold "
      "4294967297 steps, past 32 bits");
  EXPECT_EQ(times_of(h), (std::vector<int64_t>{0, 5, 10, 15, 20}));
}

// Times truncated to whole seconds may repeat: a repeated time is a step that takes its first
// flow there and runs on from its last, never a slope of zero length.
TEST(HydrographComparison, RegularGridOverRepeatedTimes) {
  const struct {
    const char* what;
    std::vector<int64_t> times;
    std::vector<double> flows;
    int32_t factor;
    std::vector<int64_t> grid;
    std::vector<double> expected;
  } cases[] = {
      {"opening on two flows", {0, 0, 10, 20}, {1, 2, 12, 22}, 1, {0, 6, 12, 18}, {1, 8, 14, 20}},
      {"two flows inside, reached from before", {0, 10, 10, 20}, {0, 10, 30, 40}, 2,
       {0, 3, 6, 9, 12, 15, 18}, {0, 3, 6, 9, 32, 35, 38}},
      {"two flows inside, the grid past them", {0, 0, 10, 10, 20}, {0, 1, 10, 11, 20}, 1,
       {0, 5, 10, 15, 20}, {0, 5.5, 10, 15.5, 20}},
      {"three flows at the last time", {0, 10, 10, 10}, {0, 10, 20, 30}, 1, {0, 3, 6, 9},
       {0, 3, 6, 9}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const HYDROGRAPH refined = series<YEAR_HYDRO>(k.times, k.flows).refine_hydrograph_by_factor(k.factor);
    EXPECT_EQ(times_of(refined), k.grid);
    EXPECT_TRUE(test::all_close(flows_of(refined), k.expected, 1e-12, 0));
  }
}

TEST(HydrographComparison, VolumePeakAndRise) {
  EXPECT_EQ(series<YEAR_HYDRO>({0, 10, 20}, {0, 10, 0}).hydrograph_volume(), 100.0);
  EXPECT_EQ(series<YEAR_HYDRO>({0}, {5}).hydrograph_volume(), 0.0);
  EXPECT_EQ(series<YEAR_HYDRO>({0, 60, 120, 180}, {1, 3, 3, 2}).hydrograph_time_to_peak(), 60);
  const struct {
    std::vector<double> flows;
    int64_t rise;
  } cases[] = {{{1.0, 1.04, 1.05, 2}, 2}, {{1, 1, 2}, -1}, {{0, 3, 4}, 0}, {{-1, 0, 0}, 0}};
  for (const auto& c : cases) {
    const auto n = static_cast<int>(c.flows.size());
    EXPECT_EQ(series<YEAR_HYDRO>(steps(0, 1, n), c.flows).hydrograph_rise_time(), c.rise);
  }
}

// Two floods separated by a small bump between their troughs.
const std::vector<double> two_floods = {1, 6, 8, 6, 3, 1, 0.5, 2, 2, 0.5, 1, 5, 9, 5, 1};

struct Rows {
  int32_t first;
  int32_t last;
};

void expect_floods(const YEAR_HYDRO& h, const std::vector<Rows>& rows) {
  ASSERT_EQ(h.nb_floods, static_cast<int32_t>(rows.size()));
  ASSERT_EQ(h.floods.size(), static_cast<int64_t>(rows.size()));
  for (size_t k = 0; k < rows.size(); ++k) {
    const HYDROGRAPH& f = h.floods(static_cast<int64_t>(k) + 1);
    std::vector<int64_t> t;
    std::vector<double> q;
    for (int32_t r = rows[k].first; r <= rows[k].last; ++r) {
      t.push_back(h.times(r));
      q.push_back(h.flows(r, 1));
    }
    EXPECT_EQ(times_of(f), t) << "flood " << k + 1;
    EXPECT_EQ(flows_of(f), q) << "flood " << k + 1;
  }
}

TEST(HydrographComparison, ThresholdFloodsAreWidenedToTheTroughsAndMerged) {
  YEAR_HYDRO merged = series<YEAR_HYDRO>(steps(1, 1, 7), {0, 5, 6, 0, 0, 7, 0});
  merged.extract_floods_above_threshold(5, 1);
  expect_floods(merged, {{1, 7}});

  YEAR_HYDRO h = series<YEAR_HYDRO>(steps(0, 100, 15), two_floods);
  h.extract_floods_above_threshold(5, 1);
  expect_floods(h, {{1, 7}, {10, 15}});
  // A window of no steps widens every event to the whole series.
  h.extract_floods_above_threshold(5, 0);
  expect_floods(h, {{1, 15}});
  h.extract_floods_above_threshold(100, 1);
  expect_floods(h, {});
}

TEST(HydrographComparison, FloodsByCountLowerTheThresholdUntilEnoughAreFound) {
  YEAR_HYDRO h = series<YEAR_HYDRO>(steps(0, 100, 15), two_floods);
  h.extract_floods_by_count(1, 1);
  expect_floods(h, {{10, 15}});  // the highest peak alone first
  h.extract_floods_by_count(2, 1);
  expect_floods(h, {{1, 7}, {10, 15}});
  {
    ConsoleCapture capture;
    h.extract_floods_by_count(3, 1);
    EXPECT_EQ(capture.text(), " WARNING : only           2 floods found out of           3\n");
    expect_floods(h, {{1, 7}, {10, 15}});
  }
  h.extract_floods_by_count(0, 1);
  expect_floods(h, {});
  // The threshold's range spans every column of the table: a second column reaching 100
  // makes the tenths of the range too coarse to part the two floods of column 1.
  YEAR_HYDRO wide = series<YEAR_HYDRO>(steps(0, 100, 15), two_floods);
  wide.flows.allocate(15, 2);
  for (int32_t i = 1; i <= 15; ++i) wide.flows(i, 1) = two_floods[static_cast<size_t>(i - 1)];
  for (int32_t i = 1; i <= 15; ++i) wide.flows(i, 2) = 1.0;
  wide.flows(13, 2) = 100.0;
  {
    ConsoleCapture capture;
    wide.extract_floods_by_count(2, 1);
    expect_floods(wide, {{1, 15}});
  }
  // A constant series has one level only.
  YEAR_HYDRO flat = series<YEAR_HYDRO>(steps(0, 1, 4), {2, 2, 2, 2});
  ConsoleCapture capture;
  flat.extract_floods_by_count(2, 1);
  expect_floods(flat, {{1, 4}});
}

TEST(HydrographComparison, MaskFloodsAreRunsOfSelectedSteps) {
  YEAR_HYDRO h = series<YEAR_HYDRO>(steps(0, 10, 4), {1, 2, 3, 4});
  h.extract_Mfloods(array_of<bool>({true, true, false, true}));
  expect_floods(h, {{1, 2}, {4, 4}});
  h.extract_Mfloods(array_of<bool>({false, false, false, false}));
  expect_floods(h, {});
  EXPECT_EQ(stop_message([&] { h.extract_Mfloods(array_of<bool>({true})); }),
            "[extract_Mfloods] taille de masque non compatible");
}

TEST(HydrographComparison, FloodVolumesAgainstWidenedAndNarrowedBounds) {
  YEAR_HYDRO h = series<YEAR_HYDRO>(steps(0, 100, 15), two_floods);
  h.extract_floods_above_threshold(5, 1);
  const auto exact = h.compute_flood_volumes(0);
  ASSERT_EQ(exact.size(), 2u);
  for (const auto& r : exact) {
    EXPECT_EQ(r[1], 0.0);
    EXPECT_EQ(r[2], 0.0);
  }
  const auto records = h.compute_flood_volumes(100);
  // Flood 1, rows 1-7 at 0..600 s: widened to rows 1-8, narrowed to rows 2-6.
  const double v1 = 100 * ((1 + 6) + (6 + 8) + (8 + 6) + (6 + 3) + (3 + 1) + (1 + 0.5)) / 2.0;
  EXPECT_DOUBLE_EQ(records[0][0], v1);
  EXPECT_DOUBLE_EQ(records[0][1], -100 * (0.5 + 2) / 2.0);
  EXPECT_DOUBLE_EQ(records[0][2], 100 * (1 + 6) / 2.0 + 100 * (1 + 0.5) / 2.0);
}

}  // namespace
}  // namespace nolt
