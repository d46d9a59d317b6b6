#pragma once
// The "cutcell.vec" of a case: one zone of closed polygons, each given by its corners (the
// first corner is repeated to close it). A counter-clockwise polygon holds water, a clockwise
// one is an obstacle.

#include <array>
#include <string>
#include <vector>

#include "vectors/model/vector_model.hpp"

namespace nolt::problems {

using POLYGON_CORNERS = std::vector<std::array<double, 2>>;

inline void write_cutcell_polygons(const std::string& file,
                                   const std::vector<POLYGON_CORNERS>& polygons) {
  ZONES vectors;
  auto* zone = new ZONE;
  vectors.zones.add_zone_to_list(zone);
  for (const POLYGON_CORNERS& points : polygons) {
    auto* v = new VECTOR;
    for (const auto& [x, y] : points) v->add_point_to_vector(x, y);
    v->add_point_to_vector(points[0][0], points[0][1]);
    v->closed = true;
    zone->vectors.add_vector_to_list(v);
  }
  vectors.write_zones_file(file);
}

}  // namespace nolt::problems
