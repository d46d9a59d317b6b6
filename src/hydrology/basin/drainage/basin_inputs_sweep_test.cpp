// Basin inputs that users meet, beyond the shapes of the other routing tests: the shared flow
// of a frame cell next to a cell of a negative code, a mask whose size differs from the DEM's,
// and a sweep of whole initialisations over holes, islands, strips, flats, huge relief, the
// smallest grids and negative codes at corners, each routed both ways.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <limits>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/params/generic_parameters.hpp"
#include "core/text/text.hpp"
#include "core/variant/library_variant.hpp"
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

// A rough DEM of 13 x 9 cells (its frame inactive, a hole of 2 x 2 cells and a notch out of a
// corner) far from the origin, turned in its eight ways: every turn routes the same case, so
// each cell's drained area, its downstream cell and its shares of dispersed flow are those of
// the case's cell it stands for, the shares turned with the axes.
TEST(TurnedDem, EveryTurnRoutesTheSameCase) {
  constexpr int32_t nx = 13, ny = 9;
  constexpr double d = 25.0;
  const double cell = d * d / 1e6;
  std::vector<double> rough(static_cast<size_t>(nx * ny));
  uint64_t state = 12345;
  for (double& r : rough) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    r = static_cast<double>(state >> 11) / 9007199254740992.0;
  }
  const auto active = [](int32_t a, int32_t b) {
    if (a == 1 || b == 1 || a == nx || b == ny) return false;
    if ((a == 6 || a == 7) && (b == 4 || b == 5)) return false;  // the hole
    return !(a >= 10 && b >= 7);                                 // the notch
  };
  const auto elevation = [&](int32_t a, int32_t b) {
    return 200.0 - 0.8 * a - 0.5 * b + rough[static_cast<size_t>((b - 1) * nx + a - 1)];
  };
  struct ROUTED {
    double area;
    std::array<int32_t, 2> downstream;  // the case's cell it drains to, (0, 0) none
    double share_a, share_b;            // along the case's axes
  };
  for (const int32_t rule : {4, 8})
    for (const double threshold_cells : {0.0, 4.0}) {
      std::vector<ROUTED> plain;
      for (const bool swap : {false, true})
        for (const bool flip_i : {false, true})
          for (const bool flip_j : {false, true}) {
            SCOPED_TRACE(std::to_string(rule) + " neighbours, threshold " +
                         std::to_string(threshold_cells) + (swap ? ", axes swapped" : "") +
                         (flip_i ? ", i mirrored" : "") + (flip_j ? ", j mirrored" : ""));
            const auto turned = [=](int32_t a, int32_t b) -> std::array<int32_t, 2> {
              a = flip_i ? nx + 1 - a : a;
              b = flip_j ? ny + 1 - b : b;
              return swap ? std::array<int32_t, 2>{b, a} : std::array<int32_t, 2>{a, b};
            };
            const auto original = [=](int32_t i, int32_t j) -> std::array<int32_t, 2> {
              const int32_t a = swap ? j : i, b = swap ? i : j;
              return {flip_i ? nx + 1 - a : a, flip_j ? ny + 1 - b : b};
            };
            DRAINAGE_BASIN basin;
            ScratchFolder folder;
            {
              ConsoleCapture quiet;
              test::make_basin(
                  basin, swap ? ny : nx, swap ? nx : ny, d,
                  [&](int32_t i, int32_t j) {
                    const auto [a, b] = original(i, j);
                    return active(a, b);
                  },
                  [&](int32_t i, int32_t j) {
                    const auto [a, b] = original(i, j);
                    return elevation(a, b);
                  },
                  -431250.0, 6275000.0);
              basin.nb_neighbours = rule;
            }
            basin.set_simulation_paths(folder.dir(), "turned");
            ASSERT_EQ(route_whole_basin(basin, rule, threshold_cells * cell), "no stop");
            std::vector<ROUTED> routed;
            for (int32_t b = 1; b <= ny; ++b)
              for (int32_t a = 1; a <= nx; ++a) {
                if (!active(a, b)) continue;
                const auto [i, j] = turned(a, b);
                const NODE_2D_FD_BASIN* n = node_at(basin, i, j);
                ASSERT_NE(n, nullptr);
                const std::array<int32_t, 2> down =
                    n->downstream ? original(n->downstream->i, n->downstream->j)
                                  : std::array<int32_t, 2>{0, 0};
                double sa = swap ? n->values(4) : n->values(3);
                double sb = swap ? n->values(3) : n->values(4);
                if (flip_i) sa = -sa;
                if (flip_j) sb = -sb;
                routed.push_back({n->values(5) / cell, down, sa, sb});
              }
            if (plain.empty()) {
              plain = routed;
              // The case gathers its flow, split between two sides where it disperses over
              // eight neighbours.
              double largest = 0.0;
              int32_t split = 0;
              for (const ROUTED& r : routed) {
                largest = std::max(largest, r.area);
                if (r.share_a != 0.0 && r.share_b != 0.0) ++split;
              }
              EXPECT_GT(largest, 10.0);
              if (threshold_cells > 1.0 && rule == 8) {
                EXPECT_GT(split, 0);
              }
              continue;
            }
            ASSERT_EQ(routed.size(), plain.size());
            for (size_t k = 0; k < routed.size(); ++k) {
              SCOPED_TRACE("case cell " + std::to_string(k));
              EXPECT_NEAR(routed[k].area, plain[k].area, 1e-9 * plain[k].area);
              EXPECT_EQ(routed[k].downstream, plain[k].downstream);
              EXPECT_NEAR(routed[k].share_a, plain[k].share_a, 1e-12);
              EXPECT_NEAR(routed[k].share_b, plain[k].share_b, 1e-12);
            }
          }
    }
}

// ---- whole initialisations of the inputs users meet --------------------------------------------

constexpr float no_data = -9999.0f;

// A DEM (no_data where it has none) and, where `code` is given, its mask file; without one the
// initialisation makes the mask from the DEM.
struct BasinInput {
  std::string name;
  int32_t nx = 0, ny = 0;
  double d = 25.0;
  std::function<float(int32_t, int32_t)> z;
  std::function<int8_t(int32_t, int32_t)> code;
  std::string stop;  // part of the stop a basin no model can use gives; empty for none
};

std::vector<BasinInput> basin_inputs() {
  std::vector<BasinInput> out;
  const auto add = [&](std::string name, int32_t nx, int32_t ny, std::function<float(int32_t, int32_t)> z,
                       std::function<int8_t(int32_t, int32_t)> code = {}, std::string stop = {}) {
    out.push_back({std::move(name), nx, ny, 25.0, std::move(z), std::move(code), std::move(stop)});
  };
  const auto plane = [](int32_t i, int32_t j) { return static_cast<float>(100.0 - 0.7 * i - 0.4 * j); };
  const auto bowl = [](int32_t i, int32_t j) { return static_cast<float>(50.0 + 0.3 * std::hypot(i - 9.3, j - 7.6)); };
  // Every cell with data: the mask made from the DEM is the whole grid but its ring, and the
  // basin touches the ring along every edge.
  add("plane to every edge", 17, 14, plane);
  add("bowl to every edge", 17, 14, bowl);
  add("all flat", 15, 12, [](int32_t, int32_t) { return 7.25f; });
  add("all flat with one pit", 15, 12, [](int32_t i, int32_t j) { return i == 8 && j == 6 ? 7.0f : 7.25f; });
  // Holes of no data inside, islands of data outside the main body.
  add("holes of no data", 18, 15, [&](int32_t i, int32_t j) {
    if ((i >= 5 && i <= 7 && j >= 6 && j <= 8) || (i == 12 && j == 4) || (i == 14 && j >= 9 && j <= 12)) return no_data;
    return bowl(i, j);
  });
  add("islands of data", 20, 16, [&](int32_t i, int32_t j) {
    const bool body = i >= 3 && i <= 12 && j >= 3 && j <= 13;
    const bool island = (i >= 15 && i <= 18 && j >= 4 && j <= 6) || (i == 16 && j == 11);
    return body || island ? plane(i, j) : no_data;
  });
  add("holes of no data on the edges", 17, 14, [&](int32_t i, int32_t j) {
    if ((i <= 4 && j >= 6 && j <= 9) || (j == 14 && i >= 7 && i <= 10) || (i >= 15 && j <= 3)) return no_data;
    return bowl(i, j);
  });
  add("below the sea, nested pits", 17, 14, [](int32_t i, int32_t j) {
    const int32_t r = std::max(std::abs(i - 9), std::abs(j - 7));
    return static_cast<float>(-430.0 + 0.5 * r + (r % 3 == 0 ? 1.25 : 0.0));
  });
  add("a flat against the west edge", 17, 14, [](int32_t i, int32_t j) {
    return static_cast<float>(12.0 + 0.25 * std::max(0, i - 8) + 0.01 * j * (i > 8));
  });
  add("no data at all", 9, 8, [](int32_t, int32_t) { return no_data; }, {}, "holds no valid cell: its 72 cells all hold no data");
  // Huge relief: a cliff of 5 km beside a plain of millimetres, and a summit of 8.8 km.
  add("cliff of 5 km", 16, 13, [](int32_t i, int32_t j) {
    return i < 8 ? static_cast<float>(5000.0 + 10.0 * j) : static_cast<float>(0.002 * i + 0.001 * j + 0.01);
  });
  add("summit of 8.8 km", 16, 13, [](int32_t i, int32_t j) {
    return static_cast<float>(8848.0 - 600.0 * std::hypot(i - 8.0, j - 6.5));
  });
  // Elevations whose millionths the nodes' doubles no longer keep apart stop.
  add("plane 3000 km up", 16, 13, [](int32_t i, int32_t j) { return static_cast<float>(3.0e9 - 512.0 * (i + j)); }, {},
      "lies beyond the integers of the correction at 6 decimals (+-2^50 units");
  // Strips one cell wide: a row, a column and a diagonal staircase of data.
  for (const float slope : {1.0f, -1.0f, 0.0f}) {
    const std::string tail = slope == 0.0f ? ", level" : slope > 0.0f ? ", rising" : ", falling";
    add("row one cell wide" + tail, 14, 5,
        [=](int32_t i, int32_t j) { return j == 3 && i > 1 && i < 14 ? 20.0f + slope * i : no_data; });
    add("column one cell wide" + tail, 5, 14,
        [=](int32_t i, int32_t j) { return i == 3 && j > 1 && j < 14 ? 20.0f + slope * j : no_data; });
    add("staircase one cell wide" + tail, 12, 12, [=](int32_t i, int32_t j) {
      return (j == i || j == i + 1) && i > 1 && i < 11 ? 20.0f + slope * (i + j) : no_data;
    });
  }
  // Grids of 1 x n, n x 1 and 2 x n cells: the ring leaves none active; 3 x n leaves one column.
  add("1 x 12", 1, 12, [](int32_t, int32_t j) { return 10.0f + j; }, {}, "of 1 x 12 cells");
  add("12 x 1", 12, 1, [](int32_t i, int32_t) { return 10.0f + i; }, {}, "of 12 x 1 cells");
  add("2 x 12", 2, 12, [](int32_t, int32_t j) { return 10.0f + j; }, {}, "of 2 x 12 cells");
  add("3 x 12", 3, 12, [](int32_t, int32_t j) { return 10.0f + 0.5f * j; });
  add("12 x 3", 12, 3, [](int32_t i, int32_t) { return 10.0f - 0.5f * i; });
  add("3 x 3", 3, 3, [](int32_t, int32_t) { return 4.0f; });
  // Negative codes at the corners of the active cells, of a hole and of the grid's interior.
  const auto corners = [](int32_t nx, int32_t ny) {
    return [=](int32_t i, int32_t j) -> int8_t {
      if (i == 1 || j == 1 || i == nx || j == ny) return 0;
      if (i >= 7 && i <= 9 && j >= 6 && j <= 7) return 0;  // a hole
      const bool corner = (i == 2 || i == nx - 1) && (j == 2 || j == ny - 1);
      const bool by_hole = (i == 6 || i == 10) && (j == 5 || j == 8);
      return corner || by_hole ? -1 : 1;
    };
  };
  add("negative codes at corners, plane", 16, 13, plane, corners(16, 13));
  add("negative codes at corners, bowl", 16, 13, bowl, corners(16, 13));
  add("negative codes at corners, flat", 16, 13, [](int32_t, int32_t) { return 3.0f; }, corners(16, 13));
  add("negative codes in a ring of corners", 16, 13, [](int32_t i, int32_t j) {
    return static_cast<float>(30.0 - 0.5 * std::abs(i - 8.5) - 0.8 * std::abs(j - 7.0));
  }, [](int32_t i, int32_t j) -> int8_t {
    if (i == 1 || j == 1 || i == 16 || j == 13) return 0;
    return (i + j) % 3 == 0 && (i == 2 || j == 2 || i == 15 || j == 12) ? -1 : 1;
  });
  return out;
}

void write_basin_input(const ScratchFolder& folder, const BasinInput& input, int32_t neighbours, int32_t treatment,
                       double threshold_km2, double x0 = 500.0, double y0 = 700.0, bool use_mask = true) {
  const HEADER_NOLT_ARRAY h = test::grid_header(input.nx, input.ny, input.d, input.d, x0, y0);
  NOLT_REAL_2D dem;
  dem.init_from_header_real_2d(h);
  for (int32_t j = 1; j <= input.ny; ++j) {
    for (int32_t i = 1; i <= input.nx; ++i) dem.values(i, j) = input.z(i, j);
  }
  dem.write_array_within_size(folder.file("basin.b"));
  std::filesystem::remove(folder.file("basin.nap"));
  if (input.code) {
    NOLT_REAL_2D mask;
    mask.init_from_header_real_2d(h);
    for (int32_t j = 1; j <= input.ny; ++j) {
      for (int32_t i = 1; i <= input.nx; ++i) mask.values(i, j) = static_cast<float>(input.code(i, j));
    }
    mask.write_array_within_size(folder.file("basin.nap"));
  }
  DYNAMIC_LIST_OF_GROUP set;
  set.init_parameter_groups();
  const std::vector<std::array<std::string, 3>> keys{
      {"Preprocessing DEM", "nb Neighbors", std::to_string(neighbours)},
      {"Preprocessing DEM", "type of DEM correction", std::to_string(treatment)},
      {"Preprocessing DEM", "indeterminate value", "-9999"},
      {"Preprocessing DEM", "use external mask array", use_mask ? ".true." : ".false."},
      {"Preprocessing Flux", "threshold convergence", double_to_text(threshold_km2)}};
  for (const auto& [group, key, value] : keys) {
    set.add_group(group);
    set.add_parameter_to_group(value, key, "", group);
  }
  set.write_parameters_to_file(folder.file("basin.param"));
}

// Initialises the basin of the folder at the cell width h (0: the DEM's); the stop text.
std::string initialise_at_width(DRAINAGE_BASIN& basin, const ScratchFolder& folder, double h) {
  basin.dx = h;
  basin.set_simulation_paths(folder.dir(), "basin");
  ConsoleCapture quiet;
  return test::stop_message([&] { basin.initialise_drainage_basin(); });
}

// The mask made from a DEM of 25 m cells at the basin's cell width: as many whole cells as the
// DEM's extent holds (the count the DEM's resampling gives), active where a DEM cell they cover
// holds data, NaN being none. A width of no whole number of DEM cells made the DEM's count of
// cells of that width (16 of 30 m over 400 m), and the run stopped on the mask's size; a NaN
// cell counted as data, and the run stopped on the mask's own cell over it.
TEST(BasinInputs, TheMaskMadeFromTheDemCoversItsExtent) {
  set_library_variant(LibraryVariant::nolt_hydrology);
  struct Row {
    int32_t nx;
    double h;
    bool nan_hole;
    int32_t mask_nx, mask_ny, active;
  };
  const Row rows[] = {
      {16, 25.0, false, 16, 13, 14 * 11}, {16, 50.0, false, 8, 6, 6 * 4},  {17, 50.0, false, 8, 6, 6 * 4},
      {16, 30.0, false, 13, 10, 11 * 8},  {17, 40.0, false, 10, 8, 8 * 6}, {16, 25.0, true, 16, 13, 14 * 11 - 1},
      {16, 50.0, true, 8, 6, 6 * 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.nx) + " x 13 DEM cells under cells of " + std::to_string(r.h) +
                 (r.nan_hole ? ", a NaN cell" : ""));
    ScratchFolder folder;
    // The NaN cell (6, 5) alone in its cell of 50 m, (3, 3), whose other DEM cells hold data.
    const BasinInput input{"", r.nx, 13, 25.0, [&](int32_t i, int32_t j) {
      return r.nan_hole && i == 6 && j == 5 ? std::numeric_limits<float>::quiet_NaN()
                                            : static_cast<float>(100.0 - 0.7 * i - 0.4 * j);
    }, {}, {}};
    // At the origin: the cells of the resampled DEM line up with it.
    write_basin_input(folder, input, 8, 0, 0.0, 0.0, 0.0);
    DRAINAGE_BASIN basin;
    const std::string message = initialise_at_width(basin, folder, r.h);
    EXPECT_EQ(message, "no stop");
    if (message != "no stop") continue;
    EXPECT_EQ(basin.nbx, r.mask_nx);
    EXPECT_EQ(basin.nby, r.mask_ny);
    EXPECT_EQ(basin.dx, r.h);
    EXPECT_EQ(basin.basin_node_count(), r.active);
    if (r.nan_hole && r.h == 25.0) {
      EXPECT_EQ(node_at(basin, 6, 5), nullptr);
    }
  }
  set_library_variant(LibraryVariant::unset);
}

// A DEM whose mask is fewer than 3 cells across, in DEM cells or at the basin's cell width,
// stops naming the DEM, its size and the mask's: the ring of inactive cells left no active
// cell, and the DEM's import stopped on a DEM with "no valid cell inside its mask".
TEST(BasinInputs, ADemTooThinForTheRingStopsWithItsSize) {
  set_library_variant(LibraryVariant::nolt_hydrology);
  struct Row {
    int32_t nx, ny;
    double h;  // the basin's cell width, 0 for the DEM's
    const char* stop;  // empty: the basin runs
  };
  const Row rows[] = {
      {1, 12, 0.0, "basin.b of 1 x 12 cells of 25 x 25 makes a mask of 1 x 12 cells of 25,"},
      {12, 1, 0.0, "basin.b of 12 x 1 cells of 25 x 25 makes a mask of 12 x 1 cells of 25,"},
      {2, 2, 0.0, "basin.b of 2 x 2 cells of 25 x 25 makes a mask of 2 x 2 cells of 25,"},
      {1, 1, 0.0, "basin.b of 1 x 1 cells of 25 x 25 makes a mask of 1 x 1 cells of 25,"},
      {12, 2, 0.0, "basin.b of 12 x 2 cells of 25 x 25 makes a mask of 12 x 2 cells of 25,"},
      {16, 13, 175.0, "basin.b of 16 x 13 cells of 25 x 25 makes a mask of 2 x 1 cells of 175,"},
      {16, 5, 50.0, "basin.b of 16 x 5 cells of 25 x 25 makes a mask of 8 x 2 cells of 50,"},
      {3, 3, 0.0, ""},
      {16, 6, 50.0, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.nx) + " x " + std::to_string(r.ny) + " DEM cells, width " +
                 std::to_string(r.h));
    ScratchFolder folder;
    const BasinInput input{"", r.nx, r.ny, 25.0, [](int32_t i, int32_t j) {
      return static_cast<float>(100.0 - 0.7 * i - 0.4 * j);
    }, {}, {}};
    write_basin_input(folder, input, 8, 0, 0.0, 0.0, 0.0);
    DRAINAGE_BASIN basin;
    const std::string message = initialise_at_width(basin, folder, r.h);
    if (*r.stop == '\0') {
      EXPECT_EQ(message, "no stop");
      EXPECT_GT(basin.basin_node_count(), 0);
    } else {
      EXPECT_NE(message.find(r.stop), std::string::npos) << message;
      EXPECT_NE(message.find("without an active cell"), std::string::npos) << message;
      EXPECT_FALSE(std::filesystem::exists(folder.file("basin.nap")));
    }
  }
  set_library_variant(LibraryVariant::unset);
}

// Each input with 4 and 8 neighbours, every treatment and thresholds of 0, 1 and 30 cells,
// initialised from its files, the mask excluding the DEM's cells outside it for half of these and
// only guiding the correction's diagonal steps for the other half: the fast DEM correction gives the passes' integers, the routing of
// the corrected DEM gives the node operations' links, slopes, shares and drained areas bit for
// bit, every link path ends at an outlet, and the outlets hold the active cells (single-direction
// flow exactly, dispersive flow but for the 0.001 cell the sweeps may leave on its way).
TEST(BasinInputs, EveryInputDrainsOutAndBothWaysAgree) {
  set_library_variant(LibraryVariant::nolt_hydrology);
  for (const BasinInput& input : basin_inputs()) {
    for (const int32_t neighbours : {4, 8}) {
      for (int32_t treatment = 0; treatment <= 3; ++treatment) {
        for (const double threshold_cells : {0.0, 1.0, 30.0}) {
          const bool use_mask = (treatment + neighbours / 4) % 2 == 0;
          SCOPED_TRACE(input.name + ", " + std::to_string(neighbours) + " neighbours, treatment " +
                       std::to_string(treatment) + ", threshold " + std::to_string(threshold_cells) + " cells" +
                       (use_mask ? "" : ", the mask not used"));
          ScratchFolder folder;
          const double cell = input.d * input.d / 1e6;
          write_basin_input(folder, input, neighbours, treatment, threshold_cells * cell, 500.0, 700.0, use_mask);
          DRAINAGE_BASIN basin;
          basin.set_simulation_paths(folder.dir(), "basin");
          std::string message;
          {
            ConsoleCapture quiet;
            message = test::stop_message([&] { basin.initialise_drainage_basin(); });
          }
          if (treatment == 3) {
            EXPECT_EQ(message, "type of DEM correction must be 0, 1 or 2, not 3 (" + folder.file("basin") + ".param)");
            continue;
          }
          if (!input.stop.empty()) {
            EXPECT_NE(message.find(input.stop), std::string::npos) << message;
            continue;
          }
          ASSERT_EQ(message, "no stop");
          const int32_t n = basin.basin_node_count();
          ASSERT_GT(n, 0);
          // The correction by its passes on the same import.
          {
            TOPOGRAPHIC_CORRECTION quick, passes;
            Array2<int8_t> active(basin.nbx, basin.nby);
            for (int32_t j = 1; j <= basin.nby; ++j) {
              for (int32_t i = 1; i <= basin.nbx; ++i) active(i, j) = basin.MESH_2D::nap(i, j);
            }
            ConsoleCapture quiet;
            for (TOPOGRAPHIC_CORRECTION* t : {&quick, &passes}) {
              t->import_dem(folder.file("basin"), basin.dx, 3, 6, false, no_data, neighbours, &active, use_mask);
            }
            int32_t quick_type = treatment, passes_type = treatment;
            quick.iterate_depression_filling(quick_type, false);
            iterate_by_passes(passes, passes_type, false, nullptr);
            ASSERT_TRUE(std::equal(quick.integer_dem.values.data(),
                                   quick.integer_dem.values.data() + quick.integer_dem.values.size(),
                                   passes.integer_dem.values.data()));
          }
          // The node operations on the corrected DEM and the basin's own mask, and the whole
          // basin's pass over its routing state (the way taken when the slopes are corrected).
          DRAINAGE_BASIN twin, by_state;
          for (DRAINAGE_BASIN* b : {&twin, &by_state}) {
            ConsoleCapture quiet;
            test::make_basin_of_codes(
                *b, basin.nbx, basin.nby, basin.dx, [&](int32_t i, int32_t j) { return basin.MESH_2D::nap(i, j); },
                [&](int32_t i, int32_t j) { return node_at(basin, i, j)->values(1); }, 500.0, 700.0);
            b->nb_neighbours = neighbours;
            b->set_simulation_paths(folder.dir(), b == &twin ? "twin" : "by_state");
          }
          ASSERT_EQ(twin.basin_node_count(), n);
          ASSERT_EQ(route_by_node_operations(twin, neighbours, threshold_cells * cell), "no stop");
          {
            ConsoleCapture quiet;
            ASSERT_EQ(test::stop_message([&] {
                        by_state.link_nodes_to_mesh();
                        by_state.route_flow_drainage_basin(neighbours, nullptr, threshold_cells * cell, [] {});
                      }),
                      "no stop");
          }
          double at_outlets = 0.0;
          for (int32_t p = 1; p <= n; ++p) {
            const NODE_2D_FD_BASIN& a = basin.node(p);
            SCOPED_TRACE("cell (" + std::to_string(a.i) + ", " + std::to_string(a.j) + ")");
            for (const DRAINAGE_BASIN* other : {&twin, &by_state}) {
              const NODE_2D_FD_BASIN& b = other->node(p);
              ASSERT_EQ(a.i, b.i);
              ASSERT_EQ(a.j, b.j);
              ASSERT_EQ(a.downstream == nullptr, b.downstream == nullptr);
              if (a.downstream != nullptr) {
                ASSERT_EQ(a.downstream->i, b.downstream->i);
                ASSERT_EQ(a.downstream->j, b.downstream->j);
              }
              for (int32_t k = 2; k <= 5; ++k) ASSERT_EQ(a.values(k), b.values(k)) << "value " << k;
            }
            const NODE_2D_FD_BASIN* k = &a;
            int32_t steps = 0;
            for (; k->downstream != nullptr && steps <= n; ++steps) k = k->downstream;
            ASSERT_LE(steps, n) << "a cycle";
            if (a.downstream == nullptr) at_outlets += a.values(5) / cell;
          }
          EXPECT_NEAR(at_outlets, n, (threshold_cells <= 1.0 ? 0.0 : 1e-3) + 1e-9 * n);
        }
      }
    }
  }
  set_library_variant(LibraryVariant::unset);
}

}  // namespace
}  // namespace nolt
