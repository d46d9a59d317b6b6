#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/domain/drying_marks.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/stop.hpp"
#include "fv2d/domain/domain_test_support.hpp"
#include "fv2d/kernels/kernels_test_support.hpp"
#include "fv2d/kernels/step_kernels.hpp"

namespace nolt {
namespace {

using STEP = std::function<void(BLOCKS_2D_FV_PW_WETANDDRY&)>;

const std::vector<std::string> basin = {
    "..............", ".111111111111.", ".111111.11111.", ".11111...1111.",
    ".111111111111.", ".1111111111.1.", ".111111111111.", "..............",
};

// A wet-and-dry block on the basin with its own lists, water on its left half over a tilted
// bed, ready for its first step.
struct BASIN {
  explicit BASIN(const std::string& name) {
    mesh_kernel_block(b, name, basin, 20);
    b.time_step = 0.02;
    b.rk_stage_count = 2;
    b.rk_coefficients.allocate(3);
    b.rk_coefficients(1) = 0.5;
    b.rk_coefficients(2) = 0.5;
    for (int32_t k = 1; k <= b.block_nodes.size(); ++k) {
      NODE_2D_PURE_WATER& c = *b.block_nodes(k);
      c.values().previous(unknown_bed) = 0.02 * c.i + 0.01 * c.j;
      c.values().previous(unknown_depth) = c.i < 7 ? 0.5 : 0.0;
    }
    b.find_computed_nodes_and_borders();
    b.initialise_firststep();
  }
  KERNEL_BLOCK b;
};

// Depth and discharges of the listed cells, at the previous level and the estimation the
// next step starts from: a listed cell keeps its water with probability p, else it is
// emptied (at rest).
void empty_listed_cells(MESH_2D_FV& block, std::mt19937& random, double p) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int32_t q = 1; q <= block.computed_nodes.count; ++q) {
    auto& c = static_cast<NODE_2D_PURE_WATER&>(block.computed_nodes.at(q));
    if (u(random) < p) continue;
    for (int32_t k : {unknown_depth, unknown_qx, unknown_qy})
      c.values().previous(k) = c.values().estimation(k) = 0.0;
  }
}

// The cell numbers of the computed cells and borders in list order, and the segment counts.
std::vector<int32_t> lists_of(MESH_2D_FV& b) {
  std::vector<int32_t> s = {b.nb_wet_nodes,           b.end_strip_nodes,
                            b.nb_source_nodes,        b.nb_internal_borders,
                            b.nb_open_strip_borders,  b.nb_internal_bc_borders,
                            b.nb_external_bc_borders, b.nb_multiple_listed};
  for (int32_t q = 1; q <= b.computed_nodes.count; ++q)
    s.push_back(static_cast<NODE_2D_PURE_WATER&>(b.computed_nodes.at(q)).position_number());
  for (int32_t q = 1; q <= b.computed_borders.count; ++q)
    s.push_back(border_values(b.computed_borders.at(q)).position_number());
  return s;
}

TEST(DryingMarks, UpdateAfterAStepListsWhatAFullScanLists) {
  // Two blocks run the same steps; before each update one of them forgets the marks and so
  // tests every wet cell. Emptied cells with dry neighbours stay dry through the step, so
  // cells leave the wet segment; the lists must agree place by place, on 1 and 4 threads.
  struct CASE {
    const char* what;
    STEP step;
    int32_t threads;
  };
  const std::vector<CASE> cases = {
      {"pure water, 1 thread", step_pw, 1},
      {"pure water, 4 threads", step_pw, 4},
      {"wet and dry, 1 thread", step_wd, 1},
      {"wet and dry, 4 threads", step_wd, 4},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    THREADS t(c.threads);
    BASIN marked("marks_marked");
    BASIN scanned("marks_scanned");
    std::mt19937 r1(7), r2(7);
    int32_t dried = 0;
    for (int32_t step = 1; step <= 12; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      if (step % 4 == 0) {
        empty_listed_cells(marked.b, r1, 0.4);
        empty_listed_cells(scanned.b, r2, 0.4);
      }
      c.step(marked.b);
      c.step(scanned.b);
      ASSERT_TRUE(marked.b.drying_marks.valid());
      const int32_t wet_before = marked.b.nb_wet_nodes;
      scanned.b.drying_marks.drop();
      marked.b.update_computed_domain();
      scanned.b.update_computed_domain();
      EXPECT_FALSE(marked.b.drying_marks.valid());
      expect_lists_coherent(marked.b);
      ASSERT_EQ(lists_of(marked.b), lists_of(scanned.b));
      dried += std::max(0, wet_before - marked.b.nb_wet_nodes);
    }
    EXPECT_GT(dried, 0);
  }
}

// The block's depths through the input transfer, cell (i, j) of the grid holding the depth of
// the cell there, `emptied` the one cell set dry.
void transfer_depths(MESH_2D_FV& b, const NODE_2D_PURE_WATER& emptied) {
  HEADER_NOLT_ARRAY h;
  h.nbx = b.nbx;
  h.nby = b.nby;
  h.dx = b.dx;
  h.dy = b.dy;
  h.origx = b.origin.x;
  h.origy = b.origin.y;
  NOLT_REAL_2D a;
  a.init_from_header_real_2d(h);
  for (int32_t k = 1; k <= b.block_nodes.size(); ++k) {
    const NODE_2D_PURE_WATER& c = *b.block_nodes(k);
    a.values(c.i, c.j) = &c == &emptied ? 0.0f : static_cast<float>(c.values().previous(2));
  }
  b.put_array_values_into_nodes(a, unknown_depth, 1);
}

TEST(DryingMarks, AChangeOfValuesAfterTheStepMakesTheUpdateTestEveryWetCell) {
  // A wet cell dries after the step, by an imposed depth or by the input transfer: the step
  // did not mark it, and the update must still take it out of the wet segment.
  struct CASE {
    const char* what;
    std::function<void(KERNEL_BLOCK&, NODE_2D_PURE_WATER&)> dry;
  };
  const std::vector<CASE> cases = {
      {"imposed depth",
       [](KERNEL_BLOCK& b, NODE_2D_PURE_WATER& c) {
         c.strong_bc_type = 1;
         c.own_side_values().strong_bc_value = 0.0;
         b.strong_bc_nodes.init_list_of_nodes_2d_fv();
         b.strong_bc_nodes.add_node_to_list_2d_fv(c);
         b.apply_strong_bc_nodes();
       }},
      {"input transfer", [](KERNEL_BLOCK& b, NODE_2D_PURE_WATER& c) { transfer_depths(b, c); }},
  };
  for (const CASE& k : cases) {
    SCOPED_TRACE(k.what);
    BASIN f("marks_change");
    step_wd(f.b);
    ASSERT_TRUE(f.b.drying_marks.valid());
    auto& c = static_cast<NODE_2D_PURE_WATER&>(f.b.computed_nodes.at(1));
    ASSERT_FALSE(c.is_node_dry(level_previous));
    k.dry(f.b, c);
    ASSERT_TRUE(c.is_node_dry(level_previous));
    EXPECT_FALSE(f.b.drying_marks.valid());
    f.b.update_computed_domain();
    EXPECT_FALSE(c.wet);
    EXPECT_TRUE(c.list_position == 0 || c.list_position > f.b.nb_wet_nodes);
    expect_lists_coherent(f.b);
  }
}

TEST(DryingMarks, OnlyACompletedStepLeavesValidMarks) {
  // The lists and the first step's preparation drop the marks; a step that stops inside its
  // loops leaves none.
  THREADS four(4);
  BASIN f("marks_valid");
  EXPECT_FALSE(f.b.drying_marks.valid());
  step_wd(f.b);
  EXPECT_TRUE(f.b.drying_marks.valid());
  EXPECT_EQ(f.b.drying_marks.covered(), f.b.computed_nodes.count);
  f.b.find_computed_nodes_and_borders();
  EXPECT_FALSE(f.b.drying_marks.valid());
  step_pw(f.b);
  f.b.initialise_firststep();
  EXPECT_FALSE(f.b.drying_marks.valid());
  f.b.friction_law = 1;  // the Bazin law stops in every cell's friction
  EXPECT_THROW(step_wd(f.b), ProcessStop);
  EXPECT_FALSE(f.b.drying_marks.valid());
}

TEST(DryingMarks, PositionsOfAllThreadsComeAscending) {
  DRYING_MARKS m;
  m.open(3);
  m.record(2, 9);
  m.record(0, 4);
  m.record(1, 2);
  m.record(0, 12);
  m.close(20);
  EXPECT_TRUE(m.valid());
  EXPECT_EQ(m.sorted_positions(), (std::vector<int32_t>{2, 4, 9, 12}));
  // Opening again forgets the last step's marks.
  m.open(2);
  EXPECT_FALSE(m.valid());
  EXPECT_TRUE(m.sorted_positions().empty());
}

}  // namespace
}  // namespace nolt
