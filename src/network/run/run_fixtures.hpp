#pragma once
// Networks for the run tests, the physical cases and the benchmark, built through the element
// initialisers: fixed-head reservoirs and tanks (plain chambers, first), junctions with
// demands (after them), pipes, power-law pumps and valves; the same network as an EPANET ".inp"
// text, and its solve by the npm package epanet-js under node.

#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/process/run_command.hpp"
#include "network/connections/connections.hpp"
#include "network/links/valve_losses.hpp"
#include "network/model/network.hpp"
#include "network/model/network_equations.hpp"
#include "network/nlp/nlp_values.hpp"

namespace nolt::test {

constexpr double atmospheric_head = 10.326197757390418;

struct NETWORK_CASE {
  struct STORE {           // a plain chamber
    double bottom = 0.0;   // m
    double height = 10.0;  // m of water at the start
    double area = 1e4;     // m2
    double roof = 100.0;   // m
    bool fixed = true;     // a fixed-head reservoir
  };
  struct JUNCTION {
    double elevation = 0.0;  // m
    double demand = 0.0;     // m3/s
    double head = 0.0;       // m, start value of its head (relative)
    // Multipliers of the demand by period, repeated: period p (ending at p time steps) takes
    // pattern[p % size], as EPANET takes the pattern's step at the time of its solve.
    std::vector<double> pattern = {};
  };
  struct LINK {
    int32_t from = 1, to = 2;  // chamber slots: stores 1..S, then junctions
    double diameter = 0.3;     // m
    double length = 1000.0;    // m
    double roughness = 120.0;  // m, or the Hazen-Williams coefficient under law 8
    int32_t law = 8;
    double discharge = 0.01;  // m3/s at the start
  };
  struct PUMP {  // h = 4/3 h0 - h0/3 (q / q0)^2
    int32_t from = 1, to = 2;
    double h0 = 20.0;  // m
    double q0 = 0.05;  // m3/s
    double discharge = 0.05;
    // Three curve points (m3/s, m), the first at zero discharge, instead of the law above:
    // the pump fits its power law to them, and EPANET fits its own through them.
    std::vector<std::array<double, 2>> curve{};
  };
  std::vector<STORE> stores;
  std::vector<JUNCTION> junctions;
  std::vector<LINK> links;
  // A valve of square section (width x width) whose loss is the singular loss of its type at
  // its relative opening; "PRV" holds its downstream head at `setting` while it regulates.
  struct VALVE_LINK {
    int32_t from = 1, to = 2;
    double width = 0.2;   // m
    double length = 1.0;  // m
    std::string type = "PRV";
    double setting = 0.0;     // m of pressure head
    double opening = 1.0;     // relative opening of the gate
    double discharge = 0.01;  // m3/s at the start
    bool regulated = false;   // a regulated valve (the network's second valve list)
  };
  std::vector<PUMP> pumps;
  std::vector<VALVE_LINK> valves;
  double time_step = 1.0;
  int32_t periods = 1;  // evaluation periods, and the length of every series
  // An extended-period run for EPANET: its duration and hydraulic step (s), and the hourly
  // multipliers of every junction's demand (none: constant demands).
  double duration = 0.0;
  double hydraulic_step = 3600.0;
  std::vector<double> demand_pattern;
};

// The network and the demand values its junctions' exchange positions point at.
struct NETWORK_HOLDER {
  NETWORK_BERNOULLI net;
  std::deque<double> demands;
};

inline int32_t store_count(const NETWORK_CASE& c) { return static_cast<int32_t>(c.stores.size()); }

inline void build_case(NETWORK_HOLDER& h, const NETWORK_CASE& c) {
  NETWORK_BERNOULLI& net = h.net;
  const int32_t s = store_count(c);
  const int32_t j = static_cast<int32_t>(c.junctions.size());
  net.reset_network_lists();
  net.time_step = c.time_step;
  net.step_count = net.used_step_count = c.periods;
  int32_t regulated = 0;
  for (const auto& v : c.valves) regulated += v.regulated ? 1 : 0;
  net.allocate_network_elements(s, 0, static_cast<int32_t>(c.links.size()),
                                static_cast<int32_t>(c.pumps.size()), 0,
                                static_cast<int32_t>(c.valves.size()) - regulated, j,
                                std::nullopt, nullptr, nullptr, std::nullopt, regulated);
  std::vector<int32_t> degree(static_cast<size_t>(s + j) + 1, 0);
  for (const auto& l : c.links) ++degree[l.from], ++degree[l.to];
  for (const auto& p : c.pumps) ++degree[p.from], ++degree[p.to];
  for (const auto& v : c.valves) ++degree[v.from], ++degree[v.to];
  for (int32_t k = 1; k <= s; ++k) {
    const NETWORK_CASE::STORE& r = c.stores[static_cast<size_t>(k - 1)];
    CHAMBER& ch = net.chamber(k);
    ch.initialise_chamber(degree[k] + 2, VERTEX{double(k), 0.0, r.bottom}, false, 0.0);
    ch.build_chamber_volume_relation(r.area, r.roof);
    ch.load_chamber_initial_state(r.height);
    ch.imposed_head = r.fixed;
  }
  for (int32_t k = 1; k <= j; ++k) {
    const NETWORK_CASE::JUNCTION& n = c.junctions[static_cast<size_t>(k - 1)];
    CHAMBER& ch = net.chamber(s + k);
    ch.initialise_chamber(degree[s + k] + 2, VERTEX{double(s + k), 1.0, n.elevation}, false, 0.0);
    ch.load_chamber_initial_state(0.0);
    ch.head.fill(n.head + atmospheric_head);
    if (n.demand != 0.0) {
      if (n.pattern.empty()) h.demands.push_back(n.demand);
      const int32_t e = ++ch.link_count;
      for (int32_t t = 1; t <= ch.link_values.size(2); ++t) {
        if (!n.pattern.empty()) {
          h.demands.push_back(n.demand * n.pattern[size_t(t) % n.pattern.size()]);
        }
        ch.link_values(e, t) = &h.demands.back();
      }
      ch.link_sign(e) = -1.0;
      ch.link_kind(e) = 0;
      ch.exchange_base(e) = 1.0;
      ch.exchange_count = 1;
      ch.exchange_factor.allocate(1);
      ch.exchange_factor.fill(1.0);
      ch.demand_coefficient = 1.0;
    }
  }
  for (size_t i = 0; i < c.links.size(); ++i) {
    const NETWORK_CASE::LINK& l = c.links[i];
    PIPE& p = net.pipes(static_cast<int32_t>(i) + 1);
    CHAMBER& a = net.chamber(l.from);
    CHAMBER& b = net.chamber(l.to);
    p.initialise_pipe(l.diameter, l.length, l.roughness, 0.0, l.discharge, net.fluid,
                      VERTEX{0, 0, a.position.z}, VERTEX{0, 0, b.position.z}, l.law, false);
    p.connect_pipe_to_chambers(a, b);
  }
  for (size_t i = 0; i < c.pumps.size(); ++i) {
    const NETWORK_CASE::PUMP& u = c.pumps[i];
    PUMP_LINEAR& p = net.pumps(static_cast<int32_t>(i) + 1);
    p.initialise_pump(u.discharge, {0, 0, 0}, 0.0, 100.0);
    p.name = "U" + std::to_string(i + 1);
    if (!u.curve.empty()) {
      TABULAR_VALUES t;
      t.init_tabular_values();
      t.allocate_tabular_values(static_cast<int32_t>(u.curve.size()), 2);
      for (size_t k = 0; k < u.curve.size(); ++k) {
        t.values(static_cast<int64_t>(k + 1), 1) = 3600.0 * u.curve[k][0];
        t.values(static_cast<int64_t>(k + 1), 2) = u.curve[k][1];
      }
      p.set_pump_curve(t);
      connect_pump_to_chambers(p, net.chamber(u.from), net.chamber(u.to));
      continue;
    }
    p.curve_type = 2;
    p.head_coefficients.allocate(3);
    p.head_coefficients(1) = 2.0;
    p.head_coefficients(2) = u.h0 / 3.0 / std::pow(3600.0 * u.q0, 2.0);
    p.head_coefficients(3) = 4.0 / 3.0 * u.h0;
    connect_pump_to_chambers(p, net.chamber(u.from), net.chamber(u.to));
  }
  int32_t plain_seen = 0, regulated_seen = 0;
  for (size_t i = 0; i < c.valves.size(); ++i) {
    const NETWORK_CASE::VALVE_LINK& l = c.valves[i];
    VALVE& v = l.regulated ? static_cast<VALVE&>(net.regulated_valves(++regulated_seen))
                           : net.valves(++plain_seen);
    CHAMBER& a = net.chamber(l.from);
    CHAMBER& b = net.chamber(l.to);
    v.allocate_valve_arrays(l.width, l.width, false, std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt, std::nullopt, std::nullopt, l.setting, std::nullopt);
    Array1<double> opening(net.used_step_count);
    opening.fill(l.opening);
    v.initialise_pipe(l.width, l.length, 0.0, 0.0, l.discharge, net.fluid,
                      VERTEX{0, 0, a.position.z}, VERTEX{0, 0, b.position.z}, 2, false, l.type, 0,
                      &opening);
    v.connect_pipe_to_chambers(a, b);
  }
  // Junction demands are taken while a supplying chamber holds water: the supply areas.
  net.partition_network();
}

// The table as the network's only exchange, fed to no chamber yet and no unknown of the
// program (exchange unknown -1).
inline void give_network_one_exchange(NETWORK_BERNOULLI& net, TABULAR_VALUES& table) {
  net.exchange_count = 1;
  net.exchange_series.allocate(1);
  net.exchange_series(1) = &table;
  net.exchange_chambers.allocate(1);
  net.exchange_unknowns.allocate(1);
  net.exchange_unknowns.fill(-1);
}

// The case's step as one nonlinear program for the optimiser: reservoirs held, no inertia
// (the steady state), every node in the program. Its users link the network program module.
inline IPOPT_PROBLEM& prepare_case_as_program(NETWORK_HOLDER& h) {
  NETWORK_BERNOULLI& net = h.net;
  // An evaluator installed before (a counting one) is kept.
  if (!network_program_evaluator()) install_network_nlp_values();
  for (int32_t k = 1; k <= net.chamber_count; ++k) net.chamber(k).air_rows_in_program = true;
  for (int32_t k = 1; k <= net.plain_chamber_count; ++k) {
    net.chamber(k).volume_constant = net.chamber(k).imposed_head;
  }
  for (PIPE& p : net.pipes) p.with_inertia = false;
  net.single_step = 1;
  // The step-coupled form: a held reservoir has no column.
  net.equation_mode = 2;
  net.create_model_optimisation_problem(1);
  IPOPT_PROBLEM& p = *net.optimisation_problem;
  p.print_level = 0;
  p.print_report = false;
  p.tol = 1e-12;
  p.constr_viol_tol = 1e-12;
  return p;
}

// The case's one step solved as one program; the elements take the last point.
inline void solve_case_as_program(NETWORK_HOLDER& h) {
  NETWORK_BERNOULLI& net = h.net;
  net.current_time = net.time_step;
  net.end_time = 10.0 * net.time_step;
  prepare_case_as_program(h).solve_optimisation_problem();
  load_optimisation_point(net);
}

// Two reservoirs feeding nine junctions on a 3 x 3 grid of loops (junction (i, j) is
// J(3 (j - 1) + i)); demands from 5 to 12 l/s.
inline NETWORK_CASE three_loop_case() {
  NETWORK_CASE c;
  c.stores = {{0.0, 40.0}, {0.0, 39.8}};
  const double demands[9] = {5, 8, 6, 7, 12, 9, 6, 10, 8};
  for (int k = 0; k < 9; ++k) c.junctions.push_back({5.0 + k % 3, demands[k] * 1e-3, 39.0});
  const auto j = [](int i, int jj) { return 2 + 3 * (jj - 1) + i; };
  c.links.push_back({1, j(1, 1), 0.35, 400.0, 130.0, 8, 0.04});
  c.links.push_back({2, j(3, 3), 0.35, 500.0, 120.0, 8, 0.03});
  for (int jj = 1; jj <= 3; ++jj) {
    for (int i = 1; i <= 3; ++i) {
      if (i < 3) c.links.push_back({j(i, jj), j(i + 1, jj), 0.25, 300.0, 110.0, 8, 0.01});
      if (jj < 3) c.links.push_back({j(i, jj), j(i, jj + 1), 0.2, 250.0, 100.0, 8, 0.01});
    }
  }
  return c;
}

// An nx x ny lattice of junctions (J((j - 1) nx + i) at (i, j)) between two reservoirs at
// opposite corners, every junction with a demand of 0.05 l/s, Hazen-Williams pipes.
inline NETWORK_CASE lattice_case(int32_t nx, int32_t ny) {
  NETWORK_CASE c;
  c.stores = {{0.0, 60.0}, {0.0, 59.0}};
  for (int32_t k = 1; k <= nx * ny; ++k) c.junctions.push_back({0.0, 0.05e-3, 58.0});
  const auto j = [nx](int32_t i, int32_t jj) { return 2 + nx * (jj - 1) + i; };
  c.links.push_back({1, j(1, 1), 0.8, 100.0, 130.0, 8, 0.02});
  c.links.push_back({2, j(nx, ny), 0.8, 100.0, 130.0, 8, 0.02});
  for (int32_t jj = 1; jj <= ny; ++jj) {
    for (int32_t i = 1; i <= nx; ++i) {
      if (i < nx) c.links.push_back({j(i, jj), j(i + 1, jj), 0.3, 100.0, 120.0, 8, 1e-3});
      if (jj < ny) c.links.push_back({j(i, jj), j(i, jj + 1), 0.3, 100.0, 120.0, 8, 1e-3});
    }
  }
  return c;
}

// Chamber slot k's EPANET identifier.
inline std::string epanet_node(const NETWORK_CASE& c, int32_t k) {
  return k <= store_count(c) ? "R" + std::to_string(k) : "J" + std::to_string(k - store_count(c));
}

// What the EPANET text may take beyond the plain case.
struct EPANET_FORM {
  // Each pipe's Hazen-Williams coefficient and each throttle's loss coefficient are written so
  // that EPANET's formulas (4.727 L / (C^1.852 d^4.871) and 0.02517 K / d^4, in feet and cubic
  // feet per second, g = 32.2 ft/s2) give this toolkit's losses at every diameter; each valve
  // keeps the loss of its own kind at its opening, and a check valve
  // is the short pipe EPANET gives that status to.
  bool matched_losses = false;
  // The factors by which each pump's time pattern scales its law's heads (none: 1): EPANET
  // takes the curve scaled by it, and a pump at 0 closed.
  std::vector<double> pump_head_factors;
};

// EPANET's Hazen-Williams coefficient whose loss at diameter d (m) is this toolkit's at c.
inline double epanet_matched_roughness(double c, double d) {
  const double epanet = 4.727 / std::pow(d / 0.3048, 4.871) / std::pow(0.028317, 1.852);
  const double toolkit = 10.67 / std::pow(d, 4.8704);
  return c * std::pow(epanet / toolkit, 1.0 / 1.852);
}

// EPANET's minor loss coefficient whose loss at diameter d (m) is this toolkit's xi velocity
// heads (g = 9.81 m/s2) through the same section.
inline double epanet_matched_minor_loss(double xi, double d) {
  const double epanet = 0.3048 * 0.02517 * std::pow(0.3048, 4.0) / (0.028317 * 0.028317);
  const double area = M_PI * d * d / 4.0;
  return xi / (2.0 * 9.81 * area * area) / epanet * std::pow(d, 4.0);
}

// The case as EPANET input: flows in litres per second, diameters in mm, Hazen-Williams.
inline std::string epanet_input(const NETWORK_CASE& c, const EPANET_FORM& form = {}) {
  std::ostringstream o;
  o.precision(17);
  o << "[TITLE]\nnetwork case\n[JUNCTIONS]\n";
  for (size_t k = 0; k < c.junctions.size(); ++k) {
    o << "J" << k + 1 << " " << c.junctions[k].elevation << " " << c.junctions[k].demand * 1000.0;
    if (!c.junctions[k].pattern.empty()) {
      o << " P" << k + 1;
    } else if (!c.demand_pattern.empty()) {
      o << " D1";
    }
    o << "\n";
  }
  // Fixed stores are reservoirs, the others cylindrical tanks of the same plan area, empty at
  // their bottom and full at their roof.
  o << "[RESERVOIRS]\n";
  for (size_t k = 0; k < c.stores.size(); ++k) {
    if (!c.stores[k].fixed) continue;
    o << "R" << k + 1 << " " << c.stores[k].bottom + c.stores[k].height << "\n";
  }
  o << "[TANKS]\n";
  for (size_t k = 0; k < c.stores.size(); ++k) {
    const NETWORK_CASE::STORE& t = c.stores[k];
    if (t.fixed) continue;
    o << "R" << k + 1 << " " << t.bottom << " " << t.height << " 0 " << t.roof << " "
      << std::sqrt(4.0 * t.area / M_PI) << " 0\n";  // its diameter in m
  }
  o << "[PATTERNS]\n";
  if (!c.demand_pattern.empty()) {
    o << "D1";
    for (const double m : c.demand_pattern) o << " " << m;
    o << "\n";
  }
  for (size_t k = 0; k < c.junctions.size(); ++k) {
    if (c.junctions[k].pattern.empty()) continue;
    o << "P" << k + 1;
    for (const double m : c.junctions[k].pattern) o << " " << m;
    o << "\n";
  }
  o << "[PIPES]\n";
  for (size_t i = 0; i < c.links.size(); ++i) {
    const auto& l = c.links[i];
    o << "P" << i + 1 << " " << epanet_node(c, l.from) << " " << epanet_node(c, l.to) << " "
      << l.length << " " << l.diameter * 1000.0 << " "
      << (form.matched_losses ? epanet_matched_roughness(l.roughness, l.diameter) : l.roughness)
      << " 0 Open\n";
  }
  // A check valve of square section w x w: a pipe of 1 cm of the circular section of the same
  // area, whose friction there is below 1e-6 m.
  const auto equivalent_mm = [](double width) { return width * std::sqrt(4.0 / M_PI) * 1000.0; };
  for (size_t i = 0; i < c.valves.size() && form.matched_losses; ++i) {
    const auto& v = c.valves[i];
    if (v.type != "CV") continue;
    o << "V" << i + 1 << " " << epanet_node(c, v.from) << " " << epanet_node(c, v.to) << " 0.01 "
      << equivalent_mm(v.width) << " 140 0 CV\n";
  }
  std::vector<std::string> closed;
  if (!c.pumps.empty()) {
    o << "[PUMPS]\n";
    for (size_t i = 0; i < c.pumps.size(); ++i) {
      const auto& u = c.pumps[i];
      o << "U" << i + 1 << " " << epanet_node(c, u.from) << " " << epanet_node(c, u.to) << " HEAD C"
        << i + 1 << "\n";
      if (i < form.pump_head_factors.size() && !(form.pump_head_factors[i] > 0.0)) {
        closed.push_back("U" + std::to_string(i + 1));
      }
    }
    // Three points of the law, from which EPANET fits it exactly (A - B q^C with C = 2): its
    // one-point curve would put the shut-off head at 1.33334 h0 instead of 4/3 h0.
    o << "[CURVES]\n";
    for (size_t i = 0; i < c.pumps.size(); ++i) {
      const auto& u = c.pumps[i];
      const std::string id = "C" + std::to_string(i + 1) + " ";
      double f = i < form.pump_head_factors.size() ? form.pump_head_factors[i] : 1.0;
      if (!(f > 0.0)) f = 1.0;  // closed
      if (!u.curve.empty()) {
        for (const auto& [q, h] : u.curve) o << id << q * 1000.0 << " " << f * h << "\n";
        continue;
      }
      o << id << 0.0 << " " << f * 4.0 / 3.0 * u.h0 << "\n"
        << id << u.q0 * 1000.0 << " " << f * u.h0 << "\n"
        << id << 2.0 * u.q0 * 1000.0 << " " << 0.0 << "\n";
    }
  }
  if (!c.valves.empty()) {
    // A square gate of width w as the circular valve of the same section, so that both tools
    // take the same velocity head; node heads are given over a datum at 0, so that a setting
    // of pressure is the setting of head less the node's elevation.
    o << "[VALVES]\n";
    for (size_t i = 0; i < c.valves.size(); ++i) {
      const auto& v = c.valves[i];
      if (form.matched_losses && v.type == "CV") continue;
      const double mm = equivalent_mm(v.width);
      const auto elevation = [&](int32_t k) {
        return k <= store_count(c) ? c.stores[size_t(k - 1)].bottom
                                   : c.junctions[size_t(k - store_count(c) - 1)].elevation;
      };
      o << "V" << i + 1 << " " << epanet_node(c, v.from) << " " << epanet_node(c, v.to) << " "
        << mm << " ";
      if (v.type == "PRV") {
        o << "PRV " << v.setting - elevation(v.to);
      } else if (v.type == "PSV") {
        o << "PSV " << v.setting - elevation(v.from);
      } else if (v.type == "FCV") {
        // The valve passes what the network gives it: a setting it never reaches.
        o << "FCV " << 1e6;
      } else if (!form.matched_losses) {
        // A gate: its singular loss at its opening, as the coefficient of a throttle.
        o << "TCV " << gate_valve_loss_coefficient(1, v.opening);
      } else {
        // The valve's own loss at its opening; one at rest on its seat is closed.
        const double xi = v.type == "vanne_papillon" ? butterfly_valve_loss_coefficient(1, v.opening)
                          : v.type == "vanne_robinet"
                              ? globe_valve_loss_coefficient(1, v.opening) + (v.opening > 0.0 ? 1.0 : 0.0)
                              : gate_valve_loss_coefficient(1, v.opening);
        o << "TCV " << epanet_matched_minor_loss(xi, mm / 1000.0);
      }
      o << " 0\n";
    }
  }
  if (!closed.empty()) {
    o << "[STATUS]\n";
    for (const std::string& id : closed) o << id << " Closed\n";
  }
  if (c.duration > 0.0) {
    const auto clock = [](double t) {
      const int64_t s = std::llround(t);
      return std::to_string(s / 3600) + ":" + (s / 60 % 60 < 10 ? "0" : "") +
             std::to_string(s / 60 % 60) + ":" + (s % 60 < 10 ? "0" : "") + std::to_string(s % 60);
    };
    o << "[TIMES]\nDuration " << clock(c.duration) << "\nHydraulic Timestep "
      << clock(c.hydraulic_step) << "\nPattern Timestep 1:00:00\nReport Timestep "
      << clock(c.hydraulic_step) << "\n";
  } else if (c.periods > 1) {
    o << "[TIMES]\nDuration " << c.periods * c.time_step << " SEC\nHydraulic Timestep "
      << c.time_step << " SEC\nPattern Timestep " << c.time_step << " SEC\n";
  }
  o << "[OPTIONS]\nUnits LPS\nHeadloss H-W\nAccuracy 1e-12\nTrials 1000\n[END]\n";
  return o.str();
}

// EPANET's heads (m) and flows (m3/s) by identifier, and the time of its solve.
struct EPANET_RESULT {
  std::map<std::string, double> heads;
  std::map<std::string, double> flows;
  double solve_seconds = 0.0;
};

// Where the reference solver lives, or why it cannot run (then the text says so).
inline std::string epanet_unavailable() {
#if defined(NOLT_EPANET_FOLDER) && defined(NOLT_EPANET_SCRIPTS)
  if (!program_available("node")) return "node is not installed";
  const std::string folder = NOLT_EPANET_FOLDER;
  const std::string package = folder + "/node_modules/epanet-js/package.json";
  if (!std::ifstream(package)) {
    run_command(std::string(NOLT_EPANET_SCRIPTS) + "/install_epanet_js.sh", {folder});
  }
  if (!std::ifstream(package)) return "the npm package epanet-js is not installed in " + folder;
  return "";
#else
  return "the build names no folder for epanet-js";
#endif
}

// Solves the input text with epanet-js; false when the solver did not run.
inline bool run_epanet(const std::string& input, const std::string& folder, EPANET_RESULT& r) {
#if defined(NOLT_EPANET_FOLDER) && defined(NOLT_EPANET_SCRIPTS)
  const std::string file = folder + "/network.inp";
  std::ofstream(file) << input;
  std::string out;
  const int status = run_command_capture(
      "node", {std::string(NOLT_EPANET_SCRIPTS) + "/epanet_solve.mjs", NOLT_EPANET_FOLDER, file},
      out);
  if (status != 0) return false;
  std::istringstream lines(out);
  std::string kind, id;
  double v = 0.0;
  while (lines >> kind) {
    if (kind == "solve_seconds") {
      lines >> r.solve_seconds;
      continue;
    }
    lines >> id >> v;
    (kind == "node" ? r.heads : r.flows)[id] = v;
  }
  return !r.heads.empty();
#else
  (void)input, (void)folder, (void)r;
  return false;
#endif
}

// A tank's level (m above its bottom) that EPANET is to take at a time of its run; with a
// `tank` of "status <link id>" or "demand <junction id>", the link's status (0 closed, 1 open)
// or the junction's base demand (l/s) for the solve at that time alone (epanet_steps.mjs).
struct EPANET_LEVEL {
  double time = 0.0;
  std::string tank;
  double level = 0.0;
};

// Runs the extended-period input with epanet-js, its tanks set to the given levels before each
// solve at the levels' times, and keeps the heads, flows and link states (1 open, 0 closed)
// after those solves; a time given with an empty tank name sets nothing. False when the solver
// did not run or did not reach every time.
inline bool run_epanet_steps(const std::string& input, const std::string& folder,
                             const std::vector<EPANET_LEVEL>& levels,
                             std::map<double, EPANET_RESULT>& r,
                             std::map<double, std::map<std::string, int>>* states = nullptr) {
#if defined(NOLT_EPANET_FOLDER) && defined(NOLT_EPANET_SCRIPTS)
  const std::string file = folder + "/network_steps.inp";
  const std::string level_file = folder + "/network_steps.levels";
  std::ofstream(file) << input;
  std::set<double> times;
  {
    std::ofstream out(level_file);
    out.precision(17);
    for (const EPANET_LEVEL& l : levels) {
      out << l.time << " " << (l.tank.empty() ? "-" : l.tank) << " " << l.level << "\n";
      times.insert(l.time);
    }
  }
  std::string out;
  const int status = run_command_capture(
      "node",
      {std::string(NOLT_EPANET_SCRIPTS) + "/epanet_steps.mjs", NOLT_EPANET_FOLDER, file, level_file},
      out);
  if (status != 0) {
    // NOLT_EPANET_DEBUG=1 shows why (EPANET's "System hydraulically unbalanced", an input error).
    if (std::getenv("NOLT_EPANET_DEBUG")) std::fprintf(stderr, "EPANET: %s\n", out.c_str());
    return false;
  }
  std::istringstream lines(out);
  std::string kind, id;
  double v = 0.0, now = 0.0, seconds = 0.0;
  while (lines >> kind) {
    if (kind == "solve_seconds") {
      lines >> seconds;
      continue;
    }
    if (kind == "time") {
      lines >> now;
      continue;
    }
    lines >> id >> v;
    if (kind == "node") {
      r[now].heads[id] = v;
      continue;
    }
    int state = 0;
    lines >> state;
    r[now].flows[id] = v;
    if (states) (*states)[now][id] = state;
  }
  for (auto& [t, result] : r) result.solve_seconds = seconds;
  return r.size() == times.size();
#else
  (void)input, (void)folder, (void)levels, (void)r, (void)states;
  return false;
#endif
}

// Runs the extended-period input with epanet-js and keeps the heads and flows at each of the
// given times (s); false when the solver did not run or did not reach every time.
inline bool run_epanet_periods(const std::string& input, const std::string& folder,
                               const std::vector<double>& times,
                               std::map<double, EPANET_RESULT>& r) {
  std::vector<EPANET_LEVEL> at;
  for (const double t : times) at.push_back({static_cast<double>(std::llround(t)), "", 0.0});
  return run_epanet_steps(input, folder, at, r);
}

}  // namespace nolt::test
