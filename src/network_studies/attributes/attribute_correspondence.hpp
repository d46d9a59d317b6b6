#pragma once
// The points of a point shapefile (the attribute points: the nodes of another network, meter
// positions, ...) tied to the chambers of a network, and the two tables of the result: the
// attribute correspondence, one line per attribute point with its chamber's name or -1, and
// the node correspondence, one line "chamber,value" per tied point, as the node
// correspondence reader takes it.
//
// The network's points are its chambers' positions, then per pipe its interior vertices (each
// numbered by the nearer end chamber, the second one on a tie) or, for a pipe of two vertices,
// the midpoint of its end chambers (numbered by the first). An attribute point is compared only
// with the network points of its quadtree cell (side: the cut distance) and ties to the first
// nearest one strictly closer than the maximum distance.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/numerics/quadtree.hpp"
#include "core/vertex/vertex.hpp"
#include "network/model/network.hpp"

namespace nolt {

// The network point set: points(1..NP) and the chamber number (position in the network's
// chamber list) of each.
void build_network_point_set(const NETWORK_BERNOULLI& network, Array1<VERTEX>& points,
                             Array1<int32_t>& chamber_numbers);

// Reads the attribute file (a point shapefile, given without extension) and matches every
// point: status 0 not tied, 1 tied, 2 tied closer than 1e-6; distances (100000 when not
// tied), tied points (positions in the network point set, -1 when not tied) and values (the
// point's value of the attribute `attribute_name`, "X" when not tied or without that column).
void match_points_to_network(Array1<VERTEX>& network_points, Array1<VERTEX>& attribute_points,
                             std::string_view attribute_file, double cut_distance,
                             std::string_view attribute_name, double maximum_distance,
                             Array1<int32_t>& status, Array1<std::string>& values,
                             Array1<double>& distances, Array1<int32_t>& tied_points,
                             QUADTREE& quadtree);

// The file names of the default exit: the network folder name directly followed by
// "Attr_Correspondance.txt" and by "Node_Correspondance.txt".
std::string attribute_correspondence_file_name(std::string_view network_folder);

// Imports the network of the type code and writes the two tables. With an exit file other than
// "X", the attribute correspondence goes to that path (whose folder must exist, else the study
// stops) and the node correspondence keeps its default name, where its readers look. A code
// without network folder stops, the stop ending with " (origin)" when the caller names where
// the code came from (its key and study file).
void find_attribute_correspondence(int32_t network_code, std::string_view attribute_file,
                                   double cut_distance, double maximum_distance,
                                   std::string_view exit_file, std::string_view attribute_name,
                                   std::string_view origin = {});

}  // namespace nolt
