#include "arrays/family/nolt_array.hpp"

#include <gtest/gtest.h>

#include "core/grid/grid_header_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::grid_header;

TEST(NoltArray, SetTranslationKeepsTheWorldPosition) {
  NOLT_REAL_2D a;
  a.init_from_header(grid_header(4, 3, 2.0, 5.0, 100.0, 200.0, 1000.0, 2000.0));
  double x0 = 0, y0 = 0;
  a.get_xy_from_ij(3, 2, x0, y0, true);
  EXPECT_EQ(x0, 1105.0);
  EXPECT_EQ(y0, 2207.5);
  a.set_translation(50.0, 60.0);
  EXPECT_EQ(a.translx, 50.0);
  EXPECT_EQ(a.origx, 1050.0);
  double x1 = 0, y1 = 0;
  a.get_xy_from_ij(3, 2, x1, y1, true);
  EXPECT_TRUE(test::close(x1, x0, 1e-9, 0));
  EXPECT_TRUE(test::close(y1, y0, 1e-9, 0));
  EXPECT_EQ(a.origz, 0.0);  // no z translation given: z untouched
  a.set_translation(0.0, 0.0, 7.0);
  EXPECT_EQ(a.origz, -7.0);
  EXPECT_EQ(a.translz, 7.0);

  double x = 1105.0, y = 2207.5;
  int32_t i = 0, j = 0;
  a.get_ij_from_xy(x, y, i, j, true);
  EXPECT_EQ(x, 1105.0);  // translation now 0
  a.set_translation(1000.0, 2000.0);
  x = 1105.0;
  y = 2207.5;
  a.get_ij_from_xy(x, y, i, j, true);
  EXPECT_EQ(x, 105.0);  // the caller's coordinates lose the translation
  EXPECT_EQ(y, 207.5);
  EXPECT_EQ(i, 3);
  EXPECT_EQ(j, 2);
}

TEST(NoltArray, SetUpFromHeaderByElementType) {
  struct Case {
    std::unique_ptr<NOLT_ARRAY> array;
    int32_t bytes;
    int32_t code;
  };
  Case cases[8];
  cases[0] = {std::make_unique<NOLT_REAL_2D>(), 4, 1};
  cases[1] = {std::make_unique<NOLT_DOUBLE_2D>(), 8, 2};
  cases[2] = {std::make_unique<NOLT_REAL_MB_2D>(), 4, 3};
  cases[3] = {std::make_unique<NOLT_LOGICAL4_2D>(), 4, 4};
  cases[4] = {std::make_unique<NOLT_INTEGER_2D>(), 4, 6};
  cases[5] = {std::make_unique<NOLT_REAL_3D>(), 4, 7};
  cases[6] = {std::make_unique<NOLT_INTEGER8_2D>(), 8, 8};
  cases[7] = {std::make_unique<NOLT_INTEGER_MB_2D>(), 4, 9};
  HEADER_NOLT_ARRAY h = grid_header(3, 2, 1.0, 1.0, 0.0, 0.0);
  h.nbz = 2;
  for (Case& c : cases) {
    c.array->palette.init_palette_default();
    c.array->init_from_header(h);
    EXPECT_EQ(c.array->bytes_per_value, c.bytes) << c.code;
    EXPECT_EQ(c.array->storage_type, c.code);
    EXPECT_EQ(c.array->nbx, 3);
    EXPECT_EQ(c.array->palette.class_count, 0);  // the set-up resets the palette
    c.array->set_header(h);
    EXPECT_EQ(c.array->bytes_per_value, 0);
    EXPECT_EQ(c.array->storage_type, c.code);  // set_header leaves the code
  }
  auto* cube = dynamic_cast<NOLT_REAL_3D*>(cases[5].array.get());
  EXPECT_EQ(cube->values.size(), 12);
}

TEST(NoltArray, SetUpGivesSizeChecksTheElementSize) {
  // 512 x 512 x 4 reals of 4 bytes: 4 MiB; 1024 x 1024 doubles: 8 MiB; 1024 x 1024 logicals
  // of 4 bytes: 4 MiB.
  HEADER_NOLT_ARRAY h = grid_header(512, 512, 1.0, 1.0, 0.0, 0.0);
  h.nbz = 4;
  NOLT_REAL_3D cube;
  cube.init_from_header(h);
  EXPECT_EQ(cube.get_size_in_megabytes(), 4);
  NOLT_DOUBLE_2D d;
  d.init_from_header(grid_header(1024, 1024, 1.0, 1.0, 0.0, 0.0));
  EXPECT_EQ(d.get_size_in_megabytes(), 8);
  NOLT_LOGICAL4_2D l;
  l.init_from_header(grid_header(1024, 1024, 1.0, 1.0, 0.0, 0.0));
  EXPECT_EQ(l.get_size_in_megabytes(), 4);
}

TEST(NoltArray, SingleBlockSetUpFromAMultiBlockHeader) {
  // The outer grid only: no blocks, values of the outer counts.
  HEADER_NOLT_ARRAY h = grid_header(4, 3, 5.0, 5.0, 100.0, 200.0);
  h.nb_blocks = 2;
  h.block_headers.allocate(2);
  h.block_headers(1).nbx = 7;
  h.block_headers(1).nby = 7;
  NOLT_REAL_2D a;
  a.init_from_header(h);
  EXPECT_EQ(a.nb_blocks, 0);
  EXPECT_EQ(a.blocks.size(), 0);
  EXPECT_EQ(a.values.size(1), 4);
  EXPECT_EQ(a.values.size(2), 3);
  EXPECT_EQ(a.origx, 100.0);
  free_header_storage(h);
}

TEST(NoltArray, AllocationAndReset) {
  NOLT_REAL_2D a;
  a.init_from_header(grid_header(3, 2, 1.0, 1.0, 0.0, 0.0));
  a.values(2, 2) = 5.0f;
  a.reset_values();
  EXPECT_EQ(a.values(2, 2), 0.0f);
  // Re-initialising replaces the values by zeros of the new size.
  a.values(3, 2) = 4.0f;
  a.init_from_header(grid_header(5, 4, 1.0, 1.0, 0.0, 0.0));
  EXPECT_EQ(a.values.size(1), 5);
  EXPECT_EQ(a.values.size(2), 4);
  EXPECT_EQ(a.values(3, 2), 0.0f);
  for (int32_t nx : {0, -3}) {
    NOLT_INTEGER_2D b;
    b.init_header_values(6, nx, 4, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
    b.allocate();
    EXPECT_EQ(b.values.size(), 0) << nx;
    b.reset_values();  // nothing to clear
  }
}

TEST(NoltArray, InitHeaderValuesAndCopyHeader) {
  NOLT_REAL_3D a;
  a.nbz = 9;
  a.dz = 3.0;
  a.init_header_values(1, 4, 5, 2.0, 3.0, 10.0, 20.0, 100.0, 200.0);
  EXPECT_EQ(a.storage_type, 1);
  EXPECT_EQ(a.nb_blocks, 0);
  EXPECT_EQ(a.nbz, 9);  // z fields kept without nbz
  EXPECT_EQ(a.dz, 3.0);
  a.init_header_values(7, 4, 5, 2.0, 3.0, 10.0, 20.0, 100.0, 200.0, 0, 2, 0.5, 1.0, 4.0);
  EXPECT_EQ(a.nbz, 2);
  EXPECT_EQ(a.dz, 0.5);
  EXPECT_EQ(a.translz, 4.0);

  NOLT_DOUBLE_2D b;
  b.storage_type = 2;
  b.copy_header_from(a);
  EXPECT_EQ(b.storage_type, 2);
  EXPECT_EQ(b.nbx, 4);
  EXPECT_EQ(b.nbz, 2);
  EXPECT_EQ(b.transly, 200.0);
  EXPECT_EQ(b.dz, 0.5);
}

// A two-block real array: blocks 10 x 10 of 1 at offsets (0, 0) and (10, 5).
NOLT_REAL_MB_2D two_blocks() {
  NOLT_REAL_MB_2D w;
  w.init_header_values(3, 0, 0, 0.0, 0.0, 100.0, 200.0, 1000.0, 2000.0, 2);
  w.allocate_blocks();
  w.blocks(1)->init_header_values(1, 10, 10, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  w.blocks(2)->init_header_values(1, 10, 10, 1.0, 1.0, 10.0, 5.0, 0.0, 0.0);
  w.allocate();
  return w;
}

TEST(NoltArray, GetHeaderOfAMultiBlockArray) {
  NOLT_REAL_MB_2D w = two_blocks();
  HEADER_NOLT_ARRAY whole = w.get_header();
  EXPECT_EQ(whole.nb_blocks, 2);
  ASSERT_EQ(whole.block_headers.size(), 2);
  EXPECT_EQ(whole.block_headers(2).origx, 10.0);
  EXPECT_EQ(whole.block_headers(2).nbx, 10);
  EXPECT_EQ(whole.translx, 1000.0);
  free_header_storage(whole);

  HEADER_NOLT_ARRAY own = w.get_header(0);
  EXPECT_EQ(own.nb_blocks, 0);
  EXPECT_EQ(own.origx, 100.0);
  EXPECT_FALSE(own.block_headers.is_allocated());

  HEADER_NOLT_ARRAY second = w.get_header(2);
  EXPECT_EQ(second.origy, 5.0);
  EXPECT_EQ(second.nby, 10);

  HEADER_NOLT_ARRAY beyond = w.get_header(3);
  EXPECT_EQ(beyond.nbx, 0);
  EXPECT_EQ(beyond.origx, 0.0);
  EXPECT_EQ(beyond.translx, 0.0);

  // The copy of the header copies the blocks' headers too.
  NOLT_REAL_MB_2D copy;
  copy.copy_header_from(w);
  ASSERT_EQ(copy.real_blocks.size(), 2);
  EXPECT_EQ(copy.real_blocks(2).origx, 10.0);
  EXPECT_EQ(copy.storage_type, 0);
}

TEST(NoltArray, FlipRowsOrColumns) {
  NOLT_REAL_2D a;
  a.init_from_header(grid_header(2, 3, 1.0, 1.0, 0.0, 0.0));
  for (int32_t j = 1; j <= 3; ++j) {
    for (int32_t i = 1; i <= 2; ++i) a.values(i, j) = static_cast<float>(10 * i + j);
  }
  const Array2<float> original = a.values;
  a.flip_values_real_2d(1);
  EXPECT_EQ(a.values(1, 1), 13.0f);
  EXPECT_EQ(a.values(2, 3), 21.0f);
  a.flip_values_real_2d(1);
  EXPECT_TRUE(test::all_close(a.values, original, 0, 0));
  a.flip_values_real_2d(2);
  EXPECT_EQ(a.values(1, 1), 21.0f);
  EXPECT_EQ(a.values(2, 2), 12.0f);
  a.flip_values_real_2d(2);
  a.flip_values_real_2d(3);
  EXPECT_TRUE(test::all_close(a.values, original, 0, 0));
}

TEST(NoltArray, IncludedAreaOfAnArrayIsNotClipped) {
  // One coarse cell of 4 at (6.9, 6.9) over 10 x 10 cells of 1: the last column recomputed
  // for its right edge lies beyond the header; only the header's rule limits it to the count.
  NOLT_REAL_2D a;
  a.init_from_header(grid_header(1, 1, 4.0, 4.0, 6.9, 6.9));
  const HEADER_NOLT_ARRAY b = grid_header(10, 10, 1.0, 1.0, 0.0, 0.0);
  const INCLUDED_AREA of_array = a.get_included_area(b);
  EXPECT_EQ(of_array.i_first, 8);  // the fine cell nearest to the coarse cell's edge
  EXPECT_EQ(of_array.i_last, 11);
  EXPECT_EQ(of_array.j_last, 11);
  const INCLUDED_AREA of_header = a.get_header(0).find_included_area(b);
  EXPECT_EQ(of_header.i_first, 8);
  EXPECT_EQ(of_header.i_last, 10);
  // Near the lower edge the array's first column may fall below 1.
  NOLT_REAL_2D low;
  low.init_from_header(grid_header(1, 1, 4.0, 4.0, -0.9, 2.0));
  EXPECT_EQ(low.get_included_area(b).i_first, 0);
  // Clipped, it is B's first cell: the fine cells' edges (whole numbers) never meet the coarse
  // cells' (-0.9 + 4k), so there is no edge to move onto.
  EXPECT_EQ(low.get_header(0).find_included_area(b).i_first, 1);
}

// An array that counts its destructions, to see what the list frees.
int destroyed = 0;
struct Counted : NOLT_REAL_2D {
  ~Counted() override { ++destroyed; }
};

TEST(ArrayList, EntriesOwnershipAndGrowth) {
  destroyed = 0;
  Counted kept;
  {
    DYNAMIC_LIST_OF_NOLT_ARRAY list;
    list.init_array_list(2);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.capacity, 0);
    EXPECT_EQ(list.entries.size(), 1);
    add_array_to_list(list, *new Counted);
    EXPECT_TRUE(list.entries(1).active);
    EXPECT_TRUE(list.entries(1).owns_array);
    list.add_to_array_list(kept, false, false);
    EXPECT_FALSE(list.entries(2).owns_array);
    EXPECT_FALSE(list.entries(2).active);
    EXPECT_EQ(list.capacity, 2);
    list.allocate_array_list(3);  // grows by max(3, 2)
    EXPECT_EQ(list.count, 5);
    EXPECT_EQ(list.capacity, 5);
    // Entries made by the growth take the entry defaults: no array, active and owned, so an
    // array the caller then sets there takes part in operations over the list and is freed
    // with it.
    EXPECT_EQ(list.entries(5).array, nullptr);
    EXPECT_TRUE(list.entries(5).active);
    EXPECT_TRUE(list.entries(5).owns_array);
    list.entries(4).array = new Counted;
    EXPECT_EQ(list.entries(2).array, &kept);
    add_array_to_list(list, *new Counted, true);
    EXPECT_EQ(list.capacity, 7);
  }
  EXPECT_EQ(destroyed, 3);  // the three owned arrays; the caller's array survives
}

TEST(ArrayList, ReleasedListGrowsAgainFromEmptyStorage) {
  destroyed = 0;
  DYNAMIC_LIST_OF_NOLT_ARRAY list;
  list.init_array_list();
  EXPECT_EQ(list.increment, 10);
  add_array_to_list(list, *new Counted);
  add_array_to_list(list, *new Counted);
  list.deallocate_array_list();
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(list.count, 0);
  EXPECT_FALSE(list.entries.is_allocated());
  // Used again, the list takes new storage: the first entry is entry 1 again.
  Counted kept;
  list.add_to_array_list(kept, false);
  EXPECT_EQ(list.count, 1);
  EXPECT_GE(list.entries.size(), 1);
  EXPECT_EQ(list.entries(1).array, &kept);
  EXPECT_TRUE(list.entries(1).active);
  list.deallocate_array_list();
  EXPECT_EQ(destroyed, 2);  // not owned: left to the caller
}

// The operations known under a second name answer as the ones they stand for.
TEST(NoltArray, SecondNamesAnswerAsTheirOperations) {
  // Header of the array and of each block.
  NOLT_REAL_MB_2D w;
  HEADER_NOLT_ARRAY h;
  h.nb_blocks = 2;
  h.block_headers.allocate(2);
  h.block_headers(1) = grid_header(3, 2, 1.0, 2.0, 10.0, 20.0);
  h.block_headers(2) = grid_header(2, 2, 0.5, 0.5, 13.0, 20.0, 4.0, 0.0);
  w.init_from_header(h);
  for (std::optional<int32_t> block : {std::optional<int32_t>{}, std::optional<int32_t>{0},
                                       std::optional<int32_t>{1}, std::optional<int32_t>{2}}) {
    const HEADER_NOLT_ARRAY a = w.copy_header_of_block(block);
    const HEADER_NOLT_ARRAY b = w.get_header(block);
    EXPECT_EQ(a.nbx, b.nbx);
    EXPECT_EQ(a.nby, b.nby);
    EXPECT_EQ(a.dx, b.dx);
    EXPECT_EQ(a.origx, b.origx);
    EXPECT_EQ(a.translx, b.translx);
    EXPECT_EQ(a.nb_blocks, b.nb_blocks);
    EXPECT_EQ(a.block_headers.size(), b.block_headers.size());
  }
  EXPECT_EQ(w.copy_header_of_block(2).translx, 4.0);

  // Rows and columns mirrored.
  for (int32_t direction : {1, 2}) {
    NOLT_REAL_2D a;
    a.init_from_header(grid_header(3, 2, 1.0, 1.0, 0.0, 0.0));
    for (int32_t j = 1; j <= 2; ++j) {
      for (int32_t i = 1; i <= 3; ++i) a.values(i, j) = static_cast<float>(10 * i + j);
    }
    NOLT_REAL_2D b = a;
    a.flip_real_2d(direction);
    b.flip_values_real_2d(direction);
    EXPECT_TRUE(test::all_close(a.values, b.values, 0, 0)) << direction;
    EXPECT_EQ(a.values(1, 1), direction == 1 ? 12.0f : 31.0f);
  }

  // The block values read back from the array's file.
  for (int32_t b = 1; b <= 2; ++b) {
    NOLT_REAL_2D& block = w.real_blocks(b);
    for (int32_t j = 1; j <= block.nby; ++j) {
      for (int32_t i = 1; i <= block.nbx; ++i) block.values(i, j) = 100.0f * b + 10.0f * i + j;
    }
  }
  w.file_name = "blocks.bin";
  w.write_binary();
  NOLT_REAL_MB_2D r1;
  r1.init_from_header(h);
  r1.file_name = w.file_name;
  NOLT_REAL_MB_2D r2 = r1;
  r1.read_binary_values();
  r2.read_binary_real_mb_2d();
  for (int32_t b = 1; b <= 2; ++b) {
    EXPECT_TRUE(test::all_close(r1.real_blocks(b).values, r2.real_blocks(b).values, 0, 0));
    EXPECT_TRUE(test::all_close(r1.real_blocks(b).values, w.real_blocks(b).values, 0, 0));
  }
}

}  // namespace
}  // namespace nolt
