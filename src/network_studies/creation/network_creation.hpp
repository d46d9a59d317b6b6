#pragma once
// The network-creation study: a source network imported with the options of a type of
// simplification (the import merges, simplifies or annotates it while reading) and written
// to an export directory as a complete network directory.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/params/generic_parameters.hpp"

namespace nolt {

// The study's keys of group "General", with their presets.
struct NETWORK_CREATION_SETTINGS {
  int32_t network_type = -1;  // no preset: -1 has no folder
  std::string export_directory = "DischHigh_Option_Steady";
  int32_t simplification_level = 3;
  std::string demand_file = "Demand_for_simplification.txt";  // read, no effect
  int32_t simplification_type = 0;
  std::string simplification_methodology = "2";
  std::string client_strategy = "1";         // read, no effect
  std::string created_network_name = "X";    // read, no effect
  std::string created_cloud_name = "X";      // read, no effect
  int32_t client_class_count = 3;
  std::string nodes_and_clients_directory = "X";
  int32_t length_method = 0;
  int32_t class_method = 1;
  std::string special_network_name = "X";
  std::string loop_implementation = "1";
  std::string water_source = "1";
  std::string special_pipe = "X";
  std::string preprocessing = "0";
  std::string parameter_file = "X";
  double level_percentage = 0.0;
  std::vector<double> class_limits;  // read only with more than 3 classes; no effect
  std::array<double, 6> diameter_thresholds{0.35, 0.25, 0.2, 0.15, 0.13, 0.1};
  std::string active_network_name = "NewNetwork";
  std::string source_network;  // the folder of the type, or the special name
};

// Reads the settings; stops with a message when no source network is named (a type without
// folder and no special name).
NETWORK_CREATION_SETTINGS read_network_creation_settings(DYNAMIC_LIST_OF_GROUP& parameters);

// Study code 5: the settings handed to create_simplified_network.
void read_network_creation_study(DYNAMIC_LIST_OF_GROUP& parameters);

// Level thresholds by level 1 to 5; a percentage above 0 replaces the one of `level` (a level
// outside 1 to 5 replaces none).
std::array<double, 5> simplification_level_thresholds(int32_t level, double percentage);

// The set's first group becomes its only group, named "Active options", with the parameters it
// already held; names(i) = values(i) is then set in it, in order (a parameter of that name
// takes the new value).
void set_active_option(DYNAMIC_LIST_OF_GROUP& options, const std::vector<std::string>& names,
                       const std::vector<std::string>& values);

// The options of simplification types 0, 1 and 2 (names then values); empty for the others.
void simplification_type_options(int32_t type, int32_t level, int32_t length_method,
                                 const std::string& methodology, const std::string& loop,
                                 const std::string& water_source, const std::string& special_pipe,
                                 const std::string& preprocessing, std::vector<std::string>& names,
                                 std::vector<std::string>& values);

// Types 0 to 6 import the source network (types 0 to 2 with their options, 5 and 6 with the
// options of the parameter file) and, but for type 4, export it; other types do nothing.
void create_simplified_network(const std::string& source_network,
                               const std::string& export_directory,
                               const std::string& parameter_file, int32_t simplification_type,
                               int32_t simplification_level, const std::string& active_network_name,
                               const std::string& methodology,
                               const std::array<double, 6>& diameter_thresholds,
                               const std::string& nodes_and_clients_directory,
                               int32_t length_method, const std::string& loop_implementation,
                               const std::string& water_source, const std::string& special_pipe,
                               const std::string& preprocessing, double level_percentage);

}  // namespace nolt
