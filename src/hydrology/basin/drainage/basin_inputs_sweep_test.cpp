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

void write_basin_input(const ScratchFolder& folder, const BasinInput& input, int32_t neighbours, int32_t treatment,
                       double threshold_km2, double x0 = 500.0, double y0 = 700.0) {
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
      {"Preprocessing Flux", "threshold convergence", double_to_text(threshold_km2)}};
  for (const auto& [group, key, value] : keys) {
    set.add_group(group);
    set.add_parameter_to_group(value, key, "", group);
  }
  set.write_parameters_to_file(folder.file("basin.param"));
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
    }};
    // At the origin: the cells of the resampled DEM line up with it.
    write_basin_input(folder, input, 8, 0, 0.0, 0.0, 0.0);
    DRAINAGE_BASIN basin;
    basin.dx = r.h;
    basin.set_simulation_paths(folder.dir(), "basin");
    std::string message;
    {
      ConsoleCapture quiet;
      message = test::stop_message([&] { basin.initialise_drainage_basin(); });
    }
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

}  // namespace
}  // namespace nolt
