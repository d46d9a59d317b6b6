// Macro-cell borders: the state choice of each variant from the relations of the strips, the
// fluxes it leads to, the linking of cells and borders, and the complex relations of a block.
#include "fv2d/cells/macro_borders.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "allocation_count.hpp"
#include "core/console/console.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/border_setup.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"

namespace nolt {
namespace {

class MacroBlock : public MESH_2D_FV {
 public:
  void build_block_lists() override {}
};

// A table over levels 0, 1, 2, 3 whose column 2 is f(level) and column 3 the level again.
TABULAR_VALUES level_table(double (*f)(double, double), double width) {
  TABULAR_VALUES t;
  t.init_tabular_values();
  t.row_count = 4;
  t.column_count = 3;
  t.allocate_tabular_values();
  for (int32_t i = 1; i <= 4; ++i) {
    t.values(i, 1) = i - 1.0;
    t.values(i, 2) = f(i - 1.0, width);
    t.values(i, 3) = i - 1.0;
  }
  t.select_tabular_abscissa_column(1);
  return t;
}
double section(double level, double width) { return width * level; }
double pressure(double level, double width) { return width * level * level; }

// A macro border of a type code between two macro cells of model 21 (cells 2 x 1, border along
// y of length 1): its left strip 1 wide, its right strip 2 wide, both from a bed at level 0.
// The side weight t is 0.25, so that t and 1 - t tell the sides apart.
struct MacroPair {
  explicit MacroPair(int32_t code, bool one_cell = false) {
    b.simulation_type = 21;
    b.impose_model_parameters();
    b.macro_coefficient = 0.25;
    b.reconstruction = 1;
    b.dx = 2.0;
    b.dy = 1.0;
    b.reserve_block_storage(2, 3);
    left = create_block_node(b, 1);
    right = create_block_node(b, 2);
    for (NODE_2D_PURE_WATER* c : {left, right}) {
      c->allocate_node_unknowns_2d_fv();
      c->allocate_node_work_arrays_2d_fv();
      c->used = c->wet = c->to_compute = true;
      TABULAR_VALUES r = level_table(section, 2.0);  // volume against level
      c->own_arrays().relation = std::make_unique<TABULAR_VALUES>();
      c->own_arrays().relation->copy_tabular_values(r);
      c->own_arrays().relation->select_tabular_abscissa_column(2);
      make_macro_relation_record(*c);
      link_macro_node_to_parent(*c);
    }
    border = static_cast<BORDER_2D_FV_MACRO*>(create_block_border(b, code, 1));
    update_border_links(*border, 1, b, 1);
    border->set_first_node(left);
    border->set_second_node(one_cell ? left : right);
    link_border_to_nodes_by_type(*border, left, one_cell ? nullptr : right);
    BORDER_FV_ARRAYS& a = border->own_arrays();
    a.relations(1).first->copy_tabular_values(level_table(section, 1.0));
    a.relations(1).second->copy_tabular_values(level_table(section, 2.0));
    a.relations(2).first->copy_tabular_values(level_table(pressure, 1.0));
    a.relations(2).second->copy_tabular_values(level_table(pressure, 2.0));
    update_controlled_border_values(*border);
  }
  // Level, volume and velocities of a cell (the level is its relation's value 1).
  static void set(NODE_2D_PURE_WATER* c, double level, double volume, double u, double v) {
    *c->side_values().macro_values(1) = level;
    c->values().estimation(2) = volume;
    c->values().estimation(3) = u;
    c->values().estimation(4) = v;
    c->coefficients()(2) = level;
  }
  double value(int32_t k) const { return border->state(k).value; }
  double macro(int32_t k) const { return border->macro().states[size_t(k - 1)].value; }
  double flux(int32_t k) const { return border->flux_values()(k); }
  double weight(int32_t side) const {
    return side == 0 ? *border->state(1).left : *border->state(1).right;
  }
  const TABULAR_VALUES* in_use() const { return border->macro().slot(2).in_use; }
  const TABULAR_VALUES* pressure_table(bool right_side) const {
    const BORDER_RELATION_PAIR& p = border->arrays().relations(2);
    return (right_side ? p.second : p.first).get();
  }
  void choose_and_flux() {
    border->compute_border_flux_by_code(13, 1);
    border->reconstruct_border_by_code(13);
  }
  MacroBlock b;
  NODE_2D_PURE_WATER* left;
  NODE_2D_PURE_WATER* right;
  BORDER_2D_FV_MACRO* border;
};

TEST(MacroBorders, LinkingPointsTheDepthStateAtTheCellsLevels) {
  MacroPair p(11);
  MacroPair::set(p.left, 1.5, 3.0, 0.0, 0.0);
  MacroPair::set(p.right, 0.5, 1.0, 0.0, 0.0);
  // Not the cells' stored volumes: value 1 of their relations.
  EXPECT_EQ(*p.border->state(2).left, 1.5);
  EXPECT_EQ(*p.border->state(2).right, 0.5);
  EXPECT_EQ(p.left->side_values().macro_values(3), &p.left->arrays().relation->row(3));
  // The pressure slot owns one complex relation, listed once however often it is linked.
  EXPECT_EQ(p.b.complex_relations.count, 1);
  update_controlled_border_values(*p.border);
  EXPECT_EQ(p.b.complex_relations.count, 1);
  EXPECT_EQ(&p.b.complex_relations.element(1), p.border->macro().slot(2).complexe.get());
  // A macro cell without relation record keeps its macro values.
  NODE_2D_PURE_WATER* bare = create_block_node(p.b, 2);
  link_macro_node_to_parent(*bare);
  EXPECT_FALSE(bare->side_values().macro_values.is_allocated());
}

TEST(MacroBorders, TheCellsLinkingHookLinksMacroCellsOnly) {
  MacroPair p(11);
  // A macro cell linked through its hook reads its relation as link_macro_node_to_parent
  // links it.
  NODE_2D_PURE_WATER* c = p.left;
  c->own_side_values().macro_values.fill(nullptr);
  c->skip_node_hook();
  for (int32_t k = 1; k <= 3; ++k)
    EXPECT_EQ(c->side_values().macro_values(k), &c->arrays().relation->row(k)) << k;
  // A plain cell with a relation record keeps its macro values unset.
  p.b.node_model = 21;
  NODE_2D_PURE_WATER* plain = create_block_node(p.b, 2);
  plain->own_arrays().relation = std::make_unique<TABULAR_VALUES>();
  plain->own_arrays().relation->copy_tabular_values(level_table(section, 1.0));
  make_macro_relation_record(*plain);
  plain->skip_node_hook();
  EXPECT_FALSE(plain->side_values().macro_values.is_allocated());
}

// A complex boundary border links its auxiliary borders, the ones it has, only under the
// statuses of the complex class; a macro auxiliary border shows its linking by the complex
// relation it lists on the block.
TEST(MacroBorders, ComplexBordersLinkTheAuxiliariesTheyHave) {
  struct Case {
    int8_t status;
    bool first, second;  // which auxiliary borders are there
    int32_t linked;      // how many of them are linked
  };
  const Case cases[] = {
      {5, true, true, 2},   {7, true, false, 1},  {51, false, true, 1}, {71, true, true, 2},
      {5, false, false, 0}, {1, true, true, 0},   {6, true, true, 0},   {4, true, false, 0},
  };
  for (const Case& c : cases) {
    MacroPair p(11);
    std::array<BORDER_PURE_WATER*, 2> sides{};
    for (int32_t k = 0; k <= 1; ++k) {
      if (!(k == 0 ? c.first : c.second)) continue;
      auto* aux = static_cast<BORDER_2D_FV_MACRO*>(create_block_border(p.b, 11, 2 + k));
      update_border_links(*aux, 1, p.b, 2 + k);
      BORDER_FV_ARRAYS& a = aux->own_arrays();
      a.relations(1).first->copy_tabular_values(level_table(section, 1.0));
      a.relations(1).second->copy_tabular_values(level_table(section, 1.0));
      a.relations(2).first->copy_tabular_values(level_table(pressure, 1.0));
      a.relations(2).second->copy_tabular_values(level_table(pressure, 1.0));
      sides[static_cast<size_t>(k)] = aux;
    }
    auto complex = std::make_unique<BORDER_COMPLEX_BC_PURE_WATER>();
    complex->status = c.status;
    complex->own_side_links().auxiliary_borders = sides;
    const int32_t before = p.b.complex_relations.count;
    update_controlled_border_values(*complex);
    EXPECT_EQ(p.b.complex_relations.count - before, c.linked)
        << int(c.status) << " " << c.first << c.second;
    EXPECT_EQ(complex->side_links().auxiliary_borders, sides) << int(c.status);
  }
}

TEST(MacroBorders, StateChoiceOfTheInnerBorder) {
  struct Case {
    const char* what;
    double level_l, volume_l, u_l, level_r, volume_r, u_r;
    double b2, bn;           // B(2), B(qn)
    double m1, m2, m5;       // mB(1), mB(2), mB(5)
    double w_left, w_right;  // side weights
    int32_t relation;        // slot 2 in use: 0 left, 1 right, 2 the complex relation
  };
  const Case cases[] = {
      // Both discharges positive: the right side's relations, the left side weight t.
      {"towards the right", 1.5, 3.0, 1.0, 0.5, 1.0, 2.0, 0.5, 1.0, 0.5, 1.0, 1.5, 0.25, 0.75, 1},
      {"towards the left", 1.5, 3.0, -1.0, 0.5, 1.0, -2.0, 1.5, -2.0, 1.5, 1.5, 1.0, 0.75, 0.25, 0},
      // Both cells empty: no relation read, no flow, the lower level.
      {"both cells empty", 1.0, 0.0, 0.0, 0.5, 0.0, 0.0, 0.75, 0.0, 0.5, 0.0, 0.0, 0.5, 0.5, 2},
      // Flow leaving on both sides below both strips' beds: no section, no velocity.
      {"leaving, no section", -0.5, 1.0, -1.0, -0.25, 1.0, 1.0, -0.375, 0.0, -0.375, 0.0, 0.0, 0.5,
       0.5, 2},
      // At rest between wet cells: the mean level on both sides.
      {"at rest", 1.0, 2.0, 0.0, 2.0, 4.0, 0.0, 1.5, 0.0, 1.5, 2.25, 2.25, 0.5, 0.5, 2},
      // Flows meeting: the larger section discharge (right: -1 x 1 against left 1 x 1.5).
      {"meeting, left wins", 1.5, 3.0, 1.0, 0.5, 1.0, -1.0, 0.5, 1.0, 0.5, 1.0, 1.5, 0.25, 0.75, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MacroPair p(11);
    MacroPair::set(p.left, c.level_l, c.volume_l, c.u_l, 0.3);
    MacroPair::set(p.right, c.level_r, c.volume_r, c.u_r, 0.6);
    // The last evaluation's sections decide when the flows meet.
    if (c.u_l * c.u_r < 0.0) {
      p.border->macro().slot(1).left_values[1] = 1.5;
      p.border->macro().slot(1).right_values[1] = 1.0;
    }
    p.choose_and_flux();
    EXPECT_DOUBLE_EQ(p.value(2), c.b2);
    EXPECT_DOUBLE_EQ(p.value(3), c.bn);
    EXPECT_DOUBLE_EQ(p.macro(1), c.m1);
    EXPECT_DOUBLE_EQ(p.macro(2), c.m2);
    EXPECT_DOUBLE_EQ(p.macro(5), c.m5);
    EXPECT_EQ(p.weight(0), c.w_left);
    EXPECT_EQ(p.weight(1), c.w_right);
    const TABULAR_VALUES* expected = c.relation == 2 ? p.border->macro().slot(2).complexe.get()
                                                     : p.pressure_table(c.relation == 1);
    EXPECT_EQ(p.in_use(), expected);
    // The mass flux is the normal velocity times the conveyance section.
    EXPECT_DOUBLE_EQ(p.flux(1), c.bn * c.m5);
    EXPECT_DOUBLE_EQ(p.flux(2), c.bn * c.bn * c.m5);
  }
}

// Flows leaving a border on both sides carry no velocity across it, between wholly wet cells
// or beside a cell partly dry (its level below the level from which it is wholly wet): the
// border stands at the mean level (1.5), its sections and pressures those of both strips there;
// the mean of the discharges by section (left -1 x 1, right 1 x 4) would draw the left cell's
// water to the right against its velocity.
TEST(MacroBorders, FlowsLeavingABorderCarryNoVelocity) {
  for (int32_t partly_dry : {0, 1, 2}) {
    SCOPED_TRACE(partly_dry);
    MacroPair p(11);
    MacroPair::set(p.left, 1.0, 2.0, -1.0, 0.3);
    MacroPair::set(p.right, 2.0, 4.0, 1.0, 0.6);
    if (partly_dry != 0) {
      NODE_2D_PURE_WATER* c = partly_dry == 1 ? p.left : p.right;
      c->side_values().macro_relation->wholly_wet_level = 2.5;
    }
    p.choose_and_flux();
    EXPECT_DOUBLE_EQ(p.value(2), 1.5);
    EXPECT_DOUBLE_EQ(p.macro(2), 2.25);
    EXPECT_DOUBLE_EQ(p.macro(4), (1.0 * 1.5 * 1.5 + 2.0 * 1.5 * 1.5) / 2.0);
    EXPECT_DOUBLE_EQ(p.macro(5), 2.25);
    EXPECT_EQ(p.value(3), 0.0);
    EXPECT_EQ(p.flux(1), 0.0);
    EXPECT_EQ(p.flux(2), 0.0);
    EXPECT_EQ(p.in_use(), p.border->macro().slot(2).complexe.get());
  }
}

// The water that the damping of the level jump moves across such a border out of a cell partly
// dry leaves with that cell's velocities, normal and tangential: the higher cell's, on either
// side. Carried without them, a puddle drained so kept its momentum and sped up as its volume
// shrank. Out of a wholly wet cell it carries nothing, as before.
TEST(MacroBorders, WaterDampedAcrossALeavingBorderTakesItsCellsVelocity) {
  const double g_dt = 9.81 * 0.1;
  struct Case {
    const char* what;
    double level_l, level_r;
    bool partly_dry;
    double f1, u, v;  // the mass flux and the velocities it carries
  };
  // The mean level 1.5 over strips 1 and 2 wide: s = 2.25; cells 2 apart.
  const Case cases[] = {
      {"higher on the left", 2.0, 1.0, true, g_dt * 2.25 * 1.0 / 2.0, -1.0, 0.3},
      {"higher on the right", 1.0, 2.0, true, -g_dt * 2.25 * 1.0 / 2.0, 1.0, 0.6},
      {"wholly wet", 2.0, 1.0, false, g_dt * 2.25 * 1.0 / 2.0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MacroPair p(11);
    p.b.time_step = 0.1;
    MacroPair::set(p.left, c.level_l, 2.0 * c.level_l, -1.0, 0.3);
    MacroPair::set(p.right, c.level_r, 2.0 * c.level_r, 1.0, 0.6);
    if (c.partly_dry)
      for (NODE_2D_PURE_WATER* cell : {p.left, p.right})
        cell->side_values().macro_relation->wholly_wet_level = 2.5;
    p.choose_and_flux();
    EXPECT_EQ(p.value(3), 0.0);
    // The levels' jump is damped over the spacing, both cells wet over their strips' width.
    EXPECT_NEAR(p.flux(1), c.f1, 1e-14);
    EXPECT_DOUBLE_EQ(p.flux(2), p.flux(1) * c.u);
    EXPECT_DOUBLE_EQ(p.flux(3), p.flux(1) * c.v);
  }
}

// Flows meeting whose discharges balance take the general form: the mean discharge over the
// mean section, kept between the two cells' velocities. Strips dry below 1, the left 1 wide,
// the right 2: at the cells' levels 1.1 and 2.9 their sections are 0.1 and 3.8, at the mean
// level 2 they are 1 and 2, and the mean discharge (0.1 x 1 - 3.8 x 0.5) / 2 over the mean
// section 1.5 would be a velocity of -0.6, beyond the right cell's -0.5.
TEST(MacroBorders, TheMeanVelocityStaysBetweenTheCells) {
  MacroPair p(11);
  const auto sill_table = [](double width) {
    TABULAR_VALUES t;
    t.init_tabular_values();
    t.row_count = 3;
    t.column_count = 3;
    t.allocate_tabular_values();
    for (int32_t i = 1; i <= 3; ++i) {
      t.values(i, 1) = double(i);
      t.values(i, 2) = width * (i - 1.0);
      t.values(i, 3) = double(i);
    }
    t.select_tabular_abscissa_column(1);
    return t;
  };
  BORDER_FV_ARRAYS& a = p.border->own_arrays();
  a.relations(1).first->copy_tabular_values(sill_table(1.0));
  a.relations(1).second->copy_tabular_values(sill_table(2.0));
  update_controlled_border_values(*p.border);
  MacroPair::set(p.left, 1.1, 2.0, 1.0, 0.0);
  MacroPair::set(p.right, 2.9, 4.0, -0.5, 0.0);
  // The last evaluation's sections balance the two discharges.
  p.border->macro().slot(1).left_values[1] = 1.0;
  p.border->macro().slot(1).right_values[1] = 2.0;
  p.choose_and_flux();
  EXPECT_DOUBLE_EQ(p.value(2), 2.0);
  EXPECT_DOUBLE_EQ(p.macro(2), 1.5);
  EXPECT_EQ(p.value(3), -0.5);
  EXPECT_DOUBLE_EQ(p.flux(1), -0.5 * 1.5);
}

TEST(MacroBorders, AtRestThePressureTermsOfBothSidesBalance) {
  // The flux 4 of the border and the fluxes 5 and 6 the cells read against it are the same
  // mean pressure integral, so that a lake at rest stays.
  MacroPair p(11);
  MacroPair::set(p.left, 1.25, 2.5, 0.0, 0.0);
  MacroPair::set(p.right, 1.25, 2.5, 0.0, 0.0);
  p.choose_and_flux();
  EXPECT_DOUBLE_EQ(p.flux(4), 1.5 * 1.25 * 1.25);
  EXPECT_EQ(p.flux(5), p.flux(4));
  EXPECT_EQ(p.flux(6), p.flux(4));
}

// A border at rest whose two pressure relations cannot be averaged (3 and 4 columns): its
// cells' pressure terms are what the complex relation held, and the run is told why.
TEST(MacroBorders, AtRestWithPressureRelationsThatDoNotMatchSaysSo) {
  MacroPair p(11);
  TABULAR_VALUES wide = level_table(pressure, 2.0);
  wide.column_count = 4;
  wide.allocate_tabular_values();
  for (int32_t i = 1; i <= 4; ++i)
    for (int32_t k = 1; k <= 4; ++k)
      wide.values(i, k) = k == 2 ? 2.0 * (i - 1.0) * (i - 1.0) : i - 1.0;
  wide.select_tabular_abscissa_column(1);
  p.border->own_arrays().relations(2).second->copy_tabular_values(wide);
  MacroPair::set(p.left, 1.25, 2.5, 0.0, 0.0);
  MacroPair::set(p.right, 1.25, 2.5, 0.0, 0.0);
  ConsoleCapture console;
  p.choose_and_flux();
  const std::string line =
      " Une interpolation complexe linéaire est demandée pour deux rel tab non compatibles\n";
  EXPECT_EQ(console.text(), line + line);
  EXPECT_EQ(p.in_use(), p.border->macro().slot(2).complexe.get());
  EXPECT_EQ(p.flux(5), 0.0);
  EXPECT_EQ(p.flux(6), 0.0);
}

TEST(MacroBorders, MassFluxDampsTheJumpOfLevel) {
  // An inner border adds to its mass flux -g dt s (zR - zL) / dn, s the section mB(5), dn = 2
  // the distance of the cells, the levels counted from the strips' sill (level 0 here); a wall
  // carries nothing. g dt = 0.981 with a step of 0.1.
  struct Case {
    const char* what;
    int32_t code;
    double level_l, volume_l, u_l, level_r, volume_r, u_r;
    double f1;
  };
  const double g_dt = 9.81 * 0.1;
  const Case cases[] = {
      // At rest, levels 1 and 2: the mean level 1.5 over strips 1 and 2 wide, s = 2.25.
      {"at rest, higher on the right", 11, 1.0, 2.0, 0.0, 2.0, 4.0, 0.0, -g_dt * 2.25 * 1.0 / 2.0},
      {"at rest, one level", 11, 1.25, 2.5, 0.0, 1.25, 2.5, 0.0, 0.0},
      // Towards the right: B(qn) = 1 over the left section 1.5, and the fall of 1 pushes on.
      {"towards the right", 11, 1.5, 3.0, 1.0, 0.5, 1.0, 2.0, 1.5 + g_dt * 1.5 * 1.0 / 2.0},
      // An empty right cell below the sill: the left water halfway to the sill (s = 0.5) falls
      // from its level 1 to the sill.
      {"empty right cell", 11, 1.0, 2.0, 0.0, -0.5, 0.0, 0.0, g_dt * 0.5 * 1.0 / 2.0},
      // Both levels below the sill: no jump counts.
      {"both below the sill", 11, -0.25, 1.0, 0.0, -0.5, 1.0, 0.0, 0.0},
      {"wall between different levels", 41, 1.0, 2.0, 0.0, 2.0, 4.0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MacroPair p(c.code);
    p.b.time_step = 0.1;
    MacroPair::set(p.left, c.level_l, c.volume_l, c.u_l, 0.0);
    MacroPair::set(p.right, c.level_r, c.volume_r, c.u_r, 0.0);
    p.choose_and_flux();
    EXPECT_NEAR(p.flux(1), c.f1, 1e-14);
  }
}

TEST(MacroBorders, OutflowLimitCutsTheWholeMassFlux) {
  // A cell whose volume would turn negative cuts each of its outflows to the ratio that leaves
  // it empty, and its volume is then taken as 0 without being computed again: the whole mass
  // flux, its damping of the level jump included, must fall to that fraction (scaling the
  // velocity alone left the damping whole, and the cell lost or gained the difference). A flux
  // into the cell is left as it is. g dt = 0.981 with a step of 0.1.
  struct Case {
    const char* what;
    double level_l, volume_l, u_l, level_r, volume_r, u_r;
    double outgoing;  // +1 the left cell's outflow, -1 the right cell's
    bool limited;
  };
  const Case cases[] = {
      {"towards the right, the fall pushing on", 1.5, 3.0, 1.0, 0.5, 1.0, 2.0, 1.0, true},
      // No velocity: the whole flux is the damping.
      {"at rest, higher on the left", 1.0, 2.0, 0.0, -0.5, 0.0, 0.0, 1.0, true},
      {"at rest, higher on the right", 1.0, 2.0, 0.0, 2.0, 4.0, 0.0, -1.0, true},
      // Towards the left against a higher right level: the damping holds the flow back.
      {"towards the left, the rise holding back", 1.0, 2.0, -1.0, 1.5, 3.0, -1.0, -1.0, true},
      {"inflow of the right cell", 1.5, 3.0, 1.0, 0.5, 1.0, 2.0, -1.0, false},
      {"inflow of the left cell", 1.0, 2.0, 0.0, 2.0, 4.0, 0.0, 1.0, false},
  };
  const double ratio = 0.3, second_ratio = 0.5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MacroPair p(11);
    p.b.time_step = 0.1;
    MacroPair::set(p.left, c.level_l, c.volume_l, c.u_l, 0.0);
    MacroPair::set(p.right, c.level_r, c.volume_r, c.u_r, 0.0);
    p.choose_and_flux();
    const double f1 = p.flux(1), bn = p.value(3);
    ASSERT_NE(f1, 0.0);
    EXPECT_EQ(p.border->limit_border_outflow_by_code(13, ratio, c.outgoing), c.limited);
    EXPECT_NEAR(p.flux(1), c.limited ? ratio * f1 : f1, 1e-15 * std::fabs(f1));
    EXPECT_EQ(p.value(3), c.limited ? ratio * bn : bn);
    // Cut again in the same stage, the flux falls by the second ratio from where the first left
    // it; the next stage's fluxes start whole.
    EXPECT_EQ(p.border->limit_border_outflow_by_code(13, second_ratio, c.outgoing), c.limited);
    EXPECT_NEAR(p.flux(1), c.limited ? ratio * second_ratio * f1 : f1, 1e-15 * std::fabs(f1));
    p.choose_and_flux();
    EXPECT_EQ(p.flux(1), f1);
    p.border->limit_border_outflow_by_code(13, second_ratio, c.outgoing);
    EXPECT_NEAR(p.flux(1), c.limited ? second_ratio * f1 : f1, 1e-15 * std::fabs(f1));
  }
}

// An outer border limited because its cell would run dry cuts its mass flux to the ratio
// whatever the kind: an imposed discharge (type of bc 3) is the flux itself, not the velocity
// times the section, so scaling the velocity alone once left it whole, and the cell, taken as
// empty, still let out the water it lacked. A flux into the domain is left as it is. Like
// every outer border it names no cell behind it to revisit (it once answered true, and the
// correction listed its own cell again at every pass).
TEST(MacroBorders, OuterOutflowLimitCutsTheMassFluxOfEveryKind) {
  struct Case {
    const char* what;
    uint8_t type_of_bc;
    double volume, u;
    std::array<double, 3> bc;
    double outgoing;
    bool limited;
  };
  const Case cases[] = {
      {"imposed discharge out", 3, 4.0, 0.4, {0, 3.0, 1.0}, 1.0, true},
      {"imposed discharge out of an empty section", 3, 0.0, 0.4, {0, 2.0, 1.0}, 1.0, true},
      {"imposed discharge in", 3, 4.0, 0.4, {0, -3.0, 1.0}, 1.0, false},
      {"imposed level, outflow", 2, 4.0, 0.6, {0.5, 0, 0}, 1.0, true},
  };
  const double ratio = 0.3, second_ratio = 0.5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MacroPair p(16, true);
    p.border->type_of_bc = c.type_of_bc;
    p.border->allocate_border_bc_values();
    for (int32_t k = 1; k <= 3; ++k) p.border->bc_values()(k) = c.bc[size_t(k - 1)];
    MacroPair::set(p.left, c.volume / 2.0, c.volume, c.u, 0.0);
    p.choose_and_flux();
    const double f1 = p.flux(1);
    ASSERT_NE(f1, 0.0);
    EXPECT_FALSE(p.border->limit_border_outflow_by_code(13, ratio, c.outgoing));
    EXPECT_DOUBLE_EQ(p.flux(1), c.limited ? ratio * f1 : f1);
    // Its cell listed again in the stage (behind a side its neighbour cut), the flux falls by
    // the second ratio from where the first left it: taken from the imposed discharge again, it
    // once let the whole discharge out of a cell the first cut had emptied. The next stage's
    // fluxes start whole.
    EXPECT_FALSE(p.border->limit_border_outflow_by_code(13, second_ratio, c.outgoing));
    EXPECT_DOUBLE_EQ(p.flux(1), c.limited ? ratio * second_ratio * f1 : f1);
    p.choose_and_flux();
    EXPECT_EQ(p.flux(1), f1);
    p.border->limit_border_outflow_by_code(13, second_ratio, c.outgoing);
    EXPECT_DOUBLE_EQ(p.flux(1), c.limited ? second_ratio * f1 : f1);
  }
}

TEST(MacroBorders, BoundaryVariants) {
  struct Case {
    const char* what;
    int32_t code;
    uint8_t type_of_bc;
    double level, volume, u;
    std::array<double, 3> bc;
    double bn, m5, f1;
    const char* message;
  };
  const Case cases[] = {
      {"outer wall", 16, 99, 1.0, 2.0, 0.7, {0, 0, 0}, 0.0, 10.0, 0.0, ""},
      {"outer level, no discharge", 16, 2, 1.0, 2.0, 0.0, {1.5, 0, 0}, 0.0, 10.0, 0.0, ""},
      {"outer level, inflow", 16, 2, 1.0, 2.0, -0.5, {1.5, 0, 0}, 0.0, 10.0, 0.0, ""},
      {"outer Froude, no discharge", 16, 4, 1.0, 2.0, 0.0, {0.5, 0, 0}, 0.0, 10.0, 0.0, ""},
      // The imposed discharge over an empty section gives no velocity.
      {"outer discharge, no section", 16, 3, 0.0, 0.0, 0.4, {0, 2.0, 1.0}, 0.0, 0.0, 2.0, ""},
      {"outer discharge", 16, 3, 2.0, 4.0, 0.4, {0, 3.0, 1.0}, 1.5, 2.0, 3.0, ""},
      {"outer depth",
       16,
       1,
       1.0,
       2.0,
       0.4,
       {2.0, 0, 0},
       0.4,
       1.0,
       0.4,
       " Pas prévu d impose une hauteur d eau dans un code macromaille car on travaille en "
       "altitude de surface libre\n"},
      {"impervious", 41, 0, 1.0, 2.0, 0.7, {0, 0, 0}, 0.0, 1.0, 0.0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MacroPair p(c.code, true);
    p.border->type_of_bc = c.type_of_bc;
    p.border->allocate_border_bc_values();
    for (int32_t k = 1; k <= 3; ++k) p.border->bc_values()(k) = c.bc[size_t(k - 1)];
    MacroPair::set(p.left, c.level, c.volume, c.u, 0.2);
    ConsoleCapture console;
    p.choose_and_flux();
    EXPECT_EQ(console.text(), c.message);
    EXPECT_DOUBLE_EQ(p.value(3), c.bn);
    EXPECT_DOUBLE_EQ(p.macro(5), c.m5);
    EXPECT_DOUBLE_EQ(p.flux(1), c.f1);
    if (c.type_of_bc == 1) {
      // The inner values kept.
      EXPECT_EQ(p.value(2), c.level);
      EXPECT_EQ(p.value(4), 0.2);
    }
  }
}

TEST(MacroBorders, ImperviousBorderTakesTheRelationsOfItsSideOfTheCell) {
  // On the cell's right side the left relations, on its left side the right ones, evaluated
  // at the cell's level either way; the pressure terms are those of a wall, nothing above
  // the relation's lowest level.
  struct Case {
    const char* what;
    bool high_side;
    double level;
    double pressure;  // F5 = F6: the pressure relation in use at the cell's level
  };
  const Case cases[] = {
      {"the cell's right side", true, 1.0, 1.0},
      {"the cell's left side", false, 1.0, 2.0},
      {"the cell's right side, at the bed", true, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MacroPair p(41, true);
    p.left->set_right_border(c.high_side ? p.border : nullptr);
    p.left->set_left_border(c.high_side ? nullptr : p.border);
    MacroPair::set(p.left, c.level, 2.0 * c.level, 0.7, 0.2);
    p.choose_and_flux();
    EXPECT_EQ(p.in_use(), p.pressure_table(!c.high_side));
    EXPECT_EQ(p.weight(0), 0.75);
    EXPECT_EQ(p.weight(1), 0.75);
    EXPECT_EQ(p.value(3), 0.0);
    EXPECT_EQ(p.macro(5), 1.0);
    EXPECT_EQ(p.flux(1), 0.0);
    EXPECT_EQ(p.flux(2), 0.0);
    EXPECT_EQ(p.flux(3), 0.0);
    EXPECT_NEAR(p.flux(5), c.pressure, 1e-12);
    EXPECT_EQ(p.flux(6), p.flux(5));
    if (c.level == 0.0) {
      EXPECT_EQ(p.flux(4), 0.0);
    }
  }
}

TEST(MacroBorders, FreeBorderOfTheLeftCellKeepsItsConveyance) {
  MacroPair p(13);
  ASSERT_EQ(p.border->inner_node, 0);
  p.border->inner_node = 1;
  MacroPair::set(p.left, 1.0, 2.0, 0.0, 0.0);
  MacroPair::set(p.right, 2.0, 4.0, 0.5, 0.0);
  p.border->macro().states[4].value = 7.0;
  p.choose_and_flux();
  // States 1 to 4 from the left side halfway to its strip's bed (level 0.5), state 5 kept.
  EXPECT_DOUBLE_EQ(p.macro(1), 0.5);
  EXPECT_DOUBLE_EQ(p.macro(2), 0.5);
  EXPECT_DOUBLE_EQ(p.macro(3), 0.0);
  EXPECT_DOUBLE_EQ(p.macro(4), 0.25);
  EXPECT_EQ(p.macro(5), 7.0);
  EXPECT_DOUBLE_EQ(p.value(2), 1.5);
  EXPECT_EQ(p.flux(1), 0.0);
}

TEST(MacroBorders, TheStateChoiceAndTheFluxesAllocateNothing) {
  if (!test::counting_allocations) GTEST_SKIP() << "allocations are not counted here";
  struct Case {
    int32_t code;
    double u_l, u_r, volume_r;
  };
  // Upwind both ways, stagnant with the complex relation, one cell empty, flows meeting, free.
  const Case cases[] = {{11, 1.0, 2.0, 1.0}, {11, -1.0, -2.0, 1.0}, {11, 0.0, 0.0, 1.0},
                        {11, 0.0, 0.0, 0.0}, {11, 1.0, -1.0, 1.0},  {13, 0.0, 0.0, 1.0},
                        {16, 0.5, 0.0, 1.0}, {41, 0.5, 0.0, 1.0}};
  for (const Case& c : cases) {
    MacroPair p(c.code, c.code == 16 || c.code == 41);
    MacroPair::set(p.left, 1.5, 3.0, c.u_l, 0.1);
    MacroPair::set(p.right, 0.5, c.volume_r, c.u_r, 0.1);
    const long before = test::allocation_count.load();
    for (int32_t k = 0; k < 10; ++k) p.choose_and_flux();
    EXPECT_EQ(test::allocation_count.load(), before) << "code " << c.code;
  }
}

TEST(ComplexRelationList, OneRelationPerMacroBorderWhateverTheThreads) {
  MacroBlock b;
  b.simulation_type = 21;
  b.impose_model_parameters();
  constexpr int32_t n = 400;
  b.reserve_block_storage(1, n);
  std::vector<BORDER_2D_FV_MACRO*> borders;
  for (int32_t k = 1; k <= n; ++k) {
    auto* border = static_cast<BORDER_2D_FV_MACRO*>(create_block_border(b, 11, k));
    update_border_links(*border, 1, b, k);
    border->list_position = 1000 + k;
    borders.push_back(border);
  }
  // Own relations of the list stay where they are as it grows.
  b.complex_relations.grow_list_of_tabular_values_complexe(3);
  const TABULAR_VALUES_COMPLEXE* first = &b.complex_relations.element(1);
  // The borders' records without their complex relations yet: the threads make and list them.
  for (BORDER_2D_FV_MACRO* border : borders) {
    auto record = std::make_unique<MACRO_BORDER_RECORD>();
    record->owner = border;
    b.storage.set_border_side_record(border->storage_slot, std::move(record));
  }
#pragma omp parallel for num_threads(8) default(none) shared(borders, b) schedule(static)
  for (int32_t k = 0; k < 2 * n; ++k)
    b.complex_relations.add_tabular_relation_to_list(*borders[size_t(k % n)], 2);
  EXPECT_EQ(b.complex_relations.count, n + 3);
  EXPECT_EQ(&b.complex_relations.element(1), first);
  std::set<const TABULAR_VALUES_COMPLEXE*> listed;
  for (int32_t e = 4; e <= b.complex_relations.count; ++e)
    listed.insert(&b.complex_relations.element(e));
  for (int32_t k = 0; k < n; ++k) {
    const MACRO_RELATION_SLOT& slot = borders[size_t(k)]->macro().slot(2);
    ASSERT_NE(slot.complexe, nullptr);
    EXPECT_EQ(listed.count(slot.complexe.get()), 1u);
    EXPECT_EQ(slot.complexe->owner_border_position, 1001 + k);
    EXPECT_EQ(slot.complexe->owner_relation_slot, 2);
  }
  // Emptying the list frees its own relations and none of the borders'.
  b.complex_relations.deallocate_tabular_values_complexe_list();
  EXPECT_EQ(b.complex_relations.count, n);
  EXPECT_EQ(b.complex_relations.increment, 100);
  // A border made anew at a slot and linked takes the place of the old one's relation.
  auto* again = static_cast<BORDER_2D_FV_MACRO*>(create_block_border(b, 11, 7));
  update_border_links(*again, 1, b, 7);
  link_macro_border_to_node_values(*again);
  EXPECT_EQ(b.complex_relations.count, n);
  // A border without relation slots cannot get one.
  auto plain = new_border_of_code(1);
  EXPECT_THROW(b.complex_relations.add_tabular_relation_to_list(*plain, 2), ProcessStop);
}

// The working values of a complex relation: one 0 per column of the slot's relation, none for a
// relation of no or a negative column count (or no relation); a list never filled finalises to
// nothing.
TEST(ComplexRelationList, WorkValuesFollowTheColumnsOfTheSlotsRelation) {
  DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE never_filled;
  never_filled.finalize_list_of_tabular_values_complexe();
  EXPECT_EQ(never_filled.count, 0);
  EXPECT_EQ(never_filled.capacity, 0);

  struct Case {
    bool has_relation;
    int32_t columns;
    int64_t work_values;
  };
  const Case cases[] = {{true, 3, 3}, {true, 1, 1}, {true, 0, 0}, {true, -2, 0}, {false, 0, 0}};
  for (const Case& c : cases) {
    MacroBlock b;
    b.simulation_type = 21;
    b.impose_model_parameters();
    b.reserve_block_storage(1, 1);
    auto* border = static_cast<BORDER_2D_FV_MACRO*>(create_block_border(b, 11, 1));
    update_border_links(*border, 1, b, 1);
    border->list_position = 4;
    auto record = std::make_unique<MACRO_BORDER_RECORD>();
    record->owner = border;
    b.storage.set_border_side_record(border->storage_slot, std::move(record));
    TABULAR_VALUES relation;
    relation.init_tabular_values();
    relation.column_count = c.columns;
    MACRO_RELATION_SLOT& slot = border->macro().slot(2);
    slot.left = c.has_relation ? &relation : nullptr;
    slot.right = slot.left;
    // Made twice: the second append refills the same relation.
    for (int32_t pass = 0; pass < 2; ++pass) {
      b.complex_relations.add_tabular_relation_to_list(*border, 2);
      ASSERT_NE(slot.complexe, nullptr);
      const TABULAR_VALUES_COMPLEXE& w = *slot.complexe;
      EXPECT_EQ(w.row.size(), c.work_values) << "columns " << c.columns;
      for (int64_t i = 1; i <= w.row.size(); ++i) EXPECT_EQ(w.row(i), 0.0);
      EXPECT_EQ(w.owner_border_position, 4);
      EXPECT_EQ(w.first_relation, slot.left);
      EXPECT_EQ(slot.in_use, &w);
      slot.complexe->row.fill(5.0);
    }
    EXPECT_EQ(b.complex_relations.count, 1);
  }
}

}  // namespace
}  // namespace nolt
