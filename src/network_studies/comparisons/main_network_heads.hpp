#pragma once
// Comparison of the head values that Monte Carlo runs stored for submitted networks with those
// of a main network, chamber by chamber through the chamber names, handed to the grouped
// error-bound tables of each submitted network.

#include <cstdint>
#include <string>
#include <vector>

#include "core/params/generic_parameters.hpp"

namespace nolt {

// The head value file of a network folder: "Head_Value", the main identifier, the variant code
// and the number of simulations (each cut to 10 characters), joined by "_", then ".txt".
std::string head_value_file_name(std::string_view folder, int32_t main_identifier, int32_t variant,
                                 int32_t simulations);

// The first `chamber_count` records of two reals of a head value file, in two lists. A file
// that cannot be opened, holds fewer records or a value that is not a real stops with a message
// naming the file.
void read_head_value_file(const std::string& file, int32_t chamber_count,
                          std::vector<double>& first, std::vector<double>& second);

// Study of group "General": "Main network" (4), "Number of simulations" (100), "Unique pattern
// redistributed by node" (0), "Suffix name network" ("X") and the submitted networks. The main
// network is the network type "Main network"; the file names carry the submitted identifier at
// position "Main network". For every submitted network, D1 and D2 are the absolute differences
// of its two values against those of the first main chamber of the same name (0 without one),
// handed to write_group_error_bounds with the network's folder. A "Main network" outside the
// submitted list, a type without folder, a non-positive identifier with suffix "X" or a head
// value file shorter than the chamber count stop with a message naming the key and its value.
void compare_head_values_with_main_network(DYNAMIC_LIST_OF_GROUP& parameters);

}  // namespace nolt
