#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/numerics/minimal_standard.hpp"
#include "network_studies/sample_routines/sample_routines.hpp"
#include "platform/random/random_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

Array1<std::string> names(const std::vector<std::string>& v) {
  Array1<std::string> a(static_cast<int64_t>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) a(static_cast<int64_t>(i) + 1) = v[i];
  return a;
}

constexpr double untouched = -5.0;

Array3<double> preset(int32_t a, int32_t b, int32_t m) {
  Array3<double> s(a, b, m);
  s.fill(untouched);
  return s;
}

TEST(NormalisedShares, SplitsUseTheSecondDrawInConsecutiveRuns) {
  // The shares come from the stream of the second seed: 48271^2 mod (2^31 - 1).
  set_minimal_standard_state(1);
  std::minstd_rand seeds(1);
  seeds();
  test::Mcg31Reference stream(seeds());
  const int32_t a = 3, b = 4, g = 2;
  std::vector<double> u;
  for (int32_t i = 0; i < a * b * g; ++i) u.push_back(static_cast<double>(stream()) / 2147483647.0);

  Array3<double> shares = preset(a, b + 1, 4);
  draw_normalised_shares(shares, a, b, 4, names({"X", "G2", "G1", "G1"}), names({"G1", "G2"}), g);
  for (int32_t i = 1; i <= a; ++i) {
    for (int32_t k = 1; k <= g; ++k) {
      const int32_t table = k == 1 ? 3 : 2;
      const size_t s = static_cast<size_t>((i - 1) * b * g + (k - 1) * b);
      const double sum = u[s] + u[s + 1] + u[s + 2] + u[s + 3];
      double total = 0.0;
      for (int32_t j = 1; j <= b; ++j) {
        EXPECT_TRUE(test::close(shares(i, j, table), u[s + j - 1] / sum, 0.0, 1e-15));
        total += shares(i, j, table);
      }
      EXPECT_TRUE(test::close(total, 1.0, 1e-15, 0.0));
      // Share B + 1 is the caller's; table 1 bears no group, table 4 only a duplicate name.
      EXPECT_EQ(shares(i, b + 1, table), untouched);
      for (int32_t j = 1; j <= b + 1; ++j) {
        EXPECT_EQ(shares(i, j, 1), untouched);
        EXPECT_EQ(shares(i, j, 4), untouched);
      }
    }
  }
}

TEST(NormalisedShares, OneShareIsOneAndManySharesAverageTheirEqualPart) {
  Array3<double> one = preset(50, 1, 1);
  draw_normalised_shares(one, 50, 1, 1, names({"G"}), names({"G"}), 1);
  for (int32_t i = 1; i <= 50; ++i) EXPECT_EQ(one(i, 1, 1), 1.0);

  const int32_t a = 100000;
  Array3<double> shares = preset(a, 3, 1);
  draw_normalised_shares(shares, a, 3, 1, names({"G"}), names({"G"}), 1);
  for (int32_t j = 1; j <= 3; ++j) {
    double sum = 0.0, squares = 0.0;
    for (int32_t i = 1; i <= a; ++i) {
      sum += shares(i, j, 1);
      squares += shares(i, j, 1) * shares(i, j, 1);
    }
    const double mean = sum / a;
    const double error = std::sqrt((squares / a - mean * mean) / a);
    EXPECT_LT(std::fabs(mean - 1.0 / 3.0), 3.0 * error) << j;
  }
  for (int32_t i = 1; i <= a; ++i) {
    ASSERT_TRUE(test::close(shares(i, 1, 1) + shares(i, 2, 1) + shares(i, 3, 1), 1.0, 1e-15, 0.0));
  }
}

TEST(NormalisedShares, FilingCases) {
  struct CASE {
    std::vector<std::string> tables;
    std::vector<std::string> groups;
    std::vector<bool> filed;  // by table
  };
  const CASE cases[] = {
      // An unmatched group ends the filing, even when later groups have tables.
      {{"A", "B", "C"}, {"A", "Z", "C"}, {true, false, false}},
      {{"A", "B", "C"}, {"Z", "A"}, {false, false, false}},
      // Two tables of one name: only the first receives the group.
      {{"A", "B", "B"}, {"B"}, {false, true, false}},
      // Two groups of one name both go to the first table of that name.
      {{"A", "B"}, {"B", "B", "A"}, {true, true, false}},
  };
  for (const CASE& c : cases) {
    const auto m = static_cast<int32_t>(c.tables.size());
    Array3<double> shares = preset(2, 2, m);
    draw_normalised_shares(shares, 2, 2, m, names(c.tables), names(c.groups),
                           static_cast<int32_t>(c.groups.size()));
    for (int32_t t = 1; t <= m; ++t) {
      const bool filed = shares(1, 1, t) != untouched;
      EXPECT_EQ(filed, c.filed[static_cast<size_t>(t - 1)]) << c.tables[0] << c.groups[0] << t;
      if (filed) {
        EXPECT_TRUE(test::close(shares(2, 1, t) + shares(2, 2, t), 1.0, 1e-15, 0.0));
      }
    }
  }
  // No samples, shares or groups: nothing written.
  for (const auto& [a, b, g] : {std::tuple{0, 2, 1}, std::tuple{2, 0, 1}, std::tuple{2, 2, 0}}) {
    Array3<double> shares = preset(2, 2, 1);
    draw_normalised_shares(shares, a, b, 1, names({"A"}), names({"A"}), g);
    EXPECT_EQ(shares(1, 1, 1), untouched);
  }
}

}  // namespace
}  // namespace nolt
