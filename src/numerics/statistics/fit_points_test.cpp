#include "numerics/statistics/fit_points.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

Array1<double> array_of(const std::vector<double>& v) {
  Array1<double> a(static_cast<int64_t>(v.size()));
  std::copy(v.begin(), v.end(), a.begin());
  return a;
}

// One point per row.
Array2<double> rows_of(const std::vector<std::vector<double>>& pts) {
  const int64_t nv = pts.empty() ? 0 : static_cast<int64_t>(pts[0].size());
  Array2<double> a(static_cast<int64_t>(pts.size()), nv);
  for (size_t i = 0; i < pts.size(); ++i) {
    for (int64_t j = 0; j < nv; ++j) a(static_cast<int64_t>(i) + 1, j + 1) = pts[i][j];
  }
  return a;
}

std::vector<double> to_vector(const Array1<double>& a) { return {a.begin(), a.end()}; }

// ---- Set-up and the law table ------------------------------------------------------------

TEST(FitPoints, SetUpCountsOfTheLaws) {
  struct Case {
    int32_t kind;
    int32_t n_variables;
    int32_t n_params;
    int32_t n_outputs;
    int32_t offset;
  };
  const std::vector<Case> cases = {
      {1, 1, 3, 1, 0},     {2, 1, 6, 2, 0},       {3, 1, 8, 2, 0},      {4, 1, 1, 1, 0},
      {5, 2, 9, 1, 0},     {6, 2, 5, 1, 0},       {7, 2, 6, 1, 0},      {8, 2, 6, 1, 0},
      {9, 2, 10, 1, 0},    {8, 3, 10, 1, 0},      {9, 3, 20, 1, 0},     {10, 2, 3, 1, 0},
      {11, 1, 3, 1, 0},    {-2, 1, 6, 2, 0},      {-100, 1, 202, 2, 0}, {-102, 1, 6, 2, -1},
      {-101, 1, 4, 2, -1}, {-200, 1, 202, 2, -1},
  };
  for (const Case& c : cases) {
    FIT_POINTS f;
    std::vector<std::vector<double>> pts(4, std::vector<double>(c.n_variables, 0.5));
    Array1<double> v(4 * c.n_outputs);
    f.init_fit_points(c.kind, rows_of(pts), v, 1.0);
    EXPECT_EQ(f.n_params, c.n_params) << c.kind;
    EXPECT_EQ(f.n_outputs, c.n_outputs) << c.kind;
    EXPECT_EQ(f.param_count_offset, c.offset) << c.kind;
    EXPECT_EQ(f.jacobian.size(1), 4 * c.n_outputs) << c.kind;
    EXPECT_EQ(f.jacobian.size(2), c.n_params + c.offset) << c.kind;
    EXPECT_EQ(to_vector(f.params), std::vector<double>(c.n_params, 1.0)) << c.kind;
  }
}

TEST(FitPoints, ResidualsOfTheLawsAtGivenParameters) {
  // Kind 1 through (0, 1), (1, 0), (2, 1) with (1, -2, 1) is exact.
  FIT_POINTS f;
  Array1<double> p = array_of({1, -2, 1});
  f.init_fit_points(1, rows_of({{0}, {1}, {2}}), array_of({1, 0, 1}), std::nullopt, &p);
  f.evaluate_fit_model();
  EXPECT_TRUE(test::all_close(f.residuals, std::vector<double>{0, 0, 0}, 0.0, 0.0));
  // Kind 11 with (2, 0.5, 10): 10 - 0.5 * 2^2 = 8 at x = 2.
  Array1<double> p11 = array_of({2, 0.5, 10});
  f.init_fit_points(11, rows_of({{2}}), array_of({8.5}), std::nullopt, &p11);
  f.evaluate_fit_model();
  EXPECT_TRUE(test::close(f.residuals(1), 0.5, 0.0, 1e-15));
  // Paired laws: residual N + i belongs to point i (kind -1: two lines).
  Array1<double> pl = array_of({2, 1, -1, 3});
  f.init_fit_points(-1, rows_of({{1}, {2}}), array_of({3, 5, 2, 0}), std::nullopt, &pl);
  f.evaluate_fit_model();
  EXPECT_TRUE(test::all_close(f.residuals, std::vector<double>{0, 0, 0, -1}, 0.0, 1e-15));
  // Kind 0 keeps the previous counts and leaves the residuals as they were.
  f.residuals(2) = 42.0;
  f.init_fit_points(0, rows_of({{1}, {2}}), array_of({1, 2, 3, 4}));
  EXPECT_EQ(f.law_kind, 0);
  EXPECT_EQ(f.n_params, 4);
  EXPECT_EQ(f.n_outputs, 2);
  f.residuals(2) = 42.0;
  f.evaluate_fit_model();
  EXPECT_EQ(f.residuals(2), 42.0);
}

TEST(FitPoints, HermiteBasisOrder) {
  // Two variables (x1, x2) = (2, 3): 1, x1, x2, x1^2-1, x2^2-1, x1 x2, then for order 3
  // x1^3-3x1, x2^3-3x2, x1(x2^2-1), x2(x1^2-1).
  std::vector<double> basis(10, -1.0);
  const std::vector<double> x = {2.0, 3.0};
  compute_hermite_chaos_basis(basis, 2, x, 2);
  EXPECT_EQ(basis, (std::vector<double>{1, 2, 3, 3, 8, 6, -1, -1, -1, -1}));
  compute_hermite_chaos_basis(basis, 2, x, 3);
  EXPECT_EQ(basis, (std::vector<double>{1, 2, 3, 3, 8, 6, 2, 18, 16, 9}));
  // Three variables, order 3: the last term is x1 x2 x3.
  std::vector<double> b3(20);
  compute_hermite_chaos_basis(b3, 3, std::vector<double>{1, 2, 3}, 3);
  EXPECT_EQ(b3[19], 6.0);
  EXPECT_EQ(b3[9], 6.0);                 // x2 x3, the last product of order 2
  EXPECT_EQ(b3[10], 1.0 - 3.0);          // x1^3 - 3 x1
  EXPECT_EQ(b3[13], 1.0 * (4.0 - 1.0));  // x1 (x2^2 - 1)
  EXPECT_EQ(b3[15], 2.0 * (1.0 - 1.0));  // x2 (x1^2 - 1)
  // No variable: the constant alone.
  std::vector<double> b0(1);
  compute_hermite_chaos_basis(b0, 0, std::vector<double>{}, 3);
  EXPECT_EQ(b0[0], 1.0);
}

TEST(FitPoints, StationaryPairLawDerivesItsLinearCoefficient) {
  // Kind -102, z = 1, p4, p5, p6 = 2, 7, 5: p5 becomes -4 and f2 = 2x^2 - 4x + 5.
  FIT_POINTS f;
  Array1<double> p = array_of({0, 0, 1, 2, 7, 5});
  f.init_fit_points(-102, rows_of({{1}, {3}}), array_of({1, 1, 3, 11}), 1.0, &p);
  f.evaluate_fit_model();
  EXPECT_EQ(f.params(5), -4.0);
  EXPECT_TRUE(test::all_close(f.residuals, std::vector<double>{0, 0, 0, 0}, 1e-14, 0.0));
  // With another vector, the derived coefficient is written there, not into params.
  Array1<double> trial = array_of({0, 0, 1, 1, 0, 0});
  f.evaluate_fit_model(&trial);
  EXPECT_EQ(trial(5), -2.0);
  EXPECT_EQ(f.params(5), -4.0);
  // The derivative matrix has 5 columns; the constant of f2 takes the last.
  f.assemble_fit_jacobian();
  ASSERT_EQ(f.jacobian.size(2), 5);
  // Point x = 3: row 2 = (9, 3, 1, 0, 0); row 4 = (0, 0, 0, 9 - 2*1*3, 1).
  EXPECT_EQ(std::vector<double>({f.jacobian(2, 1), f.jacobian(2, 2), f.jacobian(2, 3),
                                 f.jacobian(2, 4), f.jacobian(2, 5)}),
            (std::vector<double>{9, 3, 1, 0, 0}));
  EXPECT_EQ(std::vector<double>({f.jacobian(4, 1), f.jacobian(4, 2), f.jacobian(4, 3),
                                 f.jacobian(4, 4), f.jacobian(4, 5)}),
            (std::vector<double>{0, 0, 0, 3, 1}));
}

TEST(FitPoints, NormalisedSetUpScalesValuesAndEachVariable) {
  FIT_POINTS f;
  f.normalise = true;
  f.init_fit_points(6, rows_of({{0, 10}, {1, 20}, {2, 30}, {3, 40}, {4, 50}}),
                    array_of({2, 3, 4, 5, 6}));
  EXPECT_EQ(f.value_min, 2.0);
  EXPECT_EQ(f.value_max, 6.0);
  EXPECT_EQ(to_vector(f.values), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
  EXPECT_EQ(f.variable_bounds(1, 1), 0.0);
  EXPECT_EQ(f.variable_bounds(1, 2), 4.0);
  EXPECT_EQ(f.variable_bounds(2, 1), 10.0);
  EXPECT_EQ(f.variable_bounds(2, 2), 50.0);
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(f.points(i, 1), (i - 1) / 4.0);
    EXPECT_EQ(f.points(i, 2), (i - 1) / 4.0);
  }
  // A constant variable maps to 0 rather than to 0/0.
  f.init_fit_points(1, rows_of({{7}, {7}}), array_of({1, 2}));
  EXPECT_EQ(f.points(1, 1), 0.0);
  EXPECT_EQ(f.points(2, 1), 0.0);
}

TEST(FitPoints, DerivativeFunctions) {
  EXPECT_EQ(compute_power_law_derivative(0.0, 2.0), 0.0);
  EXPECT_TRUE(test::close(compute_power_law_derivative(2.0, 3.0), 8.0 * std::log(2.0), 0.0, 1e-15));
  EXPECT_EQ(compute_offset_power_law_derivative(0.0, 2.0, 5.0), 0.0);
  EXPECT_TRUE(test::close(compute_offset_power_law_derivative(2.0, 3.0, 0.5), -4.0 * std::log(2.0),
                          0.0, 1e-15));
  // 2x^3 - x^2 + 4x + 7: derivative 6x^2 - 2x + 4, 24 at x = 2.
  EXPECT_EQ(compute_polynomial_derivative(2.0, std::vector<double>{2, -1, 4, 7}), 24.0);
  EXPECT_EQ(compute_polynomial_derivative(2.0, std::vector<double>{7}), 0.0);
  // Law 7 at (x1, x2) = (2, 3) with A = x1^2 + 2x1 + 3 = 11, B = 2x2^2 + x2 + 1 = 22.
  const std::vector<double> p = {1, 2, 3, 2, 1, 1};
  const std::vector<double> expected = {4 * 22, 2 * 22, 22, 9 * 11, 3 * 11, 11, 0};
  for (int32_t k = 1; k <= 7; ++k) {
    EXPECT_EQ(compute_quadratic_product_derivative(2, 3, p, k), expected[k - 1]) << k;
  }
  const std::vector<double> bq = {4, 2, 9, 3, 36, 12, 18, 6, 1, 0};
  for (int32_t k = 1; k <= 10; ++k) EXPECT_EQ(compute_biquadratic_basis_term(2, 3, k), bq[k - 1]);
  const std::vector<double> qs = {4, 2, 9, 3, 1, 0};
  for (int32_t k = 1; k <= 6; ++k) EXPECT_EQ(compute_quadratic_sum_basis_term(2, 3, k), qs[k - 1]);
}

TEST(FitPoints, JacobianOfTheExponentIsZeroAtTheOrigin) {
  for (int32_t kind : {4, 11}) {
    FIT_POINTS f;
    Array1<double> p = array_of(kind == 4 ? std::vector<double>{2} : std::vector<double>{2, 3, 1});
    f.init_fit_points(kind, rows_of({{0}, {2}}), array_of({0, 0}), std::nullopt, &p);
    f.assemble_fit_jacobian();
    EXPECT_EQ(f.jacobian(1, 1), 0.0) << kind;
    const double at2 = (kind == 4 ? 1.0 : -3.0) * 4.0 * std::log(2.0);
    EXPECT_TRUE(test::close(f.jacobian(2, 1), at2, 0.0, 1e-15)) << kind;
  }
}

// ---- The fit -------------------------------------------------------------------------------

struct FitCase {
  std::string name;
  int32_t kind;
  std::vector<std::vector<double>> points;
  // The law as the test writes it: (output 1, output 2) at a point.
  std::function<std::pair<double, double>(const std::vector<double>&)> law;
  std::vector<double> expected;  // fitted parameters
  std::vector<double> start;     // empty: the default start (ones)
  std::optional<double> stationary = std::nullopt;
  double tolerance = 1e-9;
};

std::vector<std::vector<double>> line(double a, double b, int n) {
  std::vector<std::vector<double>> pts;
  for (int i = 0; i < n; ++i) pts.push_back({a + (b - a) * i / (n - 1)});
  return pts;
}

std::vector<std::vector<double>> grid(int dims, const std::vector<double>& levels) {
  std::vector<std::vector<double>> pts = {{}};
  for (int d = 0; d < dims; ++d) {
    std::vector<std::vector<double>> next;
    for (const auto& p : pts) {
      for (double l : levels) {
        auto q = p;
        q.push_back(l);
        next.push_back(q);
      }
    }
    pts = next;
  }
  return pts;
}

TEST(FitPoints, LawsAreRecoveredFromNoiseFreeData) {
  using P = std::vector<double>;
  const std::vector<FitCase> cases = {
      {"1 quadratic",
       1,
       line(-2, 3, 6),
       [](const P& x) { return std::make_pair(2 * x[0] * x[0] - 3 * x[0] + 1, 0.0); },
       {2, -3, 1},
       {}},
      {"2 quadratic pair",
       2,
       line(-1, 2, 5),
       [](const P& x) {
         return std::make_pair(x[0] * x[0] + 2 * x[0] + 3, -x[0] * x[0] + 0.5 * x[0] + 4);
       },
       {1, 2, 3, -1, 0.5, 4},
       {}},
      {"3 cubic pair",
       3,
       line(-1, 2, 6),
       [](const P& x) {
         const double t = x[0];
         return std::make_pair(0.5 * t * t * t - t * t + 2 * t + 3, t * t * t - 2 * t + 1);
       },
       {0.5, -1, 2, 3, 1, 0, -2, 1},
       {}},
      {"4 power law",
       4,
       line(0.5, 3, 8),
       [](const P& x) { return std::make_pair(std::pow(x[0], 1.7), 0.0); },
       {1.7},
       {}},
      {"4 power law from a far start (step halving)",
       4,
       line(1, 4, 4),
       [](const P& x) { return std::make_pair(std::pow(x[0], 1.7), 0.0); },
       {1.7},
       {1.0}},
      {"5 biquadratic",
       5,
       grid(2, {-1, 0, 1.5, 2}),
       [](const P& x) {
         const double a = x[0], b = x[1];
         return std::make_pair(1 * a * a + 2 * a - 1 * b * b + 0.5 * b + 3 * a * a * b * b -
                                   a * a * b + 0.25 * a * b * b + 4 * a * b - 2,
                               0.0);
       },
       {1, 2, -1, 0.5, 3, -1, 0.25, 4, -2},
       {}},
      {"6 quadratic sum",
       6,
       grid(2, {-1, 0, 2}),
       [](const P& x) {
         return std::make_pair(3 * x[0] * x[0] - x[0] + 0.5 * x[1] * x[1] + 2 * x[1] - 4, 0.0);
       },
       {3, -1, 0.5, 2, -4},
       {}},
      {"8 hermite order 2",
       8,
       grid(2, {-1.5, 0, 0.7, 2}),
       [](const P& x) {
         const double a = x[0], b = x[1];
         return std::make_pair(1 + 2 * a - b + 0.5 * (a * a - 1) + 3 * (b * b - 1) - 0.25 * a * b,
                               0.0);
       },
       {1, 2, -1, 0.5, 3, -0.25},
       {}},
      {"9 hermite order 3",
       9,
       grid(3, {-1.5, -0.2, 0.7, 2}),
       [](const P& x) {
         std::vector<double> b(20);
         compute_hermite_chaos_basis(b, 3, x, 3);
         double f = 0.0;
         for (int k = 0; k < 20; ++k) f += (k % 3 - 1 + 0.1 * k) * b[k];
         return std::make_pair(f, 0.0);
       },
       [] {
         P e(20);
         for (int k = 0; k < 20; ++k) e[k] = k % 3 - 1 + 0.1 * k;
         return e;
       }(),
       {}},
      {"10 negated plane",
       10,
       grid(2, {0, 1, 3}),
       [](const P& x) { return std::make_pair(-(2 * x[0] - 3 * x[1] + 0.5), 0.0); },
       {2, -3, 0.5},
       {}},
      {"11 offset power law",
       11,
       line(0.5, 4, 8),
       [](const P& x) { return std::make_pair(10 - 2 * std::pow(x[0], 1.5), 0.0); },
       {1.5, 2, 10},
       {1.2, 1.5, 9}},
      {"11 through exactly three points",
       11,
       {{1}, {2}, {3}},
       [](const P& x) { return std::make_pair(50 - 0.8 * std::pow(x[0], 2.2), 0.0); },
       {2.2, 0.8, 50},
       {2, 1, 45}},
      {"-2 polynomial pair",
       -2,
       line(-2, 2, 5),
       [](const P& x) {
         return std::make_pair(x[0] * x[0] + 2 * x[0] + 3, 4 * x[0] * x[0] + 5 * x[0] + 6);
       },
       {1, 2, 3, 4, 5, 6},
       {}},
      {"-103 stationary pair",
       -103,
       line(-1, 3, 6),
       [](const P& x) {
         // f2 = x^3 - 2x^2 + B3 x + 7 with zero slope at z = 2: B3 = -(3*4 - 2*2*2) = -4.
         const double t = x[0];
         return std::make_pair(t * t * t - t + 2, t * t * t - 2 * t * t - 4 * t + 7);
       },
       {1, 0, -1, 2, 1, -2, -4, 7},
       {},
       2.0},
  };
  for (const FitCase& c : cases) {
    FIT_POINTS f;
    const Array2<double> pts = rows_of(c.points);
    const int n = static_cast<int>(c.points.size());
    const bool paired = c.kind == 2 || c.kind == 3 || c.kind < 0;
    Array1<double> v(paired ? 2 * n : n);
    for (int i = 0; i < n; ++i) {
      const auto [f1, f2] = c.law(c.points[i]);
      v(i + 1) = f1;
      if (paired) v(n + i + 1) = f2;
    }
    Array1<double> start = array_of(c.start);
    f.fit_model_to_points(c.kind, pts, v, false, c.stationary, c.start.empty() ? nullptr : &start);
    EXPECT_GE(f.iteration_count, 1) << c.name;
    EXPECT_LT(f.iteration_count, 200) << c.name;
    EXPECT_TRUE(test::all_close(f.params, c.expected, c.tolerance, c.tolerance)) << c.name;
    // The fitted law at a data point gives the data.
    Array1<double> x0 = array_of(c.points[1]);
    const auto [g1, g2] = f.evaluate_fit_at_point(x0);
    EXPECT_TRUE(test::close(g1, v(2), 1e-8, 1e-9)) << c.name;
    EXPECT_TRUE(test::close(g2, paired ? v(n + 2) : 0.0, 1e-8, 1e-9)) << c.name;
  }
}

TEST(FitPoints, PowerLawFromAFarStartNeedsAShorterStep) {
  // The case above must halve its first step: from p = 1 the full Gauss-Newton step (to
  // about 2.14) raises the sum of squares of x^1.7 - x^p over x = 1 .. 4 from 56.6 to 95.0.
  const std::vector<double> x = {1, 2, 3, 4};
  const auto sum = [&](double p) {
    double s = 0;
    for (double t : x) s += std::pow(std::pow(t, 1.7) - std::pow(t, p), 2);
    return s;
  };
  double jtj = 0, jtr = 0;
  for (double t : x) {
    const double j = t * std::log(t);
    jtj += j * j;
    jtr += j * (std::pow(t, 1.7) - t);
  }
  EXPECT_GT(sum(1.0 + jtr / jtj), sum(1.0));
}

TEST(FitPoints, ProductLawFitsTheData) {
  // Law 7 is defined up to a factor between its two quadratics: the fitted law, not its
  // parameters, is unique.
  const auto law = [](double a, double b) { return (a * a + 0.5 * a + 2) * (0.3 * b * b - b + 4); };
  const auto pts = grid(2, {-1, 0, 1, 2.5});
  Array1<double> v(static_cast<int64_t>(pts.size()));
  for (size_t i = 0; i < pts.size(); ++i)
    v(static_cast<int64_t>(i) + 1) = law(pts[i][0], pts[i][1]);
  FIT_POINTS f;
  Array1<double> start = array_of({1.2, 0.4, 2.2, 0.25, -0.9, 3.6});
  f.fit_model_to_points(7, rows_of(pts), v, false, std::nullopt, &start);
  for (const auto& q : std::vector<std::vector<double>>{{-1, 0}, {0.5, 1.5}, {2, 3}}) {
    const auto [g, z] = f.evaluate_fit_at_point(array_of(q));
    EXPECT_TRUE(test::close(g, law(q[0], q[1]), 1e-7, 1e-8));
    EXPECT_EQ(z, 0.0);
  }
}

TEST(FitPoints, ConfidenceBandGivesTheFittedLawAtEachAbscissaRow) {
  // Law 6 over two variables, fitted to noise-free data: the band is the law itself, row by
  // row, whatever the rows' order; a single row gives a single value.
  const auto law = [](double a, double b) { return 2 * a * a - a + 0.5 * b * b + 3 * b - 7; };
  const auto pts = grid(2, {-2, -0.5, 1, 3});
  Array1<double> v(static_cast<int64_t>(pts.size()));
  for (size_t i = 0; i < pts.size(); ++i)
    v(static_cast<int64_t>(i) + 1) = law(pts[i][0], pts[i][1]);
  FIT_POINTS f;
  f.fit_model_to_points(6, rows_of(pts), v, false);
  const std::vector<std::vector<double>> at = {{4, -3}, {0, 0}, {-1.5, 2.5}};
  Array1<double> band = array_of({99, 99, 99, 99, 99});
  compute_fit_confidence_band(band, f, rows_of(at));
  ASSERT_EQ(band.size(), 3);
  for (size_t r = 0; r < at.size(); ++r) {
    EXPECT_TRUE(
        test::close(band(static_cast<int64_t>(r) + 1), law(at[r][0], at[r][1]), 1e-9, 1e-10))
        << r;
  }
  Array1<double> one;
  compute_fit_confidence_band(one, f, rows_of({{-1.5, 2.5}}));
  ASSERT_EQ(one.size(), 1);
  EXPECT_TRUE(test::close(one(1), law(-1.5, 2.5), 1e-9, 1e-10));
}

TEST(FitPoints, NormalisedFitReturnsDataUnits) {
  // y = 3x^2 - 2x + 100 over x in [10, 20]: still a quadratic in the scaled abscissa.
  const auto law = [](double x) { return 3 * x * x - 2 * x + 100; };
  const auto pts = line(10, 20, 7);
  Array1<double> v(7);
  for (int i = 0; i < 7; ++i) v(i + 1) = law(pts[i][0]);
  FIT_POINTS f;
  f.fit_model_to_points(1, rows_of(pts), v, true);
  EXPECT_TRUE(f.normalise);
  for (double x : {10.0, 12.5, 20.0, 25.0}) {
    const auto [g1, g2] = f.evaluate_fit_at_point(array_of({x}));
    EXPECT_TRUE(test::close(g1, law(x), 1e-9, 1e-11)) << x;
    // The second output of a one-output law comes back as value_min.
    EXPECT_EQ(g2, f.value_min);
  }
  // At the lower bound the law is evaluated at 0: the constant, scaled back.
  const auto [low, unused] = f.evaluate_fit_at_point(array_of({10}));
  EXPECT_TRUE(
      test::close(low, f.params(3) * (f.value_max - f.value_min) + f.value_min, 0.0, 1e-15));
}

TEST(FitPoints, IterationControl) {
  const auto pts = rows_of(line(0, 3, 4));
  Array1<double> v(4);
  for (int i = 1; i <= 4; ++i) v(i) = (i - 1.0) * (i - 1.0) + (i - 1.0) + 2.0;  // (1, 1, 2)
  struct Case {
    const char* name;
    std::optional<double> step;
    std::optional<double> change;
    int32_t iterations;
    std::vector<double> params;
  };
  const std::vector<Case> cases = {
      // From the ones the exact step is (0, 0, 1): its measure is 1, within tol_change of
      // the start value 1.0, so the fit ends after one iteration.
      {"first step measured against 1", std::nullopt, std::nullopt, 1, {1, 1, 2}},
      {"step tolerance of 1: no iteration", 1.0, std::nullopt, 0, {1, 1, 1}},
      {"change tolerance of 2: no iteration", std::nullopt, 2.0, 0, {1, 1, 1}},
      {"negative tolerances run to the limit", -1.0, -1.0, 200, {1, 1, 2}},
  };
  for (const Case& c : cases) {
    FIT_POINTS f;
    ConsoleCapture cap;
    f.fit_model_to_points(1, pts, v, false, std::nullopt, nullptr, c.step, c.change);
    EXPECT_EQ(f.iteration_count, c.iterations) << c.name;
    EXPECT_TRUE(test::all_close(f.params, c.params, 1e-12, 0.0)) << c.name;
    EXPECT_EQ(cap.text(), "") << c.name;
  }
}

TEST(FitPoints, SingularSystemIsReportedAndTheFitGoesOn) {
  // Law 11 with every x = 0: the columns of the exponent and of the factor are zero.
  FIT_POINTS f;
  ConsoleCapture cap;
  f.fit_model_to_points(11, rows_of({{0}, {0}, {0}, {0}}), array_of({5, 5, 5, 5}), false);
  EXPECT_EQ(cap.text(),
            "           1 attention, mauvais calage !\n"
            "           1 attention, mauvais calage !\n");
  EXPECT_EQ(f.iteration_count, 2);
  EXPECT_EQ(to_vector(f.params), (std::vector<double>{1, 1, 1}));
}

TEST(FitPoints, FailedStepSearchReturnsTheParametersOfBeforeTheIteration) {
  // Law 4 from p = 0 with a point at x = 0: 0^0 = 1, but every step towards the negative
  // exponent the other point asks for makes 0^p infinite, down to the 34th halving.
  FIT_POINTS f;
  Array1<double> start = array_of({0.0});
  ConsoleCapture cap;
  f.fit_model_to_points(4, rows_of({{0}, {2}}), array_of({0, 0.25}), false, std::nullopt, &start);
  EXPECT_EQ(cap.text(),
            " Module Fitting : Incapable de trouver une meilleure solution (alpha<= 1E-10) !!\n"
            " ==> Sortie forcee ... \n");
  EXPECT_EQ(f.iteration_count, 0);
  EXPECT_EQ(f.params(1), 0.0);
}

}  // namespace
}  // namespace nolt
