#pragma once
// The client counts of a network written onto the other tool's point shapefile of nodes.

#include <string_view>

#include "network/model/network.hpp"

namespace nolt {

// Search radius of a point's node and the distance below which they match.
inline constexpr double client_count_search_radius = 10000.0;
inline constexpr double client_count_match_tolerance = 1.0;

// Reads the points of `point_file` (path without extension) with their attributes and gives
// each one more value "Nb_Clients": the first exchange coefficient of the non-reservoir node
// lying within 1 of the point (written by double_to_text, with a "0" before it below 10), or
// "0" when none does. The points go out, with all their values, as the PointZ shapefile
// point_file + "_export".
void export_node_client_counts(const NETWORK_BERNOULLI& network, std::string_view point_file);

}  // namespace nolt
