// A network run as a sequence of optimisation solves, one step each, over 24 stored steps:
// a tank filled from a fixed reservoir feeds a junction whose demand repeats every 8 steps,
//     d(k) = 0.02 (1 + 0.5 sin(2 pi k / 8)) m3/s.
// The tank is small against the flows, so its level forgets its start within a few steps and
// follows the demand's period: at the third whole period its stored heads agree with those
// of the second within the tolerance (1 mm), and the run ends there instead of at its end
// time. Every solve works on the step under way (the first row of the series); its state is
// stored at the position of its solve, the ring of 24 positions.

#include <gtest/gtest.h>

#include <cmath>

#include "network/model/network_equations.hpp"
#include "network/nlp/nlp_values.hpp"
#include "network/run/network_run.hpp"
#include "network/run/run_fixtures.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// The run with periodic test over periods of `period` s (0: none), started at `start` s with
// the demand of its own time from there; the number of solves.
int32_t driven_run(test::NETWORK_HOLDER& h, double period, double start = 0.0) {
  install_network_run_operations();
  test::NETWORK_CASE c;
  c.stores = {{0.0, 9.8, 1.0, 100.0, false}, {0.0, 10.0, 1e4, 100.0, true}};
  c.junctions = {{0.0, 0.02, 8.0}};
  c.links = {{2, 1, 0.3, 300.0, 120.0, 8, 0.02}, {1, 3, 0.3, 300.0, 120.0, 8, 0.02}};
  c.periods = 24;
  c.time_step = 60.0;
  test::build_case(h, c);
  NETWORK_BERNOULLI& net = h.net;
  // The demand of the step under way, refreshed for the next step after each solve.
  const auto demand = [start](double t) {
    return 0.02 * (1.0 + 0.5 * std::sin(2.0 * M_PI * (t - start) / 480.0));
  };
  double now = demand(start + 60.0);
  CHAMBER& j = net.chamber(3);
  for (int32_t t = 1; t <= 24; ++t) j.link_values(j.link_count, t) = &now;
  IPOPT_PROBLEM& p = test::prepare_case_as_program(h);
  // The tank keeps its storage: it is an unknown of every solve.
  net.chamber(1).volume_constant = false;
  net.start_time = start;
  net.current_time = start;
  net.end_time = start + 48.0 * 60.0;
  net.period_length = period;
  net.save_interval = 60.0;
  net.periodic_tolerance = 1e-3;
  net.maximum_time_step = 60.0;
  // Every solve works on the first row of the series: the step under way.
  net.maximum_time = 60.0;
  int32_t solves = 0;
  network_program_evaluator() = [](NETWORK_BERNOULLI& n) { evaluate_network_nlp_values(n); };
  const auto preparer = network_step_preparer();
  network_step_preparer() = [&](NETWORK_BERNOULLI& n, int32_t step, int32_t status) {
    ++solves;
    EXPECT_EQ(status, 0) << "solve " << solves;
    preparer(n, step, status);
    now = demand(n.current_time + n.time_step);
  };
  p.solve_optimisation_problem_stepwise();
  network_step_preparer() = preparer;
  return solves;
}

TEST(NetworkNlpDrivenRun, APeriodicDemandBringsThePeriodicStateThatEndsTheRun) {
  // Without the periodic test the run makes all its 49 solves.
  test::NETWORK_HOLDER whole;
  EXPECT_EQ(driven_run(whole, 0.0), 49);
  test::NETWORK_HOLDER h;
  const int32_t solves = driven_run(h, 8.0 * 60.0);
  NETWORK_BERNOULLI& net = h.net;
  // At the second period the start is not forgotten yet; at the third the heads repeat and the
  // run stops at its 24th solve instead of its 49th.
  EXPECT_EQ(solves, 24);
  EXPECT_GT(net.current_time, net.end_time);
  // The stored heads of the third period are those of the second, and they vary over it.
  const CHAMBER& tank = net.chamber(1);
  double spread = 0.0;
  for (int32_t k = 18; k <= 24; ++k) {
    EXPECT_NEAR(tank.head(k), tank.head(k - 8), 1e-3) << k;
    spread = std::max(spread, std::abs(tank.head(k) - tank.head(18)));
  }
  EXPECT_GT(spread, 1e-2);
}

// Started later, at 60 s (within a period) or at 3600 s, with the demand of its own time from
// its start, the run makes the solves of the run from 0: it compares its own periods and
// ends at its 24th solve, every stored head that of the run from 0.
TEST(NetworkNlpDrivenRun, ARunStartedLaterEndsAtItsOwnPeriodicState) {
  test::NETWORK_HOLDER zero;
  ASSERT_EQ(driven_run(zero, 8.0 * 60.0), 24);
  for (const double start : {60.0, 3600.0}) {
    test::NETWORK_HOLDER later;
    EXPECT_EQ(driven_run(later, 8.0 * 60.0, start), 24) << start;
    EXPECT_GT(later.net.current_time, later.net.end_time) << start;
    for (int32_t k = 1; k <= 24; ++k) {
      EXPECT_TRUE(test::close(later.net.chamber(1).head(k), zero.net.chamber(1).head(k), 1e-9,
                              0.0))
          << start << " position " << k;
    }
  }
}

}  // namespace
}  // namespace nolt
