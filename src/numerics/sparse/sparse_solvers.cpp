#include "numerics/sparse/sparse_solvers.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "numerics/sparse/ilut_gmres.hpp"
#include "platform/pardiso/pardiso.hpp"

namespace nolt {
namespace {

// `a` with `size` zeroed elements, allocated only when it holds another number of them.
template <typename T>
void fresh_storage(Array1<T>& a, int64_t size) {
  if (a.is_allocated() && a.size() == size) {
    a.fill(T{});
  } else {
    a.allocate(size);
  }
}

}  // namespace

void GMRES_NOLT::init_gmres_solver(int32_t order, bool message, double drop,
                                   double relative_tolerance, std::optional<int32_t> limit,
                                   std::optional<int32_t> dimension) {
  n = order;
  message_flag = message;
  drop_tolerance = drop;
  tolerance = relative_tolerance;
  iteration_limit = limit.value_or(order);
  krylov_dimension = dimension.value_or(std::min(order, 50));
}

void GMRES_NOLT::build_ilut_preconditioner(const SPARSE_CSR_MATRIX& A) {
  int32_t fill_limit = std::min(n, 75);
  int64_t capacity =
      n <= 75 ? static_cast<int64_t>(n) * n + 2 : static_cast<int64_t>(n) * (2 * fill_limit + 1);
  // Slots are addressed by 32-bit numbers: for a system too large for n (2p + 1) of them, the
  // fill limit is lowered until the factors are sure to fit.
  constexpr int64_t kMaxSlots = std::numeric_limits<int32_t>::max();
  if (capacity > kMaxSlots) {
    fill_limit = static_cast<int32_t>((kMaxSlots / n - 1) / 2);
    capacity = static_cast<int64_t>(n) * (2 * fill_limit + 1);
  }
  lu_capacity = static_cast<int32_t>(capacity);
  // Storage of the sizes asked for is kept from an earlier factorisation of the same order
  // and zeroed, as a new allocation would be: repeated factorisations allocate nothing.
  fresh_storage(lu_values, lu_capacity);
  fresh_storage(lu_index, lu_capacity);
  fresh_storage(upper_start, n);
  fresh_storage(row_work, static_cast<int64_t>(n) + 1);
  fresh_storage(index_work, 2 * static_cast<int64_t>(n));
  ilutv2(n, A.values.data(), A.columns.data(), A.rows.data(), fill_limit, drop_tolerance,
         lu_values.data(), lu_index.data(), upper_start.data(), lu_capacity, row_work.data(),
         index_work.data(), status, A.nnz);
  if (status != 0 && message_flag) write_line("mauvais preconditionnement --> a deboguer !");
}

void GMRES_NOLT::solve_system_gmres_full(const SPARSE_CSR_MATRIX& A, Array1<double>& x,
                                         Array1<double>& b, int32_t order,
                                         double relative_tolerance, bool message, double drop) {
  init_gmres_solver(order, message, drop, relative_tolerance);
  build_ilut_preconditioner(A);
  solve_with_preconditioned_gmres(A, x, b);
  free_gmres_solver();
}

void GMRES_NOLT::free_gmres_solver() {
  lu_values.deallocate();
  lu_index.deallocate();
  upper_start.deallocate();
  row_work.deallocate();
  index_work.deallocate();
  basis.deallocate();
}

void GMRES_NOLT::solve_with_preconditioned_gmres(const SPARSE_CSR_MATRIX& A, Array1<double>& x,
                                                 Array1<double>& b) {
  // Krylov basis, n by krylov_dimension + 1, column by column.
  fresh_storage(basis, static_cast<int64_t>(n) * (static_cast<int64_t>(krylov_dimension) + 1));
  const int32_t report_unit = message_flag ? 6 : 0;
  run_restarted_gmres(n, krylov_dimension, b.data(), x.data(), basis.data(), tolerance,
                      iteration_limit, report_unit, A.values.data(), A.columns.data(),
                      A.rows.data(), lu_values.data(), lu_index.data(), upper_start.data(), status,
                      &iteration_count, stop_when_stalled, &relative_residual);
  // The iteration limit (1) is reported whatever the message flag. A cycle that began on a
  // zero residual (-1) left a guess that already solves the system, which is no error: the
  // implicit transport meets it at every step of a field at rest. The stalled end (2) is the
  // mode's own.
  if (status == 1) write_line("error gmres");
  // A NaN residual is above it too.
  if (stop_when_stalled && !(relative_residual <= 1e-10)) {
    write_line("WARNING: GMRES of the " + system_name + " ends at the relative residual " +
               format_exponent(relative_residual, 12, 4));
  }
}

PARDISO_NOLT::~PARDISO_NOLT() {
  if (pt[0] != 0) {
    int32_t ignored = 0;
    pardiso(pt.data(), 1, 1, mtype, -1, n, nullptr, nullptr, nullptr, nullptr, 1, iparm.data(), 0,
            nullptr, nullptr, ignored);
  }
}

void PARDISO_NOLT::init_pardiso_solver(int32_t order, bool message, int32_t matrix_type) {
  // A handle still held from an earlier initialisation would be lost by the zeroing below.
  if (pt[0] != 0) {
    int32_t ignored = 0;
    pardiso(pt.data(), 1, 1, mtype, -1, n, nullptr, nullptr, nullptr, nullptr, 1, iparm.data(), 0,
            nullptr, nullptr, ignored);
  }
  n = order;
  message_flag = message;
  perm.allocate(order);
  pt.fill(0);
  mtype = matrix_type;
  // The presets of iparm for the matrix type are those of pardisoinit, set there only.
  pardisoinit(pt.data(), mtype, iparm.data());
  iparm[59] = 0;  // in-core factorisation
}

void PARDISO_NOLT::run_phase(int32_t which, const SPARSE_CSR_MATRIX& A, Array1<double>& x,
                             const Array1<double>& b) {
  phase = which;
  pardiso(pt.data(), 1, 1, mtype, phase, n, A.values.data(), A.rows.data(), A.columns.data(),
          perm.data(), 1, iparm.data(), 0, b.data(), x.data(), error);
  if (error >= 0 || !message_flag) return;
  const char* text =
      // A refactorisation (22) is the numerical half of the factorisation, and reports as it.
      phase == 12 || phase == 22
          ? "Erreur dans le solveur pardiso (preconditionnement - phase 12) : "
      : phase == 33 ? "Erreur dans le solveur pardiso (resolution systeme - phase 33): "
                    : "Erreur dans le solveur pardiso (liberation de la memoire - phase -1): ";
  write_line(std::string(text) + std::to_string(error) + " (voir doc Intel MKL)");
  write_line("Appuyer sur ENTER pour arrêter l'exécution");
  wait_for_enter();
  stop("");
}

void PARDISO_NOLT::factorize_pardiso(const SPARSE_CSR_MATRIX& A, Array1<double>& x,
                                     const Array1<double>& b) {
  run_phase(12, A, x, b);
}

void PARDISO_NOLT::refactorize_pardiso(const SPARSE_CSR_MATRIX& A, Array1<double>& x,
                                       const Array1<double>& b) {
  run_phase(22, A, x, b);
}

void PARDISO_NOLT::solve_system_pardiso_full(const SPARSE_CSR_MATRIX& A, Array1<double>& x,
                                             const Array1<double>& b, int32_t order,
                                             int32_t matrix_type, bool message) {
  init_pardiso_solver(order, message, matrix_type);
  factorize_pardiso(A, x, b);
  solve_pardiso(A, x, b);
  release_pardiso(A, x, b);
}

void PARDISO_NOLT::release_pardiso(const SPARSE_CSR_MATRIX& A, Array1<double>& x,
                                   const Array1<double>& b) {
  run_phase(-1, A, x, b);
  perm.deallocate();
}

void PARDISO_NOLT::solve_pardiso(const SPARSE_CSR_MATRIX& A, Array1<double>& x,
                                 const Array1<double>& b) {
  run_phase(33, A, x, b);
}

}  // namespace nolt
