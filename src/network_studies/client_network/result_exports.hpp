#pragma once
// The stored results of a computed network as plain text: time means per element, and the
// full series of pipe velocities and chamber heads.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "network/model/network.hpp"

namespace nolt {

// Pipe means file: "Pipes", the pipe count, then per pipe "mean |Q|,mean |Q| / A". Node means
// file: "Reservoirs", their count and mean volumes, then "Junctions", the count of the other
// chambers and their mean pressure heads H - z - air pressure head. Means run over the
// used_step_count stored steps (0 without steps). Header words are 255-character fields.
void export_network_mean_results(const NETWORK_BERNOULLI& network,
                                 std::string_view pipe_means_file,
                                 std::string_view node_means_file);

// The pipe names a selection file holds: its first line announces a count, the following lines
// hold one name each (trailing blanks dropped). A file shorter than its announcement gives the
// names it holds and prints one WARNING line; an empty file selects nothing. A file that cannot
// be opened stops with a message naming it.
std::vector<std::string> read_pipe_selection_file(std::string_view selection_file);

// Velocity file: the pipe count, the total pipe volume, then step by step the signed velocity
// of every selected pipe in array order. Head file: the chamber count, then step by step the
// head of every chamber. Without a selection file every pipe is selected. The pipe names
// file, when given, lists the count and every pipe's name as a 255-character field.
void export_network_time_series(const NETWORK_BERNOULLI& network, std::string_view velocity_file,
                                std::string_view head_file,
                                std::optional<std::string_view> selection_file = std::nullopt,
                                std::optional<std::string_view> pipe_names_file = std::nullopt);

}  // namespace nolt
