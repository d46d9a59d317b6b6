#pragma once
// Matrices shared by the tests of this folder: built densely from their definitions, then
// handed to the code under test in compressed rows, and solved densely by LAPACK.

#include <lapacke.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/containers/array.hpp"
#include "numerics/sparse/sparse_matrix.hpp"

namespace nolt::test {

// Column-major dense square matrix.
struct Dense {
  int32_t n = 0;
  std::vector<double> a;
  explicit Dense(int32_t order) : n(order), a(static_cast<size_t>(order) * order, 0.0) {}
  double& operator()(int32_t i, int32_t j) { return a[static_cast<size_t>(j - 1) * n + i - 1]; }
  double operator()(int32_t i, int32_t j) const {
    return a[static_cast<size_t>(j - 1) * n + i - 1];
  }
};

// Five-point Laplacian on an nx by ny grid, unknowns numbered x fastest, Dirichlet border.
inline Dense poisson_2d(int32_t nx, int32_t ny) {
  Dense d(nx * ny);
  for (int32_t jy = 1; jy <= ny; ++jy) {
    for (int32_t ix = 1; ix <= nx; ++ix) {
      const int32_t k = ix + (jy - 1) * nx;
      d(k, k) = 4.0;
      if (ix > 1) d(k, k - 1) = -1.0;
      if (ix < nx) d(k, k + 1) = -1.0;
      if (jy > 1) d(k, k - nx) = -1.0;
      if (jy < ny) d(k, k + nx) = -1.0;
    }
  }
  return d;
}

// Unsymmetric, strictly diagonally dominant by rows, about `density` of the off-diagonal
// entries set.
inline Dense random_dominant(int32_t n, double density, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::uniform_real_distribution<double> pick(0.0, 1.0);
  Dense d(n);
  for (int32_t i = 1; i <= n; ++i) {
    double row = 0.0;
    for (int32_t j = 1; j <= n; ++j) {
      if (j != i && pick(gen) < density) {
        d(i, j) = u(gen);
        row += std::abs(d(i, j));
      }
    }
    d(i, i) = (pick(gen) < 0.5 ? -1.0 : 1.0) * (1.2 * row + 0.5);
  }
  return d;
}

inline SPARSE_CSR_MATRIX to_csr(const Dense& d) {
  Array2<double> a(d.n, d.n);
  for (int32_t j = 1; j <= d.n; ++j) {
    for (int32_t i = 1; i <= d.n; ++i) a(i, j) = d(i, j);
  }
  SPARSE_CSR_MATRIX m;
  m.fill_csr_from_dense(a, d.n, d.n, 0.0);
  return m;
}

inline std::vector<double> dense_solve(const Dense& d, std::vector<double> b) {
  std::vector<double> a = d.a;
  std::vector<lapack_int> ipiv(static_cast<size_t>(d.n));
  LAPACKE_dgesv(LAPACK_COL_MAJOR, d.n, 1, a.data(), d.n, ipiv.data(), b.data(), d.n);
  return b;
}

inline std::vector<double> multiply(const Dense& d, const std::vector<double>& x) {
  std::vector<double> y(static_cast<size_t>(d.n), 0.0);
  for (int32_t j = 1; j <= d.n; ++j) {
    for (int32_t i = 1; i <= d.n; ++i) y[i - 1] += d(i, j) * x[j - 1];
  }
  return y;
}

inline double norm2(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x * x;
  return std::sqrt(s);
}

inline Array1<double> to_array(const std::vector<double>& v) {
  Array1<double> a(static_cast<int64_t>(v.size()));
  for (size_t k = 0; k < v.size(); ++k) a(static_cast<int64_t>(k) + 1) = v[k];
  return a;
}

inline std::vector<double> to_vector(const Array1<double>& a) {
  return std::vector<double>(a.begin(), a.end());
}

}  // namespace nolt::test
