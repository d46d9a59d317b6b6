#pragma once
// Sparse matrices: compressed rows (SPARSE_CSR_MATRIX), the triplet assembler that equation
// builders fill entry by entry (TMP_SPARSE_MATRIX), and compressed columns with double or
// single values (SPARSE_CSC_MATRIX, SPARSE_CSC_MATRIX_SNG) in which stored results are read
// back. All indices are one-based; the compressed-row arrays are the three-array form the
// solver kernels read directly. No operation reports an error: index ranges and array sizes
// are the caller's preconditions.

#include <cstdint>

#include "core/containers/array.hpp"

namespace nolt {

// The index structure shared by every sparse matrix.
class SPARSE_CSR_MATRIX_POS {
 public:
  // Stores the flag and sets nnz and n to 0; held arrays are kept as they are.
  void init_sparse_matrix(bool keep_permutation_flag = false);

  int32_t nnz = 0;
  // Compressed rows: number of rows; compressed columns: number of columns.
  int32_t n = 0;
  // Compressed rows: row starts (n + 1); compressed columns: row of each entry (nnz);
  // assembler: row of each triplet.
  Array1<int32_t> rows;
  // Compressed rows: column of each entry (nnz); compressed columns: column starts (n + 1);
  // assembler: column of each triplet.
  Array1<int32_t> columns;
  // After the first column sort with keep_permutation set: for each position, the position its
  // entry held before that sort.
  Array1<int32_t> permutation;
  bool keep_permutation = false;
};

class SPARSE_CSR_MATRIX : public SPARSE_CSR_MATRIX_POS {
 public:
  // Builds the matrix from the entries of the n-by-m column-major array A (element (i, j) at
  // position (j - 1) n + i) whose magnitude exceeds the threshold.
  void fill_csr_from_dense(const Array2<double>& A, int32_t n_rows, int32_t m, double threshold);
  // The (n + 1)-by-(m + 1) pattern of [[A, 1], [1ᵀ, 0]], A thresholded as above; n stays n.
  void fill_csr_from_dense_bordered(const Array2<double>& A, int32_t n_rows, int32_t m,
                                    double threshold);
  // Orders each row's entries by column (see keep_permutation).
  void sort_csr_columns();
  // Writes the matrix into D, allocated n by (largest column) when it holds no storage.
  void expand_csr_to_dense_double(Array2<double>& D) const;
  // The value stored at (i, j), 0 when none is.
  double get_csr_value(int32_t i, int32_t j) const;
  // True when every stored entry matches its transpose within the tolerance.
  bool check_csr_symmetry(double tolerance = 0.0) const;

  Array1<double> values;
};

// Triplet assembler. `capacity` grows in steps of 1000 as seen from outside; the arrays
// underneath grow geometrically, so that n appends cost O(n).
class TMP_SPARSE_MATRIX final : public SPARSE_CSR_MATRIX {
 public:
  // Appends (i, j, v) unless v is zero (0.0 or -0.0); a NaN is stored.
  void add_triplet_to_sparse_matrix(int32_t i, int32_t j, double v) {
    if (v == 0.0) return;
    if (nnz >= capacity) grow();
    ++nnz;
    rows(nnz) = i;
    columns(nnz) = j;
    values(nnz) = v;
  }
  // Sorts the triplets, merges duplicates (sums of ascending values) and returns the
  // compressed-row matrix of the nonzero sums; the assembler keeps its sorted triplets.
  SPARSE_CSR_MATRIX compress_triplets_to_csr();

  int32_t capacity = 0;

 private:
  void grow();
};

class SPARSE_CSC_MATRIX : public SPARSE_CSR_MATRIX_POS {
 public:
  void expand_csc_to_dense_double(Array2<double>& D) const;
  // Each value rounded to single precision.
  void expand_csc_to_dense_single_from_double(Array2<float>& D) const;

  Array1<double> values;
};

class SPARSE_CSC_MATRIX_SNG : public SPARSE_CSR_MATRIX_POS {
 public:
  void expand_csc_to_dense_single(Array2<float>& D) const;

  Array1<float> values;
};

// Single-precision counterparts over a compressed-row structure with 4-byte values held beside
// it (the same fields, `values` of floats).
void fill_csr_from_dense_single(SPARSE_CSR_MATRIX_POS& matrix, Array1<float>& values,
                                const Array2<float>& A, int32_t n_rows, int32_t m, float threshold);
void fill_csr_from_dense_bordered_single(SPARSE_CSR_MATRIX_POS& matrix, Array1<float>& values,
                                         const Array2<float>& A, int32_t n_rows, int32_t m,
                                         float threshold);
void sort_csr_columns_single(SPARSE_CSR_MATRIX_POS& matrix, Array1<float>& values);
void expand_csr_to_dense_single(const SPARSE_CSR_MATRIX_POS& matrix, const Array1<float>& values,
                                Array2<float>& D);

}  // namespace nolt
