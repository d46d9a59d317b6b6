#include "fv2d/mesher/mesh_mask.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/files/folders.hpp"
#include "fv2d/mesher/mesher_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::read_file;
using test::temp_dir;
using test::write_file;

TEST(MaskCode, LowByteOfTheTruncatedValue) {
  struct Case {
    double value;
    int code;
  };
  const Case cases[] = {{1.0, 1},   {0.0, 0},   {2.9, 2},     {-1.0, -1},  {0.5, 0},
                        {-1.5, -1}, {256.0, 0}, {300.0, 44},  {255.0, -1}, {-129.0, 127},
                        {4.3e9, 0}, {1e20, 0},  {-300.0, -44}};
  for (const Case& c : cases) {
    EXPECT_EQ(mask_code_of_value(c.value), c.code) << c.value;
  }
  // 4.3e9 = 16796875 * 256; 1e20 is a multiple of 256 as well.
  EXPECT_EQ(mask_code_of_value(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(mask_code_of_value(std::numeric_limits<double>::infinity()), 0);
  EXPECT_EQ(mask_code_of_value(int32_t{256}), 0);
  EXPECT_EQ(mask_code_of_value(int32_t{300}), 44);
  EXPECT_EQ(mask_code_of_value(int32_t{-1}), -1);
}

TEST(MaskFill, RealValuesBecomeCodesAndCount) {
  TEST_BLOCK block;
  set_block_grid(block, 5, 1);
  HEADER_NOLT_ARRAY h;
  h.nbx = 5;
  h.nby = 1;
  h.dx = h.dy = 1.0;
  NOLT_REAL_2D a;
  a.init_from_header_real_2d(h);
  const float values[] = {1.0f, 0.0f, 2.9f, -1.0f, 0.5f};
  for (int i = 1; i <= 5; ++i) a.values(i, 1) = values[i - 1];
  // Border nodes of a mask made before do not survive a new fill.
  block.nb_border_nodes = 4;
  block.fill_nap_from_array(a);
  const int expected[] = {1, 0, 2, -1, 0};
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(block.nap(i, 1), expected[i - 1]) << i;
  EXPECT_EQ(block.active_cell_count, 3);
  EXPECT_EQ(block.node_count, 3);
  EXPECT_EQ(block.nb_border_nodes, 0);
}

TEST(MaskFill, BorderCodesOfInteriorCellsOnly) {
  TEST_BLOCK block;
  set_block_mask(block, {"1......", "..1.11.", ".......", "...111.", "...111.", "...111."});
  // (1, 6) on the outer ring: active, no code, never inner.
  EXPECT_EQ(block.border_codes(1, 6), 0);
  EXPECT_EQ(block.border_codes(3, 5), 15);
  EXPECT_EQ(block.border_codes(5, 5), 1 + 4 + 8);
  EXPECT_EQ(block.border_codes(6, 5), 2 + 4 + 8);
  EXPECT_EQ(block.border_codes(5, 2), 0);
  EXPECT_EQ(block.border_codes(6, 2), 2);
  EXPECT_EQ(block.border_codes(4, 3), 1 + 8);
  EXPECT_EQ(block.active_cell_count, 13);
  EXPECT_EQ(block.interior_cell_count, 1);
  // A second pass keeps the codes and counts the inner cells once more.
  block.allocate_nap_mask();
  EXPECT_EQ(block.border_codes(6, 2), 2);
  EXPECT_EQ(block.interior_cell_count, 2);
}

TEST(MaskFill, TwoByNGridsGetNoCodes) {
  TEST_BLOCK block;
  block.interior_cell_count = 7;
  set_block_mask(block, {"11", "11", "11", "11"});
  for (int j = 1; j <= 4; ++j) {
    EXPECT_EQ(block.border_codes(1, j), 0);
    EXPECT_EQ(block.border_codes(2, j), 0);
  }
  EXPECT_EQ(block.interior_cell_count, 7);
  EXPECT_EQ(block.active_cell_count, 8);
}

TEST(MaskFill, IntegerBytesAndOtherTypes) {
  TEST_BLOCK block;
  NOLT_INTEGER_2D a = mask_from_rows({"....", "....", "...."});
  a.values(2, 2) = 256;
  a.values(3, 2) = 300;
  set_block_grid(block, 4, 3);
  block.fill_nap_from_array(a);
  EXPECT_EQ(block.nap(2, 2), 0);
  EXPECT_EQ(block.nap(3, 2), 44);
  EXPECT_EQ(block.active_cell_count, 1);

  // A type built on an integer type is read as that type; one built on a real type, or any
  // other type, leaves every cell inactive.
  NOLT_NODES_MB_2D numbers;
  HEADER_NOLT_ARRAY h;
  h.nbx = 4;
  h.nby = 3;
  h.dx = h.dy = 1.0;
  h.nb_blocks = 1;
  h.block_headers.allocate(1);
  h.block_headers(1).copy_header(h);
  h.block_headers(1).nb_blocks = 0;
  numbers.init_from_header_integer_mb_2d(h);
  numbers.integer_blocks(1).values(2, 2) = 5;
  block.fill_nap_from_array(numbers);
  EXPECT_EQ(block.nap(2, 2), 5);
  EXPECT_EQ(block.active_cell_count, 1);

  struct DERIVED_REAL : NOLT_REAL_2D {};
  DERIVED_REAL r;
  r.init_from_header_real_2d(h);
  r.values.fill(1.0f);
  block.fill_nap_from_array(r);
  EXPECT_EQ(block.active_cell_count, 0);
  NOLT_DOUBLE_2D d;
  d.init_from_header_double_2d(h);
  block.fill_nap_from_array(d);
  EXPECT_EQ(block.active_cell_count, 0);
  free_header_storage(h);
}

TEST(MaskFill, BlocksLandAtTheNearestCellOfTheirOrigin) {
  TEST_BLOCK block;
  set_block_grid(block, 14, 4, 2.0, 3.0);
  NOLT_REAL_MB_2D w;
  HEADER_NOLT_ARRAY h;
  h.nbx = 14;
  h.nby = 4;
  h.dx = 2.0;
  h.dy = 3.0;
  h.nb_blocks = 2;
  h.block_headers.allocate(2);
  for (int b = 1; b <= 2; ++b) {
    h.block_headers(b).nbx = 3;
    h.block_headers(b).nby = 2;
    h.block_headers(b).dx = 2.0;
    h.block_headers(b).dy = 3.0;
  }
  h.block_headers(1).origx = 10 * 2.0;    // cell (1, 1) at (11, 1)
  h.block_headers(2).origx = 11.6 * 2.0;  // nearest cell 12: its third column falls outside
  h.block_headers(2).origy = 0.5 * 3.0;   // halves away from zero: row offset 1
  w.init_from_header_real_mb_2d(h);
  free_header_storage(h);
  w.real_blocks(1).values.fill(0.0f);
  w.real_blocks(1).values(1, 1) = 1.0f;
  w.real_blocks(1).values(3, 2) = 7.0f;
  w.real_blocks(2).values.fill(2.0f);
  block.fill_nap_from_array(w);
  EXPECT_EQ(block.nap(11, 1), 1);
  EXPECT_EQ(block.nap(13, 2), 2);  // the later block replaces the earlier one's 7
  EXPECT_EQ(block.nap(14, 3), 2);
  EXPECT_EQ(block.nap(12, 1), 0);
  // Block 2 puts the 2 x 2 cells that fall inside the grid; block 1 adds (11, 1).
  EXPECT_EQ(block.active_cell_count, 1 + 4);
}

TEST(MaskFile, ReadsGeometryMaskAndNodeGrid) {
  const std::string dir = (temp_dir() / "mask_file").string() + "/";
  std::filesystem::create_directories(dir);
  HEADER_NOLT_ARRAY h;
  h.nbx = 4;
  h.nby = 3;
  h.dx = 2.0;
  h.dy = 0.5;
  h.origx = 100.0;
  h.origy = 50.0;
  h.translx = 1000.0;
  h.transly = 2000.0;
  NOLT_REAL_2D a;
  a.init_from_header_real_2d(h);
  a.values.fill(0.0f);
  a.values(2, 2) = 1.0f;
  a.values(3, 2) = -1.0f;
  a.write_array_within_size(dir + "block.nap");
  // A polygon file without cut cells from polygons: the mask still comes from the file.
  write_file(dir + "cutcell.vec", "garbage that is never read\n");

  TEST_BLOCK block;
  block.directory = dir;
  block.cutcell_node_mode = -1;
  block.read_nap_mask(dir + "block.nap");
  EXPECT_EQ(block.nbx, 4);
  EXPECT_EQ(block.nby, 3);
  EXPECT_DOUBLE_EQ(block.cell_measure, 1.0);
  EXPECT_DOUBLE_EQ(block.origin.x, 100.0);
  EXPECT_DOUBLE_EQ(block.translation.y, 2000.0);
  EXPECT_EQ(block.nap(2, 2), 1);
  EXPECT_EQ(block.nap(3, 2), -1);
  EXPECT_EQ(block.active_cell_count, 2);
  // One block with the file's counts, cell sizes and translation, at origin (0, 0).
  ASSERT_EQ(block.node_numbers.nb_blocks, 1);
  const NOLT_INTEGER_2D& B = block.node_numbers.integer_blocks(1);
  EXPECT_EQ(B.nbx, 4);
  EXPECT_EQ(B.nby, 3);
  EXPECT_DOUBLE_EQ(B.dx, 2.0);
  EXPECT_DOUBLE_EQ(B.origx, 0.0);
  EXPECT_DOUBLE_EQ(B.translx, 1000.0);
  EXPECT_DOUBLE_EQ(block.node_numbers.origx, 100.0);
  ASSERT_TRUE(B.values.is_allocated());
  EXPECT_EQ(B.values(2, 2), 0);
}

TEST(MaskFile, CutcellPolygonGivesTheMaskWhenCellsComeFromIt) {
  const std::string dir = (temp_dir() / "mask_polygon").string() + "/";
  std::filesystem::create_directories(dir);
  HEADER_NOLT_ARRAY h;
  h.nbx = 5;
  h.nby = 4;
  h.dx = h.dy = 1.0;
  NOLT_REAL_2D a;
  a.init_from_header_real_2d(h);
  a.values.fill(0.0f);
  a.values(1, 1) = 3.0f;
  a.write_array_within_size(dir + "block.nap");
  write_rectangles(dir + "cutcell.vec", {{1.0, 1.0, 3.5, 3.0}});
  for (const int32_t mode : {0, -1, 2}) {
    TEST_BLOCK block;
    block.directory = dir;
    block.cutcell_node_mode = mode;
    block.read_nap_mask(dir + "block.nap");
    std::string cells;
    for (int32_t j = 1; j <= 4; ++j) {
      for (int32_t i = 1; i <= 5; ++i) cells += static_cast<char>('0' + block.nap(i, j));
    }
    // Mode 2: 1 in every cell the polygon overlaps, whatever the file holds.
    EXPECT_EQ(cells, mode == 2 ? "00000011100111000000" : "30000000000000000000") << mode;
  }
}

}  // namespace
}  // namespace nolt
