// Seeded random pipe networks run by the Newton time loop over a day or more of hourly steps:
// trees and looped networks of 10 to 2000 junctions, one to five reservoirs and tanks, pumps
// of every law (the one-point law, three-point curves, polynomial curves) at speeds from 0 to
// 1.5, valves of every kind with settings across and beyond what the network can hold, check
// valves, closed links and demands of both signs. Whatever the heads come to, every accepted
// step must keep
//   - the balance of every junction: its links bring it its demand, to 1e-8 m3/s;
//   - the balance of every tank: its volume is its start volume plus what its links brought it
//     over the steps, to 1e-9 of its volume;
//   - no pump carrying reverse flow;
//   - every regulating valve in a state its rule allows at the end of the step: a reducing
//     valve that regulates holds its set point downstream, one that is open does not pass
//     reverse flow, one that is closed passes nothing; a sustaining valve likewise upstream; a
//     check valve that is closed passes nothing and has the higher head downstream.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network/export/network_export.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/run/network_run.hpp"
#include "network/run/run_fixtures.hpp"
#include "network_valve_cases.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::NETWORK_CASE;
using test::NETWORK_HOLDER;

// A small generator of its own, so that every platform builds the same networks.
struct GENERATOR {
  uint64_t state;
  explicit GENERATOR(uint64_t seed) : state(seed * 0x9e3779b97f4a7c15ULL + 1) {}
  double uniform(double lo, double hi) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return lo + (hi - lo) * static_cast<double>(state >> 11) / 9007199254740992.0;
  }
  int32_t below(int32_t n) { return std::min(n - 1, static_cast<int32_t>(uniform(0.0, n))); }
  bool chance(double p) { return uniform(0.0, 1.0) < p; }
};

// What the generator made beside the case: the pump laws and speeds the fixture does not set.
struct SWEEP_NETWORK {
  NETWORK_CASE network;
  std::string shape;
  struct PUMP_FORM {
    int32_t form = 1;   // 1 the one-point law, 3 a three-point curve, 5 a polynomial curve
    double speed = 1.0;
    std::array<double, 3> polynomial{};  // head coefficients of the polynomial curve
    double bep = 0.05;                    // m3/s
  };
  std::vector<PUMP_FORM> pumps;
  int32_t steps = 24;
};

struct SWEEP_CASE {
  uint64_t seed;
  int32_t junctions;
  bool looped;
  int32_t stores;  // reservoirs and tanks
  int32_t steps;   // hourly steps
  double valve_share = 0.3;  // of the loops' links, valves
};

// The links of the generated networks: pipes sized for a discharge at about 1 m/s, valves,
// and the loops that join junctions of the tree.
struct SWEEP_LINKS {
  GENERATOR& g;
  NETWORK_CASE& c;
  void pipe(int32_t from, int32_t to, double q) {
    const double d =
        std::clamp(std::sqrt(4.0 * std::fabs(q) / M_PI) * g.uniform(0.8, 1.3), 0.08, 0.8);
    c.links.push_back({from, to, d, g.uniform(50.0, 800.0), g.uniform(90.0, 140.0), 8, 1e-3});
  }
  void valve(int32_t from, int32_t to, const std::string& type, double setting, double opening) {
    NETWORK_CASE::VALVE_LINK v;
    v.from = from;
    v.to = to;
    v.type = type;
    v.width = g.uniform(0.1, 0.3);
    v.setting = setting;
    v.opening = opening;
    v.discharge = 1e-3;
    c.valves.push_back(v);
  }
  // `count` loops between junctions 1..n (chambers stores + 1..), and on them, for
  // `valve_share` of them, the valves whose state may cut them: reducing and sustaining valves
  // set anywhere from below their junction's ground to above every head, check valves, and
  // closed gates; the other loops are pipes sized for `q`.
  void loops(int32_t stores, int32_t n, int32_t count, double valve_share, double q) {
    for (int32_t l = 0; l < count; ++l) {
      const int32_t a = 1 + g.below(n), b = 1 + g.below(n);
      if (a == b) continue;
      const double r = g.uniform(0.0, 1.0) * 0.3 / valve_share;
      const double ground = c.junctions[size_t(b - 1)].elevation;
      if (r < 0.1) {
        valve(stores + a, stores + b, "PRV", ground + g.uniform(-10.0, 70.0), 1.0);
      } else if (r < 0.2) {
        valve(stores + a, stores + b, "PSV", ground + g.uniform(-10.0, 70.0), 1.0);
      } else if (r < 0.27) {
        valve(stores + a, stores + b, "CV", 0.0, 1.0);
      } else if (r < 0.3) {
        valve(stores + a, stores + b, "vanne_levante", 0.0, 0.0);
      } else {
        pipe(stores + a, stores + b, q);
      }
    }
  }
};

// A pump from chamber `from` to chamber `to` of `form` (1 the one-point law, 3 a three-point
// curve, 5 a polynomial curve) at a speed of 0 (stopped) to 1.5, a third of them 1.
void add_sweep_pump(GENERATOR& g, SWEEP_NETWORK& w, int32_t from, int32_t to, int32_t form) {
  NETWORK_CASE::PUMP u;
  u.from = from;
  u.to = to;
  u.h0 = g.uniform(10.0, 40.0);
  u.q0 = g.uniform(0.005, 0.03);
  u.discharge = u.q0;
  SWEEP_NETWORK::PUMP_FORM f;
  f.form = form;
  f.speed = g.chance(0.3) ? 1.0 : std::round(g.uniform(0.0, 1.5) * 4.0) / 4.0;
  if (f.form == 3) {
    // Three points of a falling curve, in m3/s and m.
    const double h1 = u.h0 * g.uniform(0.7, 0.9), h2 = u.h0 * g.uniform(0.2, 0.5);
    u.curve = {{0.0, u.h0}, {u.q0, h1}, {2.0 * u.q0, h2}};
  } else if (f.form == 5) {
    // H = h0 - k (Q / Qbep)^2 with the polynomial's signs: its row states H1 - H2 = c(1) +
    // c(2) y + c(3) y^2.
    f.bep = u.q0;
    f.polynomial = {-u.h0, 0.0, u.h0 * g.uniform(0.1, 0.4)};
  }
  w.network.pumps.push_back(u);
  w.pumps.push_back(f);
}

SWEEP_NETWORK sweep_network(const SWEEP_CASE& k) {
  GENERATOR g(k.seed);
  SWEEP_NETWORK w;
  NETWORK_CASE& c = w.network;
  w.steps = k.steps;
  std::ostringstream shape;
  shape << "seed " << k.seed << ", " << k.junctions << " junctions, "
        << (k.looped ? "looped" : "tree") << ", " << k.stores << " stores";
  w.shape = shape.str();
  // Stores: the first a reservoir, the others reservoirs or tanks; then one suction
  // reservoir per pump, low, joined to the network through its pump alone.
  const int32_t pumps = 1 + g.below(3);
  for (int32_t s = 0; s < k.stores; ++s) {
    if (s == 0 || g.chance(0.4)) {
      c.stores.push_back({0.0, g.uniform(45.0, 60.0)});
    } else {
      const double roof = g.uniform(6.0, 12.0);
      c.stores.push_back({g.uniform(40.0, 50.0), g.uniform(0.3, 0.8) * roof,
                          g.uniform(500.0, 5000.0), roof, false});
    }
  }
  for (int32_t p = 0; p < pumps; ++p) c.stores.push_back({0.0, g.uniform(20.0, 40.0)});
  const int32_t stores = static_cast<int32_t>(c.stores.size());
  const int32_t n = k.junctions;
  const auto junction = [&](int32_t j) { return stores + j; };  // j = 1..n
  // Demands: a total of 20 to 80 l/s shared out at random, one junction in ten injecting;
  // each junction follows one of three hourly patterns.
  const double total = g.uniform(0.02, 0.08);
  const std::vector<std::vector<double>> patterns{
      {0.5, 0.7, 1.2, 1.6, 1.3, 0.9}, {1.0}, {0.2, 1.8, 1.0, 0.4}};
  std::vector<double> demand(size_t(n) + 1);
  for (int32_t j = 1; j <= n; ++j) {
    demand[size_t(j)] = total / n * g.uniform(0.2, 1.8) * (g.chance(0.1) ? -0.5 : 1.0);
    NETWORK_CASE::JUNCTION node;
    node.elevation = g.uniform(0.0, 20.0);
    node.demand = demand[size_t(j)];
    node.head = 40.0;
    node.pattern = patterns[size_t(g.below(3))];
    c.junctions.push_back(node);
  }
  // The tree: each junction hangs from an earlier one, the first from the first reservoir;
  // the pipes are sized for the demand below them at about 1 m/s.
  std::vector<int32_t> parent(size_t(n) + 1, 0);
  for (int32_t j = 2; j <= n; ++j) parent[size_t(j)] = 1 + g.below(std::min(j - 1, 1 + j / 2));
  std::vector<double> below(demand);
  for (int32_t j = n; j >= 2; --j) below[size_t(parent[size_t(j)])] += std::fabs(below[size_t(j)]);
  SWEEP_LINKS add{g, c};
  add.pipe(1, junction(1), total * 1.5);
  // The tree's links; a few become valves that leave the tree joined whatever state they
  // take (a flow-control valve or a gate, open).
  for (int32_t j = 2; j <= n; ++j) {
    const int32_t from = junction(parent[size_t(j)]), to = junction(j);
    if (g.chance(0.03)) {
      const char* kinds[] = {"FCV", "vanne_levante", "vanne_papillon", "vanne_robinet"};
      add.valve(from, to, kinds[g.below(4)], 0.0, g.uniform(0.3, 1.0));
    } else {
      add.pipe(from, to, below[size_t(j)] * 1.2);
    }
  }
  // The other stores join the tree at random junctions.
  for (int32_t s = 2; s <= k.stores; ++s) add.pipe(s, junction(1 + g.below(n)), total);
  add.loops(stores, n, k.looped ? std::max(1, n / 4) : 0, k.valve_share, total / 10.0);
  // Pumps from their suction reservoirs to junctions of the network, each of one law.
  for (int32_t p = 0; p < pumps; ++p) {
    const int32_t to = junction(1 + g.below(n));
    add_sweep_pump(g, w, k.stores + p + 1, to, std::array<int32_t, 3>{1, 3, 5}[size_t(p % 3)]);
  }
  c.time_step = 3600.0;
  c.periods = k.steps;
  return w;
}

// The second shape: a network fed by pump stations alone from one low reservoir, R1, with
// one to three small tanks that fill to their roof and empty within the day. Station 1: two or
// three pumps side by side from R1 into a header junction, piped to J1; station 2: a pump from
// R1 into a middle junction and one or two pumps side by side from there into the network (in
// series with the first); at times a booster from a junction into a tank. Junctions 1..n hang
// from J1 as a tree, with n / 4 loops whose links are for `valve_share` valves; their demands
// (20 to 60 l/s in all) follow patterns of hours whose peak drains the tanks. Pumps of the
// three laws, most at full speed, some stopped or faster.
SWEEP_NETWORK station_network(const SWEEP_CASE& k) {
  GENERATOR g(k.seed ^ 0x5a17u);
  SWEEP_NETWORK w;
  NETWORK_CASE& c = w.network;
  w.steps = k.steps;
  std::ostringstream shape;
  shape << "stations, seed " << k.seed << ", " << k.junctions << " junctions, " << k.stores
        << " tanks";
  w.shape = shape.str();
  c.stores.push_back({0.0, g.uniform(15.0, 25.0)});
  for (int32_t s = 0; s < k.stores; ++s) {
    const double roof = g.uniform(3.0, 6.0);
    c.stores.push_back({g.uniform(45.0, 55.0), g.uniform(0.2, 0.8) * roof,
                        g.uniform(100.0, 600.0), roof, false});
  }
  const int32_t stores = static_cast<int32_t>(c.stores.size());
  const int32_t n = k.junctions;
  const int32_t header = stores + n + 1, middle = stores + n + 2;
  const double total = g.uniform(0.02, 0.06);
  const std::vector<std::vector<double>> patterns{
      {0.3, 0.4, 0.8, 1.6, 2.0, 1.4, 1.0, 0.5}, {1.0}, {0.2, 1.8, 1.0, 0.4}};
  for (int32_t j = 1; j <= n; ++j) {
    NETWORK_CASE::JUNCTION node;
    node.elevation = g.uniform(0.0, 20.0);
    node.demand = total / n * g.uniform(0.2, 1.8);
    node.head = 50.0;
    node.pattern = patterns[size_t(g.below(3))];
    c.junctions.push_back(node);
  }
  for (int32_t j = 0; j < 2; ++j) c.junctions.push_back({g.uniform(0.0, 5.0), 0.0, 40.0});
  SWEEP_LINKS add{g, c};
  add.pipe(header, stores + 1, total);
  for (int32_t j = 2; j <= n; ++j) {
    add.pipe(stores + 1 + g.below(std::min(j - 1, 1 + j / 2)), stores + j, total / 4.0);
  }
  for (int32_t s = 2; s <= stores; ++s) add.pipe(stores + 1 + g.below(n), s, total / 2.0);
  add.loops(stores, n, std::max(1, n / 4), k.valve_share, total / 10.0);
  // The stations' pumps lift twice as much as the sweep's: a pump's heads scaled by 2.
  const auto pump = [&](int32_t from, int32_t to) {
    add_sweep_pump(g, w, from, to, std::array<int32_t, 3>{1, 3, 5}[size_t(g.below(3))]);
    NETWORK_CASE::PUMP& u = c.pumps.back();
    SWEEP_NETWORK::PUMP_FORM& f = w.pumps.back();
    u.h0 *= 2.0;
    for (auto& point : u.curve) point[1] *= 2.0;
    for (double& a : f.polynomial) a *= 2.0;
    f.speed = g.chance(0.7) ? 1.0 : f.speed;
  };
  for (int32_t p = 0, m = 2 + g.below(2); p < m; ++p) pump(1, header);
  pump(1, middle);
  const int32_t into = stores + 1 + g.below(n);
  for (int32_t p = 0, m = 1 + g.below(2); p < m; ++p) pump(middle, into);
  if (g.chance(0.5)) pump(stores + 1 + g.below(n), 2);
  c.time_step = 3600.0;
  c.periods = k.steps;
  return w;
}

// The generator's pump laws, speeds and closed links on the built network.
void finish_network(NETWORK_HOLDER& h, const SWEEP_NETWORK& w) {
  NETWORK_BERNOULLI& net = h.net;
  for (size_t i = 0; i < w.pumps.size(); ++i) {
    const SWEEP_NETWORK::PUMP_FORM& f = w.pumps[i];
    PUMP_LINEAR& u = net.pumps(static_cast<int32_t>(i) + 1);
    if (f.form == 5) {
      u.curve_type = 1;
      u.head_coefficients.allocate(3);
      for (int32_t j = 1; j <= 3; ++j) u.head_coefficients(j) = f.polynomial[size_t(j - 1)];
      u.head_coefficient_count = 3;
      u.bep_discharge = f.bep;
    }
    // The speed as the pump's time pattern, constant over the run.
    TABULAR_VALUES& t = u.pattern_table;
    t.init_tabular_values();
    t.allocate_tabular_values(2, 2);
    for (const double time : {0.0, 1e9}) {
      t.append_value_to_tabular_column(time, 1);
      t.append_value_to_tabular_column(f.speed, 2);
    }
    t.select_tabular_abscissa_column(1);
    u.pattern_on = true;
  }
  // The network takes the sparse system from 100 unknowns; it is solved directly.
  net.use_direct_sparse_solver = true; if (std::getenv("PROBE_DENSE")) net.use_sparse_solver = false;
}

// Relative heads of the chambers at step k.
double head_at(const CHAMBER& c, int32_t k) { return c.head(k) - test::atmospheric_head; }

void expect_sound_steps(NETWORK_BERNOULLI& net, const SWEEP_NETWORK& w) {
  const NETWORK_CASE& c = w.network;
  const int32_t stores = test::store_count(c);
  const double dt = c.time_step;
  // A run whose step was halved computed its periods in parts, of which each period keeps the
  // last: its tanks' balances are checked by the drawdown tests, not from the periods here.
  const bool whole_periods = net.time_step == dt;
  if (!whole_periods) std::printf("%s: steps shorter than the periods\n", w.shape.c_str());
  std::vector<double> brought(size_t(net.chamber_count) + 1, 0.0);
  double worst_junction = 0.0, worst_tank = 0.0;
  for (int32_t k = 1; k <= w.steps; ++k) {
    std::vector<double> balance(size_t(net.chamber_count) + 1, 0.0);
    const auto carry = [&](int32_t from, int32_t to, double q) {
      balance[size_t(from)] -= q;
      balance[size_t(to)] += q;
    };
    for (size_t j = 0; j < c.links.size(); ++j) {
      carry(c.links[j].from, c.links[j].to, net.pipes(int32_t(j) + 1).discharge(k));
    }
    for (size_t j = 0; j < c.valves.size(); ++j) {
      carry(c.valves[j].from, c.valves[j].to, net.valves(int32_t(j) + 1).discharge(k));
    }
    for (size_t j = 0; j < c.pumps.size(); ++j) {
      const double q = net.pumps(int32_t(j) + 1).discharge(k);
      carry(c.pumps[j].from, c.pumps[j].to, q);
      EXPECT_GE(q, 0.0) << w.shape << ": pump U" << j + 1 << " runs backwards at step " << k;
    }
    for (size_t j = 0; j < c.junctions.size(); ++j) {
      const NETWORK_CASE::JUNCTION& node = c.junctions[j];
      const double d = node.pattern.empty()
                           ? node.demand
                           : node.demand * node.pattern[size_t(k) % node.pattern.size()];
      const double left = balance[size_t(stores) + j + 1] - d;
      worst_junction = std::max(worst_junction, std::fabs(left));
      EXPECT_LE(std::fabs(left), 1e-8) << w.shape << ": balance of J" << j + 1 << " at step " << k;
    }
    for (int32_t s = 1; s <= stores && whole_periods; ++s) {
      const NETWORK_CASE::STORE& t = c.stores[size_t(s - 1)];
      if (t.fixed) continue;
      brought[size_t(s)] += dt * balance[size_t(s)];
      const double start = t.area * t.height;
      const double miss = net.chamber(s).volume(k) - (start + brought[size_t(s)]);
      worst_tank = std::max(worst_tank, std::fabs(miss) / start);
      EXPECT_LE(std::fabs(miss), 1e-9 * start) << w.shape << ": tank R" << s << " at step " << k;
      // A tank that starts below its roof never stands above it.
      EXPECT_LE(net.chamber(s).volume(k), t.area * t.roof * (1.0 + 1e-9))
          << w.shape << ": tank R" << s << " above its roof at step " << k;
    }
    for (int32_t j = 1; j <= net.valve_count; ++j) {
      const VALVE& v = net.valves(j);
      const NETWORK_CASE::VALVE_LINK& d = c.valves[size_t(j - 1)];
      const double q = v.discharge(k);
      const double hu = head_at(*v.upstream_chamber, k), hd = head_at(*v.downstream_chamber, k);
      const int32_t state = v.control_state(k);
      const double set = v.pressure_set_point;
      std::ostringstream what;
      what << w.shape << ": " << d.type << " V" << j << " (set " << set << ") at step " << k
           << ", state " << state << ", q " << q << ", heads " << hu << " -> " << hd;
      constexpr double head_tol = 1e-4, flow_tol = 1e-5;
      if (d.type == "PRV") {
        if (state == 1) {
          EXPECT_NEAR(hd, set, head_tol) << what.str();
          EXPECT_GE(q, -flow_tol) << what.str();
        } else if (state == 0) {
          EXPECT_GE(q, -flow_tol) << what.str();
          EXPECT_TRUE(hd <= set + head_tol || v.set_point_unheld) << what.str();
        } else {
          EXPECT_EQ(q, 0.0) << what.str();
          EXPECT_TRUE(hd >= set - head_tol || hd >= hu - head_tol) << what.str();
        }
      } else if (d.type == "PSV") {
        if (state == 1) {
          EXPECT_NEAR(hu, set, head_tol) << what.str();
          EXPECT_GE(q, -flow_tol) << what.str();
        } else if (state == 0) {
          EXPECT_GE(q, -flow_tol) << what.str();
          EXPECT_TRUE(hu >= set - head_tol || v.set_point_unheld) << what.str();
        } else {
          EXPECT_EQ(q, 0.0) << what.str();
          EXPECT_TRUE(hu <= set + head_tol || hd >= hu - head_tol) << what.str();
        }
      } else if (d.type == "CV") {
        if (state == -1) {
          EXPECT_EQ(q, 0.0) << what.str();
          EXPECT_GE(hd, hu - head_tol) << what.str();
        } else {
          EXPECT_GE(q, -flow_tol) << what.str();
        }
      }
    }
  }
  std::printf("%s: worst junction balance %.3g m3/s, worst tank balance %.3g\n", w.shape.c_str(),
              worst_junction, worst_tank);
}

// The case's network run over its steps and checked; with whole_steps, every step of the run
// must also have been one period long.
// Runs the steps of `w` in `h` and checks their balances and valve rules; false, with the
// failure, when the run stops.
bool run_sweep_steps(NETWORK_HOLDER& h, const SWEEP_NETWORK& w) {
  test::build_case(h, w.network);
  finish_network(h, w);
  h.net.end_time = w.steps * w.network.time_step - 1.0;
  try {
    iterate_network_time_steps(h.net);
  } catch (const ProcessStop& s) {
    ADD_FAILURE() << w.shape << ": " << s.message();
    return false;
  }
  expect_sound_steps(h.net, w);
  return true;
}

void run_and_check(const SWEEP_CASE& k, bool whole_steps = false) {
  const SWEEP_NETWORK w = sweep_network(k);
  SCOPED_TRACE(w.shape);
  NETWORK_HOLDER h;
  if (run_sweep_steps(h, w) && whole_steps) {
    EXPECT_EQ(h.net.time_step, w.network.time_step);
  }
}

TEST(NetworkRandomSweep, EveryStepKeepsItsBalancesAndItsValveRules) {
  install_network_run_operations();
  const SWEEP_CASE cases[] = {
      {1, 10, false, 1, 24},  {2, 12, true, 2, 48},   {3, 25, true, 3, 24},
      {4, 40, false, 5, 72},  {5, 60, true, 4, 36},   {6, 120, true, 2, 24},
      {7, 200, false, 3, 24}, {8, 400, true, 5, 24},  {9, 800, true, 3, 24},
      {10, 2000, true, 4, 24, 0.02}, {11, 1500, false, 2, 24}, {12, 30, true, 5, 72},
      // Tanks that empty within a step: their balance holds them at their bottom.
      {203, 10, true, 4, 24}, {212, 16, true, 3, 24},
      // Sustaining valves whose far side reaches the fixed heads only back through the junction
      // they hold (a dead end fed by the valve and a pipe beside it): they close.
      {124, 25, true, 5, 24}, {188, 28, true, 4, 24}, {274, 13, true, 5, 24},
      {275, 16, true, 1, 24}, {178, 49, true, 4, 24},
      // Two sustaining valves back to back between the same two junctions, open and without
      // loss at the start: the one that would pass reverse flow closes.
      {185, 16, true, 4, 24}, {185, 19, true, 1, 24},
      // A sustaining valve whose downstream junctions reach the reservoirs only back through
      // its upstream one, closed for that and opened again by its heads: it opens for the step.
      {1000, 30, true, 4, 48},
      // A check valve beside a reducing valve between the same two junctions, the other way
      // round: the reducing valve, active, holds its downstream junction below the upstream
      // one, and the check valve passes nothing.
      {12244, 33, true, 5, 24},
      // More of the loops' links made valves: a check valve back to back with a reducing valve
      // (at an iterate whose heads let it pass water), and two sustaining valves side by side
      // set above the heads about them.
      {40507, 23, true, 3, 24, 0.6}, {40125, 49, true, 1, 24, 0.6},
      // A reducing and a sustaining valve side by side, both active, each holding its own end:
      // the reducing valve closes.
      {40666, 29, true, 2, 24, 0.6},
      // A sustaining valve set above every head whose upstream junction a check valve, open
      // without loss at the first iterate's heads, joins to the far end of a pipe beside the
      // valve: the junction beyond it reaches the reservoirs only through those two, which the
      // groups of held junctions now take together as the check valve's row does.
      {40726, 38, true, 2, 24, 0.6},
      // A ring of an active reducing valve, a check valve and a gate (J7 -> J26 -> J16 <- J7):
      // no row held a flow round it until the two lossless valves took a small loss.
      {41033, 39, true, 4, 24, 0.6},
  };
  for (const SWEEP_CASE& k : cases) run_and_check(k);
}

// Looped networks of 2000 junctions whose loops are for a third valves: some 60 reducing, 60
// sustaining and 40 check valves. The first step starts with every valve open and settles them
// one pass after another (the reducing valves' control changes one valve a pass), every later
// step from the states of the step before. The suite runs one network; the runs of the label
// "long" (NOLT_LONG_RUNS=1) seven more.
TEST(NetworkRandomSweep, HundredsOfValvesSettleEveryStep) {
  install_network_run_operations();
  std::vector<uint64_t> seeds{10};
  if (const char* s = std::getenv("NOLT_LONG_RUNS"); s && std::string(s) == "1") {
    for (uint64_t seed = 20; seed <= 26; ++seed) seeds.push_back(seed);
  }
  for (const uint64_t seed : seeds) run_and_check({seed, 2000, true, 4, 24, 0.3});
}

// Ten thousand hourly steps of networks with tanks, one of which empties in the first day and
// stays at its bottom: every tank still holds its start volume plus what its links brought
// it, to 1e-9 of its volume.
TEST(NetworkRandomSweep, TenThousandStepsKeepTheTankBalances) {
  install_network_run_operations();
  for (const SWEEP_CASE& k : {SWEEP_CASE{12, 30, true, 5, 10000}, SWEEP_CASE{4, 40, false, 5, 10000},
                              SWEEP_CASE{203, 10, true, 4, 10000}}) {
    run_and_check(k, true);
  }
}

// A tank filled by a pump that runs eight hours a day and drained by a junction whose demand
// changes from day to day, over 10^4 steps of 10 min (69 days): the pump starts and stops on
// its pattern at step ends, the tank falls and fills to its roof. Its volume is always its
// start volume plus what its pipes brought it, to 1e-9 of its volume.
TEST(NetworkRandomSweep, PumpedTankFillingAndDrainingKeepsItsBalance) {
  install_network_run_operations();
  constexpr int32_t steps = 10000;
  constexpr double dt = 600.0;
  SWEEP_NETWORK w;
  w.shape = "pumped tank";
  w.steps = steps;
  NETWORK_CASE& c = w.network;
  c.stores = {{0.0, 10.0}, {40.0, 2.0, 200.0, 5.0, false}};
  std::vector<double> pattern;
  for (const double day : {0.6, 0.8, 1.0, 1.3, 1.5, 1.2, 0.9}) pattern.insert(pattern.end(), 144, day);
  c.junctions = {{0.0, 0.01, 40.0, pattern}, {0.0, 0.0, 40.0}};
  c.links = {{2, 3, 0.2, 300.0, 120.0, 8, 0.01}, {4, 2, 0.2, 300.0, 120.0, 8, 0.01}};
  c.pumps = {{1, 4, 45.0, 0.03, 0.03}};
  c.time_step = dt;
  c.periods = steps;
  w.pumps = {SWEEP_NETWORK::PUMP_FORM{}};
  NETWORK_HOLDER h;
  test::build_case(h, c);
  // The pump's day: on from 0 to 8 h.
  TABULAR_VALUES& t = h.net.pumps(1).pattern_table;
  t.init_tabular_values();
  t.allocate_tabular_values(4 * 70, 2);
  for (int32_t day = 0; day < 70; ++day) {
    for (const auto& [hour, on] : {std::pair{0.0, 1.0}, {8.0, 1.0}, {8.0 + 1e-6, 0.0}, {24.0 - 1e-6, 0.0}}) {
      t.append_value_to_tabular_column((day * 24.0 + hour) * 3600.0, 1);
      t.append_value_to_tabular_column(on, 2);
    }
  }
  t.select_tabular_abscissa_column(1);
  h.net.pumps(1).pattern_on = true;
  h.net.end_time = steps * dt - 1.0;
  iterate_network_time_steps(h.net);
  EXPECT_EQ(h.net.time_step, dt);
  int32_t full = 0;
  for (int32_t k = 1; k <= steps; ++k) {
    full += h.net.chamber(2).volume(k) >= h.net.chamber(2).total_volume * (1.0 - 1e-12);
    // A step runs the pump when its pattern is on at the step's start, up to 8 h inclusive.
    const bool on = std::fmod((k - 1) * dt, 86400.0) <= 8.0 * 3600.0;
    EXPECT_EQ(h.net.pumps(1).discharge(k) > 0.0, on) << k;
  }
  EXPECT_GT(full, 0);
  expect_sound_steps(h.net, w);
}

// The case's network as EPANET 2 takes it (see below) against EPANET's steady state; false
// when EPANET cannot represent it (check valves, polynomial pumps, speeds other than 1) or
// does not solve it.
bool matches_epanet(const SWEEP_CASE& k) {
  SWEEP_NETWORK w = sweep_network(k);
  NETWORK_CASE& c = w.network;
  bool expressible = true;
  for (const auto& f : w.pumps) expressible = expressible && f.form != 5 && f.speed == 1.0;
  for (const auto& v : c.valves) expressible = expressible && v.type != "CV";
  if (!expressible) return false;
  for (auto& t : c.stores) t.fixed = true;
  for (auto& j : c.junctions) j.pattern.clear();
  for (auto& l : c.links) l.diameter = 0.5993;
  for (auto& v : c.valves) {
    if (v.type != "PRV" && v.type != "PSV" && v.type != "FCV") v.type = "vanne_levante";
  }
  test::EPANET_RESULT r;
  if (!test::run_epanet(test::epanet_input(c), test::temp_dir().string(), r)) return false;
  NETWORK_HOLDER h;
  test::build_case(h, c);
  h.net.use_direct_sparse_solver = true;
  try {
    start_network_computation(h.net);
  } catch (const ProcessStop& e) {
    ADD_FAILURE() << w.shape << ": " << e.message();
    return true;
  }
  const std::string what = w.shape;
  for (int32_t j = 1; j <= h.net.chamber_count; ++j) {
    const std::string id = test::epanet_node(c, j);
    if (!r.heads.count(id)) continue;
    EXPECT_NEAR(head_at(h.net.chamber(j), 1), r.heads.at(id), 1e-3) << what << " " << id;
  }
  // The flows to 1e-5 m3/s and 5e-4 of their size: EPANET's gravity (32.2 ft/s2) takes a
  // velocity head 5e-4 apart from this toolkit's, which the large flows through the gates
  // carry.
  const auto flow = [&](const std::string& id, double q) {
    EXPECT_NEAR(q, r.flows.at(id), 1e-5 + 5e-4 * std::fabs(q)) << what << " " << id;
  };
  for (int32_t j = 1; j <= h.net.pipe_count; ++j) {
    flow("P" + std::to_string(j), h.net.pipes(j).discharge(1));
  }
  for (int32_t j = 1; j <= h.net.valve_count; ++j) {
    flow("V" + std::to_string(j), h.net.valves(j).discharge(1));
  }
  for (int32_t j = 1; j <= h.net.pump_count; ++j) {
    flow("U" + std::to_string(j), h.net.pumps(j).discharge(1));
  }
  return true;
}

// The sweep's networks that EPANET 2 takes as they are (pumps of the one- and three-point laws
// at full speed, reducing, sustaining, flow-control and gate valves, no check valve), every
// store a reservoir at its level, constant demands and every pipe of the diameter at which the
// two tools' Hazen-Williams losses agree: the steady state against EPANET's (the npm package
// epanet-js), heads to 1e-3 m.
TEST(NetworkRandomSweep, SteadyStatesMatchEpanet) {
  const std::string why = test::epanet_unavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  install_network_run_operations();
  int32_t compared = 0;
  for (uint64_t seed = 300; seed < 460; ++seed) {
    compared += matches_epanet({seed, 10 + int32_t(seed % 5) * 6, seed % 2 == 0,
                                1 + int32_t(seed % 4), 1});
  }
  EXPECT_GE(compared, 20);
  // A sustaining valve whose downstream junction reaches the network only back through its
  // upstream junction: it cannot hold that junction's head, and is closed, without flow.
  EXPECT_TRUE(matches_epanet({275, 16, true, 1, 1}));
}

// The sweep's network as EPANET 2 takes it, whole: its tanks, its junctions' patterns, its
// check valves (short pipes of that status), its pumps' laws as three-point curves (the
// polynomial H = h0 - c y^2 through y = 0, 1/2 and 1) scaled by their time patterns, a pump at
// speed 0 closed, and losses matched to this toolkit's at every diameter.
std::string epanet_sweep_input(const SWEEP_NETWORK& w) {
  NETWORK_CASE c = w.network;
  test::EPANET_FORM form;
  form.matched_losses = true;
  for (size_t i = 0; i < w.pumps.size(); ++i) {
    const SWEEP_NETWORK::PUMP_FORM& f = w.pumps[i];
    form.pump_head_factors.push_back(f.speed);
    if (f.form != 5) continue;
    const double h0 = -f.polynomial[0], k = f.polynomial[2];
    c.pumps[i].curve = {{0.0, h0}, {0.5 * f.bep, h0 - 0.25 * k}, {f.bep, h0 - k}};
  }
  return test::epanet_input(c, form);
}

// How one run's steps compare with EPANET's solves of the same steps.
struct STEP_GAP {
  double head = 0.0;  // m, over the steps compared
  double flow = 0.0;  // m3/s, beyond the relative part of the tolerance
  std::string head_where, flow_where;
  int32_t compared = 0;
  // Steps that end with a tank at its bottom or its roof: the time loop holds it there over
  // the step (its last outflow passing what it held), EPANET closes its links at the level.
  int32_t held = 0;
  // Steps apart in which a valve or pump is closed by one tool and passes less than the valves'
  // flow tolerance (1e-5 m3/s) in the other: the time loop leaves such a flow to its state,
  // where EPANET's tolerance is 1e-4 cfs.
  int32_t within_flow_tolerance = 0;
  // Steps apart in which a pump that the time loop closed (its lift above its shut-off head)
  // passes reverse flow in EPANET at its shut-off head, to EPANET's head tolerance: EPANET
  // extends the curve below zero flow, and its pump closes only once the lift exceeds it.
  int32_t epanet_pump_reversed = 0;
  int32_t apart = 0;  // other steps with a head or a flow out of tolerance
  // The steps of the three kinds above solved again by EPANET given the time loop's states
  // (the valves and pumps whose states the tools set apart, the tanks' held links: see
  // give_states): `forced` of them compared, `forced_apart` of those out of tolerance,
  // `unforced` left (a check valve that the time loop closed and EPANET keeps open, or a held
  // link between two stores).
  int32_t forced = 0, forced_apart = 0, unforced = 0;
};

// EPANET takes no reducing, sustaining or flow-control valve at a node of another one (error
// 220): each such later valve of the sweep's network becomes an open gate.
SWEEP_NETWORK epanet_sweep_network(SWEEP_NETWORK w) {
  std::vector<bool> regulated(w.network.stores.size() + w.network.junctions.size() + 1, false);
  for (NETWORK_CASE::VALVE_LINK& v : w.network.valves) {
    if (v.type != "PRV" && v.type != "PSV" && v.type != "FCV") continue;
    if (regulated[size_t(v.from)] || regulated[size_t(v.to)]) {
      v.type = "vanne_levante";
      v.opening = 1.0;
      continue;
    }
    regulated[size_t(v.from)] = regulated[size_t(v.to)] = true;
  }
  return w;
}

SWEEP_NETWORK epanet_sweep_network(const SWEEP_CASE& k) {
  return epanet_sweep_network(sweep_network(k));
}

// The network run by the time loop, and each of its steps solved by EPANET with the tanks at
// the levels the step ended with: the time loop's step is implicit, so that its heads and
// flows are the network's state at those levels and the step's demands, which is what EPANET
// solves at that time (its own levels moved by its explicit step are replaced). Heads are
// compared to `head_tol` m, flows to 1e-5 m3/s and 1e-4 of their size, the open and closed
// states of every valve and pump as EPANET reports them. The steps that part by the tools'
// own rules at a tank's limits, at the valves' flow tolerance or at a pump's shut-off head
// are solved again by EPANET with the time loop's states there (see STEP_GAP), and compared
// in the same way.
STEP_GAP compare_steps_with_epanet(const SWEEP_NETWORK& w, double head_tol = 1e-3) {
  STEP_GAP gap;
  SCOPED_TRACE(w.shape);
  NETWORK_HOLDER h;
  test::build_case(h, w.network);
  finish_network(h, w);
  NETWORK_BERNOULLI& net = h.net;
  net.end_time = w.steps * w.network.time_step - 1.0;
  try {
    iterate_network_time_steps(net);
  } catch (const ProcessStop& s) {
    ADD_FAILURE() << w.shape << ": " << s.message();
    return gap;
  }
  EXPECT_EQ(net.time_step, w.network.time_step) << w.shape;
  expect_sound_steps(net, w);
  const NETWORK_CASE& c = w.network;
  const double dt = c.time_step;
  const int32_t stores = test::store_count(c);
  std::vector<test::EPANET_LEVEL> levels;
  std::vector<bool> held(size_t(w.steps) + 1, false);
  // Per step, the tanks at their bottom (-1) or roof (+1).
  std::vector<std::vector<int32_t>> limit(size_t(w.steps) + 1,
                                          std::vector<int32_t>(size_t(stores) + 1, 0));
  for (int32_t n = 1; n <= w.steps; ++n) {
    levels.push_back({n * dt, "", 0.0});
    for (size_t s = 0; s < c.stores.size(); ++s) {
      const NETWORK_CASE::STORE& t = c.stores[s];
      if (t.fixed) continue;
      const double level = head_at(net.chamber(int32_t(s) + 1), n) - t.bottom;
      const int32_t at = level <= 1e-9 ? -1 : level >= t.roof - 1e-9 ? 1 : 0;
      limit[size_t(n)][s + 1] = at;
      held[size_t(n)] = held[size_t(n)] || at != 0;
      levels.push_back({n * dt, "R" + std::to_string(s + 1), std::clamp(level, 0.0, t.roof)});
    }
  }
  std::map<double, test::EPANET_RESULT> r;
  std::map<double, std::map<std::string, int>> states;
  if (!test::run_epanet_steps(epanet_sweep_input(w), test::temp_dir().string(), levels, r,
                              &states)) {
    ADD_FAILURE() << w.shape << ": epanet-js did not run the steps";
    return gap;
  }
  constexpr double state_flow_tolerance = 1e-5;
  // Every link's identifier, ends and flow at step n, and whether the time loop closed it.
  struct LINK_AT {
    std::string id;
    int32_t from, to;
    double q;
    bool closed;
    int32_t state;  // a reducing or sustaining valve's control state, 3 a check valve, else 2
  };
  const auto links_at = [&](int32_t n) {
    std::vector<LINK_AT> all;
    for (int32_t j = 1; j <= net.pipe_count; ++j) {
      const auto& l = c.links[size_t(j - 1)];
      all.push_back({"P" + std::to_string(j), l.from, l.to, net.pipes(j).discharge(n), false, 2});
    }
    for (int32_t j = 1; j <= net.valve_count; ++j) {
      const auto& v = c.valves[size_t(j - 1)];
      const bool regulating = v.type == "PRV" || v.type == "PSV";
      const int32_t state = net.valves(j).control_state(n);
      const bool closed = (regulating || v.type == "CV") && state == -1;
      all.push_back({"V" + std::to_string(j), v.from, v.to, net.valves(j).discharge(n), closed,
                     regulating ? state : v.type == "CV" ? 3 : 2});
    }
    for (int32_t j = 1; j <= net.pump_count; ++j) {
      const auto& u = c.pumps[size_t(j - 1)];
      const double q = net.pumps(j).discharge(n);
      all.push_back({"U" + std::to_string(j), u.from, u.to, q, q == 0.0, 2});
    }
    return all;
  };
  // A pump closed by the time loop that EPANET runs backwards at its shut-off head.
  const auto reversed_pump = [&](int32_t j, const test::EPANET_RESULT& e) {
    const NETWORK_CASE::PUMP& u = c.pumps[size_t(j - 1)];
    const SWEEP_NETWORK::PUMP_FORM& f = w.pumps[size_t(j - 1)];
    const double shut_off = f.speed * (f.form == 5   ? -f.polynomial[0]
                                       : f.form == 3 ? u.curve[0][1]
                                                     : 4.0 / 3.0 * u.h0);
    const double lift =
        e.heads.at(test::epanet_node(c, u.to)) - e.heads.at(test::epanet_node(c, u.from));
    return e.flows.at("U" + std::to_string(j)) < 0.0 && std::fabs(lift - shut_off) <= 1e-3;
  };
  // One step against one EPANET solve: its largest head and flow gaps, and the links whose
  // states part beyond (changed) or within (within) the flow tolerance, and the pumps that
  // EPANET runs backwards at their shut-off head (reversed). On a second solve (`again`), the
  // links named in `ids` took their state from the time loop and are not compared by state,
  // and those in `carried` (a tank's held link, a valve that EPANET keeps closed), closed,
  // passed their flow through what their junctions were given: it is not compared either.
  struct STEP_RESULT {
    double head = 0.0, flow = 0.0;
    std::string head_where, flow_where, changed, within, reversed;
    std::vector<std::string> within_ids, reversed_ids;
  };
  const auto compare_step = [&](int32_t n, const test::EPANET_RESULT& e,
                                const std::map<std::string, int>& open, bool again,
                                const std::set<std::string>& ids,
                                const std::set<std::string>& carried) {
    STEP_RESULT o;
    const std::vector<LINK_AT> all = links_at(n);
    // A junction whose every link passes nothing in both tools (the junction between two
    // pumps in series, both stopped) has no head of its own: each tool gives it one through
    // its closed links' small conductances, and it is not compared.
    std::vector<bool> still(size_t(net.chamber_count) + 1, true);
    for (int32_t j = 1; j <= stores; ++j) still[size_t(j)] = false;
    for (const LINK_AT& l : all) {
      if (l.q != 0.0 || std::fabs(e.flows.at(l.id)) > state_flow_tolerance) {
        still[size_t(l.from)] = still[size_t(l.to)] = false;
      }
    }
    for (int32_t j = 1; j <= net.chamber_count; ++j) {
      if (still[size_t(j)]) continue;
      const std::string id = test::epanet_node(c, j);
      const double d = std::fabs(head_at(net.chamber(j), n) - e.heads.at(id));
      if (d > o.head) o.head = d, o.head_where = id;
    }
    // Links side by side between the same two junctions whose heads differ by less than
    // 1e-4 m share their flow by losses that the tools take apart (EPANET's check valve is a
    // short pipe of Hazen-Williams' law): their flows are compared together.
    std::map<std::pair<int32_t, int32_t>, std::vector<const LINK_AT*>> beside;
    for (const LINK_AT& l : all) {
      if (!carried.count(l.id)) beside[std::minmax(l.from, l.to)].push_back(&l);
    }
    const auto shared = [&](const LINK_AT& l) -> const std::vector<const LINK_AT*>* {
      const auto& group = beside.at(std::minmax(l.from, l.to));
      if (group.size() < 2) return nullptr;
      const double dh = head_at(net.chamber(l.from), n) - head_at(net.chamber(l.to), n);
      return std::fabs(dh) < 1e-4 ? &group : nullptr;
    };
    for (const LINK_AT& l : all) {
      if (carried.count(l.id)) continue;
      const double epanet_q = e.flows.at(l.id);
      double d = std::max(0.0, std::fabs(l.q - epanet_q) - 1e-4 * std::fabs(l.q));
      if (const auto* group = shared(l)) {
        double q = 0.0, qe = 0.0;
        for (const LINK_AT* k : *group) {
          const double sign = k->from == l.from ? 1.0 : -1.0;
          q += sign * k->q;
          qe += sign * e.flows.at(k->id);
        }
        d = std::max(0.0, std::fabs(q - qe) - 1e-4 * std::fabs(q));
      }
      if (d > o.flow) o.flow = d, o.flow_where = l.id;
      if (ids.count(l.id) || l.closed == (open.at(l.id) == 0)) continue;
      if (!again && l.id[0] == 'U' && l.closed && reversed_pump(std::stoi(l.id.substr(1)), e)) {
        o.reversed += " " + l.id;
        o.reversed_ids.push_back(l.id);
        continue;
      }
      std::ostringstream m;
      m << " " << l.id << (l.closed ? " closed" : " open") << " (" << l.q << " m3/s, EPANET "
        << epanet_q << ")";
      if (std::fabs(l.closed ? epanet_q : l.q) <= state_flow_tolerance) {
        o.within += m.str();
        o.within_ids.push_back(l.id);
      } else {
        o.changed += m.str();
      }
    }
    return o;
  };
  const auto keep_gaps = [&](const STEP_RESULT& o, int32_t n) {
    const std::string at = " at step " + std::to_string(n);
    if (o.head > gap.head) gap.head = o.head, gap.head_where = o.head_where + at;
    if (o.flow > gap.flow) gap.flow = o.flow, gap.flow_where = o.flow_where + at;
  };
  const auto in_tolerance = [&](const STEP_RESULT& o) {
    return o.head <= head_tol && o.flow <= 1e-5 && o.changed.empty();
  };
  // The second solves: per step, the time loop's states and held flows given to EPANET.
  std::vector<test::EPANET_LEVEL> again = levels;
  std::map<int32_t, std::set<std::string>> given, given_carried;
  std::set<std::string> plain;
  const auto junction_demand = [&](int32_t k, int32_t n) {  // chamber slot k, step n: l/s
    const NETWORK_CASE::JUNCTION& node = c.junctions[size_t(k - stores - 1)];
    const double m = node.pattern.empty() ? 1.0 : node.pattern[size_t(n) % node.pattern.size()];
    return std::pair{node.demand * 1000.0, m};
  };
  // Whether step n can be given the time loop's states. A valve or pump that EPANET keeps
  // open and the time loop closed is closed; one that the time loop keeps open, a reducing or
  // sustaining valve open without regulating opened (EPANET then gives its flow), any other (a
  // regulating valve, a check valve, whose states EPANET takes from its own rules) closed, its
  // flow drawn from its upstream junction and given to its downstream one. A tank's held link
  // is closed likewise, what it passed taken from (or given to) its far junction. EPANET
  // changes no check valve's status: a check valve given a state is a plain pipe in the
  // second solves (`plain`), closed at the steps given. A held link between two stores leaves
  // the step as it was. A step with a tank held whose links need nothing given is solved
  // again as it is.
  const auto give_states = [&](int32_t n, const STEP_RESULT& o) {
    const double t = n * dt;
    std::set<std::string> ids;
    std::vector<test::EPANET_LEVEL> lines;
    const std::vector<LINK_AT> all = links_at(n);
    const auto find = [&](const std::string& id) -> const LINK_AT& {
      return *std::find_if(all.begin(), all.end(), [&](const LINK_AT& l) { return l.id == id; });
    };
    std::map<int32_t, double> drawn;  // junction slot: m3/s taken from it
    const auto carried = [&](const LINK_AT& l, double q) {
      if (l.from > stores) drawn[l.from] += q;
      if (l.to > stores) drawn[l.to] -= q;
      given_carried[n].insert(l.id);
    };
    for (const std::string& id : o.within_ids) {
      const LINK_AT& l = find(id);
      ids.insert(id);
      if (l.closed) {
        lines.push_back({t, "status " + id, 0.0});
      } else if (l.state == 0) {
        lines.push_back({t, "status " + id, 1.0});
      } else {
        lines.push_back({t, "status " + id, 0.0});
        carried(l, l.q);
      }
    }
    for (const std::string& id : o.reversed_ids) {
      ids.insert(id);
      lines.push_back({t, "status " + id, 0.0});
    }
    for (int32_t s = 1; s <= stores; ++s) {
      const int32_t at = limit[size_t(n)][size_t(s)];
      if (at == 0) continue;
      for (const LINK_AT& l : all) {
        if (l.from != s && l.to != s) continue;
        const double in = l.to == s ? l.q : -l.q;
        // The links that the hold closed (a full tank's inflows, an empty one's outflows, the
        // pumps into a full tank that do not hold it there): closed in EPANET too, which may
        // keep a tank at its roof taking what they bring. EPANET takes a tank as full only at
        // its maximum level: one given a round-off below it (5e-15 m, seed 96 of the station
        // shape) keeps every link that fills it open. A pump that EPANET closed as well is
        // left to it; one that holds the tank at its roof is given as a held link.
        if (l.id[0] == 'U' && in == 0.0 && states.at(t).at(l.id) == 0) continue;
        if (in == 0.0) {
          ids.insert(l.id);
          lines.push_back({t, "status " + l.id, 0.0});
          continue;
        }
        // The held link: at the roof the one inflow, at the bottom the one outflow.
        if (!(at * in > 0.0)) continue;
        if ((l.to == s ? l.from : l.to) <= stores) return false;
        ids.insert(l.id);
        lines.push_back({t, "status " + l.id, 0.0});
        carried(l, l.q);
      }
    }
    for (const auto& [k, q] : drawn) {
      const auto [base, m] = junction_demand(k, n);
      lines.push_back({t, "demand " + test::epanet_node(c, k), base + 1000.0 * q / m});
    }
    if (ids.empty() && !held[size_t(n)]) return false;
    for (const std::string& id : ids) {
      if (find(id).state == 3) plain.insert(id);
    }
    given[n] = ids;
    again.insert(again.end(), lines.begin(), lines.end());
    return true;
  };
  const auto left = [&](int32_t n, const STEP_RESULT& o) {
    std::printf("%s, step %d left as it was:%s%s%s\n", w.shape.c_str(), n,
                held[size_t(n)] ? " a tank held;" : "", o.within.c_str(), o.reversed.c_str());
  };
  for (int32_t n = 1; n <= w.steps; ++n) {
    const test::EPANET_RESULT& e = r.at(n * dt);
    const STEP_RESULT o = compare_step(n, e, states.at(n * dt), false, {}, {});
    if (held[size_t(n)]) {
      ++gap.held;
      if (!give_states(n, o)) ++gap.unforced, left(n, o);
      continue;
    }
    ++gap.compared;
    keep_gaps(o, n);
    if (in_tolerance(o)) continue;
    if (o.changed.empty() && !o.reversed.empty()) {
      ++gap.epanet_pump_reversed;
    } else if (o.changed.empty() && !o.within.empty()) {
      ++gap.within_flow_tolerance;
    } else {
      ++gap.apart;
      ADD_FAILURE() << w.shape << ", step " << n << ": heads " << o.head << " m apart at "
                    << o.head_where << ", flows " << o.flow << " m3/s at " << o.flow_where
                    << "; states:" << o.changed << o.within << o.reversed;
      continue;
    }
    if (!give_states(n, o)) ++gap.unforced, left(n, o);
  }
  if (!given.empty()) {
    std::map<double, test::EPANET_RESULT> r2;
    std::map<double, std::map<std::string, int>> states2;
    // At the steps where a check valve made a pipe is not given, it keeps the state that
    // EPANET gave it as a check valve.
    for (const auto& [n, ids] : given) {
      for (const std::string& id : plain) {
        if (ids.count(id)) continue;
        again.push_back({n * dt, "status " + id, double(states.at(n * dt).at(id))});
      }
    }
    std::string input = epanet_sweep_input(w);
    for (const std::string& id : plain) {
      const size_t line = input.find("\n" + id + " ");
      const size_t end = input.find('\n', line + 1);
      if (line == std::string::npos || input.compare(end - 3, 3, " CV") != 0) {
        ADD_FAILURE() << w.shape << ": no check valve " << id << " in the EPANET input";
        return gap;
      }
      input.replace(end - 2, 2, "Open");
    }
    if (!test::run_epanet_steps(input, test::temp_dir().string(), again, r2,
                                &states2)) {
      ADD_FAILURE() << w.shape << ": epanet-js did not run the steps given the states";
      return gap;
    }
    for (const auto& [n, ids] : given) {
      const STEP_RESULT o =
          compare_step(n, r2.at(n * dt), states2.at(n * dt), true, ids, given_carried[n]);
      ++gap.forced;
      keep_gaps(o, n);
      if (in_tolerance(o) && o.within.empty()) continue;
      ++gap.forced_apart;
      std::string named;
      for (const std::string& id : ids) named += " " + id;
      ADD_FAILURE() << w.shape << ", step " << n << " given the time loop's" << named
                    << ": heads " << o.head << " m apart at " << o.head_where << ", flows "
                    << o.flow << " m3/s at " << o.flow_where << "; states:" << o.changed
                    << o.within;
    }
  }
  std::printf("%s: %d steps compared, %d with a tank held, %d apart by states within the flow "
              "tolerance, %d by a pump EPANET runs backwards, %d apart; %d solved again given "
              "the time loop's states, %d of them apart, %d left; heads within %.3g m (%s), "
              "flows within %.3g m3/s (%s)\n",
              w.shape.c_str(), gap.compared, gap.held, gap.within_flow_tolerance,
              gap.epanet_pump_reversed, gap.apart, gap.forced, gap.forced_apart, gap.unforced,
              gap.head, gap.head_where.c_str(), gap.flow, gap.flow_where.c_str());
  return gap;
}

// Every step of w compared with EPANET's within head_tol m (compare_steps_with_epanet): each
// of the run's `steps` compared or held, and none parting, forced or not.
void expect_every_step_matches_epanet(const SWEEP_NETWORK& w, int32_t steps, double head_tol,
                                      const std::string& label = {}) {
  const STEP_GAP gap = compare_steps_with_epanet(w, head_tol);
  EXPECT_EQ(gap.compared + gap.held, steps) << label;
  EXPECT_EQ(gap.apart, 0) << label;
  EXPECT_EQ(gap.forced_apart, 0) << label;
  EXPECT_EQ(gap.unforced, 0) << label;
}

// Seeded looped networks of 500 to 3000 junctions over 24 to 72 hourly steps, every element
// as EPANET takes it (see epanet_sweep_input): one to three pumps of the three laws at speeds
// from 0 to 1.5, some too weak for their lift, reducing, sustaining, flow-control and throttle
// valves, check valves, tanks filling and emptying and three demand patterns. Each step's
// heads, flows and states against EPANET's; the steps where they part are those of the
// tolerances named in STEP_GAP, and match EPANET's given the time loop's states. Seed 907
// holds a ring of valves open without loss (a reducing valve, a check valve and a sustaining
// valve made a gate), whose Newton system was singular at the first step; seed 724 a pump at speed 0.5 just below its lift, which EPANET runs
// backwards at its shut-off head; seed 701 a tank that empties. The suite runs the first two;
// the runs of the label "long" (NOLT_LONG_RUNS=1) all of them.
TEST(NetworkRandomSweep, LargeNetworksMatchEpanetStepByStep) {
  const std::string why = test::epanet_unavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  install_network_run_operations();
  std::vector<SWEEP_CASE> cases{{501, 500, true, 4, 24}, {502, 800, true, 5, 48}};
  if (const char* s = std::getenv("NOLT_LONG_RUNS"); s && std::string(s) == "1") {
    cases.insert(cases.end(), {{907, 1500, true, 5, 48}, {724, 500, true, 2, 72},
                               {701, 500, true, 3, 72}, {600, 2000, true, 2, 48},
                               {800, 3000, true, 2, 72}});
  }
  for (const SWEEP_CASE& k : cases) {
    const STEP_GAP gap = compare_steps_with_epanet(epanet_sweep_network(k));
    EXPECT_GT(gap.compared, 0) << k.seed;
    if (k.seed == 724) {
      EXPECT_GT(gap.epanet_pump_reversed, 0);
    }
    if (k.seed == 701) {
      EXPECT_GT(gap.held, 0);
    }
    // The steps apart by the tools' own rules match once EPANET is given the time loop's
    // states.
    EXPECT_EQ(gap.forced, gap.held + gap.within_flow_tolerance + gap.epanet_pump_reversed)
        << k.seed;
    EXPECT_EQ(gap.forced_apart, 0) << k.seed;
  }
}

// Seeded looped networks whose steps part from EPANET's by the two tools' own rules, over 24
// to 72 hourly steps: valves whose flow turns back between EPANET's closing flow (1e-4 cfs,
// 2.8e-6 m3/s) and the time loop's (1e-5 m3/s), pumps that the time loop closes against a
// lift above their shut-off head where EPANET runs them backwards within its head tolerance,
// and tanks that reach their bottom or their roof and stay there, the time loop holding
// them with a link that passes what they hold or take. Each such step is solved again by
// EPANET given the time loop's states (see STEP_GAP) and must then match it like every other
// step, heads to 1e-3 m and flows to 1e-5 m3/s. Seed 1000 holds a sustaining valve whose
// downstream junctions reach the reservoirs only back through its upstream one: closed for
// that, its heads opened it again, and the step stopped after 54 passes. Seeds 10073 and
// 11099 hold a tank full at the start of steps whose inflow the time loop closes, which
// EPANET kept open (heads 2 m apart) until given the closed link. The suite runs the small
// networks; the runs of the label "long" (NOLT_LONG_RUNS=1) the larger ones too.
TEST(NetworkRandomSweep, StepsAtTheToolsOwnLimitsMatchEpanetGivenTheTimeLoopsStates) {
  const std::string why = test::epanet_unavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  install_network_run_operations();
  enum WHAT { VALVE_FLOW, PUMP_SHUT_OFF, TANK_LIMIT };
  struct ROW {
    SWEEP_CASE k;
    WHAT what;
  };
  std::vector<ROW> rows{
      {{2002, 60, true, 3, 72}, VALVE_FLOW},     {{2040, 60, true, 3, 72}, VALVE_FLOW},
      {{3011, 150, true, 5, 48}, VALVE_FLOW},    {{3014, 150, true, 5, 48}, VALVE_FLOW},
      {{1018, 30, true, 4, 48}, PUMP_SHUT_OFF},  {{2059, 60, true, 3, 72}, PUMP_SHUT_OFF},
      {{3038, 150, true, 5, 48}, PUMP_SHUT_OFF}, {{1000, 30, true, 4, 48}, TANK_LIMIT},
      {{1043, 30, true, 4, 48}, TANK_LIMIT},     {{2053, 60, true, 3, 72}, TANK_LIMIT},
      {{4029, 25, true, 5, 24}, TANK_LIMIT},     {{10073, 10, true, 4, 48}, TANK_LIMIT},
      {{11099, 50, true, 5, 72}, TANK_LIMIT},
  };
  if (const char* s = std::getenv("NOLT_LONG_RUNS"); s && std::string(s) == "1") {
    rows.insert(rows.end(), {{{6002, 600, true, 3, 72}, VALVE_FLOW},
                             {{8102, 300, true, 5, 72}, VALVE_FLOW},
                             {{7003, 1000, true, 5, 48}, VALVE_FLOW},
                             {{9008, 100, true, 5, 72}, PUMP_SHUT_OFF},
                             {{9016, 100, true, 5, 72}, PUMP_SHUT_OFF},
                             {{9108, 120, true, 4, 72}, TANK_LIMIT},
                             {{9113, 120, true, 4, 72}, TANK_LIMIT},
                             {{9206, 80, true, 3, 72}, TANK_LIMIT}});
  }
  for (const ROW& row : rows) {
    const STEP_GAP gap = compare_steps_with_epanet(epanet_sweep_network(row.k));
    const int32_t seen = row.what == VALVE_FLOW      ? gap.within_flow_tolerance
                         : row.what == PUMP_SHUT_OFF ? gap.epanet_pump_reversed
                                                     : gap.held;
    EXPECT_GT(seen, 0) << row.k.seed;
    EXPECT_GT(gap.forced, 0) << row.k.seed;
    EXPECT_EQ(gap.forced_apart, 0) << row.k.seed;
    EXPECT_EQ(gap.apart, 0) << row.k.seed;
    EXPECT_EQ(gap.unforced, 0) << row.k.seed;
  }
}

// A valve of 0.15 m between two chambers, open, at 1e-3 m3/s at the start.
NETWORK_CASE::VALVE_LINK sweep_valve(int32_t from, int32_t to, const std::string& type,
                                     double setting) {
  return test::valve_case_valve(from, to, type, 0.15, setting, 1.0, 1e-3);
}

// A ring of three valves open without loss (a reducing valve set above every head, a check
// valve and an open gate) between junctions fed by a pipe from a reservoir and a pump from a
// lower one, with a tank beyond: the ring's flows are left to its valves' small loss, and the
// day of hourly steps matches EPANET's. The Newton system of such a ring was singular.
TEST(NetworkRandomSweep, ARingOfLosslessValvesMatchesEpanet) {
  const std::string why = test::epanet_unavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  install_network_run_operations();
  SWEEP_NETWORK w;
  w.shape = "ring of lossless valves";
  NETWORK_CASE& c = w.network;
  c.stores = {{0.0, 50.0}, {40.0, 3.0, 400.0, 8.0, false}, {0.0, 25.0}};
  const std::vector<double> day{0.5, 0.7, 1.2, 1.6, 1.3, 0.9};
  c.junctions = {{5.0, 0.004, 40.0, day}, {6.0, 0.006, 40.0, day}, {4.0, 0.003, 40.0, day},
                 {2.0, 0.005, 40.0}};
  // R1 -> J1, ring J1 -> J2 -> J3 -> J1, J2 -> J4 -> tank R2, pump R3 -> J3.
  c.links = {{1, 4, 0.2, 500.0, 120.0, 8, 0.01}, {5, 7, 0.15, 300.0, 110.0, 8, 0.004},
             {7, 2, 0.15, 400.0, 100.0, 8, 0.001}};
  c.valves = {sweep_valve(4, 5, "PRV", 120.0), sweep_valve(5, 6, "CV", 0.0),
              sweep_valve(6, 4, "vanne_levante", 0.0)};
  c.pumps = {{3, 6, 20.0, 0.006, 0.006}};
  w.pumps = {SWEEP_NETWORK::PUMP_FORM{}};
  w.steps = 24;
  c.time_step = 3600.0;
  c.periods = w.steps;
  const STEP_GAP gap = compare_steps_with_epanet(w);
  EXPECT_EQ(gap.compared, w.steps);
  EXPECT_EQ(gap.apart, 0);
  EXPECT_LT(gap.head, 1e-4);
}

// Every step of `w` matches EPANET's (skipped without EPANET).
void expect_every_step_matches_epanet(const SWEEP_NETWORK& w) {
  const std::string why = test::epanet_unavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  const STEP_GAP gap = compare_steps_with_epanet(w);
  EXPECT_EQ(gap.compared, w.steps);
  EXPECT_EQ(gap.apart, 0);
  EXPECT_EQ(gap.forced_apart, 0);
}

// A day of hourly steps on three junctions, R1 (50 m) -> J1 -> J3 by pipes and J2 joined to
// the others by the valves given (chambers: R1 1, J1 2, J2 3, J3 4).
SWEEP_NETWORK three_junction_day(const std::string& shape,
                                 const std::vector<NETWORK_CASE::VALVE_LINK>& valves) {
  SWEEP_NETWORK w;
  w.shape = shape;
  NETWORK_CASE& c = w.network;
  c.stores = {{0.0, 50.0}};
  const std::vector<double> day{0.5, 0.7, 1.2, 1.6, 1.3, 0.9};
  c.junctions = {{2.0, 0.004, 40.0, day}, {10.0, 0.003, 40.0, day}, {6.0, -0.002, 40.0}};
  c.links = {{1, 2, 0.2, 500.0, 120.0, 8, 0.01}, {2, 4, 0.1, 300.0, 110.0, 8, 0.002}};
  c.valves = valves;
  w.pumps = {};
  w.steps = 24;
  c.time_step = 3600.0;
  c.periods = w.steps;
  return w;
}

// A valve that holds one of its heads (a reducing valve its downstream one, a sustaining valve
// its upstream one) at a junction that a check valve open without loss joins to another one,
// J1, through which alone the junction beyond the valve reaches the reservoir: held, the valve
// gives J1 its set point too, and a flow round J1 -> J3 -> valve -> J2 -> J1 is given by no row
// (the reducing valve's Newton system was singular). It cannot hold that head; it closes, and
// the day's steps match EPANET's. The sustaining valve, whose upstream junction the check valve
// leaves, closes as well.
TEST(NetworkRandomSweep, AValveHeldBesideALosslessCheckValveCloses) {
  install_network_run_operations();
  struct ROW {
    const char* type;
    int32_t from, to;  // the valve's chambers (J1 2, J2 3, J3 4)
    double setting;    // m of pressure head
  };
  // The reducing valve J3 -> J2 set 5 m below J2's ground; the sustaining valve J2 -> J3 set
  // above every head.
  for (const ROW& row : {ROW{"PRV", 4, 3, 5.0}, ROW{"PSV", 3, 4, 80.0}}) {
    SCOPED_TRACE(row.type);
    const NETWORK_CASE::VALVE_LINK check = sweep_valve(2, 3, "CV", 0.0);
    NETWORK_CASE::VALVE_LINK held = check;
    held.from = row.from;
    held.to = row.to;
    held.type = row.type;
    held.setting = row.setting;
    const SWEEP_NETWORK w =
        three_junction_day(std::string(row.type) + " beside a lossless check valve", {check, held});
    NETWORK_HOLDER h;
    if (!run_sweep_steps(h, w)) continue;
    for (int32_t k = 1; k <= w.steps; ++k) {
      EXPECT_EQ(h.net.valves(2).control_state(k), -1) << "step " << k;
      EXPECT_EQ(h.net.valves(2).discharge(k), 0.0) << "step " << k;
    }
    expect_every_step_matches_epanet(w);
  }
}

// Valves side by side on three junctions (three_junction_day), over a day of hourly steps
// against EPANET. A gate open without loss gives its two junctions one head: a reducing valve
// beside it cannot hold a head of its own there (active, its discharge and the gate's entered
// the balances only as their sum and the Newton system was singular); it closes, as does a
// sustaining valve set above every head. Two lossless valves side by side (two gates, a gate
// and a check valve) share their flow; a pump beside a gate runs at no lift, its flow back
// through the gate. A sustaining valve open without loss beside a gate shares the flow with it
// where EPANET gives the gate all of it (how lossless links side by side share a flow is left
// to each tool's small loss): its steps keep their balances, unmatched. A check valve back to
// back with an active reducing valve keeps its discharge in its row (at an iterate whose heads
// let it pass water its row left it out, beside the valve's head row). Two sustaining valves
// side by side, or two reducing valves into one junction, gave its head twice: the one of the
// set point that cannot hold closes (EPANET keeps both reducing valves passing water and puts
// the junction 1.5 m above the lower setting, between the two: unmatched).
TEST(NetworkRandomSweep, ValvesBesideALosslessGate) {
  install_network_run_operations();
  struct ROW {
    const char* name;
    std::vector<NETWORK_CASE::VALVE_LINK> valves;
    int32_t held = 0;     // a valve that cannot hold its set point
    bool pump = false;    // a pump J3 -> J1
    bool matched = true;  // against EPANET
  };
  // Junctions J1 2, J2 3, J3 4; J2's ground at 10 m, a reducing valve's set point at 5 m.
  const auto gate = [](int32_t from, int32_t to) {
    return sweep_valve(from, to, "vanne_levante", 0.0);
  };
  const std::vector<ROW> rows{
      {"reducing valve beside a gate", {gate(2, 3), sweep_valve(2, 3, "PRV", 5.0)}, 2},
      {"reducing valve beside a gate the other way",
       {gate(3, 2), sweep_valve(2, 3, "PRV", 5.0)},
       2},
      {"sustaining valve set above every head beside a gate",
       {gate(2, 3), sweep_valve(2, 3, "PSV", 80.0)},
       2},
      {"sustaining valve open beside a gate",
       {gate(2, 3), sweep_valve(2, 3, "PSV", 10.0)},
       0,
       false,
       false},
      {"reducing valve beside a check valve into its downstream junction",
       {sweep_valve(2, 3, "CV", 0.0), sweep_valve(2, 3, "PRV", 5.0)},
       2},
      {"two gates", {gate(2, 3), gate(2, 3)}},
      {"two gates back to back", {gate(2, 3), gate(3, 2)}},
      {"gate and check valve", {gate(2, 3), sweep_valve(2, 3, "CV", 0.0)}},
      {"gate and check valve the other way", {gate(2, 3), sweep_valve(3, 2, "CV", 0.0)}},
      {"reducing valve beside two gates",
       {gate(2, 3), gate(3, 2), sweep_valve(2, 3, "PRV", 5.0)},
       3},
      {"check valve back to back with a reducing valve",
       {sweep_valve(3, 2, "CV", 0.0), sweep_valve(2, 3, "PRV", 5.0)},
       0},
      {"two sustaining valves side by side set above every head",
       {gate(2, 3), sweep_valve(2, 4, "PSV", 80.0), sweep_valve(2, 4, "PSV", 70.0)},
       2},
      {"two reducing valves into one junction",
       {sweep_valve(2, 3, "PRV", 5.0), sweep_valve(2, 3, "PRV", 8.0)},
       1,
       false,
       false},
      {"pump beside a gate", {gate(4, 2), gate(2, 3)}, 0, true},
      {"pump beside a gate and a reducing valve",
       {gate(4, 2), sweep_valve(4, 2, "PRV", 30.0), gate(2, 3)},
       2,
       true},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    SWEEP_NETWORK w = three_junction_day(row.name, row.valves);
    const NETWORK_CASE& c = w.network;
    if (row.pump) {
      w.network.pumps = {{4, 2, 20.0, 0.006, 0.006}};
      w.pumps = {SWEEP_NETWORK::PUMP_FORM{}};
    }
    NETWORK_HOLDER h;
    if (!run_sweep_steps(h, w)) continue;
    for (int32_t k = 1; row.held > 0 && k <= w.steps; ++k) {
      EXPECT_EQ(h.net.valves(row.held).discharge(k), 0.0) << "step " << k;
    }
    if (!row.matched) {
      // Of reducing valves into one junction, the highest set point holds it.
      for (int32_t k = 1; c.valves.back().type == "PRV" && k <= w.steps; ++k) {
        EXPECT_NEAR(h.net.chamber(3).head(k) - test::atmospheric_head, c.valves.back().setting,
                    1e-6)
            << "step " << k;
      }
      continue;
    }
    expect_every_step_matches_epanet(w);
  }
}

// Seed 12077 (70 junctions, two stores): reducing valve V7 (J51 -> J41) is set 7.3 m below the
// ground of J41, which check valve V5 (J9 -> J41), open without loss, joins to J9 at one head.
// Active, the reducing valve held J41 and through V5 J9 at its set point, the junctions beyond
// it (J25 and J51) reached a fixed head only back through J9, and a flow round J9 -> J25 -> J51
// -> J41 -> J9 was given by no row: the first step stopped with a singular Newton system. The
// valve cannot hold J41 below what V5 brings it; it closes, and its 48 steps match EPANET's.
TEST(NetworkRandomSweep, AReducingValveBesideALosslessCheckValveTakesItsFirstStep) {
  install_network_run_operations();
  const SWEEP_CASE k{12077, 70, true, 2, 48};
  run_and_check(k);
  const std::string why = test::epanet_unavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  const STEP_GAP gap = compare_steps_with_epanet(epanet_sweep_network(k));
  EXPECT_GT(gap.compared, 0);
  EXPECT_EQ(gap.apart, 0);
  EXPECT_EQ(gap.forced_apart, 0);
  EXPECT_EQ(gap.unforced, 0);
}

// Seeds 40666 (a reducing and a sustaining valve side by side, both active, each holding its
// own end: the reducing valve closes) and 40726 (a sustaining valve set above every head whose
// upstream junction a check valve joins to the far end of a pipe beside it) stopped with a
// singular Newton system at the first step; their steps match EPANET's. EPANET takes the
// sustaining valve of 40666 as a gate (no valve of that kind at a reducing valve's node).
TEST(NetworkRandomSweep, ValvesSideBySideWithValvesThatHoldAHeadMatchEpanet) {
  install_network_run_operations();
  const std::string why = test::epanet_unavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  for (const SWEEP_CASE& k : {SWEEP_CASE{40666, 29, true, 2, 24, 0.6},
                              SWEEP_CASE{40726, 38, true, 2, 24, 0.6}}) {
    const STEP_GAP gap = compare_steps_with_epanet(epanet_sweep_network(k));
    EXPECT_EQ(gap.compared, k.steps) << k.seed;
    EXPECT_EQ(gap.apart, 0) << k.seed;
    EXPECT_EQ(gap.forced_apart, 0) << k.seed;
  }
}


// A tank R2 (bottom 50 m, roof 5 m) filled by a pipe from a reservoir at 60 m through J1 and by
// a pump straight from a low reservoir at 10 m, whose shut-off head puts its limit between the
// roof and what one step would fill the tank to; J1 draws by a pattern of the day. Above the
// roof the pump's lift stopped it, held at the roof it ran again, its water drew the held pipe
// backwards and the hold let go: the step at 2 h stopped with the chambers not settled after
// 17 passes. A pump into a full tank closes with its other inflows, at rest or not: the day
// runs, keeps its balances, and the pump stands still whenever the tank is full. (EPANET
// finds the system unbalanced at the full tank's steps, closing the pipe and the pump into it.)
TEST(NetworkRandomSweep, APumpAtRestIntoAFullTankStaysClosed) {
  install_network_run_operations();
  SWEEP_NETWORK w;
  w.shape = "pump at rest into a full tank";
  NETWORK_CASE& c = w.network;
  c.stores = {{0.0, 10.0}, {50.0, 3.0, 50.0, 5.0, false}, {0.0, 60.0}};
  c.junctions = {{20.0, 0.004, 40.0, {0.2, 0.5, 1.5, 2.5, 1.0, 0.3}}};
  c.links = {{3, 4, 0.15, 400.0, 120.0, 8, 0.01}, {4, 2, 0.15, 200.0, 120.0, 8, 0.005}};
  c.pumps = {{1, 2, 33.975, 0.004, 0.004}};
  w.pumps = {SWEEP_NETWORK::PUMP_FORM{}};
  w.steps = 24;
  c.time_step = 3600.0;
  c.periods = w.steps;
  NETWORK_HOLDER h;
  ASSERT_TRUE(run_sweep_steps(h, w));
  int32_t full = 0;
  for (int32_t n = 1; n <= w.steps; ++n) {
    if (head_at(h.net.chamber(2), n) - 50.0 < 5.0 - 1e-9) continue;
    ++full;
    EXPECT_EQ(h.net.pumps(1).discharge(n), 0.0) << "step " << n;
  }
  EXPECT_GT(full, 0);
}

// The second shape (station_network): networks fed by pump stations alone, pumps side by side
// and in series, small tanks that fill to their roof and empty within the day, demands by
// patterns of hours. Seed 83 holds a booster U6 from J20 straight into tank R2, which pipe
// P32 joins to J14: at the roof the tank's hold closed its pipes' inflows alone, the pump
// went on filling it, the pipe held to the roof had to pass more than its heads drive and let
// go, and the hold was placed again: the time loop stopped at 3 h with the chambers at their
// roof not settled after 21 passes (23 of the shape's seeds 1 to 150 stopped so).
// A pump that fills a tank at its roof now closes with its other inflows (as EPANET closes a
// full tank's links), and where the held pipe cannot pass what the roof asks, the pipe is let
// free with the pumps closed. Every step matches EPANET's, those with a tank held once EPANET
// is given the time loop's states there. Seed 128 holds tank R2, 0.55 m below its roof at
// 6 h, filled by booster U6 (J5 -> R2) alone: the step to 7 h would fill it past its roof, the
// hold closed U6 for the whole hour with no link to hold R2 at its roof, and R2 drained to
// 0.76 m below it, the booster shut against a lift of -6.8 m where EPANET runs it at 48 l/s
// (12 steps 7 to 9 m apart). A tank that pumps alone fill is held at its roof by the one that
// brings the most, which passes what fills it there; seeds 113, 216, 269 and 286 (10 to 15
// steps 11 to 40 m apart) hold such tanks too. Seeds 19, 27, 28, 102, 106, 134, 175, 211,
// 225, 234, 256, 261 and 277 stopped with no convergence once a tank was held at its roof
// (see StationTanksHeldAtTheirRoofKeepTheirPumpsRunning), and seed 212 parted from EPANET at
// one step. Seeds 96, 152 and 214 parted from EPANET at their held steps, first by the
// comparison itself: the pumps that the hold closed were left to EPANET to close, but a tank
// at its roof is given to EPANET a round-off (5e-15 m) below it, where EPANET keeps every link
// into it open (96 at 7 h: booster U6 at 42 l/s into the full R2, 36 m at J12; 152 alike);
// and the junction between two stopped pumps in series, whose head neither tool determines,
// was compared (214: 1.1 m at J40). Those pumps are now given closed, and a junction whose
// links all pass nothing in both tools is not compared. Seed 96 then stood above its roof
// from 13 h (see StationBoostersHoldTheirTankAtItsRoof).
TEST(NetworkRandomSweep, PumpStationsAndTanksAtTheirRoofMatchEpanet) {
  const std::string why = test::epanet_unavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  install_network_run_operations();
  for (const uint64_t seed : {1, 3, 5, 12, 19, 20, 27, 28, 83, 88, 96, 102, 106, 113, 128, 134, 152,
                              175, 211, 212, 214, 216, 225, 234, 256, 261, 269, 277, 286}) {
    const SWEEP_CASE k{seed, 10 + int32_t(seed % 31), true, 1 + int32_t(seed % 3), 24, 0.3};
    const SWEEP_NETWORK w = station_network(k);
    expect_every_step_matches_epanet(epanet_sweep_network(w), k.steps, 1e-3,
                                     std::to_string(seed));
    if (seed == 128) {
      // From 7 h on R2 stands at its roof, U6 filling it to there at every step.
      NETWORK_HOLDER h;
      ASSERT_TRUE(run_sweep_steps(h, w));
      const NETWORK_CASE::STORE& tank = w.network.stores[1];
      ASSERT_EQ(w.network.pumps.back().to, 2);
      for (int32_t n = 7; n <= 12; ++n) {
        EXPECT_NEAR(head_at(h.net.chamber(2), n) - tank.bottom, tank.roof, 1e-9) << "step " << n;
        EXPECT_GT(h.net.pumps(h.net.pump_count).discharge(n), 0.0) << "step " << n;
      }
    }
    if (seed != 83) continue;
    // The booster into R2 stands still while R2 is full.
    NETWORK_HOLDER h;
    ASSERT_TRUE(run_sweep_steps(h, w));
    const int32_t booster = h.net.pump_count;
    ASSERT_EQ(w.network.pumps.back().to, 2);
    const NETWORK_CASE::STORE& tank = w.network.stores[1];
    int32_t full = 0;
    for (int32_t n = 1; n <= k.steps; ++n) {
      if (head_at(h.net.chamber(2), n) - tank.bottom < tank.roof - 1e-9) continue;
      ++full;
      EXPECT_EQ(h.net.pumps(booster).discharge(n), 0.0) << "step " << n;
    }
    EXPECT_GT(full, 0);
  }
}

// Station seeds whose tank fills to its roof with every station pump's check state free in the
// held attempt: the held pipe's row stands on the tank's volume, and the iterations' checks shut
// and opened again pumps side by side, which at rest shared their flow at random (seed 33 at
// 4 h: R1 -> J13 by U1, U2, U3 at -137, 63 and 73 m3/s), then shut every pump: the junctions
// had no fixed head, their heads ran away to 1e8 m and the time loop stopped with no
// convergence (seed 33 at 4.25 h, 147 and 196 alike). The held attempt now starts from the
// check states of the attempt that filled the tank, and only its converged check changes them.
// Seed 33 runs at whole steps with R2 at its roof from 3 h to 5 h and U3, U4 and U5 delivering
// as EPANET's 3.4, 31.2 and 31.2 l/s at 5 h, every step within 5 mm of EPANET's heads (its own
// accuracy on U3's flat curve next to its shut-off head).
TEST(NetworkRandomSweep, StationTanksHeldAtTheirRoofKeepTheirPumpsRunning) {
  install_network_run_operations();
  for (const uint64_t seed : {33, 147, 196}) {
    const SWEEP_CASE k{seed, 10 + int32_t(seed % 31), true, 1 + int32_t(seed % 3), 24, 0.3};
    const SWEEP_NETWORK w = epanet_sweep_network(station_network(k));
    SCOPED_TRACE(w.shape);
    NETWORK_HOLDER h;
    ASSERT_TRUE(run_sweep_steps(h, w));
    for (int32_t n = 1; n <= k.steps; ++n) {
      for (int32_t j = 1; j <= h.net.chamber_count; ++j) {
        EXPECT_LT(std::fabs(head_at(h.net.chamber(j), n)), 1e3) << "step " << n << ", chamber " << j;
      }
    }
    if (seed != 33) continue;
    EXPECT_EQ(h.net.time_step, w.network.time_step);
    const NETWORK_CASE::STORE& tank = w.network.stores[1];
    for (int32_t n = 3; n <= 5; ++n) {
      EXPECT_NEAR(head_at(h.net.chamber(2), n) - tank.bottom, tank.roof, 1e-9) << "step " << n;
    }
    EXPECT_NEAR(h.net.pumps(3).discharge(5), 0.0033687, 2e-6);
    EXPECT_NEAR(h.net.pumps(4).discharge(5), 0.0311882, 2e-6);
    EXPECT_NEAR(h.net.pumps(5).discharge(5), 0.0311882, 2e-6);
    if (!test::epanet_unavailable().empty()) continue;
    expect_every_step_matches_epanet(w, k.steps, 5e-3);
  }
}

// Station seeds whose booster fills tank R2 beside a pipe. Seed 15 at 2 h: the step filled R2
// past its roof, the hold put the pipe P26 on R2's volume and closed the booster U7 (J9 -> R2);
// P26 alone could not bring R2 to its roof, was let free, and U7 stayed closed: R2 ended 0.39 m
// below its roof with U7 shut against a lift of -60 m (J9 at 108 m), where EPANET runs it at
// 47 l/s, heads 54 m apart for two steps; seed 60 at 3 h alike (U5, 110 m). The pump that
// brought the most now holds the tank at its roof once its pipe cannot. Seed 147 at 9 h: R2
// was held by booster U7 alone (its pipe P34 then drew from it); U7's converged check closed
// it, P34 turned and filled R2, and with nothing left holding it R2 rose above its roof, by
// 0.03 m and then by 0.25 m every hour to the end of the day. A tank so left above its roof is
// held again from the attempt's flows, and stays at its roof. Every step of 15 now matches
// EPANET's within 5 mm (its worst 1.8 mm); 60 parts at its held steps by 1 mm and pump U3,
// which EPANET runs backwards at 6.6e-8 m3/s at its shut-off head; 147's steps without a tank
// held match within 1.4 mm, and EPANET finds its held steps given the time loop's states
// unbalanced.
TEST(NetworkRandomSweep, StationBoostersHoldTheirTankAtItsRoof) {
  install_network_run_operations();
  struct ROW {
    uint64_t seed;
    int32_t step;  // the step at which the booster fills R2 to its roof
    bool matches;  // every step within 5 mm of EPANET's
  };
  for (const ROW& row : {ROW{15, 2, true}, ROW{60, 3, false}, ROW{147, 5, false}}) {
    const uint64_t seed = row.seed;
    const SWEEP_CASE k{seed, 10 + int32_t(seed % 31), true, 1 + int32_t(seed % 3), 24, 0.3};
    const SWEEP_NETWORK w = epanet_sweep_network(station_network(k));
    SCOPED_TRACE(w.shape);
    NETWORK_HOLDER h;
    ASSERT_TRUE(run_sweep_steps(h, w));
    ASSERT_EQ(w.network.pumps.back().to, 2);
    const NETWORK_CASE::STORE& tank = w.network.stores[1];
    EXPECT_NEAR(head_at(h.net.chamber(2), row.step) - tank.bottom, tank.roof, 1e-9);
    EXPECT_GT(h.net.pumps(h.net.pump_count).discharge(row.step), 0.0);
    if (!row.matches || !test::epanet_unavailable().empty()) continue;
    expect_every_step_matches_epanet(w, k.steps, 5e-3);
  }
}

// Survey of the station shape over the seeds NOLT_STATION_SEEDS="first last" (skipped
// otherwise): one line per seed, how its steps compare with EPANET's (a seed whose run stops,
// or that EPANET does not solve, compares no step).
TEST(NetworkRandomSweep, StationSeedSurvey) {
  const char* range = std::getenv("NOLT_STATION_SEEDS");
  if (range == nullptr) GTEST_SKIP() << "NOLT_STATION_SEEDS not set";
  const std::string why = test::epanet_unavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  install_network_run_operations();
  uint64_t first = 0, last = 0;
  std::istringstream(range) >> first >> last;
  for (uint64_t seed = first; seed <= last; ++seed) {
    const SWEEP_CASE k{seed, 10 + int32_t(seed % 31), true, 1 + int32_t(seed % 3), 24, 0.3};
    const STEP_GAP gap = compare_steps_with_epanet(epanet_sweep_network(station_network(k)));
    std::printf("SURVEY %llu compared %d held %d apart %d forced_apart %d unforced %d head %.3g\n",
                static_cast<unsigned long long>(seed), gap.compared, gap.held, gap.apart,
                gap.forced_apart, gap.unforced, gap.head);
  }
}

// A generated network of 400 junctions (seed 40725 of the sweep: 5 stores, two of them tanks,
// 3 pumps of the one-point law, a three-point curve and a polynomial with their speed
// patterns, 80 valves of the generator's kinds) written as a network directory and read back
// through the import: its chambers, element ends, pipes, valves and pumps, their laws'
// coefficients and their patterns, bit for bit, and its day of hourly steps to round-off.
// The pumps whose law no curve file gives (the one-point law, the polynomial) lost their
// coefficients: the import stopped, "The pump U1 takes the power law H = c3 - c2 q^c1
// (Pump_Type 2), whose three coefficients its files do not give". The export writes them into
// "Coeff_Pumps.coef". The valves' set points (heads over the datum, some below it) and
// openings (closed gates, valves partly open) were dropped: the export wrote the set point as
// read from a file, none for a network built in memory, and no opening; the import refused set
// points below 0. No demands.
TEST(NetworkRandomSweep, ALargeNetworkExportedReadsBackTheSame) {
  install_network_run_operations();
  SWEEP_NETWORK w = sweep_network({40725, 400, true, 5, 24, 0.6});
  for (auto& j : w.network.junctions) j.demand = 0.0;
  NETWORK_HOLDER h;
  test::build_case(h, w.network);
  finish_network(h, w);
  NETWORK_BERNOULLI& a = h.net;
  const int32_t stores = a.plain_chamber_count;
  for (int32_t k = 1; k <= a.chamber_count; ++k) {
    CHAMBER& c = a.chamber(k);
    c.name = k <= stores ? "R" + std::to_string(k) : "J" + std::to_string(k - stores);
    c.chamber_number = k;
  }
  for (int32_t i = 1; i <= a.pipe_count; ++i) {
    a.pipes(i).name = "P" + std::to_string(i);
    a.pipes(i).element_number = i;
  }
  for (int32_t i = 1; i <= a.valve_count; ++i) {
    VALVE& v = a.valves(i);
    v.name = "V" + std::to_string(i);
    v.element_number = i;
  }
  for (int32_t i = 1; i <= a.pump_count; ++i) {
    PUMP_LINEAR& u = a.pumps(i);
    if (u.curve_points.row_count > 0) u.curve_file_name = u.name + ".pcrv";
    u.pattern_file_name = u.name + ".ptrn";
  }
  // Its openings by step go into blocks of as many lines as the network saves steps, which
  // the parameter file below gives the import.
  a.n_saved_steps = w.steps;
  const std::string dir = (test::temp_dir() / "large_export").string() + "/";
  {
    ConsoleCapture quiet;
    export_pipe_network(a, dir, 0, true);
  }
  // The run's settings: a day of hourly steps, the pipes of Hazen-Williams' law.
  const std::string parameters =
      "Time :\nMaximum time\t86400\t\nTime step\t3600\t\n"
      "Maximum time step allowed\t3600\t\nType of time network evaluation\t24\t\n"
      "Number of time used steps\t24\t\nNumber of time save steps\t24\t\n"
      "General Parameters of the network :\nRoughness Law\t8\t\n";
  test::write_file(dir + "General_Network.param", parameters);
  NETWORK_BERNOULLI b;
  std::string d = dir;
  try {
    ConsoleCapture capture;
    import_pipe_network(b, d);
  } catch (const ProcessStop& e) {
    FAIL() << e.message();
  }
  ASSERT_EQ(b.chamber_count, a.chamber_count);
  ASSERT_EQ(b.pipe_count, a.pipe_count);
  ASSERT_EQ(b.valve_count, a.valve_count);
  ASSERT_EQ(b.pump_count, a.pump_count);
  std::map<std::string, int32_t> slot;
  for (int32_t k = 1; k <= b.chamber_count; ++k) slot[b.chamber(k).name] = k;
  int32_t diffs = 0;
  const auto same = [&](const std::string& what, double x, double y) {
    if (x == y || (std::isnan(x) && std::isnan(y))) return;
    if (++diffs <= 20) ADD_FAILURE() << what << ": " << x << " read back as " << y;
  };
  for (int32_t k = 1; k <= a.chamber_count; ++k) {
    const CHAMBER& x = a.chamber(k);
    ASSERT_EQ(slot.count(x.name), 1u) << x.name;
    const CHAMBER& y = b.chamber(slot[x.name]);
    same(x.name + " z", x.position.z, y.position.z);
    same(x.name + " volume", x.volume(1), y.volume(1));
    same(x.name + " total volume", x.total_volume, y.total_volume);
    same(x.name + " fixed", x.imposed_head, y.imposed_head);
  }
  std::map<std::string, int32_t> pipe_at, valve_at, pump_at;
  for (int32_t i = 1; i <= b.pipe_count; ++i) pipe_at[b.pipes(i).name] = i;
  for (int32_t i = 1; i <= b.valve_count; ++i) valve_at[b.valves(i).name] = i;
  for (int32_t i = 1; i <= b.pump_count; ++i) pump_at[b.pumps(i).name] = i;
  for (int32_t i = 1; i <= a.pipe_count; ++i) {
    const PIPE& x = a.pipes(i);
    const PIPE& y = b.pipes(pipe_at.at(x.name));
    EXPECT_EQ(x.name, y.name);
    same(x.name + " diameter", x.diameter, y.diameter);
    same(x.name + " length", x.length, y.length);
    same(x.name + " roughness", x.roughness, y.roughness);
    EXPECT_EQ(x.upstream_chamber->name, y.upstream_chamber->name) << x.name;
    EXPECT_EQ(x.downstream_chamber->name, y.downstream_chamber->name) << x.name;
  }
  int32_t below_datum = 0, part_open = 0;  // valves of set points below 0, not fully open
  for (int32_t i = 1; i <= a.valve_count; ++i) {
    const VALVE& x = a.valves(i);
    const VALVE& y = b.valves(valve_at.at(x.name));
    EXPECT_EQ(x.fitting_name, y.fitting_name) << x.name;
    same(x.name + " set point", x.pressure_set_point, y.pressure_set_point);
    same(x.name + " width", x.valve_width, y.valve_width);
    for (int64_t k = 1; k <= x.relative_opening.size(); ++k) {
      same(x.name + " opening at step " + std::to_string(k), x.relative_opening(k),
           y.relative_opening(k));
    }
    below_datum += x.pressure_set_point < 0.0;
    part_open += x.relative_opening(1) < 1.0;
  }
  EXPECT_GT(below_datum, 0);
  EXPECT_GT(part_open, 0);
  for (int32_t i = 1; i <= a.pump_count; ++i) {
    const PUMP_LINEAR& x = a.pumps(i);
    const PUMP_LINEAR& y = b.pumps(pump_at.at(x.name));
    EXPECT_EQ(x.curve_type, y.curve_type) << x.name;
    EXPECT_EQ(x.first_chamber->name, y.first_chamber->name) << x.name;
    EXPECT_EQ(x.second_chamber->name, y.second_chamber->name) << x.name;
    ASSERT_EQ(x.head_coefficients.size(), y.head_coefficients.size()) << x.name;
    for (int64_t k = 1; k <= x.head_coefficients.size(); ++k) {
      same(x.name + " coefficient " + std::to_string(k), x.head_coefficients(k),
           y.head_coefficients(k));
    }
    same(x.name + " best discharge", x.bep_discharge, y.bep_discharge);
    EXPECT_TRUE(y.pattern_on) << x.name;
    ASSERT_EQ(x.pattern_table.row_count, y.pattern_table.row_count) << x.name;
    for (int32_t r = 1; r <= x.pattern_table.row_count; ++r) {
      same(x.name + " pattern", x.pattern_table.values(r, 2), y.pattern_table.values(r, 2));
    }
  }
  EXPECT_EQ(diffs, 0);
  // The import numbers the chambers and elements in an order of its own (R1 R8 R3 ..., P1 P2
  // P5 ...). The steps of the network read back, and of that network written and read back
  // once more (in the same order), part from those of the network written by round-off alone.
  const std::string again = (test::temp_dir() / "large_export_again").string() + "/";
  {
    ConsoleCapture quiet;
    export_pipe_network(b, again, 0, true);
  }
  test::write_file(again + "General_Network.param", parameters);
  NETWORK_BERNOULLI c;
  try {
    ConsoleCapture capture;
    std::string e = again;
    import_pipe_network(c, e);
  } catch (const ProcessStop& e) {
    FAIL() << e.message();
  }
  for (NETWORK_BERNOULLI* n : {&a, &b, &c}) {
    n->end_time = w.steps * 3600.0 - 1.0;
    n->use_direct_sparse_solver = true;
    ConsoleCapture quiet;
    iterate_network_time_steps(*n);
  }
  // The largest gaps of heads (m) and flows (m3/s): x from the network written, y read back
  // once, z twice.
  double xy_head = 0.0, xy_flow = 0.0, yz_head = 0.0, yz_flow = 0.0;
  const auto gap = [](double& g, double u, double v) { g = std::max(g, std::fabs(u - v)); };
  for (int32_t n = 1; n <= w.steps; ++n) {
    for (int32_t k = 1; k <= a.chamber_count; ++k) {
      gap(xy_head, a.chamber(k).head(n), b.chamber(slot[a.chamber(k).name]).head(n));
      ASSERT_EQ(b.chamber(k).name, c.chamber(k).name);
      gap(yz_head, b.chamber(k).head(n), c.chamber(k).head(n));
    }
    const auto links = [&](const auto& xs, const auto& ys, const auto& zs,
                           const std::map<std::string, int32_t>& at) {
      for (int32_t i = 1; i <= xs.size(); ++i) {
        gap(xy_flow, xs(i).discharge(n), ys(at.at(xs(i).name)).discharge(n));
        gap(yz_flow, ys(i).discharge(n), zs(i).discharge(n));
      }
    };
    links(a.pipes, b.pipes, c.pipes, pipe_at);
    links(a.valves, b.valves, c.valves, valve_at);
    links(a.pumps, b.pumps, c.pumps, pump_at);
  }
  EXPECT_LE(xy_head, 1e-12);
  EXPECT_LE(xy_flow, 1e-12);
  EXPECT_LE(yz_head, 1e-12);
  EXPECT_LE(yz_flow, 1e-12);
  std::printf("read back: heads within %.3g m, flows within %.3g m3/s; read back twice: %.3g m, "
              "%.3g m3/s\n", xy_head, xy_flow, yz_head, yz_flow);
}

}  // namespace
}  // namespace nolt

