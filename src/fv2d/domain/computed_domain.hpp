#pragma once
// The computed domain of a 2D block: the cells and borders that take part in a step.
//
//   computed_nodes    wet (1..nb_wet_nodes) | strip (..end_strip_nodes) | source
//   computed_borders  internal | open strip | inner boundary | outer boundary
//                     | outer sub-borders of multiple borders | multiple borders
//
// Every listed cell and border keeps its position (`list_position`, 0 when not listed), so the
// update moves or drops one in constant time and each segment stays one range of positions.
// The block operations are members of BLOCK_CONTEXT (find_computed_nodes_and_borders,
// update_computed_domain, list_multiple_borders, release_replaced_inner_borders,
// activate_nodes_with_sources); here are the border operation they share.

#include "mesh/nodes/nodes.hpp"

namespace nolt {

class BLOCK_CONTEXT;

// Puts an inner border in the lists by the state of its cells: nothing when neither cell is
// wet or both are locked; a border of status 15, or between a wet and a dry cell, goes to the
// borders to test; a border between two wet cells is listed with status 1.
void register_border_in_lists(BORDER_FV_2D& border);

// Once the multiple borders are listed: the count of listed multiple borders (what the border
// list holds after the other segments) and the block's computed counts.
void close_computed_segments(BLOCK_CONTEXT& block);

}  // namespace nolt
