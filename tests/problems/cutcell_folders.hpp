#pragma once
// The pieces of the cut-cell folders of the channel and basin cases: their keys, their
// polygons and the water their computed cells hold.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "../simulation_folder.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt::problems {

// The keys of the cut-cell folders: two stages, results never due, cut sides from the vector
// file with open lengths, small cells below 0.3 of a cell merged into a neighbour or not.
inline std::vector<KEY> cut_cell_keys(bool merging) {
  return {{"Time", "Maximum iteration", 10000000, true},
          {"Time", "Maximum time", 1e9, false},
          {"Results", "Write type", 2, true},
          {"Results", "Write frequency", 1e9, false},
          {"Temporal scheme", "RK model", 2, true},
          {"Cutcell Method", "Cutcell border", 1, true},
          {"Cutcell Method", "Cutcell node", 0, true},
          {"Cutcell Method", "Minimum porosity", 0.3, false},
          {"Cutcell Method", "Minimum conveyance porosity", 0.1, false},
          {"Cutcell Method", "Fusion des mailles en cutcell", merging ? 1.0 : 0.0, true},
          {"Numerical Sheme", "Impervious treatment", 1.0, false}};
}

using POLYGON_POINTS = std::vector<std::array<double, 2>>;

// "cutcell.vec" of one zone of closed polygons: the domain's outline first (counter-clockwise),
// the obstacles after it (clockwise).
inline void write_cutcell_polygons(const std::string& dir,
                                   const std::vector<POLYGON_POINTS>& polygons) {
  ZONES vectors;
  auto* zone = new ZONE;
  vectors.zones.add_zone_to_list(zone);
  for (const POLYGON_POINTS& points : polygons) {
    auto* v = new VECTOR;
    for (const auto& [x, y] : points) v->add_point_to_vector(x, y);
    v->add_point_to_vector(points[0][0], points[0][1]);
    v->closed = true;
    zone->vectors.add_vector_to_list(v);
  }
  vectors.write_zones_file(dir + "cutcell.vec");
}

// The water of the computed cells that `take` takes (their area, with the shares of the cells
// merged into them, times their depth).
inline double cells_volume(BLOCKS_2D_FV_PW& block,
                           const std::function<bool(const NODE_2D_PURE_WATER&)>& take) {
  double v = 0.0;
  for (int32_t k = 1; k <= block.node_count; ++k) {
    const NODE_2D_PURE_WATER& n = *block.node_array(k);
    if (n.used && take(n)) v += n.area() * n.values().previous(2);
  }
  return v;
}

}  // namespace nolt::problems
