// The class walk by cumulative fractions, worked by hand: the quartiles of the index tables by
// column and by slice, the fraction classes of one vector and the client-count classes.

#include "network_studies/sensitivity/quantile_classes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network_studies/sensitivity/sensitivity_fixture.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

Array1<double> list_of(const std::vector<double>& v) {
  Array1<double> a(static_cast<int64_t>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) a(static_cast<int64_t>(i) + 1) = v[i];
  return a;
}

const std::vector<double> six_fractions{0.5, 0.8, 0.9, 0.95, 0.975, 1.0};

// A network of n chambers and no link, for the row counts of the quantile routines.
void chambers_only(NETWORK_BERNOULLI& net, int32_t n) { test::build_study_network(net, n, {}); }

TEST(QuantileClasses, FractionClassesOfWorkedVectors) {
  struct CASE {
    int32_t n;
    std::vector<int32_t> class_ends;  // last value of classes 1, 2, ... (values are 1..n)
    std::vector<double> limits;
  };
  const CASE cases[] = {
      {40, {20, 32, 36, 38, 39, 40}, {21, 33, 37, 39, 40, 40}},
      // l = (5, 8, 9, 9, 9, 10): classes 5 and 6 stay empty and their steps never happen.
      {10, {5, 8, 9, 10, 10, 10}, {6, 9, 10, 0, 0, 10}},
      // l(1) = 0: the only value steps at once into class 2.
      {1, {0, 1, 1, 1, 1, 1}, {1, 0, 0, 0, 0, 1}},
  };
  for (const CASE& c : cases) {
    // Values n, n - 1, ..., 1 in a scrambled order.
    Array1<double> values(c.n);
    Array1<int32_t> order(c.n);
    for (int32_t i = 1; i <= c.n; ++i) {
      values(i) = static_cast<double>((i * 7) % c.n + 1);
      order(i) = i;
    }
    const Array1<double> before = values;
    Array1<double> limits;
    Array1<int32_t> classes;
    classify_by_fractions(order, c.n, values, list_of(six_fractions), limits, classes);
    EXPECT_TRUE(test::all_close(limits.span(), c.limits, 0.0, 0.0)) << c.n;
    for (int32_t i = 1; i <= c.n; ++i) {
      int32_t expected = 1;
      while (before(i) > c.class_ends[size_t(expected - 1)]) ++expected;
      EXPECT_EQ(classes(i), expected) << "n " << c.n << " value " << before(i);
      EXPECT_EQ(values(i), static_cast<double>(i)) << "the vector comes back sorted";
      EXPECT_EQ(before(order(i)), values(i)) << "order follows the sort";
    }
  }
}

TEST(QuantileClasses, GroupClassesOfColumnsByRowCount) {
  NETWORK_BERNOULLI net;
  chambers_only(net, 8);
  // Column 1: the worked example P = 4, n = 8; column 2: eight zeros; column 3: values below
  // 1e-10 (negative ones too) take class 1 while the walk still steps.
  Array2<double> values(8, 3);
  const double column1[8] = {8, 3, 5, 1, 7, 2, 6, 4};
  const double column3[8] = {-5, -4, -3, -2, 1, 2, 3, 4};
  for (int32_t i = 1; i <= 8; ++i) {
    values(i, 1) = column1[i - 1];
    values(i, 2) = 0.0;
    values(i, 3) = column3[i - 1];
  }
  Array2<int32_t> classes(8, 3);
  Array2<double> limits;
  compute_group_quantile_classes(net, 4, values, classes, limits, 1);
  const int32_t expected1[8] = {4, 2, 3, 1, 4, 1, 3, 2};
  const int32_t expected3[8] = {1, 1, 1, 1, 3, 3, 4, 4};
  for (int32_t i = 1; i <= 8; ++i) {
    EXPECT_EQ(classes(i, 1), expected1[i - 1]) << i;
    EXPECT_EQ(classes(i, 2), 1) << i;
    EXPECT_EQ(classes(i, 3), expected3[i - 1]) << i;
    EXPECT_EQ(values(i, 1), static_cast<double>(i));
  }
  const double limits1[4] = {3, 5, 7, 8};
  const double limits3[4] = {-3, 1, 3, 4};
  for (int32_t j = 1; j <= 4; ++j) {
    EXPECT_EQ(limits(j, 1), limits1[j - 1]);
    EXPECT_EQ(limits(j, 2), 0.0);
    EXPECT_EQ(limits(j, 3), limits3[j - 1]);
  }

  // Pipe rows (any kind but 1): two values for four classes, l = (0, 1, 1, 2); no pipes at
  // all: an empty column whose largest value is the most negative double.
  NETWORK_BERNOULLI two;
  test::build_study_network(two, 3, {{1, 2}, {2, 3}});
  Array2<double> pair(2, 1);
  pair(1, 1) = 9.0;
  pair(2, 1) = 4.0;
  Array2<int32_t> pair_classes(2, 1);
  compute_group_quantile_classes(two, 4, pair, pair_classes, limits, 0);
  EXPECT_EQ(pair_classes(1, 1), 3);
  EXPECT_EQ(pair_classes(2, 1), 2);
  EXPECT_TRUE(
      test::all_close(std::vector<double>{limits(1, 1), limits(2, 1), limits(3, 1), limits(4, 1)},
                      std::vector<double>{4, 9, 0, 9}, 0.0, 0.0));
  NETWORK_BERNOULLI none;
  chambers_only(none, 3);
  Array2<double> empty(0, 1);
  Array2<int32_t> empty_classes(0, 1);
  compute_group_quantile_classes(none, 4, empty, empty_classes, limits, 2);
  EXPECT_EQ(limits(1, 1), 0.0);
  EXPECT_EQ(limits(4, 1), -std::numeric_limits<double>::max());
}

TEST(QuantileClasses, EqualCountClassesOfPipesByHand) {
  // Seven pipes, five classes: the class ends trunc(7 g / 5) are 1, 2, 4, 5, 7, so the ranks
  // 1..7 take 1, 2, 3, 3, 4, 5, 5; rank 2 holds 0, below 1e-10, and stays in class 1.
  NETWORK_BERNOULLI net;
  test::build_study_network(net, 8, {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}});
  const Array1<double> values = list_of({5.0, 0.0, 2.5, -1.0, 9.0, 3.5, 7.0});
  Array1<int32_t> classes;
  Array1<double> bounds;
  classify_by_equal_counts(net, 5, values, classes, bounds, 2);
  const std::vector<int32_t> expected{4, 1, 3, 1, 5, 3, 5};
  ASSERT_EQ(classes.size(), 7);
  for (int32_t p = 1; p <= 7; ++p) EXPECT_EQ(classes(p), expected[size_t(p - 1)]) << p;
  // Bound g below the last is the first value of class g + 1, the last the largest value.
  EXPECT_TRUE(test::all_close(bounds.span(), std::vector<double>{0.0, 2.5, 5.0, 7.0, 9.0}, 0.0,
                              0.0));
  EXPECT_EQ(values(1), 5.0) << "the values are not sorted in place";
  // Item kind 1 counts the eight chambers, which seven values do not cover.
  EXPECT_THROW(classify_by_equal_counts(net, 5, values, classes, bounds, 1), ProcessStop);
}

TEST(QuantileClasses, SingleFractionsOfSixClassesShowTheirRounding) {
  // f(5) = float(5/6): trunc(12 f(5)) = 9, not 10, so sorted position 10 is in class 6.
  NETWORK_BERNOULLI net;
  chambers_only(net, 12);
  Array2<double> values(12, 1);
  for (int32_t i = 1; i <= 12; ++i) values(i, 1) = 100.0 + i;
  Array2<int32_t> classes(12, 1);
  Array2<double> limits;
  compute_group_quantile_classes(net, 6, values, classes, limits, 1);
  const int32_t expected[12] = {1, 1, 2, 2, 3, 3, 4, 4, 5, 6, 6, 6};
  for (int32_t i = 1; i <= 12; ++i) EXPECT_EQ(classes(i, 1), expected[i - 1]) << i;
  EXPECT_EQ(limits(5, 1), 110.0);
  EXPECT_EQ(limits(6, 1), 112.0);
}

TEST(QuantileClasses, ValuesThatAreNotNumbersSortLastWithClassZero) {
  NETWORK_BERNOULLI net;
  chambers_only(net, 6);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Array2<double> values(6, 1);
  const double column[6] = {4, nan, 1, 3, nan, 2};
  for (int32_t i = 1; i <= 6; ++i) values(i, 1) = column[i - 1];
  Array2<int32_t> classes(6, 1);
  Array2<double> limits;
  compute_group_quantile_classes(net, 4, values, classes, limits, 1);
  // The four numbers are classified alone: l = (1, 2, 3, 4).
  const int32_t expected[6] = {4, 0, 1, 3, 0, 2};
  for (int32_t i = 1; i <= 6; ++i) EXPECT_EQ(classes(i, 1), expected[i - 1]) << i;
  for (int32_t j = 1; j <= 4; ++j) EXPECT_EQ(limits(j, 1), j == 4 ? 4.0 : j + 1.0) << j;
  EXPECT_TRUE(std::isnan(values(5, 1)) && std::isnan(values(6, 1)));
}

TEST(QuantileClasses, SliceClassesByReferenceAndVariant) {
  NETWORK_BERNOULLI net;
  chambers_only(net, 4);
  // values(h, chamber, k): slice (h, k) holds 10 h + k times a permutation of 1..4.
  Array3<double> values(2, 4, 3);
  const double perm[4] = {3, 1, 4, 2};
  for (int32_t h = 1; h <= 2; ++h)
    for (int32_t k = 1; k <= 3; ++k)
      for (int32_t r = 1; r <= 4; ++r) values(h, r, k) = (10.0 * h + k) * perm[r - 1];
  Array3<int32_t> classes(1, 1, 1);  // released and made again
  Array3<double> limits;
  compute_slice_quantile_classes(net, 4, values, classes, limits);
  ASSERT_EQ(classes.size(1), 4);
  ASSERT_EQ(classes.size(2), 3);
  ASSERT_EQ(classes.size(3), 2);
  for (int32_t h = 1; h <= 2; ++h) {
    for (int32_t k = 1; k <= 3; ++k) {
      const double scale = 10.0 * h + k;
      for (int32_t r = 1; r <= 4; ++r) {
        EXPECT_EQ(classes(r, k, h), static_cast<int32_t>(perm[r - 1])) << h << k << r;
        EXPECT_EQ(values(h, r, k), scale * r);
      }
      for (int32_t j = 1; j <= 4; ++j) {
        EXPECT_EQ(limits(j, k, h), scale * std::min(j + 1, 4)) << h << k << j;
      }
    }
  }
}

TEST(QuantileClasses, ClassCountBelowOneStops) {
  NETWORK_BERNOULLI net;
  chambers_only(net, 3);
  Array2<double> values(3, 1);
  Array2<int32_t> classes(3, 1);
  Array2<double> limits;
  EXPECT_THROW(compute_group_quantile_classes(net, 0, values, classes, limits, 1), ProcessStop);
  Array2<int32_t> wrong(2, 1);
  EXPECT_THROW(compute_group_quantile_classes(net, 4, values, wrong, limits, 1), ProcessStop);
}

TEST(ClientClasses, CountsTruncateAfterEveryAddition) {
  NETWORK_BERNOULLI net;
  test::build_study_network(net, 4, {}, {{2.7}, {0.4, 0.4}, {1.0, 1.5}, {0.6, 0.6}});
  const int32_t expected[4] = {2, 0, 2, 0};
  for (int32_t i = 1; i <= 4; ++i) EXPECT_EQ(chamber_client_count(net.chamber(i)), expected[i - 1]);
}

// A client number that is no number, or a count past 32 bits, stops naming the chamber and the
// number.
TEST(ClientClasses, ClientNumbersWithoutACountStop) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const std::vector<double>& numbers :
       {std::vector<double>{1.0, nan}, {3e9}, {2147483647.0, 1.0}, {-3e9}}) {
    NETWORK_BERNOULLI net;
    test::build_study_network(net, 1, {}, {numbers});
    const std::string name(trim_trailing_blanks(net.chamber(1).name));
    ConsoleCapture console;
    EXPECT_THROW(chamber_client_count(net.chamber(1)), ProcessStop) << numbers.size();
    EXPECT_NE(console.text().find("The client numbers of the chamber " + name +
                                  " give no client count: client number " +
                                  std::to_string(numbers.size()) + " is "),
              std::string::npos)
        << console.text();
  }
}

TEST(ClientClasses, LimitsFileAndClassesOfWorkedNetworks) {
  struct CASE {
    const char* what;
    std::vector<std::vector<double>> clients;
    std::vector<double> fractions;
    std::vector<int32_t> classes;
    const char* file;
  };
  const CASE cases[] = {
      // Counts 10, 9, ..., 1; l = (5, 8, 9, 9, 9, 10): the steps of classes 5 and 6 never
      // happen, so limits 4 and 5 are those of class 4's step (10).
      {"ten chambers",
       {{10}, {9}, {8}, {7}, {6}, {5}, {4}, {3}, {2}, {1}},
       six_fractions,
       {4, 3, 2, 2, 2, 1, 1, 1, 1, 1},
       " 6\n 9\n 10\n 10\n 10\n 10\n"},
      // A chamber without clients has class 0 but takes its sorted position and can be a
      // limit.
      {"zero counts", {{0.3}, {5}, {}, {6}}, {0.5, 1.0}, {0, 2, 0, 2}, " 5\n 6\n"},
      // One class: every chamber with clients in class 1, no class-0 limit.
      {"one fraction", {{3}, {1}, {2}}, {0.5}, {1, 1, 1}, " 3\n"},
      {"one whole fraction", {{3}, {1}, {2}}, {1.0}, {1, 1, 1}, " 3\n"},
  };
  for (const CASE& c : cases) {
    NETWORK_BERNOULLI net;
    test::build_study_network(net, static_cast<int32_t>(c.clients.size()), {}, c.clients);
    Array1<int32_t> classes, counts;
    write_client_percentages(net, list_of(c.fractions), classes, counts, "limits.txt  ");
    ASSERT_EQ(classes.size(), static_cast<int64_t>(c.classes.size())) << c.what;
    for (size_t i = 0; i < c.classes.size(); ++i) {
      EXPECT_EQ(classes(static_cast<int64_t>(i) + 1), c.classes[i])
          << c.what << " chamber " << i + 1;
      EXPECT_EQ(counts(static_cast<int64_t>(i) + 1),
                chamber_client_count(net.chamber(int32_t(i) + 1)));
    }
    EXPECT_EQ(test::read_file("limits.txt"), c.file) << c.what;
  }
  // No chamber: the last limit is the smallest 32-bit integer, the others never stepped.
  NETWORK_BERNOULLI empty;
  Array1<int32_t> classes, counts;
  write_client_percentages(empty, list_of(six_fractions), classes, counts, "limits.txt");
  EXPECT_EQ(test::read_file("limits.txt"), " 0\n 0\n 0\n 0\n 0\n -2147483648\n");
}

}  // namespace
}  // namespace nolt
