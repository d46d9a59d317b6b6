#pragma once
// The boundary conditions a 2D block reads from its files: the weak conditions of ".cl" on the
// borders they name, then the strong conditions of ".clf" on their cells; without ".cl", the
// weak conditions of the previous-layout ".par" file.

#include <vector>

#include "fv2d/conditions/condition_files.hpp"

namespace nolt {

class BLOCK_CONTEXT;

// read_boundary_conditions_2d_fv: the weak conditions of ".cl" on their borders, then the
// strong conditions of ".clf" on their cells and in the block's strong-condition list; without
// ".cl", the weak conditions of the previous-layout ".par" file. Log entries go to the block's
// log, echoed on the console when the block is verbose.
void read_boundary_conditions_2d_fv(BLOCK_CONTEXT& block);

// The previous-layout lists on their borders: `on_x_sides` on borders of direction 1, then
// `on_y_sides` on borders of direction 2, each border's condition values prepared whatever the
// code.
void impose_previous_conditions(BLOCK_CONTEXT& block,
                                const std::vector<PreviousCondition>& on_x_sides,
                                const std::vector<PreviousCondition>& on_y_sides);

}  // namespace nolt
