#pragma once
// How the comparison studies name the network folders they open: a network-type code through
// the table of network variants, or a suffix followed by the magnitude of an identifier.

#include <cstdint>
#include <string>
#include <string_view>

#include "network/chambers/chamber.hpp"

namespace nolt {

// The folder of network type `code`; a code without folder stops with a message naming the
// key that gave it and its value.
std::string network_folder_of_type(int32_t code, std::string_view key);

// The suffix directly followed by the magnitude of `id` ("Net_" and -3 give "Net_3").
std::string suffixed_network_name(std::string_view suffix, int32_t id);

// A chamber's client total: the sum of its exchange coefficients, 0 when it has none.
double chamber_client_total(const CHAMBER& chamber);

}  // namespace nolt
