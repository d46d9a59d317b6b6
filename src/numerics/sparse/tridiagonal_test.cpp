#include "numerics/sparse/tridiagonal.hpp"

#include <lapacke.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "test_support.hpp"

namespace nolt {
namespace {

Array1<double> array(const std::vector<double>& v) {
  Array1<double> a(static_cast<int64_t>(v.size()));
  for (size_t k = 0; k < v.size(); ++k) a(static_cast<int64_t>(k) + 1) = v[k];
  return a;
}

std::vector<double> values(const Array1<double>& a) { return {a.begin(), a.end()}; }

TEST(TridiagonalSweep, SmallCases) {
  struct Case {
    const char* what;
    std::vector<double> diag, upper, lower, b;
    std::vector<double> x;
    bool singular;
  };
  const std::vector<Case> cases = {
      {"regular 2x2", {2, 2}, {1, 0}, {0, 1}, {3, 3}, {1, 1}, false},
      {"zero second pivot", {1, 1}, {1, 0}, {0, 1}, {3, 3}, {0, 0}, true},
      {"order 1", {4}, {7}, {0}, {2}, {0.5}, false},
      // A zero first pivot is a zero pivot too: no infinite or not-a-number x passes as solved.
      {"zero first pivot", {0, 1}, {1, 0}, {0, 1}, {3, 3}, {0, 0}, true},
      {"order 1, zero pivot", {0}, {7}, {0}, {2}, {0}, true},
  };
  for (const Case& c : cases) {
    TRIDIAGONAL_MATRIX t;
    const int32_t n = static_cast<int32_t>(c.diag.size());
    t.init_tridiagonal_matrix(n);
    t.diag = array(c.diag);
    t.upper = array(c.upper);
    t.lower = array(c.lower);
    Array1<double> x(n);
    x.fill(9.0);
    bool singular = !c.singular;
    t.solve_tridiagonal_sweep(x, array(c.b), n, &singular);
    EXPECT_EQ(values(x), c.x) << c.what;
    EXPECT_EQ(singular, c.singular) << c.what;
    // The symmetric sweep takes its sub-diagonal from upper: the same pivots for these cases
    // whose sub-diagonal equals the super-diagonal.
    if (n == 1 || c.lower[1] == c.upper[0]) {
      x.fill(9.0);
      singular = !c.singular;
      t.solve_symmetric_tridiagonal_sweep(x, array(c.b), n, &singular);
      EXPECT_EQ(values(x), c.x) << c.what << " (symmetric)";
      EXPECT_EQ(singular, c.singular) << c.what << " (symmetric)";
    }
  }
}

// Random diagonally dominant systems against LAPACK's dgtsv; the symmetric sweep against the
// same system with its sub-diagonal equal to the super-diagonal.
TEST(TridiagonalSweep, AgreesWithLapack) {
  std::mt19937 gen(12u);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int32_t n : {2, 3, 50, 400}) {
    std::vector<double> diag(n), upper(n), lower(n), b(n);
    for (int32_t i = 0; i < n; ++i) {
      upper[i] = u(gen);
      lower[i] = u(gen);
      diag[i] = 3.0 + u(gen);
      b[i] = u(gen);
    }
    for (bool symmetric : {false, true}) {
      TRIDIAGONAL_MATRIX t;
      t.diag = array(diag);
      t.upper = array(upper);
      t.lower = array(lower);
      // LAPACK's sub-diagonal dl(i) = A(i + 1, i): lower(i + 1), or upper(i) when symmetric.
      std::vector<double> dl(n - 1), d = diag, du(upper.begin(), upper.end() - 1), x = b;
      for (int32_t i = 0; i < n - 1; ++i) dl[i] = symmetric ? upper[i] : lower[i + 1];
      ASSERT_EQ(LAPACKE_dgtsv(LAPACK_COL_MAJOR, n, 1, dl.data(), d.data(), du.data(), x.data(), n),
                0);
      Array1<double> ours(n);
      bool singular = true;
      if (symmetric)
        t.solve_symmetric_tridiagonal_sweep(ours, array(b), n, &singular);
      else
        t.solve_tridiagonal_sweep(ours, array(b), n, &singular);
      EXPECT_FALSE(singular);
      EXPECT_TRUE(test::all_close(values(ours), x, 1e-13, 1e-12)) << n << symmetric;
    }
  }
}

// 1 / (||A||_1 ||A^-1||_1) from the dense inverse.
double dense_rcond(const std::vector<double>& diag, const std::vector<double>& sub,
                   const std::vector<double>& super) {
  const int32_t n = static_cast<int32_t>(diag.size());
  std::vector<double> a(static_cast<size_t>(n) * n, 0.0);
  auto at = [&](int32_t i, int32_t j) -> double& { return a[static_cast<size_t>(j) * n + i]; };
  for (int32_t i = 0; i < n; ++i) {
    at(i, i) = diag[i];
    if (i + 1 < n) {
      at(i + 1, i) = sub[i];
      at(i, i + 1) = super[i];
    }
  }
  auto norm1 = [&]() {
    double m = 0.0;
    for (int32_t j = 0; j < n; ++j) {
      double s = 0.0;
      for (int32_t i = 0; i < n; ++i) s += std::fabs(at(i, j));
      m = std::max(m, s);
    }
    return m;
  };
  const double anorm = norm1();
  std::vector<lapack_int> ipiv(n);
  EXPECT_EQ(LAPACKE_dgetrf(LAPACK_COL_MAJOR, n, n, a.data(), n, ipiv.data()), 0);
  EXPECT_EQ(LAPACKE_dgetri(LAPACK_COL_MAJOR, n, a.data(), n, ipiv.data()), 0);
  return 1.0 / (anorm * norm1());
}

TEST(TridiagonalCondition, WithinAFactorOfTenOfTheDenseValue) {
  std::mt19937 gen(77u);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  struct Case {
    int32_t n;
    double diagonal;  // smaller values give worse conditioning
  };
  for (const Case& c : {Case{2, 3.0}, Case{10, 0.3}, Case{60, 2.1}, Case{60, 0.05}}) {
    std::vector<double> diag(c.n), sub(c.n), super(c.n);
    for (int32_t i = 0; i < c.n; ++i) {
      diag[i] = c.diagonal + u(gen);
      sub[i] = u(gen);
      super[i] = u(gen);
    }
    for (bool symmetric : {false, true}) {
      TRIDIAGONAL_MATRIX t;
      t.diag = array(diag);
      t.upper = array(super);
      t.lower = array(sub);  // condition estimate: lower(i) = A(i + 1, i)
      const Array1<double> diag_before = t.diag;
      const double estimate = t.estimate_tridiagonal_condition(c.n, symmetric);
      const double exact = dense_rcond(diag, symmetric ? super : sub, super);
      EXPECT_GT(estimate, 0.0);
      EXPECT_LE(estimate, 10.0 * exact) << c.n << " " << symmetric;
      EXPECT_GE(estimate, exact / 10.0) << c.n << " " << symmetric;
      EXPECT_EQ(values(t.diag), values(diag_before));
    }
  }
}

TEST(TridiagonalDump, WritesOrderDiagonalAndUpper) {
  TRIDIAGONAL_MATRIX t;
  t.diag = array({1.5, -2.0, 4.0});
  t.upper = array({0.25, 0.5, 0.0});
  t.lower = array({7.0, 7.0, 7.0});
  test::write_file("dump.bin", std::string(100, 'x'));  // an older, longer file is replaced
  t.open_tridiagonal_dump("dump.bin   ");
  EXPECT_NE(t.dump_unit, 0);
  t.write_tridiagonal_dump();
  t.close_tridiagonal_dump();
  EXPECT_EQ(t.dump_unit, 0);
  const std::string bytes = test::read_file("dump.bin");
  ASSERT_EQ(bytes.size(), 56u);
  const double expected[] = {3.0, 1.5, -2.0, 4.0, 0.25, 0.5, 0.0};
  for (int k = 0; k < 7; ++k) {
    double v = 0.0;
    std::memcpy(&v, bytes.data() + 8 * k, 8);
    EXPECT_EQ(v, expected[k]) << k;
  }
}

TEST(TridiagonalSpd, SolvesAndRefactorises) {
  const int32_t n = 30;
  std::vector<double> d(n), e(n), b(n);
  for (int32_t i = 0; i < n; ++i) {
    d[i] = 2.5 + std::cos(i);
    e[i] = -1.0 + 0.01 * i;
    b[i] = std::sin(0.2 * i);
  }
  // Reference: the general sweep of the same symmetric matrix.
  TRIDIAGONAL_MATRIX t;
  t.diag = array(d);
  t.upper = array(e);
  Array1<double> reference(n);
  t.solve_symmetric_tridiagonal_sweep(reference, array(b), n);

  TRIDIAGONAL_SPD_SOLVER s;
  Array1<double> x(n);
  s.solve_tridiagonal_spd_full(array(d), array(e), x, array(b), n);
  EXPECT_EQ(s.info, 0);
  EXPECT_FALSE(s.d.is_allocated());
  EXPECT_TRUE(test::all_close(values(x), values(reference), 1e-13, 1e-12));

  // Factorise once, solve twice, then refill the diagonals and refactorise.
  s.init_tridiagonal_spd_solver(n, false);
  s.factorize_tridiagonal_spd(array(d), array(e));
  Array1<double> y(n);
  s.solve_tridiagonal_spd(y, array(b));
  EXPECT_TRUE(test::all_close(values(y), values(reference), 1e-13, 1e-12));
  s.d = array(d);
  s.e = array(e);
  Array1<double> z = array(b);
  s.refactorize_and_solve_tridiagonal_spd(z, z);  // b and x may be one array
  EXPECT_EQ(s.info, 0);
  EXPECT_TRUE(test::all_close(values(z), values(reference), 1e-13, 1e-12));

  // Not positive definite: LAPACK's status is kept.
  s.init_tridiagonal_spd_solver(2);
  s.factorize_tridiagonal_spd(array({1.0, 1.0}), array({2.0, 0.0}));
  EXPECT_GT(s.info, 0);
}

// A NaN in the system goes through LAPACK's arithmetic: the solution and the condition
// estimate come out NaN, never the right-hand side handed back or a finite estimate.
TEST(TridiagonalSpd, NotANumberReachesTheResults) {
  const double nan = std::nan("");
  struct Case {
    const char* what;
    std::vector<double> d, e, b;
    bool nan_condition;  // a NaN in the factors of the condition estimate
  };
  const std::vector<Case> cases = {
      {"NaN in the right-hand side", {2, 2}, {1, 0}, {nan, 3}, false},
      {"NaN on the diagonal", {nan, 2}, {1, 0}, {1, 1}, true},
      {"NaN off the diagonal", {2, 2}, {nan, 0}, {1, 1}, false},
  };
  for (const Case& c : cases) {
    TRIDIAGONAL_SPD_SOLVER s;
    Array1<double> x(2);
    s.solve_tridiagonal_spd_full(array(c.d), array(c.e), x, array(c.b), 2);
    EXPECT_EQ(s.info, 0) << c.what;
    EXPECT_TRUE(std::isnan(x(1)) && std::isnan(x(2))) << c.what << ": " << x(1) << " " << x(2);

    TRIDIAGONAL_MATRIX t;
    t.diag = array(c.d);
    t.upper = array(c.e);
    if (c.nan_condition) {
      EXPECT_TRUE(std::isnan(t.estimate_tridiagonal_condition(2, true))) << c.what;
    }
  }
}

TEST(TridiagonalSpd, InitialisationReplacesHeldArrays) {
  TRIDIAGONAL_SPD_SOLVER s;
  s.init_tridiagonal_spd_solver(3);
  s.d.fill(5.0);
  s.init_tridiagonal_spd_solver(4);
  EXPECT_EQ(s.n, 4);
  EXPECT_EQ(s.d.size(), 4);
  EXPECT_EQ(s.e.size(), 4);
  EXPECT_EQ(values(s.d), (std::vector<double>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace nolt
