#pragma once
// A network written back as a network directory that the import reads: the vector file
// "Network_Vectors.vecz" (zone 1 pipes, 2 pumps, 3 valves, 4 weirs; each element a polyline
// from its first to its second chamber) with its attribute files in "Network_Vectors", the
// reservoirs ("Reservoirs.vecr") and junctions ("Extra_data_Junctions.jun"), the parameter
// file as the network read it, and the exchange and saved patterns as groups of "Patterns".

#include <cstdint>
#include <string_view>

#include "network/model/network.hpp"

namespace nolt {

// `folder` ends with a separator or gets one. Option 1 first empties the five sub-folders of
// `folder`; create_subfolders makes the folder and its five sub-folders when missing. Every
// file is written whole through a temporary file.
void export_pipe_network(NETWORK_BERNOULLI& network, std::string_view folder, int32_t option = 0,
                         bool create_subfolders = false);

}  // namespace nolt
