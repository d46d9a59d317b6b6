// Linear reconstruction: the cells' slopes from their borders' derivatives, limited and on a
// dry cell, and the borders' extrapolated states with their dry and turbulence corrections.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "core/numerics/interpolation.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/border_setup.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// Three cells L, C, R in a row along x (dx 2, dy 1), six unknowns, linear reconstruction.
// Borders: 1 (edge|L), 2 (L|C), 3 (C|R), 4 (R|edge) along x; 5-10 below and above each cell.
struct RowFixture {
  RowFixture() {
    b.node_model = 21;
    b.state_count = 6;
    b.aux_count = 4;
    b.residual_count = 3;
    b.node_work_count = 6;
    b.flux_count = 7;
    b.border_value_count = 3;
    b.reconstruction = 2;
    b.derivative_count = 6;
    b.dx = 2.0;
    b.dy = 1.0;
    b.reserve_block_storage(3, 11);
    for (int32_t k = 1; k <= 3; ++k) {
      cell[k - 1] = create_block_node(b, k);
      cell[k - 1]->allocate_node_unknowns_2d_fv();
      cell[k - 1]->allocate_node_work_arrays_2d_fv();
    }
    auto make = [&](int32_t k, char direction, NODE_2D_PURE_WATER* first,
                    NODE_2D_PURE_WATER* second) {
      auto* e = static_cast<BORDER_PURE_WATER*>(create_block_border(b, 1, k));
      e->init_border_fv_2d(direction, b, k);
      e->set_first_node(first);  // the cells as given, no linking by kind
      e->set_second_node(second);
      e->set_border_orientation_pointers();
      e->link_border_to_node_unknowns(false, false);
      e->allocate_border_arrays_fv_2d();
      border[k - 1] = e;
      return e;
    };
    NODE_2D_PURE_WATER* const none = nullptr;
    const std::array<NODE_2D_PURE_WATER*, 5> row{none, cell[0], cell[1], cell[2], none};
    for (int32_t k = 1; k <= 4; ++k) make(k, 'x', row[k - 1], row[k]);
    for (int32_t c = 0; c < 3; ++c) {
      cell[c]->set_left_border(border[c]);
      cell[c]->set_right_border(border[c + 1]);
      cell[c]->set_down_border(make(5 + 2 * c, 'y', none, cell[c]));
      cell[c]->set_up_border(make(6 + 2 * c, 'y', cell[c], none));
    }
  }
  // Unknown k of the three cells at one slot.
  void set(int32_t slot, int32_t k, double l, double c, double r) {
    cell[0]->values()(slot, k) = l;
    cell[1]->values()(slot, k) = c;
    cell[2]->values()(slot, k) = r;
  }
  void derivatives(int32_t kind) {
    for (BORDER_PURE_WATER* e : border) {
      e->derivatives().kind = kind;
      compute_border_derivatives(e->derivatives());
    }
  }
  BLOCKS_2D_FV_PW b;
  std::array<NODE_2D_PURE_WATER*, 3> cell{};
  std::array<BORDER_PURE_WATER*, 10> border{};
};

TEST(NodeGradients, UnlimitedSlopesAreTheCentredDifferences) {
  RowFixture f;
  f.set(slot_estimation, 1, 0.0, 0.5, 2.0);
  f.set(slot_estimation, 2, 1.0, 1.2, 1.6);
  f.set(slot_estimation, 3, 0.0, 0.3, 0.4);
  f.derivatives(1);
  NODE_2D_PURE_WATER& c = *f.cell[1];
  c.reconstruction_kind = 1;
  c.reconstruct_node_gradients(0, 0.0);
  EXPECT_TRUE(test::close(c.derivative_x()(1), (2.0 - 0.0) / 4.0, 1e-14, 0.0));
  EXPECT_TRUE(test::close(c.derivative_x()(2), (1.6 - 1.0) / 4.0, 1e-14, 0.0));
  EXPECT_TRUE(test::close(c.derivative_x()(3), (0.4 - 0.0) / 4.0, 1e-14, 0.0));
  EXPECT_EQ(c.derivative_y()(2), 0.0);  // no neighbour above or below
}

TEST(NodeGradients, LimitedSlopeKeptWhenSmallerAndDryCellKeepsTheBedSlope) {
  RowFixture f;
  f.set(slot_estimation, 1, 0.0, 0.5, 2.0);
  f.set(slot_estimation, 2, 1.0, 1.5, 1.6);
  f.derivatives(1);
  NODE_2D_PURE_WATER& c = *f.cell[1];
  c.reconstruction_kind = 1;
  for (const int8_t limiter : {1, 2, 3, 4}) {
    c.reconstruct_node_gradients(limiter, 0.0);
    for (int32_t k = 1; k <= 2; ++k) {
      const double l = f.cell[0]->values().estimation(k);
      const double r = f.cell[2]->values().estimation(k);
      const double mean = (r - l) / 4.0;
      const double s = compute_limited_slope(limiter, l, c.values().estimation(k), r, 2.0, 2.0, 0.0);
      const double expected = std::fabs(mean) > std::fabs(s) ? s : mean;
      EXPECT_TRUE(test::close(c.derivative_x()(k), expected, 1e-14, 0.0)) << int(limiter) << " " << k;
      EXPECT_LE(std::fabs(c.derivative_x()(k)), std::fabs(mean) + 1e-15);
    }
  }
  c.values().estimation(2) = 0.0;
  c.reconstruct_node_gradients(0, 0.0);
  EXPECT_TRUE(test::close(c.derivative_x()(1), 0.5, 1e-14, 0.0));
  for (int32_t k = 2; k <= 6; ++k) EXPECT_EQ(c.derivative_x()(k), 0.0) << k;
}

// A nearly dry cell between wetter ones: its depth a minimum (slope limited to 0), its
// discharges between the neighbours' (slopes kept by every limiter), so that its sides would
// carry up to 0.3 m2/s on 1e-7 m of water. It keeps only its bed slope, as a dry cell does; with
// 0.3 m of water the same discharges keep their slopes.
TEST(NodeGradients, NearlyDryCellWhoseSidesOutrunTheWavesKeepsOnlyItsBedSlope) {
  for (const int8_t limiter : {0, 1, 3, 7}) {
    RowFixture f;
    f.set(slot_estimation, 1, 0.0, 0.02, 0.04);
    f.set(slot_estimation, 2, 0.4, 1e-7, 0.15);
    f.set(slot_estimation, 3, 1.2, 0.0, -0.3);
    f.derivatives(1);
    NODE_2D_PURE_WATER& c = *f.cell[1];
    c.reconstruction_kind = 1;
    c.reconstruct_node_gradients(limiter, 0.0);
    EXPECT_TRUE(test::close(c.derivative_x()(1), 0.01, 1e-14, 0.0)) << int(limiter);
    for (int32_t k = 2; k <= 6; ++k) EXPECT_EQ(c.derivative_x()(k), 0.0) << int(limiter) << " " << k;
    c.values().estimation(2) = 0.3;
    f.derivatives(1);
    c.reconstruct_node_gradients(limiter, 0.0);
    EXPECT_LT(c.derivative_x()(3), -0.05) << int(limiter);
  }
}

// A merged cell's multiple side: its own cells are those of the border it was made from, where
// a small cell merged afterwards into the cell beyond may stand, out of the computation with
// its values of the start (here L stands for it on C's right side); its first sub-border leads
// to the computed cell that took it (R), or is a wall. The limiter reads the first sub-border,
// as the side's derivatives do: C's slopes are those of its plain right border to the bit.
// Before, the slopes were limited against L on both sides, C an extremum of every unknown
// there: slopes of 0 where R gives non-zero ones. A wall as the first sub-border of C's left
// side: C's own values stand for the neighbour there, as across a plain wall.
TEST(NodeGradients, MultipleSideLimitedByItsFirstSubBorder) {
  for (const int8_t limiter : {1, 3, 7}) {
    RowFixture f;
    f.set(slot_estimation, 1, 0.0, 0.5, 1.0);
    f.set(slot_estimation, 2, 1.0, 1.2, 1.6);
    f.set(slot_estimation, 3, 0.0, 0.3, 0.4);
    f.set(slot_estimation, 4, 0.0, 0.0, 0.0);
    f.derivatives(1);
    NODE_2D_PURE_WATER& c = *f.cell[1];
    c.reconstruction_kind = 1;
    c.reconstruct_node_gradients(limiter, 0.0);
    const std::array<double, 3> plain{c.derivative_x()(1), c.derivative_x()(2), c.derivative_x()(3)};
    ASSERT_GT(plain[1], 0.0);
    // The right side made multiple over C|R, its own second cell L.
    auto* m = static_cast<MULTIPLE_BORDER_PURE_WATER*>(make_cutcell_border(f.b, 8));
    ASSERT_NE(m, nullptr);
    add_border_to_multiple_border(*m, *f.border[2]);
    m->set_first_node(&c);
    m->set_second_node(f.cell[0]);
    for (int32_t k = 1; k <= 4; ++k) m->derivative_values()(k) = f.border[2]->derivative_values()(k);
    c.set_right_border(m);
    c.reconstruct_node_gradients(limiter, 0.0);
    for (int32_t k = 1; k <= 3; ++k) EXPECT_EQ(c.derivative_x()(k), plain[k - 1]) << int(limiter) << " " << k;
    // The left side multiple too, its first sub-border a wall of C: a slope towards the wall
    // is limited against C's own value, to 0 by these limiters.
    auto* wall = static_cast<BORDER_PURE_WATER*>(create_block_border(f.b, 1, 11));
    wall->init_border_fv_2d('x', f.b, 11);
    wall->set_first_node(&c);
    wall->set_second_node(&c);
    wall->set_border_orientation_pointers();
    wall->link_border_to_node_unknowns(false, false);
    wall->allocate_border_arrays_fv_2d();
    auto* left = static_cast<MULTIPLE_BORDER_PURE_WATER*>(make_cutcell_border(f.b, 8));
    add_border_to_multiple_border(*left, *wall);
    left->set_first_node(f.cell[2]);
    left->set_second_node(&c);
    for (int32_t k = 1; k <= 4; ++k) left->derivative_values()(k) = f.border[1]->derivative_values()(k);
    c.set_left_border(left);
    c.reconstruct_node_gradients(limiter, 0.0);
    for (int32_t k = 1; k <= 3; ++k) EXPECT_EQ(c.derivative_x()(k), 0.0) << int(limiter) << " " << k;
  }
}

TEST(NodeGradients, TurbulenceUnknownsStayUnlimitedAndTransportAlone) {
  RowFixture f;
  f.set(slot_estimation, 2, 1.0, 1.0, 1.0);
  f.set(slot_estimation, 5, 0.0, 1.0, 0.0);  // an extremum: any limiter gives 0
  f.set(slot_estimation, 6, 0.0, 2.0, 4.0);
  f.derivatives(4);
  NODE_2D_PURE_WATER& c = *f.cell[1];
  c.reconstruction_kind = 2;
  c.reconstruct_node_gradients(1, 0.0);
  EXPECT_TRUE(test::close(c.derivative_x()(6), 1.0, 1e-14, 0.0));
  c.reconstruction_kind = 4;
  c.derivative_x()(6) = 7.0;
  c.reconstruct_node_gradients(1, 0.0);
  EXPECT_EQ(c.derivative_x()(5), 0.0);
  EXPECT_EQ(c.derivative_x()(6), 7.0);
}

TEST(BorderReconstruction, HalfCellExtrapolationBySideAndStatus) {
  RowFixture f;
  NODE_2D_PURE_WATER& c = *f.cell[1];
  NODE_2D_PURE_WATER& r = *f.cell[2];
  BORDER_PURE_WATER& e = *f.border[2];  // between C and R
  c.values().estimation(2) = 1.0;
  c.derivative_x()(2) = 0.1;
  r.values().estimation(2) = 2.0;
  r.derivative_x()(2) = -0.2;
  e.reconstruct_border_states(false, false);
  EXPECT_TRUE(test::close(*e.state(2).left, 1.0 + 0.1 * 1.0, 1e-14, 0.0));
  EXPECT_TRUE(test::close(*e.state(2).right, 2.0 + 0.2 * 1.0, 1e-14, 0.0));
  // Status 3, inner node 1: only the left state; the right one keeps its value.
  e.status = 3;
  e.inner_node = 1;
  *e.state(2).right = -5.0;
  c.values().estimation(2) = 3.0;
  e.reconstruct_border_states(false, false);
  EXPECT_TRUE(test::close(*e.state(2).left, 3.1, 1e-14, 0.0));
  EXPECT_EQ(*e.state(2).right, -5.0);
  // The second form: the listed unknowns from the current values.
  e.status = 1;
  c.values().previous(3) = 0.5;
  c.derivative_x()(3) = 0.25;
  c.values().previous(2) = 9.0;
  const std::array<int32_t, 1> only_qx{3};
  e.reconstruct_border_states_bis(only_qx, false, false);
  EXPECT_TRUE(test::close(*e.state(3).left, 0.75, 1e-14, 0.0));
  EXPECT_TRUE(test::close(*e.state(2).left, 3.1, 1e-14, 0.0));
}

TEST(BorderReconstruction, DrySideClearedAndTurbulenceClipped) {
  RowFixture f;
  NODE_2D_PURE_WATER& c = *f.cell[1];
  BORDER_PURE_WATER& e = *f.border[2];
  for (int32_t k = 1; k <= 6; ++k) {
    c.values().estimation(k) = 1.0;
    f.cell[2]->values().estimation(k) = 1.0;
  }
  c.values().estimation(2) = 0.0;  // the left side's depth is exactly 0
  e.reconstruct_border_states(true, false);
  for (int32_t k = 2; k <= 6; ++k) EXPECT_EQ(*e.state(k).left, 0.0) << k;
  EXPECT_EQ(*e.state(1).left, 1.0);
  EXPECT_EQ(*e.state(3).right, 1.0);
  // Negative k clears both; negative epsilon alone is raised to 0.
  c.values().estimation(2) = 1.0;
  c.values().estimation(5) = -0.1;
  c.values().estimation(6) = 0.3;
  f.cell[2]->values().estimation(5) = 0.2;
  f.cell[2]->values().estimation(6) = -0.4;
  e.reconstruct_border_states(false, true);
  EXPECT_EQ(*e.state(5).left, 0.0);
  EXPECT_EQ(*e.state(6).left, 0.0);
  EXPECT_EQ(*e.state(5).right, 0.2);
  EXPECT_EQ(*e.state(6).right, 0.0);
}

TEST(BlockReconstruction, InitialStateOnlyForLinearTransportModels) {
  struct Case {
    int8_t reconstruction;
    int32_t model_code;
    bool prepared;
  };
  const Case cases[] = {{2, 4, true}, {2, 5, true}, {2, 6, false}, {1, 4, false}};
  for (const Case& k : cases) {
    RowFixture f;
    f.b.reconstruction = k.reconstruction;
    f.b.model_code = k.model_code;
    f.b.limiter = 0;
    f.set(slot_previous, 2, 1.0, 2.0, 4.0);
    f.set(slot_estimation, 2, 7.0, 7.0, 7.0);  // stage values are not read
    for (BORDER_PURE_WATER* e : f.border) *e->state(2).left = *e->state(2).right = -1.0;
    const int32_t mode = f.cell[1]->reconstruction_kind;
    f.b.prepare_block_reconstruction();
    BORDER_PURE_WATER& e = *f.border[2];
    if (k.prepared) {
      // C's slope (4 - 1) / 4 from the current values: left state 2 + 0.75 x 1.
      EXPECT_TRUE(test::close(*e.state(2).left, 2.75, 1e-14, 0.0));
      // R's slope: mean of (4 - 2) / 2 and 0 (the edge): 0.5.
      EXPECT_TRUE(test::close(*e.state(2).right, 3.5, 1e-14, 0.0));
    } else {
      EXPECT_EQ(*e.state(2).left, -1.0) << int(k.reconstruction) << " " << k.model_code;
    }
    EXPECT_EQ(f.cell[1]->reconstruction_kind, mode);
    EXPECT_EQ(e.derivatives().kind, 1);
  }
}

}  // namespace
}  // namespace nolt
