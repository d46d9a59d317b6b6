#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "hydrology/basin/basin_test_support.hpp"

namespace nolt {
namespace {

// What the routing of a corrected DEM leaves: the interior cells without a downstream node
// and the cells that drain into them, the cells caught in a cycle, and the drained area at the
// outlets against the active area, in cells.
struct Drainage {
  int32_t pits = 0, pit_cells = 0, cycle_cells = 0;
  double at_outlets = 0.0;
  int32_t active = 0;
  std::string first_pit;
};

Drainage drain(const TOPOGRAPHIC_CORRECTION& t, int32_t neighbours, double threshold_cells) {
  DRAINAGE_BASIN basin;
  const int32_t nx = t.integer_dem.nbx, ny = t.integer_dem.nby;
  const double d = 25.0;
  ConsoleCapture quiet;
  test::make_basin(
      basin, nx, ny, d, [&](int32_t i, int32_t j) { return !t.masked(i, j); },
      [&](int32_t i, int32_t j) { return static_cast<double>(t.integer_dem.values(i, j)) / 1e6; });
  basin.link_nodes_to_mesh();
  const double cell = d * d / 1e6;
  basin.route_flow_drainage_basin(neighbours, nullptr, threshold_cells * cell);
  Drainage r;
  r.active = basin.basin_node_count();
  for (int32_t p = 1; p <= r.active; ++p) {
    const NODE_2D_FD_BASIN* k = &basin.node(p);
    int32_t steps = 0;
    for (; k->downstream != nullptr && steps <= r.active; ++steps) k = k->downstream;
    if (steps > r.active) {
      ++r.cycle_cells;
      continue;
    }
    if (k->kind() == 0) {
      ++r.pit_cells;
      if (k == &basin.node(p)) {
        if (r.pits++ == 0) r.first_pit = "(" + std::to_string(k->i) + ", " + std::to_string(k->j) + ")";
      }
    }
    if (basin.node(p).downstream == nullptr && basin.node(p).kind() != 0) r.at_outlets += basin.node(p).values(5) / cell;
  }
  return r;
}

// A bowl inside an inactive ring whose lowest way out is a saddle cell that touches a low
// border cell only at a corner.
void set_corner_saddle_bowl(TOPOGRAPHIC_CORRECTION& t) {
  constexpr int32_t n = 12;
  t.total_precision = 6;
  t.n_digits = 3;
  test::set_integer_dem(
      t, n, n,
      [](int32_t i, int32_t j) -> int64_t {
        if (i == 2 && j == 5) return 20'000'000;   // low border cell
        if (i == 3 && j == 6) return 60'000'000;   // saddle, diagonal to it
        const int32_t di = i - 7, dj = j - 7;
        const int32_t r2 = di * di + dj * dj;
        if (r2 <= 16) return 40'000'000 + 2'000'000 * r2;
        return 100'000'000;
      },
      [](int32_t i, int32_t j) { return i == 1 || j == 1 || i == n || j == n; });
}

TEST(FrameDrainage, ABowlWhoseSaddleTouchesTheFrameAtACornerDrainsOut) {
  for (const int32_t treatment : {0, 1}) {
    for (const int32_t neighbours : {4, 8}) {
      TOPOGRAPHIC_CORRECTION t;
      set_corner_saddle_bowl(t);
      t.neighbourhood_size = neighbours + 1;
      int32_t tr = treatment;
      {
        ConsoleCapture quiet;
        t.iterate_depression_filling(tr, false);
      }
      const Drainage r = drain(t, neighbours, 0.0);
      EXPECT_EQ(r.pit_cells, 0) << "treatment " << treatment << " n " << neighbours << " pits " << r.pits
                                << " first " << r.first_pit;
      EXPECT_EQ(r.cycle_cells, 0);
      EXPECT_NEAR(r.at_outlets, r.active, 1e-9);
    }
  }
}

}  // namespace
}  // namespace nolt
