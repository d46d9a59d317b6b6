// Uniform flow down a straight channel cut out of the grid by its polygon ("cutcell.vec"), at
// an angle to the cells, and still water in the same channel.
//
// A rectangular channel of width 20 m, bed slope S along its axis and Manning coefficient n
// carries the unit discharge q (per metre of width). Far from its ends the steady flow is
// uniform: friction balances the slope, S = n^2 q^2 / h^(10/3), so
//   h = hn = (n q / sqrt(S))^(3/5),   velocity along the axis.
// The channel's ends are grid lines x = x0 and x = x1, crossed by the axis at the angle a:
// the inflow enters through the west sides of the first column with the unit discharge of the
// uniform flow, q cos(a) across the grid line and q sin(a) along it (a side the wall cuts
// passes it on its open part), and the east sides of the last column hold hn. Its walls are
// cut sides; the cells they leave small are merged into their neighbours. The depth at
// mid-length is checked to 2 %, the mean direction of the unit discharge there to 1 degree
// and that of every cell to 2 degrees, for the channel along the grid and at 30 degrees.
//
// Still water over a bed of terraces 1/8 m high down the channel (levels and depths exact in
// single precision) stays at rest to round-off over 10^4 steps: the walls of the cut sides, of
// the sides closed around small cells and of the small cells merged into their neighbours
// hold the water as the bed and the depth of each cell ask.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <set>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/cell_numbers.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/kernels/kernels_test_support.hpp"
#include "fv2d/kernels/step_kernels.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "../simulation_folder.hpp"
#include "cutcell_folders.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt::problems {
namespace {

constexpr double width = 20.0;  // m, across the axis
constexpr double slope = 1e-3;  // along the axis
constexpr double manning = 0.03;
constexpr double unit_discharge = 1.0;  // m^2/s
constexpr double x0 = 2.0, x1 = 82.0;   // the channel's ends
const double normal_depth = std::pow(manning * unit_discharge / std::sqrt(slope), 0.6);

struct ROTATED_CHANNEL {
  double angle;       // of the axis to the x axis, in radians
  double y0 = 15.0;   // the axis at x0
  double tan_a() const { return std::tan(angle); }
  double half_height() const { return 0.5 * width / std::cos(angle); }  // along a grid line
  double axis_y(double x) const { return y0 + (x - x0) * tan_a(); }
  // Distance along the axis from the inflow end's middle, and across it.
  double along(double x, double y) const {
    return (x - x0) * std::cos(angle) + (y - y0) * std::sin(angle);
  }
  double across(double x, double y) const {
    return -(x - x0) * std::sin(angle) + (y - y0) * std::cos(angle);
  }
  GRID grid() const {
    return {int32_t(x1) + 2, int32_t(std::ceil(axis_y(x1) + half_height())) + 3};
  }
};

// Still water in the channel: the level of the lake and the bed of its terraces.
constexpr float lake_level = 1.5f;
float terrace_bed(const ROTATED_CHANNEL& c, int32_t i, int32_t j) {
  return 0.125f * float(std::floor(c.along(i - 0.5, j - 0.5) / 15.0));
}

// The channel's folder: parameters with cut cells from the polygon and merging, the mask of
// the cells the channel touches, the bed, still water of the normal depth, the roughness, the
// polygon, the inflow and the normal depth. A lake instead (`still`): the terraces, the lake's
// level and no conditions, walls all round.
std::string write_rotated_channel(const std::string& name, const ROTATED_CHANNEL& c,
                                  bool still = false) {
  const std::string dir = (test::temp_dir() / name).string() + "/";
  std::filesystem::remove_all(dir);
  const GRID g = c.grid();
  // Cell (i, j) of the grid covers [i - 1, i] x [j - 1, j].
  const auto touched = [&](int32_t i, int32_t j) {
    const double x = i - 0.5, y = j - 0.5;
    return inner(i, j, g) && x > x0 && x < x1 && std::fabs(c.across(x, y)) < 0.5 * width + 1.0;
  };
  const auto bed = [&](int32_t i, int32_t j) {
    return still ? terrace_bed(c, i, j) : float(slope * (200.0 - c.along(i - 0.5, j - 0.5)));
  };
  const auto depth = [&](int32_t i, int32_t j) {
    if (!touched(i, j)) return 0.0f;
    return still ? lake_level - terrace_bed(c, i, j) : float(normal_depth);
  };
  write_folder(dir, bed, depth,
               cut_cell_keys(true),
               g);
  grid_array([&](int32_t i, int32_t j) { return touched(i, j) ? 1.0f : 0.0f; }, g)
      .write_array_within_size(dir + "simul.nap");
  grid_array([&](int32_t, int32_t) { return float(manning); }, g)
      .write_array_within_size(dir + "simul.frot");
  // The channel, counter-clockwise.
  ZONES vectors;
  auto* zone = new ZONE;
  vectors.zones.add_zone_to_list(zone);
  auto* v = new VECTOR;
  const double h = c.half_height();
  for (const auto& [x, y] : std::vector<std::array<double, 2>>{{x0, c.axis_y(x0) - h},
                                                               {x1, c.axis_y(x1) - h},
                                                               {x1, c.axis_y(x1) + h},
                                                               {x0, c.axis_y(x0) + h},
                                                               {x0, c.axis_y(x0) - h}}) {
    v->add_point_to_vector(x, y);
  }
  v->closed = true;
  zone->vectors.add_vector_to_list(v);
  vectors.write_zones_file(dir + "cutcell.vec");
  // The sides of the end columns the channel's ends cross: the unit discharge of the uniform
  // flow across and along the inflow's grid line, the normal depth at the outflow.
  std::string cl;
  int32_t count = 0;
  const auto impose = [&](int32_t i, int32_t j, int32_t code, double value) {
    cl += std::to_string(i) + " " + std::to_string(j) + " 1 " + std::to_string(code) + " " +
          std::to_string(value) + "\n";
    ++count;
  };
  for (const double x : {x0, x1}) {
    if (still) break;
    const int32_t i = int32_t(x) + 1;
    for (int32_t j = 2; j < g.nby; ++j) {
      const double open =
          std::min<double>(j, c.axis_y(x) + h) - std::max<double>(j - 1, c.axis_y(x) - h);
      if (open <= 0.0) continue;
      if (x == x0) {
        impose(i, j, 31, unit_discharge * std::cos(c.angle));
        impose(i, j, 32, unit_discharge * std::sin(c.angle));
      } else {
        impose(i, j, 1, normal_depth);
      }
    }
  }
  test::write_file(dir + "simul.cl", std::to_string(count) + "\n" + cl);
  return dir;
}

struct MID_LENGTH {
  double depth = 0.0;           // mean over the cells near the axis at mid-length
  double mean_direction = 0.0;  // angle of their mean unit discharge to the axis, degrees
  double direction = 0.0;       // largest angle of a cell's unit discharge to the axis
  int32_t cells = 0;
};

// The steady state after `time` s, seen on the computed cells within 5 m of the axis and of
// the mid-length.
MID_LENGTH run_to_steady(const std::string& dir, const ROTATED_CHANNEL& c, double time) {
  ConsoleCapture quiet;
  auto block = initialise_simulation_folder(dir, "simul", block_type_wet_and_dry, 20);
  block->prepare_time_loop();
  while (block->current_time < time) block->compute_one_time_step();
  MID_LENGTH m;
  double qx_sum = 0.0, qy_sum = 0.0;
  const double middle = 0.5 * c.along(x1, c.axis_y(x1));
  const CELL_NUMBERS numbers(block->node_numbers, *block);
  const GRID g = c.grid();
  for (int32_t j = 2; j < g.nby; ++j) {
    for (int32_t i = 2; i < g.nbx; ++i) {
      const double x = i - 0.5, y = j - 0.5;
      if (std::fabs(c.along(x, y) - middle) > 5.0 || std::fabs(c.across(x, y)) > 5.0) continue;
      const int32_t k = numbers.get(i, j);
      if (k < 1) continue;
      const NODE_2D_PURE_WATER& n = *block->block_nodes(k);
      if (!n.used) continue;
      const double h = n.values().previous(2);
      const double qx = n.values().previous(3), qy = n.values().previous(4);
      const double turn = std::atan2(qy, qx) - c.angle;
      m.direction = std::max(m.direction, std::fabs(turn) * 180.0 / M_PI);
      qx_sum += qx;
      qy_sum += qy;
      m.depth += h;
      ++m.cells;
    }
  }
  if (m.cells > 0) m.depth /= m.cells;
  m.mean_direction = std::fabs(std::atan2(qy_sum, qx_sum) - c.angle) * 180.0 / M_PI;
  block->deallocate_mesh_2d_fv();
  return m;
}

// The discharge of the channel at its steady state: what its inflow sides bring into computed
// cells, and the mean of qx over the cells (their area, with the shares of the small cells
// merged into them) of each ten columns of its middle, 10 m from either end.
struct CHANNEL_DISCHARGE {
  double inflow = 0.0;
  std::vector<double> along;
  double depth = 0.0;  // mean over the cells within 5 m of the axis at mid-length
};

CHANNEL_DISCHARGE channel_discharge(const std::string& dir, const ROTATED_CHANNEL& c,
                                    double time) {
  ConsoleCapture quiet;
  auto block = initialise_simulation_folder(dir, "simul", block_type_wet_and_dry, 20);
  block->prepare_time_loop();
  while (block->current_time < time) block->compute_one_time_step();
  CHANNEL_DISCHARGE d;
  // The inflow that reaches the computed cells: the imposed unit discharge times the length
  // of each listed side of the inflow end that a computed cell takes among its sides (each
  // side once: a side of a merged cell stands in the multiple border of the cell it went to).
  std::set<const BORDER_FV_2D*> taken;
  for (int32_t k = 1; k <= block->node_count; ++k) {
    const NODE_2D_PURE_WATER& n = *block->block_nodes(k);
    if (!n.used || n.list_position <= 0) continue;
    for (const BORDER_FV_2D* b :
         {n.left_border(), n.right_border(), n.down_border(), n.up_border()}) {
      if (b == nullptr) continue;
      if (!b->multiple) {
        taken.insert(b);
        continue;
      }
      const auto& m = static_cast<const MULTIPLE_BORDER_2D_FV&>(*b);
      for (int32_t p = 1; p <= m.component_count; ++p) taken.insert(m.components(p));
    }
  }
  for (const BORDER_FV_2D* b : taken) {
    const BORDER_VALUES_2D& v = border_values(*b);
    if (b->list_position <= 0 || v.orientation != 1 || std::fabs(v.x() - x0) > 1e-9) continue;
    if (v.type_of_bc == 0 || v.type_of_bc == 99 || v.bc_values().size() < 2) continue;
    d.inflow += v.bc_values()(2) * *v.length();
  }
  const GRID g = c.grid();
  const CELL_NUMBERS numbers(block->node_numbers, *block);
  double depth_sum = 0.0;
  int32_t depth_cells = 0;
  const double middle = 0.5 * c.along(x1, c.axis_y(x1));
  for (int32_t first = int32_t(x0) + 12; first + 10 <= int32_t(x1) - 10; first += 10) {
    double sum = 0.0;
    for (int32_t i = first; i < first + 10; ++i) {
      for (int32_t j = 2; j < g.nby; ++j) {
        const int32_t k = numbers.get(i, j);
        if (k < 1) continue;
        const NODE_2D_PURE_WATER& n = *block->block_nodes(k);
        if (!n.used) continue;
        sum += n.values().previous(3) * n.area();
        const double x = i - 0.5, y = j - 0.5;
        if (std::fabs(c.along(x, y) - middle) <= 5.0 && std::fabs(c.across(x, y)) <= 5.0) {
          depth_sum += n.values().previous(2);
          ++depth_cells;
        }
      }
    }
    d.along.push_back(sum / 10.0);
  }
  d.depth = depth_cells > 0 ? depth_sum / depth_cells : 0.0;
  block->deallocate_mesh_2d_fv();
  return d;
}

}  // namespace

// The channel cut out at 60, 45 and 20 degrees, its small cells merged into their
// neighbours: the steady discharge along the whole channel is the inflow, and all of it
// reaches computed cells (a corner cell of the inflow end is merged at 45 and 60 degrees, its
// inflow side with it); the depth at mid-length is Manning's normal depth. Without merging
// the small cells are left out of the computation with their sides: the channel is narrower
// by them and a condition on such a side brings nothing, which these bounds do not allow.
TEST(CutCellChannels, DischargeAndNormalDepthAtEveryAngle) {
  const double inflow = unit_discharge * width;
  for (const double degrees : {60.0, 45.0, 20.0}) {
    SCOPED_TRACE(std::to_string(int(degrees)) + " degrees");
    // The axis high enough for the lower corner of the inflow end to lie above the grid's
    // inactive ring.
    ROTATED_CHANNEL c{degrees * M_PI / 180.0};
    c.y0 = std::max(c.y0, c.half_height() + 2.5);
    const CHANNEL_DISCHARGE d = channel_discharge(
        write_rotated_channel("cut_channel_" + std::to_string(int(degrees)), c), c, 600.0);
    EXPECT_NEAR(d.inflow, inflow, 2e-3 * inflow);
    ASSERT_FALSE(d.along.empty());
    for (double q : d.along) EXPECT_NEAR(q, inflow, 2e-3 * inflow);
    EXPECT_NEAR(d.depth, normal_depth, 5e-3 * normal_depth);
  }
}

// A walled basin of 12 x 8 cells of 1 m (the domain [1, 13] x [1, 9], a counter-clockwise
// polygon) around an obstacle (a clockwise polygon), its depth given cell by cell, its small
// cut cells merged or not; no condition. The block is set up and ready to run.
using BASIN_DEPTH = std::function<float(int32_t, int32_t)>;
std::unique_ptr<BLOCKS_2D_FV_PW> walled_basin(const std::string& name, bool merging,
                                              const std::vector<std::array<double, 2>>& obstacle,
                                              const BASIN_DEPTH& depth) {
  return walled_box(name, merging, 12, 8, obstacle, depth);
}


// The basin around a building of 4 x 1.6 m centred at (cx, cy) and turned by `degrees`, the
// water 1.0 m deep west of x = 5 and 0.4 m east of it: the volume at the start and after 20 s.
struct BUILDING_VOLUME {
  double start = 0.0;
  double end = 0.0;
  int32_t small_cells = 0;
  bool thin = false;  // the mesher took the building for an obstacle thinner than a cell
};

BUILDING_VOLUME building_dam_break(const std::string& name, bool merging, double degrees = 50.0,
                                   double cx = 7.3, double cy = 5.2) {
  const double a = degrees * M_PI / 180.0;
  std::vector<std::array<double, 2>> building;
  for (const auto& [u, v] : std::vector<std::array<double, 2>>{
           {-2.0, -0.8}, {-2.0, 0.8}, {2.0, 0.8}, {2.0, -0.8}}) {
    building.push_back(
        {cx + u * std::cos(a) - v * std::sin(a), cy + u * std::sin(a) + v * std::cos(a)});
  }
  ConsoleCapture console;
  auto block = walled_basin(name, merging, building,
                            [](int32_t i, int32_t) { return i - 0.5 < 5.0 ? 1.0f : 0.4f; });
  const bool thin = console.text().find("WARNING: the cut-cell obstacle") != std::string::npos;
  const auto all = [](const NODE_2D_PURE_WATER&) { return true; };
  BUILDING_VOLUME r;
  r.small_cells = block->small_cutcell_nodes.count;
  r.thin = thin;
  r.start = cells_volume(*block, all);
  while (block->current_time < 20.0) block->compute_one_time_step();
  r.end = cells_volume(*block, all);
  block->deallocate_mesh_2d_fv();
  return r;
}

// Merging moves the sides of each small cell to the cell that takes it, each side counted by
// one cell on each of its sides, and the wet-and-dry limitation keeps the sums of the merged
// sides in step with their sub-borders: the walled basin keeps its water to round-off, with
// the building at every place of a grid of 1/8 m over [4, 9] x [3, 6] where it stands inside
// the basin, turned by 30, 50 and 65 degrees. Before, 5 of those places made water (up to
// 2.2e-4 of the volume, the building at (8.375, 3.125) and 50 degrees): a merged side whose
// sub-borders were not all limited, or a cell's plain side that a merged cell holds in its
// multiple border, kept the mass flux it had before the limitation. The building, 1.6 m wide
// (more than a cell's diagonal), is never taken for an obstacle thinner than a cell.
TEST(CutCellVolume, MergedBuildingsKeepTheirWater) {
  const THREADS one_thread(1);  // small cases: no waits at the step's barriers
  const BUILDING_VOLUME unmerged = building_dam_break("building_unmerged", false);
  ASSERT_GT(unmerged.start, 40.0);
  EXPECT_NEAR(unmerged.end, unmerged.start, 1e-10 * unmerged.start);
  int32_t places = 0, with_small_cells = 0;
  std::vector<std::string> leaking, thin;
  for (const double degrees : {30.0, 50.0, 65.0}) {
    const double a = degrees * M_PI / 180.0;
    // Half the building's extent along x and along y.
    const double ex = 2.0 * std::cos(a) + 0.8 * std::sin(a);
    const double ey = 2.0 * std::sin(a) + 0.8 * std::cos(a);
    for (int32_t i = 0; i <= 40; ++i) {
      for (int32_t j = 0; j <= 24; ++j) {
        const double cx = 4.0 + 0.125 * i, cy = 3.0 + 0.125 * j;
        if (cx - ex <= 1.0 || cx + ex >= 13.0 || cy - ey <= 1.0 || cy + ey >= 9.0) continue;
        const BUILDING_VOLUME v = building_dam_break("building_merged", true, degrees, cx, cy);
        ++places;
        if (v.small_cells > 0) ++with_small_cells;
        const std::string place =
            std::to_string(degrees) + " degrees at (" + std::to_string(cx) + ", " +
            std::to_string(cy) + ")";
        if (v.thin) thin.push_back(place);
        const double change = (v.end - v.start) / v.start;
        if (!(std::fabs(change) <= 1e-10)) {
          leaking.push_back(place + ": " + std::to_string(change));
        }
      }
    }
  }
  EXPECT_EQ(places, 2952);
  EXPECT_GT(with_small_cells, places / 2);
  EXPECT_TRUE(leaking.empty()) << leaking.size() << " places, the first: " << leaking.front();
  EXPECT_TRUE(thin.empty()) << thin.size() << " places, the first: " << thin.front();
}

// A wall 0.25 m thick across the basin at 60 degrees (through (7, 5), from below the domain to
// above it), 1.0 m of water west of it and 0.4 m east of it: the wall parts the cells it
// crosses, and the mesher closes the sides between the cells whose centres it separates (one
// WARNING line), so that over 300 s (some 60 crossings of the basin by the waves of the
// released front) the water on each side of it stays there, to round-off. Before, a crossed
// cell held one state for both sides and the levels met within seconds.
TEST(CutCellVolume, AThinWallHoldsTwoLevelsApart) {
  const THREADS one_thread(1);  // small cases: no waits at the step's barriers
  const double a = 60.0 * M_PI / 180.0, half = 0.125;
  const double ux = std::cos(a), uy = std::sin(a);  // along the wall
  const std::array<double, 2> o{7.0, 5.0};
  // Clockwise: the west face upwards, the east face downwards.
  std::vector<std::array<double, 2>> wall;
  for (const auto& [t, n] : std::vector<std::array<double, 2>>{
           {-5.5, -half}, {5.5, -half}, {5.5, half}, {-5.5, half}}) {
    wall.push_back({o[0] + t * ux - n * uy, o[1] + t * uy + n * ux});
  }
  std::reverse(wall.begin(), wall.end());
  // Across the wall, positive to the east: the side of a cell by its centre.
  const auto across = [&](double x, double y) { return (x - o[0]) * uy - (y - o[1]) * ux; };
  const auto west = [&](const NODE_2D_PURE_WATER& n) { return across(n.centre().x, n.centre().y) < -half; };
  const auto east = [&](const NODE_2D_PURE_WATER& n) { return across(n.centre().x, n.centre().y) > half; };
  for (const bool merging : {true, false}) {
    SCOPED_TRACE(merging ? "merged" : "not merged");
    ConsoleCapture console;
    auto block = walled_basin("thin_wall", merging, wall, [&](int32_t i, int32_t j) {
      return across(i - 0.5, j - 0.5) < 0.0 ? 1.0f : 0.4f;
    });
    const std::string text = console.text();
    size_t warnings = 0;
    for (size_t at = text.find("WARNING: the cut-cell obstacle"); at != std::string::npos;
         at = text.find("WARNING: the cut-cell obstacle", at + 1))
      ++warnings;
    EXPECT_EQ(warnings, 1u) << text;
    const double west_start = cells_volume(*block, west);
    const double east_start = cells_volume(*block, east);
    const auto all = [](const NODE_2D_PURE_WATER&) { return true; };
    const double total_start = cells_volume(*block, all);
    ASSERT_GT(west_start, 30.0);
    ASSERT_GT(east_start, 10.0);
    double worst = 0.0;
    while (block->current_time < 300.0) {
      block->compute_one_time_step();
      worst = std::max({worst, std::fabs(cells_volume(*block, west) - west_start) / west_start,
                        std::fabs(cells_volume(*block, east) - east_start) / east_start});
    }
    EXPECT_LT(worst, 1e-10);
    EXPECT_NEAR(cells_volume(*block, all), total_start, 1e-10 * total_start);
    block->deallocate_mesh_2d_fv();
  }
}

// The steady state is reached in some 500 s of the 80 m channel (the channel along the grid
// holds hn to 0.1 % from then on).
TEST(CutCells, RotatedChannelReachesNormalDepth) {
  ASSERT_NEAR(normal_depth, 0.9689, 1e-4);  // (0.03 x 1 / sqrt(0.001))^0.6
  for (const double degrees : {0.0, 30.0}) {
    SCOPED_TRACE(std::to_string(degrees) + " degrees");
    const ROTATED_CHANNEL c{degrees * M_PI / 180.0};
    const MID_LENGTH m = run_to_steady(
        write_rotated_channel("rotated_channel_" + std::to_string(int(degrees)), c), c, 600.0);
    ASSERT_GT(m.cells, 20);
    EXPECT_TRUE(test::close(m.depth, normal_depth, 0.0, 0.02)) << m.depth;
    EXPECT_LT(m.mean_direction, 1.0);
    EXPECT_LT(m.direction, 2.0);
  }
}

TEST(CutCells, RotatedChannelHoldsStillWater) {
  const ROTATED_CHANNEL c{30.0 * M_PI / 180.0};
  ConsoleCapture quiet;
  auto block = initialise_simulation_folder(write_rotated_channel("rotated_lake", c, true), "simul",
                                            block_type_wet_and_dry, 20);
  block->prepare_time_loop();
  // Merging took small cells into their neighbours: the case has them.
  ASSERT_GT(block->small_cutcell_nodes.count, 10);
  for (int32_t step = 0; step < 10000; ++step) block->compute_one_time_step();
  int32_t cells = 0;
  double level = 0.0, discharge = 0.0;
  for (int32_t k = 1; k <= block->node_count; ++k) {
    const NODE_2D_PURE_WATER& n = *block->block_nodes(k);
    if (!n.used) continue;
    ++cells;
    level =
        std::max(level, std::fabs(n.values().previous(1) + n.values().previous(2) - lake_level));
    discharge = std::max(discharge, std::hypot(n.values().previous(3), n.values().previous(4)));
  }
  block->deallocate_mesh_2d_fv();
  ASSERT_GT(cells, 1500);
  EXPECT_LT(level, 1e-12);
  EXPECT_LT(discharge, 1e-12);
}

}  // namespace nolt::problems


