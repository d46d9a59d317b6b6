#pragma once
// Small accessors of the network vector set shared by the simplification steps: the element
// of a branch index, the end records of an element, the trees rebuilt from the elements in
// use, and the tree that holds a vertex.

#include <cstdint>
#include <vector>

#include "vectors/trees/zone_trees.hpp"

namespace nolt {

// The element (vector with values) that a signed branch index names, with its zone and its
// position in the zone; nullptr for a plain-vector branch.
VECTOR_WITH_VALUES* network_element_of_branch(const TREE_ZONES& vectors, int32_t branch,
                                              int32_t& zone, int32_t& position);
// The record of the element's first vertex, or of its last vertex (nullptr for an empty one).
SEGMENT_PTR* branch_end_record(VECTOR& element, bool first_end);
const SEGMENT_PTR* branch_end_record(const VECTOR& element, bool first_end);
// The trees released and built again from the elements in use.
void rebuild_network_trees(TREE_ZONES& vectors);
// The number of the tree one of whose nodes or free ends lies within 1e-5 (plan) of the
// vertex; 1 when none does or no vertex is given.
int32_t tree_holding_vertex(const TREE_ZONES& vectors, const VERTEX* vertex);
// The branches of the first tree in the order of the level walks of the simplifications: for
// each level j from the deepest down to 2, the positions of the level list from the start of
// level j down to the start of level j - 1, both included (the first branch of every inner level
// comes twice, the deepest level gives its first branch only). Empty without trees.
std::vector<int32_t> first_tree_level_walk(const TREE_ZONES& vectors);
// The element at `position` of zone `zone`; nullptr outside the set.
VECTOR_WITH_VALUES* network_element_at(const ZONES& vectors, int32_t zone, int32_t position);

}  // namespace nolt
