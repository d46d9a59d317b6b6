#include "hydrology/deconvolution/dense_matrices.hpp"

#include <gtest/gtest.h>
#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "hydrology/hydrographs/unit_hydrograph.hpp"
#include "test_support.hpp"

extern "C" {
void dgemm_(const char* ta, const char* tb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
            const double* beta, double* c, const int* ldc);
void dgemv_(const char* t, const int* m, const int* n, const double* alpha, const double* a,
            const int* lda, const double* x, const int* incx, const double* beta, double* y,
            const int* incy);
}

namespace nolt {
namespace {

Array2<double> matrix_of(const std::vector<std::vector<double>>& rows) {
  Array2<double> m(static_cast<int64_t>(rows.size()), static_cast<int64_t>(rows[0].size()));
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[0].size(); ++c) m(r + 1, c + 1) = rows[r][c];
  }
  return m;
}

std::vector<double> all(const Array2<double>& m) { return {m.begin(), m.end()}; }
std::vector<double> all(const Array1<double>& v) { return {v.begin(), v.end()}; }

// The lower-triangular convolution matrix of a unit hydrograph over n steps.
Array2<double> convolution_matrix(const UNIT_HYDROGRAPH& uh, int32_t n) {
  Array2<double> h(n, n);
  h.fill(0.0);
  for (int32_t c = 1; c <= n; ++c) {
    for (int32_t k = 1; k <= uh.nb_ordinates && c + k - 1 <= n; ++k) h(c + k - 1, c) = uh.ordinates(k);
  }
  return h;
}

// Dt W D computed entry by entry from an operator (W the identity when w is empty).
Array2<double> dt_w_d(const Array2<double>& d, int32_t n, const std::vector<double>& w = {}) {
  Array2<double> r(n, n);
  r.fill(0.0);
  for (int32_t i = 1; i <= n; ++i) {
    for (int32_t j = 1; j <= n; ++j) {
      for (int64_t k = 1; k <= d.size(1); ++k) {
        r(i, j) += (w.empty() ? 1.0 : w[static_cast<size_t>(k - 1)]) * d(k, i) * d(k, j);
      }
    }
  }
  return r;
}

TEST(DeconvolutionMatrices, SmallCasesOfTheProducts) {
  const double a = 2, b = 3, d = 5;
  Array2<double> m = matrix_of({{a, 7}, {b, d}});
  Array1<double> v(2);
  v(1) = 11;
  v(2) = 13;
  Array1<double> result(2);
  multiply_upper_triangular_matrix_vector(result, m, v, 2);
  EXPECT_EQ(all(result), (std::vector<double>{a * 11 + b * 13, d * 13}));

  const Array2<double> h = matrix_of({{0.5, 0, 0}, {0.5, 0.5, 0}, {0, 0.5, 0.5}});
  Array2<double> normal;
  multiply_square_matrices_by_profile(normal, h, 3);
  EXPECT_EQ(all(normal), all(matrix_of({{0.5, 0.25, 0}, {0, 0.5, 0.25}, {0, 0, 0.25}})));
  Array1<int32_t> profiles;
  find_column_profiles(profiles, h, 3);
  EXPECT_EQ(std::vector<int32_t>(profiles.begin(), profiles.end()), (std::vector<int32_t>{2, 3, 3}));
  // A column without any non-zero entry has no rows.
  find_column_profiles(profiles, matrix_of({{1, 0, 0}, {1, 0, 0}, {0, 0, 1}}), 3);
  EXPECT_EQ(std::vector<int32_t>(profiles.begin(), profiles.end()), (std::vector<int32_t>{2, 0, 3}));
}

TEST(DeconvolutionMatrices, ProfileProductsEqualBlasOnConvolutionMatrices) {
  constexpr int n = 48;
  UNIT_HYDROGRAPH gamma;
  gamma.uh_type = 1;
  gamma.shape_parameter = 3.5;
  gamma.time_parameter = 6;
  gamma.time_step = 3600;
  gamma.compute_unit_hydrograph();
  UNIT_HYDROGRAPH routing;
  routing.uh_type = 6;
  routing.shape_parameter = 2.5;
  routing.time_parameter = 7.3 * 3600;
  routing.time_step = 3600;
  routing.nb_ordinates = 15;
  routing.compute_unit_hydrograph();
  for (const UNIT_HYDROGRAPH* uh : {&gamma, &routing}) {
    ASSERT_GT(uh->nb_ordinates, 10);
    const Array2<double> h = convolution_matrix(*uh, n);
    Array2<double> normal;
    multiply_square_matrices_by_profile(normal, h, n);
    Array2<double> reference(n, n);
    const double one = 1, zero = 0;
    dgemm_("T", "N", &n, &n, &n, &one, h.data(), &n, h.data(), &n, &zero, reference.data(), &n);
    for (int j = 1; j <= n; ++j) {
      for (int i = 1; i <= n; ++i) {
        const double expected = i <= j ? reference(i, j) : 0.0;
        ASSERT_TRUE(test::close(normal(i, j), expected, 1e-300, 1e-13)) << i << ", " << j;
      }
    }
    Array1<double> q(n);
    for (int i = 1; i <= n; ++i) q(i) = std::sin(0.3 * i) + 1.5;
    Array1<double> htq(n);
    multiply_upper_triangular_matrix_vector(htq, h, q, n);
    Array1<double> expected(n);
    const int inc = 1;
    dgemv_("T", &n, &n, &one, h.data(), &n, q.data(), &inc, &zero, expected.data(), &inc);
    EXPECT_TRUE(test::all_close(all(htq), all(expected), 1e-300, 1e-13));
  }
}

// Unit hydrographs of travel-time classes may have an empty class, a zero ordinate before the
// last one: the columns of the convolution matrix then hold zeros inside their run, and the
// normal matrix must still be the whole HtH (so must it for a lag before the first ordinate).
// The reference is the plain product over all rows; every term it has beyond the profile
// product's is an exact zero, so the two are equal.
TEST(DeconvolutionMatrices, ZeroOrdinatesInsideTheUnitHydrographKeepEveryTerm) {
  struct Case {
    std::vector<double> ordinates;
    int32_t n;
  };
  const std::vector<Case> cases = {
      {{0.2, 0, 0.5, 0.3}, 12},     {{0.2, 0.5, 0, 0.3}, 12},  {{0.2, 0.5, 0, 0.3}, 5},
      {{0.2, 0, 0, 0.5, 0.3}, 11},  {{0.4, 0, 0.3, 0, 0.3}, 9}, {{0.1, 0.6, 0, 0, 0, 0.3}, 4},
      {{0, 0.6, 0, 0.4}, 10},       {{0.5, 0, 0, 0, 0, 0, 0.5}, 8},
      // A pure lag: one ordinate, below the previous column's last row.
      {{0, 0, 1}, 7}};
  for (const Case& k : cases) {
    const int32_t n = k.n;
    std::string what = "n " + std::to_string(n) + ", ordinates";
    for (const double o : k.ordinates) what += " " + std::to_string(o);
    Array2<double> h(n, n);
    h.fill(0.0);
    for (int32_t c = 1; c <= n; ++c) {
      for (size_t i = 0; i < k.ordinates.size() && c + static_cast<int32_t>(i) <= n; ++i) {
        h(c + static_cast<int32_t>(i), c) = k.ordinates[i];
      }
    }
    Array1<double> q(n);
    for (int32_t i = 1; i <= n; ++i) q(i) = 1.0 + 0.1 * i;
    Array2<double> normal;
    multiply_square_matrices_by_profile(normal, h, n);
    Array1<double> htq(n);
    multiply_upper_triangular_matrix_vector(htq, h, q, n);
    Array1<int32_t> profiles;
    find_column_profiles(profiles, h, n);
    for (int32_t j = 1; j <= n; ++j) {
      int32_t last = 0;
      double b = 0.0;
      for (int32_t r = 1; r <= n; ++r) {
        if (h(r, j) != 0.0) last = r;
        b += h(r, j) * q(r);
      }
      EXPECT_EQ(profiles(j), last) << what << ", column " << j;
      EXPECT_EQ(htq(j), b) << what << ", column " << j;
      for (int32_t i = 1; i <= n; ++i) {
        double t = 0.0;
        for (int32_t r = 1; r <= n; ++r) t += h(r, i) * h(r, j);
        EXPECT_EQ(normal(i, j), i <= j ? t : 0.0) << what << " (" << i << ", " << j << ")";
      }
    }
  }
  // A column whose entries all lie below the previous column's last row.
  Array1<int32_t> profiles;
  find_column_profiles(profiles, matrix_of({{1, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 1, 1}}),
                       4);
  EXPECT_EQ(std::vector<int32_t>(profiles.begin(), profiles.end()),
            (std::vector<int32_t>{2, 4, 4, 4}));
}

// (HtH + lambda R) p = Ht q for q = H p, solved by Cholesky on the upper triangle.
std::vector<double> deconvolved(const UNIT_HYDROGRAPH& uh, const std::vector<double>& rain,
                                int32_t code, double lambda) {
  const auto n = static_cast<int32_t>(rain.size());
  const Array2<double> h = convolution_matrix(uh, n);
  Array1<double> p(n);
  for (int32_t i = 1; i <= n; ++i) p(i) = rain[static_cast<size_t>(i - 1)];
  Array1<double> q(n);
  q.fill(0.0);
  for (int32_t c = 1; c <= n; ++c) {
    for (int32_t r = 1; r <= n; ++r) q(r) += h(r, c) * p(c);
  }
  Array2<double> normal;
  multiply_square_matrices_by_profile(normal, h, n);
  Array2<double> system;
  add_regularisation_to_normal_matrix(system, normal, n, lambda, code);
  Array1<double> rhs(n);
  multiply_upper_triangular_matrix_vector(rhs, h, q, n);
  EXPECT_EQ(LAPACKE_dposv(LAPACK_COL_MAJOR, 'U', n, 1, system.data(), n, rhs.data(), n), 0);
  return all(rhs);
}

TEST(DeconvolutionMatrices, NormalEquationsRecoverTheRainOfAConvolvedHydrograph) {
  UNIT_HYDROGRAPH uh;
  uh.uh_type = 4;
  uh.delay_counts = Array1<int32_t>(3);
  uh.delay_counts(1) = 6;
  uh.delay_counts(2) = 3;
  uh.delay_counts(3) = 1;
  uh.compute_unit_hydrograph();
  ASSERT_EQ(uh.nb_ordinates, 3);
  std::vector<double> rain;
  for (int i = 1; i <= 60; ++i) rain.push_back(i % 7 == 0 ? 0.0 : 1.0 + (i * 37 % 11));
  EXPECT_TRUE(test::all_close(deconvolved(uh, rain, 1, 1e-12), rain, 1e-8, 0));

  std::vector<double> smooth;
  for (int i = 1; i <= 60; ++i) smooth.push_back(5.0 + 4.0 * std::sin(i / 6.0));
  EXPECT_TRUE(test::all_close(deconvolved(uh, smooth, 2, 1e-6), smooth, 1e-4, 0));

  // A travel-time class without any cell: the third ordinate is 0.
  const std::vector<double> ordinates = {0.6, 0.3, 0.0, 0.1};
  UNIT_HYDROGRAPH gap;
  gap.nb_ordinates = 4;
  gap.ordinates = Array1<double>(4);
  std::copy(ordinates.begin(), ordinates.end(), gap.ordinates.begin());
  EXPECT_TRUE(test::all_close(deconvolved(gap, rain, 1, 1e-12), rain, 1e-8, 0));
}

TEST(DeconvolutionMatrices, RegularisationTermsAreThoseOfTheDifferenceOperators) {
  for (const int32_t code : {1, 2, 3}) {
    for (const int32_t n : {1, 2, 3, 4, 5, 9}) {
      Array2<double> d;
      build_difference_operator(n, code, d);
      ASSERT_EQ(d.size(1), std::max(n - code + 1, 0)) << code << " " << n;
      const Array2<double> expected = dt_w_d(d, n);
      Array2<double> r;
      build_regularisation_matrix(n, code, r);
      EXPECT_EQ(all(r), all(expected)) << code << " " << n;
      build_regularisation_matrix_with_spare_argument(n, code, 77, r);
      EXPECT_EQ(all(r), all(expected)) << code << " " << n;

      // On A (not symmetric) only the diagonal and the upper triangle change, each entry from
      // its own position of A.
      Array2<double> a(n, n);
      for (int32_t j = 1; j <= n; ++j) {
        for (int32_t i = 1; i <= n; ++i) a(i, j) = 10.0 * i + j;
      }
      Array2<double> result;
      add_regularisation_to_normal_matrix(result, a, n, 0.5, code);
      for (int32_t j = 1; j <= n; ++j) {
        for (int32_t i = 1; i <= n; ++i) {
          EXPECT_EQ(result(i, j), a(i, j) + (i <= j ? 0.5 * expected(i, j) : 0.0))
              << code << " " << n << " (" << i << ", " << j << ")";
        }
      }
    }
  }
  Array2<double> d;
  build_difference_operator(3, 2, d);
  EXPECT_EQ(all(d), all(matrix_of({{-1, 1, 0}, {0, -1, 1}})));
  Array2<double> r;
  build_regularisation_matrix(3, 2, r);
  EXPECT_EQ(all(r), all(matrix_of({{1, -1, 0}, {-1, 2, -1}, {0, -1, 1}})));
  build_regularisation_matrix(5, 3, r);
  EXPECT_EQ(all(r), all(matrix_of({{1, -2, 1, 0, 0},
                                   {-2, 5, -4, 1, 0},
                                   {1, -4, 6, -4, 1},
                                   {0, 1, -4, 5, -2},
                                   {0, 0, 1, -2, 1}})));
  // Another code: no operator, no terms.
  build_difference_operator(3, 4, d);
  EXPECT_FALSE(d.is_allocated());
  build_regularisation_matrix(3, 4, r);
  EXPECT_EQ(all(r), std::vector<double>(9, 0.0));
  const Array2<double> a = matrix_of({{1, 2}, {3, 4}});
  Array2<double> result;
  add_regularisation_to_normal_matrix(result, a, 2, 1.0, 0);
  EXPECT_EQ(all(result), all(a));
}

TEST(DeconvolutionMatrices, WeightedDifferencesAreDtWD) {
  const int32_t n = 5;
  const std::vector<double> w = {1, 2, 3, 4};
  Array1<double> weights(4);
  for (int i = 1; i <= 4; ++i) weights(i) = w[static_cast<size_t>(i - 1)];
  Array2<double> d;
  build_difference_operator(n, 2, d);
  const Array2<double> expected = dt_w_d(d, n, w);
  Array2<double> a(n, n);
  a.fill(1.0);
  Array2<double> result;
  add_weighted_difference_regularisation(result, a, n, 2.0, weights);
  for (int32_t j = 1; j <= n; ++j) {
    for (int32_t i = 1; i <= n; ++i) {
      EXPECT_EQ(result(i, j), 1.0 + (i <= j ? 2.0 * expected(i, j) : 0.0)) << i << ", " << j;
    }
  }
}

// Each changed entry is A plus lambda times its whole term, added once: with values that do not
// add exactly, adding the term piece by piece (lambda + 4 lambda + lambda on a diagonal of
// second differences, lambda w(i - 1) then lambda w(i)) rounds differently.
TEST(DeconvolutionMatrices, EachEntryTakesLambdaTimesItsWholeTerm) {
  const int32_t n = 6;
  const double lambda = 0.1;
  Array2<double> a(n, n);
  a.fill(0.3);
  struct Case {
    int32_t code;
  };
  for (const Case c : {Case{1}, Case{2}, Case{3}}) {
    Array2<double> d;
    build_difference_operator(n, c.code, d);
    const Array2<double> term = dt_w_d(d, n);
    Array2<double> result;
    add_regularisation_to_normal_matrix(result, a, n, lambda, c.code);
    for (int32_t j = 1; j <= n; ++j) {
      for (int32_t i = 1; i <= j; ++i) {
        const double expected = term(i, j) == 0.0 ? 0.3 : 0.3 + lambda * term(i, j);
        EXPECT_EQ(result(i, j), expected) << c.code << " (" << i << ", " << j << ")";
      }
    }
  }
  const std::vector<double> w = {0.3, 0.7, 1.1, 0.2, 1.3};
  Array1<double> weights(n - 1);
  for (int32_t i = 1; i <= n - 1; ++i) weights(i) = w[static_cast<size_t>(i - 1)];
  Array2<double> result;
  add_weighted_difference_regularisation(result, a, n, lambda, weights);
  EXPECT_EQ(result(1, 1), 0.3 + lambda * w[0]);
  EXPECT_EQ(result(n, n), 0.3 + lambda * w[4]);
  for (int32_t i = 2; i <= n - 1; ++i) {
    EXPECT_EQ(result(i, i), 0.3 + lambda * (w[static_cast<size_t>(i - 2)] + w[static_cast<size_t>(i - 1)]))
        << i;
  }
  for (int32_t i = 1; i <= n - 1; ++i) {
    EXPECT_EQ(result(i, i + 1), 0.3 - lambda * w[static_cast<size_t>(i - 1)]) << i;
    EXPECT_EQ(result(i + 1, i), 0.3) << i;
  }
}

TEST(DeconvolutionMatrices, DenseSolveUsesTheMatrixOnceAndReportsASingularOne) {
  DENSE_MATRIX m;
  allocate_dense_matrix(m, 2, 2);
  m.values(1, 1) = 2;
  m.values(1, 2) = 1;
  m.values(2, 1) = 1;
  m.values(2, 2) = 3;
  Array1<double> b(2);
  b(1) = 3;
  b(2) = 5;
  Array1<double> x;
  solve_dense_matrix_system(m, x, b);
  EXPECT_TRUE(test::all_close(all(x), std::vector<double>{0.8, 1.4}, 1e-15, 1e-14));
  EXPECT_EQ(all(m.values), std::vector<double>(4, 0.0));

  // Rows 1..nb_rows of a larger storage are solved; every entry is zeroed.
  allocate_dense_matrix(m, 3, 3);
  m.values.fill(9.0);
  m.nb_rows = m.nb_columns = 1;
  m.values(1, 1) = 4;
  solve_dense_matrix_system(m, x, b);
  EXPECT_EQ(x(1), 0.75);
  EXPECT_EQ(x(2), 5.0);
  EXPECT_EQ(all(m.values), std::vector<double>(9, 0.0));

  allocate_dense_matrix(m, 2, 2);
  m.values(1, 1) = 1;
  m.values(1, 2) = 2;
  m.values(2, 1) = 2;
  m.values(2, 2) = 4;
  ConsoleCapture capture;
  solve_dense_matrix_system(m, x, b);
  EXPECT_EQ(capture.text(),
            " WARNING : singular matrix in solve_dense_matrix_system, the solution is set to 0\n");
  EXPECT_EQ(all(x), std::vector<double>(2, 0.0));
  EXPECT_EQ(all(m.values), std::vector<double>(4, 0.0));

  Array1<double> unset;
  allocate_dense_matrix(m, 0, 0);
  solve_dense_matrix_system(m, x, unset);
  EXPECT_FALSE(x.is_allocated());
}

}  // namespace
}  // namespace nolt
