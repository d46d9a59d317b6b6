#pragma once
// The water that enters and leaves a 2D block during a stage: through the outer borders of its
// computed list, and from the sources of its computed cells.

namespace nolt {

class BLOCK_CONTEXT;

// Adds the stage's share (its Runge-Kutta weight times the time step) of the discharges of the
// computed outer borders, and of the sources of the computed cells when the block counts them,
// to block.volume_flows; nothing while the block counts nothing. Called on the driving thread
// after each stage, before the inputs of the next stage are put into the sources.
void add_stage_volumes_2d(BLOCK_CONTEXT& block);

}  // namespace nolt
