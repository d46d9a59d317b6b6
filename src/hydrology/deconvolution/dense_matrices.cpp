#include "hydrology/deconvolution/dense_matrices.hpp"

#include <lapacke.h>

#include <algorithm>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"

namespace nolt {
namespace {

// The non-zero entries of one row of the difference operator of the code, from its diagonal
// column on; empty for a code without operator.
std::vector<double> difference_stencil(int32_t code) {
  switch (code) {
    case 1: return {1.0};
    case 2: return {-1.0, 1.0};
    case 3: return {1.0, -2.0, 1.0};
    default: return {};
  }
}

// Adds scale DtD to `target`, D of the code over n columns: every row i of D holds the stencil
// at columns i.. i + width - 1. Each entry of DtD is first summed on its own (small integers,
// exact), then added once times the scale, so that an entry changes by scale times its term.
// With `upper_only` only entries on and above the diagonal change.
void add_difference_terms(Array2<double>& target, int32_t n, int32_t code, double scale,
                          bool upper_only) {
  const std::vector<double> s = difference_stencil(code);
  const auto width = static_cast<int32_t>(s.size());
  if (width == 0) return;
  for (int32_t r = 1; r <= n; ++r) {
    for (int32_t c = upper_only ? r : std::max(1, r - width + 1); c <= std::min(n, r + width - 1);
         ++c) {
      // Rows i of D that cover both columns r and c.
      double term = 0.0;
      for (int32_t i = std::max({1, r - width + 1, c - width + 1});
           i <= std::min({r, c, n - width + 1}); ++i) {
        term += s[static_cast<size_t>(r - i)] * s[static_cast<size_t>(c - i)];
      }
      if (term != 0.0) target(r, c) += scale * term;
    }
  }
}

void copy_matrix(Array2<double>& result, const Array2<double>& a, int32_t n) {
  result.allocate(n, n);
  for (int32_t c = 1; c <= n; ++c) {
    for (int32_t r = 1; r <= n; ++r) result(r, c) = a(r, c);
  }
}

}  // namespace

void allocate_dense_matrix(DENSE_MATRIX& matrix, int32_t rows, int32_t columns) {
  matrix.values.allocate(std::max(rows, 0), std::max(columns, 0));
  matrix.values.fill(0.0);
  matrix.nb_rows = rows;
  matrix.nb_columns = columns;
}

void solve_dense_matrix_system(DENSE_MATRIX& matrix, Array1<double>& x, const Array1<double>& b) {
  if (!b.is_allocated()) {
    x.deallocate();
  } else {
    x.allocate(b.size());
    std::copy(b.begin(), b.end(), x.begin());
  }
  const int32_t n = matrix.nb_rows;
  if (n > 0) {
    if (matrix.nb_columns != n || matrix.values.size(1) < n || matrix.values.size(2) < n ||
        x.size() < n) {
      stop("solve_dense_matrix_system: the matrix is not square or the right-hand side is short");
    }
    std::vector<lapack_int> pivots(static_cast<size_t>(n));
    const lapack_int status =
        LAPACKE_dgesv(LAPACK_COL_MAJOR, n, 1, matrix.values.data(),
                      static_cast<lapack_int>(matrix.values.size(1)), pivots.data(), x.data(), n);
    if (status != 0) {
      write_list() << "WARNING : singular matrix in solve_dense_matrix_system, the solution is"
                      " set to 0";
      x.fill(0.0);
    }
  }
  matrix.values.fill(0.0);
}

void find_column_profiles(Array1<int32_t>& profiles, const Array2<double>& m, int32_t n) {
  profiles.allocate(std::max(n, 0));
  // Each column is read from the bottom up to its last non-zero entry. A unit hydrograph with an
  // empty travel-time class has a zero ordinate inside its run, so a walk from the previous
  // column's last row could stop at that zero and cut the column short; with a single ordinate
  // that row is already above the column's run, and such a walk would lose the whole column.
  for (int32_t c = 1; c <= n; ++c) {
    // Rows n, n - 1, ... of column c lie before the bottom entry in memory.
    const double* bottom = &m(n, c);
    int32_t p = n;
    while (p > 0 && bottom[p - n] == 0.0) --p;
    profiles(c) = p;
  }
}

void multiply_upper_triangular_matrix_vector(Array1<double>& result, const Array2<double>& m,
                                             const Array1<double>& v, int32_t n) {
  if (n < 1) return;
  if (result.size() != n) result.allocate(n);
  result.fill(0.0);
  for (int32_t c = 1; c <= n; ++c) {
    double sum = 0.0;
    for (int32_t r = c; r <= n; ++r) sum += m(r, c) * v(r);
    result(c) = sum;
  }
}

void multiply_square_matrices_by_profile(Array2<double>& result, const Array2<double>& m,
                                         int32_t n) {
  result.allocate(std::max(n, 0), std::max(n, 0));
  result.fill(0.0);
  Array1<int32_t> profiles;
  find_column_profiles(profiles, m, n);
  for (int32_t j = 1; j <= n; ++j) {
    for (int32_t c = 1; c <= j; ++c) {
      double sum = 0.0;
      const int32_t last = std::min(profiles(c), profiles(j));
      for (int32_t r = c; r <= last; ++r) sum += m(r, c) * m(r, j);
      result(c, j) = sum;
    }
  }
}

void add_regularisation_to_normal_matrix(Array2<double>& result, const Array2<double>& a,
                                         int32_t n, double lambda, int32_t code) {
  // Every entry starts from its own place of A, (1, 2) too: the normal matrix holds only its
  // diagonal and upper triangle, so its lower partner (2, 1) is 0, and starting (1, 2) from it
  // would drop the first cross term of HtH under first differences.
  copy_matrix(result, a, n);
  add_difference_terms(result, n, code, lambda, true);
}

void add_weighted_difference_regularisation(Array2<double>& result, const Array2<double>& a,
                                            int32_t n, double lambda, const Array1<double>& w) {
  copy_matrix(result, a, n);
  if (n < 2) return;
  result(1, 1) += lambda * w(1);
  result(n, n) += lambda * w(n - 1);
  for (int32_t i = 2; i <= n - 1; ++i) result(i, i) += lambda * (w(i - 1) + w(i));
  for (int32_t i = 1; i <= n - 1; ++i) result(i, i + 1) -= lambda * w(i);
}

void build_difference_operator(int32_t n, int32_t code, Array2<double>& d) {
  d.deallocate();
  const std::vector<double> s = difference_stencil(code);
  if (s.empty()) return;
  const auto width = static_cast<int32_t>(s.size());
  const int32_t rows = std::max(n - width + 1, 0);
  d.allocate(rows, std::max(n, 0));
  d.fill(0.0);
  for (int32_t i = 1; i <= rows; ++i) {
    for (int32_t p = 0; p < width; ++p) d(i, i + p) = s[static_cast<size_t>(p)];
  }
}

void build_regularisation_matrix(int32_t n, int32_t code, Array2<double>& r) {
  // Exactly DtD: a single step has no first difference, so its matrix is 0, not 1.
  r.allocate(std::max(n, 0), std::max(n, 0));
  r.fill(0.0);
  add_difference_terms(r, n, code, 1.0, false);
}

void build_regularisation_matrix_with_spare_argument(int32_t n, int32_t code, int32_t,
                                                     Array2<double>& r) {
  build_regularisation_matrix(n, code, r);
}

}  // namespace nolt
