// Closed basins whose whole outline is a cut wall: a disc, a square, an equilateral triangle and
// an L, each turned by 0 to 90 degrees and moved by a fraction of a cell against the grid, on
// cells of 0.5, 1 and 2 m, their small cut cells merged. The rows take the two block kinds, the
// constant and the linear reconstruction and one and four threads in turn.
// - Still water at 1.5 m over terraces 1/8 m high (exact in single precision) stays at rest:
//   no cell moves faster than 1e-10 m/s, every level stays 1.5 m to 1e-12 and the volume to
//   1e-12, over 10^5 steps (2000 in the suite).
// - A dam break across the basin (1 m against 0.2 m over a flat bed, or 1 m against a dry bed
//   that rises 5 % towards the far wall, the front running up it and along the cut walls):
//   no depth below 0 or no number, no cell faster than 20 m/s, and the volume kept to 1e-10
//   over 10^4 steps (600 in the suite). The basin is closed, so the volume is the start's.
// - The front onto the dry slope with the linear reconstruction, swept wider: squares,
//   triangles and discs turned by 0 to 90 degrees in steps of 15 and moved by 0, 0.25 and 0.5
//   of a cell, on cells of 1, 2 and 4 m, and squares, triangles, rectangles and L shapes
//   turned by 35 to 65 degrees in steps of 5 and moved by 0.1 and 0.4 of a cell, on cells of
//   1 and 2 m: no cell faster than the front's 2 sqrt(g h) = 6.3 m/s, the volume kept to
//   1e-10, over 10^4 steps (600 in the suite, on every seventh row); the rows where corner
//   cells ran into their walls run whole.
// - The dam break's states after 300 steps (2000 in the long runs) are the same bits on one and
//   on four threads.
// - The values that the small cells out of the computation keep reach no computed cell: with
//   their depths and discharges changed, 300 steps of a dam break give the same bits, with the
//   constant and with the linear reconstruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "core/console/console.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/kernels/kernels_test_support.hpp"
#include "fv2d/kernels/step_kernels.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "../simulation_folder.hpp"
#include "cutcell_folders.hpp"
#include "test_support.hpp"

namespace nolt::problems {
namespace {

constexpr float basin_level = 1.5f;
constexpr double basin_size = 6.0;  // m, the shapes' half width


enum class SHAPE { disc, square, triangle, ell, rectangle };

struct BASIN_ROW {
  SHAPE shape = SHAPE::disc;
  int32_t degrees = 0;
  double offset = 0.0;  // the centre off a grid node, in cells along x (and 0.6 of it along y)
  double dx = 1.0;      // m
  bool second_order = false;
  bool wet_and_dry = true;
  int32_t threads = 1;
  bool operator==(const BASIN_ROW&) const = default;
};

const char* shape_name(SHAPE s) {
  switch (s) {
    case SHAPE::disc: return "disc";
    case SHAPE::square: return "square";
    case SHAPE::triangle: return "triangle";
    case SHAPE::ell: return "ell";
    case SHAPE::rectangle: return "rectangle";
  }
  return "";
}

void PrintTo(const BASIN_ROW& r, std::ostream* os) {
  *os << shape_name(r.shape) << " at " << r.degrees << " degrees, " << r.offset << " of a cell off, cells of "
      << r.dx << " m, " << (r.second_order ? "second" : "first") << " order, "
      << (r.wet_and_dry ? "wet and dry" : "pure water") << ", " << r.threads << " thread(s)";
}

std::string basin_row_name(const ::testing::TestParamInfo<BASIN_ROW>& info) {
  const BASIN_ROW& r = info.param;
  return std::string(shape_name(r.shape)) + "_" + std::to_string(r.degrees) + "_degrees_off_" +
         std::to_string(int(std::lround(r.offset * 100.0))) + "_cells_of_" +
         std::to_string(int(std::lround(r.dx * 10.0))) + "_dm_" + (r.second_order ? "second" : "first") + "_" +
         (r.wet_and_dry ? "wetdry" : "purewater") + "_" + std::to_string(r.threads) + "_threads";
}

// The basin: its outline counter-clockwise about its centre, on a grid of its cells with two
// cells about it and the inactive ring.
struct BASIN {
  POLYGON_POINTS outline;
  std::array<double, 2> centre{};
  double ux = 1.0, uy = 0.0;  // the shape's turned x axis
  GRID grid{};
};

BASIN make_basin(const BASIN_ROW& r) {
  BASIN b;
  const double a = r.degrees * M_PI / 180.0, R = basin_size;
  b.ux = std::cos(a);
  b.uy = std::sin(a);
  POLYGON_POINTS local;
  switch (r.shape) {
    case SHAPE::disc:
      for (int32_t k = 0; k < 48; ++k) {
        const double t = 2.0 * M_PI * k / 48.0;
        local.push_back({R * std::cos(t), R * std::sin(t)});
      }
      break;
    case SHAPE::square: local = {{-R, -R}, {R, -R}, {R, R}, {-R, R}}; break;
    case SHAPE::triangle:
      for (int32_t k = 0; k < 3; ++k) {
        const double t = M_PI / 2.0 + 2.0 * M_PI * k / 3.0;
        local.push_back({1.3 * R * std::cos(t), 1.3 * R * std::sin(t)});
      }
      break;
    case SHAPE::ell: local = {{-R, -R}, {R, -R}, {R, 0.0}, {0.0, 0.0}, {0.0, R}, {-R, R}}; break;
    case SHAPE::rectangle: local = {{-R, -0.6 * R}, {R, -0.6 * R}, {R, 0.6 * R}, {-R, 0.6 * R}}; break;
  }
  // Every shape lies within 1.5 R of its centre.
  const int32_t half = int32_t(std::ceil(1.5 * R / r.dx)) + 2;
  b.grid = {2 * half + 4, 2 * half + 4, r.dx};
  b.centre = {(half + 2 + r.offset) * r.dx, (half + 2 + 0.6 * r.offset) * r.dx};
  for (const auto& [x, y] : local)
    b.outline.push_back({b.centre[0] + x * b.ux - y * b.uy, b.centre[1] + x * b.uy + y * b.ux});
  return b;
}

// The distance from a point to the outline, negative inside.
double signed_distance(const BASIN& b, double x, double y) {
  double d = 1e300;
  bool inside = false;
  const size_t n = b.outline.size();
  for (size_t k = 0; k < n; ++k) {
    const auto& p = b.outline[k];
    const auto& q = b.outline[(k + 1) % n];
    const double ex = q[0] - p[0], ey = q[1] - p[1];
    const double t = std::clamp(((x - p[0]) * ex + (y - p[1]) * ey) / (ex * ex + ey * ey), 0.0, 1.0);
    d = std::min(d, std::hypot(x - p[0] - t * ex, y - p[1] - t * ey));
    if ((p[1] > y) != (q[1] > y) && x < p[0] + (y - p[1]) * ex / ey) inside = !inside;
  }
  return inside ? -d : d;
}

enum class WATER { still, dam_break, dry_dam_break };

// Along the shape's turned x axis from its centre.
double along(const BASIN& b, double x, double y) { return (x - b.centre[0]) * b.ux + (y - b.centre[1]) * b.uy; }

// The basin's folder: the cells the outline may touch (centres within one cell of it, or
// inside), the bed and depth of the water, "cutcell.vec", no condition.
std::unique_ptr<BLOCKS_2D_FV_PW> basin_block(const std::string& name, const BASIN_ROW& r, const BASIN& b,
                                             WATER water) {
  const std::string dir = (test::temp_dir() / (name + "_" + basin_row_name({r, 0}))).string() + "/";
  std::filesystem::remove_all(dir);
  const GRID g = b.grid;
  const auto centre = [&](int32_t i, int32_t j) { return std::array<double, 2>{(i - 0.5) * g.dx, (j - 0.5) * g.dx}; };
  const auto touched = [&](int32_t i, int32_t j) {
    const auto [x, y] = centre(i, j);
    return inner(i, j, g) && signed_distance(b, x, y) < g.dx;
  };
  const auto bed = [&](int32_t i, int32_t j) {
    const auto [x, y] = centre(i, j);
    const double s = along(b, x, y);
    switch (water) {
      case WATER::still: return -0.125f * float(std::floor(s / 2.5));
      case WATER::dam_break: return 0.0f;
      case WATER::dry_dam_break: return float(0.05 * std::max(0.0, s));
    }
    return 0.0f;
  };
  const auto depth = [&](int32_t i, int32_t j) {
    if (!touched(i, j)) return 0.0f;
    const auto [x, y] = centre(i, j);
    const double s = along(b, x, y);
    switch (water) {
      case WATER::still: return basin_level - bed(i, j);
      case WATER::dam_break: return s < 0.0 ? 1.0f : 0.2f;
      case WATER::dry_dam_break: return s < 0.0 ? 1.0f : 0.0f;
    }
    return 0.0f;
  };
  const std::vector<KEY> order = {{"Spatial scheme", "Reconstruction", r.second_order ? 2.0 : 1.0, true}};
  write_folder(dir, bed, depth, with_changed_keys(cut_cell_keys(true), order), g);
  grid_array([&](int32_t i, int32_t j) { return touched(i, j) ? 1.0f : 0.0f; }, g)
      .write_array_within_size(dir + "simul.nap");
  grid_array([](int32_t, int32_t) { return 0.02f; }, g).write_array_within_size(dir + "simul.frot");
  write_cutcell_polygons(dir, {b.outline});
  test::write_file(dir + "simul.cl", "0\n");
  ConsoleCapture quiet;
  auto block = initialise_simulation_folder(dir, "simul",
                                            r.wet_and_dry ? block_type_wet_and_dry : block_type_pure_water, 20);
  block->prepare_time_loop();
  return block;
}

const auto every_cell = [](const NODE_2D_PURE_WATER&) { return true; };

// The depths and unit discharges of the computed cells, and the block's time.
std::vector<double> computed_states(BLOCKS_2D_FV_PW& block) {
  std::vector<double> v;
  for (int32_t k = 1; k <= block.node_count; ++k) {
    const NODE_2D_PURE_WATER& n = *block.block_nodes(k);
    if (n.used)
      for (int32_t u = 2; u <= 4; ++u) v.push_back(n.values().previous(u));
  }
  v.push_back(block.current_time);
  return v;
}

std::vector<BASIN_ROW> basin_rows() {
  std::vector<BASIN_ROW> rows;
  int32_t k = 0;
  for (const SHAPE shape : {SHAPE::disc, SHAPE::square, SHAPE::triangle, SHAPE::ell})
    for (int32_t degrees = 0; degrees <= 90; degrees += 10)
      for (const double offset : {0.0, 0.25, 0.5, 0.8}) {
        const int32_t m = k++;
        const double dx = std::array<double, 3>{1.0, 0.5, 2.0}[m % 3];
        rows.push_back({shape, degrees, offset, dx, (m & 1) != 0, (m & 2) == 0, (m & 4) != 0 ? 4 : 1});
      }
  // The square a quarter of a cell off the grid lines, its corner cells merged, on cells of 1 m.
  rows.push_back({SHAPE::square, 0, 0.25, 1.0, false, true, 1});
  if (long_runs()) return rows;
  // The suite: every eleventh row, each shape, order, block kind, thread count and cell size,
  // and the last one.
  std::vector<BASIN_ROW> some;
  for (size_t r = 0; r < rows.size(); r += 11) some.push_back(rows[r]);
  some.push_back(rows.back());
  return some;
}

}  // namespace

class CutCellBasins : public ::testing::TestWithParam<BASIN_ROW> {};

TEST_P(CutCellBasins, StillWaterStaysAtRest) {
  const BASIN_ROW& r = GetParam();
  const THREADS threads(r.threads);
  const BASIN b = make_basin(r);
  auto block = basin_block("basin_rest", r, b, WATER::still);
  const double start = cells_volume(*block, every_cell);
  ASSERT_GT(start, 1.0 * basin_size * basin_size);
  const int32_t steps = run_steps(100000, 2000);
  double fastest = 0.0, level = 0.0, volume = 0.0;
  int32_t step = 0;
  for (; step < steps; ++step) {
    block->compute_one_time_step();
    if (step % 100 != 99 && step + 1 < steps) continue;
    for (int32_t k = 1; k <= block->node_count; ++k) {
      const NODE_2D_PURE_WATER& n = *block->block_nodes(k);
      if (!n.used) continue;
      const double h = n.values().previous(2), qx = n.values().previous(3), qy = n.values().previous(4);
      const bool finite = std::isfinite(h) && std::isfinite(qx) && std::isfinite(qy);
      level = std::max(level, finite ? std::fabs(n.values().previous(1) + h - double(basin_level)) : 1e300);
      fastest = std::max(fastest, finite && h > 0.0 ? std::hypot(qx, qy) / h : 1e300);
    }
    volume = std::fabs(cells_volume(*block, every_cell) - start) / start;
    if (!std::isfinite(volume)) volume = 1e300;
    if (!(fastest < 1e-10) || !(level < 1e-12) || !(volume < 1e-12)) break;
  }
  block->deallocate_mesh_2d_fv();
  EXPECT_LT(fastest, 1e-10) << "by step " << step + 1;
  EXPECT_LT(level, 1e-12) << "by step " << step + 1;
  EXPECT_LT(volume, 1e-12) << "by step " << step + 1;
}

// Over the dry bed on the wet-and-dry block only.
WATER dam_break_water(const BASIN_ROW& r) {
  return r.wet_and_dry && (r.degrees / 10 + int32_t(4.0 * r.offset)) % 2 == 1 ? WATER::dry_dam_break
                                                                            : WATER::dam_break;
}

// The dam break of a row for `steps` steps: the lowest depth (-1e300 for one not a number),
// the largest change of the volume against the start's, the fastest cell with more than a
// millimetre of water, and the step it stopped at (the first with a negative depth or a
// changed volume, else the last).
struct BREAK_RUN {
  double shallowest = 1e300, moved = 0.0, fastest = 0.0;
  int32_t step = 0;
};

BREAK_RUN run_dam_break(const std::string& name, const BASIN_ROW& r, WATER water, int32_t steps) {
  const THREADS threads(r.threads);
  const BASIN b = make_basin(r);
  auto block = basin_block(name, r, b, water);
  const double start = cells_volume(*block, every_cell);
  BREAK_RUN run;
  EXPECT_GT(start, 0.5 * basin_size * basin_size);
  for (; run.step < steps; ++run.step) {
    block->compute_one_time_step();
    for (int32_t k = 1; k <= block->node_count; ++k) {
      const NODE_2D_PURE_WATER& n = *block->block_nodes(k);
      if (!n.used) continue;
      const double h = n.values().previous(2), qx = n.values().previous(3), qy = n.values().previous(4);
      run.shallowest =
          std::min(run.shallowest, std::isfinite(h) && std::isfinite(qx) && std::isfinite(qy) ? h : -1e300);
      if (h > 1e-3) run.fastest = std::max(run.fastest, std::hypot(qx, qy) / h);
    }
    run.moved = std::max(run.moved, std::fabs(cells_volume(*block, every_cell) - start) / start);
    if (!(run.shallowest >= 0.0) || !(run.moved <= 1e-10)) break;
  }
  block->deallocate_mesh_2d_fv();
  return run;
}

class CutCellBasinBreaks : public ::testing::TestWithParam<BASIN_ROW> {};

TEST_P(CutCellBasinBreaks, DamBreakKeepsTheWater) {
  const BASIN_ROW& r = GetParam();
  const BREAK_RUN run = run_dam_break("basin_break", r, dam_break_water(r), run_steps(10000, 600));
  EXPECT_GE(run.shallowest, 0.0) << "by step " << run.step + 1;
  EXPECT_LE(run.moved, 1e-10) << "by step " << run.step + 1;
  // The front onto a dry bed runs at 2 sqrt(g h) = 6.3 m/s at most; one a fault drives runs
  // away. Before, a merged corner cell the front reached lost the pressure of a wall it had
  // taken over from a small cell and ran at 40 to 90 m/s within 10^3 steps, its time step a
  // hundredth of the basin's (a square a quarter of a cell off the grid lines).
  EXPECT_LT(run.fastest, 20.0);
}

// The front onto the dry slope with the linear reconstruction, swept over shapes, angles,
// placements and cell sizes. On cells of 2 m it ran away (77 to 115 m/s at squares turned by
// 30 and 60 degrees, 88 m/s at a triangle turned by 80, 21.8 m/s at the straight square), and
// so did rows of the sweep on cells of 1 and 2 m (58 to 138 m/s at squares and triangles
// turned by 45 and 60 degrees, their volume off by 1e-9):
// - a nearly dry cell between wetter ones kept the slopes of its discharges while its depth's
//   was limited to 0, and a side holding 7e-8 m of water with a neighbour's discharge (speeds
//   of thousands of metres a second) handed the cell across the border the momentum of it;
// - a cut cell whose side of open parts and walls held as much water as the side across
//   (flux 4 the same within 1e-6) with other depths took a hydrostatic depth of -962 m.
std::vector<BASIN_ROW> front_rows() {
  std::vector<BASIN_ROW> rows;
  for (const SHAPE shape : {SHAPE::square, SHAPE::triangle, SHAPE::disc})
    for (int32_t degrees = 0; degrees <= 90; degrees += 15)
      for (const double offset : {0.0, 0.25, 0.5})
        for (const double dx : {1.0, 2.0, 4.0}) rows.push_back({shape, degrees, offset, dx, true, true, 1});
  if (long_runs()) return rows;
  std::vector<BASIN_ROW> some;
  for (size_t r = 0; r < rows.size(); r += 7) some.push_back(rows[r]);
  return some;
}

// About the angles where merged corner cells ran away, by 5 degrees, at other placements and
// at rectangles and L shapes too.
std::vector<BASIN_ROW> wide_front_rows() {
  std::vector<BASIN_ROW> rows;
  for (const SHAPE shape : {SHAPE::square, SHAPE::triangle, SHAPE::rectangle, SHAPE::ell})
    for (int32_t degrees = 35; degrees <= 65; degrees += 5)
      for (const double offset : {0.1, 0.4})
        for (const double dx : {1.0, 2.0}) rows.push_back({shape, degrees, offset, dx, true, true, 1});
  if (long_runs()) return rows;
  std::vector<BASIN_ROW> some;
  for (size_t r = 3; r < rows.size(); r += 7) some.push_back(rows[r]);
  return some;
}

// The rows where a merged corner cell whose upper side is all wall, about 0.13 m deep, drained
// through its lower side towards a cell running away while its water ran into the wall, and
// sloshed between 0.75 and 0.13 m every 35 steps: 12.1 m/s by step 10^4 at the triangle turned
// by 45 degrees on cells of 2 m; 11.9 and 8.0 m/s at the triangles turned by 45 and 60 degrees a
// quarter of a cell off and 11.0 m/s at the square turned by 45 degrees, cells of 1 m. The
// limiter of the corner cell read across its multiple sides the small cells merged into the
// cells beyond, out of the computation with the values of the start; it reads the cells that
// took them (or the cell itself at a wall), and the four rows run at 2.6 to 3.5 m/s.
// The wider sweep found two more: a cut corner cell of the triangle turned by 50 degrees 0.4 of
// a cell off (cells of 2 m), its right and lower sides walls and its other two a third and a
// quarter closed, ran into its walls at 3 to 4 m2/s, 0.35 to 0.47 m deep, 9.2 m/s at step
// 2246, and the rectangle turned by 35 degrees 0.1 of a cell off (cells of 2 m) at 7.8 m/s:
// their water left through the open parts of their sides while the walls pressed with its own
// depth, so nothing stopped the discharge into them. The walls of multiple sides facing the
// cut wall now press with the depth of the water they stop (cut_wall_depth): 2.5 and 2.8 m/s.
// The six rows run whole in the suite too.
std::vector<BASIN_ROW> corner_front_rows() {
  return {{SHAPE::triangle, 45, 0.0, 2.0, true, true, 1},  {SHAPE::triangle, 45, 0.25, 1.0, true, true, 1},
          {SHAPE::triangle, 60, 0.25, 1.0, true, true, 1}, {SHAPE::square, 45, 0.0, 1.0, true, true, 1},
          {SHAPE::triangle, 50, 0.4, 2.0, true, true, 1},  {SHAPE::rectangle, 35, 0.1, 2.0, true, true, 1}};
}

class CutCellBasinFronts : public ::testing::TestWithParam<BASIN_ROW> {};

TEST_P(CutCellBasinFronts, FrontOntoTheDrySlopeStaysBelowItsSpeed) {
  const BASIN_ROW& r = GetParam();
  const bool whole = std::find(corner_front_rows().begin(), corner_front_rows().end(), r) != corner_front_rows().end();
  const BREAK_RUN run = run_dam_break("basin_front", r, WATER::dry_dam_break, whole ? 10000 : run_steps(10000, 600));
  EXPECT_GE(run.shallowest, 0.0) << "by step " << run.step + 1;
  EXPECT_LE(run.moved, 1e-10) << "by step " << run.step + 1;
  EXPECT_LT(run.fastest, 6.3);
  RecordProperty("fastest", std::to_string(run.fastest));
}

TEST_P(CutCellBasins, DamBreakIsTheSameOnOneAndFourThreads) {
  const BASIN_ROW& r = GetParam();
  const BASIN b = make_basin(r);
  const WATER water = r.wet_and_dry ? WATER::dry_dam_break : WATER::dam_break;
  const int32_t steps = run_steps(2000, 300);
  const auto states = [&](int32_t count) {
    const THREADS threads(count);
    auto block = basin_block("basin_threads_" + std::to_string(count), r, b, water);
    for (int32_t step = 0; step < steps; ++step) block->compute_one_time_step();
    const std::vector<double> v = computed_states(*block);
    block->deallocate_mesh_2d_fv();
    return v;
  };
  EXPECT_EQ(differing_bits(states(1), states(4)), 0u);
}

INSTANTIATE_TEST_SUITE_P(Rows, CutCellBasins, ::testing::ValuesIn(basin_rows()), basin_row_name);
INSTANTIATE_TEST_SUITE_P(Rows, CutCellBasinBreaks, ::testing::ValuesIn(basin_rows()), basin_row_name);
INSTANTIATE_TEST_SUITE_P(Rows, CutCellBasinFronts, ::testing::ValuesIn(front_rows()), basin_row_name);
INSTANTIATE_TEST_SUITE_P(CornerRows, CutCellBasinFronts, ::testing::ValuesIn(corner_front_rows()), basin_row_name);
INSTANTIATE_TEST_SUITE_P(WideRows, CutCellBasinFronts, ::testing::ValuesIn(wide_front_rows()), basin_row_name);

// A small cut cell merged into a neighbour is out of the computation: the values it keeps
// should be read by no computed cell. A dam break runs 300 steps twice, the second time with
// the depth and discharges of every small cell out of the computation changed first; the
// computed cells should keep the same bits. With the linear reconstruction they did not (121 to
// 1393 values differed): the limiter took the neighbour across a merged cell's multiple side
// from that side's own cells, which are those of the border it was made from; where a small
// cell there was merged afterwards into the cell beyond, the slope was limited by the small
// cell's values of the start, and still water left its rest in bursts (a channel 5 m wide at 10
// degrees, half a cell off the grid's nodes: a merged cell from 2e-14 to 2.4e-8 m/s between
// steps 21500 and 23500). The limiter now looks across a multiple side through its first
// sub-border, as the side's derivatives do: the computed cell that took the small cell, or a
// wall.
class CutCellBasinSmallCells : public ::testing::TestWithParam<BASIN_ROW> {};

TEST_P(CutCellBasinSmallCells, KeptValuesReachNoComputedCell) {
  const BASIN_ROW& r = GetParam();
  const THREADS threads(r.threads);
  const BASIN b = make_basin(r);
  const auto states = [&](bool disturb) {
    auto block = basin_block(disturb ? "basin_small_disturbed" : "basin_small", r, b, WATER::dam_break);
    int32_t small = 0;
    for (int32_t k = 1; k <= block->node_count; ++k) {
      NODE_2D_PURE_WATER& n = *block->block_nodes(k);
      if (n.used || !(n.area() > 0.0) || n.values().count() < 4) continue;
      ++small;
      if (!disturb) continue;
      for (const int32_t slot : {slot_next, slot_previous, slot_estimation}) {
        n.values()(slot, 2) += 0.7;
        n.values()(slot, 3) = 1.3;
        n.values()(slot, 4) = -0.9;
      }
    }
    for (int32_t step = 0; step < 300; ++step) block->compute_one_time_step();
    const std::vector<double> v = computed_states(*block);
    block->deallocate_mesh_2d_fv();
    return std::pair{v, small};
  };
  const auto [plain, small] = states(false);
  ASSERT_GT(small, 0);
  EXPECT_EQ(differing_bits(plain, states(true).first), 0u);
}

INSTANTIATE_TEST_SUITE_P(Rows, CutCellBasinSmallCells,
                         ::testing::Values(BASIN_ROW{SHAPE::square, 0, 0.25, 1.0, false, true, 1},
                                           BASIN_ROW{SHAPE::disc, 60, 0.8, 1.0, false, false, 1}),
                         basin_row_name);
INSTANTIATE_TEST_SUITE_P(
    LimitedAcrossMergedSides, CutCellBasinSmallCells,
    ::testing::Values(BASIN_ROW{SHAPE::disc, 60, 0.8, 1.0, true, false, 1},
                      BASIN_ROW{SHAPE::disc, 30, 0.25, 0.5, true, true, 1},
                      BASIN_ROW{SHAPE::square, 30, 0.25, 2.0, true, true, 1},
                      BASIN_ROW{SHAPE::triangle, 20, 0.5, 1.0, true, false, 1},
                      BASIN_ROW{SHAPE::ell, 40, 0.8, 1.0, true, true, 1}),
    basin_row_name);

// The flat step kernels and the cells' and borders' own operations give the same bits. A
// merged corner cell of the square a quarter of a cell off the grid lines, on cells of 2 m with
// the linear reconstruction, is reached by the front onto the dry slope at step 57: the
// negative-depth correction of its dry neighbour scales the discharges of the sub-borders of
// its multiple side, and the flat ones among them kept the momentum fluxes of the discharges
// before the scaling, so that the corner cell took momentum without water and ran at 60 m/s.
// The square turned by 30, 60 and 90 degrees takes the same correction at other merged cells.
// The two paths also share the reconstruction of a nearly dry cell (only its bed slope kept
// where its sides would outrun the waves about it) and the hydrostatic depth of a cut cell
// (the mean depth where D5 / (2 D4) leaves the sides' depths): the triangle turned by 80
// degrees takes the latter at step 1966. The triangle turned by 45 degrees on a grid node has
// the merged corner cell whose upper side is all wall and whose limiter reads across its
// multiple sides (the cells beyond them, or the cell itself at a wall).
TEST(CutCellBasinsFlatKernels, MergedCellsMatchTheCellsOwnOperations) {
  for (const auto& [shape, degrees, offset, steps] :
       {std::tuple{SHAPE::square, 0, 0.25, 300}, std::tuple{SHAPE::square, 30, 0.25, 300},
        std::tuple{SHAPE::square, 60, 0.25, 300}, std::tuple{SHAPE::square, 90, 0.25, 300},
        std::tuple{SHAPE::triangle, 80, 0.25, run_steps(2000, 300)},
        std::tuple{SHAPE::triangle, 45, 0.0, run_steps(2000, 300)}}) {
    SCOPED_TRACE(std::string(shape_name(shape)) + " at " + std::to_string(degrees));
    const BASIN_ROW r{shape, degrees, offset, 2.0, true, true, 1};
    const BASIN b = make_basin(r);
    const auto states = [&](bool flat) {
      const bool saved = flat_step_kernels();
      flat_step_kernels() = flat;
      auto block = basin_block(flat ? "basin_flat" : "basin_objects", r, b, WATER::dry_dam_break);
      double fastest = 0.0;
      for (int32_t step = 0; step < steps; ++step) {
        block->compute_one_time_step();
        for (int32_t k = 1; k <= block->node_count; ++k) {
          const NODE_2D_PURE_WATER& n = *block->block_nodes(k);
          const double h = n.values().previous(2);
          if (n.used && h > 1e-3)
            fastest = std::max(fastest, std::hypot(n.values().previous(3), n.values().previous(4)) / h);
        }
      }
      std::vector<double> v;
      for (int32_t k = 1; k <= block->node_count; ++k) {
        const NODE_2D_PURE_WATER& n = *block->block_nodes(k);
        if (n.used)
          for (int32_t u = 2; u <= 4; ++u) v.push_back(n.values().previous(u));
      }
      v.push_back(block->current_time);
      v.push_back(fastest);
      block->deallocate_mesh_2d_fv();
      flat_step_kernels() = saved;
      return v;
    };
    const std::vector<double> flat = states(true), objects = states(false);
    EXPECT_EQ(differing_bits(flat, objects), 0u);
    // The corner cell of the straight square ran at 60 m/s, then a draining merged cell at the
    // right wall at 21.8 m/s from step 163 on (a nearly dry neighbour's side).
    EXPECT_LT(flat.back(), 8.0);
  }
}

}  // namespace nolt::problems


