#pragma once
// Kernels of the iterative solver: incomplete LU factorisations into one combined factor
// storage, the solve with those factors, and restarted GMRES right-preconditioned by them.
//
// Every array argument points at its element 1 and every position, column and slot number
// stored in an array counts from 1. A CSR matrix comes as values a (nnz), column numbers ja
// (nnz) and row starts ia (n + 1, ia(n + 1) - 1 = nnz).
//
// Combined factor storage (modified sparse rows): lu_values(i), i = 1..n, is the inverted
// pivot 1/u_ii; lu_index(1) = n + 2 and lu_index(i + 1) is the first slot after row i; row i's
// off-diagonal entries fill slots lu_index(i) .. lu_index(i + 1) - 1, first the kept L
// multipliers (unit diagonal not stored), then from upper_start(i) on the kept U entries, with
// lu_values(k) the entry and lu_index(k) its column.
//
// The kernels keep no state, print nothing but the GMRES progress lines, and report through
// their status argument.

#include <cstdint>
#include <string>

namespace nolt {

// Threshold ILU with at most `fill_limit` L entries and fill_limit - 1 off-diagonal U entries
// per row; multipliers of magnitude <= drop_tolerance and U entries of magnitude <=
// drop_tolerance times the row's mean magnitude are dropped. row_work holds n + 1 doubles and
// index_work 2n integers. The caller guarantees room in the factor arrays. A column repeated
// within a row of A counts as the sum of its entries. Status: 0, or -4 for a negative fill
// limit (nothing written). nnz is the length of a and ja.
void ilutv2(int32_t n, const double* a, const int32_t* ja, const int32_t* ia, int32_t fill_limit,
            double drop_tolerance, double* lu_values, int32_t* lu_index, int32_t* upper_start,
            int32_t lu_capacity, double* row_work, int32_t* index_work, int32_t& status,
            int32_t nnz);

// The same factorisation with checks. Status: 0; -4 negative fill limit; -5 a row empty or all
// zero; -1 a row's L or U list outgrows its room in the working row (only a column repeated
// within a row can cause it); -2 an L entry finds no free slot; -3 a row's U entries would not
// fit. Rows before a failing row are complete.
void compute_ilut_factors(int32_t n, const double* a, const int32_t* ja, const int32_t* ia,
                          int32_t fill_limit, double drop_tolerance, double* lu_values,
                          int32_t* lu_index, int32_t* upper_start, int32_t lu_capacity,
                          double* row_work, int32_t* index_work, int32_t& status);

// ILU(0) on A's own pattern. Every row must store its diagonal, with the entries left of it
// stored before those right of it, in increasing column order. work holds n integers.
// Status: 0, or k when row k's pivot is exactly 0 (later rows are not built).
void compute_ilu0_factors(int32_t n, const double* a, const int32_t* ja, const int32_t* ia,
                          double* lu_values, int32_t* lu_index, int32_t* upper_start, int32_t* work,
                          int32_t& status);

// Solves L U x = y; x may be the array y itself.
void apply_ilu_preconditioner(int32_t n, const double* y, double* x, const double* lu_values,
                              const int32_t* lu_index, const int32_t* upper_start);

// GMRES(m), right-preconditioned by the factors, modified Gram-Schmidt and Givens rotations.
// b (right-hand side) serves as a work vector after the first Arnoldi step; x holds the initial
// guess on entry and the solution on return; basis holds n (m + 1) doubles, column by column.
// Stops when the residual estimate falls to epsilon times the initial residual norm. With
// report_unit > 0 a progress line goes to the console at step 0 and at every hundredth step.
// Status: 0 converged; -1 a cycle began with a residual norm of 0 or below 1e-200 (the iterate
// already solves the system; x is left as it was); 1 iteration limit reached at the end of a
// cycle (x holds the latest iterate). When `steps` is given it receives the number of Arnoldi
// steps.
//
// With `stop_when_stalled`, every restart starts from the true residual b - A x instead of its
// estimate, and the run also ends (status 2) when a cycle has not lowered that residual below
// the one it began with: round-off has been reached and further cycles only cost time. A
// tolerance no double can reach (1e-16, 1e-30) then ends after a few cycles instead of at the
// iteration limit; reaching the limit at or below 1e-10 of |b| is that end too. In that mode
// a step whose product the basis already holds to 12 digits is an exact breakdown: it ends
// the cycle instead of bringing its round-off remainder into the basis. `relative_residual`,
// when given, receives |b - A x| / |b| at the end (over the initial residual when b is 0),
// computed in that mode only.
void run_restarted_gmres(int32_t n, int32_t m, double* b, double* x, double* basis, double epsilon,
                         int32_t iteration_limit, int32_t report_unit, const double* a,
                         const int32_t* ja, const int32_t* ia, const double* lu_values,
                         const int32_t* lu_index, const int32_t* upper_start, int32_t& status,
                         int32_t* steps = nullptr, bool stop_when_stalled = false,
                         double* relative_residual = nullptr);

// Reorders a(1..m) and its companions so that the first `cut` positions hold entries of
// largest magnitude (|a(k)| >= |a(cut)| for k < cut, <= for k > cut). Unchanged when cut < 1
// or cut > m.
void quick_split_by_magnitude(double* a, int32_t* companions, int32_t m, int32_t cut);

// The progress line of the GMRES kernel for step `its` and residual estimate rho.
std::string gmres_progress_line(int32_t its, double rho);

}  // namespace nolt
