// Still and sloshing water in the walled basin around the two buildings of
// cutcell_buildings.hpp, whose cut sides are multiple borders with walls and whose small cut cell
// is merged into its neighbours.
// A lake at rest keeps its level and stays at rest; a sloshing wave keeps the water volume,
// the sum over the computed cells of their area (their open area, with the share of the small
// cell for the cells it merged into) times their depth.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/kernels/step_kernels.hpp"

#include "cutcell_buildings.hpp"
#include "problem_block.hpp"
#include "test_support.hpp"

namespace nolt::problems {
namespace {

// A fixed step of 0.05 s, a Courant number near 0.17 on the full cells: the speeds of model 6
// at rest are 0 and would give no step.
void fix_time_step(PROBLEM& p) {
  p.block->variable_time_step = false;
  p.block->time_step = 0.05;
}

// Area times depth over the computed cells.
double stored_volume(const PROBLEM& p) {
  double v = 0.0;
  for (int32_t j = 1; j <= p.setup.nby; ++j) {
    for (int32_t i = 1; i <= p.setup.nbx; ++i) {
      const NODE_2D_PURE_WATER& c = p.cell(i, j);
      if (c.used) v += c.area() * c.values().previous(2);
    }
  }
  return v;
}

std::string case_name(int32_t model, bool wet_and_dry) {
  return "model " + std::to_string(model) + (wet_and_dry ? ", wet and dry" : ", pure water");
}

}  // namespace

TEST(CutCells, LakeAtRestAroundBuildings) {
  for (int32_t model : {6, 20}) {
    for (bool wet_and_dry : {false, true}) {
      SCOPED_TRACE(case_name(model, wet_and_dry));
      PROBLEM p(around_buildings("cut_lake", model, wet_and_dry));
      // The small cell merged: its two neighbours with the longest open sides (west and
      // south, 1 m each) took half its area each.
      EXPECT_TRUE(test::close(p.cell(7, 7).area(), 1.095, 1e-15, 0.0));
      EXPECT_TRUE(test::close(p.cell(8, 6).area(), 1.095, 1e-15, 0.0));
      EXPECT_GE(p.block->multiple_borders.count, 16);
      fix_time_step(p);
      p.run(1000);
      EXPECT_EQ(p.block->iteration, 1000);
      // The block's own volume counts each cell's area, not whole cells.
      EXPECT_TRUE(test::close(p.volume(), stored_volume(p), 0.0, 1e-14));
      for (int32_t j = 1; j <= 10; ++j) {
        for (int32_t i = 1; i <= 12; ++i) {
          const NODE_2D_PURE_WATER& c = p.cell(i, j);
          if (!c.used) continue;
          EXPECT_TRUE(test::close(c.values().previous(2) + c.values().previous(1), 1.0, 1e-12, 0.0))
              << i << ", " << j;
          EXPECT_TRUE(test::close(c.values().previous(3), 0.0, 1e-12, 0.0)) << i << ", " << j;
          EXPECT_TRUE(test::close(c.values().previous(4), 0.0, 1e-12, 0.0)) << i << ", " << j;
        }
      }
    }
  }
}

TEST(CutCells, ClosedBasinKeepsItsVolume) {
  for (int32_t model : {6, 20}) {
    for (bool wet_and_dry : {false, true}) {
      SCOPED_TRACE(case_name(model, wet_and_dry));
      PROBLEM_SETUP s = around_buildings("cut_sloshing", model, wet_and_dry);
      // A wave across the basin, running into the buildings and back from the walls.
      s.level = [](double x, double y) {
        return 1.0 + 0.1 * std::cos(M_PI * x / 12.0) + 0.05 * std::cos(M_PI * y / 10.0);
      };
      PROBLEM p(s);
      fix_time_step(p);
      const double start = stored_volume(p);
      double moved = 0.0;
      for (int32_t block = 0; block < 10; ++block) {
        p.run(1000);
        for (int32_t j = 1; j <= 10; ++j)
          for (int32_t i = 1; i <= 12; ++i) moved = std::max(moved, std::fabs(p.cell(i, j).values().previous(3)));
        EXPECT_TRUE(test::close(stored_volume(p), start, 0.0, 1e-12)) << "step " << 1000 * (block + 1);
        EXPECT_TRUE(test::close(p.volume(), start, 0.0, 1e-12)) << "step " << 1000 * (block + 1);
      }
      EXPECT_EQ(p.block->iteration, 10000);
      EXPECT_GT(moved, 1e-3);  // the water moved
    }
  }
}

TEST(CutCells, OneAndFourThreadsGiveTheSameSteps) {
  auto run = [](int32_t threads) {
    const int32_t saved = block_step_thread_count();
    block_step_thread_count() = threads;
    PROBLEM_SETUP s = around_buildings("cut_threads", 20, true);
    s.level = [](double x, double) { return 1.0 + 0.1 * std::cos(M_PI * x / 12.0); };
    PROBLEM p(s);
    fix_time_step(p);
    p.run(300);
    block_step_thread_count() = saved;
    std::vector<double> v;
    for (int32_t k = 2; k <= 4; ++k) {
      const std::vector<double> u = p.unknown(k);
      v.insert(v.end(), u.begin(), u.end());
    }
    return v;
  };
  EXPECT_EQ(run(1), run(4));
}

}  // namespace nolt::problems
