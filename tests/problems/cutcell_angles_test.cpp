// Cut cells at every angle and placement against the grid.
//
// A straight rectangular channel 16 m wide, cut out of the grid of 1 m cells by its outline
// ("cutcell.vec"), bed slope S = 0.002 along its axis, Manning n = 0.025, carries q = 1.2 m2/s
// per metre of width. Far from its ends the steady flow is uniform: friction balances the slope,
// S = n^2 q^2 / h^(10/3), so h = hn = (n q / sqrt(S))^(3/5) = 0.787 m and the discharge is
// Q = 16 q = 19.2 m3/s. Its ends are the grid lines most across it (vertical up to 45 degrees,
// horizontal beyond); the unit discharge of the uniform flow enters across the upstream one
// (its normal and tangential parts, each cut side passing it on its open part) and the normal
// depth is held at the downstream one. The axis crosses x = 3 at y = 14.0, 14.25 or 14.4 (the
// whole case moved by whole cells where the channel would leave the grid): three placements
// of the cuts against the cells, each with its own small cut cells, merged into their
// neighbours or left out.
//
// Walls thinner than a cell in a closed box of 60 x 30 cells: still water at two levels on
// the two sides of a wall that runs across the whole box stays at rest, and a dam break
// against a shorter wall never raises the water above its starting level.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/cell_numbers.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/conditions/border_conditions.hpp"
#include "fv2d/kernels/kernels_test_support.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "../simulation_folder.hpp"
#include "cut_channel.hpp"
#include "cutcell_folders.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt::problems {
namespace {

using namespace cut_channel;

// The computed cells of a block in grid order with their column and row.
template <class F>
void for_each_computed_cell(BLOCKS_2D_FV_PW& block, const GRID& g, F f) {
  const CELL_NUMBERS numbers(block.node_numbers, block);
  for (int32_t j = 2; j < g.nby; ++j) {
    for (int32_t i = 2; i < g.nbx; ++i) {
      const int32_t k = numbers.get(i, j);
      if (k < 1) continue;
      const NODE_2D_PURE_WATER& n = *block.block_nodes(k);
      if (n.used) f(i, j, n);
    }
  }
}

// The mean depth of the computed cells of the channel's middle third.
double middle_third_depth(BLOCKS_2D_FV_PW& block, const CHANNEL& c) {
  double sum = 0.0;
  int32_t cells = 0;
  for_each_computed_cell(block, c.grid, [&](int32_t i, int32_t j, const NODE_2D_PURE_WATER& n) {
    const double s = c.from_inflow(i - 0.5, j - 0.5);
    if (s < c.length() / 3.0 || s > 2.0 * c.length() / 3.0) return;
    sum += n.values().previous(2);
    ++cells;
  });
  return cells > 0 ? sum / cells : 0.0;
}

// The discharge through three grid lines across the channel (x = const for vertical ends,
// y = const else), at 30, 50 and 70 % of its span: over the borders (the parts of multiple
// borders each on its own) between a computed cell before the line and one after it, a merged
// cell on the side of the cell that took the small ones. In a steady flow the inflow.
std::vector<double> section_discharges(BLOCKS_2D_FV_PW& block, const CHANNEL& c) {
  const std::set<const BORDER_FV_2D*> borders = computed_borders(block);
  std::vector<double> q;
  for (const double f : {0.3, 0.5, 0.7}) {
    const int32_t line = int32_t(std::round(c.e0 + f * (c.e1 - c.e0))) + 1;  // cells before it: < line
    const auto before = [&](const NODE_2D_FV* n) { return (c.vertical_ends() ? n->i : n->j) < line; };
    double sum = 0.0;
    for (const BORDER_FV_2D* b : borders) {
      const auto* first = static_cast<const NODE_2D_PURE_WATER*>(b->first_node());
      const auto* second = static_cast<const NODE_2D_PURE_WATER*>(b->second_node());
      if (b->list_position <= 0 || border_values(*b).length() == nullptr || first == nullptr || second == nullptr || !first->used ||
          !second->used || before(first) == before(second))
        continue;
      // The mean of the two cells' unit discharges across the line over the open length (the
      // plain borders of the flat step keep no fluxes of their own).
      const int32_t k = c.vertical_ends() ? 3 : 4;
      const double l = *border_values(*b).length();
      const double across = 0.5 * l * (first->values().previous(k) + second->values().previous(k));
      sum += before(first) ? across : -across;
    }
    q.push_back(sum);
  }
  return q;
}

// The unit discharge imposed across the upstream end times the open length it crosses, over
// the listed condition borders of the computed cells.
double upstream_inflow(BLOCKS_2D_FV_PW& block, const CHANNEL& c) {
  double sum = 0.0;
  for (const BORDER_FV_2D* b : computed_borders(block)) {
    const BORDER_VALUES_2D& v = border_values(*b);
    const double at = c.vertical_ends() ? v.x() : v.y();
    if (b->list_position <= 0 || v.orientation != (c.vertical_ends() ? 1 : 2) ||
        std::fabs(at - c.e0) > 1e-9 || v.type_of_bc != 3 || v.bc_values().size() < 2 ||
        v.length() == nullptr)
      continue;
    sum += v.bc_values()(2) * *v.length();
  }
  return sum;
}

struct CHANNEL_ROW {
  double degrees;
  double axis_y;
  bool merging;
};

void PrintTo(const CHANNEL_ROW& r, std::ostream* os) {
  *os << r.degrees << " degrees, axis through y = " << r.axis_y << (r.merging ? ", merged" : ", unmerged");
}

std::vector<CHANNEL_ROW> channel_rows() {
  std::vector<CHANNEL_ROW> rows;
  for (const bool merging : {true, false})
    for (const double degrees : {0.0, 15.0, 30.0, 45.0, 60.0, 75.0})
      for (const double y : {14.0, 14.25, 14.4}) rows.push_back({degrees, y, merging});
  return rows;
}

std::string channel_row_name(const ::testing::TestParamInfo<CHANNEL_ROW>& info) {
  const CHANNEL_ROW& r = info.param;
  return std::to_string(int(r.degrees)) + "_degrees_at_" + std::to_string(int(r.axis_y * 100.0 + 0.5)) +
         (r.merging ? "_merged" : "_unmerged");
}

}  // namespace

class CutCellChannels : public ::testing::TestWithParam<CHANNEL_ROW> {};

// After 900 s (some ten passes of the waves up and down the channel from its start at rest)
// the middle third holds the normal depth and no longer changes, and the discharge along the
// channel is the inflow. Before, a merged cell at a corner of the ends took the condition of a
// small cell's side without the wall across from it, and one side of a merged cell outweighed
// the other: at 45 and 60 degrees the water piled up and the discharge swung or reversed. A
// side on the domain's edge below the minimum conveyance porosity kept its whole length and
// brought a sixth too much at 15 and 75 degrees with the axis through 14.25. Without merging the
// cells left out below the minimum porosity stay out with their sides, which hold the flow
// back: the discharge within 2 %, the depth within 6 %.
TEST_P(CutCellChannels, EveryAngleAndPlacement) {
  const CHANNEL_ROW& row = GetParam();
  const THREADS one_thread(1);  // small cases, run side by side
  const CHANNEL c = make_channel(row.degrees, row.axis_y);
  const std::string dir = write_channel("cut_channel_" + channel_row_name({row, 0}), c, row.merging);
  ConsoleCapture quiet;
  auto block = initialise_simulation_folder(dir, "simul", block_type_wet_and_dry, 20);
  block->prepare_time_loop();
  // The whole inflow reaches computed cells (to the six digits of the condition file): a cell
  // left out below the minimum porosity hands the condition of its side to a computed
  // neighbour; before, it kept it, and its share (up to 1.7 % at 15 degrees without merging)
  // never came in. With merging, a corner cell closed towards every computed cell merges
  // into none and stays out: it kept its share, 0.28 % at 45 degrees through 14.25 and
  // 0.09 % at 75 degrees through 14.0.
  EXPECT_NEAR(upstream_inflow(*block, c), channel_discharge, 1e-6 * channel_discharge);
  while (block->current_time < 800.0) block->compute_one_time_step();
  const double before = middle_third_depth(*block, c);
  while (block->current_time < 900.0) block->compute_one_time_step();
  const double depth = middle_third_depth(*block, c);
  const std::vector<double> discharge = section_discharges(*block, c);
  block->deallocate_mesh_2d_fv();
  RecordProperty("depth_error", std::to_string(depth / normal_depth - 1.0));
  for (size_t k = 0; k < discharge.size(); ++k)
    RecordProperty("discharge_error_" + std::to_string(k + 1),
                   std::to_string(discharge[k] / channel_discharge - 1.0));
  // Left out, the small cells leave a staircase of walls along each wall, their sides towards
  // the computed cells, which the flow runs against (at 30 degrees the friction slope is some
  // 1.45 times Manning's); the width they take is only some 0.1 m (0.4 % of depth). The depth
  // stands above the normal depth by up to 3.2 % at 15, 3.1 % at 75 degrees, 5.1 % at 30 and
  // 60, 1.0 % at 45 and 0.3 % at 0 (the cells of a quarter along the walls through 14.25);
  // merged, by up to 0.2 %.
  EXPECT_NEAR(depth, normal_depth, (row.merging ? 0.01 : 0.06) * normal_depth);
  EXPECT_LT(std::fabs(depth - before), 1e-4);
  // The mean of two cells' unit discharges across a staircase of sides is within 1.3 % of the
  // flux without merging (15 and 75 degrees).
  for (const double q : discharge)
    EXPECT_NEAR(q, channel_discharge, (row.merging ? 0.01 : 0.02) * channel_discharge);
}

INSTANTIATE_TEST_SUITE_P(Rows, CutCellChannels, ::testing::ValuesIn(channel_rows()),
                         channel_row_name);

namespace {

struct WALL_ROW {
  double thickness;
  double degrees;
  bool merging;
  // The wall's middle moved from the grid's corner (31, 16), in cells.
  double dx = 0.0, dy = 0.0;
};

void PrintTo(const WALL_ROW& r, std::ostream* os) {
  *os << r.thickness << " m at " << r.degrees << " degrees" << (r.merging ? ", merged" : ", unmerged");
  if (r.dx != 0.0 || r.dy != 0.0) *os << ", moved by (" << r.dx << ", " << r.dy << ")";
}

std::vector<WALL_ROW> wall_rows() {
  std::vector<WALL_ROW> rows;
  for (const double thickness : {0.25, 0.1})
    for (const double degrees : {30.0, 60.0})
      for (const bool merging : {true, false}) rows.push_back({thickness, degrees, merging});
  // Thinner walls off the grid's corners: at an odd angle, at 45 degrees and along the grid
  // inside a row of cells. A wall across the released front (90 degrees) reflects it head-on
  // and the water stands up to 6 % above 1 m beside it, beside a plain obstacle 2 m thick on
  // the grid lines as well: no row holds such a wall to the start level.
  rows.push_back({0.05, 37.0, true, 0.3, 0.5});
  rows.push_back({0.01, 45.0, true, 0.3, 0.0});
  rows.push_back({0.01, 0.0, false, 0.0, 0.3});
  return rows;
}

std::string wall_row_name(const ::testing::TestParamInfo<WALL_ROW>& info) {
  const WALL_ROW& r = info.param;
  std::string name = std::to_string(int(r.thickness * 100.0 + 0.5)) + "_cm_at_" + std::to_string(int(r.degrees)) +
                     (r.merging ? "_merged" : "_unmerged");
  if (r.dx != 0.0 || r.dy != 0.0)  // in tenths of a cell
    name += "_moved_" + std::to_string(int(r.dx * 10.0 + 0.5)) + "_" + std::to_string(int(r.dy * 10.0 + 0.5));
  return name;
}


}  // namespace

class CutCellVolume : public ::testing::TestWithParam<WALL_ROW> {};

// A closed box of 60 x 30 cells and a wall thinner than a cell through its middle (31, 16), a
// grid corner, or through a point a fraction of a cell off it, a clockwise polygon:
// - running past both long sides, with still water 1.0 m deep on its west side and 0.5 m on its
//   east side (the side of a cell by its centre): over 600 s no cell's water moves faster than
//   1e-6 m/s and each side keeps its volume to 1e-9;
// - 14 m long, with 1 m of water for x < 15 m and 0.1 m elsewhere: over 120 s (four crossings of
//   the box by the released front) no cell within 3 m of the wall rises above 1 m, none
//   anywhere above 1.05 m, and the volume is kept to 1e-9.
// Before, the sides the mesher closes across the wall kept the open length they had before
// closing, without the wall of their closed part: the cells beside the wall had one side
// shorter than the other, the still water blew up and the dam break filled a crossed cell to
// 115 m.
TEST_P(CutCellVolume, ThinWallsHoldStillWater) {
  const WALL_ROW& row = GetParam();
  const THREADS one_thread(1);
  const double a = row.degrees * M_PI / 180.0, half = 0.5 * row.thickness;
  const double ux = std::cos(a), uy = std::sin(a);  // along the wall
  const std::array<double, 2> o{31.0 + row.dx, 16.0 + row.dy};
  const auto wall = [&](double reach) {
    POLYGON_POINTS w;
    // Clockwise: its east face upwards, its west face downwards.
    for (const auto& [t, n] : POLYGON_POINTS{{-reach, -half}, {-reach, half}, {reach, half}, {reach, -half}})
      w.push_back({o[0] + t * ux - n * uy, o[1] + t * uy + n * ux});
    return w;
  };
  // Across the wall, positive to the east.
  const auto across = [&](double x, double y) { return (x - o[0]) * uy - (y - o[1]) * ux; };
  const auto all = [](const NODE_2D_PURE_WATER&) { return true; };
  {
    SCOPED_TRACE("still water on both sides of a wall across the box");
    ConsoleCapture console;
    auto block = walled_box("thin_wall_still_" + wall_row_name({row, 0}), row.merging, 60, 30, wall(40.0),
                            [&](int32_t i, int32_t j) {
                              return across(i - 0.5, j - 0.5) < 0.0 ? 1.0f : 0.5f;
                            });
    EXPECT_NE(console.text().find("WARNING: the cut-cell obstacle"), std::string::npos);
    const auto west = [&](const NODE_2D_PURE_WATER& n) { return across(n.centre().x, n.centre().y) < 0.0; };
    const auto east = [&](const NODE_2D_PURE_WATER& n) { return across(n.centre().x, n.centre().y) > 0.0; };
    const double west_start = cells_volume(*block, west), east_start = cells_volume(*block, east);
    ASSERT_GT(west_start, 800.0);
    ASSERT_GT(east_start, 400.0);
    double fastest = 0.0;
    while (block->current_time < 600.0) {
      block->compute_one_time_step();
      for (int32_t k = 1; k <= block->node_count; ++k) {
        const NODE_2D_PURE_WATER& n = *block->block_nodes(k);
        if (!n.used || !(n.values().previous(2) > 0.0)) continue;
        fastest = std::max(fastest, std::hypot(n.values().previous(3), n.values().previous(4)) /
                                        n.values().previous(2));
      }
      if (!(fastest < 1e-6)) break;
    }
    EXPECT_LT(fastest, 1e-6) << "at " << block->current_time << " s";
    EXPECT_NEAR(cells_volume(*block, west), west_start, 1e-9 * west_start);
    EXPECT_NEAR(cells_volume(*block, east), east_start, 1e-9 * east_start);
    block->deallocate_mesh_2d_fv();
  }
  {
    SCOPED_TRACE("a dam break against a wall 14 m long");
    ConsoleCapture console;
    auto block = walled_box("thin_wall_break_" + wall_row_name({row, 0}), row.merging, 60, 30, wall(7.0),
                            [](int32_t i, int32_t) { return i - 0.5 < 15.0 ? 1.0f : 0.1f; });
    EXPECT_NE(console.text().find("WARNING: the cut-cell obstacle"), std::string::npos);
    const double start = cells_volume(*block, all);
    ASSERT_GT(start, 500.0);
    // Within 3 m of the wall (its crossed cells and those beside them) and anywhere.
    const auto near_wall = [&](const NODE_2D_PURE_WATER& n) {
      const double dx = n.centre().x - o[0], dy = n.centre().y - o[1];
      const double t = std::clamp(dx * ux + dy * uy, -7.0, 7.0);
      return std::hypot(dx - t * ux, dy - t * uy) <= 3.0;
    };
    double near = 0.0, highest = 0.0;
    while (block->current_time < 120.0) {
      block->compute_one_time_step();
      for (int32_t k = 1; k <= block->node_count; ++k) {
        const NODE_2D_PURE_WATER& n = *block->block_nodes(k);
        if (!n.used) continue;
        highest = std::max(highest, n.values().previous(2));
        if (near_wall(n)) near = std::max(near, n.values().previous(2));
      }
      if (!(near <= 1.0) || !(highest <= 1.05)) break;
    }
    EXPECT_LE(near, 1.0) << "at " << block->current_time << " s";
    // At 60 degrees the flow the wall turns meets the box's far wall (61, 15) at 18.8 s and
    // stands 1.009 m there; a wall 2 m thick, a plain obstacle, sends it to 1.020 m.
    EXPECT_LE(highest, 1.05) << "at " << block->current_time << " s";
    EXPECT_NEAR(cells_volume(*block, all), start, 1e-9 * start);
    block->deallocate_mesh_2d_fv();
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, CutCellVolume, ::testing::ValuesIn(wall_rows()), wall_row_name);

namespace {

// Every cell's state, whether computed, its area and its depth and unit discharges, and the
// block's time.
std::vector<double> block_states(BLOCKS_2D_FV_PW& block) {
  std::vector<double> v;
  for (int32_t k = 1; k <= block.node_count; ++k) {
    const NODE_2D_PURE_WATER& n = *block.block_nodes(k);
    v.push_back(n.used ? 1.0 : 0.0);
    v.push_back(n.area());
    for (int32_t u = 2; u <= 4; ++u) v.push_back(n.values().previous(u));
  }
  v.push_back(block.current_time);
  return v;
}

// The fastest water of the computed wet cells.
double fastest_water(BLOCKS_2D_FV_PW& block) {
  double fastest = 0.0;
  for (int32_t k = 1; k <= block.node_count; ++k) {
    const NODE_2D_PURE_WATER& n = *block.block_nodes(k);
    if (!n.used || !(n.values().previous(2) > 0.0)) continue;
    fastest = std::max(fastest, std::hypot(n.values().previous(3), n.values().previous(4)) /
                                    n.values().previous(2));
  }
  return fastest;
}

// A basin of 49 x 49 cells of 1 m whose outline is a circle of radius 20 m about (24.5, 24.5)
// of 240 vertices (counter-clockwise), still water 1 m deep on a flat bed, its small cut cells
// merged, no condition.
std::unique_ptr<BLOCKS_2D_FV_PW> circular_basin(const std::string& name, bool reversed) {
  const std::string dir = (test::temp_dir() / name).string() + "/";
  std::filesystem::remove_all(dir);
  const GRID g{49, 49};
  constexpr double radius = 20.0, centre = 24.5;
  const auto touched = [&](int32_t i, int32_t j) {
    return inner(i, j, g) && std::hypot(i - 0.5 - centre, j - 0.5 - centre) < radius + 1.0;
  };
  write_folder(
      dir, [](int32_t, int32_t) { return 0.0f; },
      [&](int32_t i, int32_t j) { return touched(i, j) ? 1.0f : 0.0f; }, cut_cell_keys(true), g);
  grid_array([&](int32_t i, int32_t j) { return touched(i, j) ? 1.0f : 0.0f; }, g)
      .write_array_within_size(dir + "simul.nap");
  grid_array([](int32_t, int32_t) { return 0.02f; }, g).write_array_within_size(dir + "simul.frot");
  POLYGON_POINTS circle;
  for (int32_t k = 0; k < 240; ++k) {
    const double a = 2.0 * M_PI * k / 240.0;
    circle.push_back({centre + radius * std::cos(a), centre + radius * std::sin(a)});
  }
  write_cutcell_polygons(dir, {circle}, reversed);
  test::write_file(dir + "simul.cl", "0\n");
  ConsoleCapture quiet;
  auto block = initialise_simulation_folder(dir, "simul", block_type_wet_and_dry, 20);
  block->prepare_time_loop();
  return block;
}

}  // namespace

// The direction in which an outline is listed carries no meaning: the domain's outline and the
// obstacles, each listed one way and the other, give the same cells, sides and states to the
// bit, and the basin's still water stays at rest. Before, an outline listed the other way took
// the part of each cut side on its other side for its open length: the basin's merged cells
// took other areas (68 values differed), the channels' and the walls' states differed in some
// 4000 and 5400 values after their steps.
TEST(CutCellOutlines, EitherDirection) {
  const THREADS one_thread(1);
  {
    SCOPED_TRACE("still water in a circular basin, over 600 s");
    auto listed = circular_basin("outline_basin_listed", false);
    auto reversed = circular_basin("outline_basin_reversed", true);
    EXPECT_EQ(differing_bits(block_states(*listed), block_states(*reversed)), 0u);
    double fastest = 0.0;
    while (listed->current_time < 600.0 && fastest < 1e-6) {
      listed->compute_one_time_step();
      reversed->compute_one_time_step();
      fastest = std::max(fastest_water(*listed), fastest_water(*reversed));
    }
    EXPECT_LT(fastest, 1e-6) << "at " << listed->current_time << " s";
    EXPECT_EQ(differing_bits(block_states(*listed), block_states(*reversed)), 0u);
    listed->deallocate_mesh_2d_fv();
    reversed->deallocate_mesh_2d_fv();
  }
  for (const double degrees : {15.0, 30.0}) {
    SCOPED_TRACE("a channel at " + std::to_string(int(degrees)) + " degrees, 300 steps");
    const CHANNEL c = make_channel(degrees, 14.25);
    ConsoleCapture quiet;
    std::unique_ptr<BLOCKS_2D_FV_PW> blocks[2];
    for (const bool reversed : {false, true}) {
      const std::string name = "outline_channel_" + std::to_string(int(degrees)) + (reversed ? "_reversed" : "_listed");
      blocks[reversed] = initialise_simulation_folder(write_channel(name, c, true, reversed), "simul",
                                                      block_type_wet_and_dry, 20);
      blocks[reversed]->prepare_time_loop();
      for (int32_t step = 0; step < 300; ++step) blocks[reversed]->compute_one_time_step();
    }
    EXPECT_GT(blocks[0]->current_time, 10.0);
    EXPECT_EQ(differing_bits(block_states(*blocks[0]), block_states(*blocks[1])), 0u);
    for (auto& b : blocks) b->deallocate_mesh_2d_fv();
  }
  for (const double degrees : {52.0, 60.0, 68.0, 75.0}) {
    SCOPED_TRACE("a dam break against a wall at " + std::to_string(int(degrees)) + " degrees, 400 steps");
    // 14 m by 0.25 m through (31.3, 17.1), 1 m of water for x < 15 m and 0.1 m beyond, no friction.
    const double a = degrees * M_PI / 180.0, ux = std::cos(a), uy = std::sin(a);
    POLYGON_POINTS wall;
    for (const auto& [t, n] : POLYGON_POINTS{{-7.0, -0.125}, {-7.0, 0.125}, {7.0, 0.125}, {7.0, -0.125}})
      wall.push_back({31.3 + t * ux - n * uy, 17.1 + t * uy + n * ux});
    std::unique_ptr<BLOCKS_2D_FV_PW> blocks[2];
    for (const bool reversed : {false, true}) {
      ConsoleCapture console;
      blocks[reversed] = walled_box("outline_wall_" + std::to_string(int(degrees)) + (reversed ? "_reversed" : "_listed"),
                                    true, 60, 30, wall, [](int32_t i, int32_t) { return i - 0.5 < 15.0 ? 1.0f : 0.1f; },
                                    {}, reversed, 0.0f);
      EXPECT_NE(console.text().find("WARNING: the cut-cell obstacle"), std::string::npos);
      for (int32_t step = 0; step < 400; ++step) blocks[reversed]->compute_one_time_step();
    }
    EXPECT_GT(blocks[0]->current_time, 20.0);
    EXPECT_EQ(differing_bits(block_states(*blocks[0]), block_states(*blocks[1])), 0u);
    for (auto& b : blocks) b->deallocate_mesh_2d_fv();
  }
}

namespace {

struct STRIP_ROW {
  double width;  // m
  double degrees;
};

void PrintTo(const STRIP_ROW& r, std::ostream* os) { *os << r.width << " m at " << r.degrees << " degrees"; }

std::vector<STRIP_ROW> strip_rows() {
  std::vector<STRIP_ROW> rows;
  for (const double width : {0.05, 0.1, 0.25, 0.5, 1.0})
    for (const double degrees : {0.0, 30.0, 45.0, 60.0}) rows.push_back({width, degrees});
  return rows;
}

std::string strip_row_name(const ::testing::TestParamInfo<STRIP_ROW>& info) {
  return std::to_string(int(info.param.width * 100.0 + 0.5)) + "_cm_at_" + std::to_string(int(info.param.degrees)) +
         "_degrees";
}

// The part of the convex polygon where g >= 0, in its order.
POLYGON_POINTS clip_polygon(const POLYGON_POINTS& polygon, const std::function<double(double, double)>& g) {
  POLYGON_POINTS out;
  for (size_t k = 0; k < polygon.size(); ++k) {
    const auto& p = polygon[k];
    const auto& q = polygon[(k + 1) % polygon.size()];
    const double gp = g(p[0], p[1]), gq = g(q[0], q[1]);
    if (gp >= 0.0) out.push_back(p);
    if ((gp >= 0.0) != (gq >= 0.0)) {
      const double t = gp / (gp - gq);
      out.push_back({p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])});
    }
  }
  return out;
}

}  // namespace

class CutCellOutlines : public ::testing::TestWithParam<STRIP_ROW> {};

// A closed box of 60 x 30 cells cut in two zones, each its own domain outline, by a strip of the
// row's width through (31.3, 16.1), narrower than the cells can hold apart: still water 1 m deep
// on the first side and 0.5 m on the other (the side of a cell by its centre), small cut cells
// merged. Over 600 s each side keeps its volume to 1e-9 and no water moves faster than 1e-6
// m/s, and the mesher says that it closed the sides across the strip. Before, the cells over the
// strip held the water of both sides and the sides inside the strip, which no outline cuts,
// stayed open: the water crossed at 0.3 to 0.4 m/s from the first step.
TEST_P(CutCellOutlines, NarrowStripsHoldTheirSides) {
  const STRIP_ROW& row = GetParam();
  const THREADS one_thread(1);
  const double a = row.degrees * M_PI / 180.0, half = 0.5 * row.width;
  // No cell's centre on the strip's middle line: a cell goes to the outline that covers the
  // most of it, the one on its centre's side.
  const std::array<double, 2> o{31.3, 16.1};
  // Across the strip, positive to the left of its direction.
  const auto across = [&](double x, double y) { return -(x - o[0]) * std::sin(a) + (y - o[1]) * std::cos(a); };
  const POLYGON_POINTS box{{1.0, 1.0}, {61.0, 1.0}, {61.0, 31.0}, {1.0, 31.0}};
  const POLYGON_POINTS first = clip_polygon(box, [&](double x, double y) { return -half - across(x, y); });
  const POLYGON_POINTS second = clip_polygon(box, [&](double x, double y) { return across(x, y) - half; });
  ConsoleCapture console;
  auto block = zoned_box("strip_" + strip_row_name({row, 0}), true, 60, 30, {{first}, {second}},
                         [&](int32_t i, int32_t j) { return across(i - 0.5, j - 0.5) < 0.0 ? 1.0f : 0.5f; });
  EXPECT_NE(console.text().find("WARNING: the cut-cell outlines"), std::string::npos) << console.text();
  const auto first_side = [&](const NODE_2D_PURE_WATER& n) { return across(n.centre().x, n.centre().y) < 0.0; };
  const auto second_side = [&](const NODE_2D_PURE_WATER& n) { return across(n.centre().x, n.centre().y) >= 0.0; };
  const double first_start = cells_volume(*block, first_side), second_start = cells_volume(*block, second_side);
  ASSERT_GT(first_start, 700.0);
  ASSERT_GT(second_start, 300.0);
  double fastest = 0.0;
  while (block->current_time < 600.0 && fastest < 1e-6) {
    block->compute_one_time_step();
    fastest = fastest_water(*block);
  }
  EXPECT_LT(fastest, 1e-6) << "at " << block->current_time << " s";
  EXPECT_NEAR(cells_volume(*block, first_side), first_start, 1e-9 * first_start);
  EXPECT_NEAR(cells_volume(*block, second_side), second_start, 1e-9 * second_start);
  block->deallocate_mesh_2d_fv();
}

INSTANTIATE_TEST_SUITE_P(Rows, CutCellOutlines, ::testing::ValuesIn(strip_rows()), strip_row_name);

// A closed box of 20 x 6 cells whose outline leaves its last column open over a sliver f of a
// cell (the east wall at x = 20 + f), or its mirror (the west wall at x = 2 - f), listed either
// way round; small cells kept down to 0.01 of a cell and not merged. The sliver's cells bound
// the time step by their open perimeter over their open area: a quarter of the sides' open
// parts, (1 + 2 f) / 4 m, one side less on the box's bottom and top rows (the sides across a
// sliver below the conveyance porosity closed). A dam break, 1 m of
// water on the sliver's side and 0.5 m on the other, runs 2000 steps: the water never moves
// faster than 2 m/s (the released water moves at about 1.1 m/s), no depth falls below 0.3 m,
// the volume is kept to 1e-12 and the mirrored box gives the mirrored depths to 1e-9 m.
// Before, the cut cells bounded nothing and the sliver ran at the step of a whole cell, some
// three to ten times its own: its depth overshot at every step, the water moved at 20 to 70
// m/s and depths fell below 3e-5 m.
TEST(CutCellSliverBox, SliversBoundTheTimeStepByTheirWidth) {
  const THREADS one_thread(1);
  const std::vector<KEY> keys = {{"Cutcell Method", "Minimum porosity", 0.01, false}};
  for (const double f : {0.1, 0.02}) {
    std::array<std::vector<double>, 2> depths;
    for (const bool west : {false, true})
      for (const bool reversed : {false, true}) {
        SCOPED_TRACE("sliver " + std::to_string(f) + (west ? " west" : " east") +
                     (reversed ? ", outline reversed" : ""));
        const double x0 = west ? 2.0 - f : 1.0, x1 = west ? 21.0 : 20.0 + f;
        const int32_t sliver = west ? 2 : 21;
        ConsoleCapture quiet;
        auto block = zoned_box("sliver_box", false, 20, 6, {{{{x0, 1.0}, {x1, 1.0}, {x1, 7.0}, {x0, 7.0}}}},
                               [&](int32_t i, int32_t) {
                                 return (west ? i < 12 : i >= 12) ? 1.0f : 0.5f;
                               },
                               keys, reversed);
        ASSERT_EQ(block->nb_cutcell_nodes, block->cutcell_nodes.count);
        ASSERT_EQ(block->nb_cutcell_nodes, 6);
        for (int32_t p = 1; p <= block->nb_cutcell_nodes; ++p) {
          const NODE_2D_FV& c = block->cutcell_nodes.at(p);
          EXPECT_EQ(c.i, sliver);
          EXPECT_NEAR(c.open_area(), f, 1e-6);
          // The sides across the sliver are closed below the conveyance porosity of 0.1.
          const double across = f >= 0.1 ? f : 0.0;
          const double sides = c.j == 2 || c.j == 7 ? 1.0 + across : 1.0 + 2.0 * across;
          EXPECT_NEAR(c.arrays().cutcell_length, 0.25 * sides, 1e-6) << "cell " << c.i << ", " << c.j;
        }
        const auto all = [](const NODE_2D_PURE_WATER&) { return true; };
        const double start = cells_volume(*block, all);
        double fastest = 0.0, lowest = 1.0;
        for (int32_t step = 0; step < 2000; ++step) {
          block->compute_one_time_step();
          fastest = std::max(fastest, fastest_water(*block));
          for (int32_t k = 1; k <= block->node_count; ++k) {
            const NODE_2D_PURE_WATER& n = *block->block_nodes(k);
            if (n.used) lowest = std::min(lowest, n.values().previous(2));
          }
          if (!(fastest < 2.0) || !(lowest > 0.3)) break;
        }
        EXPECT_LT(fastest, 2.0) << "at " << block->current_time << " s";
        EXPECT_GT(lowest, 0.3) << "at " << block->current_time << " s";
        EXPECT_NEAR(cells_volume(*block, all), start, 1e-12 * start);
        // The depths cell by cell, the mirrored box's in the mirrored order.
        std::vector<double> d;
        for (int32_t j = 2; j <= 7; ++j)
          for (int32_t i = 2; i <= 21; ++i) {
            const NODE_2D_PURE_WATER* n = node_at_cell(*block, west ? 23 - i : i, j);
            d.push_back(n != nullptr && n->used ? n->values().previous(2) : -1.0);
          }
        if (!reversed) depths[west] = d;
        block->deallocate_mesh_2d_fv();
      }
    ASSERT_EQ(depths[0].size(), depths[1].size());
    for (size_t k = 0; k < depths[0].size(); ++k) EXPECT_NEAR(depths[1][k], depths[0][k], 1e-9) << "cell " << k;
  }
}

// A channel 4.3 m wide and 22 m long cut out of the grid at 10 degrees, small cells kept down
// to 0.1 of a cell and not merged (the keys' defaults), a dam break along it (1 m of water over
// its first 11 m, 0.5 m beyond): over 2000 steps the water never moves faster than 2 m/s, the
// volume is kept to 1e-12, and the outline listed the other way round gives the same bits.
// Before, the slivers along its walls ran at the step of a whole cell: the water moved at 3.8
// m/s within the first second and at 17 m/s later.
TEST(CutCellSliverBox, ChannelAtAnAngleKeepsItsSlivers) {
  const THREADS one_thread(1);
  const std::vector<KEY> keys = {{"Cutcell Method", "Minimum porosity", 0.1, false}};
  const double a = 10.0 * M_PI / 180.0, ux = std::cos(a), uy = std::sin(a);
  const double ox = 3.13, oy = 2.07, length = 22.0, width = 4.3;
  const POLYGON_POINTS outline{{ox, oy},
                               {ox + length * ux, oy + length * uy},
                               {ox + length * ux - width * uy, oy + length * uy + width * ux},
                               {ox - width * uy, oy + width * ux}};
  std::array<std::vector<double>, 2> depths;
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "outline reversed" : "outline counter-clockwise");
    ConsoleCapture quiet;
    auto block = zoned_box("angled_slivers", false, 30, 30, {{outline}},
                           [&](int32_t i, int32_t j) {
                             return (i - 0.5 - ox) * ux + (j - 0.5 - oy) * uy < 11.0 ? 1.0f : 0.5f;
                           },
                           keys, reversed);
    ASSERT_GT(block->nb_cutcell_nodes, 0);
    const auto all = [](const NODE_2D_PURE_WATER&) { return true; };
    const double start = cells_volume(*block, all);
    double fastest = 0.0;
    for (int32_t step = 0; step < 2000 && fastest < 2.0; ++step) {
      block->compute_one_time_step();
      fastest = std::max(fastest, fastest_water(*block));
    }
    EXPECT_LT(fastest, 2.0) << "at " << block->current_time << " s";
    EXPECT_NEAR(cells_volume(*block, all), start, 1e-12 * start);
    for (int32_t k = 1; k <= block->node_count; ++k) depths[reversed].push_back(block->block_nodes(k)->values().previous(2));
    block->deallocate_mesh_2d_fv();
  }
  EXPECT_EQ(differing_bits(depths[0], depths[1]), 0u);
}

}  // namespace nolt::problems
