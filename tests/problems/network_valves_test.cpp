// Every valve kind of a pipe network on a small network, brought to its steady state by the
// Newton loop, against EPANET 2 (the npm package epanet-js).
//
// The cases and EPANET's reference values are those of network_valve_cases.hpp.
//
// Every pipe has the diameter D = 0.5993 m at which this toolkit's Hazen-Williams loss
// 10.67 L Q^1.852 / (C^1.852 D^4.8704) equals EPANET's (its constant, fitted from its own
// single-pipe solve, is 10.66672 with the exponent 4.871 on D): the two tools then agree to
// 1e-7 of a loss. EPANET's gravity (32.2 ft/s2) differs from 9.81 m/s2 by 5e-4 of a velocity
// head, which keeps the gate's loss of 0.37 m within 2e-4 m.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "network/run/network_run.hpp"
#include "network/run/run_fixtures.hpp"
#include "network_reference_state.hpp"
#include "network_valve_cases.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::NETWORK_CASE;
using test::NETWORK_HOLDER;
using test::VALVE_CASE;
using test::prv_state_cases;
using test::valve_cases;
using test::valve_state_cases;

TEST(NetworkValves, EveryKindMatchesEpanet) {
  install_network_run_operations();
  for (const bool sparse : {false, true}) {
    for (const VALVE_CASE& k : valve_cases()) {
      NETWORK_HOLDER h;
      test::build_case(h, k.network);
      h.net.use_sparse_solver = h.net.use_direct_sparse_solver = sparse;
      start_network_computation(h.net);
      const std::string what = k.name + (sparse ? " (sparse)" : " (dense)");
      test::expect_reference_state(h.net, k.network, k.heads, k.flows, 1e-3, 1e-6, what, false);
    }
  }
}


TEST(NetworkValves, PrvStates) {
  install_network_run_operations();
  for (const bool sparse : {false, true}) {
    for (const VALVE_CASE& k : prv_state_cases()) {
      NETWORK_HOLDER h;
      test::build_case(h, k.network);
      h.net.use_sparse_solver = h.net.use_direct_sparse_solver = sparse;
      h.net.valves(1).control_state.fill(k.start_state);
      h.net.valves(1).saved_control_state.fill(k.start_state);
      const std::string what = k.name + (sparse ? " (sparse)" : " (dense)");
      try {
        start_network_computation(h.net);
      } catch (const ProcessStop& s) {
        ADD_FAILURE() << what << ": " << s.message();
        continue;
      }
      test::expect_reference_state(h.net, k.network, k.heads, k.flows, 1e-3, 1e-5, what, true);
    }
  }
}



// Every junction of the case takes in what its links bring it less its demand, to 1e-9 m3/s:
// a converged state whose balances do not hold is not a solution, whatever its heads.
void expect_junction_balances(NETWORK_BERNOULLI& net, const NETWORK_CASE& c,
                              const std::string& what) {
  const int32_t stores = static_cast<int32_t>(c.stores.size());
  std::vector<double> balance(c.stores.size() + c.junctions.size() + 1, 0.0);
  const auto carry = [&](int32_t from, int32_t to, double q) {
    balance[size_t(from)] -= q;
    balance[size_t(to)] += q;
  };
  for (size_t j = 0; j < c.links.size(); ++j) {
    carry(c.links[j].from, c.links[j].to, net.pipes(int32_t(j) + 1).discharge(1));
  }
  for (size_t j = 0; j < c.valves.size(); ++j) {
    carry(c.valves[j].from, c.valves[j].to, net.valves(int32_t(j) + 1).discharge(1));
  }
  for (size_t j = 0; j < c.pumps.size(); ++j) {
    carry(c.pumps[j].from, c.pumps[j].to, net.pumps(int32_t(j) + 1).discharge(1));
  }
  for (size_t j = 0; j < c.junctions.size(); ++j) {
    const double left = balance[size_t(stores) + j + 1] - c.junctions[j].demand;
    EXPECT_LE(std::fabs(left), 1e-9) << what << ": balance of J" << j + 1 << " " << left;
  }
}

TEST(NetworkValves, CheckAndSustainingValveStates) {
  install_network_run_operations();
  for (const bool sparse : {false, true}) {
    for (const VALVE_CASE& k : valve_state_cases()) {
      NETWORK_HOLDER h;
      test::build_case(h, k.network);
      h.net.use_sparse_solver = h.net.use_direct_sparse_solver = sparse;
      const std::string what = k.name + (sparse ? " (sparse)" : " (dense)");
      try {
        start_network_computation(h.net);
      } catch (const ProcessStop& s) {
        ADD_FAILURE() << what << ": " << s.message();
        continue;
      }
      test::expect_reference_state(h.net, k.network, k.heads, k.flows, 1e-3, 1e-5, what,
                                   k.reverse_allowance == 0.0);
      for (int32_t j = 1; k.reverse_allowance > 0.0 && j <= h.net.valve_count; ++j) {
        EXPECT_GE(h.net.valves(j).discharge(1), -k.reverse_allowance) << what << " V" << j;
      }
      for (int32_t j = 1; k.reverse_allowance > 0.0 && j <= h.net.pump_count; ++j) {
        EXPECT_GE(h.net.pumps(j).discharge(1), -k.reverse_allowance) << what << " U" << j;
      }
      expect_junction_balances(h.net, k.network, what);
    }
  }
}

}  // namespace
}  // namespace nolt
