#pragma once
// The computed domain of a 2D block: the cells and borders that take part in a step.
//
//   computed_nodes    wet (1..nb_wet_nodes) | strip (..end_strip_nodes) | source
//   computed_borders  internal | open strip | inner boundary | outer boundary
//                     | outer sub-borders of multiple borders | multiple borders
//
// Every listed cell and border keeps its position (`list_position`, 0 when not listed), so the
// update moves or drops one in constant time and each segment stays one range of positions.
// The block's operations of the same names (find_computed_nodes_and_borders,
// update_computed_domain, list_multiple_borders, release_replaced_inner_borders,
// activate_nodes_with_sources) run these functions on the block's context, with the drying
// marks and the table's operations that the builders run in turn.

#include <functional>

#include "mesh/nodes/nodes.hpp"

namespace nolt {

class BLOCK_CONTEXT;
class DRYING_MARKS;

// The places of the block's table that the domain builders run, each answered by the block's
// type (the wet-and-dry step lists among them).
struct DOMAIN_OPERATIONS_2D {
  std::function<void()> prepare_step_lists_2d_fv;
  std::function<void()> activate_nodes_with_sources;
  std::function<void()> list_multiple_borders;
  std::function<void()> release_replaced_inner_borders;
};

// Puts an inner border in the lists by the state of its cells: nothing when neither cell is
// wet or both are locked; a border of status 15, between a wet and a dry cell or beside a
// locked cell goes to the borders to test; a border between two wet cells is listed with
// status 1.
void register_border_in_lists(BORDER_FV_2D& border);

// Once the multiple borders are listed: the count of listed multiple borders (what the border
// list holds after the other segments) and the block's computed counts.
void close_computed_segments(BLOCK_CONTEXT& block);

// The computed cells and borders from scratch: step lists emptied, every cell and border
// unlisted, the wet cells, the inner borders between them, the front, the boundaries, the
// source cells and the multiple borders listed segment by segment.
void find_computed_nodes_and_borders(BLOCK_CONTEXT& block, DRYING_MARKS& drying_marks,
                                     const DOMAIN_OPERATIONS_2D& table);
// The computed lists following the wet front after a step.
void update_computed_domain(BLOCK_CONTEXT& block, DRYING_MARKS& drying_marks,
                            const DOMAIN_OPERATIONS_2D& table);
// The multiple borders at the end of the computed borders.
void list_multiple_borders(BLOCK_CONTEXT& block);
// The cells with a source join the computed cells: the zones' discharges of the coming step
// spread at its start (spread_zone_inputs(1), which first evaluates them) and the source cells
// scanned, then spread at its end (spread_zone_inputs(2)) and scanned again. Without a spread
// both scans read the sources as they stand.
void activate_nodes_with_sources(BLOCK_CONTEXT& block,
                                 const std::function<void(int8_t)>& spread_zone_inputs = {});
// The inner borders that gave their place back are freed.
void release_replaced_inner_borders(BLOCK_CONTEXT& block);

}  // namespace nolt
