#pragma once
// The common entry of the studies on pressurised water networks: one study parameter file,
// read once, whose group "General" key "Type of application" chooses the study. The studies
// read their own keys from the same group list.

#include <cstdint>
#include <functional>
#include <string_view>

#include "core/params/generic_parameters.hpp"

namespace nolt {

using NETWORK_STUDY = std::function<void(DYNAMIC_LIST_OF_GROUP& parameters)>;

// The study started by `code`; empty for 0 and 10, which the dispatcher starts itself, and for
// a code that names no study (known_network_study_code tells the two apart).
NETWORK_STUDY network_study_of_code(int32_t code);
bool known_network_study_code(int32_t code);

// Reads the file and starts the study of its code. A missing file stops with "Missing file : "
// and its name, a code without study a WARNING line. Code 0 needs "New param file" and code 10
// "Type of network" (a stop names the file, the group and the key). Code 10 imports the network of
// that type and, unless "Name exported network" is "X", writes its pipes as a polyline
// shapefile named by the network's folder and the export name.
void run_network_study(std::string_view file_name);

// The network export of code 10 with the folder of the network and the export name.
void export_network_of_study(std::string_view folder, std::string_view export_name);

}  // namespace nolt
