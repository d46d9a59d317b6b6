#include "platform/pardiso/pardiso.hpp"

#include <suitesparse/umfpack.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace nolt {

namespace {

constexpr int32_t kInputInconsistent = -1;
constexpr int32_t kNotEnoughMemory = -2;
constexpr int32_t kOrderingFailed = -3;
constexpr int32_t kZeroPivot = -4;

// What the handle holds between phases: the matrix in UMFPACK's zero-based compressed-column
// form (kept because iterative refinement needs A), the factors and the solve workspace.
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
  void* symbolic = nullptr;
  void* numeric = nullptr;
  double control[UMFPACK_CONTROL];
  double info[UMFPACK_INFO];
  std::vector<int> solve_int_work;
  std::vector<double> solve_work;

  ~DirectFactors() { free_factors(); }
  void free_factors() {
    if (numeric) umfpack_di_free_numeric(&numeric);
    if (symbolic) umfpack_di_free_symbolic(&symbolic);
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
// leaves the row numbers of each column ascending, as UMFPACK requires; a repeated (i, j) of
// the CSR input becomes one entry holding the sum. Returns false on out-of-range indices.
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

int32_t umfpack_error(int status, int32_t otherwise) {
  if (status == UMFPACK_ERROR_out_of_memory) return kNotEnoughMemory;
  if (status == UMFPACK_ERROR_invalid_matrix || status == UMFPACK_ERROR_n_nonpositive) {
    return kInputInconsistent;
  }
  return otherwise;
}

// Numerical factorisation of the stored values on the held analysis; a singular matrix keeps
// its factors (a solve then gives inf or NaN), any other failure frees them.
void factorise_numerically(DirectFactors& f, int32_t n, int32_t* iparm, int32_t& error) {
  const int status = umfpack_di_numeric(f.col_starts.data(), f.row_index.data(), f.values.data(),
                                        f.symbolic, &f.numeric, f.control, f.info);
  if (status == UMFPACK_WARNING_singular_matrix) {
    error = kZeroPivot;
  } else if (status != UMFPACK_OK) {
    error = umfpack_error(status, kZeroPivot);
    f.free_factors();
    return;
  }
  if (iparm[17] < 0) {
    int lnz = 0, unz = 0, n_row = 0, n_col = 0, nz_udiag = 0;
    umfpack_di_get_lunz(&lnz, &unz, &n_row, &n_col, &nz_udiag, f.numeric);
    // L's unit diagonal is counted in lnz and U's diagonal in unz.
    iparm[17] = lnz + unz - n;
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
  umfpack_di_defaults(f->control);
  // iparm(2) = 0 asks for minimum degree; the other values for nested dissection.
  f->control[UMFPACK_ORDERING] = iparm[1] == 0 ? UMFPACK_ORDERING_AMD : UMFPACK_ORDERING_METIS;
  int status = umfpack_di_symbolic(n, n, f->col_starts.data(), f->row_index.data(),
                                   f->values.data(), &f->symbolic, f->control, f->info);
  if (status != UMFPACK_OK) {
    error = umfpack_error(status, kOrderingFailed);
    f->free_factors();
    return;
  }
  factorise_numerically(*f, n, iparm, error);
  if (error == 0 || error == kZeroPivot) {
    f->solve_int_work.assign(static_cast<size_t>(n), 0);
    f->solve_work.assign(static_cast<size_t>(n) * 5, 0.0);
  }
}

// Phase 22: new values on the pattern of the last analysis. The values go to their column
// slots through the stored map, the symbolic analysis is kept, and nothing is allocated here
// (UMFPACK's numeric object comes from its own malloc).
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
  if (f->numeric) umfpack_di_free_numeric(&f->numeric);
  f->numeric = nullptr;
  factorise_numerically(*f, n, iparm, error);
}

void substitute(int64_t* pt, int32_t n, int32_t nrhs, int32_t* iparm, const double* b, double* x,
                int32_t& error) {
  DirectFactors* f = held(pt);
  if (f == nullptr || f->numeric == nullptr || f->n != n) {
    error = kInputInconsistent;
    return;
  }
  double refinement_steps = 0.0;
  for (int32_t r = 0; r < nrhs; ++r) {
    const size_t offset = static_cast<size_t>(r) * static_cast<size_t>(n);
    const int status =
        umfpack_di_wsolve(UMFPACK_A, f->col_starts.data(), f->row_index.data(), f->values.data(),
                          x + offset, b + offset, f->numeric, f->control, f->info,
                          f->solve_int_work.data(), f->solve_work.data());
    if (status == UMFPACK_WARNING_singular_matrix) {
      error = kZeroPivot;
    } else if (status != UMFPACK_OK) {
      error = umfpack_error(status, kInputInconsistent);
      return;
    }
    refinement_steps = std::max(refinement_steps, f->info[UMFPACK_IR_TAKEN]);
  }
  iparm[6] = static_cast<int32_t>(refinement_steps);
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
