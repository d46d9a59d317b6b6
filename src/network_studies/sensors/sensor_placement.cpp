#include "network_studies/sensors/sensor_placement.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/containers/text_table.hpp"
#include "core/text/text.hpp"
#include "network/import/node_export.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network_studies/common/network_types.hpp"
#include "network_studies/common/study_files.hpp"
#include "network_studies/correspondence/node_correspondence.hpp"
#include "network_studies/sensitivity/quantile_classes.hpp"
#include "network_studies/sensors/sensor_selection.hpp"
#include "network_studies/synthetic_tests/pattern_builders.hpp"

namespace nolt {
namespace {

constexpr std::string_view general = "General";
constexpr std::string_view threshold_key = "Covariance threshold to identify connected chambers";

// A one-column table of names, as the node export takes its special names.
void set_names(DYNAMIC_LIST_OF_CHARACTER& table, const std::vector<std::string>& names) {
  const int32_t widths[] = {255};
  table.init_list_of_character(widths);
  for (const std::string& name : names) {
    const std::string row[] = {name};
    table.add_row_to_list_of_character(row);
  }
}

// The client classes of the chambers: the class file and the junction and reservoir exports.
// Returns the names of the reservoirs followed by those of the three client networks.
std::vector<std::string> export_client_classes(const NETWORK_BERNOULLI& network,
                                               const std::string& name) {
  Array1<double> fractions(6);
  const double shares[] = {0.5, 0.8, 0.9, 0.95, 0.975, 1.0};
  for (int32_t f = 1; f <= 6; ++f) fractions(f) = shares[f - 1];
  Array1<int32_t> classes, clients;
  write_client_percentages(network, fractions, classes, clients, name + "Perc_Clients.txt");
  // The reservoirs' names, then the client networks' (six names for three reservoirs).
  std::vector<std::string> names;
  for (int32_t i = 1; i <= network.plain_chamber_count; ++i) {
    names.push_back(network.chamber_slots(i)->name);
  }
  for (const char* client_network : {"Vossdal", "Brindel", "Orlhain"}) {
    names.emplace_back(client_network);
  }
  DYNAMIC_LIST_OF_CHARACTER special;
  set_names(special, names);
  NODE_EXPORT_ARGUMENTS arguments;
  arguments.perc_cl_values = &classes;
  DYNAMIC_LIST_OF_INTEGER codes;
  codes.init_list_of_integer(1);
  codes.add_to_list_of_integer(48);
  export_nodes_with_attributes(network, 2, codes, name + "Perc_Clients_New", &special, arguments);
  codes.init_list_of_integer(1);
  codes.add_to_list_of_integer(48);
  export_nodes_with_attributes(network, 1, codes, name + "Reservoirs", &special, arguments);
  return names;
}

// Stops naming the study file, the key and its value.
[[noreturn]] void refuse(DYNAMIC_LIST_OF_GROUP& p, std::string_view key, const char* wanted) {
  refuse_study_key(p, general, key, wanted);
}

}  // namespace

void read_sensor_placement_study(DYNAMIC_LIST_OF_GROUP& parameters) {
  int32_t network_type = 6, configurations = 1, used = 1, threads = 1, sensors = 10;
  int32_t show_directory = 0, special_steps = 100, client_export = 0;
  double threshold = std::numeric_limits<double>::quiet_NaN();
  parameters.get_integer_parameter("Type of network", general, network_type);
  parameters.get_integer_parameter("Show Directory", general, show_directory);
  parameters.get_integer_parameter("Number of MC configs", general, configurations);
  parameters.get_integer_parameter("Number of used MC configs", general, used);
  parameters.get_integer_parameter("Number of threads(optimization)", general, threads);
  parameters.get_integer_parameter("Maximum number of sensors to install", general, sensors);
  parameters.get_double_parameter(threshold_key, general, threshold);
  parameters.get_integer_parameter("Show special steps", general, special_steps);
  parameters.get_integer_parameter("Export Client Option", general, client_export);
  if (parameters.find_parameter(threshold_key, general) < 1) {
    stop("The sensor placement study needs the key \"" + std::string(threshold_key) +
         "\" of group \"General\"");
  }
  // The statistics run over the used configurations: a run follows neither a count below one
  // nor a limit of the correlations that is no number. A number of sensors of 0 or less
  // chooses none.
  if (used < 1) refuse(parameters, "Number of used MC configs", "no number of configurations of 1 or more");
  if (!std::isfinite(threshold)) refuse(parameters, threshold_key, "no finite number");
  place_network_sensors(network_type, configurations, used, threads, sensors, threshold,
                        show_directory, special_steps, client_export);
}

void place_network_sensors(int32_t& network_type, int32_t& configurations, int32_t& used,
                           int32_t& threads, int32_t& sensors_to_choose, double& threshold,
                           int32_t& show_directory, int32_t& special_steps,
                           int32_t& client_export) {
  (void)threads;
  (void)show_directory;
  (void)special_steps;
  if (configurations < used) configurations = used;
  std::string folder;
  get_network_folder_name(folder, network_type);
  if (trim_blanks(folder).empty()) {
    stop("The network type " + integer_to_text(network_type) + " has no network folder");
  }
  const std::string name(trim_trailing_blanks(folder));

  DYNAMIC_LIST_OF_GROUP options;
  set_client_import_options(options, 0);
  NETWORK_BERNOULLI network;
  std::string directory = name;
  import_pipe_network(network, directory, std::nullopt, &options);
  {
    // The building classes prepare the network's demands; the study keeps none of the tables.
    Array1<double> pipes, valves, heads, totals;
    Array1<int32_t> flags;
    Array1<std::string> classes, others;
    double sum = 0.0;
    int32_t other_count = 0, fixed_count = 0;
    build_building_class_patterns(network, 1, pipes, valves, heads, flags, classes, totals, others,
                                  sum, other_count, fixed_count);
  }

  std::vector<std::string> special(0);
  if (client_export == 1) {
    // The sensor export lists the same number of names, each "X".
    special.assign(export_client_classes(network, name).size(), "X");
  }
  DYNAMIC_LIST_OF_CHARACTER special_names;
  set_names(special_names, special);

  DYNAMIC_LIST_OF_INTEGER chambers;
  Array1<std::string> corresponding_names;
  read_node_correspondence(network, chambers, corresponding_names, name);
  write_list() << chambers.count;

  std::vector<std::string> files;
  for (int32_t j = 1; j <= chambers.count; ++j) {
    files.push_back(name + "Memory_Directory\\swap_" + integer_to_text(chambers.values(j)) +
                    ".bin");
  }
  SENSOR_SELECTION selection;
  {
    NODE_RESULT_FILES results(chambers, files, configurations);
    select_network_sensors(results, network.plain_chamber_count, configurations, used,
                           sensors_to_choose, threshold, selection);
  }
  write_sensor_outputs(network, name, sensors_to_choose, chambers, corresponding_names, selection,
                       special_names);
}

}  // namespace nolt
