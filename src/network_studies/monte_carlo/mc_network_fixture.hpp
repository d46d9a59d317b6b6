#pragma once
// Networks for the Monte Carlo tests: fixed-head reservoirs feeding junctions through pipes
// whose loss is r q^2 (a singular loss xi, r = xi / (2 g A^2), with a Hazen-Williams
// coefficient so large that friction adds nothing), each junction drawing Q times the
// exchange value of its one demand position; a horizon of 24 hourly steps solved as one
// program. Copies for the threads, and the context of the per-sample body over them.

#include <cmath>
#include <deque>
#include <filesystem>
#include <memory>
#include <numbers>
#include <vector>

#include "network/nlp/network_nlp.hpp"
#include "network/nlp/nlp_values.hpp"
#include "network/run/network_run.hpp"
#include "network/run/run_fixtures.hpp"
#include "network_studies/monte_carlo/monte_carlo.hpp"
#include "numerics/optimisation/problem_list.hpp"

namespace nolt::test {

struct MC_CASE {
  NETWORK_CASE network;
  double xi = 10.0;  // singular loss of every pipe
  // By junction: the amplitude a of its hourly demand Q (1 + a sin(2 pi t / 24)); none: 0.
  std::vector<double> amplitudes;
  // An isolated reservoir 1 (no link) given this many demand positions, each drawing
  // `store_demand`: free positions of a chamber that is not a junction.
  int32_t store_demand_positions = 0;
  double store_demand = 0.01;
  double hourly_factor(int32_t junction, int32_t t) const {
    const size_t k = static_cast<size_t>(junction - 1);
    const double a = k < amplitudes.size() ? amplitudes[k] : 0.0;
    return 1.0 + a * std::sin(2.0 * std::numbers::pi * t / 24.0);
  }
  // r of pipe p: xi / (2 g A^2).
  double r(int32_t p) const {
    const double d = network.links[static_cast<size_t>(p - 1)].diameter;
    const double a = std::numbers::pi * d * d / 4.0;
    return xi / (2.0 * 9.81 * a * a);
  }
};

// One reservoir 50 m above the junction, a pipe of 0.3 m, the junction drawing up to q_max.
inline MC_CASE single_junction_case(double q_max = 0.04) {
  MC_CASE c;
  c.network.stores = {{0.0, 50.0, 1e4, 100.0, true}};
  c.network.junctions = {{0.0, q_max, 40.0}};
  c.network.links = {{1, 2, 0.3, 100.0, 1e12, 8, 0.02}};
  c.network.periods = 24;
  c.network.time_step = 3600.0;
  return c;
}

// Reservoir 1 feeds J1 (slot 2), which feeds J2 (3) and J3 (4): the three-junction network.
inline MC_CASE three_junction_case() {
  MC_CASE c;
  c.network.stores = {{0.0, 60.0, 1e4, 100.0, true}};
  c.network.junctions = {{0.0, 0.02, 50.0}, {0.0, 0.03, 50.0}, {0.0, 0.01, 50.0}};
  c.network.links = {{1, 2, 0.30, 400.0, 1e12, 8, 0.06},
                     {2, 3, 0.15, 300.0, 1e12, 8, 0.03},
                     {2, 4, 0.25, 250.0, 1e12, 8, 0.01}};
  c.network.periods = 24;
  c.network.time_step = 3600.0;
  return c;
}

inline void install_program_operations() {
  install_network_run_operations();
  install_network_nlp();
  install_network_nlp_values();
}

// One reservoir feeding `junctions` junctions, each through its own pipe of diameter
// 0.2 + 0.004 k, junction k drawing 0.01 (1 + 0.02 k sin(2 pi t / 24)).
inline MC_CASE star_case(int32_t junctions) {
  MC_CASE c;
  c.network.stores = {{0.0, 60.0, 1e4, 100.0, true}};
  for (int32_t k = 1; k <= junctions; ++k) {
    c.network.junctions.push_back({0.0, 0.01, 55.0});
    c.network.links.push_back({1, 1 + k, 0.2 + 0.004 * k, 100.0, 1e12, 8, 0.01});
    c.amplitudes.push_back(0.02 * k);
  }
  c.network.periods = 24;
  c.network.time_step = 3600.0;
  return c;
}

// The hourly demands of a copy: the junctions' demand positions read them hour by hour.
struct HOURLY_HOLDER : NETWORK_HOLDER {
  std::deque<double> hourly;
};

// A copy of the case as a 24-step program, with its problem listed.
inline void build_program_copy(HOURLY_HOLDER& h, const MC_CASE& c) {
  build_case(h, c.network);
  if (c.store_demand_positions > 0) {
    // Set up again with room for the positions: this drops its links, so it has none.
    const NETWORK_CASE::STORE& s = c.network.stores.front();
    CHAMBER& r = h.net.chamber(1);
    const int32_t k = c.store_demand_positions;
    r.initialise_chamber(k, VERTEX{1.0, 0.0, s.bottom}, false, 0.0);
    r.build_chamber_volume_relation(s.area, s.roof);
    r.load_chamber_initial_state(s.height);
    r.imposed_head = s.fixed;
    h.hourly.push_back(c.store_demand);
    for (int32_t e = 1; e <= k; ++e) {
      r.link_count = e;
      for (int32_t t = 1; t <= r.link_values.size(2); ++t) r.link_values(e, t) = &h.hourly.back();
      r.link_sign(e) = -1.0;
      r.link_kind(e) = 0;
      r.exchange_base(e) = 1.0;
    }
    r.exchange_count = k;
    r.exchange_factor.allocate(k);
    r.exchange_factor.fill(1.0);
    r.demand_coefficient = 1.0;
  }
  const int32_t stores = store_count(c.network);
  for (int32_t k = 1; k <= static_cast<int32_t>(c.amplitudes.size()); ++k) {
    CHAMBER& j = h.net.chamber(stores + k);
    const double q = c.network.junctions[static_cast<size_t>(k - 1)].demand;
    for (int32_t t = 1; t <= j.link_values.size(2); ++t) {
      h.hourly.push_back(q * c.hourly_factor(k, t));
      j.link_values(j.link_count, t) = &h.hourly.back();
    }
  }
  NETWORK_BERNOULLI& net = h.net;
  for (int32_t p = 1; p <= net.pipe_count; ++p) {
    net.pipes(p).singular_loss.fill(c.xi);
    net.pipes(p).local_loss_fixed = 1;
    net.pipes(p).name = "L" + std::to_string(p);
  }
  for (int32_t k = 1; k <= net.chamber_count; ++k) {
    net.chamber(k).name = (k <= net.plain_chamber_count ? "R" : "J") + std::to_string(k);
  }
  prepare_case_as_program(h);
  net.single_step = 0;
  net.step_count = net.used_step_count;
}

struct MC_COPIES {
  std::vector<std::unique_ptr<HOURLY_HOLDER>> holders;
  Array1<NETWORK_BERNOULLI*> networks;

  MC_COPIES(const MC_CASE& c, int32_t threads) {
    install_program_operations();
    problem_list().init_list_of_problems();
    networks = Array1<NETWORK_BERNOULLI*>(threads);
    for (int32_t t = 1; t <= threads; ++t) {
      holders.push_back(std::make_unique<HOURLY_HOLDER>());
      build_program_copy(*holders.back(), c);
      networks(t) = &holders.back()->net;
    }
  }
  ~MC_COPIES() { problem_list().init_list_of_problems(); }
  NETWORK_BERNOULLI& first() { return *networks(1); }
};

// A folder for one run's swap files (its "pipes" and "nodes" folders made), ending with "/".
inline std::string mc_run_folder(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder / "pipes");
  std::filesystem::create_directories(folder / "nodes");
  return folder.string() + "/";
}

// The stores of a run of the body over the copies, in the form the test driver gives them:
// random configurations, one result list per element with its swap file in `folder`.
struct MC_RUN {
  SYNTHETIC_SAMPLE_CONTEXT context;
  Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT> pipe_lists, node_lists;
  std::string solver = "ma97";

  MC_RUN(MC_COPIES& copies, int32_t samples, const std::string& folder) {
    NETWORK_BERNOULLI& w = copies.first();
    SYNTHETIC_SAMPLE_CONTEXT& c = context;
    c.sample_count = samples;
    c.thread_networks = copies.networks;
    c.random_configurations = true;
    c.day_count = w.used_step_count / 24;
    c.linear_solver = &solver;
    c.initial_pipe_discharges.allocate(w.pipe_count);
    for (int32_t p = 1; p <= w.pipe_count; ++p) c.initial_pipe_discharges(p) = w.pipes(p).discharge(1);
    c.initial_node_pressures.allocate(w.chamber_count);
    for (int32_t j = 1; j <= w.chamber_count; ++j) c.initial_node_pressures(j) = w.chamber(j).head(1);
    c.initial_reservoir_volumes.allocate(w.plain_chamber_count);
    for (int32_t r = 1; r <= w.plain_chamber_count; ++r) {
      c.initial_reservoir_volumes(r) = w.chamber(r).volume_start(1);
    }
    c.drawn_exchange_values.init_set_of_double(w.chamber_count);
    for (int32_t j = 1; j <= w.chamber_count; ++j) c.drawn_exchange_values.add_list_to_set_of_double(1);
    c.days_per_sample.allocate(samples);
    c.days_per_sample.fill(0);
    c.reservoir_start_volumes.allocate(w.plain_chamber_count, samples);
    c.exchange_values.allocate(0, 24, samples);
    c.results.allocate(w.pipe_count + w.chamber_count - w.plain_chamber_count, samples);
    c.results.fill(0.0);
    pipe_lists.allocate(w.pipe_count);
    node_lists.allocate(w.chamber_count);
    const int32_t kept = std::max(1, std::min(samples, 3000));
    for (int32_t p = 1; p <= w.pipe_count; ++p) {
      pipe_lists(p).init_extracted_result_list(std::nullopt, kept, p, folder + "pipes");
    }
    for (int32_t j = 1; j <= w.chamber_count; ++j) {
      node_lists(j).init_extracted_result_list(std::nullopt, kept, j, folder + "nodes");
    }
    c.pipe_result_lists = &pipe_lists;
    c.node_result_lists = &node_lists;
    draw_random_demand_sample(w, 1, samples, c.draw_position, c.uniform_draws, true);
    c.draw_position = 1;
  }
};

}  // namespace nolt::test
