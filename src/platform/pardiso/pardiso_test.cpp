#include "platform/pardiso/pardiso.hpp"

#include <lapacke.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <random>
#include <vector>

#include "test_support.hpp"

namespace nolt {
namespace {

// A dense column-major matrix and its one-based CSR form (entries of magnitude above 0).
struct Csr {
  std::vector<double> a;
  std::vector<int32_t> ia, ja;
};

Csr to_csr(const std::vector<double>& dense, int32_t n) {
  Csr c;
  c.ia.push_back(1);
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      const double v = dense[static_cast<size_t>(j) * n + i];
      if (v != 0.0) {
        c.a.push_back(v);
        c.ja.push_back(j + 1);
      }
    }
    c.ia.push_back(static_cast<int32_t>(c.a.size()) + 1);
  }
  return c;
}

// Random unsymmetric sparse matrix, about `density` of the off-diagonal entries set, with a
// diagonal that keeps it regular but not dominant.
std::vector<double> random_sparse(int32_t n, double density, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::uniform_real_distribution<double> pick(0.0, 1.0);
  std::vector<double> d(static_cast<size_t>(n) * n, 0.0);
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t i = 0; i < n; ++i) {
      if (i == j)
        d[static_cast<size_t>(j) * n + i] = 2.0 + u(gen);
      else if (pick(gen) < density)
        d[static_cast<size_t>(j) * n + i] = u(gen);
    }
  }
  return d;
}

std::vector<double> dense_solve(std::vector<double> dense, std::vector<double> b, int32_t n) {
  std::vector<lapack_int> ipiv(n);
  EXPECT_EQ(LAPACKE_dgesv(LAPACK_COL_MAJOR, n, 1, dense.data(), n, ipiv.data(), b.data(), n), 0);
  return b;
}

struct Handle {
  std::array<int64_t, 64> pt{};
  std::array<int32_t, 64> iparm{};
  std::vector<int64_t> perm;
  ~Handle() {
    int32_t error = 0;
    pardiso(pt.data(), 1, 1, 11, -1, 0, nullptr, nullptr, nullptr, nullptr, 1, iparm.data(), 0,
            nullptr, nullptr, error);
  }
};

int32_t run_phase(Handle& h, int32_t mtype, int32_t phase, int32_t n, const Csr& c,
                  const std::vector<double>& b, std::vector<double>& x, int32_t nrhs = 1) {
  int32_t error = 99;
  h.perm.resize(n);
  pardiso(h.pt.data(), 1, 1, mtype, phase, n, c.a.data(), c.ia.data(), c.ja.data(), h.perm.data(),
          nrhs, h.iparm.data(), 0, b.data(), x.data(), error);
  return error;
}

TEST(PardisoLayer, SolvesRandomUnsymmetricSystemsLikeDenseLu) {
  struct Case {
    int32_t n;
    double density;
    int32_t ordering;  // iparm(2)
  };
  for (const Case& k : {Case{1, 0.0, 2}, Case{7, 0.5, 2}, Case{60, 0.08, 2}, Case{60, 0.08, 0},
                        Case{300, 0.01, 2}}) {
    const auto dense = random_sparse(k.n, k.density, 17u + k.n);
    const Csr c = to_csr(dense, k.n);
    std::vector<double> b(k.n);
    for (int32_t i = 0; i < k.n; ++i) b[i] = 1.0 + 0.5 * i;
    Handle h;
    pardisoinit(h.pt.data(), 11, h.iparm.data());
    h.iparm[1] = k.ordering;
    std::vector<double> x(k.n, 0.0);
    ASSERT_EQ(run_phase(h, 11, 12, k.n, c, b, x), 0) << k.n;
    ASSERT_EQ(run_phase(h, 11, 33, k.n, c, b, x), 0) << k.n;
    EXPECT_TRUE(test::all_close(x, dense_solve(dense, b, k.n), 1e-10, 1e-9)) << k.n;
    EXPECT_GE(h.iparm[17], static_cast<int32_t>(c.a.size()) - k.n);
  }
}

TEST(PardisoLayer, SolvesSeveralRightHandSidesAndRefactorises) {
  const int32_t n = 40;
  auto dense = random_sparse(n, 0.1, 5u);
  Csr c = to_csr(dense, n);
  std::vector<double> b(2 * n);
  for (int32_t i = 0; i < 2 * n; ++i) b[i] = std::sin(0.3 * i);
  Handle h;
  pardisoinit(h.pt.data(), 11, h.iparm.data());
  std::vector<double> x(2 * n, 0.0);
  ASSERT_EQ(run_phase(h, 11, 12, n, c, b, x), 0);
  ASSERT_EQ(run_phase(h, 11, 33, n, c, b, x, 2), 0);
  const std::vector<double> b1(b.begin(), b.begin() + n), b2(b.begin() + n, b.end());
  EXPECT_TRUE(test::all_close(std::vector<double>(x.begin(), x.begin() + n),
                              dense_solve(dense, b1, n), 1e-10, 1e-9));
  EXPECT_TRUE(test::all_close(std::vector<double>(x.begin() + n, x.end()),
                              dense_solve(dense, b2, n), 1e-10, 1e-9));
  // New values on the same handle: phase 12 again factorises the new matrix.
  for (double& v : c.a) v *= 2.0;
  for (double& v : dense) v *= 2.0;
  std::vector<double> y(n, 0.0);
  ASSERT_EQ(run_phase(h, 11, 12, n, c, b1, y), 0);
  ASSERT_EQ(run_phase(h, 11, 33, n, c, b1, y), 0);
  EXPECT_TRUE(test::all_close(y, dense_solve(dense, b1, n), 1e-10, 1e-9));
}

TEST(PardisoLayer, UnsortedRowsAndRepeatedEntriesCountAsTheirSum) {
  // A = [[4, 1], [2, 3]] given with row 1 unsorted and (2, 1) split into 0.5 + 1.5.
  Csr c;
  c.a = {1.0, 4.0, 0.5, 3.0, 1.5};
  c.ja = {2, 1, 1, 2, 1};
  c.ia = {1, 3, 6};
  const std::vector<double> b = {6.0, 8.0};  // x = (1, 2)
  Handle h;
  pardisoinit(h.pt.data(), 11, h.iparm.data());
  std::vector<double> x(2, 0.0);
  ASSERT_EQ(run_phase(h, 11, 12, 2, c, b, x), 0);
  ASSERT_EQ(run_phase(h, 11, 33, 2, c, b, x), 0);
  EXPECT_TRUE(test::all_close(x, std::vector<double>{1.0, 2.0}, 1e-14, 1e-14));
}

// Phase 22 on the pattern of the last phase 12: new values, split and unsorted entries among
// them, are refilled through the stored map and give the new matrix's solution; a pattern that
// differs in one column, in n, or a handle never analysed, is refused.
TEST(PardisoLayer, NumericalRefactorisationOnTheAnalysedPattern) {
  Csr c;
  c.a = {1.0, 4.0, 0.5, 3.0, 1.5};  // [[4, 1], [2, 3]], (2, 1) split into 0.5 + 1.5
  c.ja = {2, 1, 1, 2, 1};
  c.ia = {1, 3, 6};
  Handle h;
  pardisoinit(h.pt.data(), 11, h.iparm.data());
  std::vector<double> x(2, 0.0);
  ASSERT_EQ(run_phase(h, 11, 12, 2, c, {6.0, 8.0}, x), 0);
  // [[5, -1], [1 + 2, 2]]: x = (1, 2) solves b = (3, 7).
  c.a = {-1.0, 5.0, 1.0, 2.0, 2.0};
  ASSERT_EQ(run_phase(h, 11, 22, 2, c, {3.0, 7.0}, x), 0);
  ASSERT_EQ(run_phase(h, 11, 33, 2, c, {3.0, 7.0}, x), 0);
  EXPECT_TRUE(test::all_close(x, std::vector<double>{1.0, 2.0}, 1e-14, 1e-14));
  // A random matrix refactorised three times with new values.
  const int32_t n = 50;
  auto dense = random_sparse(n, 0.1, 9u);
  Csr r = to_csr(dense, n);
  std::vector<double> b(n);
  for (int32_t i = 0; i < n; ++i) b[i] = std::cos(0.2 * i);
  std::vector<double> y(n, 0.0);
  ASSERT_EQ(run_phase(h, 11, 12, n, r, b, y), 0);
  for (int round = 1; round <= 3; ++round) {
    for (int32_t i = 0; i < n; ++i) {
      for (int32_t k = r.ia[i] - 1; k < r.ia[i + 1] - 1; ++k) {
        const int32_t j = r.ja[k] - 1;
        const double f = i == j ? 1.0 + 0.2 * round : 1.0 + 0.3 * std::sin(round + i + 2.0 * j);
        r.a[k] *= f;
        dense[static_cast<size_t>(j) * n + i] *= f;
      }
    }
    ASSERT_EQ(run_phase(h, 11, 22, n, r, b, y), 0) << round;
    ASSERT_EQ(run_phase(h, 11, 33, n, r, b, y), 0) << round;
    EXPECT_TRUE(test::all_close(y, dense_solve(dense, b, n), 1e-10, 1e-9)) << round;
  }
  Csr moved = r;
  moved.ja[0] = moved.ja[0] == 1 ? 2 : 1;
  EXPECT_EQ(run_phase(h, 11, 22, n, moved, b, y), -1);
  EXPECT_EQ(run_phase(h, 11, 22, 2, c, {3.0, 7.0}, x), -1);
  Handle fresh;
  pardisoinit(fresh.pt.data(), 11, fresh.iparm.data());
  EXPECT_EQ(run_phase(fresh, 11, 22, 2, c, {3.0, 7.0}, x), -1);
}

// A block upper triangular matrix (sparse diagonal blocks, coupled by entries above them) is
// factorised block by block; its refactorisations with new values, whose eliminations fill
// entries that A leaves empty, solve it as the dense LU does: small blocks, and blocks whose
// elimination takes the work vector (far more updates than small factors have).
TEST(PardisoLayer, RefactorisationOfBlockTriangularMatrix) {
  for (const std::vector<int32_t>& sizes :
       {std::vector<int32_t>{1, 12, 1, 8, 2, 5}, std::vector<int32_t>{2, 160, 1, 90}}) {
    int32_t n = 0;
    for (int32_t s : sizes) n += s;
    std::mt19937 gen(41u);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_real_distribution<double> pick(0.0, 1.0);
    std::vector<double> dense(static_cast<size_t>(n) * n, 0.0);
    int32_t first = 0;
    for (int32_t s : sizes) {
      const double density = std::min(0.35, 4.0 / s);
      for (int32_t j = first; j < first + s; ++j) {
        for (int32_t i = 0; i < first + s; ++i) {
          if (i == j) {
            dense[static_cast<size_t>(j) * n + i] = 4.0 + u(gen);
          } else if (pick(gen) < (i >= first ? density : 0.05)) {
            dense[static_cast<size_t>(j) * n + i] = u(gen);
          }
        }
      }
      first += s;
    }
    Csr c = to_csr(dense, n);
    std::vector<double> b(n);
    for (int32_t i = 0; i < n; ++i) b[i] = std::sin(0.4 * i) + 0.5;
    Handle h;
    pardisoinit(h.pt.data(), 11, h.iparm.data());
    std::vector<double> x(n, 0.0);
    ASSERT_EQ(run_phase(h, 11, 12, n, c, b, x), 0) << n;
    ASSERT_EQ(run_phase(h, 11, 33, n, c, b, x), 0) << n;
    EXPECT_TRUE(test::all_close(x, dense_solve(dense, b, n), 1e-10, 1e-9)) << n;
    for (int round = 1; round <= 3; ++round) {
      for (int32_t i = 0; i < n; ++i) {
        for (int32_t k = c.ia[i] - 1; k < c.ia[i + 1] - 1; ++k) {
          const int32_t j = c.ja[k] - 1;
          const double f = 1.0 + 0.25 * std::sin(round + 1.3 * i + 0.7 * j);
          c.a[k] *= f;
          dense[static_cast<size_t>(j) * n + i] *= f;
        }
      }
      ASSERT_EQ(run_phase(h, 11, 22, n, c, b, x), 0) << n << " " << round;
      ASSERT_EQ(run_phase(h, 11, 33, n, c, b, x), 0) << n << " " << round;
      EXPECT_TRUE(test::all_close(x, dense_solve(dense, b, n), 1e-10, 1e-9)) << n << " " << round;
    }
  }
}

// On the held pivots a pattern without repeated entries is read from the given values, one
// with repeats from the slots they are summed into: the same matrix given both ways (each
// row's first entry repeated with 0 beside it) refactorises to the same solution bit for bit.
TEST(PardisoLayer, RefactorisationReadsGivenValuesAsTheirSummedSlots) {
  const int32_t n = 60;
  auto dense = random_sparse(n, 0.08, 23u);
  Csr plain = to_csr(dense, n);
  const auto repeated_of = [n](const Csr& c) {
    Csr r;
    r.ia.push_back(1);
    for (int32_t i = 0; i < n; ++i) {
      for (int32_t k = c.ia[i] - 1; k < c.ia[i + 1] - 1; ++k) {
        r.a.push_back(c.a[k]);
        r.ja.push_back(c.ja[k]);
        if (k == c.ia[i] - 1) {
          r.a.push_back(0.0);
          r.ja.push_back(c.ja[k]);
        }
      }
      r.ia.push_back(static_cast<int32_t>(r.a.size()) + 1);
    }
    return r;
  };
  std::vector<double> b(n);
  for (int32_t i = 0; i < n; ++i) b[i] = std::cos(0.3 * i) - 0.2;
  Handle h1, h2;
  pardisoinit(h1.pt.data(), 11, h1.iparm.data());
  pardisoinit(h2.pt.data(), 11, h2.iparm.data());
  std::vector<double> x1(n, 0.0), x2(n, 0.0);
  ASSERT_EQ(run_phase(h1, 11, 12, n, plain, b, x1), 0);
  ASSERT_EQ(run_phase(h2, 11, 12, n, repeated_of(plain), b, x2), 0);
  for (int round = 1; round <= 3; ++round) {
    for (size_t k = 0; k < plain.a.size(); ++k) plain.a[k] *= 1.0 + 0.1 * std::sin(round + 0.7 * k);
    ASSERT_EQ(run_phase(h1, 11, 22, n, plain, b, x1), 0) << round;
    ASSERT_EQ(run_phase(h1, 11, 33, n, plain, b, x1), 0) << round;
    ASSERT_EQ(run_phase(h2, 11, 22, n, repeated_of(plain), b, x2), 0) << round;
    ASSERT_EQ(run_phase(h2, 11, 33, n, repeated_of(plain), b, x2), 0) << round;
    for (int32_t i = 0; i < n; ++i) {
      EXPECT_EQ(std::bit_cast<uint64_t>(x1[i]), std::bit_cast<uint64_t>(x2[i]))
          << round << " " << i;
    }
  }
}

// Phase 22 computes the factors on the pivots of the last factorisation; where new values make
// one of them zero, or leave a multiplier far above the pivoting threshold, the values are
// factorised again with pivoting and solved to rounding; a singular matrix still reports its
// zero pivot.
TEST(PardisoLayer, RefactorisationWhosePivotsNoLongerHoldPivotsAgain) {
  Csr first;
  first.a = {4.0, 1.0, 2.0, 3.0};  // [[4, 1], [2, 3]]: the diagonal pivots
  first.ja = {1, 2, 1, 2};
  first.ia = {1, 3, 5};
  std::vector<double> x(2, 0.0);
  struct Case {
    const char* what;
    std::vector<double> a;  // row by row, as c.ja
    std::vector<double> b;  // A (1, 2), rounded
  };
  for (const Case& k : {Case{"zero held pivot", {0.0, 1.0, 2.0, 3.0}, {2.0, 8.0}},
                        // On the held pivot 1e-20 the solve would give x1 = 0.
                        Case{"multiplier 1e20", {1e-20, 1.0, 1.0, 1.0}, {2.0, 3.0}},
                        Case{"the same pivots", {5.0, 1.0, 1.0, 4.0}, {7.0, 9.0}}}) {
    Handle h;
    pardisoinit(h.pt.data(), 11, h.iparm.data());
    ASSERT_EQ(run_phase(h, 11, 12, 2, first, {6.0, 8.0}, x), 0);
    Csr c = first;
    c.a = k.a;
    ASSERT_EQ(run_phase(h, 11, 22, 2, c, k.b, x), 0) << k.what;
    ASSERT_EQ(run_phase(h, 11, 33, 2, c, k.b, x), 0) << k.what;
    EXPECT_TRUE(test::all_close(x, std::vector<double>{1.0, 2.0}, 1e-15, 1e-15)) << k.what;
  }
  Handle h;
  pardisoinit(h.pt.data(), 11, h.iparm.data());
  ASSERT_EQ(run_phase(h, 11, 12, 2, first, {6.0, 8.0}, x), 0);
  Csr singular = first;
  singular.a = {1.0, 2.0, 2.0, 4.0};
  EXPECT_EQ(run_phase(h, 11, 22, 2, singular, {1.0, 1.0}, x), -4);
  EXPECT_EQ(run_phase(h, 11, 33, 2, singular, {1.0, 1.0}, x), -4);
}

// A triangular matrix whose entries next to the diagonal chain every unknown to the next splits
// into blocks of one unknown in a single order; on the held pivots its factors are the scaled
// entries (a / r as a times 1 / r, r the row's largest magnitude), and the substitution must
// give, bit for bit, what the sweep over the blocks' columns from the last gives: each value
// less its products taken column after column, then times the inverse of its pivot.
TEST(PardisoLayer, SubstitutionOfBlocksOfOneFollowsTheColumnSweep) {
  const int32_t n = 40;
  struct Case {
    const char* what;
    bool upper;  // upper triangular: positions in the given order; lower: in the reverse one
  };
  for (const Case& k : {Case{"upper", true}, Case{"lower", false}}) {
    std::mt19937 gen(k.upper ? 3u : 4u);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    // position p of the block form holds unknown (and equation) unknown_at(p)
    const auto unknown_at = [&](int32_t p) { return k.upper ? p : n - 1 - p; };
    std::vector<double> dense(static_cast<size_t>(n) * n, 0.0);
    const auto entry = [&](int32_t p, int32_t q) -> double& {
      return dense[static_cast<size_t>(unknown_at(q)) * n + unknown_at(p)];
    };
    for (int32_t q = 0; q < n; ++q) {
      entry(q, q) = 2.0 + u(gen);
      if (q > 0) entry(q - 1, q) = u(gen);
      for (int32_t p = 0; p + 1 < q; ++p) {
        if (u(gen) < -0.3) entry(p, q) = 10.0 * u(gen);
      }
    }
    Csr c = to_csr(dense, n);
    std::vector<double> b(n);
    for (double& v : b) v = u(gen);
    Handle h;
    pardisoinit(h.pt.data(), 11, h.iparm.data());
    std::vector<double> x(n, 0.0);
    ASSERT_EQ(run_phase(h, 11, 12, n, c, b, x), 0) << k.what;
    for (size_t e = 0; e < c.a.size(); ++e) c.a[e] *= 1.0 + 0.3 * std::sin(0.9 * e);
    dense.assign(dense.size(), 0.0);
    for (int32_t i = 0; i < n; ++i) {
      for (int32_t e = c.ia[i] - 1; e < c.ia[i + 1] - 1; ++e) {
        dense[static_cast<size_t>(c.ja[e] - 1) * n + i] = c.a[e];
      }
    }
    ASSERT_EQ(run_phase(h, 11, 22, n, c, b, x), 0) << k.what;
    ASSERT_EQ(run_phase(h, 11, 33, n, c, b, x), 0) << k.what;
    std::vector<double> inverse_scale(n), y(n);
    for (int32_t p = 0; p < n; ++p) {
      double r = 0.0;
      for (int32_t q = 0; q < n; ++q) r = std::max(r, std::fabs(entry(p, q)));
      inverse_scale[p] = 1.0 / r;
      y[p] = b[unknown_at(p)] * inverse_scale[p];
    }
    for (int32_t q = n - 1; q >= 0; --q) {
      y[q] = y[q] * (1.0 / (entry(q, q) * inverse_scale[q]));
      for (int32_t p = 0; p < q; ++p) {
        if (entry(p, q) != 0.0) y[p] -= entry(p, q) * inverse_scale[p] * y[q];
      }
    }
    for (int32_t p = 0; p < n; ++p) {
      EXPECT_EQ(std::bit_cast<uint64_t>(x[unknown_at(p)]), std::bit_cast<uint64_t>(y[p]))
          << k.what << " " << p;
    }
  }
}

TEST(PardisoLayer, RefusesWhatItDoesNotHandle) {
  const Csr good = to_csr({2.0, 0.0, 0.0, 2.0}, 2);
  Csr bad_column = good;
  bad_column.ja[1] = 3;
  Csr bad_starts = good;
  bad_starts.ia[0] = 0;
  const std::vector<double> b = {1.0, 1.0};
  struct Case {
    const char* what;
    int32_t mtype, phase, n;
    const Csr* c;
    int32_t expected;
  };
  for (const Case& k :
       {Case{"symmetric indefinite type", -2, 12, 2, &good, -1},
        Case{"complex type", 13, 12, 2, &good, -1}, Case{"phase 11 alone", 11, 11, 2, &good, -1},
        Case{"solve before factorisation", 11, 33, 2, &good, -1},
        Case{"column beyond n", 11, 12, 2, &bad_column, -1},
        Case{"row starts not from 1", 11, 12, 2, &bad_starts, -1},
        Case{"order 0", 11, 12, 0, &good, -1},
        Case{"structurally symmetric type", 1, 12, 2, &good, 0}}) {
    Handle h;
    pardisoinit(h.pt.data(), k.mtype, h.iparm.data());
    std::vector<double> x(2, 0.0);
    EXPECT_EQ(run_phase(h, k.mtype, k.phase, k.n, *k.c, b, x), k.expected) << k.what;
  }
}

TEST(PardisoLayer, SingularMatrixReportsZeroPivot) {
  const Csr c = to_csr({1.0, 2.0, 2.0, 4.0}, 2);
  Handle h;
  pardisoinit(h.pt.data(), 11, h.iparm.data());
  std::vector<double> x(2, 0.0);
  EXPECT_EQ(run_phase(h, 11, 12, 2, c, {1.0, 1.0}, x), -4);
}

TEST(PardisoLayer, InitialisationPresetsFollowTheMatrixType) {
  Handle h;
  h.pt.fill(7);
  pardisoinit(h.pt.data(), 11, h.iparm.data());
  for (int64_t v : h.pt) EXPECT_EQ(v, 0);
  EXPECT_EQ(h.iparm[0], 1);
  EXPECT_EQ(h.iparm[1], 2);
  EXPECT_EQ(h.iparm[9], 13);
  EXPECT_EQ(h.iparm[10], 1);
  EXPECT_EQ(h.iparm[12], 1);
  EXPECT_EQ(h.iparm[17], -1);
  pardisoinit(h.pt.data(), -2, h.iparm.data());
  EXPECT_EQ(h.iparm[9], 8);
  EXPECT_EQ(h.iparm[10], 0);
  EXPECT_EQ(h.iparm[12], 0);
}

TEST(PardisoLayer, ReleaseWithoutFactorisationIsHarmless) {
  Handle h;
  pardisoinit(h.pt.data(), 11, h.iparm.data());
  int32_t error = 5;
  pardiso(h.pt.data(), 1, 1, 11, -1, 2, nullptr, nullptr, nullptr, nullptr, 1, h.iparm.data(), 0,
          nullptr, nullptr, error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(h.pt[0], 0);
}

TEST(CsrProduct, MatchesTheDenseProductBothWays) {
  const int32_t n = 9;
  const auto dense = random_sparse(n, 0.3, 3u);
  const Csr c = to_csr(dense, n);
  std::vector<double> x(n), y(n), yt(n), ref(n, 0.0), reft(n, 0.0);
  for (int32_t i = 0; i < n; ++i) x[i] = 1.0 / (i + 1);
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      ref[i] += dense[static_cast<size_t>(j) * n + i] * x[j];
      reft[i] += dense[static_cast<size_t>(i) * n + j] * x[j];
    }
  }
  mkl_dcsrgemv('N', n, c.a.data(), c.ia.data(), c.ja.data(), x.data(), y.data());
  mkl_dcsrgemv('T', n, c.a.data(), c.ia.data(), c.ja.data(), x.data(), yt.data());
  EXPECT_TRUE(test::all_close(y, ref, 1e-15, 1e-14));
  EXPECT_TRUE(test::all_close(yt, reft, 1e-15, 1e-14));
  // An empty row gives 0.
  const std::vector<int32_t> ia = {1, 1, 2};
  const std::vector<int32_t> ja = {2};
  const std::vector<double> a = {3.0};
  std::vector<double> y2(2, -1.0);
  mkl_dcsrgemv('N', 2, a.data(), ia.data(), ja.data(), x.data(), y2.data());
  EXPECT_EQ(y2[0], 0.0);
  EXPECT_EQ(y2[1], 1.5);
}

// Rows are summed several at a time: every order around the step (empty rows included, at the
// start, inside and at the end of a step) gives each row the sum taken entry by entry.
TEST(CsrProduct, EveryOrderGivesTheRowByRowSums) {
  std::mt19937 gen(11u);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::uniform_int_distribution<int32_t> length(0, 4);
  for (int32_t n = 1; n <= 11; ++n) {
    Csr c;
    c.ia.push_back(1);
    for (int32_t i = 0; i < n; ++i) {
      const int32_t m = (i % 3 == 1) ? 0 : length(gen);  // some rows empty
      for (int32_t k = 0; k < m; ++k) {
        c.a.push_back(u(gen));
        c.ja.push_back(1 + (i + 2 * k) % n);
      }
      c.ia.push_back(static_cast<int32_t>(c.a.size()) + 1);
    }
    std::vector<double> x(n);
    for (double& v : x) v = u(gen);
    std::vector<double> y(n, 99.0);
    mkl_dcsrgemv('n', n, c.a.data(), c.ia.data(), c.ja.data(), x.data(), y.data());
    for (int32_t i = 0; i < n; ++i) {
      double s = 0.0;
      for (int32_t k = c.ia[i]; k < c.ia[i + 1]; ++k) s += c.a[k - 1] * x[c.ja[k - 1] - 1];
      EXPECT_EQ(y[i], s) << "order " << n << ", row " << i + 1;
    }
  }
}

}  // namespace
}  // namespace nolt
