// Cell and border operations of the block model: dry tests and the computed cells, Shields
// parameters, Froude number, circulation, rate divergence, macro levels and relation, and the
// divergence correction of the borders.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "core/tables/tabular_values.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "numerics/friction/friction_factors.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

class CellBlock : public MESH_2D_FV {
 public:
  void build_block_lists() override {}
};

constexpr double g = 9.81;

// One cell of 2 m by 1 m with its four borders (left, right, down, up); the borders along y
// are 1 m long, those along x 2 m.
struct CellFixture {
  explicit CellFixture(int8_t node_model = 21) {
    b.node_model = node_model;
    b.state_count = 4;
    b.aux_count = 4;
    b.residual_count = 3;
    b.node_work_count = 6;
    b.flux_count = 7;
    b.border_value_count = 3;
    b.reconstruction = 1;
    b.dx = 2.0;
    b.dy = 1.0;
    b.reserve_block_storage(1, 4);
    b.computed_nodes.init_list_of_nodes_2d_fv();
    c = create_block_node(b, 1);
    c->allocate_node_unknowns_2d_fv();
    c->allocate_node_work_arrays_2d_fv();
    for (int32_t k = 1; k <= 4; ++k) {
      side[k - 1] = static_cast<BORDER_PURE_WATER*>(create_block_border(b, 1, k));
      side[k - 1]->init_border_fv_2d(k <= 2 ? 'x' : 'y', b, k);
      side[k - 1]->set_border_orientation_pointers();
    }
    c->set_left_border(side[0]);
    c->set_right_border(side[1]);
    c->set_down_border(side[2]);
    c->set_up_border(side[3]);
  }
  void all_levels(double h, double qx, double qy) {
    for (int32_t slot = 1; slot <= 3; ++slot) {
      c->values()(slot, 2) = h;
      c->values()(slot, 3) = qx;
      c->values()(slot, 4) = qy;
    }
  }
  CellBlock b;
  NODE_2D_PURE_WATER* c;
  std::array<BORDER_PURE_WATER*, 4> side{};
};

// ---- dry tests ------------------------------------------------------------------------------

TEST(CellDryTests, DryCellsLeaveTheComputationWetCellsByOperation) {
  enum Op { list_wet, clear_if_dry, check_current };
  struct Case {
    Op op;
    double depth;  // current level
    bool result, to_compute, wet, listed;
  };
  const Case cases[] = {
      {list_wet, 0.5, true, true, true, true},
      {list_wet, 1e-11, false, false, false, false},
      {clear_if_dry, 0.5, false, false, false, false},  // wet: nothing changes
      {clear_if_dry, 1e-11, true, false, false, false},
      {check_current, 0.5, true, true, true, false},
      {check_current, 0.0, false, false, false, false},
  };
  for (const Case& k : cases) {
    CellFixture f;
    f.all_levels(0.3, 1.0, 2.0);
    f.c->values().previous(2) = k.depth;
    f.c->in_strip = true;
    f.c->list_position = 7;  // a stale position the dry tests must clear
    bool r = false;
    switch (k.op) {
      case list_wet:
        f.c->list_position = 0;
        r = f.c->check_dry_node_and_list_wet();
        break;
      case clear_if_dry:
        r = f.c->clear_node_if_dry();
        break;
      case check_current:
        r = f.c->check_dry_node_current();
        break;
    }
    const std::string what = std::to_string(int(k.op)) + " depth " + std::to_string(k.depth);
    EXPECT_EQ(r, k.result) << what;
    EXPECT_EQ(f.c->to_compute, k.to_compute) << what;
    EXPECT_EQ(f.c->wet, k.wet) << what;
    EXPECT_EQ(f.b.computed_nodes.count, k.listed ? 1 : 0) << what;
    const bool dry = k.depth < 1e-10;
    if (dry) {
      EXPECT_EQ(f.c->list_position, 0) << what;
      EXPECT_FALSE(f.c->in_strip) << what;
      for (int32_t slot = 1; slot <= 3; ++slot)
        for (int32_t u = 2; u <= 4; ++u) EXPECT_EQ(f.c->values()(slot, u), 0.0) << what;
    } else if (k.op == clear_if_dry) {
      EXPECT_TRUE(f.c->in_strip) << what;
      EXPECT_EQ(f.c->list_position, 7) << what;
      EXPECT_EQ(f.c->values().next(3), 1.0) << what;
    } else {
      EXPECT_FALSE(f.c->in_strip) << what;
    }
    if (k.listed) {
      EXPECT_EQ(f.c->list_position, 1);
      EXPECT_EQ(&f.b.computed_nodes.at(1), f.c);
    }
  }
}

TEST(CellDryTests, VerticalCellsAreDryBelowAMillimetre) {
  CellFixture f(25);
  f.all_levels(5e-4, 1.0, 0.0);
  EXPECT_TRUE(f.c->clear_node_if_dry());
  EXPECT_EQ(f.c->values().estimation(2), 0.0);
}

TEST(CellStatus, ResetClearsPositionsFlagsAndSpeed) {
  CellFixture f;
  f.c->list_position = 3;
  f.c->set_position_number(4);
  f.c->set_rcm_position(5);
  f.c->set_wave_speed(2.0);
  f.c->status = 9;
  f.c->to_compute = f.c->wet = f.c->locked = f.c->has_source = true;
  f.c->used = false;
  f.c->reset_node_status_pure_water();
  EXPECT_EQ(f.c->list_position, 0);
  EXPECT_EQ(f.c->position_number(), 0);
  EXPECT_EQ(f.c->rcm_position(), 0);
  EXPECT_EQ(f.c->wave_speed(), 0.0);
  EXPECT_EQ(f.c->status, 0);
  EXPECT_FALSE(f.c->to_compute || f.c->wet || f.c->locked || f.c->has_source);
  EXPECT_TRUE(f.c->used);
  EXPECT_EQ(f.c->area(), 2.0);
  EXPECT_EQ(f.c->largest_cell_size(), 2.0);
}

// ---- diagnostics ----------------------------------------------------------------------------

TEST(CellDiagnostics, CirculationAndItsValueCode) {
  CellFixture f;
  for (BORDER_PURE_WATER* s : f.side) s->tangential_state()->value = 1.5;
  EXPECT_TRUE(test::close(f.c->compute_nodal_circulation(), 0.0, 1e-14, 0.0));
  // Left and right borders 1 m long, down and up 2 m: 1 - 2 + 3 x 2 - 4 x 2.
  const std::array<double, 4> t{1.0, 2.0, 4.0, 3.0};  // left, right, down, up
  for (size_t k = 0; k < 4; ++k) f.side[k]->tangential_state()->value = t[k];
  EXPECT_TRUE(test::close(f.c->compute_nodal_circulation(), -3.0, 1e-14, 0.0));
  double value = 42.0;
  f.c->get_node_value_by_code(2, value);
  EXPECT_EQ(value, 42.0);
  f.c->get_node_value_by_code(1, value);
  EXPECT_TRUE(test::close(value, -3.0, 1e-14, 0.0));
}

TEST(CellDiagnostics, RateDivergenceIntoSourceFive) {
  CellFixture f;
  const std::array<double, 4> r{1.0, 3.0, 2.0, 6.0};  // left, right, down, up
  for (size_t k = 0; k < 4; ++k) f.side[k]->coefficients()(3) = r[k];
  f.c->compute_rate_divergence();
  EXPECT_TRUE(test::close(f.c->source()(5), (3.0 - 1.0) / 2.0 + (6.0 - 2.0) / 1.0, 1e-14, 0.0));
}

TEST(CellDiagnostics, FroudeOfTheNewLevel) {
  CellFixture f;
  f.all_levels(4.0, 0.0, 0.0);
  f.c->values().estimation(2) = 1.0;
  f.c->values().estimation(3) = 3.0;
  f.c->values().estimation(4) = 4.0;
  EXPECT_TRUE(test::close(f.c->compute_node_froude_number(), 5.0 / std::sqrt(g), 1e-14, 0.0));
}

TEST(CellShields, ColebrookLawOnlyAndTheFrictionSlope) {
  CellFixture f;
  f.all_levels(2.0, 0.0, 0.0);
  f.c->values().estimation(2) = 1.0;
  f.c->values().estimation(3) = 0.6;
  f.c->values().estimation(4) = 0.8;
  f.c->coefficients()(1) = 0.004;
  EXPECT_EQ(f.c->compute_shields_parameter(2.65, 0.002, 3), 0.0);
  // |q| 1, h 1: e = 0.001, Re = 4e6, Sf = lambda / (8 g).
  const double lambda = friction_factor_explicit(0.001, 4e6);
  const double expected = lambda / (8.0 * g) / (1.65 * 0.002);
  EXPECT_TRUE(test::close(f.c->compute_shields_parameter(2.65, 0.002, 4), expected, 0.0, 1e-13));
}

TEST(CellShields, ContinuationReachesTheLastLevelsFixedPoint) {
  CellFixture f;
  f.all_levels(0.0, 0.0, 0.0);
  f.c->values().previous(2) = 1.5;
  f.c->values().previous(3) = 3.0;
  f.c->coefficients()(1) = 0.05;
  const double s = 2.65;
  const double d = 0.01;
  const double x = f.c->compute_shields_parameter_by_continuation(s, d, 4);
  // x solves x = f0^0.25 B F(x)^0.75 with F the friction factor of roughness x.
  const double v = 2.0;
  const double h = 1.5;
  const double re = 4.0 * v * h / 1e-6;
  const double f0 = friction_factor_explicit(0.05 / (4.0 * h), re);
  const double b = v * v / (8.0 * g * (s - 1.0) * d);
  const double fx = friction_factor_explicit(x / (4.0 * h), re);
  EXPECT_GT(x, 0.0);
  EXPECT_TRUE(test::close(x, std::pow(f0, 0.25) * b * std::pow(fx, 0.75), 1e-6, 0.0));
}

TEST(CellShields, ContinuationWithAnotherLawStops) {
  CellFixture f;
  f.all_levels(1.0, 1.0, 0.0);
  EXPECT_THROW(f.c->compute_shields_parameter_by_continuation(2.65, 0.01, 3), ProcessStop);
}

// ---- macro cells ----------------------------------------------------------------------------

TEST(MacroCells, LevelCopyIgnoresTheMode) {
  for (const int32_t mode : {0, 13, 70}) {
    CellFixture f(22);
    for (int32_t u = 1; u <= 4; ++u) {
      f.c->values().next(u) = 10.0 + u;
      f.c->values().previous(u) = 20.0 + u;
      f.c->values().estimation(u) = 30.0 + u;
    }
    f.c->copy_node_levels_by_mode(mode);
    EXPECT_EQ(f.c->values().previous(1), 21.0) << mode;  // the bed stays
    for (int32_t u = 2; u <= 4; ++u) {
      EXPECT_EQ(f.c->values().previous(u), 10.0 + u) << mode;
      EXPECT_EQ(f.c->values().next(u), 0.0) << mode;
      EXPECT_EQ(f.c->values().estimation(u), 10.0 + u) << mode;
    }
  }
}

TEST(MacroCells, RelationAtTheLevelDepthGivesTheArea) {
  CellFixture f(22);
  TABULAR_VALUES relation;
  relation.init_tabular_values();
  relation.allocate_tabular_values(2, 3);
  relation.values(1, 1) = 0.0;
  relation.values(1, 2) = 0.0;
  relation.values(1, 3) = 1.0;
  relation.values(2, 1) = 1.0;
  relation.values(2, 2) = 2.0;
  relation.values(2, 3) = 2.0;
  relation.min_abscissa = 0.0;
  relation.max_abscissa = 1.0;
  MACRO_RELATION_2D record;
  record.relation = &relation;
  f.c->own_side_values().macro_relation = &record;
  f.c->own_side_values().macro_values.allocate(3);
  f.c->own_side_values().macro_values(2) = &relation.row(2);
  f.c->own_side_values().macro_values(3) = &relation.row(3);
  f.c->values().previous(2) = 0.9;
  f.c->values().estimation(2) = 0.5;
  f.c->values().next(2) = 0.1;
  f.c->evaluate_macro_node_relation(2);  // depth 0.5: values 1 and 1.5
  EXPECT_TRUE(test::close(f.c->area(), 1.0 / 1.5, 1e-14, 0.0));
  f.c->evaluate_macro_node_relation(3);  // depth 0.1: 0.2 and 1.1
  EXPECT_TRUE(test::close(f.c->area(), 0.2 / 1.1, 1e-14, 0.0));
  relation.row(3) = -1.0;
  f.c->evaluate_macro_node_relation(4);  // nothing interpolated; third not positive
  EXPECT_EQ(f.c->area(), 0.0);
  f.c->own_side_values().macro_relation = nullptr;
}

TEST(MacroCells, PlainCellsHaveNoRelation) {
  CellFixture f;
  f.c->set_area(2.0);
  f.c->evaluate_macro_node_relation(1);
  EXPECT_EQ(f.c->area(), 2.0);
}

TEST(CellShields, FrictionFactorPlaceIsTheContinuation) {
  CellFixture f;
  f.all_levels(1.5, 3.0, 0.0);
  f.c->coefficients()(1) = 0.05;
  NODE_2D_FV& base = *f.c;
  EXPECT_EQ(base.get_node_friction_factor_default(2.65, 0.01, 4),
            f.c->compute_shields_parameter_by_continuation(2.65, 0.01, 4));
  EXPECT_GT(base.get_node_friction_factor_default(2.65, 0.01, 4), 0.0);
}

// ---- divergence correction --------------------------------------------------------------------

// A border of a type code between cells L (rcm 1) and R (rcm 2) along x (distance 2).
struct ImplicitFixture {
  explicit ImplicitFixture(int32_t type_code) {
    b.node_model = 21;
    b.state_count = 4;
    b.aux_count = 4;
    b.residual_count = 3;
    b.node_work_count = 6;
    b.flux_count = 7;
    b.border_value_count = 3;
    b.reconstruction = 1;
    b.dx = 2.0;
    b.dy = 1.0;
    b.reserve_block_storage(2, 1);
    l = create_block_node(b, 1);
    r = create_block_node(b, 2);
    for (NODE_2D_PURE_WATER* c : {l, r}) {
      c->allocate_node_unknowns_2d_fv();
      c->allocate_node_work_arrays_2d_fv();
    }
    l->set_rcm_position(1);
    r->set_rcm_position(2);
    border = static_cast<BORDER_PURE_WATER*>(create_block_border(b, type_code, 1));
    border->init_border_fv_2d('x', b, 1);
    border->set_first_node(l);  // the cells as given, no linking by kind
    border->set_second_node(r);
    border->set_border_orientation_pointers();
    border->allocate_border_bc_values();
    border->normal_state()->value = 1.0;
    border->coefficients()(2) = -7.0;
    border->coefficients()(3) = 0.5;
    v.allocate(2);
  }
  double q() const { return border->normal_state()->value; }
  CellBlock b;
  NODE_2D_PURE_WATER* l;
  NODE_2D_PURE_WATER* r;
  BORDER_PURE_WATER* border;
  Array1<double> v;
};

TEST(BorderLinksByKind, InnerBorderTakesBothCellsAndTheirValues) {
  ImplicitFixture f(1);
  f.border->link_border_to_nodes(f.l, f.r);
  EXPECT_EQ(f.border->first_node(), f.l);
  EXPECT_EQ(f.border->second_node(), f.r);
  EXPECT_EQ(f.l->right_border(), f.border);
  EXPECT_EQ(f.r->left_border(), f.border);
  EXPECT_EQ(f.border->state(2).left, &f.l->values().estimation(2));
  EXPECT_EQ(f.border->state(2).right, &f.r->values().estimation(2));
  // An outer border with one cell computes that side only.
  ImplicitFixture o(6);
  o.border->link_border_to_nodes(o.l, nullptr);
  EXPECT_EQ(o.border->inner_node, 1);
  EXPECT_EQ(o.l->right_border(), o.border);
}

TEST(BorderImplicit, CorrectionByClassAndCode) {
  // dt 0.1, v(L) 2, v(R) 6: G = 2. Imposed level 5, imposed discharge 0.25.
  struct Case {
    int32_t type_code;
    uint8_t type_of_bc;
    int8_t inner_node;
    int8_t code;
    double q, c2;  // discharge and coefficient 2 after the call
  };
  const std::vector<Case> cases = {
      {1, 0, 0, 1, 1.0 + 0.1 * (0.5 - 2.0), 1.0 + 0.1 * (0.5 - 2.0)},
      {1, 0, 0, 2, 1.0 - 0.1 * 2.0, -7.0},
      {1, 0, 0, 0, 1.0, -7.0},
      {1, 0, 0, 4, 1.0, -7.0},
      {3, 0, 0, 2, 0.8, -7.0},    // free border: plain correction
      {41, 0, 0, 1, 0.85, 0.85},  // impervious macro border: plain correction
      {4, 0, 0, 1, 0.0, 0.0},
      {4, 0, 0, 2, 0.0, -7.0},
      {5, 0, 0, 1, 0.0, 0.0},
      {5, 0, 0, 2, 0.0, -7.0},
      // Outer, level on the second cell's side: Gb = (5 - 2) / 2; on the first's: (6 - 5) / 2.
      {6, 1, 1, 1, 1.0 + 0.1 * (0.5 - 1.5), 1.0 + 0.1 * (0.5 - 1.5)},
      {6, 1, 1, 2, 1.0 - 0.1 * 1.5, -7.0},
      {6, 1, 2, 2, 1.0 - 0.1 * 0.5, -7.0},
      {6, 3, 1, 1, 0.25, 0.25},
      {6, 3, 1, 2, 0.25, -7.0},
      {6, 99, 1, 1, 0.0, 0.0},
      {6, 99, 1, 2, 0.0, -7.0},
      {6, 2, 1, 1, 1.0, 1.0},
      {6, 2, 1, 2, 1.0, -7.0},
  };
  for (const Case& c : cases) {
    ImplicitFixture f(c.type_code);
    f.v(1) = 2.0;
    f.v(2) = 6.0;
    f.border->type_of_bc = c.type_of_bc;
    f.border->inner_node = c.inner_node;
    f.border->bc_values()(1) = 5.0;
    f.border->bc_values()(2) = 0.25;
    f.border->update_border_by_implicit_code(c.code, 0.1, f.v);
    const std::string what = std::to_string(c.type_code) + "/" + std::to_string(c.type_of_bc) +
                             "/" + std::to_string(c.inner_node) + " code " + std::to_string(c.code);
    EXPECT_TRUE(test::close(f.q(), c.q, 1e-14, 0.0)) << what;
    EXPECT_TRUE(test::close(f.border->coefficients()(2), c.c2, 1e-14, 0.0)) << what;
  }
}

TEST(BorderImplicit, OuterLevelOnTheSecondSideNeverReadsTheSecondCell) {
  ImplicitFixture f(6);
  f.border->type_of_bc = 1;
  f.border->inner_node = 1;
  f.border->bc_values()(1) = 4.0;
  f.border->coefficients()(3) = 0.0;
  f.r->set_rcm_position(0);  // no row of its own: reading it would leave the vector
  f.v(1) = 2.0;
  f.border->update_border_by_implicit_code(2, 1.0, f.v);
  EXPECT_TRUE(test::close(f.q(), 1.0 - (4.0 - 2.0) / 2.0, 1e-14, 0.0));
}

TEST(BorderImplicit, RatesAveragedAlongTheNormal) {
  for (const char direction : {'x', 'y'}) {
    ImplicitFixture f(1);
    f.border->init_border_fv_2d(direction, f.b, 1);
    f.border->set_border_orientation_pointers();
    f.border->normal_state()->value = 1.0;
    f.l->rhs()(2) = 1.0;
    f.r->rhs()(2) = 3.0;
    f.l->rhs()(3) = 10.0;
    f.r->rhs()(3) = 30.0;
    f.border->update_border_by_implicit_code(3, 0.1, f.v);
    EXPECT_EQ(f.border->coefficients()(3), direction == 'x' ? 2.0 : 20.0) << direction;
    EXPECT_EQ(f.border->normal_state()->value, 1.0);
  }
}

}  // namespace
}  // namespace nolt
