#pragma once
// The minute-step copy of an hourly client network: every series held per minute, the demand
// patterns read linearly between the hours, a random relative demand variation for every
// minute of every node but the three reservoirs, one solve per minute, and the total client
// demand of every minute.

#include <string_view>

#include "network/model/network.hpp"

namespace nolt {

// Imports the hourly network of `directory` (writing the node shapefiles "Nodes_Network" and
// "Nodes_Network_rsv") and builds its minute network from it.
void build_minute_network_with_total_demand(std::string_view directory);

// The minute network of an hourly source of H steps: n = 60 H + 1 steps of 60 s; pattern row
// r holds the time (r - 1) 60 and the hourly values read linearly at r 60 s (beyond the last
// row of a table its last value holds); pipes, valves and nodes hold their hourly values over
// each hour (step t takes hour min(H, floor(60 t / 3600) + 1)); each step of every node but
// "Orlhain", "Brindel" and "Vossdal" takes the variation -0.1 u2 when a first draw u1 of the
// process-wide minimal standard generator is at least 0.5, else +0.1 u2, u2 a second draw.
// The minute network is solved one step at a time and its chamber states carried over; then
// "Total_demand.txt" (the node count minus 3, then the total client demand of each step) and
// the network folder "Export_Brindel/" are written in the working folder. The problem list of
// the process is emptied first and afterwards holds one entry, which refers to no problem once
// the minute network is gone. A source without a step or a node, or whose histories or
// patterns hold fewer than H steps or two columns, stops with a message before anything is
// written.
void build_minute_network_from_hourly(NETWORK_BERNOULLI& source);

// The minute network of the source before its solve: elements, patterns, variations (drawn
// here) and per-step series as build_minute_network_from_hourly describes them.
void set_up_minute_network(NETWORK_BERNOULLI& target, const NETWORK_BERNOULLI& source);

}  // namespace nolt
