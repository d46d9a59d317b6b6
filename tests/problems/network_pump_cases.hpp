#pragma once
// Pump cases of the network tests with EPANET's steady state, and the one pump law of the
// cases in each curve form.
//
// The reference values were computed once with epanet-js 0.8 under node, each case's network
// as test::epanet_input writes it (tests/network_reference/epanet_solve.mjs, "Units LPS",
// "Headloss H-W", "Accuracy 1e-12"; the pump law h = 4/3 h0 - h0/3 (q / q0)^2 given by three
// of its points, which EPANET fits exactly). Every pipe has the diameter 0.5993 m at which
// this toolkit's Hazen-Williams loss equals EPANET's (see network_valves_test.cpp). A closed
// pump's flow is 0 in both.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "network/run/run_fixtures.hpp"
#include "network_reference_state.hpp"

namespace nolt::test {

inline NETWORK_CASE::LINK pipe(int32_t from, int32_t to, double length, double q) {
  return {from, to, matched_diameter, length, 120.0, 8, q};
}

struct PUMP_CASE {
  std::string name;
  NETWORK_CASE network;
  std::map<std::string, double> heads;  // m, EPANET's, by node
  std::map<std::string, double> flows;  // m3/s, EPANET's, by link
};

inline std::vector<PUMP_CASE> pump_cases() {
  std::vector<PUMP_CASE> cases;
  {
    // R1 (10 m) -> U1 -> J1 -> P1 -> R2 (25 m), the pump started at a reverse discharge: the
    // power law of |Q| has a second root there, with the head of the forward one.
    NETWORK_CASE c;
    c.stores = {{0.0, 10.0}, {0.0, 25.0}};
    c.junctions = {{0.0, 0.0, 30.0}};
    c.links = {pipe(3, 2, 200.0, -0.04)};
    c.pumps = {{1, 3, 20.0, 0.05, -0.05}};
    cases.push_back(
        {"reverse start", c, {{"J1", 25.023781384}}, {{"P1", 0.0660763345}, {"U1", 0.0660763345}}});
  }
  {
    // The same network started at rest, every discharge 0: the laws of the cubic and the
    // polynomials have no slope there.
    NETWORK_CASE c;
    c.stores = {{0.0, 10.0}, {0.0, 25.0}};
    c.junctions = {{0.0, 0.0, 30.0}};
    c.links = {pipe(3, 2, 200.0, 0.0)};
    c.pumps = {{1, 3, 20.0, 0.05, 0.0}};
    cases.push_back(
        {"start at rest", c, {{"J1", 25.023781384}}, {{"P1", 0.0660763345}, {"U1", 0.0660763345}}});
  }
  {
    // R1 (10 m) -> U1 -> J1 -> P1 -> R2 (25 m), started forward, a shut-off head 0.1 %
    // below and 0.1 % above the lift of 15 m: the pump that closes in an early iteration opens
    // again at zero discharge, and the weak one delivers little.
    for (const double ratio : {0.999, 1.001}) {
      NETWORK_CASE c;
      c.stores = {{0.0, 10.0}, {0.0, 25.0}};
      c.junctions = {{0.0, 0.0, 25.0}};
      c.links = {pipe(3, 2, 200.0, 0.3)};
      c.pumps = {{1, 3, ratio * 15.0 * 0.75, 0.3, 0.3}};
      if (ratio < 1.0) {
        cases.push_back({"shut-off head just below the lift",
                         c,
                         {{"J1", 25.0}},
                         {{"P1", -0.0000000127}, {"U1", 0.0}}});
      } else {
        cases.push_back({"shut-off head just above the lift",
                         c,
                         {{"J1", 25.002055740}},
                         {{"P1", 0.0176168041}, {"U1", 0.0176168041}}});
      }
    }
  }
  {
    // Two pumps in series, R1 (10 m) -> U1 -> J1 -> U2 -> J2 -> P1 -> R2 (40 m): shut-off
    // heads of 26.7 and 6.7 m against a lift of 30 m. The second, weak one alone cannot lift
    // from the first junction's start head, and J1 has no other link: while both are held
    // closed in an iteration, their rows still tie its head.
    NETWORK_CASE c;
    c.stores = {{0.0, 10.0}, {0.0, 40.0}};
    c.junctions = {{0.0, 0.0, 20.0}, {0.0, 0.0, 30.0}};
    c.links = {pipe(4, 2, 300.0, 0.05)};
    c.pumps = {{1, 3, 20.0, 0.05, 0.05}, {3, 4, 5.0, 0.04, 0.05}};
    cases.push_back({"two in series",
                     c,
                     {{"J1", 34.275585690}, {"J2", 40.008236350}},
                     {{"P1", 0.0299442042}, {"U1", 0.0299442042}, {"U2", 0.0299442042}}});
  }
  {
    // R1 (0 m) -> U1 -> J1 -> P1 -> R2 (40 m): a lift of 40 m against a shut-off head of
    // 26.7 m. The pump closes; J1 takes the head of R2.
    NETWORK_CASE c;
    c.stores = {{0.0, 0.0}, {0.0, 40.0}};
    c.junctions = {{0.0, 0.0, 30.0}};
    c.links = {pipe(3, 2, 200.0, 0.01)};
    c.pumps = {{1, 3, 20.0, 0.05, 0.05}};
    cases.push_back(
        {"lift above the shut-off head", c, {{"J1", 40.0}}, {{"P1", -0.0000000336}, {"U1", 0.0}}});
  }
  {
    // A loop fed by R2 (50 m) and by two pumps from R1 (10 m): the weak one (shut-off
    // 36.7 m) closes against the loop's head, the strong one delivers; J3 takes 0.15 m3/s.
    //   R1 -U1-> J1 -P1-> J2 -P2-> J3 <-P3- R2,  R1 -U2-> J4 -P4-> J3,  J1 -P5-> J4
    NETWORK_CASE c;
    c.stores = {{0.0, 10.0}, {0.0, 50.0}};
    c.junctions = {{0.0, 0.0, 45.0}, {0.0, 0.0, 45.0}, {0.0, 0.15, 45.0}, {0.0, 0.0, 45.0}};
    c.links = {pipe(3, 4, 500.0, 0.01), pipe(4, 5, 500.0, 0.01), pipe(2, 5, 1000.0, 0.05),
               pipe(6, 5, 300.0, 0.1), pipe(3, 6, 400.0, 0.0)};
    c.pumps = {{1, 3, 20.0, 0.05, -0.02}, {1, 6, 35.0, 0.1, 0.1}};
    cases.push_back(
        {"loop with a closed pump",
         c,
         {{"J1", 49.871395004}, {"J2", 49.862883085}, {"J3", 49.854371165}, {"J4", 49.878204560}},
         {{"P1", 0.0231335143},
          {"P2", 0.0231335143},
          {"P3", 0.0737197525},
          {"P4", 0.0531467332},
          {"P5", -0.0231335513},
          {"U1", 0.0},
          {"U2", 0.0762802845}}});
  }
  return cases;
}

inline PUMP_CASE pump_case(const std::string& name) {
  for (const PUMP_CASE& k : pump_cases()) {
    if (k.name == name) return k;
  }
  ADD_FAILURE() << "no pump case " << name;
  return {};
}

// The pump law h = 4/3 h0 - h0/3 (q / q0)^2 of the cases in each curve form.
struct LAW {
  std::string name;
  std::function<void(PUMP_LINEAR&, const NETWORK_CASE::PUMP&)> give;
};

inline std::vector<LAW> laws() {
  const auto polynomial = [](PUMP_LINEAR& p, const NETWORK_CASE::PUMP& u, int32_t type,
                             double scale) {
    // The polynomial's row states H1 - H2 = its value, in x = Q / Qbep: the gain's opposite.
    p.curve_type = type;
    p.bep_discharge = u.q0;
    p.head_coefficients.deallocate();
    p.head_coefficients.allocate(4);
    p.head_coefficients(1) = -4.0 / 3.0 * u.h0 / scale;
    p.head_coefficients(2) = 0.0;
    p.head_coefficients(3) = u.h0 / 3.0 / scale;
    p.head_coefficients(4) = 0.0;
    p.head_coefficient_count = 4;
    if (scale != 1.0) {
      // P2(|Qbep|) = 1 + (scale - 1) |Qbep| / q0 = scale.
      p.size_coefficients.deallocate();
      p.size_coefficients.allocate(2);
      p.size_coefficients(1) = 1.0;
      p.size_coefficients(2) = (scale - 1.0) / u.q0;
      p.size_coefficient_count = 2;
    }
  };
  return {
      {"power law", [](PUMP_LINEAR&, const NETWORK_CASE::PUMP&) {}},
      {"cubic",
       [](PUMP_LINEAR& p, const NETWORK_CASE::PUMP& u) {
         p.curve_type = 3;
         p.cubic_coefficients = {0.0, -u.h0 / 3.0 / (u.q0 * u.q0), 0.0, 4.0 / 3.0 * u.h0};
       }},
      {"polynomial",
       [=](PUMP_LINEAR& p, const NETWORK_CASE::PUMP& u) { polynomial(p, u, 1, 1.0); }},
      {"polynomial with a size factor",
       [=](PUMP_LINEAR& p, const NETWORK_CASE::PUMP& u) { polynomial(p, u, 4, 2.0); }},
  };
}

}  // namespace nolt::test
