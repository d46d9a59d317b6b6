#pragma once
// Sub-networks: a network cut at its closed isolating valves into parts that are computed
// alone. The build floods the part on each side of every such valve, drops the parts that
// hold neither a plain chamber nor an imposed series, and makes every other part a network of
// its own in `subnetworks`: a second flood copies the part's chambers, links and pumps into it,
// then the copies are connected to each other and to the exchange series they share with the
// whole network.
//
// The visit numbers of the floods live in the elements' unknown numbers (a chamber's and a
// pipe-family link's unknown_number, a pump's discharge_unknown); a closed isolating valve met
// by a flood takes minus the sub-network number and belongs to no part. Each member keeps its
// kind in the copy, at its subnetwork_position in the sub-network's list of that kind (`pipes`,
// `valves`, `regulated_valves`, `weirs`, `river_links`, `pumps`, `regulated_pumps`), with the
// settings of its kind. The floods cross links of every kind: the chambers beyond a weir, a
// river link or a regulated valve belong to the same part.

#include <cstdint>

#include "core/containers/lists.hpp"
#include "network/model/network.hpp"

namespace nolt {

// Finds the sub-networks, replaces `subnetworks` by them when there is one at least and
// fills them; the reconnection runs in every case.
void build_subnetworks(NETWORK_BERNOULLI& network);

// The breadth-first flood of sub-network sub_number from chamber slot `start`: chambers,
// links and pumps numbered in one sequence from 1, tagged with sub_number and counted (plain
// chambers, links of every pipe kind, junctions, pumps, exchange or series positions; the
// valve count is not touched: valves count among the links, regulated pumps among the pumps).
void find_subnetwork_members(NETWORK_BERNOULLI& network, int32_t start, int32_t sub_number,
                             int32_t& n_chambers_of, int32_t& n_links_of, int32_t& n_junctions_of,
                             int32_t& n_pumps_of, int32_t& n_valves_of, int32_t& n_series_of);

// Accepts the flooded part (start appended to subnetwork_starts) when it holds a plain chamber
// or a series; otherwise drops it: a lone junction silently (its start chamber's number
// negated), anything else with "Problème de sous réseau : incalculable sans présence de
// réservoir" (its start chamber's number -9999); sub_number then goes back by one and the
// counters are zeroed.
void check_subnetwork_reservoir(NETWORK_BERNOULLI& network, int32_t start,
                                DYNAMIC_LIST_OF_INTEGER& subnetwork_starts, int32_t& sub_number,
                                int32_t& n_chambers_of, int32_t& n_links_of,
                                int32_t& n_junctions_of, int32_t& n_pumps_of, int32_t& n_valves_of,
                                int32_t& n_series_of);

// The second flood of sub-network s from chamber slot `start`: plain chambers take the
// sub-network's slots from 1, junctions those after its plain chambers, links and pumps the
// next positions of the sub-network's list of their kind, each in visit order, and each is
// copied there.
void copy_elements_to_subnetwork(NETWORK_BERNOULLI& network, int32_t& start, int32_t& s);

// Exchange connection k of chamber slot `chamber`: the network's exchange series that lists
// the chamber for the k-th time is entered into the sub-network's exchange series (the same
// object), unless a series of the same identifier is there already.
void map_subnetwork_exchanges(NETWORK_BERNOULLI& subnetwork, NETWORK_BERNOULLI& network,
                              int32_t chamber, int32_t k);

// Connects every copied link and pump to the copies of its end chambers (a link whose end was
// not copied stays unconnected) and attaches the shared exchange series to the copied chambers.
void reconnect_subnetwork_elements(NETWORK_BERNOULLI& network);

}  // namespace nolt
