#pragma once
// Tridiagonal systems: TRIDIAGONAL_MATRIX (sweeps without pivoting, general or symmetric,
// condition estimate, dump of the diagonals) and TRIDIAGONAL_SPD_SOLVER (symmetric positive
// definite, factorised as L D Lᵀ by LAPACK). Positions are one-based; n is the order.

#include <cstdint>
#include <string>

#include "core/containers/array.hpp"

namespace nolt {

class TRIDIAGONAL_MATRIX {
 public:
  TRIDIAGONAL_MATRIX() = default;
  // A copy takes the diagonals, not the open dump, which stays with its owner.
  TRIDIAGONAL_MATRIX(const TRIDIAGONAL_MATRIX& other);
  TRIDIAGONAL_MATRIX& operator=(const TRIDIAGONAL_MATRIX& other);
  // Closes a dump still open.
  ~TRIDIAGONAL_MATRIX();

  // lower, upper and diag with n entries each, contents not set.
  void init_tridiagonal_matrix(int32_t n);
  // upper and diag with n entries each; upper is also the sub-diagonal.
  void init_symmetric_tridiagonal_matrix(int32_t n);
  // Forward elimination and back substitution without pivoting, lower(i) = A(i, i - 1) for
  // i = 2..n. A zero pivot sets x to 0 and singular to true. upper holds n entries (upper(n)
  // is read, its quotient unused).
  void solve_tridiagonal_sweep(Array1<double>& x, const Array1<double>& b, int32_t n,
                               bool* singular = nullptr) const;
  // The same with the sub-diagonal A(i, i - 1) = upper(i - 1).
  void solve_symmetric_tridiagonal_sweep(Array1<double>& x, const Array1<double>& b, int32_t n,
                                         bool* singular = nullptr) const;
  // Reciprocal condition number in the 1-norm; here lower(i) = A(i + 1, i), i = 1..n - 1, or
  // upper when symmetric. The diagonals are not changed.
  double estimate_tridiagonal_condition(int32_t n, bool symmetric) const;
  // Byte stream of the order (as a double), the diagonal and the super-diagonal.
  void open_tridiagonal_dump(const std::string& file_name);
  void write_tridiagonal_dump();
  void close_tridiagonal_dump();

  Array1<double> diag;
  Array1<double> lower;
  Array1<double> upper;
  // File unit of the open dump (0 when none is open).
  int32_t dump_unit = 0;

 private:
  template <bool Symmetric>
  void sweep(Array1<double>& x, const Array1<double>& b, int32_t n, bool* singular) const;
};

class TRIDIAGONAL_SPD_SOLVER {
 public:
  // Stores n and the flag; releases arrays still held; allocates d and e with n entries each.
  void init_tridiagonal_spd_solver(int32_t order, bool message = true);
  // d and e become copies of d_in and e_in, then are factorised in place (PTTRF).
  void factorize_tridiagonal_spd(const Array1<double>& d_in, const Array1<double>& e_in);
  // Initialise, factorise, solve, release.
  void solve_tridiagonal_spd_full(const Array1<double>& d_in, const Array1<double>& e_in,
                                  Array1<double>& x, const Array1<double>& b, int32_t order,
                                  bool message = true);
  // Factorises the held d and e in place, then solves.
  void refactorize_and_solve_tridiagonal_spd(Array1<double>& x, const Array1<double>& b);
  void free_tridiagonal_spd_solver();
  // x receives the solution for b (n entries each) with the held factors (PTTRS).
  void solve_tridiagonal_spd(Array1<double>& x, const Array1<double>& b);

  int32_t n = 0;
  bool message_flag = true;
  // LAPACK status of the last factorisation or solve; stored, never tested.
  int32_t info = 0;
  Array1<double> d;
  Array1<double> e;

 private:
  bool factors_fit();
};

}  // namespace nolt
