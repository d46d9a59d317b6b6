#pragma once
// Consumption meters exported by another network tool as a point shapefile, attached to the
// nearest non-reservoir node of a network and counted there per client group: the groups
// become the node's exchange names and the counts its exchange coefficients.

#include <span>
#include <string>
#include <string_view>

#include "network/model/network.hpp"

namespace nolt {

// Search radius of a meter's node, in the unit of the node coordinates.
inline constexpr double meter_search_radius = 10000.0;
// Placeholder of the first exchange name of a node that has no client group yet.
inline constexpr std::string_view no_client_group = "X";

// The surface class of a building: 1 below 50, 2 below 100, ... 5 below 250, 6 from 250 up
// (an empty surface, read as -99999, is class 1).
int32_t surface_class(double surface);

// Reads the meters of `meter_file` (path without extension), with their attributes when
// `read_attributes`. Every node's allocated exchange coefficients are reset to 0; when the
// first meter carries a "Name_Gr" value every node's first exchange name becomes "X". Each
// meter within the radius of a non-reservoir node then counts there: without attributes (or
// without "Name_Gr") 1 on the node's first coefficient; otherwise its group is dropped when
// skipped, becomes "Other" unless kept, takes "_" and its surface class ("Surface") when
// classed (a dBASE numeric field of asterisks, the form of a field left empty, is an empty
// surface), and adds 1 to every exchange of that name, or takes the placeholder "X", or is
// appended with coefficient 1. A node without an exchange name or a coefficient is given one
// entry before it is written.
void assign_meters_to_junctions(NETWORK_BERNOULLI& network, std::string_view meter_file,
                                bool read_attributes, std::span<const std::string> kept_groups,
                                std::span<const std::string> classed_groups,
                                std::span<const std::string> skipped_groups);

}  // namespace nolt
