// Pipe networks solved as one nonlinear program through the interior-point optimiser, against
// the steady state of the Newton time loop and against EPANET (the npm package epanet-js
// under node).
//
// The three-loop case: two fixed-head reservoirs feed nine junctions with demands through
// Hazen-Williams pipes. Without inertia a one-step program has one feasible point, the
// network's steady state: every junction's inflow equals its demand and every pipe's head
// difference equals its loss 10.67 L Q^1.852 / (C^1.852 D^4.8704). Both solvers must find it;
// EPANET's constants (10.667, 4.871) move heads by less than 1e-3 m on these losses.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "network/run/network_run.hpp"
#include "network/run/run_fixtures.hpp"
#include "numerics/optimisation/ipopt_problem.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::NETWORK_CASE;
using test::NETWORK_HOLDER;

double head_of(NETWORK_BERNOULLI& net, int32_t k) {
  return net.chamber(k).head(1) - test::atmospheric_head;
}

TEST(NetworkNlpMatchesNewton, ThreeLoopProgramGivesTheTimeLoopsSteadyState) {
  install_network_run_operations();
  const NETWORK_CASE c = test::three_loop_case();
  NETWORK_HOLDER newton, program;
  test::build_case(newton, c);
  test::build_case(program, c);
  start_network_computation(newton.net);
  test::solve_case_as_program(program);
  EXPECT_EQ(program.net.optimisation_problem->status, 0);
  for (int32_t k = 3; k <= program.net.chamber_count; ++k) {
    EXPECT_TRUE(
        test::close(program.net.chamber(k).head(1), newton.net.chamber(k).head(1), 1e-7, 0.0))
        << "J" << k - 2 << " " << program.net.chamber(k).head(1) - newton.net.chamber(k).head(1);
  }
  for (int32_t i = 1; i <= program.net.pipe_count; ++i) {
    EXPECT_TRUE(
        test::close(program.net.pipes(i).discharge(1), newton.net.pipes(i).discharge(1), 1e-9, 0.0))
        << "P" << i;
  }
}

TEST(NetworkNlpEpanet, ThreeLoopProgramGivesEpanetsHeads) {
  const NETWORK_CASE c = test::three_loop_case();
  NETWORK_HOLDER program;
  test::build_case(program, c);
  test::solve_case_as_program(program);
  const std::string why = test::epanet_unavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  test::EPANET_RESULT r;
  if (!test::run_epanet(test::epanet_input(c), test::temp_dir().string(), r)) {
    FAIL() << "epanet-js is installed but did not run";
  }
  for (int32_t k = 3; k <= program.net.chamber_count; ++k) {
    const std::string id = test::epanet_node(c, k);
    EXPECT_TRUE(test::close(head_of(program.net, k), r.heads.at(id), 1e-3, 0.0)) << id;
  }
}

}  // namespace
}  // namespace nolt
