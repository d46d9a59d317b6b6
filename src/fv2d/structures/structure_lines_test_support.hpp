#pragma once
// The line files of the mobile dams and tunnels for the tests that write them.

#include <filesystem>
#include <utility>
#include <vector>

#include "vectors/model/vector_model.hpp"

namespace nolt::test {

// A vector file of one zone per entry, each holding its lines (closed when they end where they
// start).
inline void write_line_zones(
    const std::filesystem::path& file,
    const std::vector<std::vector<std::vector<std::pair<double, double>>>>& zones) {
  ZONES set;
  for (const auto& lines : zones) {
    auto* zone = new ZONE;
    set.zones.add_zone_to_list(zone);
    for (const auto& line : lines) {
      auto* v = new VECTOR;
      for (const auto& [x, y] : line) v->add_point_to_vector(x, y);
      v->closed = line.front() == line.back();
      zone->vectors.add_vector_to_list(v);
    }
  }
  set.write_zones_file(file.string());
}

}  // namespace nolt::test
