#pragma once
// The check of a network before it is solved, by the time loop or by the optimiser: every
// junction must be tied through its links (pipes, valves, weirs, river links, pumps) to a
// chamber whose head is known, a reservoir (the plain and the closed chambers) or a chamber of
// imposed head. A junction without a link, or a group of junctions linked only to one another,
// has no head that its equations determine: the Newton system is singular there, and the
// optimiser takes any head within its bounds and reports success while the group's demands
// are taken from nowhere.

#include "network/model/network.hpp"

namespace nolt {

// Stops naming the junctions of the first such group (a junction without a link to another
// chamber alone), their chamber slots and the network directory when the network has one;
// nothing otherwise.
void check_network_heads_determined(const NETWORK_BERNOULLI& network);

}  // namespace nolt
