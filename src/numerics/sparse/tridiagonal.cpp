#include "numerics/sparse/tridiagonal.hpp"

#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/console/console.hpp"
#include "core/files/units.hpp"
#include "core/text/text.hpp"

namespace nolt {

TRIDIAGONAL_MATRIX::TRIDIAGONAL_MATRIX(const TRIDIAGONAL_MATRIX& other)
    : diag(other.diag), lower(other.lower), upper(other.upper) {}

TRIDIAGONAL_MATRIX& TRIDIAGONAL_MATRIX::operator=(const TRIDIAGONAL_MATRIX& other) {
  diag = other.diag;
  lower = other.lower;
  upper = other.upper;
  return *this;
}

TRIDIAGONAL_MATRIX::~TRIDIAGONAL_MATRIX() { close_tridiagonal_dump(); }

void TRIDIAGONAL_MATRIX::init_tridiagonal_matrix(int32_t n) {
  lower.allocate(n);
  upper.allocate(n);
  diag.allocate(n);
}

void TRIDIAGONAL_MATRIX::init_symmetric_tridiagonal_matrix(int32_t n) {
  upper.allocate(n);
  diag.allocate(n);
}

template <bool Symmetric>
void TRIDIAGONAL_MATRIX::sweep(Array1<double>& x, const Array1<double>& b, int32_t n,
                               bool* singular) const {
  if (singular) *singular = false;
  if (n < 1) return;
  // The modified super-diagonal c'; the modified right-hand side d' is kept in x, b(i) being
  // read before x(i) is written.
  std::vector<double> c(static_cast<size_t>(n));
  auto sub = [&](int32_t i) { return Symmetric ? upper(i - 1) : lower(i); };
  // A zero first pivot stops the elimination as a later one does: without pivoting nothing
  // can be divided by it, and infinite or not-a-number results must not pass as a solution.
  const auto zero_pivot = [&] {
    for (int32_t k = 1; k <= n; ++k) x(k) = 0.0;
    if (singular) *singular = true;
  };
  if (diag(1) == 0.0) return zero_pivot();
  c[0] = upper(1) / diag(1);
  x(1) = b(1) / diag(1);
  for (int32_t i = 2; i <= n; ++i) {
    const double p = diag(i) - c[i - 2] * sub(i);
    if (p == 0.0) return zero_pivot();
    c[i - 1] = upper(i) / p;
    x(i) = (b(i) - x(i - 1) * sub(i)) / p;
  }
  for (int32_t i = n - 1; i >= 1; --i) x(i) = x(i) - c[i - 1] * x(i + 1);
}

void TRIDIAGONAL_MATRIX::solve_tridiagonal_sweep(Array1<double>& x, const Array1<double>& b,
                                                 int32_t n, bool* singular) const {
  sweep<false>(x, b, n, singular);
}

void TRIDIAGONAL_MATRIX::solve_symmetric_tridiagonal_sweep(Array1<double>& x,
                                                           const Array1<double>& b, int32_t n,
                                                           bool* singular) const {
  sweep<true>(x, b, n, singular);
}

double TRIDIAGONAL_MATRIX::estimate_tridiagonal_condition(int32_t n, bool symmetric) const {
  if (n < 1) return 1.0;
  const Array1<double>& s = symmetric ? upper : lower;
  // 1-norm: the largest column sum of magnitudes.
  double anorm = 0.0;
  for (int32_t j = 1; j <= n; ++j) {
    double column = std::fabs(diag(j));
    if (j > 1) column += std::fabs(upper(j - 1));
    if (j < n) column += std::fabs(s(j));
    anorm = std::max(anorm, column);
  }
  // LAPACK works on copies, with one spare entry so that n = 1 passes valid arrays.
  std::vector<double> dl(static_cast<size_t>(n)), d(static_cast<size_t>(n));
  std::vector<double> du(static_cast<size_t>(n)), du2(static_cast<size_t>(n));
  std::vector<lapack_int> ipiv(static_cast<size_t>(n));
  for (int32_t i = 1; i <= n; ++i) d[i - 1] = diag(i);
  for (int32_t i = 1; i <= n - 1; ++i) {
    dl[i - 1] = s(i);
    du[i - 1] = upper(i);
  }
  // The _work entries call LAPACK as it stands: the checked entries would refuse a NaN in
  // the diagonals and return 0, as if the matrix were exactly singular.
  LAPACKE_dgttrf_work(n, dl.data(), d.data(), du.data(), du2.data(), ipiv.data());
  double rcond = 0.0;
  std::vector<double> work(2 * static_cast<size_t>(n));
  std::vector<lapack_int> iwork(static_cast<size_t>(n));
  LAPACKE_dgtcon_work('1', n, dl.data(), d.data(), du.data(), du2.data(), ipiv.data(), anorm,
                      &rcond, work.data(), iwork.data());
  return rcond;
}

void TRIDIAGONAL_MATRIX::open_tridiagonal_dump(const std::string& file_name) {
  close_tridiagonal_dump();
  const std::string name(trim_trailing_blanks(file_name));
  const int32_t unit = get_free_unit();
  if (!open_unit(unit, name, "wb")) {
    write_list() << "WARNING: cannot open the dump file " << name;
    dump_unit = 0;
    return;
  }
  dump_unit = unit;
}

void TRIDIAGONAL_MATRIX::write_tridiagonal_dump() {
  std::FILE* f = dump_unit != 0 ? unit_file(dump_unit) : nullptr;
  if (f == nullptr) return;
  // Little-endian doubles, as this platform stores them.
  const double order = static_cast<double>(diag.size());
  std::fwrite(&order, sizeof(double), 1, f);
  if (diag.size() > 0) std::fwrite(diag.data(), sizeof(double), diag.size(), f);
  if (upper.size() > 0) std::fwrite(upper.data(), sizeof(double), upper.size(), f);
}

void TRIDIAGONAL_MATRIX::close_tridiagonal_dump() {
  if (dump_unit == 0) return;
  close_unit(dump_unit);
  dump_unit = 0;
}

bool TRIDIAGONAL_SPD_SOLVER::factors_fit() {
  // Shorter diagonals than the order would be read past their end: refused with LAPACK's
  // number of the offending argument.
  if (d.size() < n) {
    info = -2;
    return false;
  }
  if (e.size() < n - 1) {
    info = -3;
    return false;
  }
  return true;
}

void TRIDIAGONAL_SPD_SOLVER::init_tridiagonal_spd_solver(int32_t order, bool message) {
  n = order;
  message_flag = message;
  if (d.is_allocated()) free_tridiagonal_spd_solver();
  d.allocate(order);
  e.allocate(order);
}

void TRIDIAGONAL_SPD_SOLVER::factorize_tridiagonal_spd(const Array1<double>& d_in,
                                                       const Array1<double>& e_in) {
  d = d_in;
  e = e_in;
  if (!factors_fit()) return;
  // Unchecked entry: a NaN factorises into NaNs instead of being refused, so that
  // the solve cannot hand back its right-hand side as the solution.
  info = LAPACKE_dpttrf_work(n, d.data(), e.data());
}

void TRIDIAGONAL_SPD_SOLVER::solve_tridiagonal_spd_full(const Array1<double>& d_in,
                                                        const Array1<double>& e_in,
                                                        Array1<double>& x, const Array1<double>& b,
                                                        int32_t order, bool message) {
  init_tridiagonal_spd_solver(order, message);
  factorize_tridiagonal_spd(d_in, e_in);
  solve_tridiagonal_spd(x, b);
  free_tridiagonal_spd_solver();
}

void TRIDIAGONAL_SPD_SOLVER::refactorize_and_solve_tridiagonal_spd(Array1<double>& x,
                                                                   const Array1<double>& b) {
  if (!factors_fit()) return;
  info = LAPACKE_dpttrf_work(n, d.data(), e.data());
  solve_tridiagonal_spd(x, b);
}

void TRIDIAGONAL_SPD_SOLVER::free_tridiagonal_spd_solver() {
  d.deallocate();
  e.deallocate();
}

void TRIDIAGONAL_SPD_SOLVER::solve_tridiagonal_spd(Array1<double>& x, const Array1<double>& b) {
  if (n < 1) return;
  if (!factors_fit()) return;
  // The right-hand side is copied into x and solved there in place (x may be b itself).
  if (x.data() != b.data()) std::copy(b.data(), b.data() + n, x.data());
  info = LAPACKE_dpttrs_work(LAPACK_COL_MAJOR, n, 1, d.data(), e.data(), x.data(), n);
}

}  // namespace nolt
