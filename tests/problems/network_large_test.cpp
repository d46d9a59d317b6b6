// A network of the size and kind of the large city examples, built by a generator: about
// 3,300 junctions on a looped lattice, 30 tanks, 12 pump stations of 5 pumps on three-point
// curves (some too weak for the lift, which close as check valves), four of them with a pair
// of steep pumps side by side besides, and a low zone fed through
// three pressure-reducing valves, one of them set below the others so that it closes. It runs
// 96 h of demands that follow a daily pattern, and its heads are compared with EPANET 2's (the
// npm package epanet-js, run in the test on the same network) at 0, 24, 48 and 96 h.
//
// Both tools take steps of 30 min; the demand pattern changes every hour. EPANET moves its
// tank levels over a step with the flows at its start, this toolkit with those at its end;
// each step here is given the demands of the period it spans, so that the two differ only by
// the change that a tank's own level makes to its flow within a step (first order in the step:
// it halves with the step). The tanks' plan areas (10,000 m2) and their long supply pipes keep
// it below 1e-2 m over the run. At a time of comparison the heads are those of the demands of
// the period that starts there with the tanks held at their levels (the state EPANET
// reports). Every pipe has the diameter 0.5993 m at which the two tools' Hazen-Williams losses
// agree to 1e-7 of a loss (see network_valves_test.cpp).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "network/run/network_run.hpp"
#include "network/run/run_fixtures.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::NETWORK_CASE;
using test::NETWORK_HOLDER;

constexpr double matched_diameter = 0.5993;
constexpr double step_seconds = 1800.0;
constexpr double run_hours = 96.0;

// A small generator of its own, so that the network is the same on every platform.
struct GENERATOR {
  uint64_t state = 0x9e3779b97f4a7c15ULL;
  double uniform(double lo, double hi) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return lo + (hi - lo) * static_cast<double>(state >> 11) / 9007199254740992.0;
  }
};

struct LARGE_NETWORK {
  NETWORK_CASE network;
  std::vector<double> base_demands;  // m3/s, by junction
};

LARGE_NETWORK large_network() {
  GENERATOR g;
  LARGE_NETWORK large;
  NETWORK_CASE& c = large.network;
  constexpr int32_t nx = 57, ny = 56, stations = 12, tanks = 30, pumps_per_station = 5;
  constexpr int32_t low = 10;  // the low zone, low x low junctions
  // Stores: the stations' reservoirs, then the tanks.
  for (int32_t s = 0; s < stations; ++s) c.stores.push_back({0.0, g.uniform(4.0, 8.0)});
  for (int32_t t = 0; t < tanks; ++t) c.stores.push_back({50.0, 10.0, 10000.0, 25.0, false});
  const int32_t first_junction = static_cast<int32_t>(c.stores.size()) + 1;
  const auto main = [&](int32_t i, int32_t j) { return first_junction + nx * j + i; };
  const auto zone = [&](int32_t i, int32_t j) { return first_junction + nx * ny + low * j + i; };
  const auto station = [&](int32_t s) { return first_junction + nx * ny + low * low + s; };
  const auto add_junction = [&](double demand) {
    c.junctions.push_back({0.0, demand, 60.0});
    large.base_demands.push_back(demand);
  };
  for (int32_t k = 0; k < nx * ny + low * low; ++k) add_junction(g.uniform(0.1e-3, 0.4e-3));
  for (int32_t s = 0; s < stations; ++s) add_junction(0.0);
  const auto pipe = [&](int32_t from, int32_t to, double length) {
    c.links.push_back({from, to, matched_diameter, length, g.uniform(90.0, 130.0), 8, 1e-3});
  };
  for (int32_t j = 0; j < ny; ++j) {
    for (int32_t i = 0; i < nx; ++i) {
      if (i + 1 < nx) pipe(main(i, j), main(i + 1, j), g.uniform(150.0, 400.0));
      if (j + 1 < ny) pipe(main(i, j), main(i, j + 1), g.uniform(150.0, 400.0));
    }
  }
  for (int32_t j = 0; j < low; ++j) {
    for (int32_t i = 0; i < low; ++i) {
      if (i + 1 < low) pipe(zone(i, j), zone(i + 1, j), g.uniform(100.0, 200.0));
      if (j + 1 < low) pipe(zone(i, j), zone(i, j + 1), g.uniform(100.0, 200.0));
    }
  }
  // Tanks on a 6 x 5 grid of the lattice, each behind a short pipe.
  for (int32_t t = 0; t < tanks; ++t) {
    const int32_t i = 4 + (t % 6) * 10, j = 3 + (t / 6) * 11;
    pipe(stations + t + 1, main(std::min(i, nx - 1), std::min(j, ny - 1)), 4000.0);
  }
  // Pump stations along the edges: reservoir -> 5 pumps -> station junction -> main.
  for (int32_t s = 0; s < stations; ++s) {
    const int32_t i = s < 6 ? 5 + 9 * s : 5 + 9 * (s - 6);
    const int32_t j = s < 6 ? 0 : ny - 1;
    pipe(station(s), main(std::min(i, nx - 1), j), 200.0);
    for (int32_t u = 0; u < pumps_per_station; ++u) {
      // Three points of H = H0 - B q^C: four pumps lift the station to the lattice, the
      // fifth (a shut-off head of 45 m against a lift of about 55 m) cannot.
      const bool weak = u == pumps_per_station - 1;
      const double h0 = weak ? 45.0 : g.uniform(70.0, 90.0);
      const double exponent = g.uniform(0.8, 2.6);
      const double q_design = g.uniform(0.012, 0.03), h_design = weak ? 30.0 : 58.0;
      const double b = (h0 - h_design) / std::pow(q_design, exponent);
      const double q_max = 1.6 * q_design;
      NETWORK_CASE::PUMP p;
      p.from = s + 1;
      p.to = station(s);
      p.discharge = q_design;
      p.curve = {{0.0, h0}, {q_design, h_design}, {q_max, h0 - b * std::pow(q_max, exponent)}};
      c.pumps.push_back(p);
    }
  }
  // The low zone behind three pressure-reducing valves, the third set below the others.
  const double settings[3] = {40.0, 38.5, 37.0};
  const int32_t from[3] = {main(20, 25), main(30, 25), main(25, 30)};
  const int32_t to[3] = {zone(0, 0), zone(low - 1, low - 1), zone(0, low - 1)};
  for (int32_t v = 0; v < 3; ++v) {
    NETWORK_CASE::VALVE_LINK valve;
    valve.from = from[v];
    valve.to = to[v];
    valve.width = 0.3;
    valve.setting = settings[v];
    valve.discharge = 0.01;
    c.valves.push_back(valve);
  }
  // Four stations have besides a pair of steep pumps on the same ends, as the large examples
  // have them: curves whose fits give an exponent of 8.8 for both, or 5.1 and 8.8, started
  // at rest.
  const double pair_exponents[4][2] = {{8.8, 8.8}, {5.1, 8.8}, {8.8, 8.8}, {8.8, 5.1}};
  for (int32_t k = 0; k < 4; ++k) {
    for (const double exponent : pair_exponents[k]) {
      const double h0 = 75.0, q_design = 0.004, h_design = 58.0, q_max = 1.12 * q_design;
      const double b = (h0 - h_design) / std::pow(q_design, exponent);
      NETWORK_CASE::PUMP p;
      p.from = 3 * k + 1;
      p.to = station(3 * k);
      p.discharge = 0.0;
      p.curve = {{0.0, h0}, {q_design, h_design}, {q_max, h0 - b * std::pow(q_max, exponent)}};
      c.pumps.push_back(p);
    }
  }
  c.time_step = step_seconds;
  c.duration = run_hours * 3600.0;
  c.hydraulic_step = step_seconds;
  c.demand_pattern = {0.7, 0.6, 0.6, 0.6, 0.7, 0.9, 1.1, 1.3, 1.3, 1.2, 1.1, 1.1,
                      1.2, 1.1, 1.0, 1.0, 1.0, 1.1, 1.2, 1.3, 1.2, 1.0, 0.9, 0.8};
  return large;
}

double pattern_at(const NETWORK_CASE& c, double t) {
  const auto period = static_cast<size_t>(std::floor(t / 3600.0 + 1e-9));
  return c.demand_pattern[period % c.demand_pattern.size()];
}

TEST(NetworkLarge, RunsToItsEnd) {
  install_network_run_operations();
  const LARGE_NETWORK large = large_network();
  const NETWORK_CASE& c = large.network;
  const std::vector<double> report_hours = {0.0, 24.0, 48.0, 96.0};
  std::map<double, test::EPANET_RESULT> reference;
  std::string why = test::epanet_unavailable();
  if (why.empty()) {
    std::vector<double> times;
    for (const double h : report_hours) times.push_back(h * 3600.0);
    if (!test::run_epanet_periods(test::epanet_input(c), test::temp_dir().string(), times,
                                  reference)) {
      why = "epanet-js did not run the extended period";
      ADD_FAILURE() << why;
    }
  }

  NETWORK_HOLDER h;
  test::build_case(h, c);
  NETWORK_BERNOULLI& net = h.net;
  net.use_sparse_solver = net.use_direct_sparse_solver = true;
  net.maximum_time_step = 0.0;
  // The start switches the valves one at a time, and the pumps behind them with each: more
  // Newton iterations than one ordinary step takes.
  net.step_iteration_cap = 5000;
  // The demands of the pattern period that holds time t.
  const auto set_demands = [&](double t) {
    size_t k = 0;
    for (size_t j = 0; j < c.junctions.size(); ++j) {
      if (c.junctions[j].demand == 0.0) continue;
      h.demands[k++] = large.base_demands[j] * pattern_at(c, t);
    }
  };
  const auto compare = [&](double hours) {
    // The two pairs of one curve share their station's flow equally.
    for (const int32_t j : {61, 65}) {
      EXPECT_TRUE(test::close(net.pumps(j).discharge(1), net.pumps(j + 1).discharge(1), 0.0, 1e-7))
          << "U" << j << " at " << hours << " h";
    }
    if (!why.empty()) return;
    const test::EPANET_RESULT& r = reference.at(hours * 3600.0);
    double worst = 0.0;
    std::string where;
    for (int32_t j = 1; j <= net.chamber_count; ++j) {
      const std::string id = test::epanet_node(c, j);
      const double d = std::fabs(net.chamber(j).head(1) - test::atmospheric_head - r.heads.at(id));
      if (d > worst) worst = d, where = id;
    }
    EXPECT_LT(worst, 1e-2) << "at " << hours << " h, " << where;
    RecordProperty("largest_head_difference_" + std::to_string(int(hours)) + "h",
                   std::to_string(worst));
    for (int32_t j = 1; j <= net.pump_count; ++j) {
      EXPECT_GE(net.pumps(j).discharge(1), 0.0) << "U" << j << " at " << hours << " h";
    }
  };
  set_demands(0.0);
  start_network_computation(net);
  compare(0.0);
  double t = 0.0;
  const auto steps = static_cast<int32_t>(std::llround(run_hours * 3600.0 / step_seconds));
  for (int32_t n = 1; n <= steps; ++n) {
    set_demands((n - 1) * step_seconds);
    net.time_step = step_seconds;
    net.start_time = t;
    net.end_time = t + step_seconds / 2.0;
    iterate_network_time_steps(net);
    ASSERT_NEAR(net.current_time, n * step_seconds, 1e-6) << "step " << n;
    t = net.current_time;
    for (const double hours : report_hours) {
      if (hours == 0.0 || std::fabs(t - hours * 3600.0) > 1.0) continue;
      // The state EPANET reports there: the new period's demands on the tanks' levels, a
      // step with every tank held.
      set_demands(t);
      std::vector<bool> held;
      for (int32_t k = 1; k <= net.plain_chamber_count; ++k) {
        held.push_back(net.chamber(k).volume_constant);
        net.chamber(k).volume_constant = true;
      }
      net.start_time = t;
      net.end_time = t + step_seconds / 2.0;
      iterate_network_time_steps(net);
      for (int32_t k = 1; k <= net.plain_chamber_count; ++k) {
        net.chamber(k).volume_constant = held[static_cast<size_t>(k - 1)];
      }
      compare(hours);
    }
  }
  EXPECT_NEAR(t, run_hours * 3600.0, 1e-6);
  if (!why.empty()) GTEST_SKIP() << "ran to its end; no reference: " << why;
}

}  // namespace
}  // namespace nolt
