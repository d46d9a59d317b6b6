// The set-up of the monthly-groups study: its keys, the main network (and the reference
// network of an alternative study), the demand patterns of the building classes and client
// types, the result arrays and the representative-results files.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/open_file.hpp"
#include "core/text/text.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/input/demand_patterns.hpp"
#include "network_studies/common/copy_problems.hpp"
#include "network_studies/monte_carlo/monte_carlo_support.hpp"
#include "network_studies/monthly_groups/monthly_groups.hpp"
#include "network_studies/sample_routines/exchange_tables.hpp"
#include "network_studies/sample_routines/sample_routines.hpp"
#include "network_studies/sensitivity/sensitivity_files.hpp"
#include "network_studies/synthetic_tests/pattern_builders.hpp"

namespace nolt {
namespace {

constexpr std::string_view general = "General";
constexpr std::string_view original_network = "Brindel_Original";
constexpr std::string_view representative_stem = "Repr_Results_OrNet_";
// The client groups of the client-type patterns: one imposed exchange per group at every
// junction.
constexpr int32_t imposed_exchanges = 14;

std::string joined(std::initializer_list<std::string_view> pieces) {
  std::string name;
  for (std::string_view p : pieces) name = concatenate_texts(name, p);
  return name;
}

// The representative statistics of the reference network, rewritten in the main network's
// chamber order: the first namesake of every main chamber, nothing for a chamber without one.
void write_main_representative_results(MONTHLY_GROUPS_STUDY& s) {
  const std::string fixed = s.keys.fixed_patterns[0];
  const Array2<double> values = read_representative_results(
      joined({original_network, representative_stem, fixed, ".txt"}), s.reference.chamber_count);
  WholeFileStream file;
  open_study_file(file, joined({s.network_name, representative_stem, fixed, "_Main", ".txt"}));
  for (int32_t j = 1; j <= s.network.chamber_count; ++j) {
    const std::string& name = s.network.chamber(j).name;
    for (int32_t k = 1; k <= s.reference.chamber_count; ++k) {
      if (trim_trailing_blanks(s.reference.chamber(k).name) != trim_trailing_blanks(name)) continue;
      file << list_directed_double(values(1, k)) << list_directed_double(values(2, k)) << '\n';
      break;
    }
  }
  file.close();
}

}  // namespace

MONTHLY_GROUPS_STUDY::~MONTHLY_GROUPS_STUDY() {
  release_copy_problem(reference);
  release_copy_problem(network);
}

MONTHLY_GROUPS_KEYS read_monthly_groups_keys(DYNAMIC_LIST_OF_GROUP& p) {
  MONTHLY_GROUPS_KEYS k;
  std::string folder;
  p.get_text_parameter("Input folder", general, folder);
  k.input_folder = clean_text(folder, true);
  k.export_prefix = concatenate_texts(k.input_folder, "Consumers_");
  p.get_text_parameter("Fixed pattern for Orlhain", general, k.fixed_patterns[0]);
  p.get_text_parameter("Fixed pattern for Brindel", general, k.fixed_patterns[1]);
  p.get_text_parameter("Fixed pattern for Vossdal", general, k.fixed_patterns[2]);
  p.get_text_parameter("Fixed pattern for water demand", general, k.fixed_patterns[3]);
  p.get_text_parameter("Basic export file", general, k.export_prefix);
  p.get_integer_parameter("Extract representative results", general, k.representative_results);
  p.get_text_parameter("Special network export for alter network", general, k.alternative_network);
  p.get_text_parameter("Special name element", general, k.special_element);
  p.get_text_parameter("Export directory results", general, k.result_folders);
  return k;
}

Array2<double> read_representative_results(std::string_view file_name, int32_t count) {
  const std::string name(trim_trailing_blanks(file_name));
  std::ifstream in;
  if (!open_file(in, name)) stop("The representative results file " + name + " cannot be opened");
  Array2<double> values(2, std::max(count, 0));
  std::string line;
  for (int32_t k = 1; k <= count; ++k) {
    // One record per chamber; blank lines hold no record.
    do {
      if (!read_line(in, line)) {
        stop("The representative results file " + name + " ends before record " +
             integer_to_text(k) + " of " + integer_to_text(count));
      }
    } while (trim_blanks(line).empty());
    std::replace(line.begin(), line.end(), ',', ' ');
    std::istringstream fields(line);
    std::string mean, spread;
    fields >> mean >> spread;
    for (int32_t v = 1; v <= 2; ++v) {
      const std::string& text = v == 1 ? mean : spread;
      size_t used = 0;
      double x = 0.0;
      try {
        x = std::stod(text, &used);
      } catch (...) {
        used = 0;
      }
      if (text.empty() || used != text.size() || !std::isfinite(x)) {
        stop("The representative results file " + name + " holds no number pair in record " +
             integer_to_text(k));
      }
      values(v, k) = x;
    }
  }
  return values;
}

void draw_monthly_groups_configuration(MONTHLY_GROUPS_STUDY& s) {
  NETWORK_BERNOULLI& w = s.network;
  draw_random_demand_sample(w, s.draw_mode, s.configuration_count, s.draw_position, s.draws,
                            false);
  if (s.fixed_pattern_weights) apply_fixed_pattern_weights(w, s.keys.fixed_patterns);
}

void run_monthly_groups_study(DYNAMIC_LIST_OF_GROUP& study_parameters, int32_t user_group_count,
                              int32_t configuration_count, bool steady_state,
                              bool client_type_patterns, int32_t result_type,
                              bool& median_exchanges,
                              std::optional<std::string_view> initial_volume_file) {
  if (!client_type_patterns) {
    stop("The monthly-groups study works with the client-type patterns only");
  }
  auto study = std::make_unique<MONTHLY_GROUPS_STUDY>();
  MONTHLY_GROUPS_STUDY& s = *study;
  s.configuration_count = configuration_count;
  s.steady_state = steady_state;
  s.result_type = result_type;
  s.initial_volume_file = initial_volume_file ? std::string(trim_blanks(*initial_volume_file)) : "X";
  if (s.initial_volume_file.empty()) s.initial_volume_file = "X";
  const int32_t k_count = configuration_count;
  if (k_count > 1) median_exchanges = false;
  s.median_exchanges = median_exchanges;
  s.keys = read_monthly_groups_keys(study_parameters);
  if (clean_text(s.keys.alternative_network) != "X") {
    s.network_name = clean_text(s.keys.alternative_network);
    if (s.network_name != original_network) {
      std::string directory(original_network);
      import_pipe_network(s.reference, directory);
    }
  }
  DYNAMIC_LIST_OF_GROUP options;
  set_client_network_import_options(options, imposed_exchanges);
  std::string directory = s.network_name;
  NETWORK_BERNOULLI& w = s.network;
  import_pipe_network(w, directory, std::nullopt, &options);
  if (!w.optimisation_problem) {
    stop("The network " + s.network_name +
         " has no optimisation problem: its parameter file needs \"Associated_Opt_Problem\" 1 "
         "in group \"IPOPT Optimization Parameters\"");
  }

  Array1<double> valve_starts, other_totals;
  Array1<std::string> class_names, other_names;
  double other_sum = 0.0;
  int32_t other_count = 0, fixed_count = 0;
  build_building_class_patterns(w, user_group_count, s.pipe_starts, valve_starts, s.node_starts,
                                s.unit_marks, class_names, other_totals, other_names, other_sum,
                                other_count, fixed_count);
  Array2<double> hourly_patterns;
  Array3<double> kind_patterns;
  read_pattern_table(concatenate_texts(s.keys.input_folder, "Patterns_NewApproach2.txt"),
                     concatenate_texts(s.keys.input_folder, "Qmain_Option2.txt"), hourly_patterns,
                     kind_patterns, 1);
  read_chamber_values_file(w, s.initial_volume_file);
  Array1<std::string> client_groups, former_names;
  build_client_type_patterns(w, hourly_patterns, kind_patterns, client_groups, former_names,
                             other_totals);
  assign_reservoir_patterns(w, client_groups, former_names);
  s.draw_mode = 1;
  s.draw_position = 1;
  s.fixed_pattern_weights = (k_count == 1 && steady_state) || s.median_exchanges;

  const int32_t pipes = w.pipe_count;
  const int32_t k = std::max(k_count, 0);
  s.hourly_volumes.allocate(pipes, 24, k);
  s.hourly_volumes.fill(0.0);
  s.configuration_results.allocate(pipes, k);
  s.configuration_results.fill(0.0);
  s.unit_volumes.allocate(k);
  s.unit_volumes.fill(0.0);
  s.averages.allocate(pipes);
  s.counts.allocate(pipes);
  s.configuration_days.allocate(k);
  s.configuration_days.fill(0);
  if (steady_state) {
    for (int32_t r = 1; r <= w.plain_chamber_count; ++r) w.chamber(r).volume_constant = true;
  }
  s.day_count = w.used_step_count / 24;
  if (!steady_state && k >= 1 && s.day_count < 1) {
    stop("The daily monthly-groups study needs a network of one day at least: " + s.network_name +
         " has " + integer_to_text(w.used_step_count) + " time steps");
  }
  // No chamber keeps the pressure-dependent leakage term that the network's settings may give
  // every chamber: the configurations compare demands alone.
  for (int32_t j = 1; j <= w.chamber_count; ++j) w.chamber(j).has_leakage = false;
  draw_random_demand_sample(w, s.draw_mode, k_count, s.draw_position, s.draws, true);

  const int32_t tables = network_table_count(w);
  s.unit_marks.allocate(tables);
  s.unit_marks.fill(-1);
  for (int32_t m = 1; m <= tables; ++m) {
    TABULAR_VALUES* t = network_table(w, m);
    if (t == nullptr) continue;
    if (steady_state) {
      // A steady configuration takes the day's mean demand at every row.
      require_table_size("run_monthly_groups_study", *t, 24, 2);
      double sum = 0.0;
      for (int32_t h = 1; h <= 24; ++h) sum += t->values(h, 2);
      const double mean = sum / 24.0;
      for (int32_t r = 1; r <= table_rows(*t); ++r) t->values(r, 2) = mean;
    }
    if (trim_trailing_blanks(t->name) == "Other_1") s.unit_marks(m) = 0;
  }

  if (k_count == 1 && s.keys.representative_results == 1) {
    s.representative_file = std::make_unique<WholeFileStream>();
    open_study_file(*s.representative_file,
                    joined({s.network_name, representative_stem, s.keys.fixed_patterns[0], ".txt"}));
    if (s.reference.chamber_count > 0) write_main_representative_results(s);
  }
  run_monthly_groups_configurations(s);
  write_monthly_groups_results(s);
}

}  // namespace nolt
