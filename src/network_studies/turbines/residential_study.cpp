#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/sorting/sorting.hpp"
#include "core/text/text.hpp"
#include "network/connections/connections.hpp"
#include "network/export/network_export.hpp"
#include "network/input/chamber_states.hpp"
#include "network/input/demand_patterns.hpp"
#include "network_studies/synthetic_tests/pattern_builders.hpp"
#include "network_studies/synthetic_tests/study_precision.hpp"
#include "network_studies/turbines/turbine_study.hpp"
#include "numerics/optimisation/problem_list.hpp"

namespace nolt {

namespace {

constexpr std::array<std::string_view, 3> subnetwork_names{"Brindel", "Orlhain", "Vossdal"};
constexpr std::array<std::string_view, 3> fixed_pattern_names{"Brin_Reserv", "Vossdal_Pattern",
                                                              "Orl_Reserv"};
constexpr std::array<std::string_view, 10> group_names{
    "Brin_Reserv",             "Vossdal_Pattern",         "Orl_Reserv",
    "Residential buildings_1", "Residential buildings_2", "Other",
    "Residential buildings_3", "Residential buildings_4", "Residential buildings_5",
    "Residential buildings_6"};
// Weights of the four main series for groups 4 to 10.
constexpr double group_weights[7][4] = {{1.0, 0.0, 0.0, 0.0}, {0.5, 0.5, 0.0, 0.0},
                                        {0.25, 0.35, 0.0, 0.4}, {0.1, 0.65, 0.0, 0.25},
                                        {0.7, 0.0, 0.3, 0.0}, {0.0, 0.7, 0.0, 0.3},
                                        {0.0, 0.0, 0.0, 0.0}};

// The first-step state of the network: pumps, pipes, chambers (heads; volumes of the storage
// chambers once the reference is solved).
struct FIRST_STEP_STATE {
  Array1<double> pumps, pipes, chambers;
};

FIRST_STEP_STATE first_step_state(const NETWORK_BERNOULLI& network) {
  FIRST_STEP_STATE s{Array1<double>(network.pump_count), Array1<double>(network.pipe_count),
                     Array1<double>(network.chamber_count)};
  for (int32_t i = 1; i <= network.pump_count; ++i) s.pumps(i) = network.pumps(i).discharge(1);
  for (int32_t i = 1; i <= network.pipe_count; ++i) s.pipes(i) = network.pipes(i).discharge(1);
  for (int32_t i = 1; i <= network.chamber_count; ++i) s.chambers(i) = network.chamber_slots(i)->head(1);
  return s;
}

int32_t pattern_count(const NETWORK_BERNOULLI& network) {
  return std::min<int32_t>(network.exchange_count, network.exchange_series.size());
}

bool is_fixed_pattern(std::string_view name) {
  return std::any_of(fixed_pattern_names.begin(), fixed_pattern_names.end(),
                     [&](std::string_view f) { return network_names_match(name, f); });
}

// Every pattern of that name attached to the chamber, in pattern order.
void attach_patterns_named(NETWORK_BERNOULLI& network, CHAMBER& chamber, std::string_view name) {
  for (int32_t p = 1; p <= pattern_count(network); ++p) {
    TABULAR_VALUES* t = network.exchange_series(p);
    if (t != nullptr && network_names_match(t->name, name)) connect_chamber_exchanges(network, chamber, *t);
  }
}

// The other patterns' client totals: the client numbers of the demand entries that name them.
void add_client_totals(const NETWORK_BERNOULLI& network, const Array1<std::string>& names,
                       Array1<double>& totals) {
  totals.fill(0.0);
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    const CHAMBER& c = *network.chamber_slots(k);
    for (int32_t j = 1; j <= c.exchange_name_count; ++j) {
      for (int32_t u = 1; u <= names.size(); ++u) {
        if (network_names_match(c.exchange_names(j), names(u))) totals(u) += c.exchange_factor(j);
      }
    }
  }
}

void require_pattern_rows(const TABULAR_VALUES& t, int32_t rows) {
  if (t.values.size(1) < rows || t.values.size(2) < 2) {
    stop("The residential turbine study needs " + integer_to_text(rows) +
         " rows of at least two columns in the pattern '" +
         std::string(trim_trailing_blanks(t.name)) + "'");
  }
}

std::string turbine_results_text(int32_t mode, const Array1<double>& sorted,
                                 const Array2<int32_t>& permutation,
                                 const Array2<int32_t>& table) {
  std::string text = format_integer(1, 12) + "\n";
  const int32_t t = sorted.size();
  for (int32_t i = 1; i <= t && (mode == 1 || mode == 2); ++i) {
    const int32_t k = permutation(i, 2);
    text += list_directed_double(sorted(i)) + format_integer(table(1, k), 12);
    text += format_integer(mode == 1 ? permutation(i, 1) : table(2, k), 12) + "\n";
  }
  return text;
}

// The pump-combination phase: the search, the two evaluations and the sorted results.
void run_pump_combination_phase(NETWORK_BERNOULLI& network, FIRST_STEP_STATE& reference,
                                const Array1<std::string>& other_names,
                                const Array1<double>& other_totals,
                                double& first_combination_value, bool evaluate_pump_pairs,
                                bool export_and_search) {
  int32_t mode = evaluate_pump_pairs ? 2 : -network.pump_count;
  DYNAMIC_LIST_OF_GROUP empty;
  empty.init_parameter_groups();
  if (export_and_search) {
    mode = 2;
    export_pipe_network(network, "Synthetic_Turbines_Brindel/");
    // The search keeps the caller's mode: the pairs are still evaluated after it (with the
    // search's own level count no table of combinations would be built).
    search_pump_combinations(network, mode, 2);
  }
  verify_study_precision(empty, network, other_names, other_totals, false);
  set_chamber_minimum_heads(network, 20.0, 1);
  double offset = 20.0;
  network.write_nlp_values = false;
  Array1<double> values;
  Array2<int32_t> table;
  evaluate_pump_combinations(network, mode, 0.0, reference.pumps, reference.pipes,
                             reference.chambers, true, values, table, offset);
  evaluate_pump_combinations(network, mode, -1.0, reference.pumps, reference.pipes,
                             reference.chambers, true, values, table, offset);
  if (values.size() >= 1) first_combination_value = values(1);
  if (!evaluate_pump_pairs) return;

  Array1<double> discharges(reference.pumps.size());
  for (int32_t i = 1; i <= discharges.size(); ++i) discharges(i) = std::fabs(reference.pumps(i));
  const int32_t t = values.size();
  Array1<double> sorted = values;
  Array2<int32_t> permutation(std::max(t, 0), 2);
  for (int32_t i = 1; i <= t; ++i) permutation(i, 1) = permutation(i, 2) = i;
  if (t >= 1) {
    if (mode == 1) {
      quicksort_doubles_with_integers(1, t, &discharges(1), &permutation(1, 1), t, t);
    }
    quicksort_doubles_with_integers(1, t, &sorted(1), &permutation(1, 2), t, t);
  }
  verify_study_precision(empty, network, other_names, other_totals, false);
  if (network.optimisation_problem) network.optimisation_problem->free_optimisation_problem();
  problem_list().clear_list_of_problems();
  const std::string name =
      concatenate_texts(concatenate_texts("Results_turbines_", integer_to_text(mode)), ".txt");
  if (!write_whole_file(name, turbine_results_text(mode, sorted, permutation, table))) {
    stop("The results of the turbine study cannot be written to " + name);
  }
}

}  // namespace

TURBINE_STUDY_SETTINGS read_turbine_study_settings(DYNAMIC_LIST_OF_GROUP& parameters) {
  TURBINE_STUDY_SETTINGS s;
  parameters.get_text_parameter("Turbine study reference site", "General", s.reference_site);
  for (int32_t k = 1; k <= 3; ++k) {
    const std::string n = integer_to_text(k);
    parameters.get_text_parameter("Turbine study volume site " + n, "General",
                                  s.volume_sites[static_cast<size_t>(k - 1)]);
    parameters.get_double_parameter("Turbine study volume " + n, "General",
                                    s.site_volumes[static_cast<size_t>(k - 1)]);
  }
  parameters.get_text_parameter("Turbine study exchange discharges", "General",
                                s.exchange_discharge_file);
  parameters.get_text_parameter("Turbine study main discharges", "General", s.main_discharge_file);
  return s;
}

void run_residential_turbine_study(NETWORK_BERNOULLI& network, bool assign_material_roughness,
                                   int32_t residential_class_count, bool use_daily_mean,
                                   double& first_combination_value, bool evaluate_pump_pairs,
                                   bool export_and_search) {
  const TURBINE_STUDY_SETTINGS settings = read_turbine_study_settings(network.parameters);
  if (!network.optimisation_problem) {
    stop("The residential turbine study needs a network that holds its optimisation problem");
  }
  const int32_t patterns = pattern_count(network);
  const int32_t steps = network.used_step_count;
  // The three fixed patterns, each once, and the storage chambers of the sites. A site that
  // the network lacks means that the settings name another network: its fixed volume and the
  // reference chamber would be left unset without a word.
  for (const std::string_view f : fixed_pattern_names) {
    int32_t found = 0;
    for (int32_t p = 1; p <= patterns; ++p) {
      const TABULAR_VALUES* t = network.exchange_series(p);
      if (t != nullptr && network_names_match(t->name, f)) ++found;
    }
    if (found != 1) {
      stop("The residential turbine study needs the pattern " + std::string(f) +
           " once in the network; it has it " + integer_to_text(found) + " times");
    }
  }
  std::vector<std::string> sites = settings.volume_sites;
  sites.push_back(settings.reference_site);
  for (const std::string& site : sites) {
    bool found = false;
    for (int32_t k = 1; k <= network.plain_chamber_count; ++k) {
      found = found || network_names_match(network.chamber(k).name, site);
    }
    if (!found) stop("The residential turbine study finds no storage chamber named " + site);
  }
  for (int32_t k = 1; k <= network.plain_chamber_count; ++k) {
    const CHAMBER& c = network.chamber(k);
    if (c.volume.size() < steps || c.volume_start.size() < 1) {
      stop("The residential turbine study needs the volumes of the " + integer_to_text(steps) +
           " steps of the storage chamber " + c.name);
    }
  }
  for (int32_t p = 1; p <= patterns; ++p) {
    if (network.exchange_series(p) != nullptr) {
      require_pattern_rows(*network.exchange_series(p), std::max(steps, 24));
    }
  }

  // 1. The state the network came with.
  FIRST_STEP_STATE reference = first_step_state(network);

  // 2. The supply chambers of the sub-networks.
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    if (!c.exchange_factor.is_allocated()) continue;
    if (network_names_match(c.name, "Orlhain") || network_names_match(c.name, "Brindel")) {
      c.exchange_factor.fill(1.0);
    } else if (network_names_match(c.name, "Vossdal") && c.exchange_factor.size() >= 1) {
      c.exchange_factor(1) = 1.0;
      if (c.exchange_name_count >= 1) c.exchange_names(1) = "Vossdal_Pattern";
      attach_patterns_named(network, c, "Vossdal_Pattern");
    }
  }
  // 3. Hazen-Williams roughness by material.
  if (assign_material_roughness) {
    for (int32_t i = 1; i <= network.pipe_count; ++i) {
      PIPE& p = network.pipes(i);
      p.friction_law = 8;
      p.roughness = 120.0;
      const std::string_view m = trim_trailing_blanks(p.material);
      if (m == "PVC" || m == "PE-HD") p.roughness = 145.0;
      if (m == "AZ") p.roughness = 100.0;
    }
  }
  // 4. The reference chamber and the sub-network numbers.
  for (int32_t k = 1; k <= network.plain_chamber_count; ++k) {
    if (network_names_match(network.chamber(k).name, settings.reference_site)) network.start_chamber = k;
  }
  for (int32_t i = 1; i <= network.pipe_count; ++i) network.pipes(i).subnetwork_number = 0;
  for (int32_t i = 1; i <= network.valve_count; ++i) network.valves(i).subnetwork_number = 0;
  // 5. The lists.
  const int32_t classes = std::max(residential_class_count, 0);
  Array1<std::string> class_names(classes), subnetworks(3);
  for (int32_t k = 1; k <= classes; ++k) {
    class_names(k) = "Residential buildings_" + integer_to_text(k <= 6 ? k : 1);
  }
  for (int32_t k = 1; k <= 3; ++k) subnetworks(k) = subnetwork_names[static_cast<size_t>(k - 1)];
  std::vector<std::string> others;
  for (int32_t p = 1; p <= patterns; ++p) {
    const TABULAR_VALUES* t = network.exchange_series(p);
    if (t != nullptr && !is_fixed_pattern(t->name)) others.emplace_back(trim_trailing_blanks(t->name));
  }
  Array1<std::string> other_names(static_cast<int32_t>(others.size()));
  for (int32_t u = 1; u <= other_names.size(); ++u) other_names(u) = others[static_cast<size_t>(u - 1)];
  Array1<double> other_totals(other_names.size());
  // 6. The customers among the residential classes.
  redistribute_customers(network, classes, class_names, subnetworks, class_names, 1);
  // 7. Client totals and the volumes of the sites.
  add_client_totals(network, other_names, other_totals);
  for (int32_t k = 1; k <= network.plain_chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    c.minimum_value = no_minimum_head;
    for (size_t s = 0; s < settings.volume_sites.size(); ++s) {
      if (network_names_match(c.name, settings.volume_sites[s])) {
        c.volume.fill(settings.site_volumes[s]);
        break;
      }
    }
    c.compute_chamber_level();
  }
  // 8. Solver options and the day cycle of the patterns.
  IPOPT_PROBLEM& problem = *network.optimisation_problem;
  problem.print_report = false;
  problem.print_level = 5;
  problem.linear_solver = "ma97";
  network.pattern_evaluation = false;
  for (int32_t p = 1; p <= patterns; ++p) {
    TABULAR_VALUES* t = network.exchange_series(p);
    if (t == nullptr) continue;
    t->user_code = 2;
    if (t->values.size(2) >= 3) {
      for (int32_t j = 1; j <= steps; ++j) {
        const int32_t h = j % 24 == 0 ? 24 : j % 24;
        t->values(j, 3) = h;
        t->values(j, 2) = t->values(h, 2);
      }
    }
    if (p <= network.exchange_unknowns.size() && network.exchange_unknowns(p) >= 0 &&
        network.exchange_bounds.size(1) >= p && network.exchange_bounds.size(2) >= 2) {
      for (int32_t r = 1; r <= network.exchange_bounds.size(3); ++r) network.exchange_bounds(p, 2, r) = 0.0;
    }
  }
  network.step_count = steps;
  problem.warm_start_init_point = false;
  for (int32_t p = 1; p <= network.exchange_unknowns.size(); ++p) network.exchange_unknowns(p) = -1;
  // 9. The measured flows (m3/s).
  Array2<double> main;
  Array3<double> exchange;
  read_pattern_table(settings.exchange_discharge_file, settings.main_discharge_file, main, exchange, 1);
  // 10.
  problem.acceptable_iter = 8;
  problem.dual_inf_tol = problem.constr_viol_tol = problem.tol = 1e-7;
  problem.acceptable_tol = 1e-6;
  // 11. The client divisor.
  double client_sum = 0.0;
  for (int32_t u = 1; u <= other_totals.size(); ++u) client_sum += other_totals(u);
  // The curves share the measured flows out per client: a total below one client, one that is
  // no number or one past 32 bits gives no divisor (a negative one would turn every demand
  // into a supply).
  if (!(client_sum >= 1.0 && client_sum < 2147483648.0)) {
    stop("The residential turbine study needs clients on the patterns other than " +
         std::string(fixed_pattern_names[0]) + ", " + std::string(fixed_pattern_names[1]) +
         " and " + std::string(fixed_pattern_names[2]) + "; " +
         (client_sum == 0.0 ? std::string("they have none")
                            : "their client total is " +
                                  std::string(trim_trailing_blanks(double_to_text(client_sum)))));
  }
  const auto divisor = static_cast<int32_t>(client_sum);
  // 12.
  for (int32_t k = 1; k <= network.plain_chamber_count; ++k) {
    set_storage_volume_imposed(network.chamber(k), false);
    network.chamber(k).minimum_value = no_minimum_head;
  }
  network.maximum_time = steps * network.time_step - 1.0;
  // 13. The hourly curve of every group. The fourth main series is the first exchange of the
  // fourth block of the exchange-discharge file.
  const auto main_series = [&](int32_t h, int32_t j) { return j <= 3 ? main(h, j) : exchange(h, 4, 1); };
  for (int32_t p = 1; p <= patterns; ++p) {
    TABULAR_VALUES* t = network.exchange_series(p);
    if (t == nullptr) continue;
    for (int32_t r = 1; r <= t->values.size(1); ++r) t->values(r, 2) = 0.0;
    for (int32_t g = 1; g <= 10; ++g) {
      if (!network_names_match(t->name, group_names[static_cast<size_t>(g - 1)])) continue;
      for (int32_t h = 1; h <= 24; ++h) {
        if (g == 2) {
          t->values(h, 2) = -exchange(h, 1, 3);
        } else if (g >= 4) {
          double v = 0.0;
          for (int32_t j = 1; j <= 4; ++j) {
            v -= main_series(h, j) / static_cast<float>(divisor) * group_weights[g - 4][j - 1];
          }
          t->values(h, 2) = v;
        }
      }
      break;
    }
  }
  // 14. The patterns of the demand entries with clients.
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    const int32_t entries = c.exchange_name_count;
    std::vector<std::string> names;
    for (int32_t j = 1; j <= entries; ++j) {
      if (c.exchange_factor.size() >= j && c.exchange_factor(j) > 0.0) names.push_back(c.exchange_names(j));
    }
    for (const std::string& n : names) attach_patterns_named(network, c, n);
  }
  // 15, 16.
  add_client_totals(network, other_names, other_totals);
  DYNAMIC_LIST_OF_GROUP empty;
  empty.init_parameter_groups();
  verify_study_precision(empty, network, other_names, other_totals, false);
  // 17. The histories back to the state the network came with.
  for (int32_t i = 1; i <= network.pipe_count; ++i) network.pipes(i).discharge.fill(reference.pipes(i));
  for (int32_t k = 1; k <= network.chamber_count; ++k) network.chamber(k).head.fill(reference.chambers(k));
  for (int32_t k = 1; k <= network.plain_chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    if (c.volume_start.size() >= 1) c.volume.fill(c.volume_start(1));
    for (int32_t s = 1; s <= steps; ++s) c.compute_chamber_level(s);
  }
  // 18. The reference solve: one step of the daily means, no stored step to carry over.
  network.step_count = 1;
  network.stored_step_count = 0;
  problem.print_level = 0;
  problem.warm_start_init_point = true;
  network.maximum_time = 24.0 * network.time_step - 1.0;
  if (use_daily_mean) {
    for (int32_t p = 1; p <= patterns; ++p) {
      TABULAR_VALUES* t = network.exchange_series(p);
      if (t == nullptr) continue;
      double sum = 0.0;
      for (int32_t r = 1; r <= 24; ++r) sum += t->values(r, 2);
      // Every row, also those of a pattern longer than a day.
      for (int32_t r = 1; r <= t->values.size(1); ++r) t->values(r, 2) = sum / 24.0;
    }
  }
  network.used_step_count = 1;
  network.value_dump_limit = 1;
  network.write_nlp_values = true;
  problem.print_level = 5;
  // As a time-loop bound the maximum time would stay one second short of the end of the used
  // steps; but it also bounds the rows of the series that the horizon's steps read, and there
  // it would truncate to the step before: the one step of the reference solve (and of every
  // solve of the combination phase) would read row 0, before its series. The rows are bounded
  // by the end of the used steps, which the series reach.
  network.maximum_time = network.used_step_count * network.time_step;
  network.start_time = 0.0;
  // 19.
  problem_list().solve_problems_in_list();
  carry_over_chamber_states(network);
  problem.warm_start_init_point = false;
  // 20. The solved state, with the storage chambers' volumes.
  reference = first_step_state(network);
  for (int32_t k = 1; k <= network.plain_chamber_count; ++k) {
    reference.chambers(k) = network.chamber(k).volume(1);
  }
  // 21.
  run_pump_combination_phase(network, reference, other_names, other_totals,
                             first_combination_value, evaluate_pump_pairs, export_and_search);
}

}  // namespace nolt
