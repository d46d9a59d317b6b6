#include "network_studies/dispatch/network_study.hpp"

#include <array>
#include <climits>
#include <map>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/text/text.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/model/network.hpp"
#include "network_studies/attributes/attribute_transfer.hpp"
#include "network_studies/classification/network_classification.hpp"
#include "network_studies/common/network_types.hpp"
#include "network_studies/comparisons/compared_export.hpp"
#include "network_studies/comparisons/mc_statistics.hpp"
#include "network_studies/comparisons/node_comparison.hpp"
#include "network_studies/creation/network_comparison.hpp"
#include "network_studies/creation/network_creation.hpp"
#include "network_studies/entry_network/entry_network.hpp"
#include "network_studies/robustness/robustness.hpp"
#include "network_studies/sensors/modified_chambers.hpp"
#include "network_studies/sensors/sensor_placement.hpp"
#include "network_studies/simplification/simplification_studies.hpp"
#include "network_studies/statistics/progressive_study.hpp"
#include "network_studies/surrogate/surrogate_problem.hpp"
#include "network_studies/dispatch/monthly_groups_study.hpp"
#include "network_studies/dispatch/synthetic_network_tests.hpp"

namespace nolt {
namespace {

constexpr std::string_view general_group = "General";

// Every code that names a study.
constexpr std::array<int32_t, 20> study_codes{0,  1,  2,  3,  4,  5,  6,  10, 11, 12,
                                              13, 14, 15, 16, 18, 20, 21, 50, 97, 98};

// The studies by code (every code of study_codes but 0 and 10, which the dispatcher starts
// itself).
const std::map<int32_t, NETWORK_STUDY>& study_table() {
  static const std::map<int32_t, NETWORK_STUDY> table{
      {1, [](DYNAMIC_LIST_OF_GROUP& p) { read_time_step_study(p); }},
      {2, [](DYNAMIC_LIST_OF_GROUP& p) { read_attribute_transfer_study(p); }},
      {3, [](DYNAMIC_LIST_OF_GROUP& p) { read_sensor_placement_study(p); }},
      {4, [](DYNAMIC_LIST_OF_GROUP& p) { read_progressive_statistics_study(p); }},
      {5, [](DYNAMIC_LIST_OF_GROUP& p) { read_network_creation_study(p); }},
      {6, [](DYNAMIC_LIST_OF_GROUP& p) { read_monthly_groups_study(p); }},
      {11, [](DYNAMIC_LIST_OF_GROUP& p) { compare_networks(p); }},
      {12, [](DYNAMIC_LIST_OF_GROUP& p) { classify_network_results(p); }},
      {13, [](DYNAMIC_LIST_OF_GROUP& p) { export_compared_networks_shapefiles(p); }},
      {14, [](DYNAMIC_LIST_OF_GROUP& p) { compare_nodes_with_reference_network(p); }},
      {15, [](DYNAMIC_LIST_OF_GROUP& p) { build_simplification_sensitivity_networks(p); }},
      {16, [](DYNAMIC_LIST_OF_GROUP& p) { run_simplification_preprocessing(p); }},
      {18, [](DYNAMIC_LIST_OF_GROUP& p) { export_mc_daily_statistics(p); }},
      {20, [](DYNAMIC_LIST_OF_GROUP& p) { prepare_ostmere_entry_network(p); }},
      {21, [](DYNAMIC_LIST_OF_GROUP& p) { test_monte_carlo_ostmere_network(p); }},
      {50, [](DYNAMIC_LIST_OF_GROUP& p) { read_network_with_pattern_settings(p); }},
      {97, [](DYNAMIC_LIST_OF_GROUP& p) { test_surrogate_quadratic_fit(p); }},
      {98, [](DYNAMIC_LIST_OF_GROUP& p) { run_modified_chambers_sensors_study(p); }},
  };
  return table;
}

[[noreturn]] void stop_for_missing_key(std::string_view file, std::string_view key,
                                       int32_t code) {
  stop("The study file " + std::string(file) + " of study code " + integer_to_text(code) +
       " lacks the key \"" + std::string(key) + "\" of group \"" + std::string(general_group) +
       "\"");
}

}  // namespace

NETWORK_STUDY network_study_of_code(int32_t code) {
  const auto it = study_table().find(code);
  return it == study_table().end() ? NETWORK_STUDY{} : it->second;
}

bool known_network_study_code(int32_t code) {
  for (const int32_t c : study_codes) {
    if (c == code) return true;
  }
  return false;
}

void export_network_of_study(std::string_view folder, std::string_view export_name) {
  NETWORK_BERNOULLI network;
  std::string directory(folder);
  // The import writes the pipe zone under the export name; "X" writes nothing.
  IMPORT_SIMPLIFICATION_LISTS lists;
  lists.vector_export_name = std::string(trim_blanks(export_name));
  import_pipe_network(network, directory, std::nullopt, nullptr, std::nullopt, std::nullopt,
                      nullptr, &lists);
}

void run_network_study(std::string_view file_name) {
  const std::string file(trim_trailing_blanks(file_name));
  // A study file that is not there ends the study as a failure: a host that misspells it
  // learns it from the status, not from a study that quietly ran nothing.
  if (!file_exists(file)) stop("Missing file : " + file);
  DYNAMIC_LIST_OF_GROUP parameters;
  parameters.init_parameter_groups();
  parameters.read_parameters_from_file(file);
  int32_t code = -1;
  parameters.get_integer_parameter("Type of application", general_group, code);
  std::string new_parameter_file;
  parameters.get_text_parameter("New param file", general_group, new_parameter_file);
  int32_t network_type = 0;
  parameters.get_integer_parameter("Type of network", general_group, network_type);
  std::string export_name = "X";
  parameters.get_text_parameter("Name exported network", general_group, export_name);

  if (!known_network_study_code(code)) {
    // Told, not silent: a mistyped or absent code would otherwise end as if a study had run.
    write_list() << "WARNING: unknown study code " << integer_to_text(code) << " in " << file;
    return;
  }
  if (code == 0 && trim_blanks(new_parameter_file).empty()) {
    stop_for_missing_key(file, "New param file", code);
  }
  if (code == 0) {
    run_synthetic_network_tests(new_parameter_file);
    return;
  }
  if (code == 10) {
    // Absence is told by the key itself: every 32-bit value is a code some file may hold.
    if (parameters.find_parameter("Type of network", general_group) < 1) {
      stop_for_missing_key(file, "Type of network", code);
    }
    std::string folder;
    get_network_folder_name(folder, network_type);
    if (folder.empty()) {
      stop("The study file " + file + " gives the network type " + integer_to_text(network_type) +
           ", which has no network folder");
    }
    export_network_of_study(folder, export_name);
    return;
  }
  network_study_of_code(code)(parameters);
}

}  // namespace nolt
