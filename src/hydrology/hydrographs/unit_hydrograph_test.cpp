#include "hydrology/hydrographs/unit_hydrograph.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/hydrographs/hydrograph_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

std::vector<double> all(const Array1<double>& a) { return {a.begin(), a.end()}; }

Array1<double> array_of(const std::vector<double>& v) { return test::array_of(v); }

std::vector<double> normalised(std::vector<double> v) {
  double s = 0.0;
  for (const double x : v) s += x;
  for (double& x : v) x /= s;
  return v;
}

UNIT_HYDROGRAPH computed(int32_t type, std::function<void(UNIT_HYDROGRAPH&)> set) {
  UNIT_HYDROGRAPH uh;
  uh.uh_type = type;
  set(uh);
  uh.compute_unit_hydrograph();
  return uh;
}

// The values of a buffer up to its last non-zero one.
std::vector<double> written(const Array1<double>& b) {
  std::vector<double> v = all(b);
  while (!v.empty() && v.back() == 0.0) v.pop_back();
  return v;
}

TEST(UnitHydrographShapes, ThreeReservoirsGiveTheNashCascadeDensity) {
  // a = 3: K = Tp / 2 and the density t^2 exp(-t / K) / (2 K^3) in 1/h.
  for (const auto& [tp_hours, step] : {std::pair{2.0, 900}, std::pair{5.0, 3600}}) {
    Array1<double> b;
    fill_gamma_unit_hydrograph(b, 3.0, tp_hours * 3600.0, step);
    const std::vector<double> v = written(b);
    const double k = tp_hours / 2.0;
    ASSERT_GE(v.size(), 19u);
    for (size_t i = 1; i <= v.size(); ++i) {
      const double t = static_cast<double>(i) * step / 3600.0;
      EXPECT_TRUE(test::close(v[i - 1], t * t * std::exp(-t / k) / (2 * k * k * k), 0, 1e-12))
          << tp_hours << " h, value " << i;
    }
    // The tail stops at the first value not above 1e-4.
    EXPECT_LE(v.back(), 1e-4);
    EXPECT_GT(v[v.size() - 2], 1e-4);
  }
}

TEST(UnitHydrographShapes, GammaDensityIntegratesToOneAndPeaksAtTheTimeToPeak) {
  const struct {
    int32_t step;
    double integral;
    double tolerance;
  } cases[] = {{300, 1.0, 1e-3}, {60, 0.996, 1e-3}};  // at 60 s the 500-value cap cuts the tail
  for (const auto& c : cases) {
    Array1<double> b;
    fill_gamma_unit_hydrograph(b, 3.5, 2 * 3600.0, c.step);
    const std::vector<double> v = written(b);
    double sum = 0.0;
    size_t peak = 0;
    for (size_t i = 0; i < v.size(); ++i) {
      sum += v[i] * c.step / 3600.0;
      if (v[i] > v[peak]) peak = i;
    }
    EXPECT_TRUE(test::close(sum, c.integral, c.tolerance, 0)) << c.step;
    EXPECT_EQ(static_cast<int64_t>(peak + 1) * c.step, 7200) << c.step;
    EXPECT_LE(v.size(), 500u);
    if (c.step == 60) {
      EXPECT_EQ(v.size(), 500u);
    }
  }
  // The object normalises the same values and keeps the step.
  const UNIT_HYDROGRAPH uh = computed(1, [](UNIT_HYDROGRAPH& u) {
    u.shape_parameter = 3.5;
    u.time_parameter = 2.0;
    u.time_step = 300;
  });
  Array1<double> b;
  fill_gamma_unit_hydrograph(b, 3.5, 7200.0, 300);
  EXPECT_TRUE(test::all_close(all(uh.ordinates), normalised(written(b)), 0, 1e-14));
}

TEST(UnitHydrographShapes, ASlowCascadeKeepsItsRisingLimbPastValueNineteen) {
  // Peaks far beyond 19 steps, their densities still below 1e-4 at value 19: the values go on
  // past the peak (the largest sits at the time to peak), down to the first one not above
  // 1e-4 after it, or to the 500-value cap.
  const struct {
    double shape, tp_hours;
    int32_t step;
    size_t count;  // 0: ends on its tail
  } cases[] = {{4.0, 50.0, 600, 500}, {10.0, 100.0, 3600, 0}};
  for (const auto& c : cases) {
    Array1<double> b;
    fill_gamma_unit_hydrograph(b, c.shape, c.tp_hours * 3600.0, c.step);
    const std::vector<double> v = written(b);
    SCOPED_TRACE(std::to_string(c.tp_hours) + " h");
    ASSERT_GT(v.size(), 19u);
    EXPECT_LE(v[18], 1e-4);  // the case the rule is about
    size_t peak = 0;
    double sum = 0.0;
    for (size_t i = 0; i < v.size(); ++i) {
      if (v[i] > v[peak]) peak = i;
      sum += v[i] * c.step / 3600.0;
    }
    EXPECT_EQ(static_cast<double>(peak + 1) * c.step, c.tp_hours * 3600.0);
    if (c.count != 0) {
      EXPECT_EQ(v.size(), c.count);
    } else {
      EXPECT_LE(v.back(), 1e-4);
      EXPECT_GT(v[v.size() - 2], 1e-4);
      EXPECT_GT(static_cast<double>(v.size()) * c.step, c.tp_hours * 3600.0);
      // The density's whole volume, but for the tail below 1e-4.
      EXPECT_TRUE(test::close(sum, 1.0, 0.01, 0)) << sum;
    }
  }
}

TEST(UnitHydrographShapes, ScsTriangleRisesToThePeakAndFallsToTheBase) {
  // Tp = 1.5 h at 15 min: m = 6; total time 2.67 Tp = 4.005 h: e = 16.
  const UNIT_HYDROGRAPH uh = computed(3, [](UNIT_HYDROGRAPH& u) {
    u.time_parameter = 1.5;
    u.base_time = 2.67 * 1.5;
    u.time_step = 900;
  });
  std::vector<double> expected;
  const double tp = 1.5;
  const double tb = 16 * 0.25;
  for (int k = 1; k < 16; ++k) {
    const double t = k * 0.25;
    expected.push_back(t <= tp ? t / tp : (tb - t) / (tb - tp));
  }
  EXPECT_TRUE(test::all_close(all(uh.ordinates), normalised(expected), 0, 1e-14));
}

// S-curves of the two routing unit hydrographs, t in units of the time base.
double s_curve_1(double t, double x) { return t <= 0 ? 0 : t < 1 ? std::pow(t, x) : 1; }
double s_curve_2(double t, double x) {
  if (t <= 0) return 0;
  if (t <= 1) return 0.5 * std::pow(t, x);
  if (t < 2) return 1 - 0.5 * std::pow(2 - t, x);
  return 1;
}

TEST(UnitHydrographShapes, RoutingShapesAreDifferencesOfTheirSCurves) {
  const struct {
    double base;  // X4 in steps
    int32_t step;
    double exponent;
  } cases[] = {{2.5, 86400, 2.5}, {3.7, 86400, 2.5}, {30.5, 3600, 1.25}, {3.7, 3600, 1.25}};
  for (const auto& c : cases) {
    for (const int32_t type : {5, 6}) {
      const auto n = static_cast<int32_t>(std::floor((type == 5 ? 1 : 2) * c.base)) + 1;
      const UNIT_HYDROGRAPH uh = computed(type, [&](UNIT_HYDROGRAPH& u) {
        u.time_parameter = c.base * c.step;
        u.shape_parameter = c.exponent;
        u.time_step = c.step;
        u.nb_ordinates = n;
      });
      std::vector<double> expected;
      const auto s = type == 5 ? s_curve_1 : s_curve_2;
      for (int k = 1; k <= n; ++k) {
        expected.push_back(s(k / c.base, c.exponent) - s((k - 1) / c.base, c.exponent));
      }
      // A time base of whole steps ends on a zero ordinate, which the normalisation drops.
      while (expected.back() == 0.0) expected.pop_back();
      EXPECT_TRUE(test::all_close(all(uh.ordinates), expected, 1e-15, 1e-13))
          << "shape " << type << ", X4 " << c.base;
      EXPECT_EQ(uh.nb_ordinates, static_cast<int32_t>(expected.size()));
      EXPECT_GE(uh.nb_ordinates, n - 1);
    }
  }
}

TEST(UnitHydrographShapes, EdgeCasesOfTheShapes) {
  const struct {
    const char* what;
    int32_t type;
    std::function<void(UNIT_HYDROGRAPH&)> set;
    std::vector<double> ordinates;
  } cases[] = {
      {"symmetric triangle", 2, [](UNIT_HYDROGRAPH& u) { u.time_parameter = 3; u.time_step = 3600; },
       {1.0 / 9, 2.0 / 9, 3.0 / 9, 2.0 / 9, 1.0 / 9}},
      {"asymmetric triangle", 3,
       [](UNIT_HYDROGRAPH& u) { u.time_parameter = 2; u.base_time = 4; u.time_step = 3600; },
       {0.25, 0.5, 0.25}},
      {"no falling limb", 3,
       [](UNIT_HYDROGRAPH& u) { u.time_parameter = 2; u.base_time = 1; u.time_step = 3600; },
       {1.0 / 3, 2.0 / 3}},
      // Triangles that end within two steps and peak within the first one: all the water in
      // the first step (they had no ordinate, and a transfer through them let out nothing).
      {"triangle of half a day on a daily step", 3,
       [](UNIT_HYDROGRAPH& u) { u.time_parameter = 4; u.base_time = 12; u.time_step = 86400; },
       {1}},
      {"triangle of one step peaking at the start", 3,
       [](UNIT_HYDROGRAPH& u) { u.time_parameter = 0; u.base_time = 1; u.time_step = 3600; },
       {1}},
      {"triangle of no duration", 3,
       [](UNIT_HYDROGRAPH& u) { u.time_parameter = 0; u.base_time = 0; u.time_step = 3600; },
       {1}},
      {"falling limb of two steps from the start", 3,
       [](UNIT_HYDROGRAPH& u) { u.time_parameter = 12; u.base_time = 48; u.time_step = 86400; },
       {1}},
      {"smoothed counts", 4, [](UNIT_HYDROGRAPH& u) { u.delay_counts = Array1<int32_t>(4); u.delay_counts.fill(0); u.delay_counts(2) = 3; },
       {0, 0.5, 0.5}},
      {"two counts kept as they are", 4,
       [](UNIT_HYDROGRAPH& u) { u.delay_counts = Array1<int32_t>(2); u.delay_counts(1) = 1; u.delay_counts(2) = 3; },
       {0.25, 0.75}},
      {"one routing ordinate", 5,
       [](UNIT_HYDROGRAPH& u) { u.nb_ordinates = 1; u.time_parameter = 3600; u.shape_parameter = 2.5; u.time_step = 3600; },
       {1}},
      {"unknown shape", 7, [](UNIT_HYDROGRAPH&) {}, {}},
      {"shape 4 without counts", 4, [](UNIT_HYDROGRAPH&) {}, {}},
      {"time to peak of zero steps", 2, [](UNIT_HYDROGRAPH& u) { u.time_parameter = 0.2; u.time_step = 3600; }, {}},
  };
  for (const auto& c : cases) {
    const UNIT_HYDROGRAPH uh = computed(c.type, c.set);
    EXPECT_EQ(uh.nb_ordinates, static_cast<int32_t>(c.ordinates.size())) << c.what;
    if (!c.ordinates.empty()) {
      EXPECT_TRUE(test::all_close(all(uh.ordinates), c.ordinates, 1e-15, 1e-14)) << c.what;
      std::vector<double> reversed(c.ordinates.rbegin(), c.ordinates.rend());
      EXPECT_TRUE(test::all_close(all(uh.reversed_ordinates), reversed, 1e-15, 1e-14)) << c.what;
    }
  }
}

TEST(UnitHydrographShapes, ZeroStepOfTheShapesInHoursIsAnHour) {
  for (const int32_t type : {1, 2, 3}) {
    const UNIT_HYDROGRAPH uh = computed(type, [](UNIT_HYDROGRAPH& u) {
      u.time_parameter = 2;
      u.base_time = 4;
      u.shape_parameter = 3;
    });
    EXPECT_EQ(uh.time_step, 3600) << type;
    EXPECT_GT(uh.nb_ordinates, 0) << type;
  }
}

TEST(UnitHydrographShapes, ShapesBeyondTheBufferAreCutWithAWarning) {
  const struct {
    const char* what;
    int32_t type;
    std::function<void(UNIT_HYDROGRAPH&)> set;
    std::string first_lines;
    int32_t kept;
  } cases[] = {
      {"1200 counts", 4,
       [](UNIT_HYDROGRAPH& u) { u.delay_counts = Array1<int32_t>(1200); u.delay_counts.fill(2); },
       " WARNING : the number of elements in the UH is        1200, which is above 1000 elements!\n"
       " The following UH will be trucated to 1000 elements\n"
       " This represents a loss of          400 elements out of         2400\n",
       1000},
      {"symmetric triangle of 1199 values", 2,
       [](UNIT_HYDROGRAPH& u) { u.time_parameter = 600; u.time_step = 3600; },
       " WARNING : the number of elements in the UH is        1199, which is above 1000 elements!\n"
       " The following UH will be trucated to 1000 elements\n",
       1000},
      {"asymmetric triangle of 1500 values", 3,
       [](UNIT_HYDROGRAPH& u) { u.time_parameter = 100; u.base_time = 1500; u.time_step = 3600; },
       " WARNING : the number of elements in the UH is        1500, which is above 1000 elements!\n"
       " The following UH will be trucated to 1000 elements\n",
       1000},
      {"routing curve of 2000 ordinates", 6,
       [](UNIT_HYDROGRAPH& u) { u.nb_ordinates = 2000; u.time_parameter = 1000 * 3600.0; u.shape_parameter = 2.5; u.time_step = 3600; },
       " WARNING : the number of elements in the UH is        2001, which is above 1000 elements!\n"
       " The following UH will be trucated to 1000 elements\n",
       999},
  };
  for (const auto& c : cases) {
    ConsoleCapture capture;
    const UNIT_HYDROGRAPH uh = computed(c.type, c.set);
    EXPECT_EQ(capture.text(), c.first_lines) << c.what;
    EXPECT_EQ(uh.nb_ordinates, c.kept) << c.what;
    double sum = 0.0;
    for (const double v : uh.ordinates) sum += v;
    EXPECT_TRUE(test::close(sum, 1.0, 1e-12, 0)) << c.what;
  }
}

TEST(UnitHydrographShapes, ParametersWithoutAShapeGiveAnEmptyUnitHydrographAndAWarning) {
  const struct {
    int32_t type;
    std::function<void(UNIT_HYDROGRAPH&)> set;
    std::string warning;
  } cases[] = {
      {1,
       [](UNIT_HYDROGRAPH& u) {
         u.shape_parameter = 1;
         u.time_parameter = 2;
       },
       " WARNING : the number of linear reservoirs of the UH must be above 1, the UH is empty\n"},
      {1,
       [](UNIT_HYDROGRAPH& u) {
         u.shape_parameter = 3;
         u.time_parameter = -2;
       },
       " WARNING : the time constant of the UH must be above 0, the UH is empty\n"},
      {1,
       [](UNIT_HYDROGRAPH& u) {
         u.shape_parameter = 3;
         u.time_parameter = 0;
       },
       " WARNING : the time constant of the UH must be above 0, the UH is empty\n"},
      {5,
       [](UNIT_HYDROGRAPH& u) {
         u.nb_ordinates = 3;
         u.time_parameter = 0;
         u.time_step = 3600;
       },
       " WARNING : the time base and the time step of the UH must not be 0, the UH is empty\n"},
      {6,
       [](UNIT_HYDROGRAPH& u) {
         u.nb_ordinates = 3;
         u.time_parameter = 7200;
         u.time_step = 0;
       },
       " WARNING : the time base and the time step of the UH must not be 0, the UH is empty\n"},
      // A negative time to peak: the falling limb would begin before the first ordinate.
      {3,
       [](UNIT_HYDROGRAPH& u) {
         u.time_parameter = -2;
         u.base_time = 4;
         u.time_step = 3600;
       },
       " WARNING : the time to peak of the UH must not be negative, the UH is empty\n"},
  };
  for (const auto& c : cases) {
    ConsoleCapture capture;
    const UNIT_HYDROGRAPH uh = computed(c.type, c.set);
    EXPECT_EQ(uh.nb_ordinates, 0) << c.type;
    EXPECT_EQ(capture.text(), c.warning) << c.type;
  }
}

TEST(UnitHydrographShapes, NormalisationTrimsTrailingZerosAndKeepsOldOrdinatesOnAZeroSum) {
  UNIT_HYDROGRAPH uh;
  Array1<double> values = array_of({0, 1, 0, 3, 0, 0});
  uh.normalise_unit_hydrograph(values);
  EXPECT_EQ(uh.nb_ordinates, 4);
  EXPECT_TRUE(test::all_close(all(uh.ordinates), std::vector<double>{0, 0.25, 0, 0.75}, 0, 1e-15));
  // The caller's array ends normalised, trailing zeros included.
  EXPECT_TRUE(test::all_close(all(values), std::vector<double>{0, 0.25, 0, 0.75, 0, 0}, 0, 1e-15));

  Array1<double> zeros = array_of({0, 0, 0});
  uh.normalise_unit_hydrograph(zeros);
  EXPECT_EQ(uh.nb_ordinates, 0);
  EXPECT_EQ(uh.ordinates.size(), 4);

  Array1<double> v = array_of({1, 3});
  EXPECT_EQ(normalise_vector(v), 4.0);
  EXPECT_TRUE(test::all_close(all(v), std::vector<double>{0.25, 0.75}, 0, 1e-15));
  Array1<double> negative = array_of({-1, 0});
  EXPECT_EQ(normalise_vector(negative), -1.0);
  EXPECT_EQ(negative(1), -1.0);
}

DISCRETE_VARIABLE series_of(const std::vector<double>& v, int64_t start, int32_t step) {
  DISCRETE_VARIABLE s;
  s.values = array_of(v);
  s.count = static_cast<int32_t>(v.size());
  s.time_step = step;
  s.start.seconds_since_1970 = start;
  s.end.seconds_since_1970 = start + step * static_cast<int64_t>(v.size());
  return s;
}

UNIT_HYDROGRAPH with_ordinates(const std::vector<double>& v, int32_t step) {
  UNIT_HYDROGRAPH uh;
  uh.time_step = step;
  Array1<double> values = array_of(v);
  uh.normalise_unit_hydrograph(values);
  return uh;
}

TEST(UnitHydrographShapes, ConvolutionAtAStepSumsTheInputsSoFar) {
  UNIT_HYDROGRAPH uh = with_ordinates({0.5, 0.5}, 3600);
  const DISCRETE_VARIABLE s = series_of({2, 4}, 0, 3600);
  const double expected[] = {1, 3, 2, 0};
  for (int32_t t = 1; t <= 4; ++t) EXPECT_EQ(uh.convolve_unit_hydrograph_at_step(t, s), expected[t - 1]);

  // A unit pulse gives the ordinates back, in order.
  UNIT_HYDROGRAPH shaped = computed(3, [](UNIT_HYDROGRAPH& u) { u.time_parameter = 2; u.base_time = 5; u.time_step = 3600; });
  const DISCRETE_VARIABLE pulse = series_of({1, 0, 0, 0, 0, 0}, 0, 3600);
  std::vector<double> response;
  for (int32_t t = 1; t <= shaped.nb_ordinates; ++t) response.push_back(shaped.convolve_unit_hydrograph_at_step(t, pulse));
  EXPECT_TRUE(test::all_close(response, all(shaped.ordinates), 0, 1e-15));

  UNIT_HYDROGRAPH empty;
  EXPECT_EQ(empty.convolve_unit_hydrograph_at_step(1, s), 0.0);
}

TEST(UnitHydrographShapes, SeriesConvolutionGivesDischargesOverTheInterval) {
  UNIT_HYDROGRAPH uh = with_ordinates({0.5, 0.25, 0.25}, 3600);
  uh.area = 7.2;  // 1 mm/h over 7.2 km2 is 2 m3/s
  std::vector<double> rain(12, 0.0);
  rain[2] = 1.0;  // third step of the series, first step of the interval
  const DISCRETE_VARIABLE s = series_of(rain, 1000 * 3600, 3600);
  INTERVAL interval;
  interval.begin.seconds_since_1970 = 1002 * 3600;
  interval.end.seconds_since_1970 = 1012 * 3600;
  const DISCRETE_VARIABLE q = uh.convolve_series_with_unit_hydrograph(s, interval);
  ASSERT_EQ(q.count, 10);
  std::vector<double> expected(10, 0.0);
  expected[0] = 1.0;
  expected[1] = 0.5;
  expected[2] = 0.5;
  EXPECT_TRUE(test::all_close(all(q.values), expected, 1e-15, 1e-14));
  EXPECT_EQ(q.start.seconds_since_1970, 1002 * 3600);
  EXPECT_EQ(uh.convolve_series_with_unit_hydrograph(s, interval, true).count, 12);

  // Another step, a series that ends before or starts after the interval: empty.
  UNIT_HYDROGRAPH other = with_ordinates({1}, 1800);
  EXPECT_EQ(other.convolve_series_with_unit_hydrograph(s, interval).count, 0);
  INTERVAL late = interval;
  late.end.seconds_since_1970 = 1013 * 3600;
  EXPECT_EQ(uh.convolve_series_with_unit_hydrograph(s, late).count, 0);
  INTERVAL early = interval;
  early.begin.seconds_since_1970 = 999 * 3600;
  EXPECT_EQ(uh.convolve_series_with_unit_hydrograph(s, early).count, 0);
}

// A station series on the model step marks its missing steps -99999: no rain is known there, so
// every discharge that such a step reaches is missing too, and only those.
TEST(UnitHydrographShapes, SeriesConvolutionMarksTheDischargesThatMissingInputsReach) {
  constexpr double missing = discrete_missing_value;
  UNIT_HYDROGRAPH uh = with_ordinates({0.5, 0.25, 0.25}, 3600);
  uh.area = 7.2;  // 1 mm/h over 7.2 km2 is 2 m3/s
  std::vector<double> rain(12, 0.0);
  rain[2] = 1.0;
  rain[5] = missing;                                   // series step 6
  rain[9] = std::numeric_limits<double>::quiet_NaN();  // series step 10: no number either
  const DISCRETE_VARIABLE s = series_of(rain, 1000 * 3600, 3600);
  INTERVAL interval;
  interval.begin.seconds_since_1970 = 1002 * 3600;
  interval.end.seconds_since_1970 = 1012 * 3600;
  const DISCRETE_VARIABLE q = uh.convolve_series_with_unit_hydrograph(s, interval);
  ASSERT_EQ(q.count, 10);
  // Series steps 3 to 12: step 6 reaches steps 6 to 8, step 10 reaches steps 10 to 12.
  const std::vector<double> expected = {1.0, 0.5, 0.5, missing, missing, missing, 0.0,
                                        missing, missing, missing};
  EXPECT_EQ(all(q.values), expected);
  EXPECT_EQ(q.missing_count, 6);

  // A missing input under a zero ordinate has not reached the outlet yet: the step keeps its
  // value. With the tail, the step it does reach is missing.
  UNIT_HYDROGRAPH late = with_ordinates({0.0, 1.0}, 3600);
  late.area = 7.2;
  const DISCRETE_VARIABLE t =
      series_of({1.0, 2.0, std::numeric_limits<double>::quiet_NaN()}, 0, 3600);
  INTERVAL all_steps;
  all_steps.end.seconds_since_1970 = 3 * 3600;
  const DISCRETE_VARIABLE r = late.convolve_series_with_unit_hydrograph(t, all_steps, true);
  EXPECT_EQ(all(r.values), (std::vector<double>{0.0, 2.0, 4.0, missing}));
  EXPECT_EQ(r.missing_count, 1);
}

// ---- files -------------------------------------------------------------------------------------

std::string bytes_of(const std::vector<double>& v) {
  std::string b(v.size() * 8, '\0');
  std::memcpy(b.data(), v.data(), b.size());
  return b;
}

void write_header(const std::filesystem::path& dir, int32_t nb) {
  test::write_file(dir / "unit_hydro.hdr", " My UH Header :\nType of UH\t4\t...\nNB\t" +
                                               std::to_string(nb) +
                                               "\t...\nAreas of influence\t2.5\t[km]\nTime step\t900\t[sec]\n");
}

TEST(UnitHydrographFiles, WrittenFilesHoldTheHeaderTheValuesAndTheirListing) {
  UNIT_HYDROGRAPH uh = with_ordinates({0.25, 0.5, 0.25}, 3600);
  uh.uh_type = 3;
  uh.area = 12.5;
  const std::filesystem::path dir = test::temp_dir();
  uh.write_unit_hydrograph(dir.string());
  EXPECT_EQ(test::read_file(dir / "unit_hydro.hdr"),
            " My UH Header :\n"
            "Type of UH\t3\t... (integer)\n"
            "NB\t3\t... (integer)\n"
            "Areas of influence\t1.2500000000000000E+01\t[km\xC2\xB2] (double)\n"
            "Time step\t3600\t[sec] (integer)\n");
  EXPECT_EQ(test::read_file(dir / "unit_hydro.dat"), bytes_of({0.25, 0.5, 0.25}));
  EXPECT_EQ(test::read_file(dir / "unit_hydro.txt"),
            " 0.250000000000000E+00\n 0.500000000000000E+00\n 0.250000000000000E+00\n");

  UNIT_HYDROGRAPH back;
  back.read_unit_hydrograph(dir.string() + "/");
  EXPECT_EQ(back.uh_type, 3);
  EXPECT_EQ(back.nb_ordinates, 3);
  EXPECT_EQ(back.area, 12.5);
  EXPECT_EQ(back.time_step, 3600);
  EXPECT_TRUE(test::all_close(all(back.ordinates), all(uh.ordinates), 0, 0));
}

TEST(UnitHydrographFiles, AFolderOfMoreThan255CharactersKeepsItsHeaderBesideItsValues) {
  // A sub-basin folder deep in a study tree: its header must land beside the .dat file.
  const std::filesystem::path dir =
      test::temp_dir() / std::string(200, 'a') / std::string(100, 'b');
  std::filesystem::create_directories(dir);
  ASSERT_GT(dir.string().size(), 255u);
  UNIT_HYDROGRAPH uh = with_ordinates({0.25, 0.75}, 900);
  uh.uh_type = 4;
  uh.write_unit_hydrograph(dir.string());
  EXPECT_TRUE(std::filesystem::exists(dir / "unit_hydro.hdr"));
  UNIT_HYDROGRAPH back;
  back.read_unit_hydrograph(dir.string());
  EXPECT_EQ(back.nb_ordinates, 2);
  EXPECT_EQ(back.time_step, 900);
  EXPECT_TRUE(test::all_close(all(back.ordinates), std::vector<double>{0.25, 0.75}, 0, 0));
}

TEST(UnitHydrographFiles, ListingWritesSmallValuesWithTheirExponent) {
  UNIT_HYDROGRAPH uh = with_ordinates({1e-120, 1.0}, 3600);
  uh.write_unit_hydrograph(test::temp_dir().string());
  EXPECT_EQ(test::read_file(test::temp_dir() / "unit_hydro.txt"),
            " 0.100000000000000-119\n 0.100000000000000E+01\n");
}

TEST(UnitHydrographFiles, ReadingNormalisesAndDropsTrailingZeros) {
  const std::filesystem::path dir = test::temp_dir();
  write_header(dir, 5);
  test::write_file(dir / "unit_hydro.dat", bytes_of({0.5, 1.0, 0.5, 0.0, 0.0}));
  UNIT_HYDROGRAPH uh;
  uh.read_unit_hydrograph(dir.string());
  EXPECT_EQ(uh.uh_type, 4);
  EXPECT_EQ(uh.area, 2.5);
  EXPECT_EQ(uh.time_step, 900);
  EXPECT_EQ(uh.nb_ordinates, 3);
  EXPECT_TRUE(test::all_close(all(uh.ordinates), std::vector<double>{0.25, 0.5, 0.25}, 0, 0));
}

TEST(UnitHydrographFiles, MissingOrShortFilesStop) {
  const std::filesystem::path dir = test::temp_dir();
  UNIT_HYDROGRAPH uh;
  using test::stop_message;
  EXPECT_EQ(stop_message([&] { uh.read_unit_hydrograph(dir.string()); }),
            "Error: the header file of the UH is not present!");
  write_header(dir, 3);
  EXPECT_EQ(stop_message([&] { uh.read_unit_hydrograph(dir.string()); }),
            "Error: the .dat file of the UH is not present!");
  test::write_file(dir / "unit_hydro.dat", bytes_of({0.5, 0.5}) + "1234567");
  EXPECT_EQ(stop_message([&] { uh.read_unit_hydrograph(dir.string()); }),
            "Error: the .dat file of the UH holds fewer values than NB: " +
                (dir / "unit_hydro.dat").string());

  const std::string missing = (dir / "no_such_folder").string();
  EXPECT_EQ(stop_message([&] { uh.write_unit_hydrograph(missing); }),
            "Error: the directory given to write the UH is wrong!");
  // The hydrology library skips the check: the first file writer's own error stops instead,
  // the header's.
  set_library_variant(LibraryVariant::nolt_hydrology);
  const std::string hydrology_stop = stop_message([&] { uh.write_unit_hydrograph(missing); });
  set_library_variant(LibraryVariant::unset);
  EXPECT_EQ(hydrology_stop, "Error opening file: " + missing + "/unit_hydro.hdr");
  EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
}  // namespace nolt
