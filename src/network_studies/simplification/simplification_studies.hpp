#pragma once
// The studies around the simplification that the network import applies: one network
// simplified under several level thresholds and written as one folder per evaluated value,
// the simplification pre-processing of one network under a parameter file of its own, and a
// network read with the import options of a parameter file and given the demand-pattern
// tables of its own group of the study file.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/params/generic_parameters.hpp"
#include "network/model/network.hpp"
#include "vectors/trees/zone_trees.hpp"

namespace nolt {

// A stop for a study key the study cannot work with: the key, its group and its value
// ("absent" when the file lacks it), why, and the study file the group was read from (when
// it was read from one).
[[noreturn]] void stop_for_study_key(DYNAMIC_LIST_OF_GROUP& parameters, std::string_view key,
                                     std::string_view group, std::string_view value,
                                     std::string_view reason);

// Writes the folder name of the network variant `code` of the variant table into
// `folder_name`; a code without entry leaves it unchanged.
void network_folder_name_by_type(std::string& folder_name, int32_t code);

// The folder name of the network-type code read from "Type of network" of group "General";
// a code that the table does not know stops, naming the key, its value and the study file.
std::string network_folder_of_study_type(DYNAMIC_LIST_OF_GROUP& parameters, int32_t code);

// Writes the network as the network folder `folder` (relative to the working folder unless
// it is a path) whole: it is exported into a temporary folder beside it, which then takes the
// folder's place, so that a stop while writing leaves the earlier folder as it was. A folder
// name that is empty once cleaned stops.
void export_network_folder_whole(NETWORK_BERNOULLI& network, std::string_view folder);

// The folder of the simplified network of evaluated value v: the prefix, "_" and the integer
// part (toward zero) of 1000 v ("Compar_Model" and 0.67 give "Compar_Model_670").
// A value whose scaled integer part leaves the 32-bit range stops, naming the study file of
// `parameters`.
std::string simplification_sensitivity_folder_name(DYNAMIC_LIST_OF_GROUP& parameters,
                                                   std::string_view prefix, double value);

// The level thresholds of evaluated value v at level L: 0.0, 0.05, 0.67, 0.9, 0.95 with v in
// place L (1 to 5); another level stops, naming the study file of `parameters`.
std::array<double, 5> simplification_sensitivity_thresholds(DYNAMIC_LIST_OF_GROUP& parameters,
                                                            int32_t level, double value);

// Study code 15: N = "Nb compared networks" (group "Inf_Size") imports of the network of
// "Type of network" under one set of active options, network i with "Eval. param n" i at
// position "Level of simplification" of the level thresholds, each written as the folder of
// its evaluated value. Stops, naming key and value, for an absent or unknown "Type of network"
// and for a level outside 1 to 5.
void build_simplification_sensitivity_networks(DYNAMIC_LIST_OF_GROUP& parameters);

// The simplification pre-processing of the network `network_name`: the network is imported
// with the set as its options (group "Active options"), and the import's pre-processing steps
// the options select write their files into the network's folder. `zones` is the work tree of
// the caller, new and empty; the import builds its own trees.
void preprocess_network_simplification(TREE_ZONES& zones, DYNAMIC_LIST_OF_GROUP& parameters,
                                       std::string_view network_name);

// Study code 16: "Type of network" (preset 4) and the parameter file "Simpl param file"
// handed to the pre-processing. Stops, naming key and value, for an unknown network type and
// for an absent "Simpl param file".
void run_simplification_preprocessing(DYNAMIC_LIST_OF_GROUP& parameters);

// Study code 50: the network of "Directory of network" imported with the active options of
// "Param file", then its pattern tables built from the demand-pattern settings of the study
// file's group named as the directory. Stops, naming the key, when one of the two is absent.
void read_network_with_pattern_settings(DYNAMIC_LIST_OF_GROUP& parameters);
// The same study under its name in the study table.
inline void read_network_from_directory(DYNAMIC_LIST_OF_GROUP& parameters) {
  read_network_with_pattern_settings(parameters);
}

}  // namespace nolt
