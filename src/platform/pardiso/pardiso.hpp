#pragma once
// Our direct sparse solver with the phase interface the solver objects call, built on KLU
// (block triangular form, a fill-reducing ordering of each block, left-looking LU with
// threshold partial pivoting after row scaling), and the one-based CSR matrix-vector product of
// the iterative kernels.
//
// The matrix is the one-based three-array CSR form: values a, row starts ia (n + 1 entries,
// ia[0] = 1) and column numbers ja. The handle pt (64 eight-byte slots) holds this layer's
// factorisation between phases; it must be zeroed (pardisoinit does it) before the first call.
//
// Phases: 12 analysis and numerical factorisation (a repeated 12 analyses and factorises
// again), 22 numerical factorisation of new values on the pattern of the last phase 12 (its
// ordering kept; a different n, row starts or column numbers is input inconsistent), 33
// forward and backward substitution, -1 release of everything the handle holds. Phase 22 first
// computes the factors on the pivots of the last factorisation, and factorises with pivoting
// again when those no longer hold (a zero pivot, or a multiplier above 1 / 0.1, the pivoting
// threshold); its results therefore equal those of a phase 12 at rounding level, not bit for
// bit. Phases 22 and 33 allocate nothing through operator new (the factors of a new
// factorisation come from KLU's own malloc).
// Matrix types: 11 (real unsymmetric) and 1 (real structurally symmetric, stored whole).
//
// Error codes written to `error` (0 on success):
//   -1 input inconsistent: unknown phase, a matrix type this layer does not handle, n < 1,
//      nrhs < 1, maxfct or mnum not 1, row starts or column numbers out of range, a solve
//      without a factorisation, a phase 22 without the analysis of its pattern;
//   -2 not enough memory;
//   -3 the ordering (analysis) failed;
//   -4 zero pivot: the matrix is singular (the factors are kept, a solve gives inf or NaN).
//
// iparm (one-based in the comments, iparm[k - 1] here): read: iparm(2), the fill-reducing
// ordering (0 minimum degree, AMD; otherwise nested dissection, METIS); written: iparm(7), the
// number of refinement steps of the last solve (0: partial pivoting perturbs no pivot), and
// iparm(18) after phase 12 when it was negative on entry, the number of entries of the factors
// (those of the blocks' L and U and the entries outside the diagonal blocks). msglvl and perm are not used (no user
// permutation, no printing).

#include <cstdint>

namespace nolt {

// Zeroes the handle and sets this layer's default parameters for the matrix type.
void pardisoinit(int64_t* pt, int32_t mtype, int32_t* iparm);

// One phase on the handle; see above. b and x hold n * nrhs values, column after column.
void pardiso(int64_t* pt, int32_t maxfct, int32_t mnum, int32_t mtype, int32_t phase, int32_t n,
             const double* a, const int32_t* ia, const int32_t* ja, int64_t* perm, int32_t nrhs,
             int32_t* iparm, int32_t msglvl, const double* b, double* x, int32_t& error);

// y = A x (transa 'N' or 'n') or y = Aᵀ x (any other letter) for the square CSR matrix of
// order m; x and y hold m values and must not overlap.
void mkl_dcsrgemv(char transa, int32_t m, const double* a, const int32_t* ia, const int32_t* ja,
                  const double* x, double* y);

}  // namespace nolt
