// The robustness test: per number of demand groups, the cases (number of steps, step length)
// tried in order until one holds for every configuration.

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "network/input/demand_patterns.hpp"
#include "network_studies/common/network_types.hpp"
#include "network_studies/common/study_files.hpp"
#include "network_studies/correspondence/node_correspondence.hpp"
#include "network_studies/creation/network_creation.hpp"
#include "network_studies/robustness/robustness.hpp"
#include "network_studies/sample_routines/sample_routines.hpp"
#include "network_studies/common/copy_problems.hpp"
#include "network_studies/statistics/standard_resolution.hpp"
#include "network_studies/synthetic_tests/pattern_builders.hpp"

namespace nolt {
namespace {

void write_study_file(const std::string& name, const std::string& text) {
  if (!write_whole_file(name, text)) stop("Error opening file: " + name);
}

std::string case_line(int32_t steps, double length, bool held) {
  char number[16];
  std::snprintf(number, sizeof number, "%12d", steps);
  return std::string(number) + list_directed_double(length) + " " + (held ? "OK" : "X") + "\n";
}

// A case draws the demand sample of all its configurations at once: a sample no count holds,
// or one the machine cannot hold, stops before the run solves anything.
void refuse_unheld_demand_sample(const NETWORK_BERNOULLI& network, int32_t configurations) {
  const double values =
      static_cast<double>(demand_sample_values_per_configuration(network)) * configurations;
  // The sample, and per configuration its cursor, its outcome and its time line.
  const double bytes = values * sizeof(double) + configurations * 128.0;
  const std::string refusal = study_tables_refusal(values, bytes, study_available_memory());
  if (!refusal.empty()) {
    stop("The robustness test cannot hold \"Number of MC configs\" " +
         integer_to_text(configurations) + ": " + refusal);
  }
}

}  // namespace

int32_t robustness_exchange_columns(int32_t groups) { return groups > 3 ? groups + 11 : 14; }

bool robustness_groups_fit(int32_t groups) {
  // The exchange columns (groups + 11) are a 32-bit count, and every group has its name.
  if (groups > std::numeric_limits<int32_t>::max() - 11) return false;
  const double available = study_available_memory();
  return !(available > 0.0 && static_cast<double>(groups) * sizeof(std::string) > available);
}

Array1<std::string> robustness_group_names(int32_t groups) {
  Array1<std::string> names(std::max(groups, 0));
  for (int32_t i = 1; i <= groups; ++i) names(i) = "Other_" + integer_to_text(i);
  return names;
}

std::string robustness_file_name(std::string_view folder, int32_t run) {
  return std::string(trim_trailing_blanks(folder)) + "Robust_" + integer_to_text(run) + ".txt";
}

std::string robustness_time_file_name(std::string_view folder, int32_t run) {
  return std::string(trim_trailing_blanks(folder)) + "Time_Tesult_" + integer_to_text(run) +
         ".txt";
}

void test_robustness_network(int32_t network_type, int32_t configurations, int32_t groups,
                             int32_t threads, const Array1<double>& lengths,
                             const Array1<int32_t>& steps, int32_t restriction,
                             std::string_view simulation_solver,
                             std::string_view optimisation_solver, double exchange_factor,
                             int32_t sensor_code, const std::array<double, 2>& pattern_bounds,
                             int32_t free_hours, int32_t perturbation,
                             ROBUSTNESS_RESULTS* results) {
  if (threads < 1) stop("The robustness test needs at least one thread; it is given " +
                        integer_to_text(threads));
  // A case without a configuration would hold with nothing solved.
  if (configurations < 1) {
    stop("The robustness test needs at least one demand configuration; it is given " +
         integer_to_text(configurations));
  }
  if (groups < 1) {
    stop("The robustness test needs at least one demand group; it is given " +
         integer_to_text(groups));
  }
  if (!robustness_groups_fit(groups)) {
    stop("The robustness test cannot hold \"Number of maximum water demand groups\" " +
         integer_to_text(groups) +
         ": a number of groups whose names and exchange columns this machine cannot hold");
  }
  const int32_t q = robustness_exchange_columns(groups);
  std::string folder;
  get_network_folder_name(folder, network_type);
  folder = std::string(trim_trailing_blanks(folder));
  const auto s_count = static_cast<int32_t>(steps.size());
  const auto d_count = static_cast<int32_t>(lengths.size());
  // Without a length there is no case to try: the search is that of no time-step case.
  const int32_t searched = d_count >= 1 ? s_count : 0;
  const Array1<std::string> names = robustness_group_names(groups);
  ROBUSTNESS_RESULTS own;
  ROBUSTNESS_RESULTS& r = results != nullptr ? *results : own;
  r.maximum_objective.allocate(std::max(s_count, 0), std::max(d_count, 0));
  r.maximum_objective.fill(0.0);
  r.maximum_deviation.allocate(std::max(s_count, 0), std::max(d_count, 0));
  r.runs = 0;
  std::vector<NETWORK_STATE_TABLES> state_tables(static_cast<size_t>(threads));
  bool held = false;

  for (int32_t j = 1; j <= groups && !held; ++j) {
    const int32_t g = groups - j + 1;
    std::vector<std::unique_ptr<DYNAMIC_LIST_OF_GROUP>> thread_options;
    for (int32_t t = 1; t <= threads; ++t) {
      thread_options.push_back(std::make_unique<DYNAMIC_LIST_OF_GROUP>());
      set_active_option(*thread_options.back(),
                        {"Number of considered columns. Coeff 1",
                         "Number of considered columns. Coeff 2", "Exchanges have to be imposed",
                         "Number of imposed exchanges for each junction",
                         "Number of imposed time steps"},
                        {"3", "2", "0", integer_to_text(q),
                         integer_to_text(s_count >= 1 ? steps(1) : 0)});
    }
    DYNAMIC_LIST_OF_GROUP& options = *thread_options.front();
    STUDY_NETWORK_COPIES copies;
    STUDY_START_TABLES tables;
    for (int32_t t = 1; t <= threads; ++t) {
      import_study_copies(copies, folder, 1, &options);
      NETWORK_BERNOULLI& copy = copies.copy(t);
      copy.directory = folder;
      build_building_class_patterns(copy, g, tables.pipe_starts, tables.valve_starts,
                                    tables.node_starts, tables.exchange_flags, tables.class_names,
                                    tables.values, tables.names, tables.customer_sum,
                                    tables.other_count, tables.fixed_count);
    }
    NETWORK_BERNOULLI& last = copies.copy(threads);
    const int32_t imported_steps = last.used_step_count;
    int32_t largest = imported_steps;
    for (int32_t s = 1; s <= s_count; ++s) largest = std::max(largest, steps(s));
    if (j == 1) {
      for (NETWORK_STATE_TABLES& st : state_tables) {
        st.nodes.allocate(largest, last.chamber_count);
        st.pipes.allocate(largest, last.pipe_count);
        st.exchanges.allocate(largest, last.exchange_count);
        for (Array2<double>* a : {&st.nodes, &st.pipes, &st.exchanges}) a->fill(0.0);
      }
    }
    read_pattern_table(study_pattern_file, study_main_consumption_file, tables.pattern_table,
                       tables.main_consumption_table, 1);
    for (int32_t t = 1; t <= threads; ++t) {
      NETWORK_BERNOULLI& copy = copies.copy(t);
      reserve_chamber_exchange_links(copy, q);
      build_client_type_patterns(copy, tables.pattern_table, tables.main_consumption_table,
                                 tables.group_names, tables.former_exchange_names, tables.values,
                                 q);
      assign_reservoir_patterns(copy, tables.group_names, tables.former_exchange_names, q);
      draw_uniform_demand_sample(copy, names, pattern_bounds, free_hours);
    }
    int32_t cursor = 1;
    r.maximum_deviation.fill(-1.0);
    for (int32_t t = 1; t <= threads; ++t) {
      NETWORK_BERNOULLI& copy = copies.copy(t);
      for (int32_t n = 1; n <= copy.chamber_count; ++n) copy.chamber(n).visited = false;
      if (restriction != 1) continue;
      for (const int32_t e : group_exchange_elements(copy, names, g)) {
        if (e > copy.exchange_step_values.size(2)) continue;
        for (int32_t row = 1; row <= copy.exchange_step_values.size(1); ++row) {
          copy.exchange_step_values(row, e) = 0.0;
        }
      }
    }
    std::string robust_lines, time_lines;
    const std::string robust_file = robustness_file_name(folder, j);
    const std::string time_file = robustness_time_file_name(folder, j);

    ROBUSTNESS_CASE_CONTEXT c;
    c.chamber_starts = reservoir_first_states(last);
    // The reference exchanges: one column per exchange element named after a group.
    const std::vector<int32_t> matched = group_exchange_elements(last, names, g);
    Array2<double> reference(largest, static_cast<int32_t>(matched.size()));
    reference.fill(0.0);
    c.mean_exchanges = Array1<double>(static_cast<int32_t>(matched.size()));
    for (size_t k = 0; k < matched.size(); ++k) {
      const TABULAR_VALUES& t = *last.exchange_series(matched[k]);
      double sum = 0.0;
      for (int32_t row = 1; row <= imported_steps && row <= t.values.size(1); ++row) {
        const double v = t.values.size(2) >= 2 ? t.values(row, 2) : 0.0;
        reference(row, static_cast<int32_t>(k) + 1) = v;
        sum += v;
      }
      c.mean_exchanges(static_cast<int32_t>(k) + 1) = sum / std::max(imported_steps, 1);
    }
    r.sensors.init_list_of_integer(200);
    if (sensor_code == 1) {
      Array1<std::string> corresponding;
      read_node_correspondence(last, r.sensors, corresponding, folder);
      for (int32_t i = 1; i <= r.sensors.count; ++i) r.sensors.values(i) = -i;
    } else if (sensor_code == 2) {
      for (int32_t n = last.plain_chamber_count + 1; n <= last.chamber_count; ++n) {
        r.sensors.add_to_list_of_integer(n);
      }
    }
    if (sensor_code > 0) {
      r.objective_sums = Array1<double>(r.sensors.count);
      r.objective_sums.fill(0.0);
      r.deviation_sums = Array1<double>(r.sensors.count);
      r.deviation_sums.fill(0.0);
    }

    for (int32_t t = 1; t <= threads; ++t) c.copies.push_back(&copies.copy(t));
    c.state_tables = &state_tables;
    SAMPLE sample;
    c.sample = &sample;
    c.cursor = &cursor;
    c.tables = &tables;
    c.options = &thread_options;
    c.group_names = names;
    c.group_count = g;
    c.exchange_columns = q;
    c.configurations = configurations;
    c.simulation_solver = std::string(trim_trailing_blanks(simulation_solver));
    c.optimisation_solver = std::string(trim_trailing_blanks(optimisation_solver));
    c.exchange_factor = exchange_factor;
    c.perturbation = perturbation;
    c.sensor_code = sensor_code;
    c.sensors = &r.sensors;
    c.objective_sums = &r.objective_sums;
    c.deviation_sums = &r.deviation_sums;
    c.reference = &reference;
    c.maximum_objective = &r.maximum_objective;
    c.maximum_deviation = &r.maximum_deviation;
    c.time_lines = &time_lines;

    refuse_unheld_demand_sample(last, configurations);
    int32_t s = 1, d = 1;
    while (s <= searched) {
      if (steps(s) > imported_steps || steps(s) < 1) {
        stop("The robustness case of " + integer_to_text(steps(s)) +
             " time steps does not fit the network " + folder + ", which holds " +
             integer_to_text(imported_steps));
      }
      for (NETWORK_BERNOULLI* copy : c.copies) {
        copy->used_step_count = steps(s);
        copy->time_step = lengths(d);
      }
      draw_random_demand_sample(last, 1, configurations, cursor, sample, true);
      c.case_steps = steps(s);
      c.case_length = lengths(d);
      c.step_case = s;
      c.length_case = d;
      c.failure.store(0);
      test_robustness_network_parallel_body(c);
      const bool ok = c.failure.load() == 0;
      robust_lines += case_line(steps(s), lengths(d), ok);
      if (ok) {
        held = true;
        break;
      }
      if (++d > d_count) {
        d = 1;
        ++s;
      }
    }
    write_study_file(robust_file, robust_lines);
    write_study_file(time_file, time_lines);
    for (int32_t t = 1; t <= threads; ++t) {
      release_copy_problem(copies.copy(t));
      copies.copy(t).free_network_components();
    }
    r.runs = j;
  }
}

}  // namespace nolt
