#include <gtest/gtest.h>

#include <optional>

#include "core/vertex/vertex.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/conditions/conditions_test_support.hpp"

namespace nolt {
namespace {

// A 3 x 2 block of 10 x 5 cells from (100, 200), the cell (3, 2) missing; no cell is computed.
test::ConditionBlock three_by_two() { return test::ConditionBlock({"##.", "###"}, 10.0, 5.0); }

VERTEX at(double x, double y) {
  VERTEX p;
  p.x = x;
  p.y = y;
  return p;
}

TEST(CellValueReferences, EachKindRefersToItsQuantityAndListsTheCellOnce) {
  test::ConditionBlock block = three_by_two();
  NODE_2D_PURE_WATER& cell = *block.at(2, 1);
  ASSERT_FALSE(cell.to_compute);
  ASSERT_FALSE(cell.source().is_allocated());
  // Kind 1 at a point of cell (2, 1), twice: the cell joins once, its fresh source 1 both times.
  const VERTEX inside = at(117.0, 203.0);
  double* first = nullptr;
  block.get_cell_value_pointer_by_kind_2d_fv(first, 1, &inside);
  ASSERT_TRUE(cell.source().is_allocated());
  EXPECT_EQ(first, &cell.source()(1));
  EXPECT_EQ(*first, 0.0);
  double* second = nullptr;
  block.get_cell_value_pointer_by_kind_2d_fv(second, 1, nullptr, 2, 1);
  EXPECT_EQ(second, first);
  EXPECT_EQ(block.computed_nodes.count, 1);
  EXPECT_TRUE(cell.to_compute);
  // Kinds 6, 7 and 8 of the same cell list nothing new.
  double* depth = nullptr;
  double* bed = nullptr;
  double* source_4 = nullptr;
  block.get_cell_value_pointer_by_kind_2d_fv(depth, 6, &inside);
  block.get_cell_value_pointer_by_kind_2d_fv(bed, 7, nullptr, 2, 1);
  block.get_cell_value_pointer_by_kind_2d_fv(source_4, 8, &inside);
  EXPECT_EQ(depth, &cell.values().previous(unknown_depth));
  EXPECT_EQ(bed, &cell.values().previous(unknown_bed));
  EXPECT_EQ(source_4, &cell.source()(4));
  EXPECT_EQ(block.computed_nodes.count, 1);
  // Kind 6 first on another cell, kind 1 after it: listed once, and by the model operation.
  NODE_2D_PURE_WATER& other = *block.at(1, 2);
  EXPECT_EQ(block.get_value_pointer_by_kind(6, std::nullopt, std::nullopt, 105.0, 209.0, 0.0),
            &other.values().previous(unknown_depth));
  EXPECT_EQ(block.get_value_pointer_by_kind(1, 1, 2, 0.0, 0.0, 0.0), &other.source()(1));
  EXPECT_EQ(block.computed_nodes.count, 2);
  EXPECT_EQ(&block.computed_nodes.at(2), &other);
}

TEST(CellValueReferences, UnknownKindsAndPointsOffTheCellsLeaveTheReference) {
  test::ConditionBlock block = three_by_two();
  double kept = 0.0;
  const VERTEX missing_cell = at(125.0, 208.0);
  const VERTEX outside = at(95.0, 203.0);
  struct CASE {
    int32_t kind;
    const VERTEX* point;
  };
  for (const CASE& c : {CASE{3, &missing_cell}, CASE{3, nullptr}, CASE{1, &missing_cell},
                        CASE{6, &outside}, CASE{0, nullptr}}) {
    double* reference = &kept;
    block.get_cell_value_pointer_by_kind_2d_fv(reference, c.kind, c.point, 1, 1);
    EXPECT_EQ(reference, &kept) << c.kind;
  }
  EXPECT_EQ(block.computed_nodes.count, 0);
  EXPECT_FALSE(block.at(1, 1)->to_compute);
}

}  // namespace
}  // namespace nolt
