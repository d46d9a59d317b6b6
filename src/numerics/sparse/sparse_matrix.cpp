#include "numerics/sparse/sparse_matrix.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

#include "core/sorting/sorting.hpp"

namespace nolt {

namespace {

// Element (i, j) of an n-row column-major array, the array taken with leading dimension n.
template <class T>
T dense_at(const Array2<T>& A, int32_t n, int32_t i, int32_t j) {
  return A.data()[static_cast<int64_t>(j - 1) * n + (i - 1)];
}

template <class T>
int32_t count_above(const Array2<T>& A, int32_t n, int32_t m, T threshold) {
  int32_t count = 0;
  for (int32_t j = 1; j <= m; ++j) {
    for (int32_t i = 1; i <= n; ++i) {
      if (std::fabs(dense_at(A, n, i, j)) > threshold) ++count;
    }
  }
  return count;
}

template <class T>
void fill_from_dense(SPARSE_CSR_MATRIX_POS& s, Array1<T>& values, const Array2<T>& A, int32_t n,
                     int32_t m, T threshold, bool bordered) {
  const int32_t kept = count_above(A, n, m, threshold);
  const int32_t nnz = bordered ? kept + n + m : kept;
  s.nnz = nnz;
  s.n = n;
  values.allocate(nnz);
  s.columns.allocate(nnz);
  s.rows.allocate(bordered ? n + 2 : n + 1);
  int32_t next = 1;
  for (int32_t i = 1; i <= n; ++i) {
    s.rows(i) = next;
    for (int32_t j = 1; j <= m; ++j) {
      const T v = dense_at(A, n, i, j);
      if (std::fabs(v) > threshold) {
        s.columns(next) = j;
        values(next) = v;
        ++next;
      }
    }
    if (bordered) {
      s.columns(next) = m + 1;
      values(next) = T(1);
      ++next;
    }
  }
  s.rows(n + 1) = next;
  if (bordered) {
    for (int32_t j = 1; j <= m; ++j) {
      s.columns(next) = j;
      values(next) = T(1);
      ++next;
    }
    s.rows(n + 2) = nnz + 1;
  }
}

template <class T>
void sort_columns(SPARSE_CSR_MATRIX_POS& s, Array1<T>& values) {
  const int32_t len = s.nnz;
  if (!s.keep_permutation) {
    for (int32_t i = 1; i <= s.n; ++i) {
      const int32_t first = s.rows(i);
      const int32_t last = s.rows(i + 1) - 1;
      if constexpr (std::is_same_v<T, double>) {
        quicksort_integers_with_doubles(first, last, s.columns.data(), values.data(), len, len);
      } else {
        quicksort_integers_with_floats(first, last, s.columns.data(), values.data(), len, len);
      }
    }
    return;
  }
  if (!s.permutation.is_allocated()) {
    s.permutation.allocate(len);
    for (int32_t k = 1; k <= len; ++k) s.permutation(k) = k;
    for (int32_t i = 1; i <= s.n; ++i) {
      const int32_t first = s.rows(i);
      const int32_t last = s.rows(i + 1) - 1;
      if constexpr (std::is_same_v<T, double>) {
        quicksort_integers_with_integer_and_double(
            first, last, s.columns.data(), s.permutation.data(), values.data(), len, len, len);
      } else {
        quicksort_integers_with_integer_and_float(first, last, s.columns.data(),
                                                  s.permutation.data(), values.data(), len, len,
                                                  len);
      }
    }
    return;
  }
  // Same pattern refilled in the same order: gather through the recorded permutation.
  const int32_t l = static_cast<int32_t>(s.permutation.size());
  Array1<int32_t> new_columns(l);
  Array1<T> new_values(l);
  for (int32_t k = 1; k <= l; ++k) {
    new_columns(k) = s.columns(s.permutation(k));
    new_values(k) = values(s.permutation(k));
  }
  s.columns = std::move(new_columns);
  values = std::move(new_values);
}

template <class T>
int32_t largest(const Array1<int32_t>& a, int32_t count) {
  int32_t m = 0;
  for (int32_t k = 1; k <= count; ++k) m = std::max(m, a(k));
  return m;
}

template <class D, class V>
void expand_csr(const SPARSE_CSR_MATRIX_POS& s, const Array1<V>& values, Array2<D>& dense) {
  if (!dense.is_allocated()) dense.allocate(s.n, largest<V>(s.columns, s.nnz));
  dense.fill(D(0));
  for (int32_t i = 1; i <= s.n; ++i) {
    for (int32_t p = s.rows(i); p < s.rows(i + 1); ++p) {
      dense(i, s.columns(p)) = static_cast<D>(values(p));
    }
  }
}

template <class D, class V>
void expand_csc(const SPARSE_CSR_MATRIX_POS& s, const Array1<V>& values, Array2<D>& dense) {
  if (!dense.is_allocated()) dense.allocate(largest<V>(s.rows, s.nnz), s.n);
  dense.fill(D(0));
  for (int32_t j = 1; j <= s.n; ++j) {
    for (int32_t p = s.columns(j); p < s.columns(j + 1); ++p) {
      dense(s.rows(p), j) = static_cast<D>(values(p));
    }
  }
}

}  // namespace

void SPARSE_CSR_MATRIX_POS::init_sparse_matrix(bool keep_permutation_flag) {
  keep_permutation = keep_permutation_flag;
  nnz = 0;
  n = 0;
}

void SPARSE_CSR_MATRIX::fill_csr_from_dense(const Array2<double>& A, int32_t n_rows, int32_t m,
                                            double threshold) {
  fill_from_dense(*this, values, A, n_rows, m, threshold, false);
}

void SPARSE_CSR_MATRIX::fill_csr_from_dense_bordered(const Array2<double>& A, int32_t n_rows,
                                                     int32_t m, double threshold) {
  fill_from_dense(*this, values, A, n_rows, m, threshold, true);
}

void SPARSE_CSR_MATRIX::sort_csr_columns() { sort_columns(*this, values); }

void SPARSE_CSR_MATRIX::expand_csr_to_dense_double(Array2<double>& D) const {
  expand_csr(*this, values, D);
}

double SPARSE_CSR_MATRIX::get_csr_value(int32_t i, int32_t j) const {
  for (int32_t p = rows(i); p < rows(i + 1); ++p) {
    if (columns(p) == j) return values(p);
  }
  return 0.0;
}

bool SPARSE_CSR_MATRIX::check_csr_symmetry(double tolerance) const {
  for (int32_t i = 1; i <= n; ++i) {
    for (int32_t p = rows(i); p < rows(i + 1); ++p) {
      const int32_t j = columns(p);
      // A column beyond the rows the matrix covers has no transposed entry.
      const double b = (j >= 1 && j <= n) ? get_csr_value(j, i) : 0.0;
      // A NaN difference fails the comparison and so does not count against symmetry.
      if (std::fabs(values(p) - b) > tolerance) return false;
    }
  }
  return true;
}

void TMP_SPARSE_MATRIX::grow() {
  capacity += 1000;
  if (capacity <= rows.size()) return;
  const int64_t size = std::max<int64_t>(capacity, 2 * rows.size());
  Array1<int32_t> new_rows(size), new_columns(size);
  Array1<double> new_values(size);
  std::copy(rows.data(), rows.data() + nnz, new_rows.data());
  std::copy(columns.data(), columns.data() + nnz, new_columns.data());
  std::copy(values.data(), values.data() + nnz, new_values.data());
  rows = std::move(new_rows);
  columns = std::move(new_columns);
  values = std::move(new_values);
}

SPARSE_CSR_MATRIX TMP_SPARSE_MATRIX::compress_triplets_to_csr() {
  SPARSE_CSR_MATRIX result;
  if (nnz <= 0) {
    result.rows.allocate(1);
    result.rows(1) = 1;
    return result;
  }
  int32_t rmax = 0;
  int32_t cmax = 0;
  for (int32_t p = 1; p <= nnz; ++p) {
    rmax = std::max(rmax, rows(p));
    cmax = std::max(cmax, columns(p));
  }
  const int32_t len = static_cast<int32_t>(rows.size());
  quicksort_integers_with_integer_and_double(1, nnz, rows.data(), columns.data(), values.data(),
                                             len, len, len);

  // Row starts of the sorted triplets; an empty row starts where the next one does.
  Array1<int32_t> start(rmax + 1);
  for (int32_t p = 1; p <= nnz; ++p) ++start(rows(p) + 1);
  start(1) = 1;
  for (int32_t k = 1; k <= rmax; ++k) start(k + 1) += start(k);

  for (int32_t k = 1; k <= rmax; ++k) {
    quicksort_integers_with_doubles(start(k), start(k + 1) - 1, columns.data(), values.data(), len,
                                    len);
  }

  // Merge duplicates: the marker of a column ends at its last position in the row; the run
  // w..g is summed in ascending order, so that the sum does not depend on the order in which
  // the contributions came.
  Array1<int32_t> marker(cmax);
  for (int32_t k = 1; k <= rmax; ++k) {
    const int32_t first = start(k);
    const int32_t end = start(k + 1);
    for (int32_t p = first; p < end; ++p) marker(columns(p)) = p;
    int32_t w = first;
    while (w < end) {
      const int32_t g = marker(columns(w));
      if (w < g) {
        quicksort_doubles(w, g, values.data(), len);
        for (int32_t q = w + 1; q <= g; ++q) {
          values(w) += values(q);
          values(q) = 0.0;
        }
        w = g + 1;
      } else {
        w = w + 1;
      }
    }
    for (int32_t p = first; p < end; ++p) marker(columns(p)) = 0;
  }

  // The nonzero merged entries (a NaN compares unequal to 0 and is kept).
  int32_t kept = 0;
  for (int32_t p = 1; p <= nnz; ++p) {
    if (values(p) != 0.0) ++kept;
  }
  result.rows.allocate(rmax + 1);
  result.columns.allocate(kept);
  result.values.allocate(kept);
  int32_t next = 0;
  for (int32_t p = 1; p <= nnz; ++p) {
    if (values(p) == 0.0) continue;
    ++next;
    result.columns(next) = columns(p);
    result.values(next) = values(p);
    ++result.rows(rows(p) + 1);
  }
  result.rows(1) = 1;
  for (int32_t k = 1; k <= rmax; ++k) result.rows(k + 1) += result.rows(k);
  result.nnz = kept;
  result.n = cmax;
  return result;
}

void SPARSE_CSC_MATRIX::expand_csc_to_dense_double(Array2<double>& D) const {
  expand_csc(*this, values, D);
}

void SPARSE_CSC_MATRIX::expand_csc_to_dense_single_from_double(Array2<float>& D) const {
  expand_csc(*this, values, D);
}

void SPARSE_CSC_MATRIX_SNG::expand_csc_to_dense_single(Array2<float>& D) const {
  expand_csc(*this, values, D);
}

void fill_csr_from_dense_single(SPARSE_CSR_MATRIX_POS& matrix, Array1<float>& values,
                                const Array2<float>& A, int32_t n_rows, int32_t m,
                                float threshold) {
  fill_from_dense(matrix, values, A, n_rows, m, threshold, false);
}

void fill_csr_from_dense_bordered_single(SPARSE_CSR_MATRIX_POS& matrix, Array1<float>& values,
                                         const Array2<float>& A, int32_t n_rows, int32_t m,
                                         float threshold) {
  fill_from_dense(matrix, values, A, n_rows, m, threshold, true);
}

void sort_csr_columns_single(SPARSE_CSR_MATRIX_POS& matrix, Array1<float>& values) {
  sort_columns(matrix, values);
}

void expand_csr_to_dense_single(const SPARSE_CSR_MATRIX_POS& matrix, const Array1<float>& values,
                                Array2<float>& D) {
  expand_csr(matrix, values, D);
}

}  // namespace nolt
