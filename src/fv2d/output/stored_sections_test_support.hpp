#pragma once
// The section vector files of the control-section tests: one zone holding open polylines.

#include <array>
#include <string>
#include <vector>

#include "vectors/model/vector_model.hpp"

namespace nolt::stored_sections_test {

using POLYLINE = std::vector<std::array<double, 2>>;

// The vector file `file` of one zone holding the polylines, in order.
inline void write_sections(const std::string& file, const std::vector<POLYLINE>& polylines) {
  ZONES set;
  auto* zone = new ZONE;
  set.zones.add_zone_to_list(zone);
  for (const POLYLINE& p : polylines) {
    auto* v = new VECTOR;
    for (const auto& [x, y] : p) v->add_point_to_vector(x, y);
    zone->vectors.add_vector_to_list(v);
  }
  set.write_zones_file(file);
}

}  // namespace nolt::stored_sections_test
