#pragma once
// Passes over the elements of a network: the kind of every link position of every chamber,
// the network-wide friction, inertia and leakage settings handed to the links and chambers,
// and the closure code of a valve as its "Closed_valve" attribute holds it.

#include <string>

#include "network/model/network.hpp"

namespace nolt {

// Link position k of a chamber: link_kind 1 when it holds a pipe or valve, 2 when it holds a
// pump; any other position keeps its kind.
void flag_chamber_link_kinds(NETWORK_BERNOULLI& network);
// Pipes take the network's "Roughness Law", valves its "Roughness Law Valves"; with "Effect of
// Inertia" 0 both lose their inertia term; with "Presence of leakages" 1 every chamber leaks.
void apply_network_settings_to_elements(NETWORK_BERNOULLI& network);
// "C" closed or "O" open, then "C" closing, "O" opening or "F" fixed, then the manoeuvre value.
void format_valve_closure_code(const VALVE& valve, std::string& code);

}  // namespace nolt
