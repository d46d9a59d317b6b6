#include "network_studies/statistics/progressive_study.hpp"

#include <cmath>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "core/threads/thread_setting.hpp"
#include "network/input/demand_patterns.hpp"
#include "network_studies/common/network_types.hpp"
#include "network_studies/creation/network_creation.hpp"
#include "network_studies/shares/site_shares.hpp"
#include "network_studies/spill/chamber_spill.hpp"
#include "network_studies/statistics/group_sensitivity.hpp"
#include "network_studies/statistics/progressive_means.hpp"
#include "network_studies/surrogate/surrogate_problem.hpp"
#include "numerics/optimisation/problem_list.hpp"
#include "network_studies/common/study_files.hpp"

namespace nolt {
namespace {

constexpr std::string_view general = "General";

bool code_in(int32_t code, std::initializer_list<int32_t> codes) {
  for (const int32_t c : codes) {
    if (c == code) return true;
  }
  return false;
}

// Stops naming the study file, the key and its value.
[[noreturn]] void refuse(DYNAMIC_LIST_OF_GROUP& p, const std::string& key, const char* wanted) {
  refuse_study_key(p, general, key, wanted);
}

// The settings a run of the study follows: threads and an analysis step of 1 or more, a
// sampling method of 1 to 5 with a count or a grid it can build, a finite threshold. The grid
// step is read only by the methods 2 (a positive step) and 4 (1 to 7 Gauss points, the rules
// held). A surrogate needs a degree of 0 or more and as many variables as the share values of
// a configuration hold pairs, refused before any configuration is solved.
void check_progressive_study_settings(DYNAMIC_LIST_OF_GROUP& p,
                                      const PROGRESSIVE_STUDY_SETTINGS& s) {
  if (s.threads < 1) refuse(p, "Number of threads(optimization)", "no number of threads of 1 or more");
  const std::string excess = thread_count_excess(s.threads);
  if (!excess.empty()) {
    refuse(p, "Number of threads(optimization)", ("a number of threads that " + excess).c_str());
  }
  if (s.step < 1) {
    refuse(p, "Number of steps between each analyzed configuration",
           "no step of 1 or more configurations");
  }
  if (!std::isfinite(s.threshold)) refuse(p, "Threshold to accept simulation", "no finite number");
  if (s.method < 1 || s.method > 5) {
    refuse(p, "Raw method to define samples", "no sampling method (1 to 5)");
  }
  if (s.method == 2 && !(std::isfinite(s.uniform_step) && s.uniform_step > 0.0)) {
    refuse(p, "Uniform step to test the domain", "no positive finite grid step");
  }
  if (s.method == 4 && !(s.uniform_step >= 1.0 && s.uniform_step < 8.0)) {
    refuse(p, "Uniform step to test the domain", "no number of Gauss points from 1 to 7");
  }
  if (s.method != 2 && s.method != 4 && s.configurations < 1) {
    refuse(p, "Number of MC configs", "no number of configurations of 1 or more");
  }
  // A surrogate takes two share values per variable from each configuration.
  if (code_in(s.options, {5, 6, 8, 9})) {
    const int32_t most = share_values_per_configuration(s.method) / 2;
    if (s.patterns < 1 || s.patterns > most) {
      refuse(p, "Number of used patterns",
             ("no number of variables from 1 to the " + integer_to_text(most) +
              " that a configuration of the sampling method holds")
                 .c_str());
    }
    if (s.degree < 0) refuse(p, "Degree of polynom", "no degree of 0 or more");
    // The whole part of the step labels the surrogate files.
    if (!(s.uniform_step > -2147483649.0 && s.uniform_step < 2147483648.0)) {
      refuse(p, "Uniform step to test the domain",
             "no number whose whole part, a 32-bit integer, labels the surrogate files");
    }
  }
}

// The share sample of the kept configurations, `width` values each (configuration k holds
// the values width (k - 1) + 1 .. width k), in their order; the sample itself when every
// configuration is kept.
SAMPLE kept_configurations_sample(const SAMPLE& sample, int32_t width,
                                  const std::vector<int32_t>& kept, int32_t n) {
  if (static_cast<int32_t>(kept.size()) == n) return sample;
  Array1<double> values(static_cast<int64_t>(width) * static_cast<int64_t>(kept.size()));
  int64_t at = 0;
  for (const int32_t k : kept) {
    for (int32_t i = 1; i <= width; ++i) {
      const int64_t from = static_cast<int64_t>(width) * (k - 1) + i;
      values(++at) = from <= sample.sample_values.size() ? sample.sample_values(from) : 0.0;
    }
  }
  SAMPLE out;
  out.initsample_1D(VectorView<double>(values));
  return out;
}

}  // namespace

void build_study_building_classes(NETWORK_BERNOULLI& network, STUDY_START_TABLES& t) {
  build_building_class_patterns(network, 1, t.pipe_starts, t.valve_starts, t.node_starts,
                                t.exchange_flags, t.class_names, t.values, t.names, t.customer_sum,
                                t.other_count, t.fixed_count);
}

void build_study_client_groups(NETWORK_BERNOULLI& network, STUDY_START_TABLES& t) {
  build_client_type_patterns(network, t.pattern_table, t.main_consumption_table, t.group_names,
                             t.former_exchange_names, t.values);
  assign_reservoir_patterns(network, t.group_names, t.former_exchange_names);
}

void prepare_study_copy(NETWORK_BERNOULLI& network, SITE_PATTERN_ENTRIES& entries,
                        STUDY_START_TABLES& tables) {
  reserve_chamber_exchange_links(network, study_imposed_exchanges);
  build_study_client_groups(network, tables);
  for (int64_t e = 1; e <= network.exchange_variables.size(); ++e) {
    network.exchange_variables(e) = -1;
  }
  for (int32_t q = 1; q <= network.plain_chamber_count; ++q) {
    network.chamber(q).level_bound = -1e40;
  }
  build_site_pattern_entries(network, entries);
}

namespace {

// A run whose tables the machine cannot hold stops, naming the key of its count.
void refuse_unheld_study(DYNAMIC_LIST_OF_GROUP& p, const PROGRESSIVE_STUDY_SETTINGS& s,
                         int32_t reservoirs) {
  const std::string refusal = progressive_study_size_refusal(
      s, progressive_study_size(s, reservoirs), study_available_memory());
  if (!refusal.empty()) {
    refuse(p, s.method == 2 ? "Uniform step to test the domain" : "Number of MC configs",
           refusal.c_str());
  }
}

}  // namespace

PROGRESSIVE_STUDY_SETTINGS read_progressive_study_settings(DYNAMIC_LIST_OF_GROUP& p) {
  PROGRESSIVE_STUDY_SETTINGS s;
  p.get_integer_parameter("Type of network", general, s.network_type);
  p.get_integer_parameter("Number of MC configs", general, s.configurations);
  p.get_integer_parameter("Number of saved MC configs", general, s.saved_configurations);
  p.get_integer_parameter("Number of threads(optimization)", general, s.threads);
  p.get_integer_parameter("Number of steps between each analyzed configuration", general, s.step);
  p.get_text_parameter("Simulation linear solver", general, s.linear_solver);
  p.get_double_parameter("Threshold to accept simulation", general, s.threshold);
  p.get_text_parameter("Local file for progressive STD export", general, s.stems[0]);
  p.get_text_parameter("Local file for progressive mean export", general, s.stems[1]);
  p.get_integer_parameter("Raw method to define samples", general, s.method);
  p.get_double_parameter("Uniform step to test the domain", general, s.uniform_step);
  p.get_integer_parameter("Number of used patterns", general, s.patterns);
  p.get_integer_parameter("Degree of polynom", general, s.degree);
  // An absent options code selects no post-processing.
  p.get_integer_parameter("Options to test after original simulations", general, s.options);
  p.get_integer_parameter("Save strategy", general, s.save_strategy);
  p.get_text_parameter("Compar. Surr. Model", general, s.stored_model);
  check_progressive_study_settings(p, s);
  // The network is not read yet: its tables are sized for one result chamber.
  refuse_unheld_study(p, s, 1);
  return s;
}

void read_progressive_statistics_study(DYNAMIC_LIST_OF_GROUP& parameters) {
  PROGRESSIVE_STUDY_SETTINGS settings = read_progressive_study_settings(parameters);
  run_progressive_statistics_study(parameters, settings);
}

std::string progressive_export_file_name(std::string_view network_name, std::string_view stem,
                                         int32_t method, int32_t n, double uniform_step) {
  std::string name = clean_text(network_name) + clean_text(stem) + "_" + integer_to_text(method) +
                     "_" + integer_to_text(n);
  if (method == 2) name += "_" + double_to_text(uniform_step);
  if (method == 4) name += "_" + integer_to_text(static_cast<int32_t>(uniform_step));
  return name + ".txt";
}

STUDY_INDEX_ARRAY initial_study_index(int32_t method) {
  if (method == 1) return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  return {1, 2, 0, 0, 3, 4, 0, 0, 5, 6, 0, 0};
}

void run_progressive_statistics_study(DYNAMIC_LIST_OF_GROUP& parameters,
                                      PROGRESSIVE_STUDY_SETTINGS& settings) {
  if (settings.threads < 1) {
    stop(
        "The progressive-statistics study needs at least one thread; "
        "\"Number of threads(optimization)\" is " +
        integer_to_text(settings.threads));
  }
  DYNAMIC_LIST_OF_GROUP options;
  set_active_option(
      options,
      {"Number of considered columns. Coeff 1", "Number of considered columns. Coeff 2",
       "Exchanges have to be imposed", "Number of imposed exchanges for each junction"},
      {"3", "2", "0", "14"});
  std::string folder;
  get_network_folder_name(folder, settings.network_type);
  folder = std::string(trim_blanks(folder));
  settings.saved_configurations = std::max(settings.saved_configurations, settings.configurations);

  STUDY_NETWORK_COPIES copies;
  STUDY_START_TABLES tables;
  for (int32_t i = 1; i <= settings.threads; ++i) {
    import_study_copies(copies, folder, 1, &options);
    build_study_building_classes(copies.copy(i), tables);
    copies.copy(i).directory = folder;
  }
  read_pattern_table(study_pattern_file, study_main_consumption_file, tables.pattern_table,
                     tables.main_consumption_table, 1);
  for (int32_t i = 1; i <= settings.threads; ++i) {
    prepare_study_copy(copies.copy(i), copies.entries[static_cast<size_t>(i - 1)], tables);
  }
  run_progressive_statistics_on_copies(parameters, settings, copies, tables);
}

PROGRESSIVE_STUDY_SIZE progressive_study_size(const PROGRESSIVE_STUDY_SETTINGS& s,
                                              int32_t reservoirs) {
  PROGRESSIVE_STUDY_SIZE size;
  double n = std::max(s.configurations, 0);
  if (s.method == 2 && s.uniform_step > 0.0) n = std::pow(std::floor(1.0 / s.uniform_step) + 1.0, 3);
  if (s.method == 4) n = std::pow(std::floor(std::max(s.uniform_step, 0.0)), 3);
  size.configurations = n;
  size.share_values = share_values_per_configuration(s.method) * n;
  const double chambers = std::max(reservoirs, 1);
  const double word = sizeof(double);
  // The point and weight samples; the result matrix, its solved columns and the flags.
  double bytes = 2.0 * size.share_values * word + 2.0 * chambers * n * word + 8.0 * n;
  if (code_in(s.options, {3, 4, 5, 8})) {
    // The running means and the progressive deviations.
    bytes += chambers * n * word + chambers * (n / std::max(s.step, 1)) * word;
  }
  if (code_in(s.options, {4, 5, 6, 7})) {
    // The frozen results of every sensitivity configuration, the current one and the flags.
    const double groups = group_sensitivity_layout(s.method).configurations;
    bytes += chambers * n * (groups + 1.0) * word + groups * n;
  }
  if (code_in(s.options, {5, 6, 8, 9, 11})) {
    // The fit's points and weights, twice (the samples of the solved configurations), and the
    // observations.
    bytes += 4.0 * 2.0 * std::max(s.patterns, 1) * n * word + n * word;
  }
  size.bytes = bytes;
  return size;
}

std::string progressive_study_size_refusal(const PROGRESSIVE_STUDY_SETTINGS& s,
                                           const PROGRESSIVE_STUDY_SIZE& size, double available) {
  const std::string refusal = study_tables_refusal(size.share_values, 0.0, 0.0);
  if (!refusal.empty()) return refusal;
  // The running means count their configurations in single precision.
  if (code_in(s.options, {3, 4, 5, 8}) && size.configurations > 16777216.0) {
    return "a number of configurations (" + study_count_text(size.configurations) +
           ") above the 16777216 that the running means count exactly";
  }
  return study_tables_refusal(size.share_values, size.bytes, available);
}

void run_progressive_statistics_on_copies(DYNAMIC_LIST_OF_GROUP& parameters,
                                          PROGRESSIVE_STUDY_SETTINGS& settings,
                                          STUDY_NETWORK_COPIES& copies,
                                          const STUDY_START_TABLES& tables) {
  if (copies.size() < std::max(settings.threads, 1)) {
    stop("The progressive-statistics study needs one network copy per thread");
  }
  NETWORK_BERNOULLI& first = copies.copy(1);
  const std::string name = study_network_name(first);
  const int32_t reservoirs = first.plain_chamber_count;
  refuse_unheld_study(parameters, settings, reservoirs);
  const Array1<double> first_states = reservoir_first_states(first);
  STUDY_INDEX_ARRAY index = initial_study_index(settings.method);
  SAMPLE points, weights;
  int32_t& n = settings.configurations;
  set_site_pattern_shares(first, copies.entries[0], n, points, weights, true, index,
                          settings.method, settings.uniform_step);
  Array2<double> results;
  std::vector<char> solved;
  if (settings.save_strategy < 2) {
    standard_resolution(copies, settings.threads, n, points, weights, index, tables.pipe_starts,
                        tables.node_starts, first_states, tables.names, tables.values,
                        settings.linear_solver, results, settings.method, settings.save_strategy,
                        &solved);
  } else {
    read_saved_chamber_results(first, results, settings.method, n, &solved);
  }
  // The statistics run over the configurations that solved, in their order; the file names
  // keep the study's count.
  const std::vector<int32_t> kept = solved_configurations(n, &solved);
  auto used = static_cast<int32_t>(kept.size());
  const Array2<double> kept_results =
      used == n ? Array2<double>() : solved_columns(results, kept);
  const Array2<double>& counted = used == n ? results : kept_results;
  if (used < n) {
    write_list() << "WARNING: " + integer_to_text(n - used) + " of " + integer_to_text(n) +
                        " configurations did not solve; the statistics take the " +
                        integer_to_text(used) + " that did";
  }
  const int32_t code = settings.options;
  if (code_in(code, {3, 4, 5, 8})) {
    for (std::string& stem : settings.stems) {
      stem = progressive_export_file_name(name, stem, settings.method, n, settings.uniform_step);
    }
    Array2<double> means;
    int32_t count = 0;
    int32_t chambers = reservoirs;
    implement_progressiv_mean(chambers, counted, settings.threads, used, settings.step,
                              settings.threshold, means, count, settings.stems[0],
                              settings.stems[1]);
    write_list() << int32_t{4};
  }
  if (code_in(code, {4, 5, 6, 7})) {
    export_group_sensitivity(copies, settings.threads, points, weights, n, index,
                             tables.pipe_starts, tables.node_starts, first_states, tables.names,
                             tables.values, settings.linear_solver, results, settings.method,
                             &solved);
  }
  Array1<double> observations(std::max(used, 0));
  if (used < 1 && code_in(code, {5, 6, 8, 9, 11})) {
    write_list() << "WARNING: no configuration solved: no surrogate model is fitted or verified";
    return;
  }
  if (code_in(code, {5, 6, 8, 9})) {
    SURROGATE_PROBLEM surrogate;
    const auto label = static_cast<int32_t>(settings.uniform_step);
    const int32_t width = 2 * settings.patterns;
    const SAMPLE fit_points = kept_configurations_sample(points, width, kept, n);
    const SAMPLE fit_weights = kept_configurations_sample(weights, width, kept, n);
    for (int32_t q = 1; q <= reservoirs; ++q) {
      problem_list().clear_list_of_problems();
      problem_list().count = 0;
      for (int32_t k = 1; k <= used; ++k) observations(k) = counted(q, k);
      surrogate.solve_surrogate_problem(settings.degree, observations, fit_points, fit_weights,
                                        settings.patterns, used, q, name, label);
      surrogate.free_surrogate_problem();
    }
  }
  if (code == 11) {
    // The stored model's variables, as the verification reads them.
    int32_t variables = 3;
    parameters.get_integer_parameter("Number of patterns", general, variables);
    const SAMPLE checked = kept_configurations_sample(points, 2 * variables, kept, n);
    for (int32_t k = 1; k <= used; ++k) observations(k) = counted(1, k);
    verify_stored_surrogate_model(parameters, first, checked, settings.stored_model, used,
                                  observations);
  }
}

}  // namespace nolt
