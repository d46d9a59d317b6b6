#include "network_studies/simplification/simplification_studies.hpp"

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/open_file.hpp"
#include "core/text/text.hpp"
#include "network/export/network_export.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/input/demand_patterns.hpp"
#include "network_studies/synthetic_tests/network_variant_names.hpp"
#include "network_studies/common/study_files.hpp"
#include "network_studies/creation/network_creation.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view general_group = "General";
constexpr std::string_view size_group = "Inf_Size";

// The consumers file of the demand simplification, looked for in the working folder.
constexpr std::string_view default_demand_file = "Consumers_1_1_1_Option_1.txt";

std::string without_final_separators(std::string text) {
  while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.pop_back();
  return text;
}

// The parameter reader takes a file it cannot open, or a folder, for one without lines: a study
// would then run without the file's options and report success.
void stop_unless_study_file_opens(DYNAMIC_LIST_OF_GROUP& p, std::string_view key,
                                  const std::string& file) {
  const std::string path = clean_text(file);
  std::ifstream in;
  if (!file_exists(path) || !open_file(in, path, std::ios::in | std::ios::binary)) {
    stop_for_study_key(p, key, general_group, "\"" + file + "\"", "that file cannot be opened");
  }
}

}  // namespace

void stop_for_study_key(DYNAMIC_LIST_OF_GROUP& p, std::string_view key, std::string_view group,
                        std::string_view value, std::string_view reason) {
  const std::string source = study_file_of_group(p, group);
  const std::string in_file = !source.empty() ? " (study file " + source + ")" : std::string();
  stop("The study key \"" + std::string(key) + "\" of group \"" + std::string(group) + "\" is " +
       std::string(value) + ": " + std::string(reason) + in_file);
}

void network_folder_name_by_type(std::string& folder_name, int32_t code) {
  const std::string name = list_extraction_names(code);
  if (!name.empty()) folder_name = name;
}

std::string network_folder_of_study_type(DYNAMIC_LIST_OF_GROUP& p, int32_t code) {
  std::string folder;
  network_folder_name_by_type(folder, code);
  if (folder.empty()) {
    stop_for_study_key(p, "Type of network", general_group, integer_to_text(code),
                       "no network folder has that code");
  }
  return folder;
}

void export_network_folder_whole(NETWORK_BERNOULLI& network, std::string_view folder) {
  const std::string name = without_final_separators(clean_text(folder));
  if (name.empty()) stop("A network folder without name cannot be written");
  const fs::path target = file_system_path(name);
  // The folder is replaced whole: a name that stands for the working folder, a parent or a
  // root would take other files with it.
  const std::string last = target.filename().string();
  if (last.empty() || last == "." || last == "..") {
    stop("The network folder " + name + " names no folder of its own to write");
  }
  // A hidden sibling, so that folder searches skip it while it is written.
  const fs::path temporary =
      target.parent_path() / ("." + target.filename().string() + ".writing");
  std::error_code error;
  fs::remove_all(temporary, error);
  export_pipe_network(network, temporary.string() + "/", 0, true);
  fs::remove_all(target, error);
  if (error) stop("The network folder " + name + " cannot be replaced: " + error.message());
  fs::rename(temporary, target, error);
  if (error) stop("The network folder " + name + " cannot be written: " + error.message());
  network.directory = name + "/";
}

std::string simplification_sensitivity_folder_name(DYNAMIC_LIST_OF_GROUP& p,
                                                   std::string_view prefix, double value) {
  const double scaled = std::trunc(1000.0 * value);
  // Values whose scaled integer part leaves the 32-bit range name no folder.
  if (!(scaled >= INT32_MIN && scaled <= INT32_MAX)) {
    stop_for_study_key(p, "Eval. param n", size_group, double_to_text(value),
                       "1000 times the value leaves the integer range");
  }
  return compose_result_file_name("", {std::string(prefix), integer_to_text(static_cast<int32_t>(scaled))},
                                  "_", std::string_view());
}

std::array<double, 5> simplification_sensitivity_thresholds(DYNAMIC_LIST_OF_GROUP& p, int32_t level,
                                                            double value) {
  std::array<double, 5> thresholds{0.0, 0.05, 0.67, 0.9, 0.95};
  if (level < 1 || level > 5) {
    stop_for_study_key(p, "Level of simplification", general_group, integer_to_text(level),
                       "the level thresholds have positions 1 to 5");
  }
  thresholds[static_cast<size_t>(level - 1)] = value;
  return thresholds;
}

void build_simplification_sensitivity_networks(DYNAMIC_LIST_OF_GROUP& p) {
  int32_t network_type = 0;
  int32_t level = 3;
  std::string demand_file(default_demand_file);
  std::string methodology = "2";
  std::string client_strategy = "1";
  std::string special_name = "X";
  std::string special_index = "1";
  std::string prefix = "Compar_Model";
  int32_t count = 1;
  p.get_integer_parameter("Type of network", general_group, network_type);
  p.get_integer_parameter("Level of simplification", general_group, level);
  p.get_text_parameter("File of demand for some simplification methods", general_group,
                       demand_file);
  p.get_text_parameter("Simplification methodology", general_group, methodology);
  p.get_text_parameter("Applied client strategy", general_group, client_strategy);
  p.get_text_parameter("Special name", general_group, special_name);
  p.get_text_parameter("Special value index", general_group, special_index);
  p.get_text_parameter("Name directory special", size_group, prefix);
  p.get_integer_parameter("Nb compared networks", size_group, count);
  if (count < 0) {
    refuse_study_key(p, size_group, "Nb compared networks", "no number of networks of 0 or more");
  }
  // Every network without its own value evaluates 0.67 into the same folder: a count past one
  // such network and the group's entries is no study.
  const std::string past =
      study_count_past_group_entries(p, size_group, count, 1, "compared networks");
  if (!past.empty()) refuse_study_key(p, size_group, "Nb compared networks", past);

  std::vector<std::unique_ptr<NETWORK_BERNOULLI>> networks;
  for (int32_t i = 1; i <= count; ++i) networks.push_back(std::make_unique<NETWORK_BERNOULLI>());
  std::vector<double> values(networks.size(), 0.67);

  // Absence is told by the key itself: every 32-bit value is a code some file may hold.
  if (p.find_parameter("Type of network", general_group) < 1) {
    stop_for_study_key(p, "Type of network", general_group, "absent", "the study needs a network");
  }
  const std::string source = clean_text(network_folder_of_study_type(p, network_type), true);
  // Checked before anything is imported.
  simplification_sensitivity_thresholds(p, level, 0.0);

  DYNAMIC_LIST_OF_GROUP options;
  set_active_option(options,
                    {"Number of considered columns. Coeff 1",
                     "Number of considered columns. Coeff 2", "Exchanges have to be imposed",
                     "Nom fichier pour simplification de reseau via debit",
                     "Minimum level that has to be applied in simplification process",
                     "Used technique to simplify network",
                     "Redistr. of the WM with simpl. procedure according to max. or propor. "
                     "method",
                     "Special node for implementation verification",
                     "Special index preprocess application"},
                    {"3", "2", "0", demand_file, integer_to_text(level), methodology,
                     client_strategy, special_name, special_index});

  for (int32_t i = 1; i <= count; ++i) {
    double& value = values[static_cast<size_t>(i - 1)];
    p.get_double_parameter(concatenate_texts("Eval. param n", integer_to_text(i)), size_group,
                           value);
    const std::array<double, 5> thresholds = simplification_sensitivity_thresholds(p, level, value);
    const std::string folder = simplification_sensitivity_folder_name(p, prefix, value);
    IMPORT_SIMPLIFICATION_LISTS lists;
    lists.class_fractions.assign(thresholds.begin(), thresholds.end());
    lists.vector_export_name = folder;
    NETWORK_BERNOULLI& network = *networks[static_cast<size_t>(i - 1)];
    std::string directory = source;
    import_pipe_network(network, directory, std::nullopt, &options, std::nullopt, std::nullopt,
                        nullptr, &lists);
    export_network_folder_whole(network, folder);
  }
}

void preprocess_network_simplification(TREE_ZONES& zones, DYNAMIC_LIST_OF_GROUP& parameters,
                                       std::string_view network_name) {
  (void)zones;
  NETWORK_BERNOULLI network;
  std::string directory(network_name);
  import_pipe_network(network, directory, std::nullopt, &parameters);
}

void run_simplification_preprocessing(DYNAMIC_LIST_OF_GROUP& p) {
  int32_t network_type = 4;
  p.get_integer_parameter("Type of network", general_group, network_type);
  const std::string network_name = network_folder_of_study_type(p, network_type);
  std::string file;
  p.get_text_parameter("Simpl param file", general_group, file);
  file = std::string(trim_trailing_blanks(file));
  if (trim_blanks(file).empty()) {
    stop_for_study_key(p, "Simpl param file", general_group, "absent",
                       "the pre-processing takes its options from that file");
  }
  stop_unless_study_file_opens(p, "Simpl param file", file);
  DYNAMIC_LIST_OF_GROUP simplification;
  simplification.init_parameter_groups();
  simplification.read_parameters_from_file(file);
  TREE_ZONES zones;
  preprocess_network_simplification(zones, simplification, network_name);
}

void read_network_with_pattern_settings(DYNAMIC_LIST_OF_GROUP& p) {
  std::string directory;
  std::string parameter_file;
  p.get_text_parameter("Directory of network", general_group, directory);
  p.get_text_parameter("Param file", general_group, parameter_file);
  for (const auto& [key, value] : {std::pair<std::string_view, const std::string&>{
                                       "Directory of network", directory},
                                   {"Param file", parameter_file}}) {
    if (trim_blanks(value).empty()) {
      stop_for_study_key(p, key, general_group, "absent", "the study reads the network with it");
    }
  }
  const std::string options_file(trim_trailing_blanks(parameter_file));
  stop_unless_study_file_opens(p, "Param file", options_file);
  DYNAMIC_LIST_OF_GROUP options;
  options.init_parameter_groups();
  options.read_parameters_from_file(options_file);
  NETWORK_BERNOULLI network;
  std::string folder = directory;
  import_pipe_network(network, folder, std::nullopt, &options);

  Array2<double> hourly_main;
  Array3<double> hourly_demand;
  Array1<std::string> pattern_ids;
  Array2<std::string> special_links;
  Array1<int32_t> signs;
  Array2<int32_t> declared_positions;
  Array1<int32_t> main_blocks;
  std::string leakage;
  read_demand_pattern_settings(p, trim_trailing_blanks(directory), hourly_main, hourly_demand,
                               pattern_ids, special_links, signs, declared_positions,
                               main_blocks, leakage);
  Array1<std::string> labels;
  const Array1<double> totals;
  build_pattern_tables(network, hourly_main, hourly_demand, pattern_ids, labels, totals, signs,
                       declared_positions, main_blocks, std::string_view(leakage));
}

}  // namespace nolt
