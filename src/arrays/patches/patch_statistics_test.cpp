#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "arrays/patches/patch_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using namespace patch_test;
using Rows = std::vector<std::vector<double>>;
const double nan = std::numeric_limits<double>::quiet_NaN();

Rows rows_of(const Array2<double>& r) {
  Rows out;
  for (int64_t p = 1; p <= r.size(1); ++p) {
    out.emplace_back();
    for (int64_t c = 1; c <= r.size(2); ++c) out.back().push_back(r(p, c));
  }
  return out;
}

FILTER_HEADER statistic(int32_t code) {
  FILTER_HEADER f;
  f.statistic_code = code;
  return f;
}

// A 4 x 1 array of values 1, 2, 3, 10 whose patches are {1, 2, 3}, an empty one and {4};
// cell 4 is unselected.
NOLT_REAL_2D three_patches() {
  NOLT_REAL_2D a = real(4, 1, {1, 2, 3, 10});
  a.translx = 100.0;  // plays no part in the centres
  a.transly = 200.0;
  set_patches(a, {{1, 2, 3}, {}, {4}});
  select_only(a, {1, 2, 3});
  return a;
}

TEST(PatchStatistics, EveryCodeOnFullEmptyAndUnselectedPatches) {
  struct Case {
    int32_t code;
    bool use_mask;
    Rows expected;
  };
  const Case cases[] = {
      {1, true, {{2}, {0}, {0}}},
      {1, false, {{2}, {0}, {10}}},
      {2, true, {{6}, {0}, {0}}},
      {3, true, {{1}, {1e300}, {1e300}}},
      {4, true, {{3}, {-1e300}, {-1e300}}},
      {5, true, {{6, 3}, {0, 0}, {0, 0}}},
      {10, true, {{1.5, 0.5}, {nan, nan}, {nan, nan}}},
      {10, false, {{1.5, 0.5}, {nan, nan}, {3.5, 0.5}}},
      // Column 1 counts every cell of the patch, selected or not.
      {22, true, {{3, 3, 1, 2, 3, 2.0 / 3.0}, {0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    NOLT_REAL_2D a = three_patches();
    const Rows got = rows_of(a.get_patch_statistics(statistic(c.code), c.use_mask));
    ASSERT_EQ(got.size(), c.expected.size()) << c.code;
    for (size_t p = 0; p < got.size(); ++p) {
      EXPECT_TRUE(test::all_close(got[p], c.expected[p], 1e-12, 1e-12))
          << "code " << c.code << " patch " << p + 1;
    }
  }
}

TEST(PatchStatistics, KeepingTheLargestPatchClearsTheOthers) {
  // Patches of 3, 5, 5 and 2 cells: the first of the two largest is kept, whatever the mask.
  NOLT_REAL_2D a = real(15, 1, std::vector<float>(15, 7.0f));
  set_patches(a, {{1, 2, 3}, {4, 5, 6, 7, 8}, {9, 10, 11, 12, 13}, {14, 15}});
  select_only(a, {});
  const Rows got = rows_of(a.get_patch_statistics(statistic(21), true));
  EXPECT_EQ(got, (Rows{{0}, {1}, {0}, {0}}));
  for (int32_t i = 1; i <= 15; ++i) {
    EXPECT_EQ(a.values(i, 1), (i >= 4 && i <= 8) ? 7.0f : 0.0f) << i;
  }
  EXPECT_EQ(cells_of(a).size(), 4u);  // the patch list stays

  NOLT_REAL_2D b = three_patches();
  EXPECT_EQ(rows_of(b.get_patch_statistics(statistic(21), true)), (Rows{{1}, {0}, {0}}));
  EXPECT_EQ(b.values(4, 1), 0.0f);
}

TEST(PatchStatistics, EmptyListsUnknownCodesAndOtherTypes) {
  NOLT_REAL_2D a = real(2, 1, {1, 2});
  a.init_patch_list();
  for (int32_t code : {1, 5, 22}) {
    const Array2<double> r = a.get_patch_statistics(statistic(code), false);
    EXPECT_EQ(r.size(1), 0);
    EXPECT_EQ(r.size(2), code == 1 ? 1 : (code == 5 ? 2 : 6));
  }
  EXPECT_EQ(a.get_patch_statistics(statistic(21), false).size(2), 1);
  NOLT_REAL_2D b = three_patches();
  EXPECT_FALSE(b.get_patch_statistics(statistic(7), true).is_allocated());
  EXPECT_FALSE(b.get_patch_statistics(statistic(0), true).is_allocated());

  NOLT_INTEGER_2D n = grid<NOLT_INTEGER_2D>(2, 1, std::vector<int32_t>{4, 5});
  set_patches(n, {{1}, {1, 2}});
  EXPECT_FALSE(n.get_patch_statistics(statistic(21), false).is_allocated());
  EXPECT_EQ(n.values(1, 1), 4);
  NOLT_DOUBLE_2D d = grid<NOLT_DOUBLE_2D>(1, 1, std::vector<double>{1.0});
  set_patches(d, {{1}});
  EXPECT_FALSE(d.get_patch_statistics(statistic(1), false).is_allocated());
}

// ---- filling small patches ----------------------------------------------------------------------

FILTER_HEADER unselected_patches(bool eight, int32_t code = 1) {
  FILTER_HEADER f;
  f.filter_code = 14;
  if (eight) {
    f.init_filter_8_neighbours();
  } else {
    f.init_filter_4_neighbours();
  }
  f.statistic_code = code;
  return f;
}

std::vector<int32_t> all_but(int32_t n, const std::vector<int32_t>& holes) {
  std::vector<int32_t> cells;
  for (int32_t k = 1; k <= n; ++k) {
    if (std::find(holes.begin(), holes.end(), k) == holes.end()) cells.push_back(k);
  }
  return cells;
}

TEST(FillSmallPatches, OneCellHoleTakesTheMeanOfItsKnownNeighbours) {
  struct Case {
    const char* what;
    bool eight;
    int32_t code;
    double d;  // cell size
    float centre;
    bool selected;
  };
  const Case cases[] = {
      {"four neighbours", false, 1, 1.0, 5.0f, true},
      {"eight neighbours count the diagonals", true, 1, 1.0, 51.0f / 8.0f, true},
      {"another statistic keeps the value", false, 2, 1.0, -1.0f, true},
      {"an area of exactly 10000 is not small", false, 1, 100.0, -1.0f, false},
  };
  for (const Case& c : cases) {
    NOLT_REAL_2D a = real(3, 3, {1, 2, 7, 4, -1, 6, 3, 8, 20}, c.d, c.d);
    select_only(a, all_but(9, {5}));
    FILTER_HEADER f = unselected_patches(c.eight, c.code);
    a.fill_small_patches_real_2d(f);
    EXPECT_TRUE(test::close(a.values(2, 2), c.centre, 1e-6, 0)) << c.what;
    EXPECT_EQ(mask_flag(a.mask(2, 2, 1)), c.selected) << c.what;
    EXPECT_EQ(a.patches->count, c.selected ? 0 : 1) << c.what;
  }

  // The four face neighbours 1, 2, 3, 4 give 2.5.
  NOLT_REAL_2D b = real(3, 3, {0, 3, 0, 1, 0, 2, 0, 4, 0});
  select_only(b, all_but(9, {5}));
  FILTER_HEADER f = unselected_patches(false);
  b.fill_small_patches_real_2d(f);
  EXPECT_EQ(b.values(2, 2), 2.5f);
}

TEST(FillSmallPatches, LargerHolesCloseOneRingPerPass) {
  // Values equal to the column number around a 3 x 3 hole: the first pass gives its eight
  // outer cells the mean of their known face neighbours, the second the centre.
  std::vector<float> v;
  for (int32_t j = 1; j <= 5; ++j)
    for (int32_t i = 1; i <= 5; ++i) v.push_back(float(i));
  NOLT_REAL_2D a = real(5, 5, v);
  select_only(a, all_but(25, {7, 8, 9, 12, 13, 14, 17, 18, 19}));
  FILTER_HEADER f = unselected_patches(false);
  a.fill_small_patches_real_2d(f);
  const std::vector<std::vector<float>> hole{{1.5f, 3, 4.5f}, {1, 3, 5}, {1.5f, 3, 4.5f}};
  for (int32_t j = 2; j <= 4; ++j) {
    for (int32_t i = 2; i <= 4; ++i) {
      EXPECT_EQ(a.values(i, j), hole[j - 2][i - 2]) << i << " " << j;
      EXPECT_TRUE(mask_flag(a.mask(i, j, 1)));
    }
  }
}

TEST(FillSmallPatches, APatchWithNothingKnownAroundItEnds) {
  // A patch covering the grid has no known cell to fill from: the filling stops.
  NOLT_REAL_2D a = real(3, 2, {1, 2, 3, 4, 5, 6});
  select_only(a, {});
  FILTER_HEADER f = unselected_patches(true);
  a.fill_small_patches_real_2d(f);
  EXPECT_EQ(a.values(3, 2), 6.0f);
  EXPECT_FALSE(mask_flag(a.mask(1, 1, 1)));
  EXPECT_EQ(cells_of(a), (Patches{{1, 2, 4, 5, 3, 6}}));
}

TEST(FillSmallPatches, SelectedPatchesThatKeepFormingEndWhenAPassChangesNothing) {
  // A strip 1, 2, 3 with its first cell unselected, patches of the selected cells above -100:
  // the first pass reaches cell 2 from cell 1 and leaves cell 3 unreached, so unselected; from
  // then on cell 2 alone forms a small patch again after every pass, reached from both sides.
  // Its value settles on the mean of its neighbours, and the filling ends at the first pass
  // that changes nothing.
  struct Case {
    const char* what;
    int32_t code;
  };
  const Case cases[] = {{"mean", 1}, {"another statistic keeps the values", 2}};
  for (const Case& c : cases) {
    NOLT_REAL_2D a = real(3, 1, {1, 2, 3});
    select_only(a, {2, 3});
    FILTER_HEADER f;
    f.filter_code = 1;
    f.real_value = -100.0f;
    f.init_filter_4_neighbours();
    f.statistic_code = c.code;
    a.fill_small_patches_real_2d(f);
    EXPECT_EQ(a.values(1, 1), 1.0f) << c.what;
    EXPECT_EQ(a.values(2, 1), 2.0f) << c.what;
    EXPECT_EQ(a.values(3, 1), 3.0f) << c.what;
    EXPECT_FALSE(mask_flag(a.mask(1, 1, 1))) << c.what;
    EXPECT_TRUE(mask_flag(a.mask(2, 1, 1))) << c.what;
    EXPECT_FALSE(mask_flag(a.mask(3, 1, 1))) << c.what;
    EXPECT_EQ(cells_of(a), (Patches{{2}})) << c.what;
  }
}

TEST(FillSmallPatches, TheSeededModeFillsThroughTheFaceNeighboursItSets) {
  // The seeded patch building puts the four face neighbours into the options, which the filling
  // then uses, whatever stencil the caller passed: the centre takes the mean of its face
  // neighbours 1, 2, 3, 4 (with the corners of 20, the eight neighbours would give 11.25).
  NOLT_REAL_2D a = real(3, 3, {20, 1, 20, 2, 0, 3, 20, 4, 20});
  select_only(a, all_but(9, {}));
  FILTER_HEADER f;
  f.filter_code = 11;
  f.real_value = 0.5f;
  f.start_cells.allocate(2, 1);
  f.start_cells(1, 1) = 2;
  f.start_cells(2, 1) = 2;
  f.init_filter_8_neighbours();
  f.statistic_code = 1;
  a.fill_small_patches_real_2d(f);
  EXPECT_EQ(a.values(2, 2), 2.5f);
  EXPECT_TRUE(mask_flag(a.mask(2, 2, 1)));
  EXPECT_EQ(a.patches->count, 0);  // 2.5 is above the threshold: no seeded patch is left
}

}  // namespace
}  // namespace nolt
