#pragma once
// Dense square matrices of the regularised deconvolution that rebuilds a rain p from a
// discharge q: (HtH + lambda R) p = Ht q, H the lower-triangular convolution matrix of a unit
// hydrograph and R = DtD for a difference operator D. The normal matrix is built on its
// diagonal and upper triangle only, the part that a Cholesky solver on "U" reads.
//
// Matrices are column-major Array2 with 1-based rows and columns, passed with their order n.
// Regularisation codes: 1 identity, 2 first differences, 3 second differences.

#include <cstdint>

#include "core/containers/array.hpp"

namespace nolt {

class DENSE_MATRIX {
 public:
  Array2<double> values;
  int32_t nb_columns = 0;
  int32_t nb_rows = 0;
};

// values made max(rows, 0) x max(columns, 0), all zero.
void allocate_dense_matrix(DENSE_MATRIX& matrix, int32_t rows, int32_t columns);
// x = b, then values x = b solved by LU with partial pivoting; the matrix is zeroed afterwards
// so that it can be assembled again. A singular matrix gives a WARNING and x = 0.
void solve_dense_matrix_system(DENSE_MATRIX& matrix, Array1<double>& x, const Array1<double>& b);
// Row of the last non-zero entry of each column, each column holding one run of non-zeros;
// 0 for a column without any.
void find_column_profiles(Array1<int32_t>& profiles, const Array2<double>& m, int32_t n);
// result(c) = sum over r = c..n of m(r, c) v(r): the lower triangle of m, transposed, times v.
void multiply_upper_triangular_matrix_vector(Array1<double>& result, const Array2<double>& m,
                                             const Array1<double>& v, int32_t n);
// Diagonal and upper triangle of mt m, each sum over the rows where both columns can be
// non-zero; the lower triangle of result is 0.
void multiply_square_matrices_by_profile(Array2<double>& result, const Array2<double>& m,
                                         int32_t n);
// result = a plus lambda times the terms of DtD of the code, on the diagonal and above.
void add_regularisation_to_normal_matrix(Array2<double>& result, const Array2<double>& a,
                                         int32_t n, double lambda, int32_t code);
// result = a plus lambda times DtWD, D the first differences and W = diag(w), w of n - 1
// weights, on the diagonal and above.
void add_weighted_difference_regularisation(Array2<double>& result, const Array2<double>& a,
                                            int32_t n, double lambda, const Array1<double>& w);
// The difference operator of the code: n x n, (n - 1) x n or (n - 2) x n; another code leaves
// d unallocated.
void build_difference_operator(int32_t n, int32_t code, Array2<double>& d);
// R = DtD of the code, n x n, full and symmetric; zero for another code.
void build_regularisation_matrix(int32_t n, int32_t code, Array2<double>& r);
void build_regularisation_matrix_with_spare_argument(int32_t n, int32_t code, int32_t unused,
                                                     Array2<double>& r);

}  // namespace nolt
