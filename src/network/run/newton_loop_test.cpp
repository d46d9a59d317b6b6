// The sparse Newton loop against the dense one, and what one of its iterations allocates.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "network/equations/equations.hpp"
#include "network/nlp/nlp_fixture.hpp"
#include "network/run/network_run.hpp"
#include "network/run/run_fixtures.hpp"
#include "allocation_count.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::NETWORK_CASE;
using test::NETWORK_HOLDER;

class NetworkNewtonStructure : public ::testing::Test {
 protected:
  void SetUp() override { install_network_run_operations(); }
};

TEST_F(NetworkNewtonStructure, SparseDirectLoopGivesTheDenseHeadsTo1e10) {
  // Both loops stop on the same change tolerance (the network's default) and take the same
  // steps; the direct sparse solve, analysed once and refactorised at every iteration, gives
  // the dense solve's heads and discharges at every stored step.
  NETWORK_HOLDER dense, sparse;
  for (NETWORK_HOLDER* h : {&dense, &sparse}) {
    NETWORK_CASE c = test::three_loop_case();
    c.periods = 4;
    test::build_case(*h, c);
    h->net.use_sparse_solver = h->net.use_direct_sparse_solver = h == &sparse;
    h->net.end_time = 3.5;
    iterate_network_time_steps(h->net);
  }
  double largest = 0.0;
  for (int32_t s = 1; s <= 4; ++s) {
    for (int32_t j = 3; j <= sparse.net.chamber_count; ++j) {
      const double a = sparse.net.chamber(j).head(s), b = dense.net.chamber(j).head(s);
      EXPECT_TRUE(test::close(a, b, 1e-10, 0.0)) << "junction " << j - 2 << " step " << s;
      largest = std::max(largest, std::fabs(a - b));
    }
    for (int32_t p = 1; p <= sparse.net.pipe_count; ++p) {
      EXPECT_TRUE(test::close(sparse.net.pipes(p).discharge(s), dense.net.pipes(p).discharge(s),
                              1e-12, 0.0))
          << "pipe " << p << " step " << s;
    }
  }
  std::printf("largest head difference %.3e m\n", largest);
}

TEST_F(NetworkNewtonStructure, SparseLoopIterationsAllocateNothing) {
  if (!test::counting_allocations) GTEST_SKIP() << "the address sanitizer owns operator new";
  // The same one-step run twice, once converged loosely and once tightly: everything but the
  // number of Newton iterations is the same, so the difference of the allocation counts is
  // what the extra iterations allocated.
  struct RUN {
    long allocations = 0;
    int32_t iterations = 0;
  };
  const auto run = [](bool direct, double tolerance) {
    NETWORK_HOLDER h;
    test::build_case(h, test::three_loop_case());
    h.net.use_sparse_solver = true;
    h.net.use_direct_sparse_solver = direct;
    h.net.end_time = 0.0;
    h.net.change_tolerance = tolerance;
    const long before = test::allocation_count.load();
    iterate_network_time_steps(h.net);
    return RUN{test::allocation_count.load() - before, h.net.iteration};
  };
  // The direct solver, and GMRES (whose increments stop at its own tolerance, so that its
  // tight run ends where the increments stop falling).
  for (const bool direct : {true, false}) {
    // GMRES keeps its small least-squares storage per thread: the program's first solve sizes
    // it, outside the count.
    (void)run(direct, 1e-3);
    const RUN loose = run(direct, direct ? 1e-3 : 1e-1);
    const RUN tight = run(direct, direct ? 1e-13 : 1e-10);
    ASSERT_GT(tight.iterations, loose.iterations + 1) << "direct " << direct;
    EXPECT_EQ(tight.allocations, loose.allocations)
        << tight.iterations - loose.iterations << " more iterations, direct " << direct;
  }
}

TEST_F(NetworkNewtonStructure, FittedPumpRowAllocatesNothingAfterItsFirstEvaluation) {
  if (!test::counting_allocations) GTEST_SKIP() << "the address sanitizer owns operator new";
  // A pump on the two-factor smoothed characteristic, with its opening factor and Qbep as
  // unknowns: its row is evaluated at every Newton iteration and every point of the program.
  NETWORK_HOLDER h;
  NETWORK_CASE c;
  c.stores = {{0.0, 20.0}, {0.0, 30.0}};
  c.pumps.push_back({});
  test::build_case(h, c);
  PUMP_LINEAR& u = h.net.pumps(1);
  test::make_two_factor_pump(u);
  u.bep_discharge = 0.08;
  u.opening_unknown = 7;
  u.bep_unknown = 8;
  NETWORK_EQUATION_ROW row;
  row.size_row(8);
  evaluate_pump_equation(u, row, 1.0, 1);
  const double first = row.residual;
  const long before = test::allocation_count.load();
  for (int k = 0; k < 10; ++k) evaluate_pump_equation(u, row, 1.0, 1);
  EXPECT_EQ(test::allocation_count.load() - before, 0);
  EXPECT_EQ(row.residual, first);
  EXPECT_EQ(row.count, 5);  // the discharge, both heads, the opening factor and Qbep
}

}  // namespace
}  // namespace nolt
