#pragma once
// Saved configurations of a step-by-step run: every per-step series of the elements works at
// position 1, and at every multiple of the save interval the working state is copied into
// the slot of that configuration (configuration k into position k + 1), the time printed.

#include <optional>

#include "network/model/network.hpp"

namespace nolt {

// Does nothing unless the network steps one step at a time over series of two positions or
// more. k = floor(current time / save interval): a configuration k < used steps beyond the
// last one saved is saved and becomes the last; a k of the used steps only becomes the last.
// Several steps within one interval, or a start before time 0, save each configuration once.
// `save_series` also copies the controlled series' values.
void store_saved_configuration(NETWORK_BERNOULLI& network,
                               std::optional<bool> save_series = std::nullopt);

// The network's aggregates after an accepted step, one console line: the time, the lowest and
// highest piezometric head (without the atmospheric head) with their chambers, the water the
// plain chambers hold and the pumps' discharge summed. Nothing for a network of no chamber.
void print_network_statistics(NETWORK_BERNOULLI& network, bool accepted = true);

}  // namespace nolt
