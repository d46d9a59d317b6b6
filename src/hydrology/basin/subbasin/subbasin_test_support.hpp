#pragma once
// Helpers of the sub-basin tests: basins routed by their DEM or by a map of directions.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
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
    NODE_FD* next = c == 'L'   ? n.west
                    : c == 'R' ? n.east
                    : c == 'U' ? n.north
                    : c == 'D' ? n.south
                               : nullptr;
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

// ---- the V-shaped valley -----------------------------------------------------------------------
// Two hillsides of w cells, cross slope 5 %, fall towards a straight channel in column c of
// slope 1 % running down to row 2; 25 m cells. The outlet is the channel cell of row 3.
namespace valley {
constexpr int32_t valley_w = 4;
constexpr int32_t valley_rows = 9;  // interior rows 2..10
constexpr int32_t valley_nx = 2 * valley_w + 3;
constexpr int32_t valley_ny = valley_rows + 2;
constexpr int32_t valley_c = valley_w + 2;
constexpr double valley_cell = 25.0;
constexpr double valley_cell_area = valley_cell * valley_cell / 1e6;
}  // namespace valley
using namespace valley;

struct Valley {
  ScratchFolder folder;
  DRAINAGE_BASIN basin;
  SUB_BASIN sub;
  ConsoleCapture quiet;

  Valley() {
    basin.set_simulation_paths(folder.dir(), "valley");
    test::make_basin(
        basin, valley_nx, valley_ny, valley_cell,
        [](int32_t i, int32_t j) { return test::inner_cells(i, j, valley_nx, valley_ny); },
        [](int32_t i, int32_t j) {
          return 0.01 * valley_cell * j + 0.05 * valley_cell * std::abs(i - valley_c);
        });
    route_by_dem(basin);
    // Between a hillside row (w cells) and the channel's source (2w + 1 cells).
    const double threshold = (valley_w + 0.5) * valley_cell_area;
    sub.delimit_outlet_catchment(*test::node_at(basin, valley_c, 3), threshold, basin);
  }
  NODE_2D_FD_BASIN& at(int32_t i, int32_t j) { return *test::node_at(basin, i, j); }
};

}  // namespace nolt::test
