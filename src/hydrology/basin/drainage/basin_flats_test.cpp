// Flats and level cells through the whole drainage-basin set-up: every cell must reach an
// outlet along its downstream links, the drained areas must add up to the basin, and the
// directions must be those of a priority-flood fill written here from its textbook form.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <queue>
#include <vector>

#include "core/console/console.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/basin/basin_test_support.hpp"

namespace nolt {
namespace {

using test::ScratchFolder;

struct Terrain {
  int32_t nx = 0, ny = 0;
  std::function<bool(int32_t, int32_t)> active;
  std::function<double(int32_t, int32_t)> z;
};

void write_case(const ScratchFolder& folder, const Terrain& t, int32_t neighbours) {
  const HEADER_NOLT_ARRAY h = test::grid_header(t.nx, t.ny, 10.0, 10.0, 0.0, 0.0);
  NOLT_REAL_2D dem, mask;
  dem.init_from_header_real_2d(h);
  mask.init_from_header_real_2d(h);
  for (int32_t j = 1; j <= t.ny; ++j) {
    for (int32_t i = 1; i <= t.nx; ++i) {
      dem.values(i, j) = static_cast<float>(t.z(i, j));
      mask.values(i, j) = t.active(i, j) ? 1.0f : 0.0f;
    }
  }
  dem.write_array_within_size(folder.file("basin.b"));
  mask.write_array_within_size(folder.file("basin.nap"));
  DYNAMIC_LIST_OF_GROUP set;
  set.init_parameter_groups();
  const auto add = [&](const char* group, const char* key, const std::string& value) {
    set.add_group(group);
    set.add_parameter_to_group(value, key, "", group);
  };
  add("Preprocessing DEM", "nb Neighbors", std::to_string(neighbours));
  add("Preprocessing DEM", "type of DEM correction", "0");
  add("Preprocessing Flux", "threshold convergence", "0");
  set.write_parameters_to_file(folder.file("basin.param"));
}

// An elevation as the basin reads it: in single precision, rounded to its 3 decimals.
double as_read(double z) { return std::nearbyint(static_cast<float>(z) * 1e3) / 1e3; }

// Priority-flood (Barnes et al. 2014) on the DEM as the basin reads it: the cells
// next to the mask are the seeds at their own elevation, every other cell takes the larger of
// its elevation and the level it is reached from. Then D8 on the filled surface, with the
// basin's neighbour rule (diagonals only towards cells that have all their neighbours).
struct PriorityFlood {
  int32_t nx, ny, neighbours;
  std::vector<double> level;
  std::vector<uint8_t> inside;  // active cell with every cell of its 3 x 3 block active
  std::vector<uint8_t> edge_inside;  // active cell with its four edge neighbours active

  size_t at(int32_t i, int32_t j) const { return static_cast<size_t>((i - 1) + nx * (j - 1)); }

  PriorityFlood(const Terrain& t, int32_t rule) : nx(t.nx), ny(t.ny), neighbours(rule) {
    const size_t n = static_cast<size_t>(nx) * static_cast<size_t>(ny);
    level.assign(n, 0.0);
    inside.assign(n, 0);
    edge_inside.assign(n, 0);
    std::vector<uint8_t> done(n, 0);
    using Item = std::pair<double, size_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    const auto on = [&](int32_t i, int32_t j) {
      return i >= 1 && j >= 1 && i <= nx && j <= ny && t.active(i, j);
    };
    const int32_t offsets[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1},
                                   {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (int32_t j = 1; j <= ny; ++j) {
      for (int32_t i = 1; i <= nx; ++i) {
        if (!on(i, j)) continue;
        // Water leaves the active cells along an edge: a cell whose edge neighbour is inactive
        // is a seed, and a cell takes water along a diagonal only when its four edge neighbours
        // are active.
        bool seed = false, full = true;
        for (int32_t e = 0; e < 8; ++e) {
          const bool in = on(i + offsets[e][0], j + offsets[e][1]);
          if (!in && e < 4) seed = true;
          if (!in) full = false;
        }
        inside[at(i, j)] = full ? 1 : 0;
        edge_inside[at(i, j)] = seed ? 0 : 1;
        if (!seed) continue;
        level[at(i, j)] = as_read(t.z(i, j));
        done[at(i, j)] = 1;
        open.push({level[at(i, j)], at(i, j)});
      }
    }
    while (!open.empty()) {
      const auto [l, c] = open.top();
      open.pop();
      const int32_t i = static_cast<int32_t>(c % static_cast<size_t>(nx)) + 1;
      const int32_t j = static_cast<int32_t>(c / static_cast<size_t>(nx)) + 1;
      for (int32_t e = 0; e < neighbours; ++e) {
        const int32_t ni = i + offsets[e][0], nj = j + offsets[e][1];
        if (!on(ni, nj) || done[at(ni, nj)]) continue;
        if (e >= 4 && !edge_inside[c]) continue;  // water at (ni, nj) may not take (i, j)
        done[at(ni, nj)] = 1;
        level[at(ni, nj)] = std::max(as_read(t.z(ni, nj)), l);
        open.push({level[at(ni, nj)], at(ni, nj)});
      }
    }
  }

  // The steepest lower neighbour of (i, j) on the filled surface when it wins by a clear
  // margin; (0, 0) on a flat, a pit or a near tie.
  std::array<int32_t, 2> clear_steepest(int32_t i, int32_t j, const Terrain& t) const {
    const int32_t offsets[8][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0},
                                   {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    double best = 0.0, second = 0.0;
    std::array<int32_t, 2> found{0, 0};
    for (int32_t e = 0; e < neighbours; ++e) {
      const int32_t ni = i + offsets[e][0], nj = j + offsets[e][1];
      if (!t.active(ni, nj)) continue;
      if (e >= 4 && !inside[at(ni, nj)]) continue;
      const double distance = e >= 4 ? std::sqrt(200.0) : 10.0;
      const double g = (level[at(ni, nj)] - level[at(i, j)]) / distance;
      if (g < best) {
        second = best;
        best = g;
        found = {ni, nj};
      } else if (g < second) {
        second = g;
      }
    }
    if (best > -1e-6 || second - best < 1e-4) return {0, 0};
    return found;
  }
};

double plane(int32_t i, int32_t j) { return 100.0 + 0.5 * i + 0.3 * j; }

// A 14 x 12 grid, its inner 12 x 10 cells active, over a plane falling towards (2, 2); `cells`
// lie at `level` (a plane value minus `drop`).
Terrain plane_with(std::function<bool(int32_t, int32_t)> cells, double drop) {
  Terrain t;
  t.nx = 14;
  t.ny = 12;
  t.active = [](int32_t i, int32_t j) { return test::inner_cells(i, j, 14, 12); };
  t.z = [cells, drop](int32_t i, int32_t j) { return cells(i, j) ? 99.0 - drop : plane(i, j); };
  return t;
}

TEST(BasinFlats, EveryCellDrainsToAnOutletWithoutCycles) {
  struct Case {
    const char* name;
    Terrain terrain;
  };
  Terrain small;
  small.nx = 5;
  small.ny = 4;
  small.active = [](int32_t i, int32_t j) { return test::inner_cells(i, j, 5, 4); };
  small.z = [](int32_t i, int32_t j) {
    if (j == 2 && (i == 3 || i == 4)) return 150.0;
    return 200.0 + i + 0.7 * j;
  };
  Terrain two_outlets;
  two_outlets.nx = 14;
  two_outlets.ny = 12;
  two_outlets.active = [](int32_t i, int32_t j) { return test::inner_cells(i, j, 14, 12); };
  two_outlets.z = [](int32_t i, int32_t j) {
    return 100.0 + 0.5 * std::min(i - 2, 13 - i) + 0.3 * (j - 2);
  };
  const auto block = [](int32_t i0, int32_t i1, int32_t j0, int32_t j1) {
    return [=](int32_t i, int32_t j) { return i >= i0 && i <= i1 && j >= j0 && j <= j1; };
  };
  const Case cases[] = {
      {"5 x 4, two level cells at the border", small},
      {"two equal outlets", two_outlets},
      // Along the lowest border row: below every other cell, no way out.
      {"1 border cell", plane_with(block(5, 5, 2, 2), 0.0)},
      {"2 border cells", plane_with(block(5, 6, 2, 2), 0.0)},
      {"50 border cells in two rows", plane_with(block(3, 12, 2, 6), -0.0)},
      // Holes filled up to their rim: flats the correction must slope.
      {"1 inner cell", plane_with(block(7, 7, 6, 6), 5.0)},
      {"2 inner cells", plane_with(block(7, 8, 6, 6), 5.0)},
      {"50 inner cells", plane_with(block(3, 12, 4, 8), 5.0)},
  };
  for (const int32_t rule : {4, 8}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(rule) + " neighbours");
      ScratchFolder folder;
      write_case(folder, c.terrain, rule);
      set_library_variant(LibraryVariant::nolt_hydrology);
      DRAINAGE_BASIN basin;
      basin.set_simulation_paths(folder.dir(), "basin");
      {
        ConsoleCapture quiet;
        EXPECT_EQ(test::stop_message([&] { basin.initialise_drainage_basin(); }), "no stop");
      }
      set_library_variant(LibraryVariant::unset);
      const int32_t n = basin.basin_node_count();
      ASSERT_GT(n, 0);
      const double cell = basin.dx * basin.dy / 1e6;
      const PriorityFlood flood(c.terrain, rule);
      double at_outlets = 0.0;
      for (int32_t p = 1; p <= n; ++p) {
        const NODE_2D_FD_BASIN& b = basin.node(p);
        SCOPED_TRACE("cell (" + std::to_string(b.i) + ", " + std::to_string(b.j) + ")");
        // Along the links to an outlet in at most n steps, never uphill.
        const NODE_2D_FD_BASIN* k = &b;
        int32_t steps = 0;
        for (; k->downstream != nullptr && steps <= n; ++steps) {
          EXPECT_LE(k->downstream->values(1), k->values(1));
          k = k->downstream;
        }
        EXPECT_LE(steps, n);
        if (b.downstream == nullptr) {
          at_outlets += b.values(5) / cell;
        } else {
          EXPECT_NE(b.downstream->downstream, &b);
        }
        // The corrected surface is the filled one, raised at most by the flat slopes.
        const double filled = flood.level[flood.at(b.i, b.j)];
        EXPECT_GE(b.values(1), filled - 1e-9);
        EXPECT_LE(b.values(1), filled + 1e-3);
        const std::array<int32_t, 2> d8 = flood.clear_steepest(b.i, b.j, c.terrain);
        if (d8[0] != 0) {
          ASSERT_NE(b.downstream, nullptr);
          EXPECT_EQ(b.downstream->i, d8[0]);
          EXPECT_EQ(b.downstream->j, d8[1]);
        }
      }
      EXPECT_NEAR(at_outlets, n, 1e-6 * n);
    }
  }
}

// Links set by hand (as forced exchanges or a file could leave them): the accumulation refuses
// a cycle, naming its cells, and a basin where every cell sends its flow on.
TEST(BasinFlats, LinksThatCloseOnThemselvesStop) {
  struct Case {
    const char* name;
    std::vector<std::array<int32_t, 4>> links;  // (i, j) -> (i, j)
    const char* message;
  };
  const Case cases[] = {
      {"a level pair", {{2, 2, 3, 2}, {3, 2, 2, 2}}, "form a cycle of 2 cells: (2, 2), (3, 2)"},
      {"three cells round a corner",
       {{2, 2, 3, 2}, {3, 2, 3, 3}, {3, 3, 2, 2}},
       "form a cycle of 3 cells: (2, 2), (3, 2), (3, 3)"},
      {"no outlet",
       {{2, 2, 3, 2}, {3, 2, 3, 3}, {3, 3, 2, 3}, {2, 3, 2, 2}},
       "has no outlet: each of its 4 cells sends its flow to another cell"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DRAINAGE_BASIN basin;
    basin.set_simulation_paths("/nonexistent/", "ring");
    test::make_basin(basin, 4, 4, 10.0, [](int32_t i, int32_t j) { return test::inner_cells(i, j, 4, 4); },
                     [](int32_t, int32_t) { return 5.0; });
    for (const auto& l : c.links) {
      test::node_at(basin, l[0], l[1])->downstream = test::node_at(basin, l[2], l[3]);
    }
    ConsoleCapture quiet;
    basin.sort_nodes_drainage_basin();
    const std::string message =
        test::stop_message([&] { basin.compute_flux_drainage_basin(0.0); });
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace nolt
