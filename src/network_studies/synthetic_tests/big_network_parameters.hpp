#pragma once
// The settings of the large synthetic network test, read from group "General" of the study
// parameter set: each field holds its default until its key is read.

#include <cstdint>
#include <string>

#include "core/params/generic_parameters.hpp"

namespace nolt {

struct BIG_NETWORK_TEST_PARAMETERS {
  double moment_order = 2.0;                   // "Moment order verification"
  int32_t specific_simulation = 0;             // "Specific simulation to extract"
  // "Export special chambers": no default of its own; 0 keeps the export off.
  int32_t export_special_chambers = 0;
  int32_t unique_pattern_by_node = 0;          // "Unique pattern redistributed by node"
  int32_t simplified_clients = 0;              // "Simplif_ clients in original network"
  int32_t evaluate_comparison = 1;             // "Eval. comparison network"
  std::string linear_solver = "ma27";          // "Used linear solver"
  int32_t newton_raphson = 0;                  // "New Raphson methodology"
  int32_t multiple_threads = 0;                // "Multiple threads option"
  int32_t save_altered_results = 0;            // "Save results altered networks"
  // "Saved simulation?": once the comparison file is open, the file handle of that file.
  int32_t saved_simulation = 0;
  int32_t saved_simulation_gap = 1;            // "Gap between each saved simulation "
  std::string export_directory = "E:\\";       // "Export directory for results"
  int32_t append_result_files = 0;             // "Append result files" (read, no effect)
  int32_t first_simulation = 1;                // "Number of first simulation"
  int32_t direct_save_on_memory = 0;           // "Direct save on memory"
  int32_t text_or_binary = 1;                  // "Txt or bin file to save results"
  int32_t extract_option = 0;                  // "Extract Option"
  int32_t special_variable_position = 6;       // "Special Variable Position"
  int32_t export_strategy = -1;                // "Strategy to export results"
  std::string special_export_folder = "X";     // "Special network export for alter network"
  // "Special name of chamber to verify implementation": no default of its own; blank: none.
  std::string verified_chamber_name;
  // "Evaluation with hours or days (0 or 1) for comparison study", read after the networks
  // are prepared (read_day_evaluation_parameter).
  bool day_evaluation = true;
  // Set from "Export special chambers" equal to 1; the pipe combination always gets false.
  bool special_export = false;
};

// The 22 keys of group "General" in their reading order.
BIG_NETWORK_TEST_PARAMETERS read_big_network_test_parameters(DYNAMIC_LIST_OF_GROUP& params);
// The day-evaluation key, read once the networks are prepared.
void read_day_evaluation_parameter(DYNAMIC_LIST_OF_GROUP& params,
                                   BIG_NETWORK_TEST_PARAMETERS& settings);

}  // namespace nolt
