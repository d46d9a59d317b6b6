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

#include "network/nlp/nlp_positions.hpp"
#include "network/nlp/nlp_values.hpp"
#include "network/run/network_run.hpp"
#include "network/run/run_fixtures.hpp"
#include "numerics/optimisation/ipopt_problem.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::NETWORK_CASE;
using test::NETWORK_HOLDER;

// The one-step program of the case: reservoirs held, no inertia, every node in the program.
void solve_as_program(NETWORK_HOLDER& h) {
  NETWORK_BERNOULLI& net = h.net;
  install_network_nlp_values();
  for (int32_t k = 1; k <= net.chamber_count; ++k) net.chamber(k).air_rows_in_program = true;
  for (int32_t k = 1; k <= net.plain_chamber_count; ++k) {
    net.chamber(k).volume_constant = net.chamber(k).imposed_head;
  }
  for (PIPE& p : net.pipes) p.with_inertia = false;
  net.single_step = 1;
  // The step-coupled form: a held reservoir has no column.
  net.equation_mode = 2;
  net.current_time = net.time_step;
  net.end_time = 10.0 * net.time_step;
  net.create_model_optimisation_problem(1);
  IPOPT_PROBLEM& p = *net.optimisation_problem;
  p.print_level = 0;
  p.print_report = false;
  p.tol = 1e-12;
  p.constr_viol_tol = 1e-12;
  p.solve_optimisation_problem();
  // The elements take the optimiser's last point.
  load_optimisation_point(net);
}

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
  solve_as_program(program);
  EXPECT_EQ(program.net.optimisation_problem->status, 0);
  for (int32_t k = 3; k <= c.stores.size() + c.junctions.size(); ++k) {
    EXPECT_TRUE(test::close(program.net.chamber(k).head(1), newton.net.chamber(k).head(1), 1e-7, 0.0))
        << "J" << k - 2 << " " << program.net.chamber(k).head(1) - newton.net.chamber(k).head(1);
  }
  for (int32_t i = 1; i <= program.net.pipe_count; ++i) {
    EXPECT_TRUE(test::close(program.net.pipes(i).discharge(1), newton.net.pipes(i).discharge(1), 1e-9, 0.0))
        << "P" << i;
  }
}

TEST(NetworkNlpEpanet, ThreeLoopProgramGivesEpanetsHeads) {
  const NETWORK_CASE c = test::three_loop_case();
  NETWORK_HOLDER program;
  test::build_case(program, c);
  solve_as_program(program);
  const std::string why = test::epanet_unavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  test::EPANET_RESULT r;
  if (!test::run_epanet(test::epanet_input(c), test::temp_dir().string(), r)) {
    GTEST_SKIP() << "epanet-js did not run";
  }
  for (int32_t k = 3; k <= program.net.chamber_count; ++k) {
    const std::string id = test::epanet_node(c, k);
    EXPECT_TRUE(test::close(head_of(program.net, k), r.heads.at(id), 1e-3, 0.0)) << id;
  }
}

}  // namespace
}  // namespace nolt
