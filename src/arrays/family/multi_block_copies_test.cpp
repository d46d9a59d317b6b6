#include <gtest/gtest.h>

#include "arrays/family/nolt_array.hpp"

namespace nolt {
namespace {

TEST(MultiBlockCopies, BlocksTakeTheMasksOfTheOtherArraysBlocks) {
  const auto three_blocks = [](bool masks) {
    NOLT_REAL_MB_2D w;
    w.nb_blocks = 3;
    w.allocate_blocks();
    for (int32_t b = 1; b <= 3; ++b) {
      w.blocks(b)->init_header_values(1, b, 2, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
      w.real_blocks(b).allocate_real_2d();
      if (masks) w.real_blocks(b).reset_mask();
    }
    return w;
  };
  NOLT_REAL_MB_2D other = three_blocks(false);
  other.real_blocks(2).reset_mask();
  other.real_blocks(2).mask(2, 1, 1) = mask_true;
  NOLT_REAL_MB_2D a = three_blocks(true);
  a.real_blocks(2).values(1, 1) = 5.0f;
  a.copy_masks_real_mb_2d(other);
  EXPECT_FALSE(a.real_blocks(1).has_mask());
  EXPECT_FALSE(a.real_blocks(3).has_mask());
  ASSERT_TRUE(a.real_blocks(2).has_mask());
  EXPECT_EQ(a.real_blocks(2).mask.size(), 4);
  EXPECT_EQ(a.real_blocks(2).mask(2, 1, 1), mask_true);
  EXPECT_EQ(a.real_blocks(2).mask(1, 1, 1), mask_false);
  EXPECT_EQ(a.real_blocks(2).values(1, 1), 5.0f);

  // Other block counts, or none: nothing changes.
  NOLT_REAL_MB_2D two;
  two.nb_blocks = 2;
  two.allocate_blocks();
  NOLT_REAL_MB_2D b = three_blocks(true);
  b.copy_masks_real_mb_2d(two);
  EXPECT_TRUE(b.real_blocks(1).has_mask());
  NOLT_REAL_MB_2D empty1, empty2;
  empty1.copy_masks_real_mb_2d(empty2);
  EXPECT_EQ(empty1.nb_blocks, 0);
}

TEST(MultiBlockCopies, NodeArraysTakeTheGeometryOfAnyArray) {
  NOLT_REAL_2D single;
  single.init_header_values(1, 200, 100, 2.0, 3.0, 1000.0, 2000.0, 10.0, 20.0);
  NOLT_NODES_MB_2D nodes;
  nodes.init_from_array_nodes_mb_2d(single);
  EXPECT_EQ(nodes.nb_blocks, 1);
  EXPECT_EQ(nodes.origx, 1000.0);
  EXPECT_EQ(nodes.origy, 2000.0);
  ASSERT_EQ(nodes.integer_blocks.size(), 1);
  const NOLT_INTEGER_2D& block = nodes.integer_blocks(1);
  EXPECT_EQ(block.nbx, 200);
  EXPECT_EQ(block.nby, 100);
  EXPECT_EQ(block.dx, 2.0);
  EXPECT_EQ(block.dy, 3.0);
  EXPECT_EQ(block.origx, 0.0);
  EXPECT_EQ(block.origy, 0.0);
  EXPECT_EQ(block.translx, 10.0);
  EXPECT_EQ(block.values.size(), 20000);
  EXPECT_EQ(block.values(200, 100), 0);
  EXPECT_EQ(nodes.blocks(1), &nodes.integer_blocks(1));

  NOLT_INTEGER_MB_2D four;
  four.nb_blocks = 4;
  four.allocate_blocks();
  for (int32_t b = 1; b <= 4; ++b) {
    four.blocks(b)->init_header_values(6, b, 2, 1.0, 1.0, 10.0 * b, 5.0, 0.0, 0.0);
  }
  // The same node array again: the earlier single block gives way to the four.
  nodes.init_from_array_nodes_mb_2d(four);
  ASSERT_EQ(nodes.nb_blocks, 4);
  ASSERT_EQ(nodes.integer_blocks.size(), 4);
  for (int32_t b = 1; b <= 4; ++b) {
    EXPECT_EQ(nodes.integer_blocks(b).nbx, b);
    EXPECT_EQ(nodes.integer_blocks(b).origx, 10.0 * b);
    EXPECT_EQ(nodes.integer_blocks(b).values.size(), 2 * b);
  }
}

}  // namespace
}  // namespace nolt
