#include "network_studies/statistics/group_sensitivity.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/console/stop.hpp"
#include "platform/random/vsl_streams.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

double ishigami(double x1, double x2, double x3) {
  constexpr double a = 7.0, b = 0.1;
  return std::sin(x1) + a * std::sin(x2) * std::sin(x2) + b * std::pow(x3, 4) * std::sin(x1);
}

// The first-order shares of the Ishigami function (a = 7, b = 0.1): V1 = 0.5 (1 + b pi^4 / 5)^2,
// V2 = a^2 / 8, V3 = 0, each group kept at the reference draws while the others take new ones.
TEST(GroupSensitivity, IshigamiSharesAreTheFirstOrderVariances) {
  constexpr int32_t n = 1 << 18;
  MCG31 random(12345);
  const double pi = std::numbers::pi;
  auto draw = [&] { return -pi + 2.0 * pi * random.uniform(); };
  Array2<double> a(n, 3), b(n, 3);
  for (int32_t k = 1; k <= n; ++k) {
    for (int32_t v = 1; v <= 3; ++v) a(k, v) = draw();
    for (int32_t v = 1; v <= 3; ++v) b(k, v) = draw();
  }
  Array2<double> reference(1, n);
  Array3<double> frozen(1, n, 3);
  for (int32_t k = 1; k <= n; ++k) {
    reference(1, k) = ishigami(a(k, 1), a(k, 2), a(k, 3));
    for (int32_t g = 1; g <= 3; ++g) {
      double x[3];
      for (int32_t v = 1; v <= 3; ++v) x[v - 1] = v == g ? a(k, v) : b(k, v);
      frozen(1, k, g) = ishigami(x[0], x[1], x[2]);
    }
  }
  const std::vector<double> s = group_variance_shares(reference, frozen, 1, n, 3);
  const double v1 = 0.5 * std::pow(1.0 + 0.1 * std::pow(pi, 4) / 5.0, 2), v2 = 49.0 / 8.0;
  EXPECT_NEAR(v1 / (v1 + v2), 0.4150, 1e-4);
  EXPECT_NEAR(s[0], v1 / (v1 + v2), 0.02);
  EXPECT_NEAR(s[1], v2 / (v1 + v2), 0.02);
  EXPECT_NEAR(s[2], 0.0, 0.02);
  EXPECT_NEAR(s[0] + s[1] + s[2], 1.0, 1e-12);
}

// Chambers are averaged with equal weight; a chamber whose variances are all 0 adds nothing.
TEST(GroupSensitivity, ChambersWithoutVarianceAddNothing) {
  Array2<double> reference(3, 2);
  Array3<double> frozen(3, 2, 2);
  reference.fill(0.0);
  frozen.fill(0.0);
  // Chamber 1: y = (1, -1), z1 = y, z2 = 0 -> V = (1, 0); chamber 3: V = (0, 1).
  reference(1, 1) = 1.0, reference(1, 2) = -1.0;
  frozen(1, 1, 1) = 1.0, frozen(1, 2, 1) = -1.0;
  reference(3, 1) = 2.0, reference(3, 2) = -2.0;
  frozen(3, 1, 2) = 2.0, frozen(3, 2, 2) = -2.0;
  int32_t still = 0;
  const std::vector<double> s = group_variance_shares(reference, frozen, 3, 2, 2, nullptr, &still);
  EXPECT_DOUBLE_EQ(s[0], 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(s[1], 1.0 / 3.0);
  EXPECT_EQ(still, 1);
  // A result that is not a number leaves its chamber out as well.
  reference(1, 1) = std::nan("");
  EXPECT_EQ(group_variance_shares(reference, frozen, 3, 2, 2, nullptr, &still),
            (std::vector<double>{0.0, 1.0 / 3.0}));
  EXPECT_EQ(still, 2);
}

// A configuration whose solve failed, in the reference or in a group's resolution, holds no
// result: with it flagged unusable the shares are those of the configurations left, whatever
// the failed columns hold (here values a thousand times the others, and a NaN).
TEST(GroupSensitivity, UnusableConfigurationsAreLeftOut) {
  // Chamber 1 over configurations 1 and 2: y = (1, -1), z1 = y, z2 = (0.5, -0.5): V = (1, 0.5).
  Array2<double> reference(1, 2), wide(1, 4);
  Array3<double> frozen(1, 2, 2), wide_frozen(1, 4, 2);
  reference(1, 1) = 1.0, reference(1, 2) = -1.0;
  frozen(1, 1, 1) = 1.0, frozen(1, 2, 1) = -1.0;
  frozen(1, 1, 2) = 0.5, frozen(1, 2, 2) = -0.5;
  const std::vector<double> expected = group_variance_shares(reference, frozen, 1, 2, 2);
  EXPECT_DOUBLE_EQ(expected[0], 2.0 / 3.0);
  // The same two configurations at places 1 and 3 of four; 2 failed in the reference, 4 in
  // the resolution of group 2 only, which group 1 still takes.
  wide(1, 1) = 1.0, wide(1, 2) = std::nan(""), wide(1, 3) = -1.0, wide(1, 4) = 0.0;
  for (int32_t g = 1; g <= 2; ++g) {
    wide_frozen(1, 1, g) = frozen(1, 1, g);
    wide_frozen(1, 2, g) = 1000.0;
    wide_frozen(1, 3, g) = frozen(1, 2, g);
    wide_frozen(1, 4, g) = g == 1 ? 0.0 : 1000.0;
  }
  const std::vector<char> usable{1, 0, 1, 1, 1, 0, 1, 0};
  const std::vector<double> s = group_variance_shares(wide, wide_frozen, 1, 4, 2, &usable);
  // Group 1 takes configurations 1, 3 and 4: mean(z y) = 2/3, mean(y) = 0, V1 = 2/3.
  EXPECT_DOUBLE_EQ(s[0], (2.0 / 3.0) / (2.0 / 3.0 + 0.5));
  EXPECT_DOUBLE_EQ(s[0] + s[1], 1.0);
  // A flag table that keeps everything gives the unflagged shares bit for bit.
  const std::vector<char> all(4, 1);
  EXPECT_EQ(group_variance_shares(reference, frozen, 1, 2, 2, &all), expected);
  // No usable configuration: the chamber adds nothing.
  const std::vector<char> none(4, 0);
  int32_t still = 0;
  EXPECT_EQ(group_variance_shares(reference, frozen, 1, 2, 2, &none, &still),
            (std::vector<double>{0, 0}));
  EXPECT_EQ(still, 1);
}

// A chamber whose results do not vary (a reservoir held at one level) has no variance to
// share: the rounding of mean(z y) - mean(y)^2 (some 1e-17 for 0.7 over three configurations)
// must not share it out. Chamber 1 varies (V = (2/3, 0)), chamber 2 holds 0.7 throughout.
TEST(GroupSensitivity, ResultsThatDoNotVaryShareNothing) {
  Array2<double> reference(2, 3);
  Array3<double> frozen(2, 3, 2);
  const double y[3] = {1.0, -1.0, 0.0};
  for (int32_t k = 1; k <= 3; ++k) {
    reference(1, k) = y[k - 1];
    frozen(1, k, 1) = y[k - 1];
    frozen(1, k, 2) = 0.0;
    reference(2, k) = 0.7;
    for (int32_t g = 1; g <= 2; ++g) frozen(2, k, g) = 0.7;
  }
  int32_t still = 0;
  EXPECT_EQ(group_variance_shares(reference, frozen, 2, 3, 2, nullptr, &still),
            (std::vector<double>{0.5, 0.0}));
  EXPECT_EQ(still, 1);
}

TEST(GroupSensitivity, IndexArraysKeepTheFrozenGroup) {
  using I = STUDY_INDEX_ARRAY;
  EXPECT_EQ(group_sensitivity_base(1), (I{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(group_sensitivity_base(3), (I{1, 2, 0, 0, 3, 4, 0, 0, 5, 6, 0, 0}));
  // Method 3, N = 100: configuration 2 keeps group 2, the others shift by 400.
  EXPECT_EQ(group_sensitivity_index(3, 100, 2), (I{401, 402, 0, 0, 3, 4, 0, 0, 405, 406, 0, 0}));
  EXPECT_EQ(group_sensitivity_layout(3).configurations, 3);
  // Method 1, N = 10: E = 80; configuration 4 keeps only entry 1, configuration 11 entry 8.
  EXPECT_EQ(group_sensitivity_index(1, 10, 1), (I{1, 2, 3, 4, 85, 86, 87, 88, 89, 90, 91, 92}));
  EXPECT_EQ(group_sensitivity_index(1, 10, 4), (I{1, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92}));
  EXPECT_EQ(group_sensitivity_index(1, 10, 11), (I{81, 82, 83, 84, 85, 86, 87, 8, 89, 90, 91, 92}));
  EXPECT_EQ(group_sensitivity_layout(1).configurations, 11);
}

TEST(GroupSensitivity, GridMethodsStop) {
  STUDY_NETWORK_COPIES copies;
  SAMPLE p, w;
  STUDY_INDEX_ARRAY index{};
  Array1<double> none;
  Array1<double> values;
  Array2<double> reference;
  for (const int32_t method : {2, 4}) {
    EXPECT_THROW(export_group_sensitivity(copies, 1, p, w, 4, index, none, none, none, {}, values,
                                          "mumps", reference, method),
                 ProcessStop);
  }
}

}  // namespace
}  // namespace nolt
