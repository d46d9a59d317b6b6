#pragma once
// Which cells water may enter along a diagonal. A cell takes water from its diagonal
// neighbours only when it lies inside the frame of the active cells: active, with its four
// edge neighbours active. A cell of the frame (active, next to an inactive cell along an edge)
// is reached along the edges only. The basin links diagonal neighbours by this rule, and the
// DEM correction lets cells drain and depressions spill by the same rule, so that every way
// out the correction gives a depression is a step the routing can take.

#include <cstdint>

namespace nolt {

// Code of the inactive edge neighbours of a cell: 1 west, 2 east, 4 south, 8 north.
inline int8_t edge_border_code(bool west_out, bool east_out, bool south_out, bool north_out) {
  return static_cast<int8_t>((west_out ? 1 : 0) + (east_out ? 2 : 0) + (south_out ? 4 : 0) + (north_out ? 8 : 0));
}

// Whether a cell of the given mask code (0 inactive, positive active) and edge border code
// takes water from its diagonal neighbours.
inline bool takes_diagonal_inflow(int8_t mask, int8_t border_code) { return mask > 0 && border_code == 0; }

}  // namespace nolt
