#pragma once
// The 25 options of the group "Active options" that steer a network import, and the names file
// of the special elements (the pipes that receive an artificial pump).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/containers/text_table.hpp"
#include "core/params/generic_parameters.hpp"
#include "core/text/text.hpp"

namespace nolt {

// The options in reading order, with their presets. Texts hold "X" for none.
struct IMPORT_OPTIONS {
  int32_t client_information = 0;          // 1 "Information sur la repartition ..."
  int32_t merge_like_elements = 0;         // 2 "Operation de fusion ..."
  int32_t diameter_simplification = 0;     // 3 "Operation de simplification ... via diametre"
  std::string client_count_file = "X";     // 4 "Nom fichier pour simplification ... via debit"
  int32_t import_attributes = 1;           // 5
  std::string merged_export_name = "X";    // 6
  int32_t create_optimisation_problem = 1;  // 7
  std::array<int32_t, 2> pattern_columns{-1, -1};  // 8 and 9
  int32_t artificial_pumps = 0;            // 10
  int32_t direct_simplified_export = 0;    // 11
  int32_t simplification_technique = 1;    // 12
  int32_t meter_redistribution = 1;        // 13
  int32_t imposed_time_steps = -1;         // 14
  int32_t discharge_file_mode = 1;         // 15
  int32_t node_class_groups = 5;           // 16
  int32_t real_length_method = 0;          // 17
  int32_t demand_loop_option = 0;          // 18
  int32_t loop_problem_export = 1;         // 19
  int32_t loop_water_source = 3;           // 20
  std::string special_pipe = "X";          // 21
  std::string special_node = "X";          // 22
  int32_t demand_preprocessing = 0;        // 23
  int32_t minimum_simplification_level = 3;  // 24
  int32_t special_preprocess_index = 0;    // 25
};

// The keys of the group "Active options", in reading order (options 8 and 9 are keys 8, 9).
inline constexpr std::array<std::string_view, 25> import_option_keys{
    "Information sur la repartition des clients est connue",
    "Operation de fusion des elements de memes caracteristiques",
    "Operation de simplification de reseau via diametre",
    "Nom fichier pour simplification de reseau via debit",
    "Import attributes of the elements in the network",
    "Name of optional exported network after merging operation",
    "Create IPOPT associate problem",
    "Number of considered columns. Coeff 1",
    "Number of considered columns. Coeff 2",
    "Artificial way to install pumps in the network",
    "Direct export of the simplified active network",
    "Used technique to simplify network",
    "Redistr. of the WM with simpl. procedure according to max. or propor. method",
    "Number of imposed time steps",
    "Reading file with discharge pipe at every time step",
    "Number classif. groups for user numbers at nodes for exporting data",
    "Real length methodology to identify the closest node to a removed node with simpl. "
    "procedure",
    "Loop option to create simplify network based on the demand",
    "Export option if problems are observed with loop option",
    "Index for studied water source in implementation of loop option",
    "Special pipe for implementation verification",
    "Special node for implementation verification",
    "Pre-processing activity with demand use",
    "Minimum level that has to be applied in simplification process",
    "Special index preprocess application"};

inline constexpr std::string_view active_options_group = "Active options";

// A text option is given when it is not blank and not "X".
inline bool option_given(std::string_view text) {
  const std::string_view t = trim_blanks(text);
  return !t.empty() && t != "X";
}

// Presets first, then every key present in the group; a real-length method above 0 makes the
// technique 2.
void read_import_options(DYNAMIC_LIST_OF_GROUP& parameters, IMPORT_OPTIONS& options);

// One row per line of the names file, in file order (a blank line gives a blank row), in a
// one-column table of 255 with increment 1. A missing file leaves the table empty and prints
// "Missing file : " with its name.
void collect_element_names(DYNAMIC_LIST_OF_CHARACTER& names, std::string_view file_name);

}  // namespace nolt
