#include "numerics/statistics/sample.hpp"
#include "numerics/statistics/sample_statistics.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

Array1<double> array_of(std::initializer_list<double> v) {
  Array1<double> a(static_cast<int64_t>(v.size()));
  std::copy(v.begin(), v.end(), a.begin());
  return a;
}

Array1<uint8_t> mask_of(std::initializer_list<int> v) {
  Array1<uint8_t> a(static_cast<int64_t>(v.size()));
  int64_t i = 1;
  for (int f : v) a(i++) = static_cast<uint8_t>(f);
  return a;
}

std::vector<double> values_of(const SAMPLE& s) {
  std::vector<double> v;
  for (int64_t i = 1; i <= s.sample_values.size(); ++i) v.push_back(s.sample_values(i));
  return v;
}

// Runs `f`, expecting a process stop whose console line is " " + message.
template <class F>
void expect_stop(F f, const std::string& message) {
  ConsoleCapture cap;
  EXPECT_THROW(f(), ProcessStop);
  EXPECT_EQ(cap.text(), " " + message + "\n");
}

TEST(Sample, StartsEmptyWithTheMarksOfExtremesNeverComputed) {
  SAMPLE s;
  EXPECT_FALSE(s.sample_values.is_attached());
  EXPECT_FALSE(s.owns_values);
  EXPECT_FALSE(s.owns_mask);
  EXPECT_EQ(s.n_values, 0);
  EXPECT_EQ(s.n_included, 0);
  EXPECT_EQ(s.max_value, -9.999e203);
  EXPECT_EQ(s.min_value, 9.999e203);
  EXPECT_EQ(s.get_sample_extremes(), std::make_pair(-9.999e203, 9.999e203));
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(s.moments(k), 0.0);
  EXPECT_FALSE(s.class_counts.is_allocated());
  EXPECT_EQ(s.n_classes, 0);
  EXPECT_EQ(s.class_width, 0.0);
}

TEST(Sample, MomentsOfOneToFour) {
  // Mean 2.5; deviations -1.5, -0.5, 0.5, 1.5: m2 = 5/4, m3 = 0, m4 = (2 * 5.0625 + 2 *
  // 0.0625) / 4 = 41/16.
  Array1<double> x = array_of({1, 2, 3, 4});
  Array1<double> equal = array_of({0.25, 0.25, 0.25, 0.25});
  struct Case {
    const char* name;
    const Array1<double>* weights;
  };
  for (const Case& c : {Case{"no weights", nullptr}, Case{"equal weights", &equal}}) {
    SAMPLE s;
    s.initsample_1D(x);
    s.compute_sample_moments(c.weights);
    EXPECT_TRUE(
        test::all_close(s.moments, std::vector<double>{2.5, 1.25, 0.0, 41.0 / 16.0}, 1e-15, 1e-15))
        << c.name;
    EXPECT_TRUE(test::close(s.get_sample_std_deviation(), std::sqrt(1.25), 0.0, 1e-15));
    EXPECT_TRUE(test::close(s.get_sample_skewness(), 0.0, 1e-15, 0.0));
    EXPECT_TRUE(test::close(s.get_sample_kurtosis(), 1.64, 0.0, 1e-15));
  }
  SAMPLE s;
  s.initsample_1D(x);
  s.compute_sample_moments(nullptr, 1);
  EXPECT_TRUE(test::all_close(s.moments, std::vector<double>{2.5, 0, 0, 0}, 0.0, 0.0));
  s.compute_sample_moments(nullptr, 2);
  EXPECT_TRUE(test::all_close(s.moments, std::vector<double>{2.5, 1.25, 0, 0}, 0.0, 1e-15));
}

TEST(Sample, WeightsFollowThePositionsOfTheValuesAndAreUsedAsGiven) {
  struct Case {
    const char* name;
    Array1<double> x;
    Array1<uint8_t> mask;
    Array1<double> w;
    std::vector<double> moments;
  };
  const std::vector<Case> cases = {
      // mean 0.5 + 0.5 + 0.75 = 1.75; deviations -0.75, 0.25, 1.25.
      {"unequal weights",
       array_of({1, 2, 3}),
       mask_of({255, 255, 255}),
       array_of({0.5, 0.25, 0.25}),
       {1.75, 0.6875, 0.28125, 0.5 * 0.31640625 + 0.25 * 0.00390625 + 0.25 * 2.44140625}},
      // The excluded value 2 takes its weight 9 with it; mean 0.5 + 0.75 + 1 = 2.25.
      {"masked position",
       array_of({1, 2, 3, 4}),
       mask_of({255, 0, 255, 255}),
       array_of({0.5, 9, 0.25, 0.25}),
       {2.25, 0.5 * 1.5625 + 0.25 * 0.5625 + 0.25 * 3.0625,
        0.5 * -1.953125 + 0.25 * 0.421875 + 0.25 * 5.359375,
        0.5 * 2.44140625 + 0.25 * 0.31640625 + 0.25 * 9.37890625}},
      // Not divided by their sum: weights 1 give the plain sums.
      {"weights summing to 2",
       array_of({1, 3}),
       mask_of({1, 1}),
       array_of({1, 1}),
       {4.0, 10.0, -28.0, 82.0}},
  };
  for (const Case& c : cases) {
    SAMPLE s;
    Array1<double> x = c.x;
    Array1<uint8_t> mask = c.mask;
    s.initsample_1D(x, mask);
    s.compute_sample_moments(&c.w);
    EXPECT_TRUE(test::all_close(s.moments, c.moments, 1e-14, 1e-14)) << c.name;
  }
}

TEST(Sample, MaskRulesAndExtremes) {
  struct Case {
    const char* name;
    std::vector<int> flags;
    int32_t included;
    double max;
    double min;
  };
  // Values 5, -2, 7, 1: only the lowest bit of a flag counts.
  const std::vector<Case> cases = {
      {"all included", {255, 255, 255, 255}, 4, 7, -2},
      {"flag 1 counts, 254 does not", {1, 254, 255, 3}, 3, 7, 1},
      {"only the smallest", {0, 1, 0, 0}, 1, -2, -2},
  };
  for (const Case& c : cases) {
    Array1<double> x = array_of({5, -2, 7, 1});
    Array1<uint8_t> m(4);
    for (int i = 0; i < 4; ++i) m(i + 1) = static_cast<uint8_t>(c.flags[i]);
    SAMPLE s;
    s.initsample_1D(x, m);
    EXPECT_EQ(s.n_values, 4) << c.name;
    EXPECT_EQ(s.n_included, c.included) << c.name;
    EXPECT_EQ(s.get_sample_extremes(), std::make_pair(c.max, c.min)) << c.name;
  }
  // Every flag clear: nothing included, the extremes keep their earlier values.
  SAMPLE s;
  Array1<double> x = array_of({5, -2, 7, 1});
  s.initsample_1D(x);
  Array1<uint8_t> clear = mask_of({0, 0, 254, 0});
  s.initsample_1D(x, clear);
  EXPECT_EQ(s.n_included, 0);
  EXPECT_EQ(s.max_value, 7.0);
  EXPECT_EQ(s.min_value, -2.0);
  // A value that is not a number is never taken as an extreme.
  Array1<double> with_nan = array_of({NAN, 3, -1});
  s.initsample_1D(with_nan);
  EXPECT_EQ(s.get_sample_extremes(), std::make_pair(3.0, -1.0));
}

TEST(Sample, EmptyArrayLeavesTheExtremesAtTheirMarks) {
  SAMPLE s;
  Array1<double> none;
  s.initsample_1D(none);
  EXPECT_TRUE(s.sample_values.is_attached());
  EXPECT_EQ(s.n_values, 0);
  EXPECT_EQ(s.n_included, 0);
  EXPECT_EQ(s.max_value, -9.999e203);
  EXPECT_EQ(s.min_value, 9.999e203);
}

TEST(Sample, ViewWithAStrideFollowsTheCallersArray) {
  // Row 2 of a 3 x 4 column-major grid: elements 3 apart.
  Array2<double> g(3, 4);
  for (int j = 1; j <= 4; ++j) {
    for (int i = 1; i <= 3; ++i) g(i, j) = 10.0 * i + j;
  }
  SAMPLE s;
  s.initsample_1D(VectorView<double>(&g(2, 1), 4, 3), std::nullopt, true);
  EXPECT_FALSE(s.owns_values);
  EXPECT_TRUE(s.owns_mask);
  EXPECT_EQ(values_of(s), (std::vector<double>{21, 22, 23, 24}));
  EXPECT_EQ(s.get_sample_extremes(), std::make_pair(24.0, 21.0));
  // Changes of the caller's array show through the view; the extremes are recomputed on demand.
  g(2, 4) = 100.0;
  s.evalMaxMin();
  EXPECT_EQ(s.max_value, 100.0);
  // A copy does not follow.
  SAMPLE c;
  c.initsample_1D(VectorView<double>(&g(2, 1), 4, 3));
  EXPECT_TRUE(c.owns_values);
  g(2, 1) = -5.0;
  EXPECT_EQ(values_of(c), (std::vector<double>{21, 22, 23, 100}));
  // Releasing a view leaves the caller's array as it was.
  s.release_sample_data();
  EXPECT_FALSE(s.sample_values.is_attached());
  EXPECT_EQ(g(2, 1), -5.0);
  EXPECT_EQ(g(2, 4), 100.0);
}

TEST(Sample, MaskGivenWithACopyStaysAView) {
  Array1<double> x = array_of({1, 2, 3, 4});
  Array1<uint8_t> m = mask_of({255, 255, 255, 255});
  SAMPLE s;
  s.initsample_1D(x, m);
  EXPECT_TRUE(s.owns_values);
  EXPECT_FALSE(s.owns_mask);
  m(4) = 0;  // the caller excludes the last value
  s.compute_sample_moments();
  EXPECT_EQ(s.n_included, 4);  // counted at attach time
  EXPECT_TRUE(test::close(s.moments(1), 2.0, 0.0, 1e-15));
  s.evalMaxMin();
  EXPECT_EQ(s.max_value, 3.0);
}

TEST(Sample, WrongSizesAndMissingValuesStopTheProcess) {
  Array1<double> x = array_of({1, 2, 3});
  Array1<uint8_t> short_mask = mask_of({1, 1});
  expect_stop([&] { SAMPLE().initsample_1D(x, short_mask); },
              "Erreur de dimension dans initsample_1D");
  Array2<double> a(2, 3);
  Array2<uint8_t> m(3, 2);
  expect_stop([&] { SAMPLE().initsample_2D(a, &m); }, "Erreur de dimension dans initsample_2D");
  expect_stop([&] { SAMPLE().evalMaxMin(); }, "Erreur: aucun set de données alloué (evalMaxMin)");
}

TEST(Sample, TwoDimensionalValuesAreTakenColumnByColumn) {
  Array2<double> a(2, 3);
  Array2<uint8_t> m(2, 3);
  for (int j = 1; j <= 3; ++j) {
    for (int i = 1; i <= 2; ++i) {
      a(i, j) = 10.0 * i + j;
      m(i, j) = (i + j) % 2 == 0 ? 255 : 0;
    }
  }
  SAMPLE s;
  s.initsample_2D(a, &m);
  EXPECT_EQ(values_of(s), (std::vector<double>{11, 21, 12, 22, 13, 23}));
  EXPECT_TRUE(s.owns_values);
  EXPECT_TRUE(s.owns_mask);
  EXPECT_EQ(s.n_included, 3);  // (1,1), (2,2), (1,3)
  EXPECT_EQ(s.get_sample_extremes(), std::make_pair(22.0, 11.0));
  a(1, 1) = 0.0;  // a copy
  EXPECT_EQ(s.sample_values(1), 11.0);
  SAMPLE all;
  all.initsample_2D(a);
  EXPECT_EQ(all.n_included, 6);
}

TEST(Sample, StatisticsOfAMaskedSection) {
  struct Case {
    std::vector<uint8_t> mask;  // column by column over a 2 x 2 section of 1, 2, 3, 7
    int32_t count;
    double mean, variance, min, max;
  };
  for (const Case& c : {Case{{255, 255, 255, 255}, 4, 3.25, 5.1875, 1, 7},
                        Case{{0, 255, 0, 255}, 2, 4.5, 6.25, 2, 7},
                        Case{{255, 0, 0, 0}, 1, 1, 0, 1, 1}}) {
    Array2<float> g(2, 2);
    Array2<uint8_t> m(2, 2);
    const float v[] = {1, 2, 3, 7};
    for (int k = 0; k < 4; ++k) {
      g(k % 2 + 1, k / 2 + 1) = v[k];
      m(k % 2 + 1, k / 2 + 1) = c.mask[k];
    }
    SAMPLE s;
    compute_sample_statistics(s, g, m);
    EXPECT_EQ(s.n_included, c.count);
    EXPECT_DOUBLE_EQ(s.moments(1), c.mean);
    EXPECT_DOUBLE_EQ(s.moments(2), c.variance);
    EXPECT_EQ(s.get_sample_extremes(), std::make_pair(c.max, c.min));
  }
}

TEST(Sample, RealGridKeepsOnlyItsIncludedCells) {
  Array2<float> g(3, 4);
  Array2<uint8_t> m(3, 4);
  for (int j = 1; j <= 4; ++j) {
    for (int i = 1; i <= 3; ++i) g(i, j) = 0.5f * static_cast<float>(i + 3 * (j - 1));
  }
  // 5 of the 12 cells: (2,1), (1,2), (3,2), (3,3), (2,4); flag 3 includes, 2 does not.
  m(2, 1) = 255;
  m(1, 2) = 1;
  m(3, 2) = 3;
  m(3, 3) = 255;
  m(2, 4) = 255;
  m(1, 1) = 2;
  SAMPLE s;
  s.init_sample_from_real_2d(g, &m);
  EXPECT_EQ(s.n_values, 5);
  EXPECT_EQ(s.n_included, 5);
  EXPECT_EQ(values_of(s), (std::vector<double>{1.0, 2.0, 3.0, 4.5, 5.5}));
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(s.sample_mask(i), 255);
  EXPECT_EQ(s.get_sample_extremes(), std::make_pair(5.5, 1.0));
  // Single-precision values widen exactly.
  g(1, 1) = 0.1f;
  s.init_sample_from_real_2d(g);
  EXPECT_EQ(s.n_values, 12);
  EXPECT_EQ(s.sample_values(1), static_cast<double>(0.1f));
  // A mask with every cell clear leaves no value and the extremes as they were.
  Array2<uint8_t> none(3, 4);
  s.init_sample_from_real_2d(g, &none);
  EXPECT_EQ(s.n_values, 0);
  EXPECT_EQ(s.max_value, 6.0);
}

TEST(Sample, SetMomentsAndReleaseKeepTheStatistics) {
  SAMPLE s;
  Array1<double> x = array_of({1, 2, 3, 4});
  s.initsample_1D(x);
  s.build_sample_histogram(4);
  s.set_sample_moments(1.0, 2.0, 3.0, 4.0);
  EXPECT_EQ(s.n_values, 0);
  EXPECT_EQ(s.n_included, 0);
  EXPECT_TRUE(s.sample_values.is_attached());
  EXPECT_TRUE(s.class_counts.is_allocated());
  EXPECT_TRUE(test::all_close(s.moments, std::vector<double>{1, 2, 3, 4}, 0.0, 0.0));
  s.release_sample_data();
  EXPECT_FALSE(s.sample_values.is_attached());
  EXPECT_FALSE(s.sample_mask.is_attached());
  EXPECT_FALSE(s.owns_values);
  EXPECT_FALSE(s.class_counts.is_allocated());
  EXPECT_FALSE(s.class_bounds.is_allocated());
  EXPECT_EQ(s.n_classes, 4);
  EXPECT_EQ(s.max_value, 4.0);
  EXPECT_EQ(s.moments(4), 4.0);
}

TEST(Sample, HistogramAndQuantilesOfASmallSample) {
  // Values 0, 1, 2, 3, 4, 10 (and an excluded 6) in 5 classes of width 2 over [0, 10]:
  // counts 2, 2, 1, 0, 1; the maximum falls into the last class.
  Array1<double> x = array_of({0, 1, 2, 3, 6, 4, 10});
  Array1<uint8_t> m = mask_of({255, 255, 255, 255, 0, 255, 255});
  SAMPLE s;
  s.initsample_1D(x, m);
  s.build_sample_histogram(5);
  EXPECT_EQ(s.n_classes, 5);
  EXPECT_EQ(s.class_width, 2.0);
  EXPECT_EQ(std::vector<int32_t>(s.class_counts.begin(), s.class_counts.end()),
            (std::vector<int32_t>{2, 2, 1, 0, 1}));
  EXPECT_EQ(std::vector<double>(s.class_bounds.begin(), s.class_bounds.end()),
            (std::vector<double>{0, 2, 4, 6, 8, 10}));
  struct Case {
    double p;
    double upward;    // upper bound of the class reached from the bottom
    double downward;  // lower bound of the class reached from the top
  };
  // Targets: p 0 -> 0, 0.25 -> nint(1.5) = 2, 0.5 -> 3, 1 -> 6, 1.5 -> 9 (beyond the total:
  // the last class scanned).
  const std::vector<Case> cases = {
      {0.0, 2.0, 8.0}, {0.25, 2.0, 4.0}, {0.5, 4.0, 2.0}, {1.0, 10.0, 0.0}, {1.5, 10.0, 0.0}};
  for (const Case& c : cases) {
    EXPECT_EQ(s.get_sample_quantile_double(c.p), c.upward) << c.p;
    EXPECT_EQ(s.get_sample_quantile_single(static_cast<float>(c.p)), c.downward) << c.p;
  }
}

TEST(Sample, HistogramEdgeCases) {
  // All included values equal: width 0, every bound the value, class 1 takes every value,
  // the excluded one too.
  Array1<double> x = array_of({3, 3, 3, 9});
  Array1<uint8_t> m = mask_of({1, 1, 1, 0});
  SAMPLE s;
  s.initsample_1D(x, m);
  s.build_sample_histogram(4);
  EXPECT_EQ(s.class_width, 0.0);
  EXPECT_EQ(std::vector<int32_t>(s.class_counts.begin(), s.class_counts.end()),
            (std::vector<int32_t>{4, 0, 0, 0}));
  EXPECT_EQ(std::vector<double>(s.class_bounds.begin(), s.class_bounds.end()),
            (std::vector<double>(5, 3.0)));
  // Never attached: n_values (0) in class 1, the default of 500 classes.
  SAMPLE never;
  never.build_sample_histogram();
  EXPECT_EQ(never.n_classes, 500);
  EXPECT_EQ(never.class_counts.size(), 500);
  EXPECT_EQ(never.class_bounds.size(), 501);
  for (int k = 1; k <= 500; ++k) EXPECT_EQ(never.class_counts(k), 0);
  // The quantiles stay inside the classes even on that empty histogram.
  EXPECT_EQ(never.get_sample_quantile_double(1.0), 9.999e203);
}

TEST(Sample, QuantilesOfFiveHundredClassesOverZeroToFiveHundred) {
  Array1<double> x(501);
  for (int i = 1; i <= 501; ++i) x(i) = i - 1;
  SAMPLE s;
  s.initsample_1D(x);
  s.build_sample_histogram();
  EXPECT_EQ(s.class_width, 1.0);
  EXPECT_EQ(s.class_counts(500), 2);  // 499 and the maximum 500
  EXPECT_EQ(s.get_sample_quantile_double(0.0), 1.0);
  EXPECT_EQ(s.get_sample_quantile_double(1.0), 500.0);
  EXPECT_EQ(s.get_sample_quantile_single(1.0f), 0.0);
  EXPECT_EQ(s.get_sample_quantile_single(0.0f), 499.0);
}

// The quantile is the upper bound of the class of the t-th smallest included value, t = n p
// rounded; the exceedance quantile the lower bound, counted from the top, of the class of the
// t-th largest. Written here from the sorted values, against the histogram's class walk, on
// samples of many sizes, spreads and masks.
TEST(Sample, QuantilesAgainstTheSortedValues) {
  std::mt19937_64 random(20270101);
  std::normal_distribution<double> normal(0.0, 1.0);
  int32_t compared = 0;
  for (const int32_t n : {1, 2, 3, 7, 10, 99, 500, 501, 1000, 4096}) {
    for (const int32_t classes : {1, 7, 500}) {
      Array1<double> x(n);
      Array1<uint8_t> mask(n);
      std::vector<double> included;
      for (int32_t i = 1; i <= n; ++i) {
        // Skewed values, and repeated ones on a coarse grid.
        const double z = normal(random);
        x(i) = i % 3 == 0 ? std::round(4.0 * z) / 4.0 : std::exp(z) * 10.0;
        mask(i) = (i % 5 == 0 && n > 1) ? 0 : 255;
        if (mask(i) != 0) included.push_back(x(i));
      }
      std::sort(included.begin(), included.end());
      SAMPLE s;
      s.initsample_1D(x, mask);
      s.build_sample_histogram(classes);
      const int64_t m = static_cast<int64_t>(included.size());
      const double w = s.class_width;
      ASSERT_EQ(s.min_value, included.front());
      ASSERT_EQ(s.max_value, included.back());
      auto class_of = [&](double v) {
        if (w == 0.0) return int64_t{1};
        return std::min<int64_t>(static_cast<int64_t>(std::floor((v - s.min_value) / w)) + 1,
                                 classes);
      };
      for (const double p : {0.0, 0.01, 0.1, 0.25, 0.5, 0.75, 0.9, 0.95, 0.99, 1.0}) {
        const int64_t t = std::llround(static_cast<double>(m) * p);
        const int64_t below = class_of(included[static_cast<size_t>(std::max<int64_t>(t, 1) - 1)]);
        EXPECT_EQ(s.get_sample_quantile_double(p), s.min_value + static_cast<double>(below) * w)
            << n << " " << classes << " " << p;
        if (classes == 500) {
          const float pf = static_cast<float>(p);
          const int64_t tf = std::llround(static_cast<float>(m) * pf);
          const int64_t above =
              classes - class_of(included[static_cast<size_t>(m - std::max<int64_t>(tf, 1))]) + 1;
          EXPECT_EQ(s.get_sample_quantile_single(pf), s.max_value - static_cast<double>(above) * w)
              << n << " " << p;
        }
        ++compared;
      }
    }
  }
  EXPECT_EQ(compared, 10 * 3 * 10);
}

TEST(Sample, CumulatedCountSearches) {
  Array1<int32_t> four(4);
  four(1) = 2;
  four(2) = 0;
  four(3) = 3;
  four(4) = 1;
  struct Case {
    int32_t target;
    int32_t cls;
  };
  for (const Case& c :
       std::vector<Case>{{0, 0}, {-3, 0}, {1, 1}, {2, 1}, {3, 3}, {5, 3}, {6, 4}, {7, 4}}) {
    EXPECT_EQ(find_class_of_cumulated_count(four, c.target), c.cls) << c.target;
  }
  Array1<int32_t> counts(500);
  counts(1) = 4;
  counts(3) = 4;
  EXPECT_EQ(find_class_of_cumulated_count(counts, 5), 3);
  EXPECT_EQ(find_class_of_cumulated_count(counts, 9), 500);
  // Percent of 500 classes: target 2 halfway through class 1, 6 halfway through class 3.
  EXPECT_TRUE(test::close(find_cumulated_count_position(counts, 2), 0.1, 0.0, 1e-6));
  EXPECT_TRUE(test::close(find_cumulated_count_position(counts, 4), 0.2, 0.0, 1e-6));
  EXPECT_TRUE(test::close(find_cumulated_count_position(counts, 6), 0.5, 0.0, 1e-6));
  EXPECT_EQ(find_cumulated_count_position(counts, 0), 0.0f);
  EXPECT_EQ(find_cumulated_count_position(counts, 9), 100.0f);
  // The divisor stays 500 for a shorter count array.
  EXPECT_TRUE(test::close(find_cumulated_count_position(four, 6), 0.8, 0.0, 1e-6));
  // A longer array is searched up to class 500: what lies beyond is never reached.
  Array1<int32_t> longer(600);
  longer(2) = 3;
  longer(550) = 10;
  EXPECT_EQ(find_class_of_cumulated_count(longer, 3), 2);
  EXPECT_EQ(find_class_of_cumulated_count(longer, 4), 500);
  EXPECT_EQ(find_cumulated_count_position(longer, 4), 100.0f);
}

// A derived sample whose replaced operations the sample's own operations must call.
class CountingSample : public SAMPLE {
 public:
  void release_sample_data() override {
    ++releases;
    SAMPLE::release_sample_data();
  }
  void evalMaxMin() override {
    ++extremes;
    SAMPLE::evalMaxMin();
  }
  void initsample_1D(VectorView<double> x, std::optional<VectorView<uint8_t>> mask,
                     bool view) override {
    ++attaches;
    SAMPLE::initsample_1D(x, mask, view);
  }
  std::pair<double, double> get_sample_extremes() const override { return {8.0, 0.0}; }
  int releases = 0;
  int extremes = 0;
  int attaches = 0;
};

TEST(Sample, OperationsDispatchOnTheDynamicType) {
  CountingSample c;
  SAMPLE& s = c;
  Array1<double> x = array_of({1, 2, 3, 4});
  s.initsample_1D(x);
  EXPECT_EQ(c.releases, 1);
  EXPECT_EQ(c.extremes, 1);
  s.draw_uniform_sample({0.0, 1.0}, 10);
  EXPECT_EQ(c.attaches, 2);
  EXPECT_EQ(c.releases, 2);
  // The histogram reads the extremes through the replaced operation: width 8 / 4.
  s.initsample_1D(x);
  s.build_sample_histogram(4);
  EXPECT_EQ(s.class_width, 2.0);
}

}  // namespace
}  // namespace nolt
