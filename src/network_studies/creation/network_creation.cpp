#include "network_studies/creation/network_creation.hpp"

#include <cmath>
#include <string>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network/export/network_export.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/model/network.hpp"
#include "network_studies/common/network_types.hpp"
#include "network_studies/common/study_files.hpp"

namespace nolt {
namespace {

constexpr std::string_view general_group = "General";
// A bound on the class keys one study file is searched for.
constexpr int32_t maximum_client_classes = 10000;

// Stops naming the study file, the key and its value.
[[noreturn]] void refuse(DYNAMIC_LIST_OF_GROUP& p, const std::string& key, const char* wanted) {
  refuse_study_key(p, general_group, key, wanted);
}

}  // namespace

NETWORK_CREATION_SETTINGS read_network_creation_settings(DYNAMIC_LIST_OF_GROUP& p) {
  NETWORK_CREATION_SETTINGS s;
  const std::string_view g = general_group;
  p.get_integer_parameter("Type of network", g, s.network_type);
  p.get_text_parameter("Name of export directory", g, s.export_directory);
  p.get_integer_parameter("Level of simplification", g, s.simplification_level);
  p.get_text_parameter("File of demand for some simplification methods", g, s.demand_file);
  p.get_integer_parameter("Type of simplification", g, s.simplification_type);
  p.get_text_parameter("Simplification methodology", g, s.simplification_methodology);
  p.get_text_parameter("Applied client strategy", g, s.client_strategy);
  p.get_text_parameter("Name of the exported created network", g, s.created_network_name);
  p.get_text_parameter("Name of the exported created cloud of nodes", g, s.created_cloud_name);
  p.get_integer_parameter("Nb Groups of class. clients", g, s.client_class_count);
  p.get_text_parameter("Directory to show nodes and clients", g, s.nodes_and_clients_directory);
  p.get_integer_parameter("Length method in diameter simplification", g, s.length_method);
  p.get_integer_parameter("Percen. or direct method for class. clients", g, s.class_method);
  p.get_text_parameter("Special network name", g, s.special_network_name);
  p.get_text_parameter("Loop implementation network", g, s.loop_implementation);
  p.get_text_parameter("Analyzed water source", g, s.water_source);
  p.get_text_parameter("Special pipe name for water loops", g, s.special_pipe);
  p.get_text_parameter("Optional pre process directory", g, s.preprocessing);
  p.get_text_parameter("Param file name", g, s.parameter_file);
  p.get_double_parameter("Allowed value percentage for minimum level", g, s.level_percentage);
  if (s.client_class_count > maximum_client_classes) {
    refuse(p, "Nb Groups of class. clients",
           ("more than " + integer_to_text(maximum_client_classes) + " client classes").c_str());
  }
  if (s.client_class_count > 3) {
    s.class_limits.resize(static_cast<size_t>(s.client_class_count));
    for (int32_t i = 1; i <= s.client_class_count; ++i) {
      double& limit = s.class_limits[static_cast<size_t>(i - 1)];
      limit = s.class_method == 1 ? 0.2 * i : 5.0 * (i - 1);
      p.get_double_parameter("Classif. clients n" + integer_to_text(i), g, limit);
    }
  }
  for (int32_t i = 1; i <= 6; ++i) {
    p.get_double_parameter("Diameter threshold n" + integer_to_text(i), g,
                           s.diameter_thresholds[static_cast<size_t>(i - 1)]);
  }
  // The level percentage becomes a class fraction of the import, and the diameter-based
  // simplification sorts the pipes by the six thresholds: none of them can be no number.
  if (!std::isfinite(s.level_percentage)) {
    refuse(p, "Allowed value percentage for minimum level", "no finite number");
  }
  if (s.simplification_type == 1) {
    for (int32_t i = 1; i <= 6; ++i) {
      if (!std::isfinite(s.diameter_thresholds[static_cast<size_t>(i - 1)])) {
        refuse(p, "Diameter threshold n" + integer_to_text(i), "no finite diameter");
      }
    }
  }
  get_network_folder_name(s.source_network, s.network_type);
  p.get_text_parameter("Name of active exported_Network", g, s.active_network_name);
  if (trim_trailing_blanks(s.special_network_name) != "X") {
    s.source_network = s.special_network_name;
  }
  if (s.source_network.empty()) {
    // The study names no source network: a type without folder and no special name.
    refuse(p, "Type of network",
           "a code without network folder while \"Special network name\" is X");
  }
  return s;
}

void read_network_creation_study(DYNAMIC_LIST_OF_GROUP& parameters) {
  const NETWORK_CREATION_SETTINGS s = read_network_creation_settings(parameters);
  create_simplified_network(s.source_network, s.export_directory, s.parameter_file,
                            s.simplification_type, s.simplification_level, s.active_network_name,
                            s.simplification_methodology, s.diameter_thresholds,
                            s.nodes_and_clients_directory, s.length_method, s.loop_implementation,
                            s.water_source, s.special_pipe, s.preprocessing, s.level_percentage);
}

std::array<double, 5> simplification_level_thresholds(int32_t level, double percentage) {
  std::array<double, 5> t{0.0, 0.02, 0.67, 0.975, 0.985};
  if (percentage > 0.0 && level >= 1 && level <= 5) t[static_cast<size_t>(level - 1)] = percentage;
  return t;
}

void set_active_option(DYNAMIC_LIST_OF_GROUP& options, const std::vector<std::string>& names,
                       const std::vector<std::string>& values) {
  if (options.groups.size() < 1) options.init_parameter_groups();
  if (options.count < 1) options.add_group("Active options");
  // The first group is the only one left; it keeps what it held.
  options.count = 1;
  options.groups(1).name = "Active options";
  options.current_group = 1;
  for (size_t i = 0; i < names.size() && i < values.size(); ++i) {
    options.add_parameter_to_group_index(values[i], names[i], 1);
  }
}

void simplification_type_options(int32_t type, int32_t level, int32_t length_method,
                                 const std::string& methodology, const std::string& loop,
                                 const std::string& water_source, const std::string& special_pipe,
                                 const std::string& preprocessing, std::vector<std::string>& names,
                                 std::vector<std::string>& values) {
  using PAIRS = std::vector<std::pair<std::string, std::string>>;
  const PAIRS columns{{"Number of considered columns. Coeff 1", "3"},
                      {"Number of considered columns. Coeff 2", "2"}};
  PAIRS options;
  switch (type) {
    case 0:
      options = columns;
      options.emplace_back("Exchanges have to be imposed", "0");
      break;
    case 1:
      options = {{"Information sur la repartition des clients est connue", "1"},
                 {"Operation de fusion des elements de memes caracteristiques", "1"},
                 {"Operation de simplification de reseau via diametre", "1"},
                 {"Minimum level that has to be applied in simplification process",
                  integer_to_text(level)}};
      options.insert(options.end(), columns.begin(), columns.end());
      options.emplace_back("Exchanges have to be imposed", "0");
      options.emplace_back("Real length methodology to identify the closest node to a removed "
                           "node with simpl. procedure",
                           integer_to_text(length_method));
      break;
    case 2:
      options = columns;
      options.insert(options.end(),
                     {{"Used technique to simplify network", methodology},
                      {"Loop option to create simplify network based on the demand", loop},
                      {"Index for studied water source in implementation of loop option",
                       water_source},
                      {"Special pipe for implementation verification", special_pipe},
                      {"Pre-processing activity with demand use", preprocessing}});
      break;
    default:
      break;
  }
  names.clear();
  values.clear();
  for (const auto& [name, value] : options) {
    names.push_back(name);
    values.push_back(value);
  }
}

void create_simplified_network(const std::string& source_network,
                               const std::string& export_directory,
                               const std::string& parameter_file, int32_t simplification_type,
                               int32_t simplification_level, const std::string& active_network_name,
                               const std::string& methodology,
                               const std::array<double, 6>& diameter_thresholds,
                               const std::string& nodes_and_clients_directory,
                               int32_t length_method, const std::string& loop_implementation,
                               const std::string& water_source, const std::string& special_pipe,
                               const std::string& preprocessing, double level_percentage) {
  if (simplification_type < 0 || simplification_type > 6) return;
  NETWORK_BERNOULLI network;
  DYNAMIC_LIST_OF_GROUP options;
  const std::array<double, 5> levels =
      simplification_level_thresholds(simplification_level, level_percentage);
  std::string folder = source_network;
  std::vector<std::string> names, values;
  simplification_type_options(simplification_type, simplification_level, length_method,
                              methodology, loop_implementation, water_source, special_pipe,
                              preprocessing, names, values);
  // What each type hands the import besides the folder: the active network's export name, the
  // nodes-and-clients folder and the level thresholds (the demand classes' fractions).
  IMPORT_SIMPLIFICATION_LISTS lists;
  const auto with_level_thresholds = [&] { lists.class_fractions.assign(levels.begin(), levels.end()); };
  switch (simplification_type) {
    case 0:
      set_active_option(options, names, values);
      lists.vector_export_name = active_network_name;
      import_pipe_network(network, folder, std::nullopt, &options, std::nullopt, std::nullopt,
                          nullptr, &lists);
      break;
    case 1:
      set_active_option(options, names, values);
      lists.diameter_thresholds.assign(diameter_thresholds.begin(), diameter_thresholds.end());
      import_pipe_network(network, folder, std::nullopt, &options, std::nullopt, std::nullopt,
                          nullptr, &lists);
      break;
    case 2:
      set_active_option(options, names, values);
      lists.vector_export_name = active_network_name;
      with_level_thresholds();
      import_pipe_network(network, folder, std::nullopt, &options, std::nullopt, std::nullopt,
                          nullptr, &lists);
      break;
    case 3:
      import_pipe_network(network, folder);
      break;
    case 4:
      lists.vector_export_name = active_network_name;
      lists.node_export_name = nodes_and_clients_directory;
      import_pipe_network(network, folder, std::nullopt, nullptr, std::nullopt, std::nullopt,
                          nullptr, &lists);
      break;
    case 5:  // the options of the parameter file when it exists
      import_pipe_network(network, folder, std::string_view(parameter_file));
      break;
    default:  // 6
      with_level_thresholds();
      import_pipe_network(network, folder, std::string_view(parameter_file), nullptr,
                          std::nullopt, std::nullopt, nullptr, &lists);
      break;
  }
  if (simplification_type == 4) return;
  export_pipe_network(network, export_directory, 0, true);
}

}  // namespace nolt
