#pragma once
// A small client network for the turbine study tests: one reservoir feeding a demand node
// through four parallel branches, each with a narrow bypass pipe and, beside it, one pump that
// runs as a turbine.
//
//   R1 --pipe i--> A_i --bypass pipe 8+i--> B_i --pipe 4+i--> D (demand)      i = 1 .. 4
//                     \--pump i (turbine)--/
//
// Slots: R1 1, A_i 1 + i, B_i 5 + i, D 10. In service, the turbine's law H_B - H_A =
// -a_i - c (3600 Q)^2 takes head from the water that leaves the bypass; a turbine in service
// eases its branch, which raises the head at D for the others.

#include <array>
#include <cstdint>

#include "network/nlp/nlp_values.hpp"
#include "network/run/run_fixtures.hpp"
#include "network_studies/turbines/turbine_study.hpp"

namespace nolt::test {

struct TURBINE_NETWORK {
  NETWORK_HOLDER holder;
  NETWORK_BERNOULLI& net = holder.net;

  // Shut-off drops a_i (m) of the four turbines, the demand of D (m3/s) and the reservoir's
  // water height (m).
  explicit TURBINE_NETWORK(std::array<double, 4> drops = {6.0, 9.0, 4.0, 7.5},
                           double demand = 0.12, double reservoir = 80.0) {
    NETWORK_CASE c;
    c.stores = {{0.0, reservoir}};
    for (int32_t k = 0; k < 9; ++k) c.junctions.push_back({0.0, k == 8 ? demand : 0.0, 70.0});
    const double lengths[4] = {400.0, 500.0, 450.0, 600.0};
    for (int32_t i = 1; i <= 4; ++i) c.links.push_back({1, 1 + i, 0.2, lengths[i - 1], 120.0, 8, 0.03});
    for (int32_t i = 1; i <= 4; ++i) c.links.push_back({5 + i, 10, 0.2, 500.0, 120.0, 8, 0.03});
    const double bypass[4] = {0.1, 0.1, 0.1, 0.12};
    for (int32_t i = 1; i <= 4; ++i) {
      c.links.push_back({1 + i, 5 + i, bypass[i - 1], 100.0, 120.0, 8, 0.03});
    }
    for (int32_t i = 1; i <= 4; ++i) c.pumps.push_back({1 + i, 5 + i, 20.0, 0.05, 0.03});
    build_case(holder, c);
    for (int32_t i = 1; i <= 4; ++i) {
      PUMP_LINEAR& u = net.pumps(i);
      u.head_coefficients(1) = 2.0;
      u.head_coefficients(2) = 1e-3;
      u.head_coefficients(3) = -drops[static_cast<size_t>(i - 1)];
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
    // The reference: every turbine out of service.
    solve_study_problem(net, 0);
  }

  int32_t status() const { return network_problem_status(net); }
};

}  // namespace nolt::test
