#pragma once
// The discharge-only initial state of a 2D block.

namespace nolt {

class MESH_2D_FV;

// The unit discharges from the block's ".qxbin" and ".qybin" files (the second read on the
// first's grid), a flat bed at 0 and the depth 1 on every cell inside that grid.
void read_initial_discharge_arrays(MESH_2D_FV& block);

}  // namespace nolt
