// Straight channels and thin walls cut out of a grid of 1 m cells at every angle and placement.
//
// Channels: a parallelogram whose ends lie on grid lines (x = const up to 45 degrees, y = const
// beyond), its walls at the angle a to the x axis and W = 3, 5 or 12 m apart, at every angle
// from 0 to 90 degrees by 5; its first wall meets the first end line on a grid node or a
// quarter, a half or three quarters of a cell off it. Small cut cells are merged into their
// neighbours. The rows take the two block kinds, the constant and the linear reconstruction
// (first and second order in space, two stages) and one and four threads in turn, so that
// every angle meets each of them.
// - Still water over terraces 1/8 m high down the channel (level 1.5 m, exact in single
//   precision) stays at rest: no cell moves faster than 1e-10 m/s, every level stays 1.5 m
//   to 1e-12.
// - A unit discharge q let in at one end and the normal depth held at the other settle to the
//   uniform flow of a wide channel: bed friction balances the slope, S = n^2 q^2 / h^(10/3), so
//   h = hn = (n q / sqrt(S))^(3/5) in the middle third, where the unit discharge along the
//   axis is q.
// - With the unit discharge let in at one end and let out at the other, the channel keeps its
//   water: the volume is start + in - out = start.
// Cut cells left with 1e-6 to 1e-2 of a cell open or closed keep the time step of the plain
// channel and every value finite.
//
// Channels at 40 to 65 degrees by 5, 3 to 10 m wide, their first wall 0.1, 0.4 and 0.7 of a cell
// off a node, settle to the same uniform flow, and their walls read the normal of their cut wall.
//
// Thin walls (0.01 to 1 cell thick, at 0 to 90 degrees by 15 a fraction of a cell off the
// grid's nodes, and by 5 through a node, the middle of a side, a cell's centre or none of them,
// with the constant and the linear reconstruction) across a closed box, running past its
// outline, alone or two meeting at a corner: a dam break on one side runs without a depth below
// 0 or no number, the water of each side of the wall stays where it is, and one and four
// threads give the same bits.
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
#include <vector>

#include "core/console/console.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/kernels/kernels_test_support.hpp"
#include "fv2d/kernels/step_kernels.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "../simulation_folder.hpp"
#include "cutcell_folders.hpp"
#include "test_support.hpp"

namespace nolt::problems {
namespace {

constexpr double sweep_slope = 1e-3;
constexpr double sweep_manning = 0.03;
constexpr double sweep_q = 1.0;  // m2/s
const double sweep_normal_depth = std::pow(sweep_manning * sweep_q / std::sqrt(sweep_slope), 0.6);
constexpr double sweep_length = 24.0;  // m along the axis, about
constexpr float rest_level = 1.5f;

template <class T>
std::vector<T> suite_or_all(const std::vector<T>& rows, size_t every) {
  if (long_runs()) return rows;
  std::vector<T> some;
  for (size_t k = 0; k < rows.size(); k += every) some.push_back(rows[k]);
  return some;
}

struct SWEEP_ROW {
  int32_t degrees = 0;
  double offset = 0.0;  // the first wall off a grid node, in cells along the end line
  int32_t width = 3;
  bool second_order = false;
  bool wet_and_dry = true;
  int32_t threads = 1;
};

void PrintTo(const SWEEP_ROW& r, std::ostream* os) {
  *os << r.degrees << " degrees, " << r.offset << " of a cell off, " << r.width << " m, "
      << (r.second_order ? "second" : "first") << " order, " << (r.wet_and_dry ? "wet and dry" : "pure water")
      << ", " << r.threads << " thread(s)";
}

std::string sweep_row_name(const ::testing::TestParamInfo<SWEEP_ROW>& info) {
  const SWEEP_ROW& r = info.param;
  std::string off = std::to_string(r.offset);
  std::replace(off.begin(), off.end(), '.', '_');
  return std::to_string(r.degrees) + "_degrees_off_" + off + "_width_" + std::to_string(r.width) + "_" +
         (r.second_order ? "second" : "first") + "_" + (r.wet_and_dry ? "wetdry" : "purewater") + "_" +
         std::to_string(r.threads) + "_threads";
}

// The channel: its ends the grid lines e0 and e1 (x up to 45 degrees, y beyond), its first
// wall (the right-hand one looking down the channel) through `start` on e0.
struct SWEEP_CHANNEL {
  double degrees = 0.0;
  double width = 0.0;
  double e0 = 3.0, e1 = 0.0;
  double start_x = 0.0, start_y = 0.0;
  GRID grid{};

  double angle() const { return degrees * M_PI / 180.0; }
  bool vertical_ends() const { return degrees <= 45.0; }
  double ux() const { return std::cos(angle()); }
  double uy() const { return std::sin(angle()); }
  // Along the axis from the first end, and across it from the first wall (to its left).
  double along(double x, double y) const { return (x - start_x) * ux() + (y - start_y) * uy(); }
  double across(double x, double y) const { return -(x - start_x) * uy() + (y - start_y) * ux(); }
  // The distance along an end line from one wall to the other.
  double opening() const { return width / (vertical_ends() ? ux() : uy()); }
  // Where the first and the second wall cross the end line e.
  std::array<std::array<double, 2>, 2> walls_at(double e) const {
    if (vertical_ends()) {
      const double y = start_y + (e - start_x) * std::tan(angle());
      return {{{e, y}, {e, y + opening()}}};
    }
    const double x = start_x + (e - start_y) / std::tan(angle());
    return {{{x, e}, {x - opening(), e}}};
  }
  bool between_ends(double x, double y) const {
    const double v = vertical_ends() ? x : y;
    return v > e0 && v < e1;
  }
};

SWEEP_CHANNEL make_sweep_channel(const SWEEP_ROW& r) {
  SWEEP_CHANNEL c;
  c.degrees = r.degrees;
  c.width = r.width;
  if (c.vertical_ends()) {
    c.e1 = c.e0 + std::round(sweep_length * c.ux());
    c.start_x = c.e0;
    c.start_y = 3.0 + r.offset;
    c.grid = {int32_t(c.e1) + 3, int32_t(std::ceil(c.walls_at(c.e1)[1][1])) + 3};
  } else {
    c.e1 = c.e0 + std::round(sweep_length * c.uy());
    c.start_y = c.e0;
    c.start_x = 3.0 + r.offset + c.opening();
    c.grid = {int32_t(std::ceil(c.walls_at(c.e1)[0][0])) + 3, int32_t(c.e1) + 3};
  }
  return c;
}

enum class ENDS { closed, inflow_and_depth, inflow_and_outflow };

// The channel's folder: the mask of the cells it touches, its bed and depth, its outline and
// the conditions of its ends.
std::string write_sweep_channel(const std::string& name, const SWEEP_ROW& r, const SWEEP_CHANNEL& c,
                                ENDS ends) {
  const std::string dir = (test::temp_dir() / name).string() + "/";
  std::filesystem::remove_all(dir);
  const GRID g = c.grid;
  const auto touched = [&](int32_t i, int32_t j) {
    const double x = i - 0.5, y = j - 0.5, t = c.across(x, y);
    return inner(i, j, g) && c.between_ends(x, y) && t > -1.0 && t < c.width + 1.0;
  };
  // Terraces of 1/8 m every 6 m under the still water; the slope under the flows.
  const auto bed = [&](int32_t i, int32_t j) {
    const double s = c.along(i - 0.5, j - 0.5);
    return ends == ENDS::closed ? -0.125f * float(std::floor(s / 6.0)) : float(sweep_slope * (100.0 - s));
  };
  const auto depth = [&](int32_t i, int32_t j) {
    if (!touched(i, j)) return 0.0f;
    return ends == ENDS::closed ? rest_level - bed(i, j) : float(sweep_normal_depth);
  };
  // Two stages for both orders: one stage amplifies the gravity waves at the default Courant
  // number (one_stage_channel_test.cpp).
  const std::vector<KEY> order = {{"Spatial scheme", "Reconstruction", r.second_order ? 2.0 : 1.0, true}};
  write_folder(dir, bed, depth, with_changed_keys(cut_cell_keys(true), order), g);
  // The flows start from the uniform flow, which the discharge let out then matches.
  if (ends != ENDS::closed) {
    grid_array([&](int32_t i, int32_t j) { return touched(i, j) ? float(sweep_q * c.ux()) : 0.0f; }, g)
        .write_array_within_size(dir + "simul.qxbin");
    grid_array([&](int32_t i, int32_t j) { return touched(i, j) ? float(sweep_q * c.uy()) : 0.0f; }, g)
        .write_array_within_size(dir + "simul.qybin");
  }
  grid_array([&](int32_t i, int32_t j) { return touched(i, j) ? 1.0f : 0.0f; }, g)
      .write_array_within_size(dir + "simul.nap");
  grid_array([](int32_t, int32_t) { return float(sweep_manning); }, g).write_array_within_size(dir + "simul.frot");
  const auto a = c.walls_at(c.e0), b = c.walls_at(c.e1);
  write_cutcell_polygons(dir, {{a[0], b[0], b[1], a[1]}});  // counter-clockwise
  // The sides of the end lines within the channel: the unit discharge across the line and
  // along it, or the normal depth.
  std::string cl;
  int32_t count = 0;
  const int32_t orientation = c.vertical_ends() ? 1 : 2;
  const auto impose = [&](int32_t i, int32_t j, int32_t code, double value) {
    cl += std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(orientation) + " " +
          std::to_string(code) + " " + std::to_string(value) + "\n";
    ++count;
  };
  if (ends != ENDS::closed) {
    const double across_line = c.vertical_ends() ? c.ux() : c.uy();
    const double along_line = c.vertical_ends() ? c.uy() : c.ux();
    const int32_t k_line = c.vertical_ends() ? 1 : 0;
    for (const double e : {c.e0, c.e1}) {
      const auto w = c.walls_at(e);
      const double low = std::min(w[0][k_line], w[1][k_line]), high = std::max(w[0][k_line], w[1][k_line]);
      const int32_t line = int32_t(e) + 1;
      const int32_t cells = c.vertical_ends() ? g.nby : g.nbx;
      for (int32_t k = 2; k < cells; ++k) {
        // A side the wall leaves open by a rounding (a wall through its end) takes no condition.
        if (std::min<double>(k, high) - std::max<double>(k - 1, low) <= 1e-9) continue;
        const int32_t i = c.vertical_ends() ? line : k, j = c.vertical_ends() ? k : line;
        if (e == c.e0 || ends == ENDS::inflow_and_outflow) {
          impose(i, j, 31, sweep_q * across_line);
          impose(i, j, 32, sweep_q * along_line);
        } else {
          impose(i, j, 1, sweep_normal_depth);
        }
      }
    }
  }
  test::write_file(dir + "simul.cl", std::to_string(count) + "\n" + cl);
  return dir;
}

std::unique_ptr<BLOCKS_2D_FV_PW> sweep_block(const std::string& name, const SWEEP_ROW& r, const SWEEP_CHANNEL& c,
                                             ENDS ends) {
  const std::string dir = write_sweep_channel(name + "_" + sweep_row_name({r, 0}), r, c, ends);
  ConsoleCapture quiet;
  auto block = initialise_simulation_folder(
      dir, "simul", r.wet_and_dry ? block_type_wet_and_dry : block_type_pure_water, 20);
  block->prepare_time_loop();
  return block;
}

template <class F>
void for_each_used(BLOCKS_2D_FV_PW& block, F f) {
  for (int32_t k = 1; k <= block.node_count; ++k) {
    const NODE_2D_PURE_WATER& n = *block.block_nodes(k);
    if (n.used) f(n);
  }
}

// The largest speed and level error of still water, and whether every value is a number.
struct REST {
  double fastest = 0.0, level = 0.0;
  bool finite = true;
};

REST rest_state(BLOCKS_2D_FV_PW& block) {
  REST r;
  for_each_used(block, [&](const NODE_2D_PURE_WATER& n) {
    const double h = n.values().previous(2);
    const double qx = n.values().previous(3), qy = n.values().previous(4);
    r.finite = r.finite && std::isfinite(h) && std::isfinite(qx) && std::isfinite(qy);
    r.level = std::max(r.level, std::fabs(n.values().previous(1) + h - double(rest_level)));
    r.fastest = std::max(r.fastest, h > 0.0 ? std::hypot(qx, qy) / h : 1.0);
  });
  if (!r.finite) r.level = r.fastest = 1e300;
  return r;
}

// The mean depth and unit discharge along the axis of the computed cells of the middle third.
struct MIDDLE {
  double depth = 0.0, along = 0.0;
  int32_t cells = 0;
};

MIDDLE middle_third(BLOCKS_2D_FV_PW& block, const SWEEP_CHANNEL& c) {
  MIDDLE m;
  const double third = sweep_length / 3.0;
  for_each_used(block, [&](const NODE_2D_PURE_WATER& n) {
    const CELL_CENTRE at = n.centre();
    const double s = c.along(at.x, at.y);
    if (s < third || s > 2.0 * third) return;
    m.depth += n.values().previous(2);
    m.along += n.values().previous(3) * c.ux() + n.values().previous(4) * c.uy();
    ++m.cells;
  });
  if (m.cells > 0) {
    m.depth /= m.cells;
    m.along /= m.cells;
  }
  return m;
}

}  // namespace

class CutCellSweep : public ::testing::TestWithParam<SWEEP_ROW> {};

// Before, with the linear reconstruction, the walls that close a merged cell's outline (the
// shorter of two opposite sides made as long as the other) and the closed parts of the small
// cells' sides it takes over kept the states of the open border they were copied from, own
// states nothing ever wrote: they pressed with no depth, and still water beside them moved at
// 0.3 to 0.6 m/s in the first step (99 of the 114 second-order rows).
TEST_P(CutCellSweep, StillWaterStaysAtRest) {
  const SWEEP_ROW& r = GetParam();
  const THREADS threads(r.threads);
  const SWEEP_CHANNEL c = make_sweep_channel(r);
  auto block = sweep_block("sweep_rest", r, c, ENDS::closed);
  const int32_t steps = run_steps(100000, 2000);
  REST worst;
  int32_t step = 0;
  for (; step < steps; ++step) {
    block->compute_one_time_step();
    // Checked every 100 steps: a state once moved does not come back to rest.
    if (step % 100 != 99 && step + 1 < steps) continue;
    worst = rest_state(*block);
    if (!(worst.fastest < 1e-10) || !(worst.level < 1e-12)) break;
  }
  EXPECT_LT(worst.fastest, 1e-10) << "by step " << step + 1;
  EXPECT_LT(worst.level, 1e-12) << "by step " << step + 1;
  block->deallocate_mesh_2d_fv();
}

// Still water stays exactly where it stands with the linear reconstruction, in the flat
// kernels and in the cells' and borders' own operations: every depth keeps its bits and every
// discharge stays 0. The cut cells' sides sum their open parts and walls, and at rest the
// pressure of a cell was left at a few roundings instead of 0: the cells moved at 1e-16 m/s
// from the first step, a speed that friction does not damp; a channel 5 m wide at 30 degrees
// on the nodes left the level bound of 1e-12 at step 5,400 (a full cell at a terrace's step
// losing a rounding of its depth a step, which its limited slope and the depth taken from
// downstream hid from its own pressure), and at 45 degrees a cell closed on both x sides
// gathered 3e-15 m/s2 from the wall of two parts against the one border across.
TEST(CutCellSweepRest, KeepsEveryBitInBothPaths) {
  const SWEEP_ROW rows[] = {{30, 0.0, 5, true, true, 1},
                            {45, 0.25, 12, true, true, 4},
                            {45, 0.5, 12, true, false, 1},
                            {65, 0.0, 12, true, false, 4}};
  const auto states = [](BLOCKS_2D_FV_PW& block) {
    std::vector<double> v;
    for_each_used(block, [&](const NODE_2D_PURE_WATER& n) {
      for (int32_t u = 2; u <= 4; ++u) v.push_back(n.values().previous(u));
    });
    return v;
  };
  const bool saved = flat_step_kernels();
  for (const SWEEP_ROW& r : rows) {
    for (const bool flat : {true, false}) {
      flat_step_kernels() = flat;
      const THREADS threads(r.threads);
      const SWEEP_CHANNEL c = make_sweep_channel(r);
      auto block =
          sweep_block(flat ? "sweep_exact_flat" : "sweep_exact_objects", r, c, ENDS::closed);
      const std::vector<double> start = states(*block);
      for (int32_t step = 0; step < 600; ++step) block->compute_one_time_step();
      const std::vector<double> end = states(*block);
      block->deallocate_mesh_2d_fv();
      EXPECT_EQ(differing_bits(start, end), 0u)
          << sweep_row_name({r, 0}) << (flat ? ", flat" : ", objects");
      EXPECT_GT(start.size(), 90u);
    }
  }
  flat_step_kernels() = saved;
}

namespace {

// From the uniform flow, 200 s (some ten passes of the waves along the channel and four times
// the time friction takes to damp a disturbance of the flow), then 50 s more. The 24 m between
// the ends are short beside the length over which a change of depth at an end fades (h / S, about
// 1 km). Along the grid and uncut the middle third stands 1.0e-3 (constant reconstruction) and
// 4.3e-4 (linear) above hn, the error of the bed's steps, which the outlet's depth holds up
// the channel; the walls off the grid lines along it give the same depth to the last digit,
// and at an angle the middle third stands within 1.7e-3 of hn. The unit discharge along the
// axis is within 9.2e-3 of q. Before, the depth imposed on the part of an outlet side that a
// merged cell took over from a small cell closed that part (its outflow read as an inflow):
// the channel stood 3.1e-3, 7.6e-3 and 1.2e-2 above hn at widths 12, 5 and 3 m with the
// walls a quarter of a cell off, and 1.6e-2 at 30 and 60 degrees, 3 m wide.
void inflow_settles_to_uniform_flow(const SWEEP_ROW& r) {
  const THREADS threads(r.threads);
  const SWEEP_CHANNEL c = make_sweep_channel(r);
  auto block = sweep_block("sweep_uniform", r, c, ENDS::inflow_and_depth);
  while (block->current_time < 200.0) block->compute_one_time_step();
  const MIDDLE before = middle_third(*block, c);
  while (block->current_time < 250.0) block->compute_one_time_step();
  const MIDDLE m = middle_third(*block, c);
  block->deallocate_mesh_2d_fv();
  ASSERT_GT(m.cells, 3 * r.width);
  ::testing::Test::RecordProperty("depth_error",
                                  std::to_string(m.depth / sweep_normal_depth - 1.0));
  ::testing::Test::RecordProperty("discharge_error", std::to_string(m.along / sweep_q - 1.0));
  EXPECT_NEAR(m.depth, sweep_normal_depth, 3e-3 * sweep_normal_depth);
  EXPECT_NEAR(m.along, sweep_q, 1e-2 * sweep_q);
  EXPECT_NEAR(m.depth, before.depth, 1e-4 * sweep_normal_depth);
  EXPECT_NEAR(m.along, before.along, 1e-4 * sweep_q);
}

}  // namespace

TEST_P(CutCellSweep, InflowSettlesToUniformFlow) { inflow_settles_to_uniform_flow(GetParam()); }

// The discharge the imposed unit discharges bring across the end line e (m3/s): over the
// condition sides of the computed cells there (the parts of multiple sides each once), the
// unit discharge across the line times the side's length.
double imposed_discharge(BLOCKS_2D_FV_PW& block, const SWEEP_CHANNEL& c, double e) {
  double q = 0.0;
  for (const BORDER_FV_2D* b : computed_borders(block)) {
    const BORDER_VALUES_2D& v = border_values(*b);
    const double at = c.vertical_ends() ? v.x() : v.y();
    if (v.type_of_bc != 3 || v.orientation != (c.vertical_ends() ? 1 : 2) || std::fabs(at - e) > 1e-9 ||
        v.bc_values().size() < 2 || v.length() == nullptr)
      continue;
    q += v.bc_values()(2) * *v.length();
  }
  return q;
}

// From the uniform flow, the unit discharge let in at one end and out at the other: the
// volume is start + in - out after every step, in and out the discharges of the condition
// sides (the open lengths of the two ends differ in the last digits of the outline's
// coordinates) over the steps, each the whole discharge of the channel. Before, a small cell
// at a corner of an end, closed towards every computed cell, merged into none and kept the
// condition of its side: the outflow end's computed sides carried 0.1 to 1.0 % less (15 to 65
// degrees, on the wet-and-dry block).
TEST_P(CutCellSweep, ThroughFlowKeepsTheWater) {
  const SWEEP_ROW& r = GetParam();
  const THREADS threads(r.threads);
  const SWEEP_CHANNEL c = make_sweep_channel(r);
  auto block = sweep_block("sweep_through", r, c, ENDS::inflow_and_outflow);
  const auto all = [](const NODE_2D_PURE_WATER&) { return true; };
  const double start = cells_volume(*block, all);
  const double in = imposed_discharge(*block, c, c.e0), out = imposed_discharge(*block, c, c.e1);
  ASSERT_NEAR(in, sweep_q * r.width, 1e-5 * sweep_q * r.width);
  ASSERT_NEAR(out, sweep_q * r.width, 1e-5 * sweep_q * r.width);
  const int32_t steps = run_steps(10000, 1000);
  double worst = 0.0, given = start;
  for (int32_t step = 0; step < steps && worst <= 1e-10; ++step) {
    block->compute_one_time_step();
    given += block->time_step * (in - out);
    worst = std::max(worst, std::fabs(cells_volume(*block, all) - given) / start);
    if (!std::isfinite(worst)) worst = 1e300;
  }
  block->deallocate_mesh_2d_fv();
  EXPECT_LE(worst, 1e-10);
}

std::vector<SWEEP_ROW> sweep_rows() {
  std::vector<SWEEP_ROW> rows;
  int32_t k = 0;
  for (int32_t degrees = 0; degrees <= 90; degrees += 5)
    for (const double offset : {0.0, 0.25, 0.5, 0.75})
      for (const int32_t width : {3, 5, 12}) {
        const int32_t m = k++ % 8;
        rows.push_back({degrees, offset, width, (m & 1) != 0, (m & 2) == 0, (m & 4) != 0 ? 4 : 1});
      }
  // Every 29th row: eight angles, each offset, width, order, block kind and thread count.
  return suite_or_all(rows, 29);
}

INSTANTIATE_TEST_SUITE_P(Rows, CutCellSweep, ::testing::ValuesIn(sweep_rows()), sweep_row_name);

// The channels between 40 and 65 degrees by 5, their first wall 0.1, 0.4 and 0.7 of a cell off a
// grid node, 3 to 10 cells wide, the constant and the linear reconstruction: the inflow settles
// to the uniform flow as along the grid.
class CutCellSteepChannels : public ::testing::TestWithParam<SWEEP_ROW> {};

TEST_P(CutCellSteepChannels, InflowSettlesToUniformFlow) {
  inflow_settles_to_uniform_flow(GetParam());
}

std::vector<SWEEP_ROW> steep_channel_rows() {
  std::vector<SWEEP_ROW> rows;
  for (int32_t degrees = 40; degrees <= 65; degrees += 5)
    for (const double offset : {0.1, 0.4, 0.7})
      for (const int32_t width : {3, 4, 6, 8, 10})
        for (const bool second_order : {false, true})
          rows.push_back({degrees, offset, width, second_order, true, 1});
  return suite_or_all(rows, 23);
}

INSTANTIATE_TEST_SUITE_P(Rows, CutCellSteepChannels, ::testing::ValuesIn(steep_channel_rows()),
                         sweep_row_name);

// The walls of the channels' cut cells that press with the depth of the water they stop read the
// normal of the cut wall they belong to within 0.1 (some 6 degrees), at the ends as along the
// channel: a merged cell's outline, its own square, the sides it took over from a small cell and
// the walls that close it, follows the cut wall to 0.082 at most (65 degrees), 0.029 at 45
// degrees. Before, at the inflow and outflow ends of the channels at 45 degrees, a small cut
// cell merged into two neighbours left each of them two of its sides, whose closed lengths gave
// the cell at the cut wall (-0.24, 0.97) and its neighbour (-0.97, 0.24) for (-0.71, 0.71):
// water running along the wall ran into it by half its discharge, the wall stood up to 0.17 m
// higher, and the flow of the middle third was 12 % faster along one wall than along the other
// (4 m wide, 0.1 of a cell off; 2.5 % with the cut wall's normal, its mean 1.7 % above q); 15
// of the 18 channels at 45 degrees read normals up to 0.55 off.
TEST(CutCellSteepChannels, WallsReadTheNormalOfTheirCutWall) {
  for (int32_t degrees = 40; degrees <= 65; degrees += 5)
    for (const double offset : {0.1, 0.4, 0.7})
      for (const int32_t width : {3, 4, 5, 6, 8, 10}) {
        const SWEEP_ROW r{degrees, offset, width, true, true, 1};
        const SWEEP_CHANNEL c = make_sweep_channel(r);
        auto block = sweep_block("sweep_normals", r, c, ENDS::inflow_and_depth);
        // Out of the channel across the first wall and across the second.
        const std::array<std::array<double, 2>, 2> walls{{{c.uy(), -c.ux()}, {-c.uy(), c.ux()}}};
        int32_t pressing = 0;
        double worst = 0.0;
        for (const BORDER_FV_2D* b : computed_borders(*block)) {
          if (border_values(*b).type_of_bc != 99) continue;
          const auto* wall = dynamic_cast<const BORDER_OUTER_BC_PURE_WATER*>(b);
          double nx = 0.0, ny = 0.0;
          if (wall == nullptr || !wall->cut_wall_normal(nx, ny)) continue;
          ++pressing;
          double off = 1e300;
          for (const auto& n : walls) off = std::min(off, std::hypot(nx - n[0], ny - n[1]));
          worst = std::max(worst, off);
        }
        block->deallocate_mesh_2d_fv();
        EXPECT_GT(pressing, 10) << sweep_row_name({r, 0});
        EXPECT_LT(worst, 0.1) << sweep_row_name({r, 0});
      }
}

// Cut cells left with a sliver open or a sliver closed: the first wall 1e-6 to 1e-2 of a cell
// off a grid line along the channel (0 degrees) and off a grid node across it (30 and 60
// degrees); the smallest step of 2000 steps against that of the walls half a cell off.
class CutCellSlivers : public ::testing::TestWithParam<SWEEP_ROW> {};

TEST_P(CutCellSlivers, KeepTheStepAndFiniteValues) {
  const SWEEP_ROW& r = GetParam();
  const THREADS threads(r.threads);
  SWEEP_ROW plain = r;
  plain.offset = 0.5;
  // The smallest step of a run of 2000 steps from the normal depth at rest.
  const auto smallest_step = [](const SWEEP_ROW& row, bool& finite) {
    const SWEEP_CHANNEL c = make_sweep_channel(row);
    auto block = sweep_block("sweep_sliver", row, c, ENDS::inflow_and_depth);
    double smallest = 1e300;
    for (int32_t step = 0; step < 2000; ++step) {
      block->compute_one_time_step();
      smallest = std::min(smallest, block->time_step);
    }
    const MIDDLE m = middle_third(*block, c);
    finite = std::isfinite(m.depth) && std::isfinite(m.along) && block->first_unsound_cell_2d() == 0;
    block->deallocate_mesh_2d_fv();
    return smallest;
  };
  bool finite = false, plain_finite = false;
  const double dt = smallest_step(r, finite), plain_dt = smallest_step(plain, plain_finite);
  EXPECT_TRUE(finite);
  ASSERT_TRUE(plain_finite);
  EXPECT_GT(dt, 0.5 * plain_dt);
}

std::vector<SWEEP_ROW> sliver_rows() {
  std::vector<SWEEP_ROW> rows;
  for (const int32_t degrees : {0, 30, 60})
    for (const double f : {1e-6, 1e-4, 1e-2})
      for (const double offset : {f, 1.0 - f})
        for (const bool second_order : {false, true}) rows.push_back({degrees, offset, 5, second_order, true, 1});
  return suite_or_all(rows, 5);
}

INSTANTIATE_TEST_SUITE_P(Rows, CutCellSlivers, ::testing::ValuesIn(sliver_rows()), sweep_row_name);

namespace {

struct WALL_SWEEP_ROW {
  double thickness;  // in cells
  int32_t degrees;
  double shift;      // the walls' meeting point off the box's middle node, in cells along x
  bool corner;       // a second wall at right angles from the meeting point
  double shift_y = 0.7 * shift;  // and along y
  bool second_order = false;
  int32_t threads = 1;
};

void PrintTo(const WALL_SWEEP_ROW& r, std::ostream* os) {
  *os << r.thickness << " thick at " << r.degrees << " degrees, moved by " << r.shift << ", " << r.shift_y
      << (r.corner ? ", two walls meeting, " : ", one wall, ") << (r.second_order ? "second" : "first")
      << " order, " << r.threads << " thread(s)";
}

std::string wall_sweep_name(const ::testing::TestParamInfo<WALL_SWEEP_ROW>& info) {
  const WALL_SWEEP_ROW& r = info.param;
  return std::to_string(int(std::lround(r.thickness * 100.0))) + "_hundredths_at_" + std::to_string(r.degrees) +
         "_degrees_moved_" + std::to_string(int(std::lround(r.shift * 100.0))) + (r.corner ? "_corner" : "_straight");
}

std::string wall_placement_name(const ::testing::TestParamInfo<WALL_SWEEP_ROW>& info) {
  const WALL_SWEEP_ROW& r = info.param;
  return wall_sweep_name(info) + "_and_" + std::to_string(int(std::lround(r.shift_y * 100.0))) + "_" +
         (r.second_order ? "second" : "first") + "_" + std::to_string(r.threads) + "_threads";
}

std::vector<WALL_SWEEP_ROW> wall_sweep_rows() {
  std::vector<WALL_SWEEP_ROW> rows;
  int32_t k = 0;
  for (const double thickness : {0.01, 0.1, 0.5, 1.0})
    for (int32_t degrees = 0; degrees <= 90; degrees += 15)
      for (const bool corner : {false, true}) {
        const double shift = 0.25 * (k % 4) + 0.1 * (k % 3);
        ++k;
        rows.push_back({thickness, degrees, shift, corner});
      }
  return suite_or_all(rows, 9);
}

// Every angle by 5 degrees, the meeting point on a node, on a side's middle across x or y, at a
// cell's centre or off all of them; the thickness, one wall or two, the order and the thread
// count in turn.
std::vector<WALL_SWEEP_ROW> wall_placement_rows() {
  std::vector<WALL_SWEEP_ROW> rows;
  int32_t k = 0;
  for (int32_t degrees = 0; degrees <= 90; degrees += 5)
    for (const auto& [sx, sy] : std::vector<std::array<double, 2>>{
             {0.0, 0.0}, {0.5, 0.0}, {0.0, 0.5}, {0.5, 0.5}, {0.25, 0.75}, {0.9, 0.35}}) {
      const int32_t m = k++;
      const double thickness = std::array<double, 4>{0.01, 0.1, 0.5, 1.0}[m % 4];
      rows.push_back({thickness, degrees, sx, (m / 4) % 2 == 1, sy, (m & 1) != 0, (m / 3) % 2 == 1 ? 4 : 1});
    }
  return suite_or_all(rows, 9);
}

// A box of 40 x 30 cells; a wall through a point near its middle at the row's angle, running
// 60 m each way past the box's outline (or, with a corner, from the point along the angle and
// along the angle + 90 degrees), which parts the box in two. On the side of the wall that holds
// the box's south-west corner 1 m of water against 0.2 m, a dam break across that side; 0.5 m
// still on the other side.
struct WALL_BOX {
  std::array<double, 2> o{};
  double ux = 1.0, uy = 0.0;  // along the first wall
  POLYGON_POINTS wall;
  int32_t deep_side = 0;
  // The side of a point: 1 inside the corner's quadrant or to the left of the straight wall.
  bool corner = false;
  int32_t side(double x, double y) const {
    const double s = (x - o[0]) * ux + (y - o[1]) * uy, t = -(x - o[0]) * uy + (y - o[1]) * ux;
    return corner ? (s > 0.0 && t > 0.0 ? 1 : 0) : (t > 0.0 ? 1 : 0);
  }
};

WALL_BOX make_wall_box(const WALL_SWEEP_ROW& row) {
  WALL_BOX w;
  const double a = row.degrees * M_PI / 180.0, half = 0.5 * row.thickness, reach = 60.0;
  w.ux = std::cos(a);
  w.uy = std::sin(a);
  const double vx = -w.uy, vy = w.ux;  // along the second one
  w.o = {21.0 + row.shift, 16.0 + row.shift_y};
  w.corner = row.corner;
  // In the walls' frame: s along the first, t along the second.
  const auto to_xy = [&](double s, double t) {
    return std::array<double, 2>{w.o[0] + s * w.ux + t * vx, w.o[1] + s * w.uy + t * vy};
  };
  if (row.corner) {
    // Clockwise: the outer corner, up the second wall's outer face, back down its inner one.
    for (const auto& [s, t] : POLYGON_POINTS{{-half, -half}, {-half, reach}, {half, reach}, {half, half},
                                             {reach, half}, {reach, -half}})
      w.wall.push_back(to_xy(s, t));
  } else {
    for (const auto& [s, t] : POLYGON_POINTS{{-reach, -half}, {-reach, half}, {reach, half}, {reach, -half}})
      w.wall.push_back(to_xy(s, t));
  }
  w.deep_side = w.side(1.5, 1.5);
  return w;
}

std::unique_ptr<BLOCKS_2D_FV_PW> wall_box_block(const std::string& name, const WALL_SWEEP_ROW& row,
                                                const WALL_BOX& w) {
  std::vector<KEY> order;
  if (row.second_order) order.push_back({"Spatial scheme", "Reconstruction", 2.0, true});
  return walled_box(name, true, 40, 30, w.wall,
                    [&](int32_t i, int32_t j) {
                      const double x = i - 0.5, y = j - 0.5;
                      if (w.side(x, y) != w.deep_side) return 0.5f;
                      return x + y < 20.0 ? 1.0f : 0.2f;
                    },
                    order);
}

// 10^4 steps (600 in the suite): no depth below 0 or no number, and the water of each side of
// the wall stays there to 1e-10.
void dam_break_keeps_each_sides_water(const WALL_SWEEP_ROW& row, const std::string& name) {
  const THREADS threads(row.threads);
  const WALL_BOX w = make_wall_box(row);
  ConsoleCapture console;
  auto block = wall_box_block(name, row, w);
  const auto on = [&](int32_t s) {
    return [&, s](const NODE_2D_PURE_WATER& n) { return w.side(n.centre().x, n.centre().y) == s; };
  };
  const double start[2] = {cells_volume(*block, on(0)), cells_volume(*block, on(1))};
  ASSERT_GT(start[0], 10.0);
  ASSERT_GT(start[1], 10.0);
  const int32_t steps = run_steps(10000, 600);
  double shallowest = 1e300, moved = 0.0;
  int32_t step = 0;
  for (; step < steps; ++step) {
    block->compute_one_time_step();
    for_each_used(*block, [&](const NODE_2D_PURE_WATER& n) {
      const double h = n.values().previous(2);
      shallowest = std::min(shallowest, std::isfinite(h) ? h : -1e300);
    });
    for (const int32_t s : {0, 1})
      moved = std::max(moved, std::fabs(cells_volume(*block, on(s)) - start[s]) / start[s]);
    if (!(shallowest >= 0.0) || !(moved <= 1e-10)) break;
  }
  block->deallocate_mesh_2d_fv();
  EXPECT_GE(shallowest, 0.0) << "by step " << step + 1;
  EXPECT_LE(moved, 1e-10) << "by step " << step + 1;
}

}  // namespace

class ThinWallSweep : public ::testing::TestWithParam<WALL_SWEEP_ROW> {};

TEST_P(ThinWallSweep, DamBreakKeepsEachSidesWater) {
  dam_break_keeps_each_sides_water(GetParam(), "thin_wall_sweep_" + wall_sweep_name({GetParam(), 0}));
}

INSTANTIATE_TEST_SUITE_P(Rows, ThinWallSweep, ::testing::ValuesIn(wall_sweep_rows()), wall_sweep_name);

class ThinWallPlacements : public ::testing::TestWithParam<WALL_SWEEP_ROW> {};

TEST_P(ThinWallPlacements, DamBreakKeepsEachSidesWater) {
  dam_break_keeps_each_sides_water(GetParam(), "thin_wall_placement_" + wall_placement_name({GetParam(), 0}));
}

// 2000 steps (200 in the suite) of the dam break give every cell the same bits on one thread and
// on four.
TEST_P(ThinWallPlacements, OneAndFourThreadsGiveTheSameBits) {
  const WALL_SWEEP_ROW& row = GetParam();
  const WALL_BOX w = make_wall_box(row);
  const int32_t steps = run_steps(2000, 200);
  const auto states = [&](int32_t count) {
    const THREADS threads(count);
    ConsoleCapture console;
    auto block = wall_box_block("thin_wall_threads_" + std::to_string(count) + "_" +
                                    wall_placement_name({row, 0}), row, w);
    for (int32_t step = 0; step < steps; ++step) block->compute_one_time_step();
    std::vector<double> v;
    for_each_used(*block, [&](const NODE_2D_PURE_WATER& n) {
      for (int32_t u = 2; u <= 4; ++u) v.push_back(n.values().previous(u));
    });
    v.push_back(block->current_time);
    block->deallocate_mesh_2d_fv();
    return v;
  };
  EXPECT_EQ(differing_bits(states(1), states(4)), 0u);
}

INSTANTIATE_TEST_SUITE_P(Rows, ThinWallPlacements, ::testing::ValuesIn(wall_placement_rows()),
                         wall_placement_name);

}  // namespace nolt::problems

namespace nolt::problems {
namespace {

enum class THIN_WATER { one_side, both_sides, along };

struct THIN_WALL_ROW {
  double thickness;  // in cells
  int32_t degrees;
  double offset;  // the wall's middle off a grid node, in cells along x and along y
  THIN_WATER water;
  bool second_order;
  bool merging = true;
};

void PrintTo(const THIN_WALL_ROW& r, std::ostream* os) {
  static const char* const waters[] = {"water on one side", "still water on both sides",
                                       "flowing along"};
  *os << r.thickness << " thick at " << r.degrees << " degrees, " << r.offset << " off, "
      << waters[int(r.water)] << ", " << (r.second_order ? "second" : "first") << " order"
      << (r.merging ? ", merged" : ", unmerged");
}

std::string thin_wall_name(const ::testing::TestParamInfo<THIN_WALL_ROW>& info) {
  const THIN_WALL_ROW& r = info.param;
  static const char* const waters[] = {"one_side", "both_sides", "along"};
  return std::to_string(int(std::lround(r.thickness * 10.0))) + "_tenths_at_" +
         std::to_string(r.degrees) + "_degrees_off_" +
         std::to_string(int(std::lround(r.offset * 10.0))) + "_" + waters[int(r.water)] + "_" +
         (r.second_order ? "second" : "first") + (r.merging ? "_merged" : "_unmerged");
}

}  // namespace

// A box of 40 x 30 cells parted by a straight wall 0.2 to 2 cells thick through the box's middle
// node moved by 0.1, 0.4 or 0.7 of a cell along x and y, at 0 to 90 degrees by 5: 1 m of water on
// one side and none on the other, still water 1 m and 0.5 m deep on its two sides, or water
// flowing along it on both sides (a drop of a third of the depth half way along each side).
// Over 2 x 10^4 steps (1000 in the suite) no depth falls below 0 or becomes no number, no water
// passes the wall (each side's volume to 1e-12 of the deep side's), and still water stays at
// rest: no cell faster than 1e-10 m/s, every depth its start to 1e-12. The constant and the
// linear reconstruction, with and without merging, in turn.
class ThinWallAngles : public ::testing::TestWithParam<THIN_WALL_ROW> {};

TEST_P(ThinWallAngles, NoWaterThroughTheWall) {
  const THIN_WALL_ROW& row = GetParam();
  const THREADS one_thread(1);
  const double a = row.degrees * M_PI / 180.0, half = 0.5 * row.thickness, reach = 60.0;
  const double ux = std::cos(a), uy = std::sin(a);
  const std::array<double, 2> o{21.0 + row.offset, 16.0 + row.offset};
  POLYGON_POINTS wall;  // clockwise
  for (const auto& [s, t] :
       POLYGON_POINTS{{-reach, -half}, {-reach, half}, {reach, half}, {reach, -half}})
    wall.push_back({o[0] + s * ux - t * uy, o[1] + s * uy + t * ux});
  // 1 to the left of the wall looking along it, 0 to its right; along it from its middle.
  const auto side = [&](double x, double y) {
    return -(x - o[0]) * uy + (y - o[1]) * ux > 0.0 ? 1 : 0;
  };
  const auto along = [&](double x, double y) { return (x - o[0]) * ux + (y - o[1]) * uy; };
  const float levels[2] = {row.water == THIN_WATER::one_side ? 0.0f : 0.5f, 1.0f};
  std::vector<KEY> order;
  if (row.second_order) order.push_back({"Spatial scheme", "Reconstruction", 2.0, true});
  ConsoleCapture console;
  auto block = walled_box(
      "thin_wall_angles_" + thin_wall_name({row, 0}), row.merging, 40, 30, wall,
      [&](int32_t i, int32_t j) {
        const double x = i - 0.5, y = j - 0.5;
        const float h = levels[side(x, y)];
        // Along: a drop of a third of the depth half way along each side.
        if (row.water == THIN_WATER::along && along(x, y) > 0.0) return h * (2.0f / 3.0f);
        return h;
      },
      order);
  const auto on = [&](int32_t s) {
    return [&, s](const NODE_2D_PURE_WATER& n) { return side(n.centre().x, n.centre().y) == s; };
  };
  const double start[2] = {cells_volume(*block, on(0)), cells_volume(*block, on(1))};
  ASSERT_GT(start[1], 10.0);
  const int32_t steps = run_steps(20000, 1000);
  double moved = 0.0, fastest = 0.0, level = 0.0, shallowest = 1e300;
  int32_t step = 0;
  for (; step < steps; ++step) {
    block->compute_one_time_step();
    if (step % 10 != 9 && step + 1 < steps) continue;
    for_each_used(*block, [&](const NODE_2D_PURE_WATER& n) {
      const double h = n.values().previous(2), qx = n.values().previous(3),
                   qy = n.values().previous(4);
      const bool finite = std::isfinite(h) && std::isfinite(qx) && std::isfinite(qy);
      shallowest = std::min(shallowest, finite ? h : -1e300);
      if (row.water == THIN_WATER::along) return;
      const float start_level = levels[side(n.centre().x, n.centre().y)];
      if (start_level > 0.0f) level = std::max(level, std::fabs(h - start_level));
      if (h > 0.0) fastest = std::max(fastest, std::hypot(qx, qy) / h);
    });
    // Each side's change against the deep side's water (the dry side starts with none).
    for (const int32_t s : {0, 1})
      moved = std::max(moved, std::fabs(cells_volume(*block, on(s)) - start[s]) / start[1]);
    if (!(shallowest >= 0.0) || !(moved <= 1e-12) || !(fastest < 1e-10) || !(level < 1e-12)) break;
  }
  block->deallocate_mesh_2d_fv();
  EXPECT_GE(shallowest, 0.0) << "by step " << step + 1;
  EXPECT_LE(moved, 1e-12) << "by step " << step + 1;
  EXPECT_LT(fastest, 1e-10) << "by step " << step + 1;
  EXPECT_LT(level, 1e-12) << "by step " << step + 1;
}

namespace {

std::vector<THIN_WALL_ROW> thin_wall_rows() {
  std::vector<THIN_WALL_ROW> rows;
  for (const double thickness : {0.2, 0.5, 1.0, 1.5, 2.0})
    for (int32_t degrees = 0; degrees <= 90; degrees += 5)
      for (const double offset : {0.1, 0.4, 0.7})
        for (const THIN_WATER water :
             {THIN_WATER::one_side, THIN_WATER::both_sides, THIN_WATER::along})
          for (const bool second_order : {false, true}) {
            rows.push_back(
                {thickness, degrees, offset, water, second_order, (rows.size() / 2) % 2 == 0});
          }
  return suite_or_all(rows, 37);
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Rows, ThinWallAngles, ::testing::ValuesIn(thin_wall_rows()),
                         thin_wall_name);

}  // namespace nolt::problems

namespace nolt::problems {

// A wall 0.2 m thick along a row of sides of the box of 40 x 30 cells, from the box's outline
// to its outline, its ends on grid nodes (or its east end 60 m past the box): 1 m of water on
// one side, none on the other. Over 10^4 steps (1000 in the suite) no water reaches the dry
// side, through the sides under the wall's ends no more than through the others.
TEST(ThinWallEnds, NoWaterThroughAWallFromNodeToNode) {
  const THREADS one_thread(1);
  struct ROW {
    const char* name;
    POLYGON_POINTS wall;  // clockwise
    bool along_x;         // along the row y = 16, else along the column x = 21
  };
  const ROW rows[] = {
      {"along y = 16, outline to outline",
       {{1.0, 15.9}, {1.0, 16.1}, {41.0, 16.1}, {41.0, 15.9}},
       true},
      {"along y = 16, past the east outline",
       {{1.0, 15.9}, {1.0, 16.1}, {101.0, 16.1}, {101.0, 15.9}},
       true},
      {"along x = 21, outline to outline",
       {{20.9, 1.0}, {20.9, 31.0}, {21.1, 31.0}, {21.1, 1.0}},
       false},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    const auto dry = [&](double x, double y) { return row.along_x ? y > 16.0 : x > 21.0; };
    ConsoleCapture console;
    auto block = walled_box("thin_wall_ends", true, 40, 30, row.wall, [&](int32_t i, int32_t j) {
      return dry(i - 0.5, j - 0.5) ? 0.0f : 1.0f;
    });
    const auto on_dry = [&](const NODE_2D_PURE_WATER& n) {
      return dry(n.centre().x, n.centre().y);
    };
    const auto all = [](const NODE_2D_PURE_WATER&) { return true; };
    const double start = cells_volume(*block, all);
    ASSERT_GT(start, 100.0);
    const int32_t steps = run_steps(10000, 1000);
    double reached = 0.0;
    int32_t step = 0;
    for (; step < steps && reached <= 1e-12; ++step) {
      block->compute_one_time_step();
      reached = std::max(reached, cells_volume(*block, on_dry) / start);
    }
    EXPECT_LE(reached, 1e-12) << "by step " << step;
    block->deallocate_mesh_2d_fv();
  }
}

}  // namespace nolt::problems
