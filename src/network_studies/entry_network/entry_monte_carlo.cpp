// The Monte Carlo run of the entry network: M simulations, each with its own demand
// configuration, solved over the horizon, made periodic from its load day and stored; then the
// stored results written into the memory directories of the network.

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "launcher/results/extracted_results.hpp"
#include "network/chambers/network_settings.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/input/chamber_states.hpp"
#include "network_studies/common/study_files.hpp"
#include "network_studies/entry_network/entry_network.hpp"
#include "network_studies/monte_carlo/monte_carlo.hpp"
#include "network_studies/phased/phased_study.hpp"
#include "network_studies/sample_routines/sample_routines.hpp"
#include "network_studies/simplification/simplification_studies.hpp"
#include "numerics/optimisation/problem_list.hpp"
#include "numerics/statistics/sample.hpp"

namespace nolt {
namespace {

constexpr std::string_view entry_group = "Ostmere";
// The capacity in memory of the extracted-result lists of saving method 1.
constexpr int32_t result_list_capacity = 3000;
// Heads of a reservoir within this of each other a day apart (m) mark the load day.
constexpr double load_day_tolerance = 0.02;
constexpr int32_t no_load_day = 5000;

double at_or_zero(const Array1<double>& x, int32_t i) {
  return i >= 1 && i <= x.size() ? x(i) : 0.0;
}

// The settings of the run (presets in place).
struct MONTE_CARLO_SETTINGS {
  std::string entry_network = "Ostmere";
  int32_t simulations = 200;
  std::string original_network = "X";
  std::string original_series = "X";
  int32_t hourly_resolution = 1;
  int32_t saving_method = 2;
  std::array<std::string, 2> inlet_nodes;
  int32_t first_phase = 1;
  int32_t verify_load_time = 0;
  int32_t save_option = 1;
};

MONTE_CARLO_SETTINGS read_monte_carlo_settings(DYNAMIC_LIST_OF_GROUP& p) {
  MONTE_CARLO_SETTINGS s;
  const std::string_view g = entry_group;
  p.get_text_parameter("Entry Ostmere network", g, s.entry_network);
  p.get_integer_parameter("Number of Ostmere simulations", g, s.simulations);
  p.get_text_parameter("Original network", g, s.original_network);
  p.get_text_parameter("Dir original network", g, s.original_series);
  p.get_integer_parameter("Hourly resolution", g, s.hourly_resolution);
  p.get_integer_parameter("Saving method for results", g, s.saving_method);
  p.get_text_parameter("Inlet node 1", g, s.inlet_nodes[0]);
  p.get_text_parameter("Inlet node 2", g, s.inlet_nodes[1]);
  p.get_integer_parameter("First phase to execute", g, s.first_phase);
  p.get_integer_parameter("Verification load time", g, s.verify_load_time);
  p.get_integer_parameter("Save option", g, s.save_option);
  return s;
}

// The last chamber of that name; a name that is absent or that no chamber bears stops.
int32_t inlet_position(DYNAMIC_LIST_OF_GROUP& p, const NETWORK_BERNOULLI& network,
                       const std::string& name, int32_t k) {
  const std::string key = "Inlet node " + integer_to_text(k);
  if (trim_blanks(name).empty()) {
    stop_for_study_key(p, key, entry_group, "absent", "the entry network is fed through it");
  }
  int32_t found = 0;
  for (int32_t c = 1; c <= network.chamber_count; ++c) {
    if (network_names_match(network.chamber_slots(c)->name, name)) found = c;
  }
  if (found == 0) {
    stop_for_study_key(p, key, entry_group, std::string(trim_trailing_blanks(name)),
                       "no chamber of the entry network bears that name");
  }
  return found;
}

}  // namespace

std::array<std::string, 4> entry_memory_directories(std::string_view prefix) {
  return phased_result_folders(std::string(prefix));
}

int32_t verified_load_day(const NETWORK_BERNOULLI& network, int32_t d,
                          Array1<int32_t>& reservoir_days) {
  int32_t largest = INT32_MIN;
  for (int32_t r = 1; r <= network.plain_chamber_count; ++r) {
    const Array1<double>& h = network.chamber_slots(r)->head;
    int32_t day = no_load_day;
    for (int32_t k = 1; k <= d - 1; ++k) {
      if (24 * (k + 1) > h.size()) break;
      if (std::abs(h(24 * (k + 1)) - h(24 * k)) < load_day_tolerance) {
        day = k + 1;
        break;
      }
    }
    if (r <= reservoir_days.size()) reservoir_days(r) = day;
    largest = std::max(largest, day);
  }
  return largest;
}

void extend_from_load_day(NETWORK_BERNOULLI& network, int32_t d, int32_t days) {
  if (d < 2 || d > days) return;
  const int32_t from = 24 * (d - 1);
  const auto copy_days = [&](Array1<double>& x) {
    for (int32_t h = 1; h <= 24; ++h) x(h) = x(from + h);
    for (int32_t j = 2; j <= days; ++j) {
      for (int32_t h = 1; h <= 24; ++h) x(24 * (j - 1) + h) = x(h);
    }
  };
  for (int32_t r = 1; r <= network.plain_chamber_count; ++r) {
    CHAMBER& c = network.chamber(r);
    if (c.volume.size() < 24 * days || c.volume_start.size() < 1) continue;
    c.volume_start(1) = c.volume(from);
    copy_days(c.volume);
    for (int32_t t = 1; t <= 24 * days; ++t) c.compute_chamber_level(t);
  }
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    if (c.head.size() >= 24 * days) copy_days(c.head);
  }
  for (int32_t p = 1; p <= network.pipe_count; ++p) {
    PIPE& pipe = network.pipes(p);
    if (pipe.discharge.size() < 24 * days) continue;
    if (pipe.previous_discharge.size() >= 1) pipe.previous_discharge(1) = pipe.discharge(from);
    copy_days(pipe.discharge);
  }
}

void test_monte_carlo_ostmere_network(DYNAMIC_LIST_OF_GROUP& parameters) {
  const MONTE_CARLO_SETTINGS s = read_monte_carlo_settings(parameters);
  // A negative count is no run: stopped before the memory directories are written empty.
  if (s.simulations < 0) {
    stop_for_study_key(parameters, "Number of Ostmere simulations", entry_group,
                       integer_to_text(s.simulations), "no number of simulations");
  }
  const int32_t m = s.simulations;

  // Preparation.
  NETWORK_BERNOULLI network;
  std::string folder = s.entry_network;
  import_pipe_network(network, folder);
  const int32_t i1 = inlet_position(parameters, network, s.inlet_nodes[0], 1);
  const int32_t i2 = inlet_position(parameters, network, s.inlet_nodes[1], 2);
  const int32_t tables = std::min<int32_t>(network.exchange_count, network.exchange_series.size());
  if (network.exchange_unknowns.size() < tables) network.exchange_unknowns.allocate(tables);
  int32_t p1 = 0, p2 = 0;
  for (int32_t t = 1; t <= tables; ++t) {
    network.exchange_unknowns(t) = -1;
    const TABULAR_VALUES* table = network.exchange_series(t);
    if (table == nullptr) continue;
    if (network_names_match(table->name, "Osm_Entry")) p1 = t;
    if (network_names_match(table->name, "Kvl_Entry")) p2 = t;
  }
  const int32_t reservoirs = network.plain_chamber_count;
  const int32_t chambers = network.chamber_count;
  const int32_t pipes = network.pipe_count;
  // The start of every simulation: the states right after the import.
  Array1<double> reset_volumes(reservoirs), reset_heads(chambers), reset_discharges(pipes);
  for (int32_t r = 1; r <= reservoirs; ++r) reset_volumes(r) = at_or_zero(network.chamber(r).volume_start, 1);
  for (int32_t c = 1; c <= chambers; ++c) reset_heads(c) = at_or_zero(network.chamber(c).head, 1);
  for (int32_t p = 1; p <= pipes; ++p) reset_discharges(p) = at_or_zero(network.pipes(p).discharge, 1);

  ENTRY_NETWORK_RESULTS results;
  const std::string prefix = s.entry_network;
  std::array<std::string, 4> paths = entry_memory_directories(prefix);
  DYNAMIC_LIST_OF_EXTRACTED_RESULT chamber_list, pipe_list;
  if (s.saving_method == 1) {
    const std::array<std::pair<DYNAMIC_LIST_OF_EXTRACTED_RESULT*, int32_t>, 2> lists{
        {{&chamber_list, chambers}, {&pipe_list, pipes}}};
    const std::array<std::string, 2> names{"Chmbr_", "Pipe_"};
    Array2<double> zeros(24, 2);
    zeros.fill(0.0);
    for (size_t k = 0; k < 2; ++k) {
      auto [list, count] = lists[k];
      list->init_extracted_result_list(1, result_list_capacity, static_cast<int32_t>(k + 1),
                                       concatenate_texts(prefix, names[k]), true);
      for (int32_t e = 1; e <= count; ++e) {
        list->set_extracted_result_entry(e, 1);
        list->set_extracted_result_values(24, zeros.data());
      }
    }
  } else {
    for (size_t k = 0; k < 4; ++k) {
      results.present[k] = folder_exists(trim_trailing_blanks(paths[k])) ? 1 : 0;
    }
    if (results.present[0] == 1) results.heads.allocate(24, chambers, std::max(m, 1));
    if (results.present[1] == 1) results.discharges.allocate(24, pipes, std::max(m, 1));
    if (results.present[2] == 1) results.coefficients.allocate(3, chambers, std::max(m, 1));
    if (results.present[3] == 1) results.start_volumes.allocate(reservoirs, std::max(m, 1));
  }
  Array1<int32_t> load_days(std::max(m, 1));
  load_days.fill(0);
  // Without a verification the largest day of the reservoirs is the last whole day.
  const int32_t steps = network.used_step_count;
  const int32_t days = steps / 24;
  Array1<int32_t> reservoir_days(reservoirs);
  reservoir_days.fill(days);

  SAMPLE draws;
  int32_t position = 1;
  draw_random_demand_sample(network, 1, m, position, draws, true);
  Array1<double> sample(draws.n_values);
  for (int32_t i = 1; i <= draws.n_values; ++i) sample(i) = draws.sample_values(i);
  position = 1;

  if (s.first_phase != 1) return;
  for (int32_t sim = 1; sim <= m; ++sim) {
    for (int32_t r = 1; r <= reservoirs; ++r) {
      network.chamber(r).has_output_table = false;
      network.chamber(r).level_bound = -1e40;
    }
    if (s.hourly_resolution == 0) network.step_count = steps;
    network.end_time = steps * network.time_step - 1.0;
    draw_demand_configuration(network, sample, m, position, network.step_count, i1, i2, p1, p2);
    network.periodic_state_step = 0;
    network.current_time = 0.0;
    for (int32_t p = 1; p <= pipes; ++p) network.pipes(p).discharge.fill(reset_discharges(p));
    for (int32_t c = 1; c <= chambers; ++c) network.chamber(c).head.fill(reset_heads(c));
    for (int32_t r = 1; r <= reservoirs; ++r) {
      CHAMBER& c = network.chamber(r);
      c.volume.fill(reset_volumes(r));
      c.volume_start.fill(reset_volumes(r));
      for (int32_t t = 1; t <= std::min<int32_t>(steps, c.volume.size()); ++t) {
        c.compute_chamber_level(t);
      }
    }
    if (!network.optimisation_problem) {
      stop("The entry network " + std::string(trim_trailing_blanks(folder)) +
           " has no optimisation problem: its parameter file sets \"Associated_Opt_Problem\" "
           "of group \"IPOPT Optimization Parameters\" to 1 for the Monte Carlo run");
    }
    IPOPT_PROBLEM& problem = *network.optimisation_problem;
    if (s.hourly_resolution != 0) {
      problem.solve_mode = 1;
      network.step_count = 1;
    }
    network.end_time = steps * network.time_step - 1.0;
    configure_network_solver_options(problem, "ma57");
    // Step r of the program reads the histories from the first step on, up to the horizon.
    network.current_time = network.time_step;
    network.end_time = steps * network.time_step;
    if (s.hourly_resolution == 0) {
      problem.solve_optimisation_problem();
      if (problem.status != 0 && problem.status != 1 && problem.status != 3) {
        write_list() << sim;
      }
    } else {
      solve_optimisation_problem_warm_start(problem);
    }
    if (problem.n > 0 && problem.x.size() == problem.n) {
      problem.evaluate_at_optimiser_point(problem.x.data(), problem.n, true);
    }
    if (s.hourly_resolution != 0) carry_over_chamber_states(network);
    // One problem at a time: the solved one goes before the next is made.
    problem.free_optimisation_problem();
    problem_list().clear_list_of_problems();
    network.optimisation_problem.reset();
    network.create_model_optimisation_problem();
    network.current_time = 0.0;

    int32_t d = INT32_MIN;
    if (network.period_length > 0.0) {
      d = network.periodic_state_step / 24;
    } else {
      for (int32_t r = 1; r <= reservoirs; ++r) d = std::max(d, reservoir_days(r));
    }
    load_days(sim) = d;
    write_list() << d;
    if (s.hourly_resolution == 0 && s.verify_load_time == 1) {
      d = verified_load_day(network, d, reservoir_days);
      load_days(sim) = d;
    }
    if (days >= 2 && (d < 2 || d > days)) {
      write_list() << "WARNING: simulation " << integer_to_text(sim) << " has the load day "
                   << integer_to_text(d) << " outside 2 to " << integer_to_text(days)
                   << "; its series stay as computed";
    }
    extend_from_load_day(network, d, days);
    store_chamber_results_of_sample(network, results.present, results.heads, results.discharges,
                                    results.start_volumes, results.coefficients, sim);
  }
  if (s.save_option == 1) {
    collect_phase_results(network, results.present, results.heads, results.discharges,
                          results.start_volumes, results.coefficients, m, paths);
  } else {
    close_study_result_files(network, m, results.present, results.heads, results.discharges,
                             results.start_volumes, paths);
  }
}

}  // namespace nolt
