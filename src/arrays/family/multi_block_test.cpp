#include <gtest/gtest.h>

#include "arrays/family/nolt_array.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

void block_header(NOLT_ARRAY& block, int32_t nx, int32_t ny, double d, double ox, double oy) {
  block.init_header_values(block.storage_type, nx, ny, d, d, ox, oy, 0.0, 0.0);
}

TEST(MultiBlock, GrowingTheRealBlockListKeepsTheBlocks) {
  NOLT_REAL_MB_2D w;
  w.nb_blocks = 2;
  w.allocate_blocks();
  block_header(*w.blocks(1), 2, 2, 1.0, 0.0, 0.0);
  block_header(*w.blocks(2), 3, 1, 2.0, 5.0, 0.0);
  w.allocate();
  w.allocate_mask();
  w.real_blocks(1).values(2, 2) = 4.0f;
  w.real_blocks(2).mask(3, 1, 1) = mask_true;
  EXPECT_FALSE(w.has_mask());  // a multi-block array keeps no mask of its own

  w.nb_blocks = 3;
  w.allocate_blocks();
  ASSERT_EQ(w.real_blocks.size(), 3);
  ASSERT_EQ(w.blocks.size(), 3);
  for (int32_t b = 1; b <= 3; ++b) EXPECT_EQ(w.blocks(b), &w.real_blocks(b));
  EXPECT_EQ(w.real_blocks(1).values(2, 2), 4.0f);
  EXPECT_EQ(w.real_blocks(2).dx, 2.0);
  EXPECT_EQ(w.real_blocks(2).mask(3, 1, 1), mask_true);
  EXPECT_EQ(w.real_blocks(3).nbx, 0);
  EXPECT_FALSE(w.real_blocks(3).values.is_allocated());

  // Block 3 with no cells along x gets empty values; the others full arrays of zeros.
  block_header(*w.blocks(3), 0, 4, 1.0, 0.0, 0.0);
  w.allocate();
  EXPECT_EQ(w.real_blocks(3).values.size(), 0);
  EXPECT_EQ(w.real_blocks(1).values(2, 2), 0.0f);
  EXPECT_EQ(w.real_blocks(2).values.size(), 3);

  // A copy of the array refers to its own blocks.
  NOLT_REAL_MB_2D copy = w;
  EXPECT_EQ(copy.blocks(2), &copy.real_blocks(2));
}

TEST(MultiBlock, IntegerBlockListIsKeptWhateverItsLength) {
  NOLT_INTEGER_MB_2D w;
  w.nb_blocks = 2;
  w.allocate_blocks();
  block_header(*w.blocks(1), 2, 2, 1.0, 0.0, 0.0);
  w.nb_blocks = 3;
  w.allocate_blocks();
  EXPECT_EQ(w.integer_blocks.size(), 2);
  EXPECT_EQ(w.blocks.size(), 2);
  EXPECT_EQ(w.integer_blocks(1).nbx, 2);
  w.allocate();  // loops stop at the end of the list
  EXPECT_EQ(w.integer_blocks(1).values.size(), 4);
}

TEST(MultiBlock, ResetAndSetValuesFromTheBlockMasks) {
  NOLT_REAL_MB_2D w;
  w.nb_blocks = 2;
  w.allocate_blocks();
  block_header(*w.blocks(1), 2, 1, 1.0, 0.0, 0.0);
  block_header(*w.blocks(2), 2, 1, 1.0, 2.0, 0.0);
  w.real_blocks(1).allocate_real_2d();
  w.real_blocks(1).values(1, 1) = 3.0f;
  w.reset_values();
  EXPECT_EQ(w.real_blocks(1).values(1, 1), 0.0f);
  EXPECT_FALSE(w.real_blocks(2).values.is_allocated());  // a block without values stays so

  w.allocate();
  w.reset_mask();
  for (int32_t b = 1; b <= 2; ++b) {
    w.real_blocks(b).values(1, 1) = 7.0f;
    w.real_blocks(b).values(2, 1) = 8.0f;
    w.real_blocks(b).mask(2, 1, 1) = mask_true;
  }
  w.set_value_all_blocks_real_mb_2d(-99999.0f);
  EXPECT_EQ(w.real_blocks(2).values(1, 1), 0.0f);
  EXPECT_EQ(w.real_blocks(2).values(2, 1), 8.0f);
  w.set_value_all_blocks_real_mb_2d();
  EXPECT_EQ(w.real_blocks(1).values(1, 1), 0.0f);
  EXPECT_EQ(w.real_blocks(1).values(2, 1), 1.0f);
}

HEADER_NOLT_ARRAY two_block_header() {
  HEADER_NOLT_ARRAY h;
  h.origx = 100.0;
  h.origy = 200.0;
  h.nb_blocks = 2;
  h.block_headers.allocate(2);
  h.block_headers(1).nbx = 10;
  h.block_headers(1).nby = 10;
  h.block_headers(1).dx = 1.0;
  h.block_headers(1).dy = 1.0;
  h.block_headers(2) = h.block_headers(1);
  h.block_headers(2).origx = 10.0;
  h.block_headers(2).origy = 5.0;
  h.block_headers(2).translx = 3.0;
  return h;
}

TEST(MultiBlock, SetUpFromAHeaderWithBlockHeaders) {
  NOLT_REAL_MB_2D real;
  real.init_from_header(two_block_header());
  EXPECT_EQ(real.storage_type, 3);
  ASSERT_EQ(real.real_blocks.size(), 2);
  const NOLT_REAL_2D& b2 = real.real_blocks(2);
  EXPECT_EQ(b2.storage_type, 1);
  EXPECT_EQ(b2.bytes_per_value, 4);
  EXPECT_EQ(b2.values.size(), 100);
  EXPECT_EQ(b2.translx, 3.0);  // block headers are taken as they are
  // The whole array gets the blocks' extent: one cell over their union.
  EXPECT_EQ(real.origx, 100.0);
  EXPECT_EQ(real.origy, 200.0);
  EXPECT_EQ(real.dx, 20.0);
  EXPECT_EQ(real.dy, 15.0);
  EXPECT_EQ(real.nbx, 1);
  EXPECT_EQ(real.nby, 1);
  EXPECT_EQ(real.nbz, 0);
  EXPECT_EQ(b2.origx, 10.0);

  NOLT_INTEGER_MB_2D integer;
  integer.init_from_header(two_block_header());
  EXPECT_EQ(integer.storage_type, 9);
  EXPECT_EQ(integer.integer_blocks(1).storage_type, 6);
  EXPECT_EQ(integer.nbx, 0);  // no extent for the integer type

  // A plain header makes the blocks without geometry or values.
  HEADER_NOLT_GENERIC plain;
  plain.nb_blocks = 2;
  NOLT_REAL_MB_2D bare;
  bare.init_from_header(plain);
  ASSERT_EQ(bare.real_blocks.size(), 2);
  EXPECT_EQ(bare.real_blocks(1).nbx, 0);
  EXPECT_FALSE(bare.real_blocks(1).values.is_allocated());

  NOLT_REAL_MB_2D none;
  none.compute_blocks_extent();
  EXPECT_EQ(none.nbx, 0);
}

// A set-up from a header makes the real blocks anew: nothing of an earlier geometry remains.
TEST(MultiBlock, RealSetUpFromAHeaderStartsEveryBlockAnew) {
  HEADER_NOLT_ARRAY small = two_block_header();
  for (int32_t b = 1; b <= 2; ++b) {
    small.block_headers(b).nbx = 2;
    small.block_headers(b).nby = 2;
  }
  NOLT_REAL_MB_2D w;
  w.init_from_header(small);
  NOLT_REAL_2D& first = w.real_blocks(1);
  first.values(2, 2) = 7.0f;
  first.reset_mask();
  first.init_patch_list();
  first.add_patch(1, 1);
  // Larger blocks: zero values, and neither the old 2 x 2 mask nor the old patches.
  w.init_from_header(two_block_header());
  ASSERT_EQ(w.real_blocks.size(), 2);
  EXPECT_EQ(w.real_blocks(1).values.size(), 100);
  EXPECT_EQ(w.real_blocks(1).values(2, 2), 0.0f);
  EXPECT_FALSE(w.real_blocks(1).has_mask());
  EXPECT_FALSE(w.real_blocks(1).patches);
  EXPECT_EQ(w.blocks(1), &w.real_blocks(1));
  // A header without block headers leaves blocks without geometry or values.
  HEADER_NOLT_GENERIC plain;
  plain.nb_blocks = 2;
  w.init_from_header(plain);
  ASSERT_EQ(w.real_blocks.size(), 2);
  EXPECT_EQ(w.real_blocks(1).nbx, 0);
  EXPECT_FALSE(w.real_blocks(1).values.is_allocated());
}

// A set-up from a header gives the array the header's blocks, whatever list it held before.
TEST(MultiBlock, SetUpFromAHeaderReplacesABlockListOfAnotherLength) {
  for (const int32_t before : {1, 3}) {
    NOLT_INTEGER_MB_2D w;
    w.nb_blocks = before;
    w.allocate_blocks();
    w.init_from_header(two_block_header());
    ASSERT_EQ(w.integer_blocks.size(), 2) << before;
    ASSERT_EQ(w.blocks.size(), 2) << before;
    for (int32_t b = 1; b <= 2; ++b) {
      EXPECT_EQ(w.blocks(b), &w.integer_blocks(b));
      EXPECT_EQ(w.integer_blocks(b).storage_type, 6);
      EXPECT_EQ(w.integer_blocks(b).values.size(), 100);
    }
    EXPECT_EQ(w.integer_blocks(2).origx, 10.0);
  }
}

TEST(MultiBlock, MasksBelongToTheBlocks) {
  NOLT_REAL_MB_2D w;
  w.init_from_header(two_block_header());
  w.allocate_mask();
  EXPECT_FALSE(w.has_mask());
  EXPECT_TRUE(w.real_blocks(1).has_mask());
  EXPECT_EQ(w.real_blocks(2).mask.size(), 100);
  w.real_blocks(2).mask(4, 4, 1) = mask_true;
  NOLT_REAL_MB_2D other;
  other.init_from_header(two_block_header());
  other.reset_mask(&w);
  EXPECT_EQ(other.real_blocks(2).mask(4, 4, 1), mask_true);
  w.reset_mask();
  EXPECT_EQ(w.real_blocks(2).mask(4, 4, 1), mask_false);

  // A source with another block count leaves the masks as they are.
  other.real_blocks(1).mask(1, 1, 1) = mask_true;
  NOLT_REAL_MB_2D three;
  three.nb_blocks = 3;
  three.allocate_blocks();
  three.allocate_mask();
  other.reset_mask(&three);
  EXPECT_EQ(other.real_blocks(1).mask(1, 1, 1), mask_true);
  EXPECT_EQ(other.real_blocks(2).mask(4, 4, 1), mask_true);
  // A negative block count: nothing is made or cleared.
  NOLT_REAL_2D odd;
  odd.nb_blocks = -1;
  odd.reset_mask();
  EXPECT_FALSE(odd.has_mask());
}

// Node numbering over two blocks side by side: block 1 covers x in [0, 4], block 2 [4, 8],
// both of 4 x 2 cells of 1, in a whole array at origin (10, 20) with W-level cells of 1.
NOLT_NODES_MB_2D side_by_side(double second_offset = 4.0) {
  NOLT_NODES_MB_2D w;
  w.init_header_values(9, 8, 2, 1.0, 1.0, 10.0, 20.0, 0.0, 0.0, 2);
  w.allocate_blocks();
  block_header(*w.blocks(1), 4, 2, 1.0, 0.0, 0.0);
  block_header(*w.blocks(2), 4, 2, 1.0, second_offset, 0.0);
  w.allocate();
  return w;
}

TEST(MultiBlock, NodeNumberLookups) {
  NOLT_NODES_MB_2D w = side_by_side();
  w.set_value_at_xy_nodes_mb_2d(15.5, 20.5, 7);  // inside block 2 only
  EXPECT_EQ(w.integer_blocks(2).values(2, 1), 7);
  for (int32_t v : w.integer_blocks(1).values) EXPECT_EQ(v, 0);
  // On the common edge x = 14 both hold the point; the later block answers, at its first
  // column.
  w.integer_blocks(1).values(4, 1) = 3;
  w.integer_blocks(2).values(1, 1) = 5;
  EXPECT_EQ(w.get_value_at_xy_nodes_mb_2d(14.0, 20.5), 5);
  EXPECT_EQ(w.get_value_at_xy_nodes_mb_2d(30.0, 20.5), 0);  // no block
  // W-level cell (6, 1) has its centre at (15.5, 20.5).
  EXPECT_EQ(w.get_value_at_ij_nodes_mb_2d(6, 1), 7);
  w.set_value_at_ij_nodes_mb_2d(1, 2, 9);
  EXPECT_EQ(w.integer_blocks(1).values(1, 2), 9);
  // A point on the right edge of the last block reads its last column.
  w.integer_blocks(2).values(4, 2) = 11;
  EXPECT_EQ(w.get_value_at_xy_nodes_mb_2d(18.0, 22.0), 11);

  // Overlapping blocks: the later one wins even with 0.
  NOLT_NODES_MB_2D o = side_by_side(0.0);
  o.integer_blocks(1).values(2, 1) = 4;
  EXPECT_EQ(o.get_value_at_xy_nodes_mb_2d(11.5, 20.5), 0);
  o.set_value_at_xy_nodes_mb_2d(11.5, 20.5, 6);
  EXPECT_EQ(o.integer_blocks(1).values(2, 1), 6);  // every block that holds the point
  EXPECT_EQ(o.integer_blocks(2).values(2, 1), 6);

  NOLT_NODES_MB_2D empty;
  EXPECT_EQ(empty.get_value_at_ij_nodes_mb_2d(1, 1), 0);
}

// The cells that single_block_cells gives are those the writer itself writes, cell by cell, on
// blocks that lie on the grid, are shifted from it, smaller or larger than it, of another cell
// size, or have fewer values than their header counts; and it gives nothing for two blocks.
TEST(MultiBlock, SingleBlockCellsAreThoseTheWriterWrites) {
  struct Case {
    double step, block_x, block_y, cell;
    int32_t nx, ny, allocated_x;
  };
  const Case cases[] = {{1.0, 0.0, 0.0, 1.0, 6, 5, 6},  {1.0, 2.0, 1.0, 1.0, 3, 3, 3},
                        {1.0, -1.5, 0.0, 1.0, 9, 7, 9}, {25.0, 12.5, 0.0, 25.0, 4, 5, 4},
                        {1.0, 0.0, 0.0, 2.0, 3, 3, 3},  {0.1, 0.0, 0.0, 0.1, 6, 5, 4}};
  const int32_t grid_x = 7, grid_y = 6;
  for (const Case& c : cases) {
    NOLT_NODES_MB_2D w;
    w.init_header_values(9, grid_x, grid_y, c.step, c.step, 100.0, -30.0, 0.0, 0.0, 1);
    w.allocate_blocks();
    block_header(*w.blocks(1), c.nx, c.ny, c.cell, c.block_x, c.block_y);
    w.allocate();
    w.integer_blocks(1).values = Array2<int32_t>(c.allocated_x, c.ny);
    w.integer_blocks(1).values.fill(0);
    std::vector<int32_t> columns, rows;
    ASSERT_TRUE(w.single_block_cells(grid_x, grid_y, columns, rows));
    ASSERT_EQ(columns.size(), static_cast<size_t>(grid_x));
    ASSERT_EQ(rows.size(), static_cast<size_t>(grid_y));
    for (int32_t i = 1; i <= grid_x; ++i) {
      for (int32_t j = 1; j <= grid_y; ++j) {
        Array2<int32_t>& v = w.integer_blocks(1).values;
        v.fill(0);
        w.set_value_at_ij_nodes_mb_2d(i, j, 1);
        const int32_t ci = columns[static_cast<size_t>(i - 1)];
        const int32_t rj = rows[static_cast<size_t>(j - 1)];
        int32_t written = 0;
        for (int32_t a = 1; a <= v.size(1); ++a) {
          for (int32_t b = 1; b <= v.size(2); ++b) {
            if (v(a, b) == 0) continue;
            ++written;
            EXPECT_TRUE(a == ci && b == rj) << "step " << c.step << " cell " << i << ", " << j;
          }
        }
        EXPECT_EQ(written, ci > 0 && rj > 0 ? 1 : 0) << "step " << c.step << " cell " << i << ", " << j;
      }
    }
  }
  NOLT_NODES_MB_2D two = side_by_side();
  std::vector<int32_t> columns{5}, rows{5};
  EXPECT_FALSE(two.single_block_cells(8, 2, columns, rows));
  EXPECT_EQ(columns, std::vector<int32_t>{5});
}

TEST(MultiBlock, BlockMapLookup) {
  // Block 1: 4 x 4 cells of 1 at (0, 0); block 2: 4 x 4 cells of 1 at (2, 0).
  NOLT_INTEGER_MNAP_2D map;
  map.init_header_values(9, 0, 0, 0.0, 0.0, 0.0, 0.0, 100.0, 200.0, 2);
  map.allocate_blocks();
  block_header(*map.blocks(1), 4, 4, 1.0, 0.0, 0.0);
  block_header(*map.blocks(2), 4, 4, 1.0, 2.0, 0.0);
  map.allocate();
  map.integer_blocks(1).values.fill(1);
  map.integer_blocks(2).values.fill(1);
  struct Case {
    double x, y;
    int32_t i, j, block;
  };
  const Case cases[] = {
      {1.5, 1.5, 2, 2, 1},
      {3.5, 1.5, 2, 2, 2},   // outer ring of block 1 (i = 4), inside block 2
      {0.5, 1.5, -1, 2, 0},  // no block: the indices of the last block tried
  };
  for (const Case& c : cases) {
    double x = c.x, y = c.y;
    int32_t i = 0, j = 0, block = -5;
    map.get_ij_from_xy_mnap(x, y, i, j, block);
    EXPECT_EQ(block, c.block) << c.x;
    EXPECT_EQ(i, c.i) << c.x;
    EXPECT_EQ(j, c.j) << c.x;
  }
  map.integer_blocks(2).values(2, 2) = 0;  // not part of the computation
  double x = 103.5, y = 201.5;
  int32_t i = 0, j = 0, block = 0;
  map.get_ij_from_xy_mnap(x, y, i, j, block, true);
  EXPECT_EQ(x, 3.5);  // the caller's point loses the translation
  EXPECT_EQ(y, 1.5);
  EXPECT_EQ(block, 0);
}

}  // namespace
}  // namespace nolt
