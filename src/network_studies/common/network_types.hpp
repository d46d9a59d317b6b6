#pragma once
// The table of network variants: a network-type code selects the folder name of one variant
// of the client network.

#include <cstdint>
#include <string>

namespace nolt {

// Writes the folder name of the variant `code` into `folder_name`; a code without entry
// leaves it unchanged.
void get_network_folder_name(std::string& folder_name, int32_t code);

}  // namespace nolt
