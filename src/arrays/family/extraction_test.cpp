#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "arrays/family/nolt_array.hpp"
#include "core/grid/grid_header_test_support.hpp"
#include "core/console/console.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

HEADER_NOLT_ARRAY grid(int32_t nx, int32_t ny, double d, double ox, double oy) {
  return test::grid_header(nx, ny, d, d, ox, oy);
}

// A window as one-cell header: corner, width and height.
HEADER_NOLT_GENERIC window(double x0, double y0, double w, double h) {
  return test::window_header(x0, y0, w, h);
}

TEST(SubArray, IndexWindowOfARectangle) {
  NOLT_REAL_2D a;
  a.init_from_header(grid(10, 10, 1.0, 0.0, 0.0));
  using W = std::array<int32_t, 4>;
  struct Case {
    HEADER_NOLT_GENERIC w;
    W expected;
  };
  const Case cases[] = {
      {window(2, 3, 4, 2), {3, 6, 4, 5}},         {window(0, 0, 10, 10), {1, 10, 1, 10}},
      {window(-5e-7, 0, 10, 10), {1, 10, 1, 10}},  // pokes out by less than the tolerance
      {window(2 - 1e-9, 3, 4, 2), {3, 6, 4, 5}},   // left edge on a cell edge: cell 2 left out
      {window(2, 3, 4 + 1e-9, 2), {3, 6, 4, 5}},   // right edge on a cell edge: cell 7 left out
      {window(3.5, 3.5, 0, 0), {4, 4, 4, 4}},      // zero width inside cell 4
      {window(3, 3, 0, 0), {4, 3, 4, 3}},          // zero width on an edge: empty
  };
  for (const Case& c : cases) {
    W got{-7, -7, -7, -7};
    ConsoleCapture cap;
    a.extract_sub_array(c.w, got);
    EXPECT_EQ(got, c.expected) << c.w.origx << " " << c.w.dx;
    EXPECT_EQ(cap.text(), "");
  }
  // The translation takes no part.
  a.translx = 1000.0;
  W got{};
  a.extract_sub_array(window(2, 3, 4, 2), got);
  EXPECT_EQ(got, (W{3, 6, 4, 5}));
  // A window outside by more than the tolerance: message, result untouched.
  for (const HEADER_NOLT_GENERIC& outside :
       {window(-2e-6, 0, 10, 10), window(0, -1, 5, 5), window(5, 5, 6, 1), window(5, 5, 1, 6),
        window(std::nan(""), 0, 1, 1), window(0, 0, 1, std::nan(""))}) {
    W kept{-7, -7, -7, -7};
    ConsoleCapture cap;
    a.extract_sub_array(outside, kept);
    EXPECT_EQ(kept, (W{-7, -7, -7, -7}));
    EXPECT_EQ(cap.text(), " sous-matrice en dehors de la matrice\n");
  }
}

TEST(SubArray, InitLikeRealAndLogical) {
  NOLT_REAL_2D source;
  source.init_from_header(grid(6, 6, 10.0, 100.0, 200.0));
  source.translx = 1000.0;
  source.storage_type = 1;
  for (int32_t j = 1; j <= 6; ++j) {
    for (int32_t i = 1; i <= 6; ++i) source.values(i, j) = static_cast<float>(10 * i + j);
  }
  // Columns 3 to 5 and rows 2 to 4.
  const HEADER_NOLT_GENERIC w = window(120.0, 210.0, 30.0, 30.0);
  std::unique_ptr<NOLT_REAL_2D> cut = source.init_like_real_2d(w);
  EXPECT_EQ(cut->nbx, 3);
  EXPECT_EQ(cut->nby, 3);
  EXPECT_EQ(cut->origx, 120.0);
  EXPECT_EQ(cut->origy, 210.0);
  EXPECT_EQ(cut->translx, 0.0);
  EXPECT_EQ(cut->storage_type, 0);
  EXPECT_EQ(cut->dx, 10.0);
  EXPECT_EQ(cut->values(1, 1), 32.0f);
  EXPECT_EQ(cut->values(3, 3), 54.0f);
  ASSERT_TRUE(cut->has_mask());
  for (uint8_t f : cut->mask) EXPECT_EQ(f, mask_true);  // no source mask: every cell

  source.reset_mask();
  source.mask(4, 3, 1) = mask_true;
  cut = source.init_like_real_2d(w);
  int n = 0;
  for (uint8_t f : cut->mask) n += mask_flag(f);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(cut->mask(2, 2, 1), mask_true);

  NOLT_LOGICAL4_2D flags;
  flags.init_from_header(grid(6, 6, 10.0, 100.0, 200.0));
  flags.values(3, 2) = logical4_true;
  std::unique_ptr<NOLT_LOGICAL4_2D> part = flags.init_like_logical4_2d(w);
  EXPECT_EQ(part->values(1, 1), logical4_true);
  EXPECT_FALSE(part->has_mask());  // no source mask: none
  flags.reset_mask();
  flags.mask(5, 4, 1) = mask_true;
  part = flags.init_like_logical4_2d(w);
  EXPECT_EQ(part->mask(3, 3, 1), mask_true);

  // A window outside the source gives an array without cells.
  ConsoleCapture cap;
  cut = source.init_like_real_2d(window(0.0, 0.0, 10.0, 10.0));
  EXPECT_EQ(cut->nbx, 0);
  EXPECT_EQ(cut->values.size(), 0);
}

// A window drawn right to left or top to bottom (negative width or height) covers an empty
// range of columns or rows: the cut array has no cell along that axis, never a negative count.
TEST(SubArray, WindowDrawnBackwardsCutsNoCell) {
  NOLT_REAL_2D source;
  source.init_from_header(grid(10, 10, 1.0, 0.0, 0.0));
  NOLT_LOGICAL4_2D flags;
  flags.init_from_header(grid(10, 10, 1.0, 0.0, 0.0));
  flags.reset_mask();
  struct Case {
    HEADER_NOLT_GENERIC w;
    std::array<int32_t, 4> indices;
    int32_t nbx, nby;
  };
  const Case cases[] = {
      {window(6, 2, -3, 4), {7, 3, 3, 6}, 0, 4},   // right to left
      {window(2, 6, 4, -3), {3, 6, 7, 3}, 4, 0},   // top to bottom
      {window(6, 6, -3, -3), {7, 3, 7, 3}, 0, 0},  // both
  };
  for (const Case& c : cases) {
    std::array<int32_t, 4> got{};
    source.extract_sub_array(c.w, got);
    EXPECT_EQ(got, c.indices);
    const std::unique_ptr<NOLT_REAL_2D> cut = source.init_like_real_2d(c.w);
    EXPECT_EQ(cut->nbx, c.nbx);
    EXPECT_EQ(cut->nby, c.nby);
    EXPECT_EQ(cut->values.size(), 0);
    const std::unique_ptr<NOLT_LOGICAL4_2D> part = flags.init_like_logical4_2d(c.w);
    EXPECT_EQ(part->nbx, c.nbx);
    EXPECT_EQ(part->nby, c.nby);
    EXPECT_EQ(part->values.size(), 0);
  }
}

TEST(Transpose, TwoByThreeArrayWithMaskAndHeader) {
  NOLT_REAL_2D a;
  HEADER_NOLT_ARRAY h = grid(2, 3, 1.0, 10.0, 20.0);
  h.dy = 2.0;
  h.translx = 5.0;
  h.transly = 6.0;
  a.init_from_header(h);
  float v = 1.0f;
  for (int32_t j = 1; j <= 3; ++j) {
    for (int32_t i = 1; i <= 2; ++i) a.values(i, j) = v++;
  }
  a.values(2, 3) = std::bit_cast<float>(0x7fc01234u);  // a NaN with a payload
  a.reset_mask();
  a.mask(2, 1, 1) = mask_true;
  a.transpose_real_2d();
  EXPECT_EQ(a.nbx, 3);
  EXPECT_EQ(a.nby, 2);
  EXPECT_EQ(a.dx, 2.0);
  EXPECT_EQ(a.dy, 1.0);
  EXPECT_EQ(a.origx, 20.0);
  EXPECT_EQ(a.origy, 10.0);
  EXPECT_EQ(a.translx, 6.0);
  EXPECT_EQ(a.transly, 5.0);
  EXPECT_EQ(a.values(1, 1), 1.0f);
  EXPECT_EQ(a.values(2, 1), 3.0f);
  EXPECT_EQ(a.values(3, 1), 5.0f);
  EXPECT_EQ(a.values(1, 2), 2.0f);
  EXPECT_EQ(a.values(2, 2), 4.0f);
  EXPECT_EQ(std::bit_cast<uint32_t>(a.values(3, 2)), 0x7fc01234u);
  ASSERT_EQ(a.mask.size(1), 3);
  ASSERT_EQ(a.mask.size(2), 2);
  EXPECT_EQ(a.mask(1, 2, 1), mask_true);
  int n = 0;
  for (uint8_t f : a.mask) n += mask_flag(f);
  EXPECT_EQ(n, 1);
  a.transpose_real_2d();
  EXPECT_EQ(a.nbx, 2);
  EXPECT_EQ(a.values(2, 1), 2.0f);
  EXPECT_EQ(a.mask(2, 1, 1), mask_true);
  EXPECT_EQ(a.origx, 10.0);

  NOLT_REAL_2D square;
  square.init_from_header(grid(2, 2, 1.0, 0.0, 3.0));
  square.values(2, 1) = 9.0f;
  square.transpose_real_2d();
  EXPECT_EQ(square.values(1, 2), 9.0f);
  EXPECT_EQ(square.values(2, 1), 0.0f);
  EXPECT_EQ(square.origx, 3.0);
  EXPECT_FALSE(square.has_mask());  // no mask before: none after
}

TEST(Transpose, ZeroCountGivesAnEmptyArrayWithSwappedCounts) {
  NOLT_REAL_2D a;
  a.init_from_header(grid(0, 3, 1.0, 10.0, 20.0));
  a.reset_mask();
  a.mask(1, 2, 1) = mask_true;
  a.transpose_real_2d();
  EXPECT_EQ(a.nbx, 3);
  EXPECT_EQ(a.nby, 0);
  EXPECT_EQ(a.values.size(), 0);
  EXPECT_EQ(a.origx, 20.0);
  // The mask keeps one cell along an empty axis, and its flag follows the transposition.
  ASSERT_EQ(a.mask.size(1), 3);
  ASSERT_EQ(a.mask.size(2), 1);
  EXPECT_EQ(a.mask(2, 1, 1), mask_true);
}

}  // namespace
}  // namespace nolt
