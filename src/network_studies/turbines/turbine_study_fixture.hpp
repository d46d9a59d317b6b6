#pragma once
// A small client network for the turbine study tests: one reservoir feeding a demand node
// through four parallel branches, each with a narrow bypass pipe and, beside it, one pump that
// runs as a turbine.
//
//   R1 --pipe i--> A_i --bypass pipe 8+i--> B_i --pipe 4+i--> D (demand)      i = 1 .. 4
//                     \--pump i (turbine)--/
//
// With four branches the slots are R1 1, A_i 1 + i, B_i 5 + i, D 10. In service, the turbine's law H_B - H_A =
// -a_i - c (3600 Q)^2 takes head from the water that leaves the bypass; a turbine in service
// eases its branch, which raises the head at D for the others.

#include <array>
#include <vector>
#include <cstdint>

#include "network/nlp/nlp_values.hpp"
#include "network/run/run_fixtures.hpp"
#include "network_studies/turbines/turbine_study.hpp"

namespace nolt::test {

struct TURBINE_NETWORK {
  NETWORK_HOLDER holder;
  NETWORK_BERNOULLI& net = holder.net;

  // Branch i: the length of its supply pipe (m), the diameter of its bypass (m) and the
  // shut-off drop a_i of its turbine (m); the demand of D (m3/s) and the reservoir's water
  // height (m). Slots: R1 1, A_i 1 + i, B_i 1 + n + i, D 2 + 2 n; pipes: supply i, outlet n + i,
  // bypass 2 n + i.
  struct BRANCH {
    double length = 500.0;
    double bypass = 0.1;
    double drop = 6.0;
  };
  explicit TURBINE_NETWORK(std::vector<BRANCH> branches = {{400.0, 0.1, 6.0},
                                                           {500.0, 0.1, 9.0},
                                                           {450.0, 0.1, 4.0},
                                                           {800.0, 0.1, 3.0}},
                           double demand = 0.12, double reservoir = 80.0) {
    const auto n = static_cast<int32_t>(branches.size());
    NETWORK_CASE c;
    c.stores = {{0.0, reservoir}};
    for (int32_t k = 1; k <= 2 * n + 1; ++k) c.junctions.push_back({0.0, k == 2 * n + 1 ? demand : 0.0, 70.0});
    for (int32_t i = 1; i <= n; ++i) {
      c.links.push_back({1, 1 + i, 0.2, branches[static_cast<size_t>(i - 1)].length, 120.0, 8, 0.03});
    }
    for (int32_t i = 1; i <= n; ++i) c.links.push_back({1 + n + i, 2 + 2 * n, 0.2, 500.0, 120.0, 8, 0.03});
    for (int32_t i = 1; i <= n; ++i) {
      c.links.push_back({1 + i, 1 + n + i, branches[static_cast<size_t>(i - 1)].bypass, 100.0, 120.0, 8, 0.03});
    }
    for (int32_t i = 1; i <= n; ++i) c.pumps.push_back({1 + i, 1 + n + i, 20.0, 0.05, 0.03});
    build_case(holder, c);
    for (int32_t i = 1; i <= n; ++i) {
      PUMP_LINEAR& u = net.pumps(i);
      u.head_coefficients(1) = 2.0;
      u.head_coefficients(2) = 1e-3;
      u.head_coefficients(3) = -branches[static_cast<size_t>(i - 1)].drop;
      u.bep_discharge = 0.03;
      set_pump_in_service(net, u, false);
    }
    if (!network_program_evaluator()) install_network_nlp_values();
    for (int32_t k = 1; k <= net.chamber_count; ++k) net.chamber(k).air_rows_in_program = true;
    net.chamber(1).volume_constant = true;
    for (PIPE& p : net.pipes) p.with_inertia = false;
    net.single_step = 1;
    net.equation_mode = 2;
    net.current_time = net.time_step;
    net.end_time = 10.0 * net.time_step;
    // The reference: every turbine out of service; each keeps the discharge of its bypass,
    // the water it would take.
    solve_study_problem(net, 0);
    for (int32_t i = 1; i <= n; ++i) net.pumps(i).discharge(1) = net.pipes(2 * n + i).discharge(1);
  }

  int32_t status() const { return network_problem_status(net); }
};

// The production of the pumps with only them in service, summed over the used steps, from
// one solve of the fixture's network as the heuristic search solves a candidate.
inline double production_in_service(const std::vector<int32_t>& members, double tolerance) {
  TURBINE_NETWORK f;
  DYNAMIC_LIST_OF_INTEGER m;
  m.init_list_of_integer(1);
  for (int32_t p : members) {
    m.add_to_list_of_integer(p);
    set_pump_in_service(f.net, f.net.pumps(p), true);
  }
  solve_combination_at_mean_discharge(f.net, true, m, 1.0, tolerance, 0);
  if (!study_solve_succeeded(f.status())) return -1.0;
  double sum = 0.0;
  for (int32_t p : members) sum += pump_production_sum(f.net, f.net.pumps(p));
  return sum;
}

}  // namespace nolt::test
