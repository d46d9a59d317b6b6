// Basin inputs that users meet, beyond the shapes of the other routing tests: the shared flow
// of a frame cell next to a cell of a negative code, a mask whose size differs from the DEM's,
// and a sweep of whole initialisations over holes, islands, strips, flats, huge relief, the
// smallest grids and negative codes at corners, each routed both ways.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "hydrology/basin/basin_test_support.hpp"

namespace nolt {
namespace {

using test::node_at;
using test::ScratchFolder;

// Routes the basin by the node operations one by one (the passes) and returns the stop text.
std::string route_by_node_operations(DRAINAGE_BASIN& b, int32_t rule, double threshold) {
  ConsoleCapture quiet;
  return test::stop_message([&] {
    const int32_t n = b.basin_node_count();
    for (int32_t p = 1; p <= n; ++p) b.node(p).link_node_to_mesh();
    for (int32_t p = 1; p <= n; ++p) b.node(p).find_steepest_downstream_neighbour(rule);
    b.limit_local_exchanges();
    b.sort_nodes_drainage_basin();
    b.compute_flux_drainage_basin(threshold);
  });
}

std::string route_whole_basin(DRAINAGE_BASIN& b, int32_t rule, double threshold) {
  ConsoleCapture quiet;
  return test::stop_message([&] {
    b.link_nodes_to_mesh();
    b.route_flow_drainage_basin(rule, nullptr, threshold);
  });
}

// A plane falling towards +i (11 %) and +j (10 %) on cells of 10 m, 6 x 5 cells (4 x 3 active), the cell (3, 3) of a
// negative code. The frame cell (3, 2) drains along the diagonal into (4, 3), which takes
// diagonal inflow, and has no link to its northern neighbour of the negative code: under
// dispersive flow its two cells go half east to (4, 2), half along its link. By hand, each cell
// holds itself and what its upstream neighbours send:
//   (2, 2) 1 -> (3, 2) 2 -> (4, 2) 1 + 1 = 2 -> (5, 2) 3;  (3, 3) 1 -> (4, 3) 1 + 1 + 1 = 3;
//   (2, 3) 1 -> (2, 4) 2 -> (3, 4) 3 -> (4, 4) 4;  (5, 3) 1 + 3 + 3 = 7;  outlet (5, 4) 12.
// The sweeps kept the half that found no node and shared it again: (4, 2) took nearly all of
// (3, 2)'s flow over some twenty sweeps, (4, 3) 2 cells.
// The table turns the case by mirrors along i and j and by swapping the axes.
TEST(SharedFlow, AShareTowardASideWithoutALinkFollowsTheLinkOnce) {
  struct Expected {
    int32_t i, j;
    double cells;
  };
  const std::vector<Expected> by_hand{{2, 2, 1}, {3, 2, 2}, {4, 2, 2}, {5, 2, 3}, {2, 3, 1}, {3, 3, 1},
                                      {4, 3, 3}, {5, 3, 7}, {2, 4, 2}, {3, 4, 3}, {4, 4, 4}, {5, 4, 12}};
  constexpr int32_t nx = 6, ny = 5;
  constexpr double d = 10.0;
  const double cell = d * d / 1e6;
  for (const bool swap : {false, true}) {
    for (const bool flip_i : {false, true}) {
      for (const bool flip_j : {false, true}) {
        for (const double threshold_cells : {30.0, 1e9}) {
          // The case's cell (a, b) at (i, j) of the turned grid, and back.
          const auto turned = [=](int32_t a, int32_t b) -> std::array<int32_t, 2> {
            a = flip_i ? nx + 1 - a : a;
            b = flip_j ? ny + 1 - b : b;
            return swap ? std::array<int32_t, 2>{b, a} : std::array<int32_t, 2>{a, b};
          };
          const auto original = [=](int32_t i, int32_t j) -> std::array<int32_t, 2> {
            int32_t a = swap ? j : i, b = swap ? i : j;
            return {flip_i ? nx + 1 - a : a, flip_j ? ny + 1 - b : b};
          };
          SCOPED_TRACE(std::string(swap ? "axes swapped" : "axes kept") + (flip_i ? ", i mirrored" : "") +
                       (flip_j ? ", j mirrored" : "") + ", threshold " + std::to_string(threshold_cells));
          const int32_t gx = swap ? ny : nx, gy = swap ? nx : ny;
          const auto code = [&](int32_t i, int32_t j) -> int8_t {
            const auto [a, b] = original(i, j);
            if (a == 1 || b == 1 || a == nx || b == ny) return 0;
            return a == 3 && b == 3 ? -1 : 1;
          };
          const auto z = [&](int32_t i, int32_t j) {
            const auto [a, b] = original(i, j);
            return 10.0 - 1.1 * a - b;
          };
          DRAINAGE_BASIN by_node, by_pass;
          ScratchFolder folder;
          for (DRAINAGE_BASIN* b : {&by_node, &by_pass}) {
            ConsoleCapture quiet;
            test::make_basin_of_codes(*b, gx, gy, d, code, z);
            b->nb_neighbours = 8;
          }
          by_node.set_simulation_paths(folder.dir(), "by_node");
          by_pass.set_simulation_paths(folder.dir(), "by_pass");
          ASSERT_EQ(route_by_node_operations(by_node, 8, threshold_cells * cell), "no stop");
          ASSERT_EQ(route_whole_basin(by_pass, 8, threshold_cells * cell), "no stop");
          for (const Expected& e : by_hand) {
            const auto [i, j] = turned(e.i, e.j);
            SCOPED_TRACE("cell (" + std::to_string(e.i) + ", " + std::to_string(e.j) + ") of the case");
            const NODE_2D_FD_BASIN* a = node_at(by_node, i, j);
            const NODE_2D_FD_BASIN* b = node_at(by_pass, i, j);
            ASSERT_TRUE(a != nullptr && b != nullptr);
            EXPECT_NEAR(a->values(5) / cell, e.cells, 1e-12 * e.cells);
            EXPECT_EQ(a->values(5), b->values(5));
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace nolt
