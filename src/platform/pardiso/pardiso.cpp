#include "platform/pardiso/pardiso.hpp"

#include <metis.h>
#include <suitesparse/klu.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace nolt {

namespace {

constexpr int32_t kInputInconsistent = -1;
constexpr int32_t kNotEnoughMemory = -2;
constexpr int32_t kOrderingFailed = -3;
constexpr int32_t kZeroPivot = -4;

// Partial pivoting accepts a pivot of at least this share of its column's largest candidate
// (KLU's threshold); a refactorisation that keeps the pivots of the last factorisation is kept
// while its multipliers stay within the inverse of it, as that factorisation's were.
constexpr double kPivotThreshold = 0.1;

// What the handle holds between phases: the matrix in KLU's zero-based compressed-column form,
// the analysis and the factors.
struct DirectFactors {
  int32_t n = 0;
  std::vector<int> col_starts;
  std::vector<int> row_index;
  std::vector<double> values;
  // The pattern of the last analysis, as given (one-based CSR), and where each of its entries
  // lands in `values`: a numerical refactorisation refills the values through it.
  std::vector<int32_t> given_row_starts;
  std::vector<int32_t> given_columns;
  std::vector<int> value_position;
  klu_common common{};
  klu_symbolic* symbolic = nullptr;
  klu_numeric* numeric = nullptr;
  // The factors hold a zero pivot.
  bool singular = false;
  // The multipliers of L (and their pattern), read back after a refactorisation, sized by the
  // last full factorisation.
  std::vector<int> l_starts;
  std::vector<int> l_rows;
  std::vector<double> l_values;

  ~DirectFactors() { free_factors(); }
  void free_factors() {
    if (numeric) klu_free_numeric(&numeric, &common);
    if (symbolic) klu_free_symbolic(&symbolic, &common);
    numeric = nullptr;
    symbolic = nullptr;
  }
};

DirectFactors* held(const int64_t* pt) {
  return reinterpret_cast<DirectFactors*>(static_cast<intptr_t>(pt[0]));
}

void release(int64_t* pt) {
  delete held(pt);
  pt[0] = 0;
}

bool handled_type(int32_t mtype) { return mtype == 11 || mtype == 1; }

// Checks the CSR arrays and stores A column by column, zero-based. Walking the rows in order
// leaves the row numbers of each column ascending; a repeated (i, j) of the CSR input becomes
// one entry holding the sum. Returns false on out-of-range indices.
bool store_columns(DirectFactors& f, int32_t n, const double* a, const int32_t* ia,
                   const int32_t* ja) {
  if (ia[0] != 1) return false;
  for (int32_t i = 0; i < n; ++i) {
    if (ia[i + 1] < ia[i]) return false;
  }
  const int64_t nnz = static_cast<int64_t>(ia[n]) - 1;
  for (int64_t k = 0; k < nnz; ++k) {
    if (ja[k] < 1 || ja[k] > n) return false;
  }
  f.n = n;
  f.col_starts.assign(static_cast<size_t>(n) + 1, 0);
  for (int64_t k = 0; k < nnz; ++k) ++f.col_starts[static_cast<size_t>(ja[k])];
  for (int32_t j = 0; j < n; ++j) f.col_starts[j + 1] += f.col_starts[j];
  f.row_index.resize(static_cast<size_t>(nnz));
  f.values.resize(static_cast<size_t>(nnz));
  f.value_position.resize(static_cast<size_t>(nnz));
  std::vector<int> next(f.col_starts.begin(), f.col_starts.end() - 1);
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t k = ia[i] - 1; k < ia[i + 1] - 1; ++k) {
      const int j = ja[k] - 1;
      const int p = next[j]++;
      f.row_index[p] = i;
      f.values[p] = a[k];
      f.value_position[static_cast<size_t>(k)] = p;
    }
  }
  // Merge repeated rows within a column (adjacent, since rows ascend), compacting in place;
  // `compacted` maps each slot before the merge to its slot after it.
  std::vector<int> compacted(static_cast<size_t>(nnz));
  int out = 0;
  int start = 0;
  for (int32_t j = 0; j < n; ++j) {
    const int end = f.col_starts[j + 1];
    const int first_out = out;
    for (int p = start; p < end; ++p) {
      if (out > first_out && f.row_index[out - 1] == f.row_index[p]) {
        f.values[out - 1] += f.values[p];
      } else {
        f.row_index[out] = f.row_index[p];
        f.values[out] = f.values[p];
        ++out;
      }
      compacted[static_cast<size_t>(p)] = out - 1;
    }
    start = end;
    f.col_starts[j + 1] = out;
  }
  f.row_index.resize(static_cast<size_t>(out));
  f.values.resize(static_cast<size_t>(out));
  for (int& p : f.value_position) p = compacted[static_cast<size_t>(p)];
  f.given_row_starts.assign(ia, ia + n + 1);
  f.given_columns.assign(ja, ja + nnz);
  return true;
}

// True when (n, ia, ja) is the pattern of the last analysis.
bool same_pattern(const DirectFactors& f, int32_t n, const int32_t* ia, const int32_t* ja) {
  if (f.symbolic == nullptr || f.n != n) return false;
  if (!std::equal(f.given_row_starts.begin(), f.given_row_starts.end(), ia)) return false;
  return std::equal(f.given_columns.begin(), f.given_columns.end(), ja);
}

// Nested-dissection ordering of one diagonal block (KLU's ordering hook): METIS on the pattern
// of B + Bᵀ without its diagonal. perm[k] is the block's column placed k-th. Returns an
// estimate of the entries of L (KLU's first allocation), 0 on failure.
int nested_dissection(int n, int* bp, int* bi, int* perm, klu_common*) {
  std::vector<std::vector<idx_t>> neighbours(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) {
    for (int p = bp[j]; p < bp[j + 1]; ++p) {
      const int i = bi[p];
      if (i == j) continue;
      neighbours[static_cast<size_t>(i)].push_back(j);
      neighbours[static_cast<size_t>(j)].push_back(i);
    }
  }
  std::vector<idx_t> xadj(static_cast<size_t>(n) + 1, 0);
  std::vector<idx_t> adjncy;
  for (int i = 0; i < n; ++i) {
    std::vector<idx_t>& list = neighbours[static_cast<size_t>(i)];
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    adjncy.insert(adjncy.end(), list.begin(), list.end());
    xadj[static_cast<size_t>(i) + 1] = static_cast<idx_t>(adjncy.size());
  }
  const int estimate = bp[n] + n;
  // METIS has nothing to cut in a graph without edges: every order is as good.
  if (adjncy.empty()) {
    for (int k = 0; k < n; ++k) perm[k] = k;
    return estimate;
  }
  idx_t order = n;
  std::vector<idx_t> fill_order(static_cast<size_t>(n)), inverse(static_cast<size_t>(n));
  if (METIS_NodeND(&order, xadj.data(), adjncy.data(), nullptr, nullptr, fill_order.data(),
                   inverse.data()) != METIS_OK) {
    return 0;
  }
  for (int k = 0; k < n; ++k) perm[k] = static_cast<int>(fill_order[static_cast<size_t>(k)]);
  return estimate;
}

// True when a pivot of the factors is zero. KLU, told to factorise a singular matrix to its end,
// leaves the zero on U's diagonal without reporting it.
bool zero_pivot(const klu_numeric& numeric) {
  const double* diagonal = static_cast<const double*>(numeric.Udiag);
  return std::any_of(diagonal, diagonal + numeric.n, [](double u) { return u == 0.0; });
}

int32_t klu_error(int status, int32_t otherwise) {
  if (status == KLU_OUT_OF_MEMORY) return kNotEnoughMemory;
  if (status == KLU_INVALID || status == KLU_TOO_LARGE) return kInputInconsistent;
  return otherwise;
}

// Numerical factorisation with partial pivoting of the stored values on the held analysis; a
// singular matrix keeps its factors (a solve then gives inf or NaN), any other failure frees
// them.
void factorise_numerically(DirectFactors& f, int32_t n, int32_t* iparm, int32_t& error) {
  if (f.numeric) klu_free_numeric(&f.numeric, &f.common);
  f.numeric = klu_factor(f.col_starts.data(), f.row_index.data(), f.values.data(), f.symbolic,
                         &f.common);
  if (f.numeric == nullptr) {
    error = klu_error(f.common.status, kZeroPivot);
    f.free_factors();
    return;
  }
  f.singular = f.common.status == KLU_SINGULAR || zero_pivot(*f.numeric);
  if (f.singular) error = kZeroPivot;
  const size_t lnz = static_cast<size_t>(f.numeric->lnz);
  f.l_starts.resize(static_cast<size_t>(n) + 1);
  f.l_rows.resize(lnz);
  f.l_values.resize(lnz);
  if (iparm[17] < 0) {
    // L's unit diagonal is counted in lnz and U's diagonal in unz; the entries outside the
    // diagonal blocks are kept as they stand.
    iparm[17] = f.numeric->lnz + f.numeric->unz - n + f.numeric->nzoff;
  }
}

void analyse_and_factorise(int64_t* pt, int32_t n, const double* a, const int32_t* ia,
                           const int32_t* ja, int32_t* iparm, int32_t& error) {
  DirectFactors* f = held(pt);
  if (f == nullptr) {
    f = new DirectFactors();
    pt[0] = static_cast<int64_t>(reinterpret_cast<intptr_t>(f));
  }
  f->free_factors();
  if (!store_columns(*f, n, a, ia, ja)) {
    error = kInputInconsistent;
    return;
  }
  klu_defaults(&f->common);
  f->common.tol = kPivotThreshold;
  // A singular matrix is factorised to its end, its zero pivot kept.
  f->common.halt_if_singular = 0;
  // iparm(2) = 0 asks for minimum degree; the other values for nested dissection.
  if (iparm[1] == 0) {
    f->common.ordering = 0;
  } else {
    f->common.ordering = 3;
    f->common.user_order = nested_dissection;
  }
  f->symbolic = klu_analyze(n, f->col_starts.data(), f->row_index.data(), &f->common);
  if (f->symbolic == nullptr) {
    error = klu_error(f->common.status, kOrderingFailed);
    f->free_factors();
    return;
  }
  factorise_numerically(*f, n, iparm, error);
}

// True when the factors are regular and every multiplier of L is within the pivoting threshold
// (at most 1 / kPivotThreshold), as a factorisation that chose its pivots would leave them.
bool pivots_still_good(DirectFactors& f) {
  if (f.common.status != KLU_OK || zero_pivot(*f.numeric)) return false;
  if (!klu_extract(f.numeric, f.symbolic, f.l_starts.data(), f.l_rows.data(),
                   f.l_values.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr, &f.common)) {
    return false;
  }
  for (const double v : f.l_values) {
    // A NaN fails as well.
    if (!(std::fabs(v) <= 1.0 / kPivotThreshold)) return false;
  }
  return true;
}

// Phase 22: new values on the pattern of the last analysis. The values go to their column
// slots through the stored map and the analysis is kept; the factors are computed again on
// the pivots of the last factorisation, and factorised anew with pivoting when those pivots no
// longer hold (a zero pivot, or a multiplier beyond the threshold). Nothing is allocated
// through operator new (a new factorisation's factors come from KLU's own malloc).
void refactorise(int64_t* pt, int32_t n, const double* a, const int32_t* ia, const int32_t* ja,
                 int32_t* iparm, int32_t& error) {
  DirectFactors* f = held(pt);
  if (f == nullptr || !same_pattern(*f, n, ia, ja)) {
    error = kInputInconsistent;
    return;
  }
  std::fill(f->values.begin(), f->values.end(), 0.0);
  for (size_t k = 0; k < f->value_position.size(); ++k) {
    f->values[static_cast<size_t>(f->value_position[k])] += a[k];
  }
  if (f->numeric != nullptr &&
      klu_refactor(f->col_starts.data(), f->row_index.data(), f->values.data(), f->symbolic,
                   f->numeric, &f->common) &&
      pivots_still_good(*f)) {
    f->singular = false;
    return;
  }
  factorise_numerically(*f, n, iparm, error);
}

// Forward and backward substitution on the factors, one right-hand side after the other. KLU's
// partial pivoting leaves no perturbed pivot, so no refinement step follows.
void substitute(int64_t* pt, int32_t n, int32_t nrhs, int32_t* iparm, const double* b, double* x,
                int32_t& error) {
  DirectFactors* f = held(pt);
  if (f == nullptr || f->numeric == nullptr || f->n != n) {
    error = kInputInconsistent;
    return;
  }
  const size_t count = static_cast<size_t>(n) * static_cast<size_t>(nrhs);
  std::copy(b, b + count, x);
  if (!klu_solve(f->symbolic, f->numeric, n, nrhs, x, &f->common)) {
    error = klu_error(f->common.status, kInputInconsistent);
    return;
  }
  if (f->singular) error = kZeroPivot;
  iparm[6] = 0;
}

// Sum of a(k) x(ja(k)) over the entries k = begin..end - 1 (zero-based) of one row.
inline double row_product(const double* a, const int32_t* ja, const double* x, int64_t begin,
                          int64_t end) {
  double s = 0.0;
  for (int64_t k = begin; k < end; ++k) s += a[k] * x[ja[k] - 1];
  return s;
}

}  // namespace

void pardisoinit(int64_t* pt, int32_t mtype, int32_t* iparm) {
  std::memset(pt, 0, 64 * sizeof(int64_t));
  std::memset(iparm, 0, 64 * sizeof(int32_t));
  iparm[0] = 1;    // parameters supplied
  iparm[1] = 2;    // nested dissection ordering
  iparm[17] = -1;  // report the number of entries of the factors
  iparm[20] = 1;
  if (mtype == 11 || mtype == 13) {
    iparm[9] = 13;  // pivot perturbation 1e-13
    iparm[10] = 1;  // scaling
    iparm[12] = 1;  // weighted matching
  } else if (mtype == -2 || mtype == -4 || mtype == 6) {
    iparm[9] = 8;
  }
}

void pardiso(int64_t* pt, int32_t maxfct, int32_t mnum, int32_t mtype, int32_t phase, int32_t n,
             const double* a, const int32_t* ia, const int32_t* ja, [[maybe_unused]] int64_t* perm,
             int32_t nrhs, int32_t* iparm, [[maybe_unused]] int32_t msglvl, const double* b,
             double* x, int32_t& error) {
  error = 0;
  if (phase == -1) {
    release(pt);
    return;
  }
  if ((phase != 12 && phase != 22 && phase != 33) || !handled_type(mtype) || n < 1 || nrhs < 1 ||
      maxfct != 1 || mnum != 1) {
    error = kInputInconsistent;
    return;
  }
  try {
    if (phase == 12) {
      analyse_and_factorise(pt, n, a, ia, ja, iparm, error);
    } else if (phase == 22) {
      refactorise(pt, n, a, ia, ja, iparm, error);
    } else {
      substitute(pt, n, nrhs, iparm, b, x, error);
    }
  } catch (const std::bad_alloc&) {
    error = kNotEnoughMemory;
  }
}

void mkl_dcsrgemv(char transa, int32_t m, const double* a, const int32_t* ia, const int32_t* ja,
                  const double* x, double* y) {
  if (transa == 'N' || transa == 'n') {
    // Serial, as its callers are. Four rows per step, each with its own sum, so that the
    // additions of one row do not wait for those of the row before; the product is bound by
    // the stream of values and column numbers, which the rows read in order.
    int32_t i = 0;
    for (; i + 4 <= m; i += 4) {
      const int64_t k0 = ia[i] - 1;
      const int64_t k1 = ia[i + 1] - 1;
      const int64_t k2 = ia[i + 2] - 1;
      const int64_t k3 = ia[i + 3] - 1;
      const int64_t k4 = ia[i + 4] - 1;
      const double s0 = row_product(a, ja, x, k0, k1);
      const double s1 = row_product(a, ja, x, k1, k2);
      const double s2 = row_product(a, ja, x, k2, k3);
      const double s3 = row_product(a, ja, x, k3, k4);
      y[i] = s0;
      y[i + 1] = s1;
      y[i + 2] = s2;
      y[i + 3] = s3;
    }
    for (; i < m; ++i) y[i] = row_product(a, ja, x, ia[i] - 1, ia[i + 1] - 1);
    return;
  }
  std::fill(y, y + m, 0.0);
  for (int32_t i = 0; i < m; ++i) {
    const double xi = x[i];
    const int32_t end = ia[i + 1] - 1;
    for (int32_t k = ia[i] - 1; k < end; ++k) y[ja[k] - 1] += a[k] * xi;
  }
}

}  // namespace nolt
