#pragma once
// The reservoirs or the junctions of a network written as a PointZ shapefile for the other
// network tool: each point carries "AsgRsrv" (a reservoir's chamber number, a junction's first
// exchange coefficient, its client count) and, for junctions, the class of its line in each
// result-comparison file ("GrNa_" k).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "network/model/network.hpp"
#include "network_studies/client_network/client_network_build.hpp"

namespace nolt {

// The class of a comparison value: "3" when negative, "1" from 0 to below 0.0001, "2" from
// 0.0001 up.
std::string comparison_class(double value);

// The file of comparison k: "Compare_Results_" k ".txt" in the configured folder (the
// network's folder when none is set).
std::string comparison_file_name(const NETWORK_BERNOULLI& network, int32_t k,
                                 const BRINDEL_NETWORK_CONFIGURATION& configuration);

// Reads one comparison file into column `column` of the table: line 1 is a header; data line
// r, cut into words at commas, gives cell (r, column) the class of its second word. A line of
// fewer than two words, or whose second word is blank or NaN (no value), leaves its cell as it
// is; lines beyond the table's rows are ignored with one WARNING. A file that cannot be opened
// stops with a message naming it.
void read_comparison_file(std::string_view file_name, int32_t column, Array2<std::string>& table);

// Node kind 1: the reservoirs (chambers 1 to R); 2: the junctions (R + K + 1 to N). Writes
// the PointZ shapefile output_prefix + "Ind_Results", one point per node at its position.
// With a comparison count n the n comparison files are read into a table of one row per
// non-reservoir node (blank texts where no line gives a class), and each junction carries
// "GrNa_1" to "GrNa_n". Another node kind stops with a message before anything is read.
void export_node_results(const NETWORK_BERNOULLI& network, int32_t node_kind,
                         std::string_view output_prefix,
                         std::optional<int32_t> comparison_count = std::nullopt,
                         const BRINDEL_NETWORK_CONFIGURATION& configuration = {});

}  // namespace nolt
