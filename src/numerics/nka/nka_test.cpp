#include "numerics/nka/nka.hpp"

#include <gtest/gtest.h>
#include <lapacke.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace nolt {
namespace {

NKA make_nka(int32_t n, int32_t m, double tolerance = 0.01) {
  NKA nka;
  nka.init_nka_accelerator(n, m);
  nka.set_nka_tolerance(tolerance);
  return nka;
}

int32_t used_columns(const NKA& nka) {
  int32_t count = 0;
  for (int32_t k = nka.first; k != 0; k = nka.next(k)) ++count;
  return count;
}

TEST(Nka, InitialisationAndAccessors) {
  NKA nka;
  nka.set_nka_tolerance(0.25);
  nka.init_nka_accelerator(7, 3);
  EXPECT_EQ(nka.get_nka_vector_length(), 7);
  EXPECT_EQ(nka.get_nka_vector_count(), 3);
  EXPECT_EQ(nka.get_nka_tolerance(), 0.25);  // init leaves the tolerance
  EXPECT_EQ(nka.get_nka_real_kind(), 8);
  EXPECT_EQ(nka.count_nka_subspace_vectors(), 0);
  EXPECT_EQ(nka.first, 0);
  EXPECT_EQ(nka.free, 1);
  EXPECT_TRUE(nka.check_nka_consistency());
  nka.free_nka_accelerator();
  EXPECT_FALSE(nka.check_nka_consistency());
}

// Vectors of length 0 (nothing to accelerate) make a sound accelerator: every difference has
// norm 0 and is dropped, so no pair is ever kept; freed, it is no longer consistent.
TEST(Nka, VectorsOfLengthZeroKeepNoPairAndStayConsistent) {
  NKA nka = make_nka(0, 3);
  EXPECT_TRUE(nka.check_nka_consistency());
  std::vector<double> f;
  for (int call = 1; call <= 4; ++call) {
    nka.accelerate_correction_nka(f);
    EXPECT_EQ(nka.count_nka_subspace_vectors(), 0) << call;
    EXPECT_FALSE(nka.subspace) << call;
    EXPECT_TRUE(nka.check_nka_consistency()) << call;
  }
  nka.free_nka_accelerator();
  EXPECT_FALSE(nka.check_nka_consistency());
}

TEST(Nka, NoVectorToKeepLeavesEveryCorrectionAsItIs) {
  for (const int32_t m : {0, -2}) {
    NKA nka;
    nka.set_nka_tolerance(0.01);
    nka.init_nka_accelerator(2, m);
    EXPECT_FALSE(nka.check_nka_consistency()) << m;
    for (const std::vector<double>& given :
         {std::vector<double>{1.0, 2.0}, {0.5, 1.5}, {0.25, -1.0}}) {
      std::vector<double> f = given;
      nka.accelerate_correction_nka(f);
      EXPECT_EQ(f, given) << m;
      EXPECT_EQ(nka.count_nka_subspace_vectors(), 0) << m;
    }
    nka.relax_nka();
    nka.restart_nka();
  }
}

TEST(Nka, FirstCallReturnsTheCorrectionWithAPairPending) {
  NKA nka = make_nka(3, 4);
  std::vector<double> f{1.0, -2.0, 0.5};
  nka.accelerate_correction_nka(f);
  EXPECT_EQ(f, (std::vector<double>{1.0, -2.0, 0.5}));
  EXPECT_EQ(nka.count_nka_subspace_vectors(), 0);
  EXPECT_TRUE(nka.pending);
  EXPECT_FALSE(nka.subspace);
}

TEST(Nka, HalvedCorrectionSolvesTheScalarLinearCase) {
  NKA nka = make_nka(1, 4);
  std::vector<double> f{3.0};
  nka.accelerate_correction_nka(f);
  f = {1.5};
  nka.accelerate_correction_nka(f);
  EXPECT_TRUE(test::close(f[0], 3.0, 0, 1e-15));  // 2 f2 = f1
  // The pair of the first call, normalised by |f1 - f2| = 1.5; it is the column after the newest.
  const int32_t pair = nka.next(nka.first);
  EXPECT_TRUE(test::close(nka.W(1, pair), 1.0, 0, 1e-15));
  EXPECT_TRUE(test::close(nka.V(1, pair), 2.0, 0, 1e-15));
  EXPECT_EQ(nka.count_nka_subspace_vectors(), 1);
}

TEST(Nka, EqualCorrectionsDropThePair) {
  NKA nka = make_nka(2, 4);
  std::vector<double> f{1.0, 2.0};
  nka.accelerate_correction_nka(f);
  nka.accelerate_correction_nka(f);
  EXPECT_EQ(f, (std::vector<double>{1.0, 2.0}));
  EXPECT_FALSE(nka.subspace);
  EXPECT_EQ(nka.count_nka_subspace_vectors(), 0);
  EXPECT_TRUE(nka.check_nka_consistency());
}

TEST(Nka, KeepsAtMostMPairsAndForgetsTheOldest) {
  NKA nka = make_nka(4, 2);
  std::mt19937 random(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<int32_t> columns;
  for (int call = 1; call <= 5; ++call) {
    std::vector<double> f{u(random), u(random), u(random), u(random)};
    nka.accelerate_correction_nka(f);
    columns.push_back(nka.first);
    EXPECT_TRUE(nka.check_nka_consistency());
  }
  EXPECT_EQ(used_columns(nka), 3);
  EXPECT_EQ(nka.count_nka_subspace_vectors(), 2);
  // Newest first: the pending column of call 5, then the pairs of calls 4 and 3.
  EXPECT_EQ(nka.first, columns[4]);
  EXPECT_EQ(nka.next(nka.first), columns[3]);
  EXPECT_EQ(nka.last, columns[2]);
}

TEST(Nka, IdenticalDifferenceIsDropped) {
  NKA nka = make_nka(2, 4);
  for (const std::vector<double>& g : {std::vector<double>{3.0, 1.0}, {2.0, 1.0}, {1.0, 1.0}}) {
    std::vector<double> f = g;
    nka.accelerate_correction_nka(f);
  }
  // Both differences are (1, 0): the older one has nothing left on the diagonal.
  EXPECT_EQ(nka.count_nka_subspace_vectors(), 1);
  EXPECT_TRUE(nka.check_nka_consistency());
}

TEST(Nka, RelaxAndRestart) {
  NKA nka = make_nka(2, 4);
  nka.relax_nka();  // nothing pending: nothing changes
  EXPECT_EQ(nka.free, 1);
  EXPECT_EQ(nka.first, 0);
  EXPECT_TRUE(nka.check_nka_consistency());

  std::vector<double> f{1.0, 0.0};
  nka.accelerate_correction_nka(f);
  f = {0.2, 0.7};
  nka.accelerate_correction_nka(f);
  EXPECT_EQ(used_columns(nka), 2);
  nka.relax_nka();
  EXPECT_FALSE(nka.pending);
  EXPECT_EQ(used_columns(nka), 1);
  EXPECT_EQ(nka.count_nka_subspace_vectors(), 1);
  EXPECT_TRUE(nka.check_nka_consistency());

  nka.restart_nka();
  EXPECT_EQ(nka.count_nka_subspace_vectors(), 0);
  f = {0.3, -0.4};
  nka.accelerate_correction_nka(f);
  EXPECT_EQ(f, (std::vector<double>{0.3, -0.4}));
  EXPECT_TRUE(nka.check_nka_consistency());
}

TEST(Nka, ConsistencyNeedsAToleranceAndHoldsThroughARandomSequence) {
  NKA nka = make_nka(5, 3, 0.0);
  EXPECT_FALSE(nka.check_nka_consistency());
  nka.set_nka_tolerance(0.01);
  EXPECT_TRUE(nka.check_nka_consistency());
  std::mt19937 random(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::uniform_int_distribution<int> action(0, 9);
  for (int step = 0; step < 400; ++step) {
    const int a = action(random);
    if (a == 0) {
      nka.relax_nka();
    } else if (a == 1) {
      nka.restart_nka();
    } else {
      std::vector<double> f(5);
      for (double& x : f) x = u(random);
      if (a == 2 && step > 0) f = std::vector<double>(5, 0.5);  // repeated corrections
      nka.accelerate_correction_nka(f);
    }
    ASSERT_TRUE(nka.check_nka_consistency()) << "after step " << step;
    ASSERT_LE(nka.count_nka_subspace_vectors(), 3);
  }
}

TEST(Nka, DefaultDotProductRunsOverTheSecondVector) {
  const std::vector<double> a{1.0, 2.0, 3.0, 100.0};
  const std::vector<double> b{4.0, 5.0, 6.0};
  EXPECT_EQ(default_nka_dot_product(a, b), 32.0);
  EXPECT_EQ(default_nka_dot_product(a, std::span<const double>{}), 0.0);
}

// A symmetric positive definite matrix with the given eigenvalues, from a random orthogonal
// basis (Gram-Schmidt on random columns); column-major.
std::vector<double> spd_matrix(const std::vector<double>& eigenvalues, unsigned seed) {
  const size_t n = eigenvalues.size();
  std::mt19937 random(seed);
  std::normal_distribution<double> g;
  std::vector<double> q(n * n);
  for (double& x : q) x = g(random);
  for (size_t k = 0; k < n; ++k) {
    for (size_t l = 0; l < k; ++l) {
      double d = 0;
      for (size_t i = 0; i < n; ++i) d += q[i + k * n] * q[i + l * n];
      for (size_t i = 0; i < n; ++i) q[i + k * n] -= d * q[i + l * n];
    }
    double s = 0;
    for (size_t i = 0; i < n; ++i) s += q[i + k * n] * q[i + k * n];
    s = std::sqrt(s);
    for (size_t i = 0; i < n; ++i) q[i + k * n] /= s;
  }
  std::vector<double> a(n * n, 0.0);
  for (size_t r = 0; r < n; ++r) {
    for (size_t c = 0; c < n; ++c) {
      double sum = 0;
      for (size_t k = 0; k < n; ++k) sum += q[r + k * n] * eigenvalues[k] * q[c + k * n];
      a[r + c * n] = sum;
    }
  }
  return a;
}

std::vector<double> solve_dense(std::vector<double> a, std::vector<double> b) {
  const auto n = static_cast<lapack_int>(b.size());
  std::vector<lapack_int> pivots(b.size());
  EXPECT_EQ(LAPACKE_dgesv(LAPACK_COL_MAJOR, n, 1, a.data(), n, pivots.data(), b.data(), n), 0);
  return b;
}

// Sweeps of x <- x + w (b - A x), accelerated or not, until |x - exact| <= 1e-10 (max norm) or
// the limit; the number of sweeps.
int sweeps_to_converge(const std::vector<double>& a, const std::vector<double>& b,
                       const std::vector<double>& exact, double w, NKA* nka, int limit,
                       std::vector<double>* solution = nullptr) {
  const size_t n = b.size();
  std::vector<double> x(n, 0.0);
  std::vector<double> f(n);
  for (int sweep = 1; sweep <= limit; ++sweep) {
    for (size_t r = 0; r < n; ++r) {
      double ax = 0;
      for (size_t c = 0; c < n; ++c) ax += a[r + c * n] * x[c];
      f[r] = w * (b[r] - ax);
    }
    if (nka != nullptr) nka->accelerate_correction_nka(f);
    double error = 0;
    for (size_t r = 0; r < n; ++r) {
      x[r] += f[r];
      error = std::max(error, std::fabs(x[r] - exact[r]));
    }
    if (error <= 1e-10) {
      if (solution != nullptr) *solution = x;
      return sweep;
    }
  }
  return limit + 1;
}

TEST(Nka, AcceleratesALinearFixedPointTenfold) {
  std::vector<double> eigenvalues(40);
  for (size_t k = 0; k < 40; ++k) eigenvalues[k] = 1.0 + 99.0 * static_cast<double>(k) / 39.0;
  const auto a = spd_matrix(eigenvalues, 3);
  std::vector<double> b(40);
  for (size_t k = 0; k < 40; ++k) b[k] = std::sin(static_cast<double>(k + 1));
  const auto exact = solve_dense(a, b);

  const int plain = sweeps_to_converge(a, b, exact, 0.01, nullptr, 20000);
  NKA nka = make_nka(40, 10);
  std::vector<double> x;
  const int accelerated = sweeps_to_converge(a, b, exact, 0.01, &nka, 20000, &x);
  ASSERT_LE(plain, 20000);
  EXPECT_LT(accelerated * 10, plain) << accelerated << " accelerated sweeps, " << plain << " plain";
  RecordProperty("sweeps",
                 std::to_string(accelerated) + " accelerated, " + std::to_string(plain) + " plain");
  EXPECT_TRUE(test::all_close(x, exact, 1e-10, 0));
}

TEST(Nka, LinearContractionConvergesWithinNPlusOneSteps) {
  // With room for every difference, the accelerated iteration of a linear map is a Krylov
  // method: n + 1 corrections span the whole space (rounding allowed two more).
  const std::vector<double> eigenvalues{1.0, 2.0, 3.5, 5.0, 8.0, 13.0};
  const auto a = spd_matrix(eigenvalues, 8);
  const std::vector<double> b{1.0, -1.0, 2.0, 0.5, 0.0, 3.0};
  const auto exact = solve_dense(a, b);
  NKA nka = make_nka(6, 10, 1e-8);
  const int accelerated = sweeps_to_converge(a, b, exact, 0.05, &nka, 100);
  EXPECT_LE(accelerated, 6 + 1 + 2);
  EXPECT_GT(sweeps_to_converge(a, b, exact, 0.05, nullptr, 100), 100);
}

TEST(Nka, NonlinearSystemReachesItsRootWithAWeightedInnerProduct) {
  // F(x, y) = (x^2 + y^2 - 4, x - y) has the root (sqrt 2, sqrt 2); the sweep is x <- x - F/4.
  NKA nka = make_nka(2, 5);
  int calls = 0;
  nka.set_nka_inner_product([&calls](std::span<const double> a, std::span<const double> b) {
    ++calls;
    return 2.0 * a[0] * b[0] + 0.5 * a[1] * b[1];
  });
  std::vector<double> x{1.0, 0.5};
  int sweep = 0;
  double error = 1.0;
  while (error > 1e-12 && sweep < 60) {
    ++sweep;
    std::vector<double> f{-(x[0] * x[0] + x[1] * x[1] - 4.0) / 4.0, -(x[0] - x[1]) / 4.0};
    nka.accelerate_correction_nka(f);
    x[0] += f[0];
    x[1] += f[1];
    error = std::max(std::fabs(x[0] - std::sqrt(2.0)), std::fabs(x[1] - std::sqrt(2.0)));
  }
  EXPECT_LE(error, 1e-12);
  EXPECT_LT(sweep, 20);
  EXPECT_GT(calls, 0);  // the replaced product is the one used
}

}  // namespace
}  // namespace nolt
