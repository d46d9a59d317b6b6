#pragma once
// The two solver objects for A x = b with a square compressed-row A: GMRES_NOLT (restarted
// GMRES preconditioned by ILUT) and PARDISO_NOLT (the direct solver). Both offer, in this
// order: initialise, factorise, solve in one call, release, solve. Calling order: initialise,
// factorise, any number of solves with the same A, release. x and b hold n values.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/containers/array.hpp"
#include "numerics/sparse/sparse_matrix.hpp"

namespace nolt {

class GMRES_NOLT {
 public:
  // Stores n and the settings; absent ones take their defaults (iteration limit n, Krylov
  // dimension min(n, 50)). Allocates nothing.
  void init_gmres_solver(int32_t order, bool message = true, double drop = 1e-3,
                         double relative_tolerance = 1e-6,
                         std::optional<int32_t> limit = std::nullopt,
                         std::optional<int32_t> dimension = std::nullopt);
  // ILUT factors of A with fill limit min(n, 75) and the drop tolerance; a failed
  // factorisation prints a line when the message flag is set, and the run goes on.
  void build_ilut_preconditioner(const SPARSE_CSR_MATRIX& A);
  // Initialise (iteration limit and Krylov dimension at their defaults), factorise, solve,
  // release.
  void solve_system_gmres_full(const SPARSE_CSR_MATRIX& A, Array1<double>& x, Array1<double>& b,
                               int32_t order, double relative_tolerance = 1e-6, bool message = true,
                               double drop = 1e-3);
  // Releases the factor storage and the work storage.
  void free_gmres_solver();
  // x: initial guess in, solution out; b: right-hand side, used as work storage (undefined on
  // return). Prints "error gmres" when the run ends without convergence; an initial guess that
  // already solves the system is kept quietly (status -1). With
  // stop_when_stalled the run also ends once a restart cycle no longer lowers the true
  // residual (status 2, no "error gmres"); ending above 1e-10 of the right-hand side then
  // prints a WARNING naming system_name.
  void solve_with_preconditioned_gmres(const SPARSE_CSR_MATRIX& A, Array1<double>& x,
                                       Array1<double>& b);

  int32_t n = 0;
  bool message_flag = true;
  int32_t lu_capacity = 0;
  Array1<int32_t> upper_start;
  Array1<int32_t> lu_index;
  Array1<double> lu_values;
  // Work storage of the factorisation and the Krylov basis of GMRES, kept between calls of
  // the same order so that repeated factorisations and solves allocate nothing.
  Array1<double> row_work;
  Array1<int32_t> index_work;
  Array1<double> basis;
  int32_t iteration_limit = 0;
  int32_t krylov_dimension = 0;
  double drop_tolerance = 1e-3;
  double tolerance = 1e-6;
  // Status of the last factorisation or GMRES run.
  int32_t status = 0;
  // Ending when a cycle no longer lowers the residual, for the systems whose tolerance double
  // precision cannot reach (off unless the caller sets it), and the name the WARNING gives.
  bool stop_when_stalled = false;
  std::string system_name;
  // Arnoldi steps of the last GMRES run, and its final |b - A x| / |b| (stalled-cycle mode).
  int32_t iteration_count = 0;
  double relative_residual = 0.0;
};

class PARDISO_NOLT {
 public:
  PARDISO_NOLT() = default;
  PARDISO_NOLT(const PARDISO_NOLT&) = delete;
  PARDISO_NOLT& operator=(const PARDISO_NOLT&) = delete;
  // Frees what the handle still holds.
  ~PARDISO_NOLT();

  // Stores n, the flag and the matrix type (11, real unsymmetric, by default), presets iparm
  // and initialises the handle.
  void init_pardiso_solver(int32_t order, bool message = true, int32_t matrix_type = 11);
  // Analysis and numerical factorisation (phase 12).
  void factorize_pardiso(const SPARSE_CSR_MATRIX& A, Array1<double>& x, const Array1<double>& b);
  // Numerical factorisation of new values of the pattern that factorize_pardiso analysed
  // (phase 22): the ordering is kept, and nothing is allocated through operator new. A matrix
  // of another pattern is refused as an error of the solver.
  void refactorize_pardiso(const SPARSE_CSR_MATRIX& A, Array1<double>& x, const Array1<double>& b);
  // Initialise, factorise, solve, release.
  void solve_system_pardiso_full(const SPARSE_CSR_MATRIX& A, Array1<double>& x,
                                 const Array1<double>& b, int32_t order, int32_t matrix_type = 11,
                                 bool message = true);
  // Release of the handle (phase -1), then of perm.
  void release_pardiso(const SPARSE_CSR_MATRIX& A, Array1<double>& x, const Array1<double>& b);
  // x receives the solution of A x = b (phase 33).
  void solve_pardiso(const SPARSE_CSR_MATRIX& A, Array1<double>& x, const Array1<double>& b);

  int32_t n = 0;
  // Report a failure and stop the process (default); when clear, the code stays in `error`.
  bool message_flag = true;
  std::array<int64_t, 64> pt{};
  int32_t mtype = 11;
  // One-based in the comments: iparm(k) is iparm[k - 1].
  std::array<int32_t, 64> iparm{};
  int32_t phase = 0;
  int32_t error = 0;
  Array1<int64_t> perm;

 private:
  void run_phase(int32_t which, const SPARSE_CSR_MATRIX& A, Array1<double>& x,
                 const Array1<double>& b);
};

}  // namespace nolt
