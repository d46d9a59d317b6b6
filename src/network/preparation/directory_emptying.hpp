#pragma once
// Emptying a network directory before a network is imported into it or written back: the
// files at its top and those directly inside its five sub-folders, never a folder, never a
// file of another folder, and no folder created.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "network/model/network.hpp"

namespace nolt {

// The sub-folders of a network directory, in the order they are handled.
inline constexpr std::array<std::string_view, 5> network_subfolders{
    "Network_Vectors", "Reservoirs", "Extra_data_Junctions", "Rsrv_closed", "Patterns"};

// The files at the top of `directory`, then those of the five sub-folders (the network is not
// read). A directory given without its final separator is taken as if it had one.
void empty_network_directory(NETWORK_BERNOULLI& network, std::string_view directory);
// The files of one sub-folder: 0 when it is missing, empty or every file was deleted, else
// the status of the deletion.
int32_t empty_network_subfolder(std::string_view directory, std::string_view subfolder);
// The five sub-folders of `directory`, or of the network's directory when it is absent.
void empty_network_subfolders(NETWORK_BERNOULLI& network,
                              std::optional<std::string_view> directory = std::nullopt);

}  // namespace nolt
