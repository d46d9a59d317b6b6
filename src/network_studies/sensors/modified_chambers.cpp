#include "network_studies/sensors/modified_chambers.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "core/numerics/minimal_standard.hpp"
#include "core/text/text.hpp"
#include "network/chamber_services/chamber_services.hpp"
#include "network/chambers/network_settings.hpp"
#include "network/connections/connections.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/run/network_run.hpp"
#include "numerics/optimisation/problem_list.hpp"

namespace nolt {
namespace {

constexpr std::string_view general_group = "General";

// Empties the process-wide problem list when the study ends, a stop included, so that no entry
// outlives the network whose problem it names.
struct PROBLEM_LIST_CLEARED {
  ~PROBLEM_LIST_CLEARED() { problem_list().clear_list_of_problems(); }
};

// Test network settings: 7200 s in steps of 360 s.
constexpr double test_maximum_time = 7200.0;
constexpr double test_time_step = 360.0;
constexpr int32_t test_steps = 20;
constexpr double test_exchange_values[3] = {-2e-5, -4e-5, -1e-5};  // m3/s
constexpr double first_shares[2][3] = {{0.2, 0.5, 0.3}, {0.6, 0.2, 0.2}};
constexpr double second_shares[2][3] = {{0.6, 0.3, 0.1}, {0.1, 0.45, 0.3}};

// The first solve of a branch runs without report and at print level 0.
void make_problem_quiet(NETWORK_BERNOULLI& network) {
  if (!network.optimisation_problem) return;
  network.optimisation_problem->print_report = false;
  network.optimisation_problem->print_level = 0;
}

void solve_listed_problems() { problem_list().solve_problems_in_list(); }

void set_demand_shares(NETWORK_BERNOULLI& network, const double (&shares)[2][3]) {
  for (int32_t c = 2; c <= 3; ++c) {
    for (int32_t k = 1; k <= 3; ++k) network.chamber(c).exchange_base(k + 1) = shares[c - 2][k - 1];
  }
}

// Attaches a sensor table built from the present state to chamber k.
void attach_sensor(NETWORK_BERNOULLI& network, int32_t k) {
  TABULAR_VALUES table;
  fill_sensor_series(network, k, table);
  export_chamber_tabular(network.chamber(k), table);
}

// Reads "Number of ..." and its numbered names, preset to the names of the first chambers.
std::vector<std::string> read_chamber_names(DYNAMIC_LIST_OF_GROUP& parameters,
                                            const NETWORK_BERNOULLI& network,
                                            std::string_view count_key, std::string_view prefix) {
  int32_t count = 1;
  parameters.get_integer_parameter(count_key, general_group, count);
  count = std::max(count, 0);
  if (count > network.chamber_count) {
    stop("The key \"" + std::string(count_key) + "\" is " + integer_to_text(count) +
         ", more than the " + integer_to_text(network.chamber_count) + " chambers of the network");
  }
  std::vector<std::string> names(static_cast<size_t>(count));
  for (int32_t k = 1; k <= count; ++k) {
    std::string& name = names[static_cast<size_t>(k - 1)];
    name = network.chamber_slots(k)->name;
    parameters.get_text_parameter(concatenate_texts(prefix, integer_to_text(k)), general_group,
                                  name);
  }
  return names;
}

void run_named_network(DYNAMIC_LIST_OF_GROUP& parameters, NETWORK_BERNOULLI& network,
                       const std::string& name) {
  std::string directory = name;
  import_pipe_network(network, directory);
  if (!network.optimisation_problem) {
    stop("The network \"" + name +
         "\" of \"Special network name\" brings no optimisation "
         "problem: its parameter file does not set \"Associated_Opt_Problem\" to 1");
  }
  make_problem_quiet(network);
  solve_listed_problems();
  renew_network_problem(network);

  const std::vector<std::string> modified = read_chamber_names(
      parameters, network, "Number of modified chambers", "Modif. base demand chambers n");
  const std::vector<int32_t> positions = scale_modified_chamber_slots(network, modified);
  const std::vector<std::string> sensors =
      read_chamber_names(parameters, network, "Number of placed sensors", "Installed sensor n");
  for (int32_t i = 1; i <= network.chamber_count; ++i) {
    for (const std::string& sensor : sensors) {
      if (network_names_match(network.chamber(i).name, sensor)) attach_sensor(network, i);
    }
  }
  solve_listed_problems();
  renew_network_problem(network);
  for (const int32_t p : positions) {
    if (p >= 1) network.chamber(p).demand_unknown_mode = 1;
  }
  solve_listed_problems();
}

}  // namespace

std::vector<int32_t> scale_modified_chamber_slots(NETWORK_BERNOULLI& network,
                                                  const std::vector<std::string>& names) {
  std::vector<int32_t> positions(names.size(), -1);
  for (int32_t i = 1; i <= network.chamber_count; ++i) {
    CHAMBER& c = network.chamber(i);
    for (size_t k = 0; k < names.size(); ++k) {
      if (!network_names_match(c.name, names[k])) continue;
      positions[k] = i;
      // One draw per link slot of side 2; exchange slots are never scaled. The study's draw
      // is capped at 1 - 2^-23, below the generator's own cap, so the top states of the
      // sequence give the factor 1.5 - 2^-23.
      for (int32_t j = 1; j <= c.link_count; ++j) {
        if (c.link_kind(j) != 2) continue;
        const double u =
            static_cast<double>(std::min(minimal_standard_uniform_float(), 1.0f - 0x1p-23f));
        c.exchange_base(j) *= u + 0.5;
      }
    }
  }
  return positions;
}

void build_modified_chambers_test_network(NETWORK_BERNOULLI& network,
                                          std::array<CONSTANCE, 3>& exchanges) {
  network.reset_network_lists();
  network.end_time = test_maximum_time;
  network.time_step = test_time_step;
  network.step_count = test_steps;
  network.used_step_count = test_steps;
  network.allocate_network_elements(1, 0, 3, 0, 0, 0, 3);
  network.current_time = test_time_step;
  network.equation_mode = 2;
  for (Array1<double>* a : {&network.step_exchange_volumes, &network.step_leakage_volumes}) {
    a->allocate(test_steps);
    a->fill(0.0);
  }
  network.outflow_limiting_steps.allocate(test_steps);
  network.outflow_limiting_steps.fill(false);

  network.exchange_count = 3;
  network.exchange_series.allocate(3);
  network.exchange_chambers.allocate(3);
  network.exchange_unknowns.allocate(3);
  network.exchange_unknowns.fill(-1);
  for (int32_t k = 1; k <= 3; ++k) {
    CONSTANCE& e = exchanges[static_cast<size_t>(k - 1)];
    e.set_constant_value(test_exchange_values[k - 1]);
    e.fill_constant_time_series(test_maximum_time, test_time_step);
    e.name = "XXX";
    e.tag = k;
    e.user_code = 2;  // step t reads row t of the table
    network.exchange_series(k) = &e;
    network.exchange_chambers(k).init_list_of_integer(4);
  }

  const int32_t slots[4] = {1, 4, 4, 3};
  for (int32_t k = 1; k <= 4; ++k) {
    CHAMBER& c = network.chamber(k);
    c.chamber_number = k;
    c.initialise_chamber(slots[k - 1], VERTEX{0.0, 0.0, 0.0}, false, 0.0);
    c.air_rows_in_program = true;
    if (k == 1) c.build_chamber_volume_relation(2.0, 10.0);
  }
  network.chamber(1).load_chamber_initial_state(1.5);
  for (int32_t k = 2; k <= 4; ++k) network.chamber(k).load_chamber_initial_state(1.0);

  const int32_t ends[3][2] = {{1, 4}, {4, 2}, {4, 3}};
  for (int32_t j = 1; j <= 3; ++j) {
    PIPE& p = network.pipes(j);
    p.initialise_pipe(0.05, 100.0, 0.01, 0.0, 0.0, network.fluid, VERTEX{}, VERTEX{}, 2);
    p.element_number = j;
    p.connect_pipe_to_chambers(network.chamber(ends[j - 1][0]), network.chamber(ends[j - 1][1]));
  }
  for (int32_t k = 1; k <= 3; ++k) {
    for (int32_t c = 2; c <= 3; ++c) {
      CHAMBER& chamber = network.chamber(c);
      connect_chamber_exchanges(network, chamber, exchanges[static_cast<size_t>(k - 1)]);
      // The exchange is taken whole: one unit of the series.
      chamber.exchange_factor(chamber.exchange_factor.size()) = 1.0;
    }
  }
  set_demand_shares(network, first_shares);
}

void fill_sensor_series(const NETWORK_BERNOULLI& network, int32_t k, TABULAR_VALUES& table) {
  const CHAMBER& c = *network.chamber_slots(k);
  const int32_t n = network.used_step_count;
  table.init_tabular_values();
  table.allocate_tabular_values(n, 2);
  table.row_count = n;
  const bool reservoir = k <= network.plain_chamber_count;
  const double air_head = reservoir ? c.get_chamber_air_pressure_head(network.fluid, 1) : 0.0;
  for (int32_t l = 1; l <= n; ++l) {
    table.values(l, 1) = l * network.time_step;
    table.values(l, 2) = reservoir ? (c.head(l) - air_head - c.position.z) * c.area : c.head(l);
  }
}

void renew_network_problem(NETWORK_BERNOULLI& network) {
  if (network.optimisation_problem) network.optimisation_problem->free_optimisation_problem();
  problem_list().clear_list_of_problems();
  network.create_model_optimisation_problem();
}

void run_modified_chambers_test_network(NETWORK_BERNOULLI& network,
                                        std::array<CONSTANCE, 3>& exchanges) {
  (void)exchanges;  // the network's exchanges, held by the caller while it solves
  prepare_chambers_for_run(network);
  network.create_model_optimisation_problem();
  make_problem_quiet(network);
  solve_listed_problems();
  attach_sensor(network, 1);
  attach_sensor(network, 3);

  const int32_t n = network.used_step_count;
  for (PIPE& p : network.pipes) {
    for (int32_t l = 1; l <= p.discharge.size(); ++l) p.discharge(l) *= 1.2;
  }
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    for (int32_t l = 1; l <= c.head.size(); ++l) c.head(l) /= 1.2;
  }
  for (int32_t k = 1; k <= network.plain_chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    for (int32_t l = 1; l <= c.volume.size() && l <= c.head.size(); ++l)
      c.volume(l) = c.head(l) / 1.2;
    for (int32_t l = 1; l <= n; ++l) c.compute_chamber_level(l);
  }

  set_demand_shares(network, second_shares);
  renew_network_problem(network);
  network.chamber(2).demand_unknown_mode = 1;
  network.chamber(3).demand_unknown_mode = 1;
  solve_listed_problems();
  if (network.optimisation_problem) network.optimisation_problem->free_optimisation_problem();
  problem_list().clear_list_of_problems();
}

void run_modified_chambers_sensors_study(DYNAMIC_LIST_OF_GROUP& parameters) {
  std::string name = "X";
  int32_t modified_count = 1;
  parameters.get_text_parameter("Special network name", general_group, name);
  parameters.get_integer_parameter("Number of modified chambers", general_group, modified_count);
  std::array<CONSTANCE, 3> exchanges;  // the built-in network's exchanges outlive it
  NETWORK_BERNOULLI network;
  const PROBLEM_LIST_CLEARED cleared;
  if (trim_trailing_blanks(name) != "X") {
    run_named_network(parameters, network, name);
    return;
  }
  build_modified_chambers_test_network(network, exchanges);
  run_modified_chambers_test_network(network, exchanges);
}

}  // namespace nolt
