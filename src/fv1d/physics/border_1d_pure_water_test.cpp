#include "fv1d/physics/border_1d_pure_water.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "fv1d/network/network_test_support.hpp"
#include "fv1d/physics/node_1d_pure_water.hpp"

namespace nolt {
namespace {

// Two rectangular nodes 2 m wide (left: bed 10, area 4; right: bed 9, area 6) and a border of
// the class under test whose states and section states see their current values.
struct Pair {
  Pair() {
    network.time_step = 1.0;
    NODE_1D_PURE_WATER* nodes[2] = {&left, &right};
    for (NODE_1D_PURE_WATER* n : nodes) {
      n->owner = &network;
      n->allocate_node_unknowns_1d();
      n->allocate_node_section_storage(network.section_value_count, 0, 0);
      n->link_node_derivative_storage_1d();
      n->allocate_node_work_arrays_1d();
      *n->section_values(4) = 2.0;
      n->length = 10.0;
    }
    set(left, 10.0, 4.0, 0.0);
    set(right, 9.0, 6.0, 0.0);
  }
  static void set(NODE_1D_PURE_WATER& n, double bed, double area, double q) {
    n.unknowns(1) = {0.0, bed, bed};
    n.unknowns(2) = {0.0, area, area};
    n.unknowns(3) = {0.0, q, q};
    n.update_section_geometry_1d(2);
  }
  template <class B>
  std::unique_ptr<B> border(NODE_1D_PURE_WATER& a, NODE_1D_PURE_WATER& b) {
    auto x = std::make_unique<B>();
    x->owner = &network;
    x->first_node = &a;
    x->second_node = &b;
    x->states.allocate(3);
    x->section_states.allocate(4);
    x->work_values.allocate(5);
    x->work_values.fill(-7.0);
    x->extra_values.allocate(2);
    x->rating_coefficients.allocate(3);
    for (int k = 1; k <= 3; ++k) {
      x->states(k).left = &a.unknowns(k).current_value;
      x->states(k).right = &b.unknowns(k).current_value;
    }
    x->link_border_section_views_1d();
    return x;
  }
  test::TestNetwork network;
  NODE_1D_PURE_WATER left, right;
};

// The side choice of the time loop's code 4. Where both sides flow at Froude numbers below
// 0.1 the slow-flow damping of one stage changes the chosen area (and the level with it):
// -2 (1 - Fr / 0.1) (Q_r - Q_l) / (2 sqrt(g A / B)), A and B the sides' mean area and width,
// Fr the larger side's (worked out by hand: Fr 0.0564 left for (-1, 1), 0.0307 right for
// (0, -1)).
TEST(BorderFluxes1d, UpwindSidesAndFluxesOfAPureWaterBorder) {
  struct Case { double ql, qr; int8_t side; double q, area, bed, momentum_area, area_change = 0.0; };
  const Case cases[] = {
      {2.0, 3.0, 1, 2.0, 6.0, 9.0, 4.0},      // left upwind: the downwind area and bed
      {-2.0, -3.0, 2, -3.0, 4.0, 10.0, 6.0},  // right upwind
      {2.0, -2.0, 3, 0.0, 5.0, 9.5, 5.0},     // converging of zero sum: means
      {3.0, -2.0, 1, 3.0, 6.0, 9.0, 4.0},     // converging, left stronger
      {-1.0, 1.0, 4, 0.0, 5.0, 9.5, 5.0, -0.17591740949162213},  // diverging: means, damped
      {1e-160, 0.0, 5, 5e-161, 5.0, 9.5, 5.0},  // below 1e-154: no flow
      {1e-150, 0.0, 1, 1e-150, 6.0, 9.0, 4.0},
      {0.0, -1.0, 2, -1.0, 4.0, 10.0, 6.0, 0.1398907505459854},
  };
  for (const Case& c : cases) {
    Pair p;
    Pair::set(p.left, 10.0, 4.0, c.ql);
    Pair::set(p.right, 9.0, 6.0, c.qr);
    auto b = p.border<BORDER_1D_PURE_WATER>(p.left, p.right);
    b->compute_border_flux_1d(4, false);
    b->compute_border_flux_components_1d(4);
    const double area = c.area + c.area_change;
    EXPECT_EQ(b->flow_direction, c.side) << c.ql << " " << c.qr;
    EXPECT_DOUBLE_EQ(b->work_values(1), c.q);
    EXPECT_DOUBLE_EQ(b->work_values(2), c.q * c.q / c.momentum_area);
    EXPECT_DOUBLE_EQ(b->work_values(3), area) << c.ql;
    EXPECT_DOUBLE_EQ(b->work_values(4), area * area);
    EXPECT_DOUBLE_EQ(b->work_values(5), c.bed + area / 2.0) << c.ql;
    EXPECT_DOUBLE_EQ(b->momentum_area, c.momentum_area);
  }
  // No flow beside a dry node: no discharge; a dry mean gives a momentum area of 1.
  Pair p;
  Pair::set(p.left, 10.0, 0.0, 0.0);
  Pair::set(p.right, 9.0, 0.0, 0.0);
  auto b = p.border<BORDER_1D_PURE_WATER>(p.left, p.right);
  b->prepare_border_states_by_code_1d(4, false);
  b->compute_border_flux_by_code_1d(4);
  EXPECT_EQ(b->flow_direction, 5);
  EXPECT_EQ(b->momentum_area, 1.0);
  EXPECT_EQ(b->work_values(1), 0.0);
  EXPECT_EQ(b->work_values(2), 0.0);
}

TEST(BorderFluxes1d, CodesChooseTheComponents) {
  Pair p;
  Pair::set(p.left, 10.0, 4.0, 2.0);
  Pair::set(p.right, 9.0, 6.0, 3.0);
  auto b = p.border<BORDER_1D_PURE_WATER>(p.left, p.right);
  b->prepare_border_states_by_code_1d(3, false);
  b->compute_border_flux_by_code_1d(5);
  EXPECT_EQ(b->work_values(1), 2.0);
  EXPECT_EQ(b->work_values(2), -7.0);
  b->work_values(1) = -7.0;
  for (int8_t code : {3, 6}) {
    b->work_values.fill(-7.0);
    b->compute_border_flux_by_code_1d(code);
    EXPECT_EQ(b->work_values(1), -7.0);
    EXPECT_EQ(b->work_values(3), 6.0);
  }
  // Other codes prepare and compute nothing.
  b->work_values.fill(-7.0);
  b->flow_direction = 0;
  b->prepare_border_states_by_code_1d(6, false);
  b->compute_border_flux_by_code_1d(2);
  EXPECT_EQ(b->flow_direction, 0);
  EXPECT_EQ(b->work_values(3), -7.0);
}

// The slow-flow damping of the chosen area, by the border's code, the stage count and the
// sides' state (left: area 4, width 2; right: area 6): the area loses s (1 - Fr / 0.1)
// (Q_r - Q_l) / (2 sqrt(g A / B)), s 2 with one stage and 1 with more, Fr the larger side's
// Froude number (0.0282 for Q 0.5 on the left, 0.0564 for Q 1), worked out by hand. Nothing
// at rest, at Froude 0.1 and above (Q 2: 0.113), beside a dry node, or under the
// steady-state code 3.
TEST(BorderFluxes1d, SlowFlowDampsTheChosenArea) {
  struct Case { double ql, qr, right_area; int8_t code; int32_t stages; double area, change; };
  const Case cases[] = {
      {0.5, 0.0, 6.0, 4, 1, 6.0, 0.07247155392106798},
      {0.5, 0.0, 6.0, 4, 2, 6.0, 0.03623577696053399},
      {0.5, 0.0, 6.0, 4, 3, 6.0, 0.03623577696053399},
      {1.0, 0.0, 6.0, 4, 2, 6.0, 0.04397935237290553},
      {0.0, 0.0, 6.0, 4, 1, 5.0, 0.0},
      {2.0, 0.0, 6.0, 4, 1, 6.0, 0.0},
      {0.5, 0.0, 0.0, 4, 1, 0.0, 0.0},
      {0.5, 0.0, 6.0, 3, 1, 6.0, 0.0},
  };
  for (const Case& c : cases) {
    Pair p;
    p.network.rk_stage_count = c.stages;
    Pair::set(p.left, 10.0, 4.0, c.ql);
    Pair::set(p.right, 9.0, c.right_area, c.qr);
    auto b = p.border<BORDER_1D_PURE_WATER>(p.left, p.right);
    b->prepare_border_states_by_code_1d(c.code, false);
    b->compute_border_flux_by_code_1d(4);
    const double area = c.area + c.change;
    EXPECT_DOUBLE_EQ(b->states(2).value, area) << c.ql << " " << c.right_area << " " << int(c.code) << " " << c.stages;
    EXPECT_DOUBLE_EQ(b->section_states(1).value, area) << c.ql;
    EXPECT_DOUBLE_EQ(b->section_states(2).value, area / 2.0) << c.ql;
    // The discharge, and so the mass flux, is never changed.
    EXPECT_EQ(b->work_values(1), c.ql == 0.0 ? 0.0 : c.ql) << c.ql;
  }
}

TEST(BorderFluxes1d, WallAndFreeBordersCarryNoMass) {
  Pair p;
  Pair::set(p.left, 10.0, 4.0, 2.0);
  Pair::set(p.right, 9.0, 6.0, 3.0);
  auto wall = p.border<BORDER_1D_IMPERVIOUS_INNER_BC_PURE_WATER>(p.left, p.right);
  wall->prepare_border_states_by_code_1d(4, false);
  wall->compute_border_flux_by_code_1d(4);
  EXPECT_EQ(wall->flow_direction, -1);
  EXPECT_EQ(wall->work_values(1), 0.0);
  EXPECT_EQ(wall->work_values(2), 0.0);
  EXPECT_EQ(wall->work_values(3), 4.0);
  EXPECT_EQ(wall->work_values(4), 16.0);
  // The level of the wall is that of the node it closes, whatever the section values it
  // holds from the border it replaced: the left node (bed 10, 2 m deep), also when its
  // section views still see the dry neighbour of that border, as after a change of type.
  for (NODE_1D_PURE_WATER* closed : {&p.left, &p.right}) {
    auto w = p.border<BORDER_1D_IMPERVIOUS_INNER_BC_PURE_WATER>(p.left, p.right);
    w->first_node = w->second_node = closed;
    for (int k = 1; k <= 3; ++k) w->states(k).left = w->states(k).right = &closed->unknowns(k).current_value;
    for (int k = 1; k <= 4; ++k) w->section_states(k).value = -5.0;
    w->top_width = -5.0;
    w->prepare_border_states_by_code_1d(4, false);
    w->compute_border_flux_by_code_1d(4);
    const double depth = *closed->section_values(2);
    EXPECT_EQ(w->work_values(5), closed->unknowns(1).current_value + depth);
    EXPECT_EQ(w->section_states(1).value, closed->unknowns(2).current_value);
    EXPECT_EQ(w->section_states(2).value, depth);
    EXPECT_EQ(w->section_states(3).value, *closed->section_values(3));
    EXPECT_EQ(w->top_width, 2.0);
  }

  struct Case { int8_t mode; double ql, qr; int8_t side; double area; };
  const Case cases[] = {
      {1, 2.0, -3.0, 1, 6.0}, {1, -2.0, 3.0, 2, 4.0}, {1, 0.0, 3.0, 3, 5.0},
      {2, 2.0, -3.0, 2, 4.0}, {2, -2.0, 3.0, 1, 6.0}, {2, 2.0, 0.0, 3, 5.0},
      {0, 2.0, -3.0, 2, 4.0}, {0, -2.0, 3.0, 1, 6.0}, {0, 2.0, -2.0, 3, 5.0},
  };
  for (const Case& c : cases) {
    Pair q;
    Pair::set(q.left, 10.0, 4.0, c.ql);
    Pair::set(q.right, 9.0, 6.0, c.qr);
    auto free = q.border<BORDER_1D_FREE_BC_PURE_WATER>(q.left, q.right);
    free->free_mode = c.mode;
    free->prepare_border_states_by_code_1d(4, false);
    free->compute_border_flux_by_code_1d(4);
    EXPECT_EQ(free->flow_direction, c.side) << int(c.mode) << " " << c.ql;
    EXPECT_EQ(free->work_values(1), 0.0);
    EXPECT_EQ(free->work_values(2), 0.0);
    EXPECT_DOUBLE_EQ(free->work_values(3), c.area);
  }
}

// An outer border at the downstream (right) end of the left node, or at its upstream end.
std::unique_ptr<BORDER_1D_OUTER_BC_PURE_WATER> outer(Pair& p, bool downstream, int8_t kind) {
  auto b = p.border<BORDER_1D_OUTER_BC_PURE_WATER>(p.left, p.left);
  b->control_code = kind;
  b->list_position = 4;
  static BORDER_FV_1D other;
  other.list_position = 9;
  p.left.second_border = downstream ? static_cast<BORDER_FV_1D*>(b.get()) : &other;
  p.left.first_border = downstream ? &other : static_cast<BORDER_FV_1D*>(b.get());
  return b;
}

TEST(BorderFluxes1d, OuterBordersImposeTheirLaws) {
  struct Case { int8_t kind; bool downstream; double q; double depth, discharge, momentum_area; };
  // The left node: bed 10, area 4, depth 2; extra_values 1.5 and 0.7.
  const Case cases[] = {
      {1, true, 2.0, 1.5, 2.0, 4.0},    // outflow: the depth imposed
      {1, true, 0.0, 2.0, 0.0, 1.0},    // no outflow: closed
      {1, false, -2.0, 1.5, -2.0, 4.0}, // upstream end, flow leaving upstream
      {1, false, 2.0, 2.0, 0.0, 1.0},
      {2, true, 2.0, 1.5 - 10.0, 2.0, 4.0},
      {3, true, -2.0, 2.0, 0.7, 4.0},   // the discharge imposed whatever the direction
      {5, true, -2.0, 2.0, -2.0, 4.0},
      {99, true, 2.0, 2.0, 0.0, 1.0},
      {100, true, 2.0, 2.0, 2.0, 0.0},
  };
  for (const Case& c : cases) {
    Pair p;
    Pair::set(p.left, 10.0, 4.0, c.q);
    auto b = outer(p, c.downstream, c.kind);
    b->extra_values(1) = c.kind == 2 ? 11.5 : 1.5;
    b->extra_values(2) = 0.7;
    b->momentum_area = 0.0;
    b->prepare_border_states_by_code_1d(4, false);
    const double expected_depth = c.kind == 2 ? 1.5 : c.depth;
    EXPECT_DOUBLE_EQ(b->section_states(2).value, expected_depth) << int(c.kind) << " " << c.q;
    EXPECT_DOUBLE_EQ(b->states(3).value, c.discharge) << int(c.kind);
    EXPECT_DOUBLE_EQ(b->momentum_area, c.momentum_area) << int(c.kind);
  }
}

// The rating law h0 + (|Q| / a)^(1/b) with a = 2, h0 = 0.5 and b = 2 or 1.5, by the discharge
// at the step's start (the outflow test) and the stage's (the law): water leaves a downstream
// end with a positive discharge and an upstream end with a negative one, and a stage may turn
// the flow the step started with; flowing in, the end is closed.
TEST(BorderFluxes1d, RatingLawTakesTheDischargesMagnitude) {
  struct Case { bool downstream; double q_start, q; double b, depth, discharge; };
  const double root = 0.5 + std::pow(4.0, 1.0 / 1.5);
  const Case cases[] = {
      {true, 8.0, 8.0, 2.0, 2.5, 8.0},      // 0.5 + (8 / 2)^(1/2)
      {true, 8.0, 8.0, 1.5, root, 8.0},
      {false, -8.0, -8.0, 2.0, 2.5, -8.0},  // leaving upstream
      {false, -8.0, -8.0, 1.5, root, -8.0},
      {true, 8.0, -8.0, 1.5, root, -8.0},   // the stage turned the flow back
      {false, -8.0, 8.0, 1.5, root, 8.0},
      {true, -8.0, -8.0, 1.5, 2.0, 0.0},    // flowing in: closed, the node's depth
      {false, 8.0, 8.0, 1.5, 2.0, 0.0},
      {true, 8.0, 0.0, 1.5, 0.5, 0.0},      // no discharge at the stage: the depth h0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.downstream << " " << c.q_start << " " << c.q << " " << c.b);
    Pair p;
    Pair::set(p.left, 10.0, 4.0, c.q);
    p.left.unknowns(3).start_value = c.q_start;
    auto b = outer(p, c.downstream, 51);
    b->rating_coefficients(1) = 2.0;
    b->rating_coefficients(2) = 0.5;
    b->rating_coefficients(3) = c.b;
    b->prepare_border_states_by_code_1d(4, false);
    b->compute_border_flux_by_code_1d(4);
    EXPECT_TRUE(std::isfinite(b->extra_values(1)));
    EXPECT_DOUBLE_EQ(b->section_states(2).value, c.depth);
    EXPECT_DOUBLE_EQ(b->states(2).value, 2.0 * c.depth);
    EXPECT_EQ(b->work_values(1), c.discharge);
    for (int k = 1; k <= 5; ++k) EXPECT_TRUE(std::isfinite(b->work_values(k))) << k;
  }
}

TEST(BorderFluxes1d, SeriesIsReadAtTheStageTime) {
  Pair p;
  Pair::set(p.left, 10.0, 4.0, 1.0);
  auto b = outer(p, true, 1);
  b->evolution_series = std::make_unique<TABULAR_VALUES>();
  b->evolution_series->init_tabular_values();
  b->evolution_series->allocate_tabular_values(2, 2);
  b->evolution_series->values(1, 1) = 0.0;
  b->evolution_series->values(1, 2) = 1.0;
  b->evolution_series->values(2, 1) = 10.0;
  b->evolution_series->values(2, 2) = 3.0;
  b->evolution_series->sort_tabular_values();
  p.network.current_time = 2.0;
  p.network.time_step = 1.0;
  p.network.rk_stage = 1;
  b->prepare_border_states_by_code_1d(4, false);
  EXPECT_DOUBLE_EQ(b->extra_values(1), 1.4);
  p.network.rk_stage = 2;
  b->prepare_border_states_by_code_1d(4, false);
  EXPECT_DOUBLE_EQ(b->extra_values(1), 1.6);
}

// A series of one record (a constant level written as one line) is held at every stage time,
// before and after its record: the lookup has no interval there and left the value 0.
TEST(BorderFluxes1d, SeriesOfOneRecordHoldsItsValue) {
  for (const double time : {0.0, 5.0, 500.0}) {
    SCOPED_TRACE(time);
    Pair p;
    Pair::set(p.left, 10.0, 4.0, 1.0);
    auto b = outer(p, true, 1);
    b->evolution_series = std::make_unique<TABULAR_VALUES>();
    b->evolution_series->init_tabular_values();
    b->evolution_series->allocate_tabular_values(1, 2);
    b->evolution_series->values(1, 1) = 5.0;
    b->evolution_series->values(1, 2) = 2.5;
    b->evolution_series->sort_tabular_values();
    p.network.current_time = time;
    p.network.time_step = 1.0;
    for (const int8_t stage : {int8_t{1}, int8_t{2}}) {
      p.network.rk_stage = stage;
      b->prepare_border_states_by_code_1d(4, false);
      EXPECT_EQ(b->extra_values(1), 2.5) << int{stage};
    }
  }
}

TEST(BorderFluxes1d, FroudeSolveReachesTheTarget) {
  Pair p;
  Pair::set(p.left, 10.0, 4.0, 8.0);
  auto b = outer(p, true, 4);
  b->extra_values(1) = 0.5;
  b->prepare_border_states_by_code_1d(4, false);
  const double expected = std::cbrt(64.0 * 2.0 / (9.81 * 0.25));
  EXPECT_NEAR(b->states(2).value / expected, 1.0, 1e-6);
  EXPECT_DOUBLE_EQ(b->momentum_area, b->states(2).value);
  // From a tiny start the iterate halves instead of crossing zero.
  b->states(2).value = 1e-3;
  b->extra_values(1) = 1e-3;
  b->solve_border_section_value_1d(0.5);
  EXPECT_GT(b->states(2).value, 0.0);
  EXPECT_NEAR(b->states(2).value / expected, 1.0, 1e-6);
  // A stage that stopped the outflow the step started with: no area has a Froude number
  // above 0, and the border keeps its node's area and depth.
  Pair still;
  Pair::set(still.left, 10.0, 4.0, 0.0);
  still.left.unknowns(3).start_value = 8.0;
  auto s = outer(still, true, 4);
  s->extra_values(1) = 0.5;
  s->prepare_border_states_by_code_1d(4, false);
  s->compute_border_flux_by_code_1d(4);
  EXPECT_EQ(s->states(2).value, 4.0);
  EXPECT_DOUBLE_EQ(s->section_states(2).value, 2.0);
  for (int k = 1; k <= 5; ++k) EXPECT_TRUE(std::isfinite(s->work_values(k))) << k;
}

TEST(BorderFluxes1d, OutflowLimiting) {
  Pair p;
  Pair::set(p.left, 10.0, 4.0, -3.0);
  Pair::set(p.right, 9.0, 6.0, -3.0);
  auto b = p.border<BORDER_1D_PURE_WATER>(p.left, p.right);
  b->states(3).value = -3.0;
  EXPECT_FALSE(b->limit_border_outflow_by_code_1d(4, 0.5, 1.0));
  EXPECT_EQ(b->states(3).value, -3.0);
  EXPECT_FALSE(b->limit_border_outflow_by_code_1d(3, 0.5, -1.0));
  EXPECT_TRUE(b->limit_border_outflow_by_code_1d(5, 0.5, -1.0));
  EXPECT_EQ(b->states(3).value, -1.5);
  EXPECT_EQ(b->work_values(1), -1.5);
  // An imposed Froude number follows the scaled discharge; the outer border answers false.
  auto o = outer(p, true, 4);
  o->states(3).value = 4.0;
  o->momentum_area = 2.0;
  o->extra_values(1) = 0.5;
  EXPECT_FALSE(o->limit_border_outflow_by_code_1d(4, 0.5, 1.0));
  EXPECT_EQ(o->work_values(1), 2.0);
  EXPECT_DOUBLE_EQ(o->states(2).value, 4.0 / 9.81);
}

TEST(BorderFluxes1d, WettingTestAgainstTheNeighbourBed) {
  Pair p;
  Pair::set(p.left, 10.0, 1.0, 0.0);  // depth 0.5
  BORDER_1D_PURE_WATER b;
  for (const auto& [bed, wets] : {std::pair{10.4, true}, std::pair{10.5, false}}) {
    Pair::set(p.right, bed, 0.0, 0.0);
    EXPECT_EQ(b.can_node_wet_neighbour_1d(p.left, p.right), wets) << bed;
  }
}

// The variants' operations under their own names do what their position's shared operation
// does in that variant: the same side, components, states, list positions and result on two
// like borders of two like pairs (left: Q 2, right: Q -3).
TEST(BorderFluxes1d, VariantOperationsUnderTheirOwnNames) {
  using Border = BORDER_1D_PURE_WATER;
  using Make = std::unique_ptr<Border> (*)(Pair&, std::unique_ptr<Border>& source);
  using Call = bool (*)(Border&);
  const Make free = [](Pair& p, std::unique_ptr<Border>&) -> std::unique_ptr<Border> {
    auto b = p.border<BORDER_1D_FREE_BC_PURE_WATER>(p.left, p.right);
    b->free_mode = 2;
    return b;
  };
  const Make wall = [](Pair& p, std::unique_ptr<Border>&) -> std::unique_ptr<Border> {
    return p.border<BORDER_1D_IMPERVIOUS_INNER_BC_PURE_WATER>(p.left, p.right);
  };
  const Make complex = [](Pair& p, std::unique_ptr<Border>& source) {
    source = p.border<BORDER_1D_PURE_WATER>(p.left, p.right);
    std::unique_ptr<Border> b;
    create_border_by_type_code_1d(5, b);
    b->duplicate_border_1d(*source);
    return b;
  };
  const Make outer_froude = [](Pair& p, std::unique_ptr<Border>&) -> std::unique_ptr<Border> {
    auto b = outer(p, true, 4);
    b->momentum_area = 2.0;
    b->extra_values(1) = 0.5;
    return b;
  };
  struct Case {
    const char* name;
    Make make;
    Call named, shared;
  };
  const Case cases[] = {
      {"get_free_border_upwind_side_1d", free,
       [](Border& b) {
         dynamic_cast<BORDER_1D_FREE_BC_PURE_WATER&>(b).get_free_border_upwind_side_1d();
         return false;
       },
       [](Border& b) { b.get_border_flow_direction_1d(); return false; }},
      {"set_free_border_mass_flux_zero_1d", free,
       [](Border& b) {
         dynamic_cast<BORDER_1D_FREE_BC_PURE_WATER&>(b).set_free_border_mass_flux_zero_1d();
         return false;
       },
       [](Border& b) { b.copy_border_mass_flux_1d(); return false; }},
      {"compute_free_border_flux_1d", free,
       [](Border& b) {
         dynamic_cast<BORDER_1D_FREE_BC_PURE_WATER&>(b).compute_free_border_flux_1d();
         return false;
       },
       [](Border& b) { b.compute_border_flux_1d(); return false; }},
      {"clear_border_upwind_side_1d", wall,
       [](Border& b) {
         dynamic_cast<BORDER_1D_IMPERVIOUS_INNER_BC_PURE_WATER&>(b).clear_border_upwind_side_1d();
         return false;
       },
       [](Border& b) { b.get_border_flow_direction_1d(); return false; }},
      {"copy_complex_border_mass_flux_1d", complex,
       [](Border& b) {
         dynamic_cast<BORDER_1D_COMPLEX_BC_PURE_WATER&>(b).copy_complex_border_mass_flux_1d();
         return false;
       },
       [](Border& b) { b.copy_border_mass_flux_1d(); return false; }},
      {"compute_complex_border_flux_1d", complex,
       [](Border& b) {
         dynamic_cast<BORDER_1D_COMPLEX_BC_PURE_WATER&>(b).compute_complex_border_flux_1d();
         return false;
       },
       [](Border& b) { b.compute_border_flux_1d(); return false; }},
      {"set_complex_border_list_index_1d", complex,
       [](Border& b) {
         dynamic_cast<BORDER_1D_COMPLEX_BC_PURE_WATER&>(b).set_complex_border_list_index_1d(7);
         return false;
       },
       [](Border& b) { b.set_border_list_index_1d(7); return false; }},
      {"limit_outer_border_mass_outflow_1d", outer_froude,
       [](Border& b) {
         return dynamic_cast<BORDER_1D_OUTER_BC_PURE_WATER&>(b)
             .limit_outer_border_mass_outflow_1d(0.5, 1.0);
       },
       [](Border& b) { return b.limit_border_mass_outflow_1d(0.5, 1.0); }},
  };
  // What a call leaves to be seen: its result, the side, the components and states, the list
  // positions (the components' and the source's too).
  const auto seen = [](Border& b, const Border& source, bool result) {
    std::vector<double> v = {double(result), double(b.flow_direction),
                             double(b.list_position), double(source.list_position)};
    const auto add = [&v](const Border& x) {
      for (int k = 1; k <= 5; ++k) v.push_back(x.work_values(k));
      for (int k = 1; k <= 3; ++k) v.push_back(x.states(k).value);
    };
    add(b);
    if (auto* c = dynamic_cast<BORDER_1D_COMPLEX_BC_PURE_WATER*>(&b)) {
      for (const Border* k : {c->first_component.get(), c->second_component.get()}) {
        add(*k);
        v.push_back(k->list_position);
      }
    }
    return v;
  };
  for (const Case& c : cases) {
    std::vector<double> outcome[2];
    for (int i = 0; i < 2; ++i) {
      Pair p;
      Pair::set(p.left, 10.0, 4.0, 2.0);
      Pair::set(p.right, 9.0, 6.0, -3.0);
      std::unique_ptr<Border> source = std::make_unique<Border>();
      std::unique_ptr<Border> b = c.make(p, source);
      b->prepare_border_states_by_code_1d(4, false);
      b->states(3).value = 4.0;
      b->flow_direction = int8_t{0};
      b->work_values.fill(-7.0);
      const bool result = i == 0 ? c.named(*b) : c.shared(*b);
      outcome[i] = seen(*b, *source, result);
    }
    EXPECT_EQ(outcome[0], outcome[1]) << c.name;
  }
}

// The border's states see its nodes' current values with the constant reconstruction, and
// cells of its own (the reconstructed values) with the linear one. A method the parameter file
// names beyond these two still gets the node values: unbound states would be read by the first
// flux.
TEST(BorderFluxes1d, StatesLinkToTheNodesOrToCellsOfTheirOwn) {
  for (const int32_t method : {1, 2, 0, 3}) {
    SCOPED_TRACE(method);
    Pair p;
    p.network.reconstruction = method;
    auto b = p.border<BORDER_1D_PURE_WATER>(p.left, p.right);
    for (int k = 1; k <= 3; ++k) b->states(k).left = b->states(k).right = nullptr;
    b->link_border_to_node_unknowns_1d();
    for (int k = 1; k <= 3; ++k) {
      ASSERT_NE(b->states(k).left, nullptr);
      ASSERT_NE(b->states(k).right, nullptr);
      if (method == 2) {
        EXPECT_NE(b->states(k).left, b->states(k).right);
        EXPECT_NE(b->states(k).left, &p.left.unknowns(k).current_value);
        EXPECT_NE(b->states(k).right, &p.right.unknowns(k).current_value);
        EXPECT_EQ(*b->states(k).left, 0.0);
      } else {
        EXPECT_EQ(b->states(k).left, &p.left.unknowns(k).current_value);
        EXPECT_EQ(b->states(k).right, &p.right.unknowns(k).current_value);
      }
    }
    if (method == 2) {
      // Linked again, the border keeps the cells it made and their values.
      *b->states(2).left = 4.5;
      b->link_border_to_node_unknowns_1d();
      EXPECT_EQ(*b->states(2).left, 4.5);
    }
  }
}

}  // namespace
}  // namespace nolt
