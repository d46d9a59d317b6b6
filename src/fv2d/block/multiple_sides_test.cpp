// Cut sides wrapped into multiple borders and closed sides.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fv2d/block/cutcell_test_support.hpp"

namespace nolt {

TEST(MultipleSides, ASideIsWrappedOnceAndTheMultipleBorderTakesItsPlaceInBothCells) {
  // Cells (2, 2) and (3, 2) active, everything else inactive; cells of 2 x 1 m.
  struct Case {
    int32_t i, j, orientation;
    int32_t cell_i, cell_j, side;  // the cell and side (1 W, 2 E, 3 S, 4 N) the side is
    int32_t other_i, other_j, other_side;  // the other cell's, when there is one
    double size;
  };
  const std::vector<Case> cases = {
      {3, 2, 1, 2, 2, 2, 3, 2, 1, 1.0},  // between the two cells
      {2, 3, 2, 2, 2, 4, 0, 0, 0, 2.0},  // (2, 3) inactive: the north side of (2, 2)
      {2, 2, 2, 2, 2, 3, 0, 0, 0, 2.0},  // the south side of (2, 2)
      {4, 2, 1, 3, 2, 2, 0, 0, 0, 1.0},  // the east side of (3, 2)
  };
  for (const Case& c : cases) {
    auto b = cut_block("multiple_sides", {"....", ".11.", "...."}, 2.0, 1.0);
    BORDER_FV_2D* initial = side_of(*b, c.cell_i, c.cell_j, c.side);
    BORDER_FV_2D* got = nullptr;
    double size = 0.0;
    b->build_multiple_border_of_side_2d_fv(c.i, c.j, c.orientation, got, size);
    EXPECT_EQ(got, initial) << c.i << c.j << c.orientation;
    EXPECT_EQ(size, c.size);
    ASSERT_EQ(b->multiple_borders.count, 1);
    auto* m = static_cast<MULTIPLE_BORDER_PURE_WATER*>(b->multiple_borders.items(1));
    EXPECT_EQ(m->multiple_list_position, 1);
    ASSERT_EQ(m->component_count, 1);
    EXPECT_EQ(m->components(1), initial);
    EXPECT_EQ(m->linked_border(), initial);
    EXPECT_EQ(length_of(*m), c.size);
    EXPECT_EQ(side_of(*b, c.cell_i, c.cell_j, c.side), m);
    if (c.other_i != 0) {
      EXPECT_EQ(side_of(*b, c.other_i, c.other_j, c.other_side), m);
    }
    // The second call finds the multiple border and makes none.
    BORDER_FV_2D* again = nullptr;
    b->build_multiple_border_of_side_2d_fv(c.i, c.j, c.orientation, again, size);
    EXPECT_EQ(again, initial);
    EXPECT_EQ(b->multiple_borders.count, 1);
  }
}

TEST(MultipleSides, TheWeightsOfATurnedCellAreTurned) {
  // One cut cell (2, 2) of open area 0.8 (porosity 0.4) with one cut side open over 0.9, on
  // cells of 2 x 1 m, then the same cell turned by 90 degrees on cells of 1 x 2 m: the west and
  // east sides become the south and north sides, and the weights are the same.
  struct Case {
    double dx, dy;
    int32_t i, j, orientation;  // the cut side's address
    int32_t side;               // and the cell's side it is (1 W, 2 E, 3 S, 4 N)
  };
  struct Turned {
    Case before, after;
  };
  const std::vector<Turned> cases = {
      {{2.0, 1.0, 2, 2, 1, 1}, {1.0, 2.0, 2, 2, 2, 3}},  // west -> south
      {{2.0, 1.0, 3, 2, 1, 2}, {1.0, 2.0, 2, 3, 2, 4}},  // east -> north
  };
  auto weigh = [](const Case& c) {
    auto b = cut_block("turned_weights", {"...", ".1.", "..."}, c.dx, c.dy);
    open_all_cells(*b);
    cut_cell(*b, 2, 2, 0.8);
    BORDER_FV_2D* initial = nullptr;
    double size = 0.0;
    b->build_multiple_border_of_side_2d_fv(c.i, c.j, c.orientation, initial, size);
    EXPECT_EQ(size, 1.0);
    EXPECT_NE(initial, nullptr);
    if (initial == nullptr) return std::pair{0.0, 0.0};
    set_open_length(*initial, 0.9);
    EXPECT_TRUE(side_of(*b, 2, 2, c.side)->multiple);
    const double phi = cell_at(*b, 2, 2).compute_node_border_weights();
    return std::pair{phi, length_of(*initial)};
  };
  for (const Turned& t : cases) {
    SCOPED_TRACE("side " + std::to_string(t.before.side));
    const auto [phi, length] = weigh(t.before);
    EXPECT_DOUBLE_EQ(phi, 0.4);
    EXPECT_GT(length, 0.9);  // rescaled: the side is more open than the cell
    const auto [turned_phi, turned_length] = weigh(t.after);
    EXPECT_EQ(turned_phi, phi);
    EXPECT_EQ(turned_length, length);
  }
}

TEST(MultipleSides, ASideWithoutCellOrABadOrientationGivesNoBorder) {
  auto b = cut_block("multiple_sides_none", {"....", ".11.", "...."}, 2.0, 1.0);
  BORDER_FV_2D* got = b->block_borders(1);
  double size = -1.0;
  b->build_multiple_border_of_side_2d_fv(2, 2, 3, got, size);
  EXPECT_EQ(got, b->block_borders(1));  // untouched
  EXPECT_EQ(size, -1.0);
  b->build_multiple_border_of_side_2d_fv(1, 3, 2, got, size);  // between two inactive cells
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(size, 2.0);
  EXPECT_EQ(b->multiple_borders.count, 0);
}

TEST(MultipleSides, AClosedSideTakesCode15BetweenComputedCellsAnd14BesideOne) {
  struct Case {
    bool east_used;
    bool wrapped;
    int16_t code;
  };
  for (const Case& c : std::vector<Case>{{true, false, 15}, {false, false, 14}, {true, true, 15}}) {
    auto b = cut_block("closed_sides", {"....", ".11.", "...."});
    cell_at(*b, 3, 2).used = c.east_used;
    BORDER_FV_2D* inner = side_of(*b, 3, 2, 1);
    if (c.wrapped) {
      BORDER_FV_2D* got = nullptr;
      double size = 0.0;
      b->build_multiple_border_of_side_2d_fv(3, 2, 1, got, size);
    }
    b->mark_cut_side_border_2d_fv(3, 2, 1);
    EXPECT_EQ(border_values(*inner).type_code, c.code);
    EXPECT_EQ(border_values(*inner).status, c.code);
    if (c.wrapped) {
      EXPECT_EQ(border_values(*side_of(*b, 3, 2, 1)).type_code, 8);
    }
  }
  // An outer border keeps its code.
  auto b = cut_block("closed_outer", {"....", ".11.", "...."});
  BORDER_FV_2D* outer = side_of(*b, 2, 2, 1);
  border_values(*outer).type_code = 6;
  b->mark_cut_side_border_2d_fv(2, 2, 1);
  EXPECT_EQ(border_values(*outer).type_code, 6);
}

}  // namespace nolt
