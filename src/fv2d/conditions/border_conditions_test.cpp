// Weak conditions reaching their borders: by cell and direction, along polylines, and through
// the multiple borders of cut cells.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "fv2d/conditions/border_conditions.hpp"
#include "fv2d/conditions/conditions_test_support.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

using test::ConditionBlock;

// The condition values of a border, empty when they were never prepared.
std::vector<double> values_of(const BORDER_PURE_WATER& b) {
  return b.bc_values().is_allocated() ? std::vector<double>(b.bc_values().begin(), b.bc_values().end())
                                    : std::vector<double>{};
}

// A polyline through the points (x, y), in order.
std::unique_ptr<VECTOR> polyline(const std::vector<std::pair<double, double>>& points) {
  auto v = std::make_unique<VECTOR>();
  for (const auto& [x, y] : points) v->add_point_to_vector(x, y);
  return v;
}

TEST(WeakCodes, EachCodeSetsItsKindAndPosition) {
  struct Case {
    int code;
    int kind;
    std::vector<double> values;  // empty: the values were not prepared
  };
  const std::vector<Case> cases = {
      {1, 1, {7.5, 0, 0, 0}},
      {2, 2, {7.5, 0, 0, 0}},
      {3, 3, {0, 7.5, 0, 0}},
      {31, 3, {0, 7.5, 0, 0}},
      {32, 3, {0, 0, 7.5, 0}},
      {4, 4, {7.5, 0, 0, 0}},
      {5, 5, {}},
      {7, 7, {0, 0, 0, 7.5}},
      {71, 71, {0, 0, 0, 7.5}},
      {12, 12, {7.5, 0, 0, 0}},
      {61, 61, {0, 7.5, 0, 0}},
      {62, 62, {0, 0, 7.5, 0}},
      {63, 63, {7.5, 0, 0, 0}},
      {0, 0, {}},
      {99, 0, {}},
      {-5, 0, {}},
  };
  for (const Case& c : cases) {
    ConditionBlock block({"##"}, 2.0, 3.0);
    BORDER_PURE_WATER& b = *block.side(1, 1, 1);
    apply_weak_code(b, static_cast<int8_t>(c.code), 7.5);
    EXPECT_EQ(b.type_of_bc, c.kind) << "code " << c.code;
    EXPECT_EQ(values_of(b), c.values) << "code " << c.code;
  }
}

TEST(WeakCodes, LaterConditionsKeepTheOtherPositions) {
  ConditionBlock block({"##"}, 2.0, 3.0);
  BORDER_PURE_WATER& b = *block.side(1, 1, 1);
  apply_weak_code(b, 32, 0.4);
  apply_weak_code(b, 31, 1.5);
  EXPECT_EQ(b.type_of_bc, 3);
  EXPECT_EQ(values_of(b), (std::vector<double>{0.0, 1.5, 0.4, 0.0}));
  // A code outside the table leaves kind and values; code 5 overwrites the kind only.
  apply_weak_code(b, 44, 9.0);
  EXPECT_EQ(b.type_of_bc, 3);
  apply_weak_code(b, 5, 9.0);
  EXPECT_EQ(b.type_of_bc, 5);
  EXPECT_EQ(values_of(b), (std::vector<double>{0.0, 1.5, 0.4, 0.0}));
}

TEST(BorderLookupByCell, FallsBackOnTheCellBelowAndLogsAMissingBorder) {
  // Row 1: cells (1, 1) and (2, 1); (3, 1) has no node. Row 2: only (1, 2).
  ConditionBlock block({"#..", "##."}, 2.0, 3.0);
  block.verbose = true;
  ConsoleCapture console;
  // d = 1 on (3, 1): the right border of (2, 1).
  impose_border_condition(block, 3, 1, 1, 1, 0.8);
  BORDER_PURE_WATER* east = static_cast<BORDER_PURE_WATER*>(block.at(2, 1)->right_border());
  EXPECT_EQ(east->type_of_bc, 1);
  EXPECT_EQ(values_of(*east), (std::vector<double>{0.8, 0.0, 0.0, 0.0}));
  // d = 2 on (2, 2): the up border of (2, 1).
  impose_border_condition(block, 2, 2, 2, 2, 10.5);
  BORDER_PURE_WATER* north = static_cast<BORDER_PURE_WATER*>(block.at(2, 1)->up_border());
  EXPECT_EQ(north->type_of_bc, 2);
  EXPECT_EQ(values_of(*north)[0], 10.5);
  // A cell's own side wins over its neighbour's: d = 1 on (2, 1) is the border between them.
  impose_border_condition(block, 2, 1, 1, 4, 0.3);
  EXPECT_EQ(block.at(1, 1)->right_border(), block.at(2, 1)->left_border());
  EXPECT_EQ(static_cast<BORDER_PURE_WATER*>(block.at(2, 1)->left_border())->type_of_bc, 4);
  EXPECT_EQ(console.text(), "");

  // Neither (3, 2) nor (2, 2) has a node for d = 1; nor (3, 2) nor (3, 1) for d = 2.
  impose_border_condition(block, 3, 2, 1, 1, 9.0);
  impose_border_condition(block, 3, 2, 2, 1, 9.0);
  EXPECT_EQ(console.text(),
            " Une condition limite est sans bord\n"
            " WARNING: no border at side 1 of cell (3, 2): its boundary condition is not imposed\n"
            " Une condition limite est sans bord\n"
            " WARNING: no border at side 2 of cell (3, 2): its boundary condition is not imposed\n");
  for (int32_t k = 1; k <= block.nb_borders; ++k) {
    const auto* b = static_cast<const BORDER_PURE_WATER*>(block.block_borders(k));
    if (b == east || b == north || b == block.at(2, 1)->left_border()) continue;
    EXPECT_EQ(b->type_of_bc, 0) << "border " << k;
    EXPECT_FALSE(b->bc_values().is_allocated()) << "border " << k;
  }
}

TEST(BordersAlongPolylines, DischargeSignFollowsTheDirectionOfTravel) {
  // 3 x 4 cells of 5 by 2 at (100, 200): the west edge x = 100 from y = 208 down to y = 200.
  ConditionBlock block({"###", "###", "###", "###"}, 5.0, 2.0);
  const auto west_values = [&](int k) {
    std::vector<double> v;
    for (int32_t j = 1; j <= 4; ++j) v.push_back(values_of(*block.side(1, j, 1))[k - 1]);
    return v;
  };
  double value = 2.0;
  auto down = polyline({{100.0, 208.0}, {100.0, 200.0}});
  select_borders_by_geometry(block, *down, 31, value);
  EXPECT_EQ(west_values(2), (std::vector<double>{2.0, 2.0, 2.0, 2.0}));
  for (int32_t j = 1; j <= 4; ++j) EXPECT_EQ(block.side(1, j, 1)->type_of_bc, 3);
  auto up = polyline({{100.0, 200.0}, {100.0, 208.0}});
  select_borders_by_geometry(block, *up, 31, value);
  EXPECT_EQ(west_values(2), (std::vector<double>{-2.0, -2.0, -2.0, -2.0}));
  // Code 32 writes the discharge along the border with the same sign rule.
  select_borders_by_geometry(block, *up, 32, value);
  EXPECT_EQ(west_values(3), (std::vector<double>{-2.0, -2.0, -2.0, -2.0}));
  EXPECT_EQ(value, 2.0);
  // Towards increasing x along the south edge: borders of direction 2 get +value.
  auto east = polyline({{100.0, 200.0}, {115.0, 200.0}});
  select_borders_by_geometry(block, *east, 31, value);
  for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(values_of(*block.side(i, 1, 2))[1], 2.0);
  // A depth along the north edge: kind 1, value 1; the east edge untouched.
  value = 1.25;
  auto north = polyline({{115.0, 208.0}, {100.0, 208.0}});
  select_borders_by_geometry(block, *north, 1, value);
  for (int32_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(block.side(i, 5, 2)->type_of_bc, 1);
    EXPECT_EQ(values_of(*block.side(i, 5, 2))[0], 1.25);
  }
  for (int32_t j = 1; j <= 4; ++j) EXPECT_EQ(block.side(4, j, 1)->type_of_bc, 0);
}

TEST(BordersAlongPolylines, TotalDischargeIsSpreadOverTheBordersFound) {
  // 3 x 3 cells of 5 by 4 at (100, 200): the total of 30 spreads over the lengths of the
  // borders found, whichever side it enters by. Three borders along x (5 m each): 30 / 3 / 5 = 2
  // on each; three along y (4 m each): 30 / 3 / 4 = 2.5.
  struct ROW {
    const char* name;
    std::vector<std::pair<double, double>> points;
    std::vector<std::array<int32_t, 3>> sides;  // (i, j, d) of the borders it reaches
    double unit_discharge;
    double sign = 1.0;  // of the discharge written on the borders: -1 drawn the other way
  };
  const std::vector<ROW> rows = {
      {"south edge eastwards", {{100.0, 200.0}, {115.0, 200.0}}, {{1, 1, 2}, {2, 1, 2}, {3, 1, 2}},
       2.0},
      {"west edge downwards", {{100.0, 212.0}, {100.0, 200.0}}, {{1, 1, 1}, {1, 2, 1}, {1, 3, 1}},
       2.5},
      // Part of an edge, between two grid nodes, drawn either way: the same two borders. Drawn
      // westward or downward from a node it took the border beyond that node too (30 / 3 / 5).
      {"part of the south edge eastwards", {{100.0, 200.0}, {110.0, 200.0}},
       {{1, 1, 2}, {2, 1, 2}}, 3.0},
      {"part of the south edge westwards", {{110.0, 200.0}, {100.0, 200.0}},
       {{1, 1, 2}, {2, 1, 2}}, 3.0, -1.0},
      {"part of the west edge upwards", {{100.0, 200.0}, {100.0, 208.0}},
       {{1, 1, 1}, {1, 2, 1}}, 3.75, -1.0},
      {"part of the west edge downwards", {{100.0, 208.0}, {100.0, 200.0}},
       {{1, 1, 1}, {1, 2, 1}}, 3.75},
  };
  for (const ROW& r : rows) {
    SCOPED_TRACE(r.name);
    ConditionBlock block({"###", "###", "###"}, 5.0, 4.0);
    double value = 30.0;
    auto line = polyline(r.points);
    select_borders_by_geometry(block, *line, 3, value);
    EXPECT_DOUBLE_EQ(value, r.unit_discharge);
    double entering = 0.0;
    for (const auto& [i, j, d] : r.sides) {
      const BORDER_PURE_WATER* b = block.side(i, j, d);
      EXPECT_EQ(b->type_of_bc, 3);
      EXPECT_DOUBLE_EQ(values_of(*b)[1], r.sign * r.unit_discharge);
      entering += values_of(*b)[1] * (d == 1 ? 4.0 : 5.0);
    }
    EXPECT_NEAR(entering, r.sign * 30.0, 1e-12);
    // No other border takes the condition.
    int32_t imposed = 0;
    for (int32_t k = 1; k <= block.nb_borders; ++k)
      if (static_cast<BORDER_PURE_WATER*>(block.block_borders(k))->type_of_bc == 3) ++imposed;
    EXPECT_EQ(imposed, static_cast<int32_t>(r.sides.size()));
  }
  // Cells that are not used are not admissible: with none left the polyline finds no border,
  // nothing is imposed and the value is kept.
  ConditionBlock unused({"##", "##"}, 5.0, 4.0);
  for (int32_t k = 1; k <= 4; ++k) unused.block_nodes(k)->used = false;
  double value = 30.0;
  auto west = polyline({{100.0, 208.0}, {100.0, 200.0}});
  {
    ConsoleCapture console;  // the discretisation's own message
    select_borders_by_geometry(unused, *west, 3, value);
  }
  EXPECT_EQ(value, 30.0);
  for (int32_t k = 1; k <= unused.nb_borders; ++k) {
    EXPECT_EQ(static_cast<BORDER_PURE_WATER*>(unused.block_borders(k))->type_of_bc, 0);
  }
}

TEST(CutCells, MultipleBordersHandTheirConditionToTheFirstLinkedBorder) {
  ConditionBlock block({"##", "##"}, 2.0, 3.0);
  block.cutcell_mode = true;
  // The west side of cell (1, 1) becomes a multiple border linking two borders of which the
  // first has a cut length.
  BORDER_PURE_WATER* west = block.side(1, 1, 1);
  BORDER_PURE_WATER* other = block.side(1, 2, 1);
  // A cut length of 0.7, the border's own.
  auto cut = [](BORDER_PURE_WATER* b) {
    b->own_side_links().own_length = 0.7;
    b->set_length_to_own_length();
  };
  cut(west);
  MULTIPLE_BORDER_2D_FV multiple;
  multiple.components.allocate(2);
  multiple.components(1) = west;
  multiple.components(2) = other;
  multiple.component_count = 2;
  block.at(1, 1)->set_left_border(&multiple);
  EXPECT_EQ(is_multiple_border(&multiple), &multiple);
  EXPECT_EQ(is_multiple_border(west), nullptr);

  impose_border_condition(block, 1, 1, 1, 1, 0.6);
  EXPECT_EQ(west->type_of_bc, 1);
  EXPECT_EQ(values_of(*west)[0], 0.6);
  // The open part of the cut side keeps its open length: the wall beside it in the multiple
  // border holds the closed part.
  EXPECT_EQ(*west->length(), 0.7);
  EXPECT_EQ(other->type_of_bc, 0);
  // Along a polyline the same: down the west edge of (1, 1), the discharge reaches `west`.
  cut(west);
  double q = 0.5;
  auto down = polyline({{100.0, 203.0}, {100.0, 200.0}});
  select_borders_by_geometry(block, *down, 31, q);
  EXPECT_EQ(west->type_of_bc, 3);
  EXPECT_EQ(values_of(*west), (std::vector<double>{0.6, 0.5, 0.0, 0.0}));
  EXPECT_EQ(*west->length(), 0.7);

  // A plain border with a length of its own takes the cell size, dx for direction 2; without
  // cut cells the cut length stays.
  BORDER_PURE_WATER* south = block.side(2, 1, 2);
  cut(south);
  impose_border_condition(block, 2, 1, 2, 1, 0.6);
  EXPECT_EQ(south->length(), &block.dx);
  block.cutcell_mode = false;
  BORDER_PURE_WATER* top = block.side(2, 3, 2);
  cut(top);
  impose_border_condition(block, 2, 3, 2, 1, 0.6);
  EXPECT_EQ(top->length(), &top->side_links().own_length);
  EXPECT_EQ(*top->length(), 0.7);
  EXPECT_EQ(top->type_of_bc, 1);
}

}  // namespace
}  // namespace nolt
