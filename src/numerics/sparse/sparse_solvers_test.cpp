#include "numerics/sparse/sparse_solvers.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "numerics/sparse/ilut_gmres.hpp"
#include "numerics/sparse/sparse_test_matrices.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::Dense;

std::vector<double> right_hand_side(int32_t n) {
  std::vector<double> b(n);
  for (int32_t i = 0; i < n; ++i) b[i] = 1.0 + std::sin(0.37 * i);
  return b;
}

std::vector<double> residual(const Dense& d, const Array1<double>& x,
                             const std::vector<double>& b) {
  std::vector<double> r = test::multiply(d, test::to_vector(x));
  for (size_t i = 0; i < r.size(); ++i) r[i] = b[i] - r[i];
  return r;
}

TEST(GmresSolver, InitialisationDefaults) {
  struct Case {
    int32_t n;
    int32_t limit, dimension;
  };
  for (const Case& c : {Case{30, 30, 30}, Case{1000, 1000, 50}}) {
    GMRES_NOLT s;
    s.init_gmres_solver(c.n);
    EXPECT_EQ(s.iteration_limit, c.limit);
    EXPECT_EQ(s.krylov_dimension, c.dimension);
    EXPECT_TRUE(s.message_flag);
    EXPECT_EQ(s.drop_tolerance, 1e-3);
    EXPECT_EQ(s.tolerance, 1e-6);
    EXPECT_FALSE(s.lu_values.is_allocated());
  }
  GMRES_NOLT s;
  s.init_gmres_solver(10, false, 1e-4, 1e-9, 7, 3);
  EXPECT_FALSE(s.message_flag);
  EXPECT_EQ(s.drop_tolerance, 1e-4);
  EXPECT_EQ(s.tolerance, 1e-9);
  EXPECT_EQ(s.iteration_limit, 7);
  EXPECT_EQ(s.krylov_dimension, 3);
}

TEST(GmresSolver, FactorStorageFollowsTheOrder) {
  for (const auto& [n, capacity] : {std::pair{75, 5627}, std::pair{76, 11476}}) {
    const SPARSE_CSR_MATRIX a = test::to_csr(test::poisson_2d(n, 1));
    GMRES_NOLT s;
    s.init_gmres_solver(n, false);
    s.build_ilut_preconditioner(a);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.lu_capacity, capacity);
    EXPECT_EQ(s.lu_values.size(), capacity);
    EXPECT_EQ(s.lu_index.size(), capacity);
    EXPECT_EQ(s.upper_start.size(), n);
    s.free_gmres_solver();
    EXPECT_FALSE(s.lu_values.is_allocated());
    EXPECT_FALSE(s.lu_index.is_allocated());
    EXPECT_FALSE(s.upper_start.is_allocated());
  }
}

TEST(GmresSolver, OneCallSolveReportsProgressWhenAsked) {
  const Dense d = test::poisson_2d(25, 20);
  const SPARSE_CSR_MATRIX a = test::to_csr(d);
  const std::vector<double> b = right_hand_side(d.n);
  for (bool message : {true, false}) {
    Array1<double> x(d.n);
    Array1<double> work = test::to_array(b);
    GMRES_NOLT s;
    ConsoleCapture cap;
    if (message)
      s.solve_system_gmres_full(a, x, work, d.n, 1e-10);
    else
      s.solve_system_gmres_full(a, x, work, d.n, 1e-10, false);
    EXPECT_EQ(s.status, 0);
    EXPECT_FALSE(s.lu_values.is_allocated());
    EXPECT_LE(test::norm2(residual(d, x, b)), 2e-10 * test::norm2(b));
    EXPECT_TRUE(test::all_close(test::to_vector(x), test::dense_solve(d, b), 1e-8, 1e-8));
    const std::string first = gmres_progress_line(0, test::norm2(b));
    if (message) {
      EXPECT_EQ(cap.text(), first + "\n");  // converges within 100 steps
    } else {
      EXPECT_EQ(cap.text(), "");
    }
  }
}

TEST(GmresSolver, RepeatedSolvesWithOneFactorisation) {
  const Dense d = test::random_dominant(300, 0.02, 8u);
  const SPARSE_CSR_MATRIX a = test::to_csr(d);
  GMRES_NOLT s;
  s.init_gmres_solver(d.n, false, 1e-3, 1e-11);
  s.build_ilut_preconditioner(a);
  for (int k = 0; k < 3; ++k) {
    std::vector<double> b = right_hand_side(d.n);
    for (double& v : b) v *= (k + 1);
    Array1<double> x(d.n);
    Array1<double> work = test::to_array(b);
    s.solve_with_preconditioned_gmres(a, x, work);
    EXPECT_EQ(s.status, 0);
    EXPECT_TRUE(test::all_close(test::to_vector(x), test::dense_solve(d, b), 1e-9, 1e-9));
  }
}

// An initial guess that already solves the system is kept, with status -1 and b untouched,
// and no "error gmres" whatever the message flag (the kernel's line for step 0 with it).
TEST(GmresSolver, ExactGuessIsKeptWithoutError) {
  const Dense d = test::poisson_2d(5, 5);
  const SPARSE_CSR_MATRIX a = test::to_csr(d);
  for (bool message : {false, true}) {
    Array1<double> x(d.n);
    x(7) = 1.0;
    Array1<double> b = test::to_array(test::multiply(d, test::to_vector(x)));
    const Array1<double> guess = x;
    const Array1<double> rhs = b;
    GMRES_NOLT s;
    s.init_gmres_solver(d.n, message);
    s.build_ilut_preconditioner(a);
    ConsoleCapture cap;
    s.solve_with_preconditioned_gmres(a, x, b);
    EXPECT_EQ(s.status, -1) << message;
    EXPECT_EQ(test::to_vector(x), test::to_vector(guess)) << message;
    // The run ends before its first Arnoldi step: b is still the right-hand side.
    EXPECT_EQ(test::to_vector(b), test::to_vector(rhs)) << message;
    EXPECT_EQ(cap.text(), message ? gmres_progress_line(0, 0.0) + "\n" : "") << message;
  }
}

// A small saddle system that the ILUT factors exactly: the first Krylov step solves it, and
// the solution must come out finite, not divided by the zero left in the Hessenberg matrix
// once the Krylov space is exhausted. 1e-16 lies below round-off: the run may spend its limit
// (status 1), but on the solution.
TEST(GmresSolver, ExactFactorsEndTheRunWithTheSolution) {
  Dense d(3);
  d(1, 1) = d(2, 2) = 1.0;
  d(1, 3) = d(3, 1) = -1.0;
  d(2, 3) = d(3, 2) = 1.0;
  const SPARSE_CSR_MATRIX a = test::to_csr(d);
  const std::vector<double> rhs{0.2, 0.6, 0.0};
  for (double tolerance : {1e-6, 1e-16}) {
    Array1<double> x = test::to_array(rhs);
    Array1<double> b = test::to_array(rhs);
    GMRES_NOLT s;
    ConsoleCapture quiet;
    s.solve_system_gmres_full(a, x, b, 3, tolerance, false);
    if (tolerance > 1e-10) {
      EXPECT_EQ(s.status, 0);
    }
    const std::vector<double> exact = test::dense_solve(d, rhs);
    for (int32_t i = 1; i <= 3; ++i) {
      EXPECT_TRUE(std::isfinite(x(i))) << tolerance;
      EXPECT_NEAR(x(i), exact[i - 1], 1e-12) << tolerance;
    }
  }
}

TEST(GmresSolver, NonConvergencePrintsErrorWhateverTheFlag) {
  // A huge drop tolerance leaves a diagonal preconditioner; two steps cannot solve Poisson.
  const Dense d = test::poisson_2d(12, 12);
  const SPARSE_CSR_MATRIX a = test::to_csr(d);
  GMRES_NOLT s;
  s.init_gmres_solver(d.n, false, 1e10, 1e-12, 1, 2);
  s.build_ilut_preconditioner(a);
  Array1<double> x(d.n);
  Array1<double> b = test::to_array(right_hand_side(d.n));
  ConsoleCapture cap;
  s.solve_with_preconditioned_gmres(a, x, b);
  EXPECT_EQ(s.status, 1);
  EXPECT_EQ(cap.text(), "error gmres\n");
}

// A tolerance no double reaches: the stalled-cycle stop ends the run after a few cycles at
// round-off of the true residual, quietly; a run that ends far above round-off says so.
TEST(GmresSolver, StalledCyclesEndTheRunWithAWarningAboveRoundOff) {
  const Dense d = test::poisson_2d(30, 30);
  const SPARSE_CSR_MATRIX a = test::to_csr(d);
  const std::vector<double> b = right_hand_side(d.n);
  struct Case {
    double drop;
    std::optional<int32_t> limit, dimension;
    int32_t status;
    bool at_round_off;
    const char* console_start;
  };
  // ILUT ends at round-off; two steps of a diagonal preconditioner (the drop tolerance keeps
  // nothing off the diagonal) end far above it: the limit's error line, then the WARNING.
  const Case cases[] = {
      {1e-3, std::nullopt, std::nullopt, 2, true, ""},
      {1e10, 2, 2, 1, false,
       "error gmres\nWARNING: GMRES of the test system ends at the relative residual "},
  };
  for (const Case& c : cases) {
    GMRES_NOLT s;
    s.init_gmres_solver(d.n, false, c.drop, 1e-30, c.limit, c.dimension);
    s.stop_when_stalled = true;
    s.system_name = "test system";
    s.build_ilut_preconditioner(a);
    Array1<double> x(d.n);
    Array1<double> work = test::to_array(b);
    ConsoleCapture cap;
    s.solve_with_preconditioned_gmres(a, x, work);
    EXPECT_EQ(s.status, c.status);
    EXPECT_LT(s.iteration_count, 300);
    const double r = test::norm2(residual(d, x, b)) / test::norm2(b);
    EXPECT_TRUE(test::close(s.relative_residual, r, 1e-15, 1e-6));
    EXPECT_EQ(r <= 1e-12, c.at_round_off) << r;
    const std::string text = cap.text();
    EXPECT_EQ(text.rfind(c.console_start, 0), 0u) << text;
    if (c.at_round_off) {
      EXPECT_EQ(text, "");
    }
  }
}

// Systems whose Krylov space the first step exhausts (ILUT factors them exactly): the
// stalled-cycle mode ends on their solution, quietly, however far below round-off the
// tolerance lies. Before, the round-off remainder of that step entered the basis and the
// 2 by 2 identity came out as 2 instead of 2.12978649.
TEST(GmresSolver, StalledCyclesEndOnTheSolutionOfAnExhaustedKrylovSpace) {
  struct Case {
    std::vector<std::array<double, 3>> entries;  // row, column, value
    int32_t n;
  };
  const double w = 0.000281122076;
  const std::vector<Case> cases = {
      {{{1, 1, 1.0}, {2, 2, 1.0}}, 2},
      {{{1, 1, w}, {2, 1, -w}, {2, 2, w}}, 2},
      {{{1, 1, 0.5}, {2, 2, 0.5}, {3, 3, 0.5}}, 3},
  };
  for (const Case& c : cases) {
    Dense d(c.n);
    for (const auto& e : c.entries) d(int32_t(e[0]), int32_t(e[1])) = e[2];
    const std::vector<double> rhs(static_cast<size_t>(c.n), 2.12978649);
    const std::vector<double> exact = test::dense_solve(d, rhs);
    GMRES_NOLT s;
    s.stop_when_stalled = true;
    s.system_name = "test system";
    Array1<double> x(c.n);
    Array1<double> b = test::to_array(rhs);
    ConsoleCapture cap;
    s.solve_system_gmres_full(test::to_csr(d), x, b, c.n, 1e-30, false);
    for (int32_t i = 1; i <= c.n; ++i)
      EXPECT_TRUE(test::close(x(i), exact[i - 1], 0.0, 1e-14)) << c.n << " " << i << " " << x(i);
    EXPECT_EQ(cap.text(), "") << c.n;
    EXPECT_NE(s.status, 1) << c.n;
  }
}

// A right-hand side holding no number cannot end at round-off: the run's residual is no
// number and the WARNING names the system, instead of a quiet end at a residual of 0.
TEST(GmresSolver, StalledCyclesOnNoNumberWarn) {
  const Dense d = test::poisson_2d(4, 4);
  const SPARSE_CSR_MATRIX a = test::to_csr(d);
  GMRES_NOLT s;
  s.init_gmres_solver(d.n, false, 1e-3, 1e-30);
  s.stop_when_stalled = true;
  s.system_name = "test system";
  s.build_ilut_preconditioner(a);
  Array1<double> x(d.n);
  Array1<double> work = test::to_array(right_hand_side(d.n));
  work(3) = std::numeric_limits<double>::quiet_NaN();
  ConsoleCapture cap;
  s.solve_with_preconditioned_gmres(a, x, work);
  EXPECT_TRUE(std::isnan(s.relative_residual)) << s.relative_residual;
  EXPECT_NE(cap.text().find("WARNING: GMRES of the test system ends at the relative residual"),
            std::string::npos)
      << cap.text();
}

TEST(GmresSolver, FailedFactorisationPrintsItsLineAndGoesOn) {
  // The only failure of the factorisation kernel here is a negative fill limit, which a
  // negative order gives.
  const SPARSE_CSR_MATRIX a;
  for (bool message : {true, false}) {
    GMRES_NOLT s;
    s.init_gmres_solver(-1, message);
    ConsoleCapture cap;
    s.build_ilut_preconditioner(a);
    EXPECT_EQ(s.status, -4);
    EXPECT_EQ(cap.text(), message ? "mauvais preconditionnement --> a deboguer !\n" : "");
  }
}

TEST(PardisoSolver, SolvesLikeDenseLu) {
  for (const Dense& d : {test::random_dominant(200, 0.03, 5u), test::poisson_2d(15, 12)}) {
    const SPARSE_CSR_MATRIX a = test::to_csr(d);
    const std::vector<double> b = right_hand_side(d.n);
    const std::vector<double> expected = test::dense_solve(d, b);
    // Step by step, two solves on one factorisation.
    PARDISO_NOLT p;
    p.init_pardiso_solver(d.n);
    EXPECT_EQ(p.mtype, 11);
    EXPECT_EQ(p.perm.size(), d.n);
    Array1<double> x(d.n);
    const Array1<double> rhs = test::to_array(b);
    p.factorize_pardiso(a, x, rhs);
    EXPECT_EQ(p.phase, 12);
    EXPECT_EQ(p.error, 0);
    for (int k = 0; k < 2; ++k) {
      p.solve_pardiso(a, x, rhs);
      EXPECT_EQ(p.error, 0);
      EXPECT_TRUE(test::all_close(test::to_vector(x), expected, 1e-12, 1e-10));
    }
    p.release_pardiso(a, x, rhs);
    EXPECT_EQ(p.phase, -1);
    EXPECT_FALSE(p.perm.is_allocated());
    // In one call.
    PARDISO_NOLT q;
    Array1<double> y(d.n);
    q.solve_system_pardiso_full(a, y, rhs, d.n);
    EXPECT_EQ(q.error, 0);
    EXPECT_TRUE(test::all_close(test::to_vector(y), expected, 1e-12, 1e-10));
  }
}

// New values on the analysed pattern: every refactorisation solves its own matrix, as a full
// factorisation of that matrix would; another pattern, or no analysis, is refused.
TEST(PardisoSolver, RefactorisationOnTheAnalysedPattern) {
  for (const Dense& first : {test::random_dominant(150, 0.04, 7u), test::poisson_2d(9, 7)}) {
    const SPARSE_CSR_MATRIX a = test::to_csr(first);
    const std::vector<double> b = right_hand_side(first.n);
    const Array1<double> rhs = test::to_array(b);
    PARDISO_NOLT p;
    p.init_pardiso_solver(first.n, false);
    Array1<double> x(first.n);
    p.factorize_pardiso(a, x, rhs);
    ASSERT_EQ(p.error, 0);
    const int32_t factor_entries = p.iparm[17];
    SPARSE_CSR_MATRIX changed = test::to_csr(first);
    for (int32_t round = 1; round <= 3; ++round) {
      // Every stored value changes; the diagonal keeps its dominance.
      Dense d = first;
      for (int32_t i = 1; i <= d.n; ++i) {
        for (int32_t j = 1; j <= d.n; ++j) {
          if (d(i, j) != 0.0 && i != j) d(i, j) *= 1.0 + 0.3 * std::sin(round * i + 0.5 * j);
          if (i == j) d(i, j) *= 1.0 + 0.1 * round;
        }
      }
      for (int32_t i = 1; i <= d.n; ++i) {
        for (int32_t k = changed.rows(i); k < changed.rows(i + 1); ++k) {
          changed.values(k) = d(i, changed.columns(k));
        }
      }
      p.refactorize_pardiso(changed, x, rhs);
      EXPECT_EQ(p.phase, 22);
      ASSERT_EQ(p.error, 0) << round;
      p.solve_pardiso(changed, x, rhs);
      EXPECT_TRUE(test::all_close(test::to_vector(x), test::dense_solve(d, b), 1e-12, 1e-10))
          << round;
    }
    EXPECT_EQ(p.iparm[17], factor_entries);
    // One entry added or dropped: not the analysed pattern.
    Dense other = first;
    other(first.n, 1) = other(first.n, 1) == 0.0 ? 0.25 : 0.0;
    p.refactorize_pardiso(test::to_csr(other), x, rhs);
    EXPECT_EQ(p.error, -1);
  }
  PARDISO_NOLT never;
  const Dense d = test::poisson_2d(3, 3);
  never.init_pardiso_solver(d.n, false);
  Array1<double> x(d.n);
  never.refactorize_pardiso(test::to_csr(d), x, test::to_array(right_hand_side(d.n)));
  EXPECT_EQ(never.error, -1);
}

TEST(PardisoSolver, PresetsFollowTheMatrixType) {
  PARDISO_NOLT p;
  p.init_pardiso_solver(4);
  EXPECT_TRUE(p.message_flag);
  EXPECT_EQ(p.mtype, 11);
  EXPECT_EQ(p.iparm[0], 1);
  EXPECT_EQ(p.iparm[1], 2);
  EXPECT_EQ(p.iparm[9], 13);
  EXPECT_EQ(p.iparm[10], 1);
  EXPECT_EQ(p.iparm[12], 1);
  EXPECT_EQ(p.iparm[17], -1);
  EXPECT_EQ(p.iparm[20], 1);
  EXPECT_EQ(p.iparm[59], 0);
  for (int64_t v : p.pt) EXPECT_EQ(v, 0);
  Array1<double> none;
  p.release_pardiso(SPARSE_CSR_MATRIX(), none, none);
  PARDISO_NOLT s;
  s.init_pardiso_solver(4, true, -2);
  EXPECT_EQ(s.iparm[9], 8);
  EXPECT_EQ(s.iparm[10], 0);
  EXPECT_EQ(s.iparm[12], 0);
}

// A second initialisation starts again from the presets of its own type: nothing of the first
// type's presets, or of what a caller changed, is kept.
TEST(PardisoSolver, InitialisationAgainStartsFromThePresets) {
  PARDISO_NOLT p;
  p.init_pardiso_solver(4, false, 11);
  p.iparm[1] = 0;
  p.iparm[5] = 7;
  p.iparm[59] = 2;
  p.perm.deallocate();
  p.init_pardiso_solver(4, false, -2);
  std::array<int32_t, 64> expected{};
  expected[0] = 1;
  expected[1] = 2;
  expected[9] = 8;
  expected[17] = -1;
  expected[20] = 1;
  for (int k = 0; k < 64; ++k) EXPECT_EQ(p.iparm[k], expected[k]) << "iparm(" << k + 1 << ")";
}

TEST(PardisoSolver, RefusedTypeWithoutMessagesKeepsTheCode) {
  const Dense d = test::poisson_2d(4, 4);
  const SPARSE_CSR_MATRIX a = test::to_csr(d);
  PARDISO_NOLT p;
  p.init_pardiso_solver(d.n, false, -2);
  Array1<double> x(d.n);
  const Array1<double> b = test::to_array(right_hand_side(d.n));
  ConsoleCapture cap;
  p.factorize_pardiso(a, x, b);
  EXPECT_EQ(p.error, -1);
  p.solve_pardiso(a, x, b);
  EXPECT_EQ(p.error, -1);
  p.release_pardiso(a, x, b);
  EXPECT_EQ(p.error, 0);
  EXPECT_FALSE(p.perm.is_allocated());
  EXPECT_EQ(cap.text(), "");
}

TEST(PardisoSolver, FailureWithMessagesReportsAndStops) {
  // Singular: two equal rows.
  Dense d(2);
  d(1, 1) = 1.0;
  d(1, 2) = 2.0;
  d(2, 1) = 1.0;
  d(2, 2) = 2.0;
  const SPARSE_CSR_MATRIX singular = test::to_csr(d);
  const SPARSE_CSR_MATRIX regular = test::to_csr(test::poisson_2d(2, 1));
  Array1<double> x(2);
  const Array1<double> b = test::to_array({1.0, 1.0});
  {
    PARDISO_NOLT p;
    p.init_pardiso_solver(2);
    ConsoleCapture cap;
    EXPECT_THROW(p.factorize_pardiso(singular, x, b), ProcessStop);
    EXPECT_EQ(cap.text(),
              "Erreur dans le solveur pardiso (preconditionnement - phase 12) : -4 (voir doc "
              "Intel MKL)\nAppuyer sur ENTER pour arrêter l'exécution\n");
  }
  {
    // A solve before any factorisation.
    PARDISO_NOLT p;
    p.init_pardiso_solver(2);
    ConsoleCapture cap;
    EXPECT_THROW(p.solve_pardiso(regular, x, b), ProcessStop);
    EXPECT_EQ(cap.text(),
              "Erreur dans le solveur pardiso (resolution systeme - phase 33): -1 (voir doc "
              "Intel MKL)\nAppuyer sur ENTER pour arrêter l'exécution\n");
  }
}

}  // namespace
}  // namespace nolt
