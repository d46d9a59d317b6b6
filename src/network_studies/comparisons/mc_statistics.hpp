#pragma once
// Daily statistics of saved Monte Carlo results: each "Save_Res_" file holds, one value per
// line, the 24 hourly values of every configuration in turn; each block of 24 gives its mean
// and its population standard deviation, and both are averaged over the configurations.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/params/generic_parameters.hpp"

namespace nolt {

struct MC_DAILY_STATISTICS {
  int64_t complete_blocks = 0;      // blocks of 24 values in the file, also beyond the K used
  double mean_of_means = 0.0;       // (M(1) + ... + M(K)) / K
  double mean_of_deviations = 0.0;  // (S(1) + ... + S(K)) / K
};

// The statistics of the first `configurations` (K >= 1) blocks of the saved-results file; a
// last block of fewer than 24 values is left out. A file that cannot be opened, a line whose
// first item is not a number, or fewer than K complete blocks stop with a message naming the
// file (and both counts).
MC_DAILY_STATISTICS read_mc_saved_results(const std::string& file, int32_t configurations);

// The label of the table: chamber results "Head_Value" (strategy 1), "Head_Var" (4); pipe
// results "Disch_Main_Value" (1), "Disch_Var" (4); any other strategy "Head_Compare".
std::string mc_statistics_label(bool pipe_results, int32_t strategy);

// Study of group "General": the network of "Type of network" and its results folder, the
// network name followed by "Memory_Directory\" (chambers) or, when it exists and then in
// preference, "Memory_Directory_Pipe\" (pipes), reduced over "Number of MC configs" K to the
// table label "_" type "_1_" K "_" strategy ".txt" in "Export boundary directory" (the network
// name when absent): per element its name and the two averages. An absent "Type of network" or
// "Number of MC configs", a type without folder, K <= 0 or no results folder stop with a
// message naming the key and its value; blocks beyond K are ignored with one WARNING.
void export_mc_daily_statistics(DYNAMIC_LIST_OF_GROUP& parameters);

}  // namespace nolt
