#pragma once
// The border services every step kernel shares: derivatives across borders and the stage
// averages of listed borders.

#include "mesh/lists/mesh_lists.hpp"
#include "mesh/nodes/nodes.hpp"

namespace nolt {

// The derivatives across a border into its record, by the record's mode (its kind): 1 the
// gradients of unknowns 1 to 4, 3 also of both velocities, 4 also of k, epsilon, the
// velocities and k h, epsilon h, 5 of unknown 5, 6 of unknown 5 and of its ratio to the depth,
// 11 the gradients of unknowns 1 to 4 of the previous values; stage values otherwise.
void compute_border_derivatives(DERIVATIVES_BORDER& record);
// Adds w times the fluxes and/or the border values of every listed border that takes part
// in the computation to its accumulators, by its averaging mode.
void average_listed_border_values(DYNAMIC_LIST_OF_AVERAGE_BORDERS_2D_FV& list, double w);
// The accumulations of one averaged border: flux accumulator(i) += w fluxes(i) over its
// fluxes, value accumulator(k) += w (chosen value of unknown k) over its unknowns.
void add_scaled_border_fluxes(BORDER_FV_2D& border, double w);
void add_scaled_border_values(BORDER_FV_2D& border, double w);
// The accumulations of averaging modes 4 (the first) and 5 (both), for border classes that
// average on their own: nothing for the borders of a 2D block.
void border_empty_hook_14(BORDER_FV_2D& border, double w);
void border_empty_hook_15(BORDER_FV_2D& border, double w);

}  // namespace nolt
