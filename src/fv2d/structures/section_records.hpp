#pragma once
// What a control section reads of one border: its discharge over the step and its length.

#include "mesh/nodes/nodes.hpp"

namespace nolt {

// The border's normal discharge (m3/s): its mass flux averaged over the stages of the last step
// when the border accumulates its fluxes (an averaged border), else the mass flux of the last
// stage. The mass flux is the normal unit discharge times the border's length.
double border_section_discharge(const BORDER_FV_2D& border);
// The border's length (its cell side or its own length); 0 when it has none.
double border_section_length(const BORDER_FV_2D& border);

}  // namespace nolt
