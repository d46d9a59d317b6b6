// A pressure-reducing valve between a reservoir main and a junction with a demand, run by the
// network's Newton time loop (one steady step: no inertia anywhere).
//
//   R (fixed head H_R) --pipe (L, D, C)--> J1 --PRV (setting S)--> J2 (demand Q, elevation 0)
//
// While the valve regulates, the head at J2 is its setting: H_J2 = S.
// When the reservoir cannot give S at J2 the valve stays open, and the whole demand passes
// the pipe and the valve, so the head at J2 is the reservoir's less both losses of Q:
//   H_J2 = H_R - 10.67 L Q^1.852 / (C^1.852 D^4.8704) - xi Q^2 / (2 g A^2),
// the Hazen-Williams pipe loss (SI units) and the valve's singular loss: its gate half open
// gives xi = 2.06 (the gate-valve table's value at half opening), A = w^2 the valve's square
// section of width w, g = 9.81 m/s2. Heads are piezometric (the chambers hold them with the
// atmospheric head added).

#include <gtest/gtest.h>

#include <cmath>

#include "network/run/network_run.hpp"
#include "network/run/run_fixtures.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::NETWORK_CASE;
using test::NETWORK_HOLDER;

constexpr double pipe_length = 500.0, pipe_diameter = 0.2, hazen_williams = 120.0;
constexpr double demand = 0.02, valve_width = 0.2, setting = 40.0;
constexpr double half_open_gate_loss = 2.06, gravity = 9.81;

NETWORK_CASE prv_case(double reservoir_head) {
  NETWORK_CASE c;
  c.stores = {{0.0, reservoir_head}};
  c.junctions = {{0.0, 0.0, reservoir_head - 1.0}, {0.0, demand, reservoir_head - 2.0}};
  c.links = {{1, 2, pipe_diameter, pipe_length, hazen_williams, 8, demand}};
  NETWORK_CASE::VALVE_LINK v;
  v.from = 2;
  v.to = 3;
  v.width = valve_width;
  v.setting = setting;
  v.opening = 0.5;
  v.discharge = demand;
  c.valves = {v};
  return c;
}

double open_valve_head(double reservoir_head) {
  const double pipe = 10.67 * pipe_length * std::pow(demand, 1.852) /
                      (std::pow(hazen_williams, 1.852) * std::pow(pipe_diameter, 4.8704));
  const double area = valve_width * valve_width;
  const double valve = half_open_gate_loss * demand * demand / (2.0 * gravity * area * area);
  return reservoir_head - pipe - valve;
}

TEST(NetworkPressureValve, RegulatesOrOpensFullyByTheReservoirHead) {
  install_network_run_operations();
  struct CASE {
    double reservoir_head;
    bool sparse;
    int32_t state;    // the valve's control state after the step
    double expected;  // piezometric head at J2
  };
  const CASE cases[] = {
      {80.0, false, 1, setting},
      {80.0, true, 1, setting},
      {30.0, false, 0, open_valve_head(30.0)},
      {30.0, true, 0, open_valve_head(30.0)},
  };
  for (const CASE& k : cases) {
    NETWORK_HOLDER h;
    test::build_case(h, prv_case(k.reservoir_head));
    h.net.use_sparse_solver = h.net.use_direct_sparse_solver = k.sparse;
    h.net.end_time = 0.0;
    iterate_network_time_steps(h.net);
    const VALVE& v = h.net.valves(1);
    const double head = h.net.chamber(3).head(1) - test::atmospheric_head;
    EXPECT_EQ(v.control_state(1), k.state) << k.reservoir_head << " sparse " << k.sparse;
    EXPECT_TRUE(test::close(head, k.expected, 1e-9, 0.0))
        << k.reservoir_head << " sparse " << k.sparse;
    // The junctions take no water: the demand passes the pipe and the valve.
    EXPECT_TRUE(test::close(v.discharge(1), demand, 1e-9, 0.0)) << k.reservoir_head;
    EXPECT_TRUE(test::close(h.net.pipes(1).discharge(1), demand, 1e-9, 0.0)) << k.reservoir_head;
  }
}

}  // namespace
}  // namespace nolt
