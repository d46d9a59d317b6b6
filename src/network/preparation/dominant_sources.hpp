#pragma once
// The dominant supplying source of every chamber at every used step, from the stored
// discharges: the shares of the sources are carried downstream by complete mixing (the share
// of a source in a chamber's outflow is the discharge-weighted mean of its shares in the
// inflows), and each chamber takes the source of largest share (the first listed on a tie).
//
// Links are numbered pipe i as i, valve i as P + i, pump i as P + V + i (P pipes, V valves).
// In supply_source, the i-th source holds -(offset + i) at every step, a decided chamber the
// position of its source chamber, and a chamber no source reaches (or whose inflows never all
// become known, as in a loop of flows) 0. A source position that is no chamber of the network
// stops before anything is changed.

#include <cstdint>
#include <optional>

#include "core/containers/lists.hpp"
#include "core/containers/sets.hpp"
#include "network/model/network.hpp"

namespace nolt {

void trace_dominant_sources(NETWORK_BERNOULLI& network, const DYNAMIC_LIST_OF_INTEGER& sources,
                            std::optional<int32_t> offset = std::nullopt);

// Member c lists the links of chamber c's slots in slot order: +k where the chamber is the
// link's downstream end (link_sign 0 or more), -k where it is its upstream end, k the link's
// link_number. Slots without a link, and links numbered 0 or less, are left out.
void build_chamber_link_lists(const NETWORK_BERNOULLI& network, DYNAMIC_SET_OF_INTEGERS& lists);

// The chamber at one end of signed link k (not 0): the upstream chamber for k < 0, the
// downstream one for k > 0. Called with the negated entry of a chamber's list, the chamber at
// the other end of that link.
int32_t chamber_at_link_end(const NETWORK_BERNOULLI& network, int32_t k);

}  // namespace nolt
