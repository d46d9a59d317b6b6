// A dam break reflected by a wall, in a closed box of 30 m x 1.5 m (cells of 0.5 m) on a flat
// bed: still water 1 m deep for x < 14 m and 0.1 m beyond. Stoker's bore (middle state
// hm = 0.396 m, um = 2.32 m/s, speed 3.11 m/s, stoker_dam_break.hpp) reaches the east wall at
// 5.15 s; the bore it reflects stops the water and leaves at the wall the depth h* of
//
//   um = (h* - hm) sqrt(g (h* + hm) / (2 h* hm)),  h* = 0.950 m,
//
// until the wave the west wall reflects arrives (about 12.5 s). No state of this dam break
// reflects above 1 m, the depth the water started from.
//
// The border's choice takes the discharge upstream and the depth downstream, so the cell behind
// a bore meets no pressure from its upstream border while the momentum still enters it: the
// wall cell overshoots h* by about a fifth while the bore reflects, a spike one cell wide whose
// height does not change with the cell size (1.16 to 1.19 m with two stages from cells of 1 m to
// 0.125 m), and which the reflected bore carries away; the bores of the sloshing that follows
// spike likewise at the walls, less as they weaken. The sloshing dies out: over 10^4 steps the
// box comes to rest at its mean level. The table holds the two- and three-stage steps at the
// Courant numbers 0.25 and 0.5, constant and linear reconstruction, with and without friction.
// One stage is left out: it keeps such a box sloshing near 1 m (the scheme's own,
// one_stage_channel_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "problem_block.hpp"
#include "stoker_dam_break.hpp"
#include "test_support.hpp"

namespace nolt::problems {
namespace {

constexpr double box_length = 30.0, gate = 14.0, cell = 0.5, g = 9.81;

struct WALL_CASE {
  int32_t stages;
  double courant;
  int32_t reconstruction;
  double manning;
};

std::string wall_case_name(const ::testing::TestParamInfo<WALL_CASE>& info) {
  const WALL_CASE& c = info.param;
  char text[96];
  std::snprintf(text, sizeof text, "Stages%dCourant%02dReconstruction%d%s", c.stages,
                static_cast<int>(std::lround(c.courant * 100)), c.reconstruction,
                c.manning > 0.0 ? "Manning" : "Frictionless");
  return text;
}

class WallReflection : public ::testing::TestWithParam<WALL_CASE> {};

TEST_P(WallReflection, SpikeStaysBoundedAndTheBoxComesToRest) {
  const WALL_CASE& c = GetParam();
  const STOKER_DAM_BREAK exact = stoker_dam_break(1.0, 0.1, g, gate);
  const double h_wall = exact.reflected_depth();
  ASSERT_NEAR(h_wall, 0.9504, 1e-4);

  PROBLEM_SETUP setup;
  setup.folder = (test::temp_dir() / "wall_reflection").string();
  setup.nbx = static_cast<int32_t>(std::lround(box_length / cell));
  setup.nby = 3;
  setup.dx = setup.dy = cell;
  setup.stages = c.stages;
  setup.courant = c.courant;
  setup.reconstruction = c.reconstruction;
  setup.manning = c.manning;
  setup.level = [](double x, double) { return x < gate ? 1.0 : 0.1; };
  PROBLEM p(setup);
  const double v0 = p.volume();
  const double mean_level = v0 / (box_length * setup.nby * cell);

  constexpr int32_t steps = 10000, last = 1000;
  double peak = 0.0, settled_peak = 0.0;
  for (int32_t k = 1; k <= steps; ++k) {
    p.step();
    const std::vector<double> h = p.unknown(2);
    const double highest = *std::max_element(h.begin(), h.end());
    peak = std::max(peak, highest);
    if (k > steps - last) settled_peak = std::max(settled_peak, highest);
  }
  // The spikes of the reflections: the first above h*, none reaching 1.2 m.
  EXPECT_GT(peak, h_wall);
  EXPECT_LT(peak, 1.2);
  // At rest after 10^4 steps: no ripple grew, every cell within 2 cm of the mean level.
  EXPECT_LT(settled_peak, mean_level + 0.03);
  for (int32_t i = 1; i <= setup.nbx; ++i)
    for (int32_t j = 1; j <= setup.nby; ++j)
      ASSERT_NEAR(p.cell(i, j).values().previous(2), mean_level, 0.02) << "cell " << i << ", " << j;
  EXPECT_NEAR(p.volume(), v0, 1e-10 * v0);
}

INSTANTIATE_TEST_SUITE_P(Table, WallReflection,
                         ::testing::Values(WALL_CASE{2, 0.25, 1, 0.0}, WALL_CASE{2, 0.5, 1, 0.0},
                                           WALL_CASE{2, 0.25, 2, 0.0}, WALL_CASE{2, 0.5, 2, 0.0},
                                           WALL_CASE{2, 0.25, 1, 0.02}, WALL_CASE{2, 0.5, 2, 0.02},
                                           WALL_CASE{3, 0.25, 1, 0.0}, WALL_CASE{3, 0.5, 2, 0.0}),
                         wall_case_name);

}  // namespace
}  // namespace nolt::problems
