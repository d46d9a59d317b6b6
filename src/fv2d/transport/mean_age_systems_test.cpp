// The entries of the mean-age system on a channel of four cells (dx = 2, depth 1, q = 0.5, so
// w = q / h_b = 0.5) between imposed levels, with one change to the stored flow per case.
// Without change row k holds w on its diagonal (the water leaving downstream) and -w at the
// upstream cell: w (phi_k - phi_k-1) = h dx.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "core/console/console.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/cell_numbers.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/transport/mean_age_systems.hpp"
#include "fv2d/transport/residence_time_test_support.hpp"

namespace nolt {
namespace {

using test::CHANNEL;
using CELLS = std::array<std::array<double, 4>, 4>;  // entries by channel cell (1..4 -> 0..3)

constexpr double w = 0.5;

NODE_2D_PURE_WATER& cell(MESH_2D_FV& block, int32_t k) {
  return *block.block_nodes(CELL_NUMBERS(block.node_numbers, block).get(k + 1, 2));
}
// The border downstream of channel cell k (k = 4: the outlet).
BORDER_VALUES_2D& downstream(MESH_2D_FV& block, int32_t k) {
  return border_values(*cell(block, k).right_border());
}
void set_discharge(BORDER_VALUES_2D& b, double q) { b.normal_state()->value = q; }

CELLS plug_flow() {
  CELLS a{};
  for (int32_t k = 0; k < 4; ++k) {
    a[k][k] = w;
    if (k > 0) a[k][k - 1] = -w;
  }
  return a;
}
CELLS with(CELLS a, const std::function<void(CELLS&)>& change) {
  change(a);
  return a;
}
// The diffusion between neighbours k and k + 1 with coefficient d(k).
CELLS diffused(CELLS a, const std::function<double(int32_t)>& d) {
  for (int32_t k = 0; k < 3; ++k) {
    a[k][k] += d(k + 1);
    a[k + 1][k + 1] += d(k + 1);
    a[k][k + 1] -= d(k + 1);
    a[k + 1][k] -= d(k + 1);
  }
  return a;
}

// The channel block after its first step, its flood-fill list filled.
std::unique_ptr<RESIDENCE_TIME_2D_IMPLICIT> channel_block(double dy = 2.0) {
  CHANNEL c;
  c.length = 4;
  c.dy = dy;
  const std::string dir = test::channel_folder("channel", c);
  std::unique_ptr<RESIDENCE_TIME_2D_IMPLICIT> block = test::residence_time_block(dir);
  block->initialise_firststep();
  block->flood_fill_from_node_2d_fv(block->computed_nodes.at(1));
  return block;
}

TEST(MeanAgeSystem, EntriesFollowTheStoredFlow) {
  struct Case {
    const char* name;
    std::function<void(MESH_2D_FV&)> change;
    MEAN_AGE_TERMS terms;
    CELLS expected;
    std::array<bool, 4> numbered;
    double dy = 2.0;
  };
  const std::array<bool, 4> all{true, true, true, true};
  const Case cases[] = {
      {"plug flow", [](MESH_2D_FV&) {}, {}, plug_flow(), all},
      // Only the cell size along x enters the system.
      {"cells of 2 by 5", [](MESH_2D_FV&) {}, {1.0, false},
       diffused(plug_flow(), [](int32_t) { return 0.5; }), all, 5.0},
      {"outlet of kind 1", [](MESH_2D_FV& b) { downstream(b, 4).type_of_bc = 1; }, {},
       plug_flow(), all},
      // An imposed discharge adds nothing, whichever way the water goes.
      {"outlet of kind 3", [](MESH_2D_FV& b) { downstream(b, 4).type_of_bc = 3; }, {},
       with(plug_flow(), [](CELLS& a) { a[3][3] = 0.0; }), all},
      {"outlet of kind 31", [](MESH_2D_FV& b) { downstream(b, 4).type_of_bc = 31; }, {},
       with(plug_flow(), [](CELLS& a) { a[3][3] = 0.0; }), all},
      {"inflow at kind 3",
       [](MESH_2D_FV& b) {
         downstream(b, 4).type_of_bc = 3;
         set_discharge(downstream(b, 4), -w);
       },
       {}, with(plug_flow(), [](CELLS& a) { a[3][3] = 0.0; }), all},
      // Water coming in through an open boundary brings no age.
      {"inflow at the level", [](MESH_2D_FV& b) { set_discharge(downstream(b, 4), -w); }, {},
       with(plug_flow(), [](CELLS& a) { a[3][3] = 0.0; }), all},
      // No discharge between cells 2 and 3: each then has three closed sides.
      {"zero discharge inside", [](MESH_2D_FV& b) { set_discharge(downstream(b, 2), 0.0); }, {},
       with(CELLS{}, [](CELLS& a) { a[0][0] = w, a[3][3] = w; }), {true, false, false, true}},
      {"merged border inside", [](MESH_2D_FV& b) { downstream(b, 2).type_of_bc = 99; }, {},
       with(CELLS{}, [](CELLS& a) { a[0][0] = w, a[3][3] = w; }), {true, false, false, true}},
      // A withdrawal of 0.1 m/s from cell 2: (0.1 / h) dx more on its diagonal.
      {"source", [](MESH_2D_FV& b) { cell(b, 2).source()(1) = -0.1; }, {},
       with(plug_flow(), [](CELLS& a) { a[1][1] += 0.2; }), all},
      // A dry cell gets no row, and its outlet has no row to add to.
      {"dry cell at the outlet", [](MESH_2D_FV& b) { cell(b, 4).values().previous(2) = 0.0; }, {},
       with(plug_flow(), [](CELLS& a) { a[3] = {}; }), {true, true, true, false}},
      {"dry cell at 1e-10", [](MESH_2D_FV& b) { cell(b, 4).values().previous(2) = 1e-10; }, {},
       with(plug_flow(), [](CELLS& a) { a[3] = {}; }), {true, true, true, false}},
      // A stored depth that is not a number is no water either: no row, and no NaN spread.
      {"NaN depth at the outlet",
       [](MESH_2D_FV& b) {
         cell(b, 4).values().previous(2) = std::numeric_limits<double>::quiet_NaN();
       },
       {}, with(plug_flow(), [](CELLS& a) { a[3] = {}; }), {true, true, true, false}},
      {"NaN depth at the outlet border",
       [](MESH_2D_FV& b) {
         downstream(b, 4).coefficients()(1) = std::numeric_limits<double>::quiet_NaN();
       },
       {}, with(plug_flow(), [](CELLS& a) { a[3][3] = 0.0; }), all},
      // A dry border carries no age whatever its discharge: the open outlet adds nothing, nor
      // the border between cells 2 and 3 (its two upwind entries).
      {"dry open outlet", [](MESH_2D_FV& b) { downstream(b, 4).coefficients()(1) = 0.0; }, {},
       with(plug_flow(), [](CELLS& a) { a[3][3] = 0.0; }), all},
      {"open outlet at 1e-10 of kind 1",
       [](MESH_2D_FV& b) {
         downstream(b, 4).type_of_bc = 1;
         downstream(b, 4).coefficients()(1) = 1e-10;
       },
       {}, with(plug_flow(), [](CELLS& a) { a[3][3] = 0.0; }), all},
      {"dry border inside", [](MESH_2D_FV& b) { downstream(b, 2).coefficients()(1) = 0.0; }, {},
       with(plug_flow(), [](CELLS& a) { a[1][1] = a[2][1] = 0.0; }), all},
      {"diffusion D = 1", [](MESH_2D_FV&) {}, {1.0, false},
       diffused(plug_flow(), [](int32_t) { return 0.5; }), all},
      // Any D but -999, negative ones too, is D / dx for every pair.
      {"diffusion D = -1", [](MESH_2D_FV&) {}, {-1.0, false},
       diffused(plug_flow(), [](int32_t) { return -0.5; }), all},
      {"cell diffusivities",
       [](MESH_2D_FV& b) {
         for (int32_t k = 1; k <= 4; ++k) cell(b, k).coefficients()(3) = k;
       },
       {-999.0, false}, diffused(plug_flow(), [](int32_t k) { return (2.0 * k + 1.0) / 4.0; }),
       all},
      // The convection-diffusion exchange uses w itself, with its sign.
      {"interior exchange", [](MESH_2D_FV&) {}, {0.0, true},
       diffused(plug_flow(), [](int32_t) { return w; }), all},
  };
  ConsoleCapture quiet;
  for (const Case& c : cases) {
    std::unique_ptr<RESIDENCE_TIME_2D_IMPLICIT> block = channel_block(c.dy);
    c.change(*block);
    MEAN_AGE_SYSTEM s = assemble_mean_age_system(*block, c.terms);
    const SPARSE_CSR_MATRIX a = s.triplets.compress_triplets_to_csr();
    int32_t rows = 0;
    for (int32_t k = 1; k <= 4; ++k) {
      const int32_t r = cell(*block, k).rcm_position();
      EXPECT_EQ(r != 0, c.numbered[k - 1]) << c.name << " cell " << k;
      if (r == 0) continue;
      ++rows;
      EXPECT_EQ(s.b(r), 2.0) << c.name;  // h dx
      for (int32_t m = 1; m <= 4; ++m) {
        const int32_t col = cell(*block, m).rcm_position();
        const double v = col == 0 || r >= a.rows.size() ? 0.0 : a.get_csr_value(r, col);
        EXPECT_TRUE(test::close(v, c.expected[k - 1][m - 1], 1e-15, 1e-14))
            << c.name << " (" << k << ", " << m << ")";
      }
    }
    EXPECT_EQ(s.n, rows) << c.name;
  }
}

// The operations of the block: D = 0 is the advection system; the cells outside the system
// hold -1; a NaN diffusivity takes the diffusive system.
TEST(MeanAgeSystem, BlockOperationsWriteTheAges) {
  ConsoleCapture quiet;
  const auto ages = [](MESH_2D_FV& b) {
    std::array<double, 4> a{};
    for (int32_t k = 1; k <= 4; ++k) a[k - 1] = cell(b, k).values().previous(5);
    return a;
  };
  std::unique_ptr<RESIDENCE_TIME_2D_IMPLICIT> block = channel_block();
  block->assemble_residence_time_system();
  const std::array<double, 4> advected = ages(*block);
  for (int32_t k = 1; k <= 4; ++k) {
    EXPECT_TRUE(test::close(advected[k - 1], 4.0 * k, 0.0, 1e-12)) << k;
    EXPECT_EQ(cell(*block, k).values().estimation(5), advected[k - 1]);
  }
  block->solve_residence_time_system(0.0);
  EXPECT_EQ(ages(*block), advected);
  block->solve_residence_time_system();
  EXPECT_EQ(ages(*block), advected);

  set_discharge(downstream(*block, 2), 0.0);
  block->assemble_residence_time_system();
  const std::array<double, 4> cut = ages(*block);
  EXPECT_EQ(cut[1], -1.0);
  EXPECT_EQ(cut[2], -1.0);
  EXPECT_EQ(cell(*block, 2).values().estimation(5), -1.0);

  std::unique_ptr<RESIDENCE_TIME_2D_IMPLICIT> nan_block = channel_block();
  nan_block->diffusivity = std::numeric_limits<double>::quiet_NaN();
  nan_block->compute_model();
  EXPECT_TRUE(std::isnan(cell(*nan_block, 2).values().previous(5)));
  EXPECT_NE(quiet.text().find("WARNING: GMRES of the mean-age system ends at the relative "
                              "residual"), std::string::npos);
}

// The channel of cells 2 m long and 5 m wide laid along x and along y is one case: the water
// takes dx / u = 4 s through each cell either way, and the diffusion between two cells is the
// same; the ages are the same cell by cell, with and without diffusion and a withdrawal.
TEST(MeanAgeSystem, AChannelAlongYAgesAsAlongX) {
  ConsoleCapture quiet;
  struct RUN {
    double diffusion;
    double withdrawal;
  };
  for (const RUN& r : {RUN{0.0, 0.0}, RUN{1.0, 0.0}, RUN{-999.0, 0.05}}) {
    SCOPED_TRACE("diffusion " + std::to_string(r.diffusion) + ", withdrawal " +
                 std::to_string(r.withdrawal));
    std::array<double, 4> ages[2];
    for (const bool along_y : {false, true}) {
      CHANNEL c;
      c.length = 4;
      c.dx = 2.0;
      c.dy = 5.0;
      c.along_y = along_y;
      std::unique_ptr<RESIDENCE_TIME_2D_IMPLICIT> block = test::residence_time_block(
          test::channel_folder(along_y ? "channel_along_y" : "channel_along_x", c));
      block->initialise_firststep();
      block->flood_fill_from_node_2d_fv(block->computed_nodes.at(1));
      const CELL_NUMBERS numbers(block->node_numbers, *block);
      const auto at = [&](int32_t k) -> NODE_2D_PURE_WATER& {
        return *block->block_nodes(along_y ? numbers.get(2, k + 1) : numbers.get(k + 1, 2));
      };
      for (int32_t k = 1; k <= 4; ++k) at(k).coefficients()(3) = 0.5 * k;
      at(3).source()(1) = -r.withdrawal;
      block->solve_residence_time_system(r.diffusion);
      for (int32_t k = 1; k <= 4; ++k) ages[along_y][k - 1] = at(k).values().previous(5);
    }
    for (int32_t k = 1; k <= 4; ++k) {
      if (r.diffusion == 0.0 && r.withdrawal == 0.0) {
        EXPECT_TRUE(test::close(ages[0][k - 1], 4.0 * k, 0.0, 1e-12)) << k;
      }
      EXPECT_TRUE(test::close(ages[1][k - 1], ages[0][k - 1], 0.0, 1e-12))
          << "cell " << k << ": " << ages[1][k - 1] << " along y, " << ages[0][k - 1]
          << " along x";
    }
  }
}

// A border that carries no water (no discharge, no depth) between two cells of the system,
// here between the two rows of a channel: it adds zero entries and the ages stay those of the
// one-row channel.
TEST(MeanAgeSystem, BorderWithoutDepthOrDischargeAddsNothing) {
  ConsoleCapture quiet;
  CHANNEL c;
  c.length = 4;
  c.rows = 2;
  std::unique_ptr<RESIDENCE_TIME_2D_IMPLICIT> block =
      test::residence_time_block(test::channel_folder("two_rows", c));
  block->initialise_firststep();
  block->flood_fill_from_node_2d_fv(block->computed_nodes.at(1));
  for (int32_t k = 1; k <= 4; ++k)
    border_values(*cell(*block, k).up_border()).coefficients()(1) = 0.0;
  block->assemble_residence_time_system();
  const CELL_NUMBERS numbers(block->node_numbers, *block);
  for (int32_t j = 2; j <= 3; ++j) {
    for (int32_t k = 1; k <= 4; ++k) {
      const double age = block->block_nodes(numbers.get(k + 1, j))->values().previous(5);
      EXPECT_TRUE(test::close(age, 4.0 * k, 0.0, 1e-12))
          << "row " << j << " cell " << k << ": " << age;
    }
  }
}

}  // namespace
}  // namespace nolt
