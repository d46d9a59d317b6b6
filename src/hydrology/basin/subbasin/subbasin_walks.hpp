#pragma once
// What the sub-basin procedures share on the node graph: the cardinal neighbours a node's
// dispersed flow reaches, and the walk down the river of the current sub-basin.

#include "hydrology/basin/nodes/basin_nodes.hpp"

namespace nolt {

// The neighbour that the x share of the flow reaches (east for a positive share, west for a
// negative one), null for no share; y_receiver likewise with north and south.
inline NODE_FD* x_receiver(const NODE_2D_FD_BASIN& b) {
  const double c = b.values(3);
  return c > 0.0 ? b.east : (c < 0.0 ? b.west : nullptr);
}
inline NODE_FD* y_receiver(const NODE_2D_FD_BASIN& b) {
  const double c = b.values(4);
  return c > 0.0 ? b.north : (c < 0.0 ? b.south : nullptr);
}

// A river cell of the current sub-basin (codes(1) 2 to 9).
inline bool is_river_cell(const NODE_2D_FD_BASIN* b) {
  return b != nullptr && b->int_values(1) > 1 && b->int_values(1) < 10;
}

// The river cell below r inside the sub-basin, null past the outlet. The walks stop there
// whatever lies below the outlet: a receiving cell (code 10), a cell the outlet reaches
// diagonally (code 0) or the basin's edge.
inline NODE_2D_FD_BASIN* river_below(const NODE_2D_FD_BASIN& r) {
  return is_river_cell(r.downstream) ? r.downstream.get() : nullptr;
}

}  // namespace nolt
