#pragma once
// The topography of a macro-cell block tabulated into the cells' and borders' relations. The
// block's operation of the same name runs it on the block's context.

namespace nolt {

class BLOCK_CONTEXT;
class NOLT_REAL_2D;

// Each cell's relation from the fine grid over its rectangle (its bed the lowest level), each
// border's from the strips half a fine cell thick along its side; a side towards an inactive
// neighbour takes the table of the side within.
void tabulate_macro_topography(BLOCK_CONTEXT& block, const NOLT_REAL_2D& array);

}  // namespace nolt
