#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// nbx x nby cells of size d at origin (ox, oy) with translation (tx, ty); cell (i, j) holds
// first + 10 j + i.
NOLT_REAL_2D real_array(int32_t nbx, int32_t nby, double d, double ox, double oy, double tx,
                        double ty, float first = 0.0f) {
  NOLT_REAL_2D a;
  a.init_header_values(1, nbx, nby, d, d, ox, oy, tx, ty);
  a.allocate();
  for (int32_t j = 1; j <= nby; ++j)
    for (int32_t i = 1; i <= nbx; ++i) a.values(i, j) = first + static_cast<float>(10 * j + i);
  return a;
}

void expect_block(const NOLT_REAL_2D& block, const NOLT_REAL_2D& source, double origx,
                  double origy) {
  EXPECT_EQ(block.nbx, source.nbx);
  EXPECT_EQ(block.nby, source.nby);
  EXPECT_EQ(block.dx, source.dx);
  EXPECT_EQ(block.dy, source.dy);
  EXPECT_TRUE(test::close(block.origx, origx, 1e-9, 0.0));
  EXPECT_TRUE(test::close(block.origy, origy, 1e-9, 0.0));
  EXPECT_EQ(block.translx, 0.0);
  EXPECT_EQ(block.transly, 0.0);
  EXPECT_EQ(block.storage_type, 1);
  ASSERT_TRUE(block.values.is_allocated());
  EXPECT_TRUE(test::all_close(block.values.span(), source.values.span(), 0.0, 0.0));
}

TEST(MergeBlocks, OneArrayGivesOneCellOverItsWorldExtent) {
  const std::vector<NOLT_REAL_2D> arrays{real_array(10, 5, 2.0, 100.0, 50.0, 1000.0, 2000.0)};
  NOLT_REAL_MB_2D w;
  w.merge_blocks_real_mb_2d(&arrays);
  EXPECT_EQ(w.translx, 1100.0);
  EXPECT_EQ(w.transly, 2050.0);
  EXPECT_EQ(w.origx, 0.0);
  EXPECT_EQ(w.origy, 0.0);
  EXPECT_EQ(w.nbx, 1);
  EXPECT_EQ(w.nby, 1);
  EXPECT_EQ(w.nbz, 0);
  EXPECT_EQ(w.dx, 20.0);
  EXPECT_EQ(w.dy, 10.0);
  EXPECT_EQ(w.storage_type, 3);
  ASSERT_EQ(w.nb_blocks, 1);
  ASSERT_EQ(w.blocks(1), &w.real_blocks(1));
  expect_block(w.real_blocks(1), arrays[0], 0.0, 0.0);
}

TEST(MergeBlocks, ArraysSideBySideKeepTheirCellSizes) {
  // World extents [0, 20] x [0, 10] and [20, 40] x [5, 15].
  const std::vector<NOLT_REAL_2D> arrays{real_array(10, 5, 2.0, 0.0, 0.0, 0.0, 0.0),
                                         real_array(4, 2, 5.0, 10.0, 0.0, 10.0, 5.0)};
  NOLT_REAL_MB_2D w;
  w.merge_blocks_real_mb_2d(&arrays);
  EXPECT_EQ(w.dx, 40.0);
  EXPECT_EQ(w.dy, 15.0);
  EXPECT_EQ(w.translx, 0.0);
  ASSERT_EQ(w.nb_blocks, 2);
  expect_block(w.real_blocks(1), arrays[0], 0.0, 0.0);
  expect_block(w.real_blocks(2), arrays[1], 20.0, 5.0);
}

TEST(MergeBlocks, ListEntriesTakeBlocksOfMultiBlockArraysAndSkipOtherTypes) {
  const std::vector<NOLT_REAL_2D> sources{real_array(2, 2, 1.0, 0.0, 0.0, 0.0, 0.0, 100.0f),
                                          real_array(3, 1, 1.0, 2.0, 0.0, 0.0, 0.0, 200.0f),
                                          real_array(1, 4, 0.5, 5.0, 1.0, 0.0, 0.0, 300.0f)};
  NOLT_REAL_MB_2D three;
  three.merge_blocks_real_mb_2d(&sources);
  NOLT_INTEGER_2D integer;
  integer.init_header_values(6, 50, 50, 1.0, 1.0, -100.0, -100.0, 0.0, 0.0);
  integer.allocate();
  NOLT_REAL_2D inactive = real_array(1, 1, 1.0, -500.0, -500.0, 0.0, 0.0);
  NOLT_REAL_2D last = real_array(2, 1, 1.0, 10.0, 10.0, 0.0, 0.0, 400.0f);

  DYNAMIC_LIST_OF_NOLT_ARRAY list;
  list.init_array_list();
  list.add_to_array_list(three, false);
  list.add_to_array_list(integer, false);
  list.add_to_array_list(inactive, false, false);
  list.add_to_array_list(last, false);

  const std::vector<NOLT_REAL_2D> arrays{real_array(1, 1, 1.0, 3.0, 3.0, 0.0, 0.0, 500.0f),
                                         real_array(1, 1, 1.0, 4.0, 4.0, 0.0, 0.0, 600.0f)};
  NOLT_REAL_MB_2D w;
  w.merge_blocks_real_mb_2d(&arrays, &list);
  // The two arrays first, then the three blocks in their order, then the last entry; the
  // integer array and the inactive entry take no part.
  ASSERT_EQ(w.nb_blocks, 6);
  EXPECT_EQ(w.translx, 0.0);
  EXPECT_EQ(w.transly, 0.0);
  EXPECT_EQ(w.dx, 12.0);
  EXPECT_EQ(w.dy, 11.0);
  expect_block(w.real_blocks(1), arrays[0], 3.0, 3.0);
  expect_block(w.real_blocks(2), arrays[1], 4.0, 4.0);
  // The blocks of `three` carry translation 0: their world extents are their origins.
  expect_block(w.real_blocks(3), sources[0], 0.0, 0.0);
  expect_block(w.real_blocks(4), sources[1], 2.0, 0.0);
  expect_block(w.real_blocks(5), sources[2], 5.0, 1.0);
  expect_block(w.real_blocks(6), last, 10.0, 10.0);
  // The inputs are left as they were.
  EXPECT_EQ(three.nb_blocks, 3);
  EXPECT_EQ(three.real_blocks(2).values(3, 1), 213.0f);
}

TEST(MergeBlocks, InputWithoutValuesGivesABlockWithoutValues) {
  std::vector<NOLT_REAL_2D> arrays(1);
  arrays[0].init_header_values(1, 3, 2, 1.0, 1.0, 5.0, 6.0, 0.0, 0.0);
  NOLT_REAL_MB_2D w;
  w.merge_blocks_real_mb_2d(&arrays);
  ASSERT_EQ(w.nb_blocks, 1);
  EXPECT_EQ(w.real_blocks(1).nbx, 3);
  EXPECT_FALSE(w.real_blocks(1).values.is_allocated());
}

TEST(MergeBlocks, NoInputGivesNoBlocks) {
  NOLT_REAL_MB_2D w;
  w.merge_blocks_real_mb_2d();
  EXPECT_EQ(w.nb_blocks, 0);
  EXPECT_EQ(w.translx, std::numeric_limits<double>::max());
  EXPECT_EQ(w.transly, std::numeric_limits<double>::max());
  EXPECT_EQ(w.origx, 0.0);
  EXPECT_EQ(w.dx, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(w.dy, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(w.storage_type, 3);
}

TEST(MergeBlocks, ItsOwnBlocksGivenAgainAreCopiedBeforeTheyAreReplaced) {
  const std::vector<NOLT_REAL_2D> arrays{real_array(2, 2, 1.0, 0.0, 0.0, 50.0, 60.0),
                                         real_array(1, 3, 2.0, 5.0, 0.0, 50.0, 60.0)};
  NOLT_REAL_MB_2D w;
  w.merge_blocks_real_mb_2d(&arrays);
  DYNAMIC_LIST_OF_NOLT_ARRAY list;
  list.init_array_list();
  list.add_to_array_list(w, false);
  list.add_to_array_list(w, false);
  w.merge_blocks_real_mb_2d(nullptr, &list);
  ASSERT_EQ(w.nb_blocks, 4);
  // The old blocks' world extents were their offsets: (0, 0) and (5, 0).
  expect_block(w.real_blocks(1), arrays[0], 0.0, 0.0);
  expect_block(w.real_blocks(2), arrays[1], 5.0, 0.0);
  expect_block(w.real_blocks(4), arrays[1], 5.0, 0.0);
  EXPECT_EQ(w.translx, 0.0);
  EXPECT_EQ(w.dx, 7.0);
}

}  // namespace
}  // namespace nolt
