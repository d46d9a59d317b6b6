#pragma once
// Pipe materials and roughness from the pipes that another network tool exports as a
// polyline shapefile with their "MATERIAL" attribute: each polyline, drawn from one end of a
// network pipe to the other, gives its material to the pipes that join its two end nodes.

#include <string_view>

#include "network/model/network.hpp"

namespace nolt {

// Search radius of the node at a polyline's first vertex, and the distance below which a
// node and a pipe end match (both in the unit of the coordinates).
inline constexpr double pipe_search_radius = 10000000.0;
inline constexpr double pipe_match_tolerance = 1.0;
inline constexpr std::string_view default_pipe_material = "GG";

// The roughness the material gives a pipe ("GG", "GGG" 0.00015; "PVC", "PE-HD" 0.000015; "AZ"
// 0.0015), or -1 for a material outside the table (blank-padded comparison, case counts).
double material_roughness(std::string_view material);

// Reads the polylines of `pipe_file` (path without extension) with their attributes. When the
// first polyline carries "MATERIAL": for each polyline in order, the node at its first vertex
// (the reservoir when strictly nearer than the other nodes, within 1; else the nearest other
// node within 1) gives the polyline's material to every pipe of its link list that has an end
// point within 1 of the polyline's last vertex (later polylines win; a polyline whose
// material field is blank gives none and leaves those pipes as they are). Then pipes of material
// "X" take "GG", and with `set_roughness` every pipe of a tabled material its roughness.
// Only the pipes of the network's pipe array are matched; valves, pumps and the other links
// of a node's list are passed over.
void assign_pipe_materials(NETWORK_BERNOULLI& network, std::string_view pipe_file,
                           bool set_roughness);

}  // namespace nolt
