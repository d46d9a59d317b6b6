#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

NOLT_REAL_2D real_grid(int32_t nbx, int32_t nby) {
  NOLT_REAL_2D a;
  a.init_header_values(1, nbx, nby, 2.0, 3.0, 10.0, 20.0, 100.0, 200.0);
  a.allocate();
  return a;
}

// Patches given as lists of linear cell numbers.
void set_patches(NOLT_ARRAY& a, const std::vector<std::vector<int32_t>>& patches) {
  a.init_patch_list();
  for (const auto& cells : patches) {
    add_patch_list_member(*a.patches, 1000);
    a.current_patch = a.patches->count;
    a.patches->members(a.current_patch).row_length = a.nbx;
    for (int32_t k : cells) add_cell_number(a.patches->members(a.current_patch), k);
  }
}

TEST(PatchLists, ExtentAndWindowOfOnePatch) {
  NOLT_REAL_2D a = real_grid(10, 4);
  set_patches(a, {{20}, {21}, {}, {13, 5, 38}});
  struct Case {
    int32_t patch;
    std::array<int32_t, 4> extent;  // imin, jmin, imax, jmax
    std::array<int32_t, 4> window;  // imin, imax, jmin, jmax
  };
  const Case cases[] = {
      {1, {10, 2, 10, 2}, {10, 10, 2, 2}},
      {2, {1, 3, 1, 3}, {1, 1, 3, 3}},
      {3, {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}, {10, 0, 4, 0}},
      {4, {3, 1, 8, 4}, {3, 8, 1, 4}},
  };
  for (const Case& c : cases) {
    std::array<int32_t, 4> e{};
    a.get_patch_extent(c.patch, e[0], e[1], e[2], e[3]);
    EXPECT_EQ(e, c.extent) << c.patch;
    EXPECT_EQ(a.get_patch_window(c.patch), c.window) << c.patch;
  }
  // A long patch gives the same bounds however the threads share it.
  std::vector<int32_t> many;
  for (int32_t k = 40; k >= 2; --k) many.push_back(k);
  set_patches(a, {many});
  std::array<int32_t, 4> e{};
  a.get_patch_extent(1, e[0], e[1], e[2], e[3]);
  EXPECT_EQ(e, (std::array<int32_t, 4>{1, 1, 10, 4}));

  ConsoleCapture cap;
  EXPECT_THROW(a.get_patch_window(2), ProcessStop);
  EXPECT_EQ(cap.text(), " The patch 2 is not in the patch list of the array (1 patches)\n");
  NOLT_REAL_2D none = real_grid(2, 2);
  EXPECT_THROW(none.get_patch_extent(1, e[0], e[1], e[2], e[3]), ProcessStop);
}

TEST(PatchLists, CopyIsDeepAndKeepsNames) {
  NOLT_REAL_2D source = real_grid(3, 2);
  set_patches(source, {{1, 2}, {6}, {3, 4, 5}});
  for (int32_t p = 1; p <= 3; ++p) {
    source.current_patch = p;
    source.set_patch_name("patch " + std::to_string(p));
  }
  NOLT_INTEGER_2D copy;
  copy.init_header_values(6, 3, 2, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  set_patches(copy, {{1}, {1}, {1}, {1}});
  copy.copy_patches(source);
  ASSERT_EQ(copy.patches->count, 3);
  for (int32_t p = 1; p <= 3; ++p) {
    const auto& c = copy.patches->members(p);
    const auto& s = source.patches->members(p);
    EXPECT_EQ(std::vector<int32_t>(c.values.data(), c.values.data() + c.count),
              std::vector<int32_t>(s.values.data(), s.values.data() + s.count));
    EXPECT_EQ(c.name, s.name);
    EXPECT_EQ(c.row_length, 3);
  }
  source.patches->members(1).values(1) = 99;
  EXPECT_EQ(copy.patches->members(1).values(1), 1);
  // From an array without patches: an empty list.
  NOLT_REAL_2D empty = real_grid(3, 2);
  copy.copy_patches(empty);
  ASSERT_TRUE(copy.patches);
  EXPECT_EQ(copy.patches->count, 0);
}

TEST(PatchLists, PatchNumberGridInMemoryAndOnFile) {
  NOLT_REAL_2D a = real_grid(3, 2);
  set_patches(a, {{1, 5}, {3}, {}});
  NOLT_INTEGER_2D grid;
  a.patches_to_array(grid);
  EXPECT_EQ(std::vector<int32_t>(grid.values.begin(), grid.values.end()),
            (std::vector<int32_t>{1, 0, 2, 0, 1, 0}));
  EXPECT_EQ(grid.storage_type, 6);
  EXPECT_EQ(grid.bytes_per_value, 4);
  EXPECT_EQ(grid.origx, 10.0);
  EXPECT_EQ(grid.transly, 200.0);
  EXPECT_EQ(grid.dy, 3.0);
  // A shared cell holds the higher number; cells off the grid are passed over.
  set_patches(a, {{2, 4}, {4, 0, 7, -3}});
  a.patches_to_array(grid);
  EXPECT_EQ(std::vector<int32_t>(grid.values.begin(), grid.values.end()),
            (std::vector<int32_t>{0, 1, 0, 2, 0, 0}));
  // Every 2D element type gives its own header to the grid.
  NOLT_INTEGER8_2D i8;
  i8.init_header_values(8, 2, 1, 5.0, 5.0, -1.0, -2.0, 3.0, 4.0);
  NOLT_INTEGER_2D from_i8;
  i8.patches_to_array(from_i8);  // no patch list: a grid of zeros
  EXPECT_EQ(std::vector<int32_t>(from_i8.values.begin(), from_i8.values.end()),
            (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(from_i8.translx, 3.0);
  EXPECT_EQ(from_i8.origy, -2.0);

  set_patches(a, {{1, 5}, {3}});
  a.write_patches_to_array_file("  'numbers.bin'  ");
  EXPECT_TRUE(fs::exists("numbers.bin.txt"));
  NOLT_INTEGER_2D back;
  back.read_array("numbers.bin");
  EXPECT_EQ(std::vector<int32_t>(back.values.begin(), back.values.end()),
            (std::vector<int32_t>{1, 0, 2, 0, 1, 0}));
  EXPECT_EQ(back.storage_type, 6);
  EXPECT_EQ(back.origx, 10.0);
  EXPECT_EQ(back.translx, 100.0);
  EXPECT_EQ(a.file_name, "");  // the source keeps its own name
  // An empty list still writes the header and a file of zeros.
  a.init_patch_list();
  a.write_patches_to_array_file("zeros.bin");
  EXPECT_EQ(fs::file_size("zeros.bin"), 24u);
}

TEST(PatchLists, InitPatchListEmptiesInPlaceOrCreates) {
  NOLT_REAL_2D a = real_grid(4, 1);
  set_patches(a, {{1, 2}, {3}});
  a.patches->members(1).name = "kept";
  DYNAMIC_SET_OF_INTEGERS* same = a.patches.get();
  a.init_patch_list(7);
  EXPECT_EQ(a.patches.get(), same);
  EXPECT_EQ(a.patches->count, 0);
  EXPECT_EQ(a.patches->increment, 7);
  EXPECT_EQ(a.patches->members(1).count, 0);
  // A re-used member keeps its storage and name until named again.
  a.add_patch(4, 1);
  EXPECT_EQ(a.patches->members(1).name, "kept");
  EXPECT_EQ(a.patches->members(1).values(1), 4);
  a.init_patch_list();
  EXPECT_EQ(a.patches->increment, 10);
  // After a caller took the list over, a new one is made.
  auto taken = std::move(a.patches);
  a.init_patch_list();
  ASSERT_TRUE(a.patches);
  EXPECT_NE(a.patches.get(), taken.get());
  // A multi-block array empties every block's list and keeps none of its own.
  NOLT_REAL_MB_2D mb;
  mb.init_header_values(3, 1, 1, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0, 2);
  mb.allocate_blocks();
  mb.init_patch_list(5);
  EXPECT_FALSE(mb.patches);
  ASSERT_TRUE(mb.real_blocks(2).patches);
  EXPECT_EQ(mb.real_blocks(2).patches->increment, 10);
}

// ---- masks --------------------------------------------------------------------------------------

TEST(Masks, MaskFiles) {
  NOLT_REAL_2D a = real_grid(3, 2);
  a.write_mask_file("none");
  EXPECT_FALSE(fs::exists("none.napbino"));
  a.reset_mask();
  a.mask(2, 2, 1) = mask_true;
  a.write_mask_file("one.bin  ");
  EXPECT_EQ(test::read_file("one.bin.napbino"), std::string("\0\0\0\0\xff\0", 6));

  NOLT_REAL_MB_2D mb;
  mb.init_header_values(3, 1, 1, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0, 3);
  mb.allocate_blocks();
  const int32_t sizes[3][2] = {{2, 3}, {4, 1}, {1, 2}};
  for (int32_t b = 1; b <= 3; ++b) {
    mb.real_blocks(b).init_header_values(1, sizes[b - 1][0], sizes[b - 1][1], 1.0, 1.0, 0.0, 0.0,
                                         0.0, 0.0);
  }
  mb.write_mask_file("mb");
  EXPECT_FALSE(fs::exists("mb.napbino"));  // block 1 has no mask
  mb.real_blocks(1).reset_mask();
  mb.real_blocks(1).mask(1, 1, 1) = mask_true;
  mb.real_blocks(3).reset_mask();
  mb.real_blocks(3).mask(1, 2, 1) = mask_true;
  mb.write_mask_file("mb");
  // Block 2 has no mask: its place holds cleared flags.
  EXPECT_EQ(test::read_file("mb.napbino"), std::string("\xff\0\0\0\0\0"
                                                       "\0\0\0\0"
                                                       "\0\xff",
                                                       12));
  // Blocks of 2 x 3 and 4 x 1 cells, one layer: 10 bytes.
  NOLT_REAL_MB_2D two;
  two.init_header_values(3, 1, 1, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0, 2);
  two.allocate_blocks();
  for (int32_t b = 1; b <= 2; ++b) {
    two.real_blocks(b).init_header_values(1, sizes[b - 1][0], sizes[b - 1][1], 1.0, 1.0, 0.0, 0.0,
                                          0.0, 0.0);
  }
  two.reset_mask();
  two.write_mask_file("ten");
  EXPECT_EQ(fs::file_size("ten.napbino"), 10u);
}

// Mask of a 3 x 3 array from rows given from j = 1 ("x" selected).
NOLT_REAL_2D masked(const std::vector<std::string>& rows, float value = 10.0f) {
  NOLT_REAL_2D a =
      real_grid(static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size()));
  a.reset_mask();
  for (int32_t j = 1; j <= a.nby; ++j) {
    for (int32_t i = 1; i <= a.nbx; ++i) {
      if (rows[j - 1][i - 1] == 'x') {
        a.mask(i, j, 1) = mask_true;
        a.values(i, j) = value;
      }
    }
  }
  return a;
}
std::vector<std::string> rows_of(const NOLT_REAL_2D& a) {
  std::vector<std::string> rows;
  for (int32_t j = 1; j <= a.nby; ++j) {
    std::string r;
    for (int32_t i = 1; i <= a.nbx; ++i) r += mask_flag(a.mask(i, j, 1)) ? 'x' : '.';
    rows.push_back(r);
  }
  return rows;
}

TEST(Masks, GrowingAndShrinkingTheMask) {
  struct Case {
    const char* what;
    std::vector<std::string> before;
    bool eight;
    int32_t passes;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {"one pass, four neighbours: a plus", {"...", ".x.", "..."}, false, 1, {".x.", "xxx", ".x."}},
      {"two passes fill the square", {"...", ".x.", "..."}, false, 2, {"xxx", "xxx", "xxx"}},
      {"one pass, eight neighbours", {"...", ".x.", "..."}, true, 1, {"xxx", "xxx", "xxx"}},
      {"shrinking: the edge clears nothing",
       {"xxx", "xxx", "xx."},
       false,
       -1,
       {"xxx", "xx.", "x.."}},
      {"no pass", {"x..", "...", "..."}, true, 0, {"x..", "...", "..."}},
  };
  for (const Case& c : cases) {
    NOLT_REAL_2D a = masked(c.before);
    FILTER_HEADER f;
    if (c.eight) {
      f.init_filter_8_neighbours();
    } else {
      f.init_filter_4_neighbours();
    }
    f.grow_passes = c.passes;
    a.grow_mask_real_2d(f);
    EXPECT_EQ(rows_of(a), c.after) << c.what;
  }
  // Fill modes: the mean of the selected neighbours, a given value, or none.
  struct Fill {
    int32_t mode;
    int32_t passes;
    float new_cell;      // value of cell (1, 2) after the pass
    float cleared_cell;  // value of cell (2, 2) after the pass
  };
  const Fill fills[] = {{1, 1, 10.0f, 10.0f},  {18, 1, -5.0f, 10.0f}, {17, 1, 0.0f, 10.0f},
                        {17, -1, 0.0f, -5.0f}, {18, -1, 0.0f, 10.0f}, {1, -1, 0.0f, 10.0f}};
  for (const Fill& fill : fills) {
    NOLT_REAL_2D a = masked({"...", ".x.", "..."});
    FILTER_HEADER f;
    f.init_filter_4_neighbours();
    f.grow_passes = fill.passes;
    f.fill_mode = fill.mode;
    f.fill_value = -5.0f;
    a.grow_mask_real_2d(f);
    EXPECT_EQ(a.values(1, 2), fill.new_cell) << fill.mode << " " << fill.passes;
    EXPECT_EQ(a.values(2, 2), fill.cleared_cell) << fill.mode << " " << fill.passes;
  }
  // The mean counts the new cell's own selected neighbours.
  NOLT_REAL_2D two = masked({"x.x"});
  two.values(1, 1) = 2.0f;
  two.values(3, 1) = 7.0f;
  FILTER_HEADER f;
  f.init_filter_4_neighbours();
  f.grow_passes = 1;
  f.fill_mode = 1;
  two.grow_mask_real_2d(f);
  EXPECT_EQ(two.values(2, 1), 4.5f);
  NOLT_REAL_2D no_mask = real_grid(2, 2);
  no_mask.grow_mask_real_2d(f);
  EXPECT_FALSE(no_mask.has_mask());
}

TEST(Masks, GrowingTheTrueCellsOfALogicalArray) {
  NOLT_LOGICAL4_2D l;
  l.init_header_values(4, 3, 3, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  l.allocate();
  l.values(2, 2) = 1;  // true on its lowest bit
  FILTER_HEADER f;
  f.init_filter_4_neighbours();
  f.grow_passes = 1;
  l.grow_cells_logical4_2d(f);
  EXPECT_EQ(std::vector<int32_t>(l.values.begin(), l.values.end()),
            (std::vector<int32_t>{0, -1, 0, -1, -1, -1, 0, -1, 0}));
  f.grow_passes = -1;
  l.grow_cells_logical4_2d(f);
  EXPECT_EQ(std::vector<int32_t>(l.values.begin(), l.values.end()),
            (std::vector<int32_t>{0, 0, 0, 0, -1, 0, 0, 0, 0}));
}

TEST(Masks, DistinctValuesOfTheSelectedCells) {
  NOLT_REAL_2D a = real_grid(3, 1);
  a.values(1, 1) = 2.0f;
  a.values(2, 1) = 1.0f;
  a.values(3, 1) = 2.0f;
  SORTED_LIST_OF_DOUBLE list;
  a.get_distinct_values_real_2d(list);
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.values(1), 1.0);
  EXPECT_EQ(list.values(2), 2.0);
  EXPECT_EQ(list.increment, 100);
  a.reset_mask();
  a.mask(3, 1, 1) = mask_true;
  a.get_distinct_values_real_2d(list);
  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(list.values(1), 2.0);
  NOLT_REAL_2D big = real_grid(1000, 1000);
  big.values(5, 5) = std::nanf("");
  big.values(7, 9) = -3.5f;
  big.get_distinct_values_real_2d(list);
  EXPECT_EQ(list.increment, 1000);
  ASSERT_EQ(list.count, 3);
  EXPECT_EQ(list.values(1), -3.5);
  EXPECT_EQ(list.values(2), 0.0);
  EXPECT_TRUE(std::isnan(list.values(3)));
  // Of 0 and -0 the first met, columns outer and rows inner, is kept; the list's storage grows
  // by its increment as one insertion per value grows it.
  NOLT_REAL_2D zeros = real_grid(2, 2);
  zeros.values(1, 1) = 1.0f;
  zeros.values(1, 2) = -0.0f;
  zeros.values(2, 1) = 0.0f;
  zeros.values(2, 2) = 2.0f;
  zeros.get_distinct_values_real_2d(list);
  ASSERT_EQ(list.count, 3);
  EXPECT_TRUE(std::signbit(list.values(1)));
  NOLT_REAL_2D many = real_grid(15, 15);
  for (int32_t j = 1; j <= 15; ++j) {
    for (int32_t i = 1; i <= 15; ++i) many.values(i, j) = static_cast<float>(i + 15 * j);
  }
  many.get_distinct_values_real_2d(list);
  EXPECT_EQ(list.count, 225);
  EXPECT_EQ(list.capacity, 300);
}

TEST(Masks, GrowingReadsTheStencilsOwnCountOfNeighbours) {
  // Eight offsets held, the first four counted: a plus, not the full square.
  NOLT_REAL_2D a = masked({"...", ".x.", "..."});
  FILTER_HEADER f;
  f.init_filter_8_neighbours();
  f.nb_neighbours = 4;
  f.grow_passes = 1;
  a.grow_mask_real_2d(f);
  EXPECT_EQ(rows_of(a), (std::vector<std::string>{".x.", "xxx", ".x."}));
  f.nb_neighbours = 0;
  NOLT_REAL_2D c = masked({"...", ".x.", "..."});
  c.grow_mask_real_2d(f);
  EXPECT_EQ(rows_of(c), (std::vector<std::string>{"...", ".x.", "..."}));
}

}  // namespace
}  // namespace nolt
