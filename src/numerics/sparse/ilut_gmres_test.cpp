#include "numerics/sparse/ilut_gmres.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "numerics/sparse/sparse_test_matrices.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::Dense;

// Factor storage with room for a complete LU, and the ILUT work arrays.
struct Factors {
  int32_t n;
  int32_t capacity;
  std::vector<double> lu_values;
  std::vector<int32_t> lu_index, upper_start;
  std::vector<double> row_work;
  std::vector<int32_t> index_work;
  int32_t status = 99;
  explicit Factors(int32_t order, int32_t cap = 0)
      : n(order),
        capacity(cap > 0 ? cap : order * order + 2),
        lu_values(capacity, 0.0),
        lu_index(capacity, 0),
        upper_start(order, 0),
        row_work(order + 1, 0.0),
        index_work(2 * order, 0) {}
  // Slots of row i's L part and U part.
  int32_t lower_count(int32_t i) const { return upper_start[i - 1] - lu_index[i - 1]; }
  int32_t upper_count(int32_t i) const { return lu_index[i] - upper_start[i - 1]; }
  void apply(const std::vector<double>& y, std::vector<double>& x) const {
    apply_ilu_preconditioner(n, y.data(), x.data(), lu_values.data(), lu_index.data(),
                             upper_start.data());
  }
};

void run_ilutv2(const SPARSE_CSR_MATRIX& a, int32_t p, double tau, Factors& f) {
  ilutv2(f.n, a.values.data(), a.columns.data(), a.rows.data(), p, tau, f.lu_values.data(),
         f.lu_index.data(), f.upper_start.data(), f.capacity, f.row_work.data(),
         f.index_work.data(), f.status, a.nnz);
}

void run_checked(const SPARSE_CSR_MATRIX& a, int32_t p, double tau, Factors& f) {
  compute_ilut_factors(f.n, a.values.data(), a.columns.data(), a.rows.data(), p, tau,
                       f.lu_values.data(), f.lu_index.data(), f.upper_start.data(), f.capacity,
                       f.row_work.data(), f.index_work.data(), f.status);
}

// A CSR matrix given row by row as (column, value) lists, stored in the order given.
SPARSE_CSR_MATRIX csr_rows(const std::vector<std::vector<std::pair<int32_t, double>>>& rows) {
  SPARSE_CSR_MATRIX m;
  m.n = static_cast<int32_t>(rows.size());
  int32_t nnz = 0;
  for (const auto& r : rows) nnz += static_cast<int32_t>(r.size());
  m.nnz = nnz;
  m.rows = Array1<int32_t>(m.n + 1);
  m.columns = Array1<int32_t>(nnz);
  m.values = Array1<double>(nnz);
  int32_t next = 1;
  for (int32_t i = 1; i <= m.n; ++i) {
    m.rows(i) = next;
    for (const auto& [j, v] : rows[i - 1]) {
      m.columns(next) = j;
      m.values(next) = v;
      ++next;
    }
  }
  m.rows(m.n + 1) = next;
  return m;
}

TEST(QuickSplit, KeepsTheLargestMagnitudesFirst) {
  struct Case {
    std::vector<double> a;
    int32_t cut;
    std::vector<double> expected;  // exact result where the split is fully determined
  };
  const std::vector<Case> unchanged = {{{3, -1, 2}, 0, {3, -1, 2}},
                                       {{3, -1, 2}, 4, {3, -1, 2}},
                                       // -2 equals the key |2| and is not moved ahead of it
                                       {{2, -2, 1}, 1, {2, -2, 1}}};
  for (const Case& c : unchanged) {
    std::vector<double> a = c.a;
    std::vector<int32_t> ind = {1, 2, 3};
    quick_split_by_magnitude(a.data(), ind.data(), 3, c.cut);
    EXPECT_EQ(a, c.expected) << c.cut;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(c.a[ind[k] - 1], a[k]);
  }
  // Random values: split at every cut; the companion follows its value.
  std::mt19937 gen(4u);
  std::uniform_real_distribution<double> u(-10.0, 10.0);
  std::vector<double> base(23);
  for (double& v : base) v = u(gen);
  for (int32_t cut = 1; cut <= 23; ++cut) {
    std::vector<double> a = base;
    std::vector<int32_t> ind(23);
    for (int32_t k = 0; k < 23; ++k) ind[k] = k + 1;
    quick_split_by_magnitude(a.data(), ind.data(), 23, cut);
    for (int32_t k = 1; k <= 23; ++k) {
      EXPECT_EQ(a[k - 1], base[ind[k - 1] - 1]);
      if (k < cut) {
        EXPECT_GE(std::fabs(a[k - 1]), std::fabs(a[cut - 1]));
      }
      if (k > cut) {
        EXPECT_LE(std::fabs(a[k - 1]), std::fabs(a[cut - 1]));
      }
    }
    if (cut == 23) {
      double smallest = 1e300;
      for (double v : base) smallest = std::min(smallest, std::fabs(v));
      EXPECT_EQ(std::fabs(a[22]), smallest);
    }
  }
}

TEST(Ilut, WithoutDroppingGivesTheCompleteFactorisation) {
  // Tolerance 0 and fill limit >= n: Gaussian elimination without pivoting, so the
  // preconditioner solves exactly.
  for (const Dense& d : {test::random_dominant(40, 0.15, 9u), test::poisson_2d(6, 5)}) {
    const SPARSE_CSR_MATRIX a = test::to_csr(d);
    std::vector<double> b(d.n);
    for (int32_t i = 0; i < d.n; ++i) b[i] = std::cos(0.7 * i);
    for (bool checked : {false, true}) {
      Factors f(d.n);
      if (checked)
        run_checked(a, d.n, 0.0, f);
      else
        run_ilutv2(a, d.n, 0.0, f);
      ASSERT_EQ(f.status, 0);
      std::vector<double> x(d.n);
      f.apply(b, x);
      EXPECT_TRUE(test::all_close(x, test::dense_solve(d, b), 1e-12, 1e-10));
    }
  }
}

TEST(Ilut, FillLimitsBoundEachRow) {
  const Dense d = test::random_dominant(30, 0.3, 11u);
  const SPARSE_CSR_MATRIX a = test::to_csr(d);
  struct Case {
    int32_t p;
    int32_t max_lower, max_upper;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{1, 1, 0}, Case{4, 4, 3}}) {
    Factors f(d.n);
    run_ilutv2(a, c.p, 1e-4, f);
    ASSERT_EQ(f.status, 0);
    EXPECT_EQ(f.lu_index[0], d.n + 2);
    for (int32_t i = 1; i <= d.n; ++i) {
      EXPECT_LE(f.lower_count(i), c.max_lower) << c.p;
      EXPECT_LE(f.upper_count(i), c.max_upper) << c.p;
      for (int32_t k = f.lu_index[i - 1]; k < f.upper_start[i - 1]; ++k) {
        EXPECT_LT(f.lu_index[k - 1], i);
      }
      for (int32_t k = f.upper_start[i - 1]; k < f.lu_index[i]; ++k) {
        EXPECT_GT(f.lu_index[k - 1], i);
      }
    }
    if (c.p == 0) {
      // Diagonal scaling: the inverted diagonal of A.
      for (int32_t i = 1; i <= d.n; ++i) {
        EXPECT_EQ(f.lu_index[i - 1], d.n + 2);
        EXPECT_TRUE(test::close(f.lu_values[i - 1], 1.0 / d(i, i), 0.0, 1e-15));
      }
    }
  }
}

TEST(Ilut, DiagonalMatrixAndMissingDiagonal) {
  const SPARSE_CSR_MATRIX diag = csr_rows({{{1, 2.0}}, {{2, -4.0}}, {{3, 0.5}}});
  Factors f(3);
  run_ilutv2(diag, 3, 1e-3, f);
  ASSERT_EQ(f.status, 0);
  EXPECT_EQ(f.lu_index, (std::vector<int32_t>{5, 5, 5, 5, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(f.lu_values[0], 0.5);
  EXPECT_EQ(f.lu_values[1], -0.25);
  EXPECT_EQ(f.lu_values[2], 2.0);

  // Row 2 stores only (2, 1) = 3; row 1 has no U entry, so nothing fills the diagonal, which
  // becomes (tau + 0.0001) s_2 with s_2 = 3 (single-precision constant in the checked form).
  const SPARSE_CSR_MATRIX missing = csr_rows({{{1, 2.0}}, {{1, 3.0}}});
  Factors g(2), h(2);
  run_ilutv2(missing, 2, 1e-3, g);
  run_checked(missing, 2, 1e-3, h);
  ASSERT_EQ(g.status, 0);
  ASSERT_EQ(h.status, 0);
  EXPECT_EQ(g.lu_values[1], 1.0 / ((1e-3 + 0.0001) * 3.0));
  EXPECT_EQ(h.lu_values[1], 1.0 / ((1e-3 + 9.999999747378752e-05) * 3.0));
  EXPECT_EQ(g.lu_values[3], 1.5);  // slot n + 2: the multiplier 3 / 2
}

TEST(Ilut, RepeatedColumnsCountAsTheirSum) {
  // Row 2 gives (2,1) as 1 + 2 and (2,2) as 5 + 1: the same factors as the merged matrix.
  const SPARSE_CSR_MATRIX repeated =
      csr_rows({{{1, 4.0}, {2, 1.0}}, {{1, 1.0}, {2, 5.0}, {1, 2.0}, {2, 1.0}}});
  const SPARSE_CSR_MATRIX merged = csr_rows({{{1, 4.0}, {2, 1.0}}, {{1, 3.0}, {2, 6.0}}});
  Factors f(2), g(2);
  run_ilutv2(repeated, 2, 0.0, f);
  run_ilutv2(merged, 2, 0.0, g);
  ASSERT_EQ(f.status, 0);
  EXPECT_EQ(f.lu_values, g.lu_values);
  EXPECT_EQ(f.lu_index, g.lu_index);
  EXPECT_EQ(f.upper_start, g.upper_start);
}

TEST(Ilut, CheckedFormReportsItsFailures) {
  const SPARSE_CSR_MATRIX good = test::to_csr(test::random_dominant(12, 0.5, 2u));
  // Lower triangular: row i stores i - 1 L entries and no U entry.
  Dense lower_dense(12);
  for (int32_t i = 1; i <= 12; ++i) {
    for (int32_t j = 1; j <= i; ++j) lower_dense(i, j) = i == j ? 20.0 : 1.0;
  }
  const SPARSE_CSR_MATRIX lower = test::to_csr(lower_dense);
  struct Case {
    const char* what;
    SPARSE_CSR_MATRIX a;
    int32_t p;
    int32_t capacity;
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {"negative fill limit", good, -1, 0, -4},
      {"empty row", csr_rows({{{1, 1.0}}, {}}), 2, 0, -5},
      {"all-zero row", csr_rows({{{1, 1.0}}, {{1, 0.0}, {2, 0.0}}}), 2, 0, -5},
      {"repeated L column outgrows its room",
       csr_rows({{{1, 1.0}}, {{1, 1.0}, {1, 2.0}, {2, 1.0}}}), 2, 0, -1},
      {"repeated U column outgrows its room",
       csr_rows({{{1, 1.0}, {2, 1.0}, {2, 1.0}}, {{2, 1.0}}}), 2, 0, -1},
      {"no slot for an L entry", lower, 12, 12 + 1 + 5, -2},
      {"no room for U entries", good, 12, 12 + 2, -3},
  };
  for (const Case& c : cases) {
    Factors f(c.a.n, c.capacity);
    run_checked(c.a, c.p, 0.0, f);
    EXPECT_EQ(f.status, c.expected) << c.what;
  }
  Factors f(good.n);
  run_ilutv2(good, -1, 0.0, f);
  EXPECT_EQ(f.status, -4);
  EXPECT_EQ(f.lu_index[0], 0);  // nothing written
}

// (L U)(i, j) from the combined storage, L unit lower.
double lu_product(const Factors& f, int32_t i, int32_t j) {
  auto l = [&](int32_t r, int32_t c) {
    if (r == c) return 1.0;
    for (int32_t k = f.lu_index[r - 1]; k < f.upper_start[r - 1]; ++k) {
      if (f.lu_index[k - 1] == c) return f.lu_values[k - 1];
    }
    return 0.0;
  };
  auto u = [&](int32_t r, int32_t c) {
    if (r == c) return 1.0 / f.lu_values[r - 1];
    for (int32_t k = f.upper_start[r - 1]; k < f.lu_index[r]; ++k) {
      if (f.lu_index[k - 1] == c) return f.lu_values[k - 1];
    }
    return 0.0;
  };
  double s = 0.0;
  for (int32_t k = 1; k <= std::min(i, j); ++k) s += l(i, k) * u(k, j);
  return s;
}

TEST(Ilu0, ReproducesTheMatrixOnItsPattern) {
  const Dense d = test::poisson_2d(7, 6);
  const SPARSE_CSR_MATRIX a = test::to_csr(d);
  Factors f(d.n);
  std::vector<int32_t> work(d.n);
  compute_ilu0_factors(d.n, a.values.data(), a.columns.data(), a.rows.data(), f.lu_values.data(),
                       f.lu_index.data(), f.upper_start.data(), work.data(), f.status);
  ASSERT_EQ(f.status, 0);
  EXPECT_EQ(f.lu_index[d.n], d.n + 2 + a.nnz - d.n);
  for (int32_t i = 1; i <= d.n; ++i) {
    for (int32_t j = 1; j <= d.n; ++j) {
      if (d(i, j) != 0.0) {
        EXPECT_TRUE(test::close(lu_product(f, i, j), d(i, j), 1e-13, 1e-13));
      }
    }
  }
  // On a tridiagonal matrix ILU(0) is the exact factorisation.
  const Dense t = test::poisson_2d(9, 1);
  const SPARSE_CSR_MATRIX ta = test::to_csr(t);
  Factors g(t.n);
  std::vector<int32_t> w2(t.n);
  compute_ilu0_factors(t.n, ta.values.data(), ta.columns.data(), ta.rows.data(), g.lu_values.data(),
                       g.lu_index.data(), g.upper_start.data(), w2.data(), g.status);
  std::vector<double> b(t.n, 1.0), x(t.n);
  g.apply(b, x);
  EXPECT_TRUE(test::all_close(x, test::dense_solve(t, b), 1e-13, 1e-12));
}

TEST(Ilu0, ZeroPivotStopsAtItsRow) {
  const SPARSE_CSR_MATRIX a = csr_rows({{{1, 1.0}, {2, 1.0}}, {{1, 1.0}, {2, 1.0}}, {{3, 1.0}}});
  Factors f(3);
  std::vector<int32_t> work(3);
  compute_ilu0_factors(3, a.values.data(), a.columns.data(), a.rows.data(), f.lu_values.data(),
                       f.lu_index.data(), f.upper_start.data(), work.data(), f.status);
  EXPECT_EQ(f.status, 2);
}

TEST(IluSolve, InPlaceEqualsSeparateArrays) {
  const Dense d = test::random_dominant(25, 0.2, 21u);
  Factors f(d.n);
  run_ilutv2(test::to_csr(d), 5, 1e-2, f);
  std::vector<double> y(d.n);
  for (int32_t i = 0; i < d.n; ++i) y[i] = 1.0 + i % 4;
  std::vector<double> x(d.n);
  f.apply(y, x);
  f.apply(y, y);
  EXPECT_EQ(x, y);
}

struct GmresRun {
  std::vector<double> x;
  int32_t status = 99;
  int32_t steps = -1;
};

GmresRun gmres(const SPARSE_CSR_MATRIX& a, const Factors& f, std::vector<double> b,
               std::vector<double> x0, int32_t m, double eps, int32_t limit,
               int32_t report_unit = 0) {
  std::vector<double> basis(static_cast<size_t>(a.n) * (m + 1));
  GmresRun r;
  r.x = std::move(x0);
  run_restarted_gmres(a.n, m, b.data(), r.x.data(), basis.data(), eps, limit, report_unit,
                      a.values.data(), a.columns.data(), a.rows.data(), f.lu_values.data(),
                      f.lu_index.data(), f.upper_start.data(), r.status, &r.steps);
  return r;
}

// GMRES with ILUT and ILU(0) on Poisson and on random unsymmetric matrices: the true residual
// meets the requested relative level, and x agrees with the dense solution.
TEST(Gmres, ReachesTheRequestedResidual) {
  struct Case {
    const char* what;
    Dense d;
    bool ilu0;
    int32_t m;
    double eps;
  };
  const std::vector<Case> cases = {
      {"Poisson 20x20, ILUT", test::poisson_2d(20, 20), false, 50, 1e-8},
      {"Poisson 20x20, ILU(0)", test::poisson_2d(20, 20), true, 50, 1e-8},
      {"Poisson 30x10, ILUT, short restarts", test::poisson_2d(30, 10), false, 5, 1e-10},
      {"random dominant, ILUT", test::random_dominant(150, 0.05, 31u), false, 30, 1e-9},
      {"random dominant, ILU(0)", test::random_dominant(150, 0.05, 32u), true, 30, 1e-9},
  };
  for (const Case& c : cases) {
    const SPARSE_CSR_MATRIX a = test::to_csr(c.d);
    Factors f(c.d.n);
    if (c.ilu0) {
      std::vector<int32_t> work(c.d.n);
      compute_ilu0_factors(c.d.n, a.values.data(), a.columns.data(), a.rows.data(),
                           f.lu_values.data(), f.lu_index.data(), f.upper_start.data(), work.data(),
                           f.status);
    } else {
      run_ilutv2(a, 10, 1e-2, f);
    }
    ASSERT_EQ(f.status, 0) << c.what;
    std::vector<double> b(c.d.n);
    for (int32_t i = 0; i < c.d.n; ++i) b[i] = std::sin(0.1 * i) + 0.5;
    const std::vector<double> x0(c.d.n, 0.0);
    const GmresRun r = gmres(a, f, b, x0, c.m, c.eps, 10 * c.d.n);
    EXPECT_EQ(r.status, 0) << c.what;
    std::vector<double> residual = test::multiply(c.d, r.x);
    for (int32_t i = 0; i < c.d.n; ++i) residual[i] = b[i] - residual[i];
    // The estimate is the residual of the Arnoldi relation; allow rounding beside it.
    EXPECT_LE(test::norm2(residual), 2.0 * c.eps * test::norm2(b)) << c.what;
    const std::vector<double> exact = test::dense_solve(c.d, b);
    EXPECT_TRUE(test::all_close(r.x, exact, 0.0, 1e3 * c.eps * test::norm2(exact))) << c.what;
  }
}

TEST(Gmres, ExactGuessEndsAtOnceAndBreakdownConverges) {
  const Dense d = test::random_dominant(20, 0.3, 41u);
  const SPARSE_CSR_MATRIX a = test::to_csr(d);
  Factors exact(d.n);
  run_ilutv2(a, d.n, 0.0, exact);
  std::vector<double> b(d.n, 1.0);
  // Residual exactly 0: b is the product of the guess.
  std::vector<double> guess(d.n, 0.0);
  guess[3] = 1.0;
  const std::vector<double> b_exact = test::multiply(d, guess);
  {
    ConsoleCapture cap;
    const GmresRun r = gmres(a, exact, b_exact, guess, 10, 1e-6, 100, 6);
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.x, guess);
    EXPECT_EQ(r.steps, 0);
    EXPECT_EQ(cap.text(), gmres_progress_line(0, 0.0) + "\n");
  }
  // With the exact factors one Arnoldi step spans the solution: h(2, 1) = 0 ends the cycle.
  const GmresRun r = gmres(a, exact, b, std::vector<double>(d.n, 0.0), 10, 1e-14, 100);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.steps, 1);
  EXPECT_TRUE(test::all_close(r.x, test::dense_solve(d, b), 1e-12, 1e-11));
}

// The smallest systems and a singular one: an empty system is solved by its empty guess (a
// zero residual), one unknown converges in one step, and a singular system whose
// preconditioned residual lies in the null space gives no direction at all: that is reported
// as a failure with the guess left as it was, never as a converged solution of not-a-numbers.
TEST(Gmres, EmptyOneUnknownAndSingularSystems) {
  struct Case {
    const char* what;
    SPARSE_CSR_MATRIX a;
    std::vector<double> b;
    int32_t fill_limit;
    int32_t status;
    std::vector<double> x;
    std::string report;
  };
  const std::vector<Case> cases = {
      {"empty system", csr_rows({}), {}, 0, -1, {}, gmres_progress_line(0, 0.0) + "\n"},
      {"one unknown", csr_rows({{{1, 4.0}}}), {2.0}, 1, 0, {0.5},
       gmres_progress_line(0, 2.0) + "\n"},
      // [[1, -1], [-1, 1]] with the diagonal as preconditioner and b = (1, 1): A b = 0.
      {"residual in the null space", csr_rows({{{1, 1.0}, {2, -1.0}}, {{1, -1.0}, {2, 1.0}}}),
       {1.0, 1.0}, 0, 1, {0.0, 0.0}, gmres_progress_line(0, std::sqrt(2.0)) + "\n"},
  };
  for (const Case& c : cases) {
    Factors f(c.a.n);
    run_ilutv2(c.a, c.fill_limit, 1e-3, f);
    ASSERT_EQ(f.status, 0) << c.what;
    ConsoleCapture cap;
    // The solver object's defaults: Krylov dimension min(n, 50) and iteration limit n.
    const GmresRun r =
        gmres(c.a, f, c.b, std::vector<double>(c.a.n, 0.0), c.a.n, 1e-6, c.a.n, 6);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.x, c.x) << c.what;
    EXPECT_EQ(cap.text(), c.report) << c.what;
  }
}

TEST(Gmres, IterationLimitIsLookedAtAfterACycle) {
  // Diagonal preconditioning of a 2D Poisson matrix needs far more than 4 steps.
  const Dense d = test::poisson_2d(15, 15);
  const SPARSE_CSR_MATRIX a = test::to_csr(d);
  Factors f(d.n);
  run_ilutv2(a, 0, 0.0, f);
  const std::vector<double> b(d.n, 1.0);
  const GmresRun r = gmres(a, f, b, std::vector<double>(d.n, 0.0), 4, 1e-12, 1);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.steps, 4);  // the whole first cycle
  std::vector<double> residual = test::multiply(d, r.x);
  for (int32_t i = 0; i < d.n; ++i) residual[i] = b[i] - residual[i];
  EXPECT_LT(test::norm2(residual), test::norm2(b));
}

TEST(Gmres, ProgressLinesAtStepZeroAndEveryHundredSteps) {
  EXPECT_EQ(gmres_progress_line(100, 0.0015), "   its =    100 res. norm =        0.150000D-02");
  const Dense d = test::poisson_2d(30, 30);
  const SPARSE_CSR_MATRIX a = test::to_csr(d);
  Factors f(d.n);
  run_ilutv2(a, 0, 0.0, f);
  const std::vector<double> b(d.n, 1.0);
  ConsoleCapture cap;
  const GmresRun r = gmres(a, f, b, std::vector<double>(d.n, 0.0), 7, 1e-10, 100000, 6);
  ASSERT_EQ(r.status, 0);
  const std::string text = cap.text();
  EXPECT_EQ(text.substr(0, text.find('\n')), gmres_progress_line(0, 30.0));
  // Every line is one of steps 0, 100, 200, ...; the run needs several hundred steps.
  int32_t lines = 0;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    EXPECT_EQ(line.substr(0, 15), "   its =" + format_integer(100 * lines, 7));
    ++lines;
    start = end + 1;
  }
  EXPECT_GE(lines, 3);
  // And no line without a report unit.
  ConsoleCapture quiet;
  gmres(a, f, b, std::vector<double>(d.n, 0.0), 7, 1e-10, 100000, 0);
  EXPECT_EQ(quiet.text(), "");
}

}  // namespace
}  // namespace nolt
