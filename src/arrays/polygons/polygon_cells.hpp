#pragma once
// Helpers shared by the polygon operations of the gridded arrays.

#include "arrays/family/nolt_array.hpp"
#include "core/grid/grid_header.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

// The fractional pass of find_cells_in_vector_real_2d: after the plain fill (a cell holds w
// when its centre is inside, 0 otherwise) every cell that the polygon's outline crosses takes
// the area of the cell lying inside the polygon, on the working header `grid` (the array's
// own, moved by the shift), w being the array's cell area.
void add_covered_areas(NOLT_REAL_2D& array, const VECTOR& polygon, const HEADER_NOLT_ARRAY& grid,
                       float w);

}  // namespace nolt
