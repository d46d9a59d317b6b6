#pragma once
// Helpers of the sub-basin tests: basins routed by their DEM or by a map of directions.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hydrology/basin/basin_test_support.hpp"

namespace nolt::test {

inline std::string read_text(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Directions, slopes, elevation order and drained areas of a meshed basin (D8 routing).
inline void route_by_dem(DRAINAGE_BASIN& basin) {
  for (int32_t p = 1; p <= basin.basin_node_count(); ++p) basin.node(p).link_node_to_mesh();
  for (int32_t p = 1; p <= basin.basin_node_count(); ++p) {
    basin.node(p).find_steepest_downstream_neighbour(8);
  }
  basin.limit_local_exchanges();
  basin.sort_nodes_drainage_basin();
  basin.compute_flux_drainage_basin(0.0);
}

// A basin routed by hand: rows of the map from the top (j = ny - 1) down, one character per
// interior cell: L, R, U, D send the flow west, east, north, south, '.' is a pit and ' ' an
// inactive cell. The elevation of a cell is its path length to its pit, in cells.
inline void route_by_map(DRAINAGE_BASIN& basin, const std::vector<std::string>& rows, double d) {
  const int32_t ny = static_cast<int32_t>(rows.size()) + 2;
  const int32_t nx = static_cast<int32_t>(rows[0].size()) + 2;
  const auto at = [&](int32_t i, int32_t j) {
    return rows[static_cast<size_t>(ny - 1 - j)][static_cast<size_t>(i - 2)];
  };
  test::make_basin(basin, nx, ny, d, [&](int32_t i, int32_t j) {
    return i > 1 && j > 1 && i < nx && j < ny && at(i, j) != ' ';
  });
  for (int32_t p = 1; p <= basin.basin_node_count(); ++p) {
    NODE_2D_FD_BASIN& n = basin.node(p);
    const char c = at(n.i, n.j);
    NODE_FD* next = c == 'L' ? n.west : c == 'R' ? n.east : c == 'U' ? n.north : c == 'D' ? n.south : nullptr;
    ASSERT_TRUE(c == '.' || next != nullptr) << "cell (" << n.i << ", " << n.j << ")";
    n.downstream = static_cast<NODE_2D_FD_BASIN*>(next);
    n.values(3) = c == 'L' ? -1.0 : c == 'R' ? 1.0 : 0.0;
    n.values(4) = c == 'D' ? -1.0 : c == 'U' ? 1.0 : 0.0;
    n.values(2) = 0.01;
  }
  for (int32_t p = 1; p <= basin.basin_node_count(); ++p) {
    NODE_2D_FD_BASIN& n = basin.node(p);
    int32_t length = 0;
    for (const NODE_2D_FD_BASIN* m = &n; m->downstream != nullptr; m = m->downstream) ++length;
    n.values(1) = length;
  }
  basin.sort_nodes_drainage_basin();
  basin.compute_flux_drainage_basin(0.0);
}

}  // namespace nolt::test
