#pragma once
// Comparison of network variants: the pipe count of every variant and, for every pair, how
// many pipes of the smaller one have a namesake in the larger one.

#include <cstdint>
#include <string>
#include <vector>

#include "core/params/generic_parameters.hpp"
#include "network/model/network.hpp"

namespace nolt {

// The folder of the table when the study file gives none.
inline constexpr std::string_view default_comparison_folder = "./";

// Pipes of the network with fewer pipes (the first when both have as many) whose name equals
// the name of at least one pipe of the other, trailing blanks aside.
int32_t count_common_pipes(const NETWORK_BERNOULLI& first, const NETWORK_BERNOULLI& second);

// The table: one record per network with its pipe count, then one record per pair i < j: i,
// j, the common count and the two pipe counts.
std::string comparison_table_text(const std::vector<const NETWORK_BERNOULLI*>& networks);

// Study code 11: "Nb. of compared networks" (4), "Export file for comparison of networks" and
// "Num. of network" 1 to N (5, 7, 8, 9 for the first four) of group "General"; writes
// <folder>Comparison_Networks_<type 1>_<N>.txt. N below 1 and a type without folder stop.
void compare_networks(DYNAMIC_LIST_OF_GROUP& parameters);

}  // namespace nolt
