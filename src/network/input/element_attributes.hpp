#pragma once
// The element attribute reader of a network import: the named values that the vectors of the
// network vector set carry (zone 1 pipes, 2 pumps, 3 valves, 4 weirs; each vector's element
// number in its tree_index) copied into the elements, each checked against its kind letter
// (D real, I integer, S text), then the per-element files of the folder "Network_Vectors".

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/containers/text_table.hpp"
#include "network/model/network.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

// `inserted_pipes` names the pipes into which the import inserted a pump: the pipe that
// continues after the pump takes the named pipe's attributes and half its length. The three
// folders replace "Network_Vectors" for the files of pipes, pumps and valves (the weirs read
// the valve folder's override). Mode 1 reads the pipes' first values from "PIPE_FIRST_DIS"
// ".pidb"; any other mode gives every pipe's first values its initial discharge.
void read_pipe_attributes(NETWORK_BERNOULLI& network, const ZONES& network_vectors,
                          const DYNAMIC_LIST_OF_CHARACTER* inserted_pipes = nullptr,
                          std::optional<std::string_view> pipe_folder = std::nullopt,
                          std::optional<std::string_view> pump_folder = std::nullopt,
                          std::optional<std::string_view> valve_folder = std::nullopt,
                          std::optional<int32_t> mode = std::nullopt);

// The pipe that continues the named pipe after its inserted pump (the pipe at link position 1
// of the far chamber of the pump at link position 2 of the pipe's downstream chamber);
// nullptr when the structure is not there.
PIPE* find_continuation_pipe(PIPE& pipe);

}  // namespace nolt
