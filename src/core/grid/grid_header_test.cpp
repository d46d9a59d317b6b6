#include "core/grid/grid_header.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

#include "core/grid/grid_header_test_support.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

HEADER_NOLT_GENERIC grid(int32_t nx, int32_t ny, double d, double ox, double oy, double tx = 0.0,
                         double ty = 0.0) {
  return test::grid_header(nx, ny, d, d, ox, oy, tx, ty);
}

TEST(GridHeader, CellIndexRuleOnBothSidesOfTheOrigin) {
  // Origin 100, step 10: cell k covers [100 + 10(k-1), 100 + 10k).
  struct Case {
    double x;
    int32_t index;
  };
  const Case cases[] = {
      {100.0, 1},                     // lower edge of cell 1
      {110.0, 2},                     // edge between cells 1 and 2 belongs to the upper one
      {100.0 - 5e-9, 1},              // within 1e-8 below the origin counts as the origin
      {100.0 - 2e-8, 0},              // just beyond the tolerance: below the grid
      {95.0, 0},                      // half a cell below the origin
      {85.0, -1},                     // halves below the origin round away from zero
      {119.999, 2},      {150.0, 6},  // beyond the last cell of a 5-cell grid: no bounds applied
  };
  HEADER_NOLT_GENERIC h = grid(5, 5, 10.0, 100.0, 100.0);
  for (const Case& c : cases) {
    double x = c.x, y = c.x;
    int32_t i = 0, j = 0;
    h.get_indices_from_coordinates(x, y, i, j);
    EXPECT_EQ(i, c.index) << c.x;
    EXPECT_EQ(j, c.index) << c.x;
  }
}

TEST(GridHeader, TranslateReducesTheCallersCoordinatesAndRoundTrips) {
  HEADER_NOLT_GENERIC h = grid(4, 4, 2.0, 10.0, 20.0, 1000.0, 2000.0);
  h.nbz = 3;
  h.dz = 0.5;
  h.origz = 1.0;
  h.translz = 100.0;
  double x = 1013.0, y = 2021.0, z = 101.7;
  int32_t i = 0, j = 0, k = 0;
  h.get_indices_from_coordinates(x, y, &z, i, j, &k, true);
  EXPECT_EQ(x, 13.0);
  EXPECT_EQ(y, 21.0);
  EXPECT_TRUE(test::close(z, 1.7, 1e-12, 0.0));
  EXPECT_EQ(std::make_tuple(i, j, k), std::make_tuple(2, 1, 2));

  for (bool translate : {false, true}) {
    double cx = 0.0, cy = 0.0, cz = 0.0;
    h.get_coordinates_from_indices(3, 4, 2, cx, cy, &cz, translate);
    EXPECT_EQ(cx, translate ? 1015.0 : 15.0);
    EXPECT_EQ(cy, translate ? 2027.0 : 27.0);
    EXPECT_EQ(cz, translate ? 101.75 : 1.75);
    int32_t ri = 0, rj = 0, rk = 0;
    h.get_indices_from_coordinates(cx, cy, &cz, ri, rj, &rk, translate);
    EXPECT_EQ(std::make_tuple(ri, rj, rk), std::make_tuple(3, 4, 2));
  }
  // Without a layer index no z is computed, so a translation leaves z alone.
  double cx = 0.0, cy = 0.0, cz = -4.0;
  h.get_coordinates_from_indices(1, 1, std::nullopt, cx, cy, &cz, true);
  EXPECT_EQ(cx, 1011.0);
  EXPECT_EQ(cz, -4.0);
}

TEST(GridHeader, CornersCounterClockwiseFromLowerLeft) {
  HEADER_NOLT_GENERIC h = grid(2, 3, 10.0, 100.0, 200.0, 1000.0, 2000.0);
  std::array<double, 8> c{};
  h.get_header_corners(c, false);
  EXPECT_EQ(c, (std::array<double, 8>{100, 120, 120, 100, 200, 200, 230, 230}));
  h.get_header_corners(c, true);
  EXPECT_EQ(c, (std::array<double, 8>{1100, 1120, 1120, 1100, 2200, 2200, 2230, 2230}));
}

TEST(GridHeader, CopyAndResetKeepBlockHeaders) {
  HEADER_NOLT_ARRAY a;
  a.block_headers.allocate(2);
  a.nb_blocks = 2;
  HEADER_NOLT_GENERIC src = grid(7, 8, 3.0, 1.0, 2.0, 5.0, 6.0);
  src.nbz = 2;
  src.header_flag = true;
  src.nb_blocks = 4;
  a.copy_header(src);
  EXPECT_EQ(a.nbx, 7);
  EXPECT_EQ(a.nb_blocks, 4);
  EXPECT_TRUE(a.header_flag);
  EXPECT_EQ(a.translx, 5.0);
  EXPECT_EQ(a.block_headers.size(), 2);  // not touched by the copy

  a.reset_header();
  EXPECT_EQ(a.nbx, 0);
  EXPECT_EQ(a.nbz, 0);
  EXPECT_EQ(a.nb_blocks, 0);
  EXPECT_EQ(a.dx, 0.0);
  EXPECT_EQ(a.translx, 0.0);
  EXPECT_FALSE(a.header_flag);
  EXPECT_TRUE(a.block_headers.is_allocated());
  free_header_storage(a);
  EXPECT_FALSE(a.block_headers.is_allocated());
  free_header_storage(a);  // nothing to release: no effect
}

std::array<int32_t, 6> ranges(const INCLUDED_AREA& a) {
  return {a.i_first, a.i_last, a.j_first, a.j_last, a.k_first, a.k_last};
}

TEST(GridHeader, IncludedAreas) {
  const std::array<int32_t, 6> empty{0, -1, 0, -1, 0, -1};
  // B: 10 x 10 cells of 1 at the origin.
  const HEADER_NOLT_GENERIC b = grid(10, 10, 1.0, 0.0, 0.0);
  struct Case {
    HEADER_NOLT_GENERIC a;
    std::array<int32_t, 6> expected;
  };
  const Case cases[] = {
      // Wholly inside, aligned: exactly the cells underneath.
      {grid(3, 2, 1.0, 2.0, 5.0), {3, 5, 6, 7, 0, -1}},
      // The same grid placed by its translation.
      {grid(3, 2, 1.0, 0.0, 0.0, 2.0, 5.0), {3, 5, 6, 7, 0, -1}},
      // Larger than B on every side: the whole of B.
      {grid(30, 30, 1.0, -10.0, -10.0), {1, 10, 1, 10, 0, -1}},
      // Entirely to the left, to the right, below.
      {grid(3, 3, 1.0, -20.0, 2.0), empty},
      {grid(3, 3, 1.0, 20.0, 2.0), empty},
      {grid(3, 3, 1.0, 2.0, -20.0), empty},
      // Coarser cells (2) over a finer grid whose cells edge A's: the first index is the cell
      // under A's lower edge.
      {grid(2, 2, 2.0, 3.0, 3.0), {4, 7, 4, 7, 0, -1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ranges(c.a.find_included_area(b)), c.expected)
        << c.a.origx << " " << c.a.origy << " " << c.a.translx;
  }
  // Without adjustment the coarse grid's first cell is the one under its left edge.
  EXPECT_EQ(ranges(grid(2, 2, 2.0, 3.0, 3.0).find_included_area(b, false)),
            (std::array<int32_t, 6>{4, 7, 4, 7, 0, -1}));
  // Coarser cells over a finer grid that starts inside A's first cell, or whose cells edge A's
  // at an origin no whole number of A's cells from 0: the first index is that of the first fine
  // cell whose lower edge lies on an edge of A's cells, counted in fine cells. The remainder of
  // the fine edge's place in metres was added to the index: a basin grid of 75 m cells over a
  // DEM of 25 m cells at 500 m started 50 cells into the DEM, past its end.
  struct Shifted {
    HEADER_NOLT_GENERIC a, b;
    int32_t i_first, j_first;
  };
  const Shifted shifted[] = {
      {grid(5, 4, 75.0, 500.0, 500.0), grid(16, 13, 25.0, 500.0, 500.0), 1, 1},
      {grid(5, 4, 30.0, 500.0, 500.0), grid(16, 13, 10.0, 500.0, 500.0), 1, 1},
      {grid(3, 3, 30.0, -20.0, -10.0), grid(9, 9, 10.0, 0.0, 0.0), 2, 3},
      {grid(3, 3, 4.0, 0.0, 0.0), grid(12, 12, 1.0, 1.0, 3.0), 4, 2},
      {grid(2, 2, 3.0, -1.0, -2.0), grid(9, 9, 1.0, 0.0, 0.0), 3, 2},
      {grid(4, 4, 2.0, 5.0, 7.0), grid(20, 20, 1.0, 0.0, 0.0), 6, 8},
  };
  for (const Shifted& c : shifted) {
    const INCLUDED_AREA s = c.a.find_included_area(c.b);
    EXPECT_EQ(s.i_first, c.i_first) << c.a.origx << " " << c.a.dx << " over " << c.b.origx;
    EXPECT_EQ(s.j_first, c.j_first) << c.a.origy << " " << c.a.dy << " over " << c.b.origy;
    const double x = c.b.origx + (s.i_first - 1) * c.b.dx;  // the fine cell's lower edges
    const double y = c.b.origy + (s.j_first - 1) * c.b.dy;
    EXPECT_NEAR(std::remainder(x - c.a.origx, c.a.dx), 0.0, 1e-9);
    EXPECT_NEAR(std::remainder(y - c.a.origy, c.a.dy), 0.0, 1e-9);
  }
  // A finer grid without a cell size has no edges to move onto: the first cells stay.
  {
    const INCLUDED_AREA s =
        grid(3, 3, 2.0, -4.0, -4.0).find_included_area(grid(9, 9, 0.0, 0.0, 0.0));
    EXPECT_EQ(s.i_first, 1);
    EXPECT_EQ(s.j_first, 1);
  }
  INCLUDED_AREA area{1, 2, 3, 4, 5, 6};
  reset_included_area(area);
  EXPECT_EQ(ranges(area), empty);
}

TEST(FilterHeader, StencilsInVisitOrder) {
  FILTER_HEADER f;
  f.filter_code = 3;
  f.real_value = 2.5f;
  f.init_filter_4_neighbours();
  ASSERT_EQ(f.nb_neighbours, 4);
  const int32_t four[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(f.neighbours(1, k), four[k - 1][0]);
    EXPECT_EQ(f.neighbours(2, k), four[k - 1][1]);
  }
  f.init_filter_8_neighbours();  // replaces the older table
  ASSERT_EQ(f.nb_neighbours, 8);
  ASSERT_EQ(f.neighbours.size(2), 8);
  const int32_t eight[8][2] = {{-1, 0},  {1, 0},  {0, -1}, {0, 1},
                               {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
  for (int k = 1; k <= 8; ++k) {
    EXPECT_EQ(f.neighbours(1, k), eight[k - 1][0]);
    EXPECT_EQ(f.neighbours(2, k), eight[k - 1][1]);
  }
  EXPECT_EQ(f.filter_code, 3);  // other fields untouched
  EXPECT_EQ(f.real_value, 2.5f);

  f.init_filter_6_neighbours();
  ASSERT_EQ(f.nb_neighbours, 6);
  ASSERT_EQ(f.neighbours.size(1), 3);
  const int32_t six[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
  for (int k = 1; k <= 6; ++k) {
    for (int d = 1; d <= 3; ++d) EXPECT_EQ(f.neighbours(d, k), six[k - 1][d - 1]);
  }

  f.init_filter_26_neighbours();
  ASSERT_EQ(f.nb_neighbours, 26);
  std::set<std::tuple<int, int, int>> seen;
  for (int k = 1; k <= 26; ++k) {
    seen.insert({f.neighbours(1, k), f.neighbours(2, k), f.neighbours(3, k)});
    const int expected_dk = k <= 8 ? 0 : (k <= 17 ? -1 : 1);
    EXPECT_EQ(f.neighbours(3, k), expected_dk) << k;
    if (k <= 8 || (k >= 9 && k <= 16) || (k >= 18 && k <= 25)) {
      const int p = (k <= 8 ? k : (k <= 16 ? k - 8 : k - 17)) - 1;
      EXPECT_EQ(f.neighbours(1, k), eight[p][0]) << k;
      EXPECT_EQ(f.neighbours(2, k), eight[p][1]) << k;
    }
  }
  EXPECT_EQ(seen.size(), 26u);
  EXPECT_EQ(seen.count({0, 0, 0}), 0u);
  EXPECT_EQ(std::make_tuple(f.neighbours(1, 17), f.neighbours(2, 17), f.neighbours(3, 17)),
            std::make_tuple(0, 0, -1));
  EXPECT_EQ(std::make_tuple(f.neighbours(1, 26), f.neighbours(2, 26), f.neighbours(3, 26)),
            std::make_tuple(0, 0, 1));
}

}  // namespace
}  // namespace nolt
