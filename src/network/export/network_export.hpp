#pragma once
// A network written back as a network directory that the import reads: the vector file
// "Network_Vectors.vecz" (zone 1 pipes, 2 pumps, 3 valves, 4 weirs; each element a polyline
// from its first to its second chamber) with its attribute files in "Network_Vectors", the
// reservoirs ("Reservoirs.vecr") and junctions ("Extra_data_Junctions.jun"), the parameter
// file as the network read it, and the exchange and saved patterns as groups of "Patterns"
// (with the tables bound to the exchange slots that are none of them, numbered by their slot).

#include <cstdint>
#include <string_view>

#include "network/model/network.hpp"

namespace nolt {

// `folder` ends with a separator or gets one. Option 1 first empties the five sub-folders of
// `folder`; create_subfolders makes the folder and its five sub-folders when missing. Every
// file is written whole through a temporary file.
void export_pipe_network(NETWORK_BERNOULLI& network, std::string_view folder, int32_t option = 0,
                         bool create_subfolders = false);

// The attribute file of `code` for the chambers of `kind` (1 reservoirs, 2 junctions, 3 closed
// reservoirs) in the network's attribute folder (network_attribute_folder). Code 23 writes
// "AsgRsrv.I", the chambers' assigned reservoirs; a code without an attribute file, or a file
// that cannot be written, prints a WARNING and writes nothing.
void write_reservoir_files(const NETWORK_BERNOULLI& network, int32_t code, int32_t kind);

}  // namespace nolt
