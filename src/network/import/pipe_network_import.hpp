#pragma once
// The network import: a network directory turned into an initialised network object in one
// call. Options, vector file with its attributes, reservoirs and junctions, element names,
// the network object built from them and the parameter file, the element attributes and the
// per-element files, then the link sides of every chamber.

#include <optional>
#include <string>
#include <string_view>

#include "core/containers/lists.hpp"
#include "core/params/generic_parameters.hpp"
#include "network/import/import_simplification.hpp"
#include "network/model/network.hpp"

namespace nolt {

// `directory` is replaced by its cleaned form. Options come from `options` when given, else
// from `options_file` when that file exists, else their presets. A missing vector file (or
// elements not connected) prints its message and returns with only the directory set. The
// options select the preparation steps (meters, clientless pipes, merging, the diameter and
// demand simplifications, with their lists from `simplification_lists`, the spatial
// simplification and the meter groups once the network object is built, and the exports the
// lists name, whose node export name is then extended by "_rsv").
void import_pipe_network(NETWORK_BERNOULLI& network, std::string& directory,
                         std::optional<std::string_view> options_file = std::nullopt,
                         DYNAMIC_LIST_OF_GROUP* options = nullptr,
                         std::optional<bool> create_directories = std::nullopt,
                         std::optional<std::string_view> special_names_file = std::nullopt,
                         const DYNAMIC_LIST_OF_INTEGER* special_indices = nullptr,
                         IMPORT_SIMPLIFICATION_LISTS* simplification_lists = nullptr);

// The five sub-folders of a network directory ("Network_Vectors", "Patterns", "Reservoirs",
// "Extra_data_Junctions", "Rsrv_closed"), each made where it is missing.
void create_network_directories(NETWORK_BERNOULLI& network, std::string_view directory);

// The message of an import whose vector file is missing or whose elements are not connected.
inline constexpr std::string_view missing_vector_file_message =
    "Fichier de vecteurs(pipes/pompes/valves) est absent, veuillez vérifier son extension ou "
    "son emplacement";

}  // namespace nolt
