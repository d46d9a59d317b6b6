#pragma once
// Switching off the pipes of a network vector set that serve no client: dead ends at a
// junction without meters, and whole parts that hang on one pipe and hold neither a meter nor a
// reservoir. A vertex's meter count is its `mark`, an end's point kind `second_number` of its
// end record (1 reservoir, 2 junction). The elements switched off are listed in "Unused_M.I"
// of the network directory; a later call replays that list instead of evaluating again.

#include <string_view>

#include "vectors/trees/zone_trees.hpp"

namespace nolt {

// Evaluates (or replays) and codes "Activ" of zone 1: "0" in use, "2" switched off. A part
// that would cut off a reservoir end is kept with a WARNING naming its pipe.
void switch_off_clientless_pipes(TREE_ZONES& zones, std::string_view directory);

// The import's client evaluation of the meters: the pipes that serve no client are switched off
// and listed as above.
void export_client_evaluation_trees(TREE_ZONES& zones, std::string_view directory);

}  // namespace nolt
