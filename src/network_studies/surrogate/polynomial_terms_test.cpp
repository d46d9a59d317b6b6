#include "network_studies/surrogate/polynomial_terms.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "python_script.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

std::vector<std::vector<int32_t>> rows_of(int32_t v, int32_t d) {
  Array2<int32_t> e;
  build_polynomial_exponents(e, polynomial_term_count(v, d), v, d);
  std::vector<std::vector<int32_t>> rows;
  for (int32_t k = 1; k <= e.size(1); ++k) {
    rows.emplace_back();
    for (int32_t j = 1; j <= v; ++j) rows.back().push_back(e(k, j));
  }
  return rows;
}

using ROWS = std::vector<std::vector<int32_t>>;

TEST(SurrogateTerms, ExponentTablesInTermOrder) {
  struct CASE {
    int32_t v, d;
    ROWS rows;
  } cases[] = {
      {2, 2, {{2, 0}, {0, 2}, {1, 1}, {1, 0}, {0, 1}, {0, 0}}},
      {3, 2,
       {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 0, 0}, {0, 1, 0},
        {0, 0, 1}, {0, 0, 0}}},
      {1, 4, {{4}, {3}, {2}, {1}, {0}}},
      {3, 1, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}},
      {4, 0, {{0, 0, 0, 0}}},
  };
  for (const CASE& c : cases) EXPECT_EQ(rows_of(c.v, c.d), c.rows) << c.v << " " << c.d;
  // [1, 1, 1] has more parts than two variables: degree 3 in 2 variables has 4 cubic rows.
  const ROWS cubic = rows_of(2, 3);
  ASSERT_EQ(cubic.size(), 10u);
  EXPECT_EQ(ROWS(cubic.begin(), cubic.begin() + 4), (ROWS{{3, 0}, {0, 3}, {2, 1}, {1, 2}}));
}

TEST(SurrogateTerms, CountsAreBinomialAndEveryMonomialComesOnce) {
  for (int32_t v = 1; v <= 6; ++v) {
    for (int32_t d = 0; d <= 5; ++d) {
      // C(v + d, d) from Pascal's rule.
      std::vector<std::vector<int64_t>> pascal(12, std::vector<int64_t>(12, 0));
      for (int32_t a = 0; a < 12; ++a) {
        pascal[a][0] = 1;
        for (int32_t b = 1; b <= a; ++b) pascal[a][b] = pascal[a - 1][b - 1] + pascal[a - 1][b];
      }
      const int32_t k = polynomial_term_count(v, d);
      EXPECT_EQ(k, pascal[v + d][d]) << v << " " << d;
      const ROWS rows = rows_of(v, d);
      std::set<std::vector<int32_t>> distinct(rows.begin(), rows.end());
      EXPECT_EQ(distinct.size(), rows.size()) << v << " " << d;
      int32_t previous = d;
      for (const auto& r : rows) {
        int32_t sum = 0;
        for (const int32_t e : r) sum += e;
        EXPECT_LE(sum, previous) << "descending degree";
        previous = sum;
      }
    }
  }
}

// Counts past 32 bits (C(100000 + 3, 3), or the largest integers) are held at the largest
// count instead of overflowing.
TEST(SurrogateTerms, CountsPast32BitsAreHeldAtTheLargest) {
  EXPECT_EQ(polynomial_term_count(2000, 2), 2003001);  // C(2002, 2)
  EXPECT_EQ(polynomial_term_count(100000, 3), 2147483647);
  EXPECT_EQ(polynomial_term_count(2147483647, 2147483647), 2147483647);
  EXPECT_EQ(polynomial_term_count(2147483647, 1), 2147483647);
}

TEST(SurrogateTerms, PartitionLinesOnlyWhenAsked) {
  ConsoleCapture console;
  Array2<int32_t> e;
  build_polynomial_exponents(e, 10, 3, 2);
  EXPECT_EQ(console.text(), "");
  build_polynomial_exponents(e, 10, 3, 2, true);
  // [2], [1, 1], then [1].
  EXPECT_EQ(console.text(), "           2\n           1\n           1\n");
}

// numpy's leggauss nodes and weights of 1 to 12 points, or an empty text without numpy.
std::string numpy_rules() {
  const std::string script =
      "import numpy.polynomial.legendre as L\n"
      "for k in range(1, 13):\n"
      "    x, w = L.leggauss(k)\n"
      "    print(k, ' '.join(repr(float(v)) for v in x), ' '.join(repr(float(v)) for v in w))\n";
  std::string out;
  return test::run_python_script(script, out) == 0 ? out : std::string();
}

TEST(GaussLegendre, RulesAgreeWithNumpy) {
  const std::string reference = numpy_rules();
  if (reference.empty()) GTEST_SKIP() << "no python3 with numpy";
  LEGENDRE_POLYNOM rules;
  rules.max_points = 12;
  rules.build_gauss_legendre_rules();
  ASSERT_EQ(rules.node_sets.count, 12);
  std::istringstream in(reference);
  for (int32_t k = 1; k <= 12; ++k) {
    int32_t read_k = 0;
    in >> read_k;
    ASSERT_EQ(read_k, k);
    std::vector<double> x(static_cast<size_t>(k)), w(static_cast<size_t>(k)), ox, ow;
    for (double& v : x) in >> v;
    for (double& v : w) in >> v;
    for (int32_t i = 1; i <= k; ++i) {
      ox.push_back(rules.node_sets.members(k).values(i));
      ow.push_back(rules.weight_sets.members(k).values(i));
    }
    EXPECT_TRUE(test::all_close(ox, x, 1e-14, 0.0)) << k;
    EXPECT_TRUE(test::all_close(ow, w, 1e-14, 0.0)) << k;
  }
}

TEST(GaussLegendre, MappedRulesIntegrateOddPowersExactly) {
  // The k-point rule integrates polynomials of degree 2k - 1: x^(2k-1) over [0.5, 3]. The
  // weights sum to 2, so on [a, b] they scale by (b - a) / 2.
  const double a = 0.5, b = 3.0;
  LEGENDRE_POLYNOM rules;
  rules.max_points = 12;
  rules.build_gauss_legendre_rules();
  rules.map_legendre_points_to_interval(a, b);
  for (int32_t k = 1; k <= 12; ++k) {
    const int32_t p = 2 * k - 1;
    double sum = 0.0;
    for (int32_t i = 1; i <= k; ++i) {
      sum += (b - a) / 2.0 * rules.weight_sets.members(k).values(i) *
             std::pow(rules.node_sets.members(k).values(i), p);
    }
    const double exact = (std::pow(b, p + 1) - std::pow(a, p + 1)) / (p + 1);
    EXPECT_TRUE(test::close(sum, exact, 0.0, 1e-13)) << k;
  }
  // [-1, 1] leaves every node where it was; a second build gives the same sets.
  LEGENDRE_POLYNOM same, again;
  same.max_points = again.max_points = 9;
  same.build_gauss_legendre_rules();
  again.build_gauss_legendre_rules();
  again.build_gauss_legendre_rules();
  same.map_legendre_points_to_interval(-1.0, 1.0);
  for (int32_t k = 1; k <= 9; ++k) {
    for (int32_t i = 1; i <= k; ++i) {
      EXPECT_EQ(same.node_sets.members(k).values(i), again.node_sets.members(k).values(i));
    }
  }
  // Onto [0, 1] a node x lands on (x + 1) / 2 under either name of the mapping.
  LEGENDRE_POLYNOM unit;
  unit.max_points = 5;
  unit.build_gauss_legendre_rules();
  unit.map_nodes_to_interval(0.0, 1.0);
  for (int32_t k = 1; k <= 5; ++k) {
    for (int32_t i = 1; i <= k; ++i) {
      EXPECT_TRUE(test::close(unit.node_sets.members(k).values(i),
                              (again.node_sets.members(k).values(i) + 1.0) / 2.0, 1e-15, 0.0));
    }
  }
  ASSERT_EQ(again.node_sets.count, 9);
  EXPECT_NEAR(again.node_sets.members(3).values(1), -std::sqrt(0.6), 1e-15);
  EXPECT_NEAR(again.weight_sets.members(3).values(2), 8.0 / 9.0, 1e-15);
  LEGENDRE_POLYNOM none;
  none.build_gauss_legendre_rules();
  EXPECT_EQ(none.node_sets.count, 0);
}

}  // namespace
}  // namespace nolt
