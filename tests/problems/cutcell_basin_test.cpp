// Still and sloshing water around two buildings narrower than the cells of a walled basin. The
// buildings cut eight cell sides, which become multiple borders with walls for their closed
// part; one cut cell is too small to be computed and is merged into its neighbours. The cut
// cells, open lengths and the small cell are given directly, as the cut-cell mesher leaves
// them:
//   - the building [4.3, 5.6] x [3.4, 4.7] covers parts of four cells around the node (5, 4);
//   - the building [7.1, 8.05] x [6.1, 7.05] covers 0.81 of cell (8, 7), below the minimum
//     porosity 0.3, and slivers of its east and north neighbours.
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

#include "problem_block.hpp"
#include "test_support.hpp"

namespace nolt::problems {
namespace {

struct CUT_AREA {
  int32_t i, j;  // active cell
  double open;
};
struct CUT_SIDE {
  int32_t i, j, orientation;  // the west (1) or south (2) side of active cell (i, j)
  double open;
};

const CUT_AREA cut_areas[] = {{5, 4, 0.58}, {6, 4, 0.64},  {5, 5, 0.51},  {6, 5, 0.58},
                              {8, 7, 0.19}, {9, 7, 0.955}, {8, 8, 0.955}, {9, 8, 0.9975}};
const CUT_SIDE cut_sides[] = {{6, 4, 1, 0.4}, {6, 5, 1, 0.3},  {5, 5, 2, 0.3},  {6, 5, 2, 0.4},
                              {9, 7, 1, 0.1}, {9, 8, 1, 0.95}, {8, 8, 2, 0.1}, {9, 8, 2, 0.95}};

// The cut cells of the two buildings, as the block's inputs: open areas, the small cell listed,
// the cut sides' open lengths in multiple borders, their walls, then the merging.
void cut_around_buildings(BLOCKS_2D_FV_PW& b) {
  b.has_cutcells = true;
  b.cutcell_merging = 1;
  b.minimum_porosity = 0.3;
  b.multiple_borders.init_list_of_multiple_borders(16);
  const CELL_NUMBERS numbers(b.node_numbers, b);
  auto cell = [&](int32_t i, int32_t j) -> NODE_2D_PURE_WATER& {
    return *b.node_array(numbers.get(i + 1, j + 1));
  };
  for (int32_t k = 1; k <= b.node_count; ++k) {
    b.node_array(k)->set_open_area(b.cell_measure);
    b.node_array(k)->set_area(b.cell_measure);
  }
  for (const CUT_AREA& c : cut_areas) {
    NODE_2D_PURE_WATER& n = cell(c.i, c.j);
    n.set_open_area(c.open);
    n.set_area(c.open);
    n.cut_cell = true;
    if (c.open < b.minimum_porosity * b.cell_measure) {
      n.used = false;
      b.small_cutcell_nodes.add_node_to_list_2d_fv(n);
    } else {
      b.cutcell_nodes.add_node_to_list_2d_fv(n);
    }
  }
  for (const CUT_SIDE& s : cut_sides) {
    BORDER_FV_2D* initial = nullptr;
    double size = 0.0;
    b.build_multiple_border_of_side_2d_fv(s.i + 1, s.j + 1, s.orientation, initial, size);
    ASSERT_NE(initial, nullptr);
    BORDER_VALUES_2D& v = border_values(*initial);
    v.own_side_links().own_length = s.open;
    v.set_length_to_own_length();
  }
  b.add_impervious_border_to_cutcell_borders();
  b.merge_cutcell_borders_2d_fv();
}

PROBLEM_SETUP around_buildings(const std::string& name, int32_t model, bool wet_and_dry) {
  PROBLEM_SETUP s;
  s.folder = (test::temp_dir() / name).string();
  s.nbx = 12;
  s.nby = 10;
  s.model_code = model;
  s.wet_and_dry = wet_and_dry;
  s.stages = 2;
  s.inputs = cut_around_buildings;
  return s;
}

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
