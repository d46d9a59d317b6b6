#pragma once
// The network of the program tests, over a horizon of `steps` steps of 10 s starting at the
// first one (current time one time step):
//
//   slot 1 C1 open chamber (50 m2, z 0, 3 m of water); slot 2 C2 plain chamber closed over an
//   air cushion (10 m2, z 0, 2 m of water, 2 bar); slots 3, 4, 5 junctions J3, J4, J5 (z 1);
//   pipes P1 C1->J3 (roughness 5 mm, an unknown), P2 J3->J4, P3 J4->C2, P4 J3->J5, P5 J5->C2;
//   valve V1 J4->J5; power-law pump U1 C1->J5 with a per-step opening factor and a Qbep
//   unknown, its relative-discharge and Qbep constraints.
//
// The front numbering from C1, worked by hand (unknown / constraint):
//   C1 1/1; P1 2/2 with its roughness 3; U1 discharge 4/3, opening 5, Qbep 6, relative
//   discharge constraint 4, Qbep constraint 5; J3 7/6; J5 8/7; P2 9/8; P4 10/9; P5 11/10;
//   V1 12/11; J4 13/12; C2 14/13 with its air mass 15/14; P3 16/15.
// With `weir`, a weir W1 C1->C2 (crest 1 m, 1 m wide) joins the network as well; with
// `energy`, the pump's objective polynomial (smoothed odd powers) scaled by a polynomial in
// Qbep enters the objective.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "network/equations/equations.hpp"
#include "network/model/network.hpp"
#include "network/nlp/network_nlp.hpp"
#include "network/connections/connections.hpp"

namespace nolt::test {

// A pump on the two-factor smoothed curve P1(nQ/Qbep) P2(Qbep): P1 = 30 - 2x - 5x^2 + 1.5x^3,
// P2 = 0.5 + 0.5 Qbep, sign smoothing of steepness 12 and 25.
inline void make_two_factor_pump(PUMP_LINEAR& u) {
  u.curve_type = -1;
  const std::vector<double> head{30.0, -2.0, -5.0, 1.5}, size{0.5, 0.5};
  u.set_pump_characteristic(&head, &size);
  u.head_steepness = 12.0;
  u.size_steepness = 25.0;
}

// A weir (1 m high section, 1 m long) over crest `crest`, `width` wide, from `up` to `down`.
inline void connect_test_weir(NETWORK_BERNOULLI& net, DEVERSOIR& w, int32_t number, double crest,
                              double width, CHAMBER& up, CHAMBER& down) {
  w.initialise_pipe(1.0, 1.0, 0.0, 0.0, 0.1, net.fluid, VERTEX{}, VERTEX{}, -1);
  w.element_number = number;
  w.crest_level = crest;
  w.weir_width = width;
  w.connect_pipe_to_chambers(up, down);
}

// A pump of 0.03 m3/s at the start, from `first` to `second`.
inline void connect_test_pump(PUMP_LINEAR& u, CHAMBER& first, CHAMBER& second) {
  u.initialise_pump(0.03, {0, 0, 0}, 0.0, 100.0);
  u.pump_number = 1;
  connect_pump_to_chambers(u, first, second);
}

// Pipes P1 and P4 of the program network in roughness group 1, each of roughness `roughness`.
inline void group_pipes_one_and_four(NETWORK_BERNOULLI& net, double roughness) {
  for (int32_t j : {1, 4}) {
    PIPE& p = net.pipes(j);
    p.has_parameter_unknown = true;
    p.parameter_group = 1;
    p.roughness = roughness;
  }
}

struct NLP_NETWORK {
  NETWORK_BERNOULLI net;

  explicit NLP_NETWORK(int32_t steps = 3, bool pump_unknowns = true, bool roughness = true,
                       bool weir = false, bool energy = false) {
    install_network_equations();
    net.reset_network_lists();
    net.step_count = steps;
    net.used_step_count = steps;
    net.time_step = 10.0;
    net.current_time = 10.0;
    net.end_time = 10.0 * (steps + 5);
    net.equation_mode = 2;
    net.allocate_network_elements(2, 0, 5, 1, 0, 1, 3, std::nullopt, nullptr, nullptr, std::nullopt,
                                  std::nullopt, std::nullopt, weir ? 1 : 0);
    net.outflow_limiting_steps.allocate(steps);
    net.outflow_limiting_steps.fill(false);
    net.step_exchange_volumes.allocate(steps);
    net.step_exchange_volumes.fill(0.0);
    net.step_leakage_volumes.allocate(steps);
    net.step_leakage_volumes.fill(0.0);
    for (int32_t k = 1; k <= 5; ++k) {
      CHAMBER& c = net.chamber(k);
      c.chamber_number = k;
      c.initialise_chamber(6, VERTEX{double(k), 0.0, k <= 2 ? 0.0 : 1.0}, false, 0.0);
      c.air_rows_in_program = true;
      if (k == 1) {
        c.build_chamber_volume_relation(50.0, 5.0);
        c.load_chamber_initial_state(3.0);
      } else if (k == 2) {
        c.build_chamber_volume_relation(10.0, 5.0, 0, true);
        c.load_chamber_initial_state(2.0, 2e5);
      } else {
        c.volume.fill(3.0 + 0.1 * k);
        for (int32_t s = 1; s <= steps; ++s) c.compute_chamber_level(s);
      }
    }
    const int32_t ends[5][2] = {{1, 3}, {3, 4}, {4, 2}, {3, 5}, {5, 2}};
    for (int32_t j = 1; j <= 5; ++j) {
      PIPE& p = net.pipes(j);
      // P1 is rough enough for its roughness to take a difference step of 1e-3.
      p.initialise_pipe(0.3, 200.0 + 10.0 * j, j == 1 ? 5e-3 : 1e-4, 0.5, 0.01 * j, net.fluid,
                        VERTEX{0, 0, 0.0}, VERTEX{0, 0, 0.0}, 2);
      p.element_number = j;
      if (j == 1 && roughness) p.has_parameter_unknown = true;
      p.connect_pipe_to_chambers(net.chamber(ends[j - 1][0]), net.chamber(ends[j - 1][1]));
      for (int32_t s = 1; s <= steps; ++s) p.discharge(s) = 0.01 * j + 0.002 * s;
    }
    VALVE& v = net.valves(1);
    v.allocate_valve_arrays(0.3, 0.3, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt, std::nullopt, 40.0, std::nullopt);
    Array1<double> open(steps);
    open.fill(0.7);
    v.initialise_pipe(0.3, 20.0, 1e-4, 0.0, 0.04, net.fluid, VERTEX{0, 0, 0.0}, VERTEX{0, 0, 0.0},
                      2, true, std::string("vanne_papillon"), 0, &open);
    v.relative_opening = open;
    v.element_number = 6;
    v.connect_pipe_to_chambers(net.chamber(4), net.chamber(5));
    if (weir) connect_test_weir(net, net.weirs(1), 7, 1.0, 1.0, net.chamber(1), net.chamber(2));
    PUMP_LINEAR& u = net.pumps(1);
    connect_test_pump(u, net.chamber(1), net.chamber(5));
    u.curve_type = 2;
    u.head_coefficients.allocate(3);
    u.head_coefficients(1) = 2.0;
    u.head_coefficients(2) = 1e-4;
    u.head_coefficients(3) = 30.0;
    if (pump_unknowns) {
      u.opening_unknown = 0;
      u.bep_unknown = 0;
      u.bep_discharge = 0.05;
      u.operating_range_constraint = 0;
      u.bep_range_constraint = 0;
      u.opening_factor.fill(0.8);
    }
    if (energy) {
      const std::vector<double> phi{0.4, -1.5, 2.0, 0.8}, w{-1.0, 2.0, -10.0};
      u.set_pump_characteristic(nullptr, nullptr, &phi, &w);
      u.aux_steepness = 8.0;
      u.aux_size_steepness = 30.0;
    }
    net.create_model_optimisation_problem(1);
    install_network_nlp();
  }
};

// A demand of junction J3 (or of the chamber of another slot) through the network's exchange 1, per step (`columns` columns:
// time, multiplier 0.01 s at step s, and a step-link column naming each step's own row when
// there are three),
// whose multiplier is an unknown of the program; the junction's measured exchange table gives
// 0.015 at step 1 and 0.02 at step 3 (and a row at step 0, outside the horizon).
struct MEASURED_DEMAND {
  TABULAR_VALUES demand;
  TABULAR_VALUES measured;

  void attach(NETWORK_BERNOULLI& net, int32_t columns = 2, int32_t slot = 3) {
    const int32_t steps = std::max(net.step_count, 1) + 5;
    demand.init_tabular_values();
    demand.allocate_tabular_values(steps, columns);
    demand.row_count = steps;
    for (int32_t s = 1; s <= steps; ++s) {
      demand.values(s, 1) = 10.0 * s;
      demand.values(s, 2) = 0.01 * s;
      if (columns >= 3) demand.values(s, 3) = s;
    }
    demand.user_code = 2;
    demand.tag = 1;
    demand.name = "D1";
    net.exchange_count = 1;
    net.exchange_series.allocate(1);
    net.exchange_series(1) = &demand;
    net.exchange_chambers.allocate(1);
    net.exchange_unknowns.allocate(1);
    net.exchange_unknowns.fill(0);
    CHAMBER& j = net.chamber(slot);
    connect_chamber_exchanges(net, j, demand);
    // The exchange's value at the chamber: a newly linked exchange starts at 0.
    j.exchange_factor(j.exchange_factor.size()) = 1.0;
    j.exchange_base(j.link_count) = 1.0;
    j.link_sign(j.link_count) = 1.0;
    j.demand_coefficient = 1.0;
    measured.init_tabular_values();
    measured.allocate_tabular_values(3, 2);
    measured.row_count = 3;
    const double rows[3][2] = {{0.0, 1.0}, {1.0, 0.015}, {3.0, 0.02}};
    for (int32_t i = 1; i <= 3; ++i) {
      measured.values(i, 1) = rows[i - 1][0];
      measured.values(i, 2) = rows[i - 1][1];
    }
    measured.tag = 1;
    j.measured_exchange_series.allocate(1);
    j.measured_exchange_series(1) = measured;
    j.measured_exchange_count = 1;
    j.measured_exchange_set = true;
  }
};

}  // namespace nolt::test
