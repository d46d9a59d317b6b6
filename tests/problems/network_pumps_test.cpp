// Pumps in the Newton loop's steady state against EPANET 2 (the npm package epanet-js): a
// pump never delivers against its direction, whatever its law. It closes, as a check valve on
// its delivery would, when the lift exceeds its shut-off head, and a start from a reverse
// discharge, or from rest, still reaches the forward operating point. The same law is given as a power law,
// a cubic and polynomials of the relative discharge (each an even function of the discharge
// as written, with a second root at a reverse discharge). A pump without a characteristic (as
// a network directory without pump curve files leaves it) adds no head: it passes forward flow
// without loss and closes against reverse flow, as EPANET's check-valve pipe of no loss does.
//
// The cases and EPANET's reference values are those of network_pump_cases.hpp; those of the
// pumps without a characteristic were computed the same way.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "network/run/network_run.hpp"
#include "network/run/run_fixtures.hpp"
#include "network_pump_cases.hpp"
#include "network_reference_state.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::LAW;
using test::NETWORK_CASE;
using test::NETWORK_HOLDER;
using test::PUMP_CASE;
using test::laws;
using test::pump_case;
using test::pump_cases;
using test::pipe;

void solve_with_laws(const NETWORK_CASE& c, bool sparse, const LAW& law, NETWORK_HOLDER& h) {
  test::build_case(h, c);
  for (size_t i = 0; i < c.pumps.size(); ++i) {
    law.give(h.net.pumps(static_cast<int32_t>(i) + 1), c.pumps[i]);
  }
  h.net.use_sparse_solver = h.net.use_direct_sparse_solver = sparse;
  start_network_computation(h.net);
}

TEST(NetworkPumps, NeverBackwards) {
  install_network_run_operations();
  for (const bool sparse : {false, true}) {
    for (const LAW& law : laws()) {
      for (const PUMP_CASE& k : pump_cases()) {
        NETWORK_HOLDER h;
        solve_with_laws(k.network, sparse, law, h);
        const std::string what = k.name + ", " + law.name + (sparse ? " (sparse)" : " (dense)");
        test::expect_reference_state(h.net, k.network, k.heads, k.flows, 1e-3, 1e-5, what, true);
      }
    }
  }
}

// A pump as the initialiser leaves it without a curve table or coefficients (the polynomial
// form without terms). EPANET's references give each pump as a check-valve pipe of 1 mm and
// 100 m diameter (its loss below 1e-6 m).
TEST(NetworkPumps, WithoutACharacteristicAddNoHeadAndNeverRunBackwards) {
  install_network_run_operations();
  const LAW none{"no characteristic", [](PUMP_LINEAR& p, const NETWORK_CASE::PUMP&) {
                   p.curve_type = 4;
                   p.head_coefficients.deallocate();
                   p.head_coefficient_count = 0;
                 }};
  std::vector<PUMP_CASE> cases;
  {
    // R1 (30 m) -> U1 -> J1 -> P1 -> R2 (25 m): the pump passes the pipe's flow; J1 holds R1's
    // head.
    NETWORK_CASE c;
    c.stores = {{0.0, 30.0}, {0.0, 25.0}};
    c.junctions = {{0.0, 0.0, 28.0}};
    c.links = {pipe(3, 2, 200.0, 0.5)};
    c.pumps = {{1, 3, 20.0, 0.05, 0.5}};
    cases.push_back({"pushed forward", c, {{"J1", 29.999999310}},
                     {{"P1", 1.1863731987}, {"U1", 1.1863731991}}});
  }
  {
    // R1 (10 m) -> U1 -> J1 -> P1 -> R2 (25 m), started at a reverse discharge: closed, J1
    // holds R2's head.
    PUMP_CASE k = pump_case("reverse start");
    k.name = "against a lift";
    k.heads = {{"J1", 25.0}};
    k.flows = {{"P1", 0.0}, {"U1", 0.0}};
    cases.push_back(k);
  }
  {
    // The loop of pump_cases(): both pumps close against its head; R2 alone feeds J3.
    PUMP_CASE k = pump_case("loop with a closed pump");
    k.name = "in a loop";
    k.heads = {{"J1", 49.457245473}, {"J2", 49.457245473}, {"J3", 49.457245473},
               {"J4", 49.457245473}};
    k.flows = {{"P1", 2.831e-7}, {"P2", 2.836e-7}, {"P3", 0.1500000731}, {"P4", -3.564e-7},
               {"P5", -3.201e-7}, {"U1", 0.0}, {"U2", 0.0}};
    cases.push_back(k);
  }
  for (const bool sparse : {false, true}) {
    for (const PUMP_CASE& k : cases) {
      NETWORK_HOLDER h;
      solve_with_laws(k.network, sparse, none, h);
      const std::string what = k.name + (sparse ? " (sparse)" : " (dense)");
      test::expect_reference_state(h.net, k.network, k.heads, k.flows, 1e-3, 1e-5, what, true);
      for (const PUMP_LINEAR& u : h.net.pumps) {
        EXPECT_EQ(u.check_closed, k.flows.at(u.name) == 0.0) << what << " " << u.name;
      }
    }
  }
}

}  // namespace
}  // namespace nolt
