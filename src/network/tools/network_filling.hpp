#pragma once
// Filling a pipe network from the link table of a tree of polylines: chambers at the branch
// ends, one pipe (or valve) per link with the diameter and material of its polyline, prismatic
// chambers from given volumes and their initial state. Counters passed in and out let several
// trees go into one network.
//
// A range (offset, length) names chambers offset + 1 .. offset + length; on return the two
// integers have exchanged their values.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/containers/array.hpp"
#include "network/model/network.hpp"
#include "network/tools/tree_links.hpp"

namespace nolt {

// Without a range, chambers 1 .. count of the given-mark lists (`chamber_lists` lists 1 and 2:
// end identifier and link per chamber), each on the end of its link whose identifier is its
// own. With a range, the local chambers of the table, whose links are `range_links`, each on
// the end of its link that holds its number (a valve's chambers on the valve's vertex). Every
// chamber gets as many link positions as branches meet at its node (1 at a free end).
void initialise_chambers_from_tree_nodes(const TREE_ZONES& set, NETWORK_BERNOULLI& net,
                                         const std::vector<std::vector<int32_t>>& chamber_lists,
                                         const Array2<int32_t>& links, int32_t& count,
                                         bool leakage, const std::vector<int32_t>& range_links,
                                         int32_t* range_length = nullptr);

// Link l of the table as a pipe (pipe_counter + 1) or, with an end kind -2, a valve
// (valve_counter + 1) of length 0.1 at one vertex; the polyline's end elevations take the
// bottom levels of its chambers. The local chambers (end kind 0, and a valve's two chambers)
// are shifted by chamber_offset; the chambers of a given mark keep their numbers. Diameter in
// millimetres at diameter_position, material name at material_position (roughness of its first
// entry among the names, else roughness(1)).
void create_link_from_table(const TREE_ZONES& set, NETWORK_BERNOULLI& net,
                            const Array2<int32_t>& links, int32_t l, int32_t diameter_position,
                            int32_t material_position, const std::vector<std::string>& materials,
                            const std::vector<double>& roughness, int32_t chamber_offset,
                            int32_t& pipe_counter, int32_t& valve_counter,
                            std::optional<std::string> valve_type = std::nullopt,
                            std::optional<double> gate_width = std::nullopt,
                            std::optional<double> gate_height = std::nullopt,
                            std::optional<double> initial_discharge = std::nullopt,
                            std::optional<double> singular_loss = std::nullopt);

// Chamber i = 1 .. count becomes a prism of volume V = volumes(positions(i)): height
// min(V / 10, 5) m, area V / height.
void set_chamber_geometry_from_volumes(NETWORK_BERNOULLI& net, const std::vector<int32_t>& positions,
                                       const Array1<double>* volumes, int32_t count);

// Each chamber (1 .. count, or a range) loaded with the initial water depth.
void load_initial_state_of_chambers(NETWORK_BERNOULLI& net, int32_t& count, double depth,
                                    int32_t* range_length = nullptr);

}  // namespace nolt
