#pragma once
// The initial state of a 2D block once its data files are read: the filter of the dry cells
// and the discharge-only state. The block's operations of the same names run these on the
// block's context.

#include "fv2d/transfer/transfer_operations.hpp"

namespace nolt {

class BLOCK_CONTEXT;

// Every cell dry at its previous level loses that level's values but the bed.
void filter_initial_conditions(BLOCK_CONTEXT& block);
// The unit discharges from the block's ".qxbin" and ".qybin" files (the second read on the
// first's grid), a flat bed at 0 and the depth 1 on every cell inside that grid, each put
// into the cells by the block's transfer.
void read_initial_discharge_arrays(BLOCK_CONTEXT& block,
                                   const ARRAY_TRANSFER_2D& put_array_values_into_nodes);

}  // namespace nolt
