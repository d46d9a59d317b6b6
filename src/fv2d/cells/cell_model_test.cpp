#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <typeinfo>
#include <vector>

#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

class CellBlock : public MESH_2D_FV {
 public:
  void build_block_lists() override {}
};

// A block of `cells` pure-water cells with 4 unknowns, the coefficients, rates and sources
// of the pure-water model, cells of 2 m by 1 m.
struct BlockFixture {
  explicit BlockFixture(int32_t cells, int32_t borders = 0, int8_t unknowns = 4) {
    b.node_model = 21;
    b.state_count = unknowns;
    b.aux_count = 3;
    b.residual_count = 3;
    b.node_work_count = 6;
    b.flux_count = 6;
    b.border_value_count = 1;
    b.derivative_count = 4;
    b.reconstruction = 1;
    b.dx = 2.0;
    b.dy = 1.0;
    b.reserve_block_storage(cells, borders);
  }
  NODE_2D_PURE_WATER& cell(int32_t k) {
    NODE_2D_PURE_WATER* c = create_block_node(b, k);
    c->allocate_node_unknowns_2d_fv();
    c->allocate_node_work_arrays_2d_fv();
    return *c;
  }
  CellBlock b;
};

TEST(CellStorage, CellsKeepEachLevelOfTheirUnknownsInTheLevelsArray) {
  BlockFixture f(3);
  for (int32_t k = 1; k <= 3; ++k) f.cell(k);
  NODE_2D_PURE_WATER& second = *f.b.block_nodes(2);
  second.values().next(3) = 1.0;
  second.values().previous(3) = 2.0;
  second.values().estimation(3) = 3.0;
  const double* all = f.b.storage.unknown_data();
  // Each level holds 3 cells of 4 unknowns; cell 2 starts after the 4 unknowns of cell 1.
  EXPECT_EQ(second.values().data(), all + 4);
  EXPECT_EQ(all[4 + 2], 1.0);
  EXPECT_EQ(all[12 + 4 + 2], 2.0);
  EXPECT_EQ(all[24 + 4 + 2], 3.0);
  EXPECT_EQ(*second.values().at_level(level_previous, 3), 2.0);
  EXPECT_EQ(*second.values().at_level(level_estimation, 3), 3.0);
  EXPECT_EQ(*second.values().at_level(level_next, 3), 1.0);
  EXPECT_EQ(second.values().at_level(level_all, 3), nullptr);
  EXPECT_EQ(second.values().at_level(4, 3), nullptr);
  // Pools keep the objects in place; a new reserve destroys them.
  EXPECT_EQ(f.b.storage.object_count(), 3);
  f.b.reserve_block_storage(1, 0);
  EXPECT_EQ(f.b.storage.object_count(), 0);
  EXPECT_EQ(f.b.block_nodes.size(), 1);
  EXPECT_EQ(f.b.block_nodes(1), nullptr);
}

TEST(CellStorage, EveryUnknownAtEveryLevelHasItsOwnPlace) {
  // Each (cell, level, unknown) gets a value of its own through the cell's unknowns; the raw
  // memory must then read, level after level, the cells in slot order with their unknowns
  // side by side, every place written once. A run of its own memory keeps its three levels
  // one after another.
  struct Case {
    const char* name;
    int32_t cells;
    int8_t unknowns;
  };
  for (const Case c :
       {Case{"block of 3 cells, 4 unknowns", 3, 4}, Case{"block of 5 cells, 6 unknowns", 5, 6},
        Case{"one cell, 4 unknowns", 1, 4}}) {
    BlockFixture f(c.cells, 0, c.unknowns);
    for (int32_t s = 1; s <= c.cells; ++s) f.cell(s);
    auto tag = [](int32_t s, int32_t slot, int32_t k) { return 100.0 * s + 10.0 * slot + k; };
    for (int32_t s = 1; s <= c.cells; ++s)
      for (int32_t slot = 1; slot <= 3; ++slot)
        for (int32_t k = 1; k <= c.unknowns; ++k)
          f.b.block_nodes(s)->values()(slot, k) = tag(s, slot, k);
    const double* all = f.b.storage.unknown_data();
    std::vector<double> expected;
    for (int32_t slot = 1; slot <= 3; ++slot)
      for (int32_t s = 1; s <= c.cells; ++s)
        for (int32_t k = 1; k <= c.unknowns; ++k) expected.push_back(tag(s, slot, k));
    EXPECT_EQ(std::vector<double>(all, all + expected.size()), expected) << c.name;
  }
  std::vector<double> own(15, 0.0);
  const UNKNOWN_TRIPLES run(own.data(), 5);
  for (int32_t slot = 1; slot <= 3; ++slot)
    for (int32_t k = 1; k <= 5; ++k) run(slot, k) = 10.0 * slot + k;
  EXPECT_EQ(own, (std::vector<double>{11, 12, 13, 14, 15, 21, 22, 23, 24, 25, 31, 32, 33, 34, 35}));
}

TEST(CellStorage, ASlotOutsideTheReservedRangeStops) {
  BlockFixture f(2);
  EXPECT_THROW(create_block_node(f.b, 3), ProcessStop);
  EXPECT_THROW(create_block_node(f.b, 0), ProcessStop);
  EXPECT_THROW(create_block_border(f.b, 1, 1), ProcessStop);  // no border reserved
}

TEST(CellClasses, NodeModelChoosesTheClass) {
  struct Case {
    int8_t model;
    const std::type_info* type;
  };
  const std::vector<Case> cases = {{21, &typeid(NODE_2D_PURE_WATER)},
                                   {22, &typeid(NODE_2D_FV_MACRO)},
                                   {23, &typeid(NODE_2D_CONVECTION)},
                                   {24, &typeid(NODE_2D_DIFFUSIVE_WAVE)},
                                   {25, &typeid(NODE_2D_VERTICAL)}};
  for (const Case& c : cases) {
    BlockFixture f(1);
    f.b.node_model = c.model;
    NODE_2D_PURE_WATER* n = create_block_node(f.b, 1);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(typeid(*n), *c.type) << int(c.model);
    EXPECT_EQ(f.b.block_nodes(1), n);
    EXPECT_EQ(n->block, &f.b);
    EXPECT_EQ(n->storage_slot, 1);
  }
  BlockFixture other(1);
  other.b.node_model = 2;
  EXPECT_EQ(create_block_node(other.b, 1), nullptr);
  EXPECT_EQ(other.b.block_nodes(1), nullptr);
}

TEST(BorderClasses, TypeCodeChoosesClassAndStatus) {
  // The wet-dry pair: 1 ordinary and outer, 2 free and complex, 3 walls, 4 the queue test with
  // the wall listing (42), 5 the queue test with no listing (51).
  struct Case {
    int32_t code;
    const std::type_info* type;
    int32_t status;
    int8_t pair;
  };
  const std::vector<Case> cases = {
      {1, &typeid(BORDER_PURE_WATER), 1, 1},
      {31, &typeid(BORDER_PURE_WATER), 1, 1},
      {3, &typeid(BORDER_FREE_BC_PURE_WATER), 3, 2},
      {4, &typeid(BORDER_IMPERVIOUS_INNER_BC_PURE_WATER), 4, 3},
      {43, &typeid(BORDER_IMPERVIOUS_INNER_BC_PURE_WATER), 43, 3},
      {5, &typeid(BORDER_COMPLEX_BC_PURE_WATER), 5, 2},
      {7, &typeid(BORDER_COMPLEX_BC_PURE_WATER), 7, 1},
      {51, &typeid(BORDER_COMPLEX_BC_PURE_WATER), 51, 5},
      {71, &typeid(BORDER_COMPLEX_BC_PURE_WATER), 71, 1},
      {6, &typeid(BORDER_OUTER_BC_PURE_WATER), 6, 1},
      {36, &typeid(BORDER_OUTER_BC_PURE_WATER), 6, 1},
      {42, &typeid(BORDER_OUTER_BC_PURE_WATER), 42, 4},
      {21, &typeid(BORDER_DIFFUSIVE_WAVE), 1, 1},
      {11, &typeid(BORDER_2D_FV_MACRO), 1, 1},
      {13, &typeid(BORDER_FREE_BC_MACRO), 3, 2},
      {16, &typeid(BORDER_OUTER_BC_MACRO), 6, 1},
      {41, &typeid(BORDER_IMPERVIOUS_INNER_BC_MACRO), 4, 3},
  };
  const std::vector<int32_t> no_border{0, -1, 2, 9, 12, 14, 15, 72};
  BlockFixture f(0, static_cast<int32_t>(cases.size() + no_border.size()) + 1);
  int32_t number = 0;
  for (const Case& c : cases) {
    BORDER_FV_2D* made = create_block_border(f.b, c.code, ++number);
    ASSERT_NE(made, nullptr) << c.code;
    EXPECT_EQ(typeid(*made), *c.type) << c.code;
    const auto& b = static_cast<BORDER_PURE_WATER&>(*made);
    EXPECT_EQ(b.status, c.status) << c.code;
    EXPECT_EQ(b.wet_dry_pair, c.pair) << c.code;
    EXPECT_EQ(f.b.block_borders(number), made);
    EXPECT_EQ(b.flux_values().size(), 6);
    EXPECT_FALSE(b.bc_values().is_allocated());  // only borders with a condition get them
    EXPECT_EQ(b.type_of_bc, 0) << c.code;
    EXPECT_EQ(b.inner_node, 0) << c.code;
  }
  // A multiple border keeps the default status and has no wet-dry procedures.
  BORDER_FV_2D* multiple = create_block_border(f.b, 8, ++number);
  ASSERT_NE(multiple, nullptr);
  EXPECT_EQ(typeid(*multiple), typeid(MULTIPLE_BORDER_PURE_WATER));
  EXPECT_TRUE(multiple->multiple);
  EXPECT_EQ(static_cast<MULTIPLE_BORDER_PURE_WATER&>(*multiple).status, 0);
  for (int32_t code : no_border) {
    EXPECT_EQ(create_block_border(f.b, code, ++number), nullptr) << code;
    EXPECT_EQ(f.b.block_borders(number), nullptr);
  }
}

TEST(CellArrays, AllocationFollowsTheBlockSettings) {
  // Four unknowns, no turbulence, constant values: zero triples, no gradients, no maxima.
  BlockFixture plain(1);
  NODE_2D_PURE_WATER& c = plain.cell(1);
  EXPECT_EQ(c.values().count(), 4);
  for (int32_t k = 1; k <= 4; ++k)
    for (int32_t s = 1; s <= 3; ++s) EXPECT_EQ(c.values()(s, k), 0.0);
  EXPECT_FALSE(c.derivative_x().is_allocated());
  EXPECT_FALSE(c.risk_values().is_allocated());
  EXPECT_FALSE(c.shields().is_allocated());
  // The work arrays keep their values when asked for again.
  c.source()(2) = 7.0;
  c.allocate_node_work_arrays_2d_fv();
  EXPECT_EQ(c.source()(2), 7.0);
  EXPECT_EQ(c.rhs().size(), 3);
  // Linear reconstruction, the Shields switch and maxima switch 1.
  BlockFixture full(1);
  full.b.reconstruction = 2;
  full.b.extra_slope_count = 2;
  full.b.compute_shields = true;
  full.b.compute_maxima = 1;
  full.b.maxima_count = 1;
  full.b.reserve_block_storage(1, 0);
  NODE_2D_PURE_WATER& d = full.cell(1);
  EXPECT_EQ(d.derivative_x().size(), 6);
  EXPECT_EQ(d.derivative_y().size(), 6);
  EXPECT_EQ(d.reconstruction_kind, 1);
  EXPECT_EQ(d.risk_values().size(), 1);
  ASSERT_EQ(d.shields().size(), 4);
  EXPECT_EQ(std::vector<double>(d.shields().begin(), d.shields().end()),
            (std::vector<double>{2.65, 0.0, 0.0, 0.0}));
  // A maxima switch other than 1 makes no maxima, and the stage reset then writes none.
  BlockFixture two(1);
  two.b.compute_maxima = 2;
  two.b.maxima_count = 1;
  two.b.reserve_block_storage(1, 0);
  NODE_2D_PURE_WATER& e = two.cell(1);
  EXPECT_FALSE(e.risk_values().is_allocated());
  e.reset_node_stage_values();
}

TEST(CellLevels, StageResetAndEndOfStepCopies) {
  BlockFixture f(1, 0, 6);
  f.b.aux_count = 3;
  f.b.compute_maxima = 1;
  f.b.maxima_count = 1;
  f.b.reserve_block_storage(1, 0);
  NODE_2D_PURE_WATER& c = f.cell(1);
  auto fill = [&] {
    for (int32_t k = 1; k <= 6; ++k) {
      c.values().next(k) = 10.0 * k + 1;
      c.values().previous(k) = 10.0 * k + 2;
      c.values().estimation(k) = 10.0 * k + 3;
    }
  };
  fill();
  c.reset_node_stage_values();
  EXPECT_EQ(c.values().next(1), 12.0);  // the bed's next value is its previous one
  for (int32_t k = 2; k <= 6; ++k) EXPECT_EQ(c.values().next(k), 0.0);
  for (int32_t k = 1; k <= 6; ++k) EXPECT_EQ(c.values().estimation(k), 10.0 * k + 2);
  EXPECT_EQ(c.risk_values()(1), 22.0);

  // 'F' moves unknown 5 only.
  fill();
  c.copy_node_levels_by_mode('F');
  EXPECT_EQ(c.values().previous(5), 51.0);
  EXPECT_EQ(c.values().estimation(5), 51.0);
  EXPECT_EQ(c.values().next(5), 0.0);
  for (int32_t k : {1, 2, 3, 4, 6}) {
    EXPECT_EQ(c.values().next(k), 10.0 * k + 1);
    EXPECT_EQ(c.values().previous(k), 10.0 * k + 2);
    EXPECT_EQ(c.values().estimation(k), 10.0 * k + 3);
  }
  // The general copy; mode 13 first keeps the change of the discharge norm.
  fill();
  c.values().next(3) = 3.0;
  c.values().next(4) = 4.0;
  c.values().previous(3) = 0.6;
  c.values().previous(4) = 0.8;
  c.copy_node_levels_by_mode(13);
  EXPECT_TRUE(test::close(c.coefficients()(3), 5.0 - 1.0, 1e-15, 0.0));
  EXPECT_EQ(c.values().previous(1), 12.0);  // the bed stays
  EXPECT_EQ(c.values().previous(2), 21.0);
  EXPECT_EQ(c.values().estimation(2), 21.0);
  EXPECT_EQ(c.values().next(2), 0.0);
  EXPECT_EQ(c.values().previous(3), 3.0);
  c.coefficients()(3) = -1.0;
  c.copy_node_levels_by_mode(1);
  EXPECT_EQ(c.coefficients()(3), -1.0);
}

TEST(CellLevels, TurbulenceFloorNeedsLinearValuesAndLimiterSeven) {
  for (int8_t reconstruction : {1, 2}) {
    BlockFixture f(1, 0, 6);
    f.b.reconstruction = reconstruction;
    f.b.limiter = 7;
    f.b.turbulence_model = 4;
    f.b.reserve_block_storage(1, 0);
    NODE_2D_PURE_WATER& c = f.cell(1);
    c.init_turbulence_floor_values();
    // The floor is the current value of k and epsilon, and with the first step's stage reset
    // that follows it, their estimation as well.
    const double floor = reconstruction == 2 ? 1e-10 : 0.0;
    EXPECT_EQ(c.values().previous(5), floor);
    EXPECT_EQ(c.values().previous(6), floor);
    EXPECT_EQ(c.values().previous(4), 0.0);
    c.reset_node_stage_values();
    EXPECT_EQ(c.values().estimation(5), floor);
    EXPECT_EQ(c.values().estimation(6), floor);
  }
}

TEST(CellTests, DryTestsByClass) {
  struct Case {
    int8_t model;
    double value;
    bool dry;
    double dx = 2.0;
    double dy = 1.0;
  };
  // The macro cell compares its volume with 1e-10 times the cell area (2 m2 unless given):
  // a volume of exactly that is wet, also where 1e-10 dx dy taken left to right rounds above.
  const std::vector<Case> cases = {
      {21, 1e-10, false},          {21, 1e-11, true},           {21, 0.0, true},
      {25, 0.0009, true},          {25, 0.001, false},          {22, 1.9e-10, true},
      {22, 2e-10, false},          {24, 1e-11, true},           {22, 1e-10, false, 10.0, 0.1},
      {22, 0.99e-10, true, 10.0, 0.1}, {22, 1e-8, false, 10.0, 10.0}, {22, 0.99e-8, true, 10.0, 10.0}};
  for (const Case& c : cases) {
    BlockFixture f(1);
    f.b.node_model = c.model;
    f.b.dx = c.dx;
    f.b.dy = c.dy;
    NODE_2D_PURE_WATER& n = f.cell(1);
    n.values().estimation(2) = c.value;
    EXPECT_EQ(n.is_node_dry(level_estimation), c.dry) << int(c.model) << " " << c.value;
    EXPECT_FALSE(n.is_node_dry(level_all));
    EXPECT_FALSE(n.is_node_dry(7));
  }
}

TEST(CellTests, ResetsByLevelSpareTheBed) {
  // Expected (next, previous, estimation) cleared for each level code.
  struct Case {
    int8_t model;
    int32_t level;
    std::array<bool, 3> cleared;
  };
  const std::vector<Case> cases = {
      {21, 0, {true, true, true}},  {21, 1, {false, true, false}},  {21, 2, {false, false, true}},
      {21, 3, {true, false, true}}, {21, 4, {false, false, false}}, {22, 3, {true, false, false}},
      {22, 0, {true, true, true}},  {22, 1, {false, true, false}},
  };
  for (const Case& c : cases) {
    BlockFixture f(1);
    f.b.node_model = c.model;
    NODE_2D_PURE_WATER& n = f.cell(1);
    for (int32_t k = 1; k <= 4; ++k)
      for (int32_t s = 1; s <= 3; ++s) n.values()(s, k) = 1.0;
    n.reset_node_unknowns_level(c.level);
    for (int32_t k = 1; k <= 4; ++k) {
      for (int32_t s = 1; s <= 3; ++s) {
        const bool cleared = k > 1 && c.cleared[static_cast<size_t>(s - 1)];
        EXPECT_EQ(n.values()(s, k), cleared ? 0.0 : 1.0)
            << int(c.model) << " level " << c.level << " unknown " << k << " slot " << s;
      }
    }
  }
}

TEST(CellTests, NewValuesResetTurbulenceOnlyWithKEpsilon) {
  for (int8_t model : {0, 4}) {
    BlockFixture f(1, 0, 6);
    f.b.turbulence_model = model;
    f.b.reserve_block_storage(1, 0);
    NODE_2D_PURE_WATER& n = f.cell(1);
    for (int32_t k = 1; k <= 6; ++k) n.values().estimation(k) = 1.0;
    n.reset_node_new_values();
    EXPECT_EQ(n.values().estimation(1), 1.0);
    for (int32_t k = 2; k <= 4; ++k) EXPECT_EQ(n.values().estimation(k), 0.0);
    EXPECT_EQ(n.values().estimation(5), model == 4 ? 0.0 : 1.0);
    EXPECT_EQ(n.values().estimation(6), model == 4 ? 0.0 : 1.0);
  }
}

TEST(CellSpeeds, WaveSpeedsByClass) {
  BlockFixture f(1);
  NODE_2D_PURE_WATER& n = f.cell(1);
  n.values().estimation(2) = 2.0;
  n.values().estimation(3) = 3.0;
  n.values().estimation(4) = 4.0;
  n.compute_node_wave_speed();
  EXPECT_TRUE(test::close(n.wave_speed(), 2.5 + std::sqrt(9.81 * 2.0), 1e-14, 0.0));
  // A dry estimation gives no velocity, and no NaN.
  n.values().estimation(2) = 0.0;
  n.compute_node_wave_speed();
  EXPECT_EQ(n.wave_speed(), 0.0);
  double speed = -1.0, depth = -1.0;
  n.get_node_velocity_and_depth(5, speed, depth);
  EXPECT_EQ(speed, 0.0);
  EXPECT_EQ(depth, 0.0);
  // Diffusion speed: 2 x eddy viscosity / min(dx, dy) + speed.
  BlockFixture g(1);
  g.b.aux_count = 4;
  g.b.reserve_block_storage(1, 0);
  NODE_2D_PURE_WATER& m = g.cell(1);
  m.values().estimation(2) = 1.0;
  m.values().estimation(3) = 0.5;
  m.coefficients()(4) = 0.25;
  m.compute_node_diffusive_speed();
  EXPECT_EQ(m.diffusion_speed(), 2.0 * 0.25 / 1.0 + 0.5);

  BlockFixture w(1);
  w.b.node_model = 24;
  NODE_2D_PURE_WATER& dw = w.cell(1);
  dw.values().estimation(2) = 4.0;
  dw.values().estimation(3) = 100.0;
  dw.compute_node_wave_speed();
  EXPECT_EQ(dw.wave_speed(), std::sqrt(9.81 * 4.0));

  BlockFixture cv(1);
  cv.b.node_model = 23;
  NODE_2D_PURE_WATER& co = cv.cell(1);
  co.values().estimation(2) = 2.0;
  co.values().estimation(3) = 6.0;
  co.values().estimation(4) = 8.0;
  co.compute_node_wave_speed();
  EXPECT_EQ(co.wave_speed(), 5.0);

  // Macro cell: (|u| + sqrt(g d)) min(dx, dy) / sqrt(s / d), d and s from the relation.
  BlockFixture mc(1);
  mc.b.node_model = 22;
  NODE_2D_PURE_WATER& ma = mc.cell(1);
  double s = 8.0, d = 2.0;
  ma.own_side_values().macro_values.allocate(3);
  ma.own_side_values().macro_values(2) = &s;
  ma.own_side_values().macro_values(3) = &d;
  ma.values().estimation(3) = 0.6;
  ma.values().estimation(4) = 0.8;
  ma.compute_node_wave_speed();
  EXPECT_TRUE(test::close(ma.wave_speed(), (1.0 + std::sqrt(9.81 * 2.0)) * 1.0 / 2.0, 1e-14, 0.0));
  ma.get_node_velocity_and_depth(9, speed, depth);
  EXPECT_EQ(speed, 0.0);
  EXPECT_EQ(depth, 2.0);
  // A macro cell whose relation gave it no values (its topography was not tabulated) holds no
  // water depth: its speed is 0, read through no unset link.
  BlockFixture unlinked(1);
  unlinked.b.node_model = 22;
  NODE_2D_PURE_WATER& un = unlinked.cell(1);
  un.values().estimation(3) = 0.6;
  un.compute_node_wave_speed();
  EXPECT_EQ(un.wave_speed(), 0.0);
}

// The speeds of macro and convection cells take the norm of the velocities or unit
// discharges as sqrt(u^2 + v^2), to the bit: for u = v = 0.1 it is 0.14142135623730953, where
// a single-rounding hypot gives 0.1414213562373095.
TEST(CellSpeeds, NormsAreSquareRootsOfSumsOfSquares) {
  const double u = 0.1;
  const double norm = std::sqrt(u * u + u * u);
  ASSERT_EQ(norm, 0.14142135623730953);
  struct Case {
    int8_t model;
    double depth;
    double expected_wave_speed;
  };
  double s = 4.0, d = 1.0;
  const std::vector<Case> cases = {
      // macro: (|u| + sqrt(g d)) min(dx, dy) / sqrt(s / d), min(dx, dy) = 1
      {22, 1.0, (norm + std::sqrt(9.81 * d)) * 1.0 / std::sqrt(s / d)},
      // convection: |q| / h
      {23, 0.5, norm / 0.5},
      // plain cell: |q| / h + sqrt(g h)
      {21, 0.5, norm / 0.5 + std::sqrt(9.81 * 0.5)},
  };
  for (const Case& c : cases) {
    BlockFixture f(1);
    f.b.node_model = c.model;
    NODE_2D_PURE_WATER& n = f.cell(1);
    if (c.model == 22) {
      n.own_side_values().macro_values.allocate(3);
      n.own_side_values().macro_values(2) = &s;
      n.own_side_values().macro_values(3) = &d;
    }
    for (int32_t level : {level_previous, level_estimation, level_next}) {
      n.values().at_level(level, 2)[0] = c.depth;
      n.values().at_level(level, 3)[0] = u;
      n.values().at_level(level, 4)[0] = u;
    }
    n.compute_node_wave_speed();
    EXPECT_EQ(n.wave_speed(), c.expected_wave_speed) << int(c.model);
    if (c.model == 22) {
      for (int32_t level : {level_previous, level_estimation, level_next}) {
        double speed = 0.0, depth = 0.0;
        n.get_node_velocity_and_depth(level, speed, depth);
        EXPECT_EQ(speed, norm) << level;
        EXPECT_EQ(depth, d) << level;
      }
    }
  }
}

TEST(CellSpeeds, SchemeSixReadsTheCellStorage) {
  BlockFixture f(1);
  NODE_2D_PURE_WATER& n = f.cell(1);
  n.values().estimation(3) = 3.0;
  n.values().estimation(4) = 4.0;
  n.coefficients()(2) = 11.0;
  EXPECT_EQ(n.compute_node_speed_scheme_6(), 5.0 + 2.0 * 6.0);
  n.scale_node_discharges(level_estimation, 2.0);
  EXPECT_EQ(n.values().estimation(3), 6.0);
  EXPECT_EQ(n.values().estimation(4), 8.0);
  n.scale_node_discharges(0, 2.0);
  EXPECT_EQ(n.values().estimation(3), 6.0);
}

// Two cells and the border between them, on a block of `unknowns` unknowns.
struct BorderFixture : BlockFixture {
  explicit BorderFixture(int32_t type_code = 1, int8_t unknowns = 4)
      : BlockFixture(2, 1, unknowns) {
    left = &cell(1);
    right = &cell(2);
    border = static_cast<BORDER_PURE_WATER*>(create_block_border(b, type_code, 1));
    border->init_border_fv_2d('x', b, 1);
    // The two cells only: the tests link the values themselves.
    border->set_first_node(left);
    border->set_second_node(right);
  }
  NODE_2D_PURE_WATER* left;
  NODE_2D_PURE_WATER* right;
  BORDER_PURE_WATER* border;
};

TEST(BorderLinks, ConstantValuesLinkTheEstimations) {
  BorderFixture f;
  f.border->link_border_to_node_unknowns(false, false);
  f.border->set_border_orientation_pointers();
  for (int32_t k = 1; k <= 4; ++k) {
    EXPECT_EQ(f.border->state(k).left, &f.left->values().estimation(k));
    EXPECT_EQ(f.border->state(k).right, &f.right->values().estimation(k));
  }
  EXPECT_EQ(f.border->normal_state()->value.place(), f.border->state(3).value.place());
  EXPECT_EQ(f.border->tangential_state()->value.place(), f.border->state(4).value.place());
  EXPECT_EQ(*f.border->length(), 1.0);    // dy
  EXPECT_EQ(*f.border->distance(), 2.0);  // dx
  BorderFixture g;
  g.border->init_border_fv_2d('y', g.b);
  g.border->link_border_to_node_unknowns(false, false);
  g.border->set_border_orientation_pointers();
  EXPECT_EQ(g.border->normal_state()->value.place(), g.border->state(4).value.place());
  EXPECT_EQ(*g.border->length(), 2.0);
  // The discharges only.
  BorderFixture h;
  h.b.link_discharges_only = true;
  h.border->link_border_to_node_unknowns(false, false);
  EXPECT_EQ(h.border->state(2).left, nullptr);
  EXPECT_EQ(h.border->state(3).left, &h.left->values().estimation(3));
  EXPECT_EQ(h.border->state(4).right, &h.right->values().estimation(4));
}

TEST(BorderLinks, LinearValuesByStatus) {
  // Status 1: every side its own value.
  BorderFixture inner;
  inner.b.reconstruction = 2;
  inner.border->link_border_to_node_unknowns(false, false);
  for (int32_t k = 1; k <= 4; ++k) {
    EXPECT_EQ(inner.border->state(k).left, &inner.border->own_states()(2 * k - 1));
    EXPECT_EQ(inner.border->state(k).right, &inner.border->own_states()(2 * k));
  }
  // Status 3: the flagged side its own value, the other its cell; no flag: nothing changes.
  BorderFixture free_border(3);
  free_border.b.reconstruction = 2;
  free_border.border->link_border_to_node_unknowns(false, false);
  EXPECT_EQ(free_border.border->state(2).left, nullptr);
  EXPECT_EQ(free_border.border->state(2).right, nullptr);
  free_border.border->link_border_to_node_unknowns(true, false);
  EXPECT_EQ(free_border.border->state(2).left, &free_border.border->own_states()(3));
  EXPECT_EQ(free_border.border->state(2).right, &free_border.right->values().estimation(2));
  // Status 6: both cells, and the first derivative value 0.
  BorderFixture outer(6);
  outer.b.reconstruction = 2;
  outer.border->allocate_border_arrays_fv_2d();
  outer.border->derivative_values()(1) = 5.0;
  outer.border->link_border_to_node_unknowns(false, false);
  EXPECT_EQ(outer.border->state(1).left, &outer.left->values().estimation(1));
  EXPECT_EQ(outer.border->derivative_values()(1), 0.0);
  // Another reconstruction links nothing.
  BorderFixture none;
  none.b.reconstruction = 3;
  none.border->link_border_to_node_unknowns(true, true);
  EXPECT_EQ(none.border->state(1).left, nullptr);
}

TEST(BorderArrays, ComputationVariantByModel) {
  struct Case {
    int8_t turbulence;
    int8_t index;
    int32_t model;
    int8_t reconstruction;
    int32_t variant;
    int32_t derivative_count;  // the block's count afterwards (4 before)
  };
  const std::vector<Case> cases = {
      {4, 0, 20, 1, 4, 4}, {1, 1, 20, 1, 3, 4}, {1, 10, 20, 1, 1, 4}, {2, 0, 20, 1, 3, 4},
      {3, 0, 20, 1, 3, 4}, {0, 0, 4, 1, 5, 4},  {0, 0, 5, 1, 6, 4},   {0, 0, 20, 2, 1, 4},
      {0, 0, 20, 1, 0, 0}, {1, 5, 20, 1, 0, 0}, {0, 0, 20, 3, 0, 4},
  };
  for (const Case& c : cases) {
    BorderFixture f;
    f.b.turbulence_model = c.turbulence;
    f.b.turbulence_index = c.index;
    f.b.simulation_type = c.model;
    f.b.reconstruction = c.reconstruction;
    f.b.derivative_count = c.turbulence == 1 && c.index == 10 ? 2 : 4;
    f.border->allocate_border_arrays_fv_2d();
    EXPECT_EQ(f.border->derivative_mode, c.variant) << int(c.turbulence) << " " << c.model;
    EXPECT_EQ(f.b.derivative_count, c.derivative_count) << int(c.turbulence) << " " << c.model;
    EXPECT_EQ(f.border->derivative_values().size(), c.derivative_count);
  }
}

TEST(BorderArrays, AMultipleBorderMadeFromABorderStartsWithoutFlowAndWithOnlyIt) {
  // The model border carries a flow; the multiple border made from it takes its place but
  // none of its flow, and a second initialisation lists the model once, or not at all
  // without the option.
  BlockFixture f(2, 2, 4);
  NODE_2D_PURE_WATER* left = &f.cell(1);
  NODE_2D_PURE_WATER* right = &f.cell(2);
  auto* model = static_cast<BORDER_PURE_WATER*>(create_block_border(f.b, 1, 1));
  model->init_border_fv_2d('x', f.b, 1);
  model->set_first_node(left);
  model->set_second_node(right);
  for (int32_t k = 1; k <= 6; ++k) model->flux_values()(k) = 0.5 * k - 1.0;
  BORDER_FV_2D* made = create_block_border(f.b, 8, 2);
  ASSERT_TRUE(made != nullptr && made->multiple);
  auto& m = static_cast<MULTIPLE_BORDER_PURE_WATER&>(*made);
  struct Case {
    bool add;
    int32_t components;
  };
  for (const Case& c : {Case{true, 1}, Case{true, 1}, Case{false, 0}}) {
    m.init_border_from_copy(*model, c.add);
    ASSERT_EQ(m.flux_values().size(), 6);
    for (int32_t k = 1; k <= 6; ++k) EXPECT_EQ(m.flux_values()(k), 0.0) << k;
    EXPECT_EQ(m.component_count, c.components) << c.add;
    if (c.components == 1) { EXPECT_EQ(m.components(1), model); }
    EXPECT_EQ(model->flux_values()(6), 2.0);  // the model keeps its own
  }
}

TEST(BorderDirection, SplittingIndexFromTheNormalDischarges) {
  struct Case {
    double a, b;
    int32_t index;
  };
  const std::vector<Case> cases = {
      {1.0, 2.0, 1},    {-1.0, -2.0, 2}, {1.0, 0.0, 1},    {0.0, -1.0, 2},    {0.0, 0.0, 5},
      {1e-160, 0.0, 5}, {0.0, 1.0, 5},   {2.0, -1.0, 1},   {1.0, -2.0, 2},    {1.0, -1.0, 3},
      {-1.0, 1.0, 4},   {-1.0, 0.0, 5},  {1e-150, 0.0, 1}, {0.0, -1e-150, 2},
  };
  for (const Case& c : cases) {
    BorderFixture f;
    f.border->link_border_to_node_unknowns(false, false);
    f.border->set_border_orientation_pointers();
    f.left->values().estimation(3) = c.a;
    f.right->values().estimation(3) = c.b;
    f.left->values().estimation(4) = 9.0;  // the tangential discharge plays no part
    f.border->classify_border_flow_direction();
    EXPECT_EQ(f.border->splitting_index(), c.index) << c.a << " " << c.b;
  }
}

TEST(BorderDump, IntegersThenEveryAllocatedArray) {
  BorderFixture f;
  f.border->link_border_to_node_unknowns(false, false);
  f.left->values().estimation(2) = 1.5;
  f.border->state(2).value = 2.5;
  f.border->flux_values()(6) = 7.0;
  f.border->type_of_bc = 3;
  DYNAMIC_LIST_OF_GROUP set;
  set.init_parameter_groups();
  set.add_group("left border");
  f.border->dump_border_fv_2d(set);
  const DYNAMIC_LIST_OF_PARAM& g = set.groups(set.current_group);
  std::vector<std::string> names;
  for (int32_t k = 1; k <= g.count; ++k) names.push_back(g.params(k).name);
  ASSERT_GE(names.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 8),
            (std::vector<std::string>{"computed position", "inner node", "position number",
                                      "rcm position", "splitting index", "status", "type of bc",
                                      "which average"}));
  EXPECT_EQ(names[8], "left value unk1");
  EXPECT_EQ(names[9], "center value unk1");
  EXPECT_EQ(names[10], "right value unk1");
  EXPECT_EQ(set.get_double_value("left value unk2", "left border"), 1.5);
  EXPECT_EQ(set.get_double_value("center value unk2", "left border"), 2.5);
  EXPECT_EQ(set.get_double_value("flux6", "left border"), 7.0);
  EXPECT_EQ(set.get_integer_value("type of bc", "left border"), 3);
  // No boundary values (not allocated) and no derivative values before the arrays are set.
  for (const std::string& n : names) {
    EXPECT_EQ(n.find("BC value"), std::string::npos);
    EXPECT_EQ(n.find("derivative value"), std::string::npos);
  }
  EXPECT_EQ(names.back(), "coefficient1");
  f.border->allocate_border_bc_values();
  DYNAMIC_LIST_OF_GROUP again;
  again.init_parameter_groups();
  again.add_group("b");
  f.border->dump_border_fv_2d(again);
  EXPECT_EQ(again.get_double_value("BC value4", "b"), 0.0);
  EXPECT_NE(again.find_parameter("BC value4", "b"), 0);
}

}  // namespace
}  // namespace nolt
