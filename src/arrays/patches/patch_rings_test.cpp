#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "arrays/patches/patch_test_support.hpp"
#include "core/console/stop.hpp"

namespace nolt {
namespace {

using namespace patch_test;
using Cells = std::vector<int32_t>;

// A grid of nbx x nby cells holding the one patch given (values are not used).
NOLT_REAL_2D patched(int32_t nbx, int32_t nby, const Cells& patch) {
  NOLT_REAL_2D a = real(nbx, nby, std::vector<float>(size_t(nbx) * nby, 0.0f));
  set_patches(a, {patch});
  return a;
}

const Cells square_3x3_of_5x5{7, 8, 9, 12, 13, 14, 17, 18, 19};

TEST(PatchRings, GrowingAddsRingsOfFaceNeighboursInTheOrderMet) {
  struct Case {
    const char* what;
    int32_t nbx, nby;
    Cells patch;
    int32_t rings;
    Cells selected;  // empty: without the mask
    Cells expected;
  };
  const Case cases[] = {
      {"one ring: left, right, lower, upper", 5, 5, {13}, 1, {}, {13, 12, 14, 8, 18}},
      {"a second ring never repeats a cell",
       5,
       5,
       {13},
       2,
       {},
       {13, 12, 14, 8, 18, 11, 7, 17, 15, 9, 19, 3, 23}},
      {"no ring", 5, 5, {13}, 0, {}, {13}},
      {"a negative count", 5, 5, {13}, -2, {}, {13}},
      // Clamped steps over the edge land on the cell itself, which is in the patch already.
      {"at a corner", 3, 3, {1}, 1, {}, {1, 2, 4}},
      // Cell 14 is unselected: it is never taken, and cell 15, reached only through it, neither.
      {"an unselected cell is met once and never taken",
       5,
       5,
       {13},
       2,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25},
       {13, 12, 8, 18, 11, 7, 17, 9, 3, 19, 23}},
  };
  for (const Case& c : cases) {
    NOLT_REAL_2D a = patched(c.nbx, c.nby, c.patch);
    if (!c.selected.empty()) select_only(a, c.selected);
    a.grow_patch(1, c.rings, !c.selected.empty());
    EXPECT_EQ(cells_of(a)[0], c.expected) << c.what;
  }
}

TEST(PatchRings, ShrinkingRemovesTheBorderCellsOfEachRing) {
  struct Case {
    const char* what;
    int32_t nbx, nby;
    Cells patch;
    int32_t rings;
    Cells expected;
  };
  const Case cases[] = {
      {"3 x 3 square, one ring", 5, 5, square_3x3_of_5x5, 1, {13}},
      {"3 x 3 square, two rings", 5, 5, square_3x3_of_5x5, 2, {}},
      {"whole grid: nothing is a border cell",
       3,
       3,
       {1, 2, 3, 4, 5, 6, 7, 8, 9},
       1,
       {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"strip two cells wide", 6, 4, {8, 9, 10, 11, 14, 15, 16, 17}, 1, {}},
      // Only the cells that were border cells at the start of the ring go; the others keep
      // their order.
      {"4 x 3 block keeps its inner cells in order",
       6,
       5,
       {8, 9, 10, 11, 14, 15, 16, 17, 20, 21, 22, 23},
       1,
       {15, 16}},
      {"no ring", 5, 5, square_3x3_of_5x5, 0, square_3x3_of_5x5},
  };
  for (const Case& c : cases) {
    NOLT_REAL_2D a = patched(c.nbx, c.nby, c.patch);
    a.shrink_patch(1, c.rings);
    EXPECT_EQ(cells_of(a)[0], c.expected) << c.what;
  }
}

TEST(PatchRings, RingListsLeaveThePatchAndAppendToTheList) {
  NOLT_REAL_2D a = patched(5, 5, square_3x3_of_5x5);
  std::unique_ptr<DYNAMIC_LIST_OF_INTEGER> border;
  a.extract_patch_border(1, 1, 4, border);
  ASSERT_TRUE(border);
  // Decreasing position in the patch list.
  EXPECT_EQ(cells_of_list(*border), (Cells{19, 18, 17, 14, 12, 9, 8, 7}));
  EXPECT_EQ(cells_of(a)[0], square_3x3_of_5x5);
  a.extract_patch_border(1, 2, 4, border);  // appended after the first call's cells
  EXPECT_EQ(cells_of_list(*border),
            (Cells{19, 18, 17, 14, 12, 9, 8, 7, 19, 18, 17, 14, 12, 9, 8, 7, 13}));

  NOLT_REAL_2D one = patched(5, 5, {13});
  std::unique_ptr<DYNAMIC_LIST_OF_INTEGER> around;
  one.extract_patch_surroundings(1, 1, false, 8, around);
  EXPECT_EQ(cells_of_list(*around), (Cells{12, 14, 8, 18, 7, 17, 9, 19}));
  EXPECT_EQ(cells_of(one)[0], Cells{13});
  // Any stencil other than 4 means 8; the second ring starts from the first one.
  around.reset();
  one.extract_patch_surroundings(1, 2, false, 5, around);
  EXPECT_EQ(around->count, 24);
  around.reset();
  one.extract_patch_surroundings(1, 1, false, 4, around);
  EXPECT_EQ(cells_of_list(*around), (Cells{12, 14, 8, 18}));

  NOLT_REAL_2D corner = patched(3, 3, {1});
  auto given = std::make_unique<DYNAMIC_LIST_OF_INTEGER>();
  given->init_list_of_integer(4);
  given->add_to_list_of_integer(99);
  corner.extract_patch_surroundings(1, 1, false, 8, given);
  EXPECT_EQ(cells_of_list(*given), (Cells{99, 2, 4, 5}));

  // A missing list is made even when no ring is asked for.
  std::unique_ptr<DYNAMIC_LIST_OF_INTEGER> none;
  corner.extract_patch_border(1, 0, 4, none);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->count, 0);
}

TEST(PatchRings, PatchNumbersOutsideTheListStop) {
  NOLT_REAL_2D a = patched(3, 3, {5});
  std::unique_ptr<DYNAMIC_LIST_OF_INTEGER> cells;
  EXPECT_THROW(a.grow_patch(2, 1, false), ProcessStop);
  EXPECT_THROW(a.shrink_patch(0, 1), ProcessStop);
  EXPECT_THROW(a.extract_patch_border(3, 1, 4, cells), ProcessStop);
  EXPECT_THROW(a.extract_patch_surroundings(-1, 1, false, 4, cells), ProcessStop);
}

}  // namespace
}  // namespace nolt
