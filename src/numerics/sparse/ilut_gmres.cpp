#include "numerics/sparse/ilut_gmres.hpp"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "platform/pardiso/pardiso.hpp"

namespace nolt {

namespace {

// One-based view of an array given by its element 1, so that the kernels read like their
// definitions: v(i) is element i.
template <class T>
struct OneBased {
  T* p;
  T& operator()(int64_t i) const { return p[i - 1]; }
};
template <class T>
OneBased(T*) -> OneBased<T>;

// The ILUT factorisation shared by ilutv2 (Checked false) and compute_ilut_factors (Checked
// true): same steps and results, the checked form testing rows and room as it goes.
template <bool Checked>
void ilut(int32_t n, const double* a_, const int32_t* ja_, const int32_t* ia_, int32_t p,
          double tau, double* alu_, int32_t* jlu_, int32_t* ju_, int32_t lu_capacity, double* w_,
          int32_t* jw_, int32_t& status) {
  if (p < 0) {
    status = -4;
    return;
  }
  const OneBased a{a_};
  const OneBased ja{ja_};
  const OneBased ia{ia_};
  const OneBased alu{alu_};
  const OneBased jlu{jlu_};
  const OneBased ju{ju_};
  const OneBased w{w_};
  const OneBased jw{jw_};
  // Added to the drop tolerance to replace a zero pivot; the checked form has always used the
  // single-precision constant.
  const double zero_pivot_shift = Checked ? static_cast<double>(0.0001f) : 0.0001;

  int32_t next = n + 2;
  jlu(1) = n + 2;
  for (int32_t j = 1; j <= n; ++j) jw(n + j) = 0;

  for (int32_t i = 1; i <= n; ++i) {
    const int32_t j1 = ia(i);
    const int32_t j2 = ia(i + 1) - 1;
    double magnitude = 0.0;
    for (int32_t k = j1; k <= j2; ++k) magnitude += std::fabs(a(k));
    if (Checked && magnitude == 0.0) {
      status = -5;
      return;
    }
    // Mean magnitude of the row, the scale of the U dropping rule (0/0 for an empty row).
    const double scale = magnitude / static_cast<double>(j2 - j1 + 1);

    // Working row: L list at positions 1..lenl, diagonal at i, other U entries after it.
    int32_t lenl = 0;
    int32_t lenu = 1;
    jw(i) = i;
    w(i) = 0.0;
    jw(n + i) = i;
    // Appends column j (not the diagonal) to the L or the U list with its marker; false when
    // the checked form finds the list full. The L list ends before position i and the U list
    // at position n: a longer list would overwrite the diagonal and the U entries or run past
    // the working row, so the checked form stops there rather than at n entries.
    const auto append = [&](int32_t j, double v) {
      if (j < i) {
        if (Checked && lenl + 1 >= i) return false;
        ++lenl;
        jw(lenl) = j;
        w(lenl) = v;
        jw(n + j) = lenl;
      } else {
        if (Checked && i + lenu > n) return false;
        ++lenu;
        const int32_t pos = i + lenu - 1;
        jw(pos) = j;
        w(pos) = v;
        jw(n + j) = pos;
      }
      return true;
    };
    for (int32_t k = j1; k <= j2; ++k) {
      const int32_t j = ja(k);
      const double v = a(k);
      if constexpr (!Checked) {
        // A column met again in the same row adds to its entry, so the lists stay distinct.
        const int32_t pos = jw(n + j);
        if (pos != 0) {
          w(pos) += v;
          continue;
        }
      }
      if (j == i) {
        w(i) = v;
      } else if (!append(j, v)) {
        status = -1;
        return;
      }
    }

    // Eliminate the L entries in increasing column order; fill-in extends both lists.
    int32_t kept = 0;
    for (int32_t jj = 1; jj <= lenl; ++jj) {
      int32_t r = jw(jj);
      int32_t at = jj;
      for (int32_t j = jj + 1; j <= lenl; ++j) {
        if (jw(j) < r) {
          r = jw(j);
          at = j;
        }
      }
      if (at != jj) {
        jw(at) = jw(jj);
        jw(jj) = r;
        jw(n + r) = jj;
        jw(n + jw(at)) = at;
        std::swap(w(jj), w(at));
      }
      jw(n + r) = 0;
      const double f = w(jj) * alu(r);
      if (std::fabs(f) <= tau) continue;
      for (int32_t k = ju(r); k < jlu(r + 1); ++k) {
        const double d = f * alu(k);
        const int32_t j = jlu(k);
        const int32_t pos = jw(n + j);
        // The diagonal is always marked, so fill-in is off the diagonal.
        if (pos != 0) {
          w(pos) -= d;
        } else if (!append(j, -d)) {
          status = -1;
          return;
        }
      }
      ++kept;
      w(kept) = f;
      jw(kept) = r;
    }

    // The U columns are distinct, so clearing their markers in any order is the same.
    for (int32_t k = 1; k <= lenu; ++k) jw(n + jw(i + k - 1)) = 0;

    // Stores working entry k (value and column) as the next entry of the factors.
    const auto store = [&](int32_t k) {
      alu(next) = w(k);
      jlu(next) = jw(k);
      ++next;
    };

    // Keep the q largest multipliers.
    lenl = kept;
    int32_t q = std::min(lenl, p);
    quick_split_by_magnitude(w_, jw_, lenl, q);
    for (int32_t k = 1; k <= q; ++k) {
      if (Checked && next > lu_capacity) {
        status = -2;
        return;
      }
      store(k);
    }
    ju(i) = next;

    // Drop small U entries relative to the row scale, then keep the q - 1 largest.
    int32_t len = 0;
    for (int32_t k = 1; k <= lenu - 1; ++k) {
      if (std::fabs(w(i + k)) > tau * scale) {
        ++len;
        w(i + len) = w(i + k);
        jw(i + len) = jw(i + k);
      }
    }
    lenu = len + 1;
    q = std::min(lenu, p);
    if (q >= 1) {
      if (Checked && q + next > lu_capacity) {
        status = -3;
        return;
      }
      quick_split_by_magnitude(w_ + i, jw_ + i, lenu - 1, q);
      for (int32_t k = i + 1; k <= i + q - 1; ++k) store(k);
    }

    if (w(i) == 0.0) w(i) = (tau + zero_pivot_shift) * scale;
    alu(i) = 1.0 / w(i);
    jlu(i + 1) = next;
  }
  status = 0;
}

void scale_vector(int32_t n, double t, double* v) {
  for (int32_t k = 0; k < n; ++k) v[k] *= t;
}

}  // namespace

void quick_split_by_magnitude(double* a_, int32_t* ind_, int32_t m, int32_t cut) {
  if (cut < 1 || cut > m) return;
  const OneBased a{a_};
  const OneBased ind{ind_};
  int32_t first = 1;
  int32_t last = m;
  while (true) {
    int32_t mid = first;
    const double key = std::fabs(a(first));
    for (int32_t j = first + 1; j <= last; ++j) {
      if (std::fabs(a(j)) > key) {
        ++mid;
        std::swap(a(mid), a(j));
        std::swap(ind(mid), ind(j));
      }
    }
    std::swap(a(mid), a(first));
    std::swap(ind(mid), ind(first));
    if (mid == cut) return;
    if (mid > cut) {
      last = mid - 1;
    } else {
      first = mid + 1;
    }
  }
}

void ilutv2(int32_t n, const double* a, const int32_t* ja, const int32_t* ia, int32_t fill_limit,
            double drop_tolerance, double* lu_values, int32_t* lu_index, int32_t* upper_start,
            int32_t lu_capacity, double* row_work, int32_t* index_work, int32_t& status,
            [[maybe_unused]] int32_t nnz) {
  ilut<false>(n, a, ja, ia, fill_limit, drop_tolerance, lu_values, lu_index, upper_start,
              lu_capacity, row_work, index_work, status);
}

void compute_ilut_factors(int32_t n, const double* a, const int32_t* ja, const int32_t* ia,
                          int32_t fill_limit, double drop_tolerance, double* lu_values,
                          int32_t* lu_index, int32_t* upper_start, int32_t lu_capacity,
                          double* row_work, int32_t* index_work, int32_t& status) {
  ilut<true>(n, a, ja, ia, fill_limit, drop_tolerance, lu_values, lu_index, upper_start,
             lu_capacity, row_work, index_work, status);
}

void compute_ilu0_factors(int32_t n, const double* a_, const int32_t* ja_, const int32_t* ia_,
                          double* alu_, int32_t* jlu_, int32_t* ju_, int32_t* work_,
                          int32_t& status) {
  const OneBased a{a_};
  const OneBased ja{ja_};
  const OneBased ia{ia_};
  const OneBased alu{alu_};
  const OneBased jlu{jlu_};
  const OneBased ju{ju_};
  const OneBased work{work_};
  int32_t next = n + 2;
  jlu(1) = n + 2;
  for (int32_t j = 1; j <= n; ++j) work(j) = 0;
  for (int32_t i = 1; i <= n; ++i) {
    // A row without a stored diagonal gets a zero pivot and U starting after all its entries.
    alu(i) = 0.0;
    bool diagonal_seen = false;
    for (int32_t k = ia(i); k < ia(i + 1); ++k) {
      const int32_t j = ja(k);
      if (j == i) {
        alu(i) = a(k);
        ju(i) = next;
        diagonal_seen = true;
      } else {
        alu(next) = a(k);
        jlu(next) = j;
        work(j) = next;
        ++next;
      }
    }
    if (!diagonal_seen) ju(i) = next;
    work(i) = i;
    jlu(i + 1) = next;
    for (int32_t k = jlu(i); k < ju(i); ++k) {
      const int32_t r = jlu(k);
      const double t = alu(k) * alu(r);
      alu(k) = t;
      for (int32_t kk = ju(r); kk < jlu(r + 1); ++kk) {
        const int32_t slot = work(jlu(kk));
        if (slot != 0) alu(slot) -= t * alu(kk);
      }
    }
    if (alu(i) == 0.0) {
      status = i;
      return;
    }
    alu(i) = 1.0 / alu(i);
    work(i) = 0;
    for (int32_t k = jlu(i); k < jlu(i + 1); ++k) work(jlu(k)) = 0;
  }
  status = 0;
}

void apply_ilu_preconditioner(int32_t n, const double* y, double* x, const double* lu_values,
                              const int32_t* lu_index, const int32_t* upper_start) {
  // Zero-based raw loops (this runs twice per GMRES step): element k is [k - 1]. Every y(i)
  // is read before x(i) is written, so x may be y.
  // One row of either sweep: s less the products of the factor entries k = from .. to - 1
  // with the x of their columns.
  const auto less_row = [&](double s, int32_t from, int32_t to) {
    for (int32_t k = from; k < to; ++k) s -= lu_values[k - 1] * x[lu_index[k - 1] - 1];
    return s;
  };
  for (int32_t i = 1; i <= n; ++i) {
    x[i - 1] = less_row(y[i - 1], lu_index[i - 1], upper_start[i - 1]);
  }
  for (int32_t i = n; i >= 1; --i) {
    x[i - 1] = less_row(x[i - 1], upper_start[i - 1], lu_index[i]) * lu_values[i - 1];
  }
}

std::string gmres_progress_line(int32_t its, double rho) {
  return "   its =" + format_integer(its, 7) + " res. norm =" + format_d_exponent(rho, 20, 6);
}

void run_restarted_gmres(int32_t n, int32_t m, double* b, double* x, double* basis, double epsilon,
                         int32_t iteration_limit, int32_t report_unit, const double* a,
                         const int32_t* ja, const int32_t* ia, const double* lu_values,
                         const int32_t* lu_index, const int32_t* upper_start, int32_t& status,
                         int32_t* steps, bool stop_when_stalled, double* relative_residual) {
  // An empty system has the residual norm 0: its (empty) guess solves it, whatever m is.
  if (n < 1) {
    if (report_unit > 0) write_line(gmres_progress_line(0, 0.0));
    status = -1;
    if (steps) *steps = 0;
    if (stop_when_stalled && relative_residual) *relative_residual = 0.0;
    return;
  }
  if (m < 1) {
    status = 1;
    if (steps) *steps = 0;
    return;
  }
  // The stalled-cycle test needs the right-hand side, which the cycles overwrite.
  thread_local std::vector<double> rhs_store;
  if (stop_when_stalled) rhs_store.assign(b, b + n);
  // Hessenberg matrix (m + 1 by m, column-major), rotations and least-squares right-hand side,
  // sized by the restart length. The storage is kept by the thread between solves, so that
  // repeated solves (one per Newton iteration) allocate nothing once it has the size.
  const int64_t ldh = static_cast<int64_t>(m) + 1;
  thread_local std::vector<double> hh_store, c_store, s_store, g_store;
  hh_store.assign(static_cast<size_t>(ldh * m), 0.0);
  c_store.assign(static_cast<size_t>(m), 0.0);
  s_store.assign(static_cast<size_t>(m), 0.0);
  g_store.assign(static_cast<size_t>(m) + 1, 0.0);
  auto hh = [&](int64_t r, int64_t col) -> double& { return hh_store[(col - 1) * ldh + r - 1]; };
  const OneBased c{c_store.data()};
  const OneBased s{s_store.data()};
  const OneBased g{g_store.data()};
  auto vv = [&](int64_t j) { return basis + (j - 1) * static_cast<int64_t>(n); };
  const bool report = report_unit > 0;

  double* v1 = vv(1);
  mkl_dcsrgemv('N', n, a, ia, ja, x, v1);
  for (int32_t k = 0; k < n; ++k) v1[k] = b[k] - v1[k];

  int32_t its = 0;
  double eps1 = 0.0;
  double cycle_start = 0.0;  // the true residual norm a cycle began with (stalled-cycle test)
  double residual_scale = 0.0;
  if (stop_when_stalled) {
    residual_scale = cblas_dnrm2(n, rhs_store.data(), 1);
    if (residual_scale == 0.0) residual_scale = cblas_dnrm2(n, v1, 1);
  }
  // The residual relative to the scale, written on every return of the stalled-cycle mode.
  struct RelativeResidual {
    double* out;
    const double& norm;
    const double& scale;
    ~RelativeResidual() {
      // A right-hand side that holds no number gives no scale either: the residual stays no
      // number rather than passing for 0.
      if (out) *out = scale > 0.0 || std::isnan(scale) ? norm / scale : 0.0;
    }
  };
  double last_norm = 0.0;
  RelativeResidual relative{stop_when_stalled ? relative_residual : nullptr, last_norm,
                            residual_scale};
  // Every return below passes through here with the step count.
  struct StepCount {
    int32_t* out;
    const int32_t& its;
    ~StepCount() {
      if (out) *out = its;
    }
  } step_count{steps, its};
  while (true) {
    double ro = cblas_dnrm2(n, v1, 1);
    if (report && its == 0) write_line(gmres_progress_line(its, ro));
    last_norm = ro;
    // A later cycle of the stalled-cycle mode starts from the true residual, which the
    // convergence test reads first.
    if (stop_when_stalled && its > 0 && ro <= eps1) {
      status = 0;
      return;
    }
    // The cycle starts on a residual of 0 (the iterate already solves the system): status -1,
    // x as it was, and no division by ro.
    if (ro == 0.0 || ro < 1e-200) {
      status = -1;
      return;
    }
    if (stop_when_stalled) {
      // A NaN residual (a breakdown of a singular system) counts as no progress.
      if (its > 0 && !(ro < cycle_start)) {
        status = 2;
        return;
      }
      cycle_start = ro;
    }
    scale_vector(n, 1.0 / ro, v1);
    if (its == 0) eps1 = epsilon * ro;
    g(1) = ro;
    int32_t i = 0;
    do {
      ++i;
      ++its;
      const int32_t i1 = i + 1;
      apply_ilu_preconditioner(n, vv(i), b, lu_values, lu_index, upper_start);
      double* w = vv(i1);
      mkl_dcsrgemv('N', n, a, ia, ja, b, w);
      const double product_norm = stop_when_stalled ? cblas_dnrm2(n, w, 1) : 0.0;
      for (int32_t j = 1; j <= i; ++j) {
        const double t = cblas_ddot(n, vv(j), 1, w, 1);
        hh(j, i) = t;
        cblas_daxpy(n, -t, vv(j), 1, w, 1);
      }
      double t = cblas_dnrm2(n, w, 1);
      // In the stalled-cycle mode a product that the basis already holds to round-off (an
      // exact preconditioner, a system smaller than the Krylov dimension) ends the Krylov space:
      // its remainder is round-off, and scaled up it would enter the basis as a direction of
      // no meaning, and the least-squares step with it (a 2 by 2 identity solved 6 % off). The
      // step is taken as the exact breakdown it is; the true residual decides what follows.
      if (stop_when_stalled && t <= 1e-12 * product_norm) t = 0.0;
      hh(i1, i) = t;
      if (t != 0.0) scale_vector(n, 1.0 / t, w);
      for (int32_t k = 2; k <= i; ++k) {
        const double h = hh(k - 1, i);
        hh(k - 1, i) = c(k - 1) * h + s(k - 1) * hh(k, i);
        hh(k, i) = -s(k - 1) * h + c(k - 1) * hh(k, i);
      }
      double gam = std::sqrt(hh(i, i) * hh(i, i) + hh(i1, i) * hh(i1, i));
      if (gam == 0.0) {
        // The new direction vanished whole: the Krylov space was exhausted by the step before
        // (whose tiny last entry was round-off). The column adds nothing to the least-squares
        // problem and its zero diagonal would divide by zero; the cycle ends without it.
        --i;
        break;
      }
      c(i) = hh(i, i) / gam;
      s(i) = hh(i1, i) / gam;
      g(i1) = -s(i) * g(i);
      g(i) = c(i) * g(i);
      hh(i, i) = c(i) * hh(i, i) + s(i) * hh(i1, i);
      ro = std::fabs(g(i1));
      if (report && its % 100 == 0) write_line(gmres_progress_line(its, ro));
    } while (i < m && ro > eps1);

    // Least-squares solution of the small triangular system.
    if (i == 0) {
      // Not one direction: A times the preconditioned residual is zero (a singular system).
      status = 1;
      return;
    }
    g(i) = g(i) / hh(i, i);
    for (int32_t k = i - 1; k >= 1; --k) {
      double t = g(k);
      for (int32_t j = k + 1; j <= i; ++j) t -= hh(k, j) * g(j);
      g(k) = t / hh(k, k);
    }
    // Correction x += M⁻¹ V g, formed in b.
    for (int32_t k = 0; k < n; ++k) b[k] = g(1) * v1[k];
    for (int32_t j = 2; j <= i; ++j) cblas_daxpy(n, g(j), vv(j), 1, b, 1);
    apply_ilu_preconditioner(n, b, b, lu_values, lu_index, upper_start);
    cblas_daxpy(n, 1.0, b, 1, x, 1);

    if (stop_when_stalled) {
      // The true residual of the new iterate starts the next cycle; the loop head tests it.
      mkl_dcsrgemv('N', n, a, ia, ja, x, v1);
      for (int32_t k = 0; k < n; ++k) v1[k] = rhs_store[k] - v1[k];
      if (its >= iteration_limit) {
        // A system no larger than the Krylov dimension spends its limit in one cycle: ending
        // there at round-off is the stalled end, not a failure.
        last_norm = cblas_dnrm2(n, v1, 1);
        status = last_norm <= eps1 ? 0 : last_norm <= 1e-10 * residual_scale ? 2 : 1;
        return;
      }
      continue;
    }
    if (ro <= eps1) {
      status = 0;
      return;
    }
    if (its >= iteration_limit) {
      status = 1;
      return;
    }
    // Restart: the new residual as a combination of the basis, without a product with A.
    const int32_t i1 = i + 1;
    for (int32_t j = 1; j <= i; ++j) {
      const int32_t jj = i1 - j + 1;
      g(jj - 1) = -s(jj - 1) * g(jj);
      g(jj) = c(jj - 1) * g(jj);
    }
    const double t1 = g(1) - 1.0;
    for (int32_t k = 0; k < n; ++k) v1[k] += t1 * v1[k];
    for (int32_t j = 2; j <= i1; ++j) cblas_daxpy(n, g(j), vv(j), 1, v1, 1);
  }
}

}  // namespace nolt
