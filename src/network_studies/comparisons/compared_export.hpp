#pragma once
// Export of compared networks as point shapefiles: every chamber of each network becomes a
// PointZ point carrying the two group values that the classification study wrote for it.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/params/generic_parameters.hpp"

namespace nolt {

// The groups file name of the study: "Graphs_Groups" (or "Graphs_GroupsMain_" and the main
// network with comparison code 1), "_" and |id| for every identifier, ".txt".
std::string compared_groups_file_name(int32_t comparison_code, int32_t main_network,
                                      const std::vector<int32_t>& identifiers);

// The records of a groups file, two texts each (blanks or a comma between them), as many as
// the network has chambers. A file that cannot be opened, or holds fewer records, stops with a
// message; records beyond the chambers are ignored with one WARNING.
std::vector<std::pair<std::string, std::string>> read_compared_groups_file(const std::string& file,
                                                                           int32_t chamber_count);

// Study of groups "Export_net" and "Graphics": for each of the "Number of export networks"
// networks ("ID of network n" i, -1 when absent; a non-positive one names the folder
// "Suffix name network" + |id|, a positive one a network type), the groups file of its folder
// attached to its chambers as "Diff_H" and "Diff_STD" (and, for the first network, the
// "Special attribute column" with value "0" unless it is "X"), written as the PointZ shapefile
// "Exp_Shape_" code "_" id "_" N ["_SpecAttr"] in that folder.
void export_compared_networks_shapefiles(DYNAMIC_LIST_OF_GROUP& parameters);

}  // namespace nolt
