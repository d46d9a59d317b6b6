#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "arrays/patches/patch_test_support.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using namespace patch_test;
constexpr float null_value = -999999.0f;

// A real array of zeros on the given grid.
NOLT_REAL_2D target(int32_t nbx, int32_t nby, double d, double ox, double oy,
                    std::optional<double> dy = std::nullopt) {
  NOLT_REAL_2D t;
  t.init_header_values(1, nbx, nby, d, dy.value_or(d), ox, oy, 0.0, 0.0);
  t.allocate_real_2d();
  return t;
}

// Source cell (i, j) of cell size 1 and origin 0 holds i + 10 j.
NOLT_REAL_2D linear_source(int32_t nbx, int32_t nby) {
  std::vector<float> v;
  for (int32_t j = 1; j <= nby; ++j)
    for (int32_t i = 1; i <= nbx; ++i) v.push_back(float(i + 10 * j));
  return real(nbx, nby, v);
}

FILTER_HEADER code(int32_t c) {
  FILTER_HEADER f;
  f.filter_code = c;
  return f;
}

std::vector<float> values_of(const NOLT_REAL_2D& a) {
  std::vector<float> v;
  for (int32_t j = 1; j <= a.nby; ++j)
    for (int32_t i = 1; i <= a.nbx; ++i) v.push_back(a.values(i, j));
  return v;
}

TEST(WindowFill, WindowsOfEveryCellSizeRatio) {
  struct Case {
    const char* what;
    int32_t nbx, nby;
    double d, ox, oy;
    std::optional<double> dy;
    int32_t code;
    std::vector<float> expected;  // row by row
  };
  const Case cases[] = {
      {"same grid, mean", 4, 4, 1.0, 0.0, 0.0, {}, 1, values_of(linear_source(4, 4))},
      {"same grid, covered area", 2, 1, 1.0, 0.0, 0.0, {}, 11, {1, 1}},
      {"ratio 2, mean of each 2 x 2 block", 2, 2, 2.0, 0.0, 0.0, {}, 1, {16.5, 18.5, 36.5, 38.5}},
      {"ratio 2, smallest", 2, 2, 2.0, 0.0, 0.0, {}, 3, {11, 13, 31, 33}},
      {"ratio 2, largest", 2, 2, 2.0, 0.0, 0.0, {}, 4, {22, 24, 42, 44}},
      {"ratio 2, covered area", 2, 2, 2.0, 0.0, 0.0, {}, 11, {4, 4, 4, 4}},
      // Three columns and rows, the outer ones half inside: the mean of a linear field is its
      // value at the centre (1.5, 1.5) of the window.
      {"half a cell shift", 1, 1, 2.0, 0.5, 0.5, {}, 1, {22}},
      {"half a cell shift, covered area", 1, 1, 2.0, 0.5, 0.5, {}, 11, {4}},
      // Cells 1 and 2 whole and half of cell 3: (11 + 12 + 13 / 2) / 2.5.
      {"ratio 2.5 over three columns", 1, 1, 2.5, 0.0, 0.0, 1.0, 1, {29.5f / 2.5f}},
      // A quarter of cells 1 and 4, cells 2 and 3 whole.
      {"ratio 2.5 over four columns", 1, 1, 2.5, 0.75, 0.0, 1.0, 1, {31.25f / 2.5f}},
      {"ratio 0.5 inside one cell", 2, 1, 0.5, 1.0, 0.0, 1.0, 1, {12, 12}},
      {"ratio 0.5 across a cell edge", 1, 1, 0.5, 0.75, 0.0, 1.0, 1, {11.5}},
  };
  for (const Case& c : cases) {
    NOLT_REAL_2D source = linear_source(4, 4);
    NOLT_REAL_2D t = target(c.nbx, c.nby, c.d, c.ox, c.oy, c.dy);
    const FILTER_HEADER f = code(c.code);
    t.fill_array_from_array_real_2D(source, &f);
    EXPECT_TRUE(test::all_close(values_of(t), c.expected, 1e-5, 1e-6)) << c.what;
    EXPECT_TRUE(mask_flag(t.mask(1, 1, 1))) << c.what;
  }
}

TEST(WindowFill, CellsWithoutSelectedSourceDataBecomeNull) {
  // Same grid with cell 2 unselected: the covered area of the others, null there.
  NOLT_REAL_2D source = linear_source(3, 1);
  select_only(source, {1, 3});
  NOLT_REAL_2D t = target(3, 1, 1.0, 0.0, 0.0);
  const FILTER_HEADER f = code(11);
  t.fill_array_from_array_real_2D(source, &f);
  EXPECT_EQ(values_of(t), (std::vector<float>{1, null_value, 1}));
  EXPECT_FALSE(mask_flag(t.mask(2, 1, 1)));

  // Without a filter: 0 is added over selected data, whatever the cell held.
  NOLT_REAL_2D u = target(3, 1, 1.0, 0.0, 0.0);
  u.values.fill(5.0f);
  u.fill_array_from_array_real_2D(source);
  EXPECT_EQ(values_of(u), (std::vector<float>{5, null_value, 5}));

  // Each call adds, and marks every cell selected again before it.
  NOLT_REAL_2D w = target(2, 1, 1.0, 0.0, 0.0);
  NOLT_REAL_2D full = linear_source(2, 1);
  w.fill_array_from_array_real_2D(full, &f);
  w.fill_array_from_array_real_2D(full, &f);
  EXPECT_EQ(values_of(w), (std::vector<float>{2, 2}));
}

TEST(WindowFill, TheSourceGrowsToCoverTheTarget) {
  // A source of 2 x 1 cells from x = 1 under a target from x = 0 to 4: one cell is added on
  // the left and one on the right, and the source keeps its new grid. The added cells hold no
  // data, with a mask or without one: target cells wholly over them are null.
  struct Case {
    const char* what;
    bool masked;
    int32_t code;
    std::vector<float> expected;
  };
  const Case cases[] = {
      {"added cells are unselected with a mask", true, 1, {null_value, 5, 6, null_value}},
      {"and without one", false, 1, {null_value, 5, 6, null_value}},
      {"where they cover no area", false, 11, {null_value, 1, 1, null_value}},
  };
  for (const Case& c : cases) {
    NOLT_REAL_2D source = real(2, 1, {5, 6});
    source.origx = 1.0;
    if (c.masked) select_only(source, {1, 2});
    NOLT_REAL_2D t = target(4, 1, 1.0, 0.0, 0.0);
    const FILTER_HEADER f = code(c.code);
    t.fill_array_from_array_real_2D(source, &f);
    EXPECT_EQ(values_of(t), c.expected) << c.what;
    EXPECT_EQ(source.nbx, 4) << c.what;
    EXPECT_EQ(source.origx, 0.0) << c.what;
    EXPECT_EQ(values_of(source), (std::vector<float>{0, 5, 6, 0})) << c.what;
    ASSERT_TRUE(source.has_mask()) << c.what;
    EXPECT_FALSE(mask_flag(source.mask(1, 1, 1))) << c.what;
    EXPECT_TRUE(mask_flag(source.mask(2, 1, 1))) << c.what;
    EXPECT_TRUE(mask_flag(source.mask(3, 1, 1))) << c.what;
    EXPECT_FALSE(mask_flag(source.mask(4, 1, 1))) << c.what;
  }

  // A source without a mask from x = 1.5 under target cells of 1 from 0: the cells straddling
  // its edges take only the source's half, in the covered area and in the mean alike.
  struct Straddle {
    int32_t code;
    std::vector<float> expected;
  };
  const Straddle straddles[] = {
      {11, {null_value, 0.5f, 1.0f, 0.5f}},
      {1, {null_value, 5.0f, 5.5f, 6.0f}},
      {3, {null_value, 5.0f, 5.0f, 6.0f}},
  };
  for (const Straddle& c : straddles) {
    NOLT_REAL_2D source = real(2, 1, {5, 6});
    source.origx = 1.5;
    NOLT_REAL_2D t = target(4, 1, 1.0, 0.0, 0.0);
    const FILTER_HEADER f = code(c.code);
    t.fill_array_from_array_real_2D(source, &f);
    EXPECT_TRUE(test::all_close(values_of(t), c.expected, 1e-6, 0.0)) << "code " << c.code;
  }

  // Below and above as well: a 1 x 1 source in the middle of a 3 x 3 target.
  NOLT_REAL_2D middle = real(1, 1, {7});
  middle.origx = 1.0;
  middle.origy = 1.0;
  NOLT_REAL_2D t = target(3, 3, 1.0, 0.0, 0.0);
  const FILTER_HEADER f = code(4);
  t.fill_array_from_array_real_2D(middle, &f);
  const float n = null_value;
  EXPECT_EQ(values_of(t), (std::vector<float>{n, n, n, n, 7, n, n, n, n}));
  EXPECT_EQ(middle.nby, 3);
  EXPECT_EQ(middle.origy, 0.0);
}

TEST(WindowFill, CodesPerCellFromAClassification) {
  NOLT_REAL_2D source = linear_source(4, 2);
  NOLT_REAL_2D t = target(2, 1, 2.0, 0.0, 0.0);
  NOLT_INTEGER_2D classes = grid<NOLT_INTEGER_2D>(2, 1, std::vector<int32_t>{3, 4});
  const FILTER_HEADER f = code(12);
  t.fill_array_from_array_real_2D(source, &f, &classes);
  EXPECT_EQ(values_of(t), (std::vector<float>{11, 24}));
}

TEST(WindowFill, MissingOrMismatchedClassificationsChangeNothing) {
  struct Case {
    const char* what;
    int32_t filter_code;
    bool with_classes;
    const char* message;
  };
  const char* absent = "fill_array_from_array_real_2D: Absence de classification_array_opt\n";
  const char* mismatch =
      "fill_array_from_array_real_2D: Toutes les cellules \u00e0 remplir ne disposent pas d une "
      "operation mathematique \u00e0 effectuer sur la matrice input\n";
  const Case cases[] = {
      {"code 12 without classification", 12, false, absent},
      {"code 12, classification of other counts", 12, true, mismatch},
      {"code 1, classification of other counts", 1, true, mismatch},
  };
  for (const Case& c : cases) {
    NOLT_REAL_2D source = linear_source(2, 2);
    source.origx = 1.0;
    NOLT_REAL_2D t = target(2, 2, 1.0, 0.0, 0.0);
    NOLT_INTEGER_2D classes = grid<NOLT_INTEGER_2D>(3, 1, std::vector<int32_t>{1, 1, 1});
    const FILTER_HEADER f = code(c.filter_code);
    ConsoleCapture console;
    t.fill_array_from_array_real_2D(source, &f, c.with_classes ? &classes : nullptr);
    EXPECT_EQ(console.text(), c.message) << c.what;
    EXPECT_FALSE(t.has_mask()) << c.what;
    EXPECT_EQ(source.nbx, 2) << c.what;
  }
}

TEST(WindowFill, BorderCodesStop) {
  NOLT_REAL_2D source = linear_source(2, 2);
  NOLT_REAL_2D t = target(1, 1, 2.0, 0.0, 0.0);
  const FILTER_HEADER f = code(8);
  ConsoleCapture console;
  EXPECT_THROW(t.fill_array_from_array_real_2D(source, &f), ProcessStop);
  EXPECT_NE(
      console.text().find("Lors de la tabulation d un bord, l orientation de celui-ci manque"),
      std::string::npos);
}

TEST(WindowFill, EveryCellTakesTheWindowOperationOfItsOwnRectangle) {
  // A rough field of 23 x 17 cells of 0.9 x 1.1 m with unselected cells scattered over it, and
  // targets of odd sizes and origins, some reaching past the source: each target cell must get
  // what the window operation gives for that cell's rectangle on the (grown) source.
  struct Case {
    const char* what;
    int32_t nbx, nby;
    double dx, dy, ox, oy;
  };
  const Case cases[] = {
      {"finer, shifted", 31, 19, 0.63, 0.77, 0.31, 0.29},
      {"coarser, ratio 2.7 x 1.9", 8, 10, 2.43, 2.09, -0.2, 0.05},
      {"same cells, half a cell off", 23, 17, 0.9, 1.1, 0.45, -0.55},
      {"wider and taller than the source", 12, 9, 2.5, 3.0, -4.0, -3.3},
  };
  struct Filter {
    int32_t code;
    int32_t lowest_count;
  };
  const Filter filters[] = {{0, 0}, {1, 0}, {3, 0}, {4, 0}, {6, 2}, {7, 0}, {11, 0}};
  uint32_t state = 12345u;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  NOLT_REAL_2D field;
  field.init_header_values(1, 23, 17, 0.9, 1.1, 0.0, 0.0, 0.0, 0.0);
  field.allocate_real_2d();
  field.allocate_mask();
  for (int32_t j = 1; j <= 17; ++j) {
    for (int32_t i = 1; i <= 23; ++i) {
      field.values(i, j) = float(next() % 50) * 0.25f;  // ties for the extremes and code 6
      field.mask(i, j, 1) = next() % 7 == 0 ? mask_false : mask_true;
    }
  }
  for (const Case& c : cases) {
    for (const Filter& f : filters) {
      SCOPED_TRACE(std::string(c.what) + ", code " + std::to_string(f.code));
      NOLT_REAL_2D source = field;
      NOLT_REAL_2D t = target(c.nbx, c.nby, c.dx, c.ox, c.oy, c.dy);
      t.values.fill(1.5f);
      FILTER_HEADER filter = code(f.code);
      filter.int_value = f.lowest_count;
      t.fill_array_from_array_real_2D(source, &filter);
      HEADER_NOLT_ARRAY cell;
      cell.nbx = 1;
      cell.nby = 1;
      cell.dx = c.dx;
      cell.dy = c.dy;
      for (int32_t j = 1; j <= c.nby; ++j) {
        for (int32_t i = 1; i <= c.nbx; ++i) {
          // The cell's lower-left corner: its centre less half a cell.
          cell.origx = ((i - 0.5) * c.dx + c.ox) - c.dx / 2;
          cell.origy = ((j - 0.5) * c.dy + c.oy) - c.dy / 2;
          float value = 0.0f;
          source.tabulate_border_real_2d(cell, std::array<int32_t, 2>{f.code, f.lowest_count},
                                         &value);
          const bool null = value == null_value;
          ASSERT_EQ(t.values(i, j), null ? null_value : 1.5f + value) << i << ", " << j;
          ASSERT_EQ(mask_flag(t.mask(i, j, 1)), !null) << i << ", " << j;
        }
      }
    }
  }
}

// Each target cell takes the window operation of a copy of the source cells under it, whose
// corner is the lower-left edge of its first cell taken from that cell's centre: on grids of
// any sizes and origins the areas inside the target then round alike, to the last bit.
TEST(WindowFill, EachCellEqualsTheOperationOnACopyOfItsWindow) {
  std::mt19937 draw(12345);
  const auto uniform = [&](double a, double b) {
    return std::uniform_real_distribution<double>(a, b)(draw);
  };
  const double ratios[] = {0.25, 0.5, 1.0 / 3, 2.0, 2.5, 0.7, 1.3};
  const int32_t codes[] = {1, 6, 11, 3};
  for (int32_t trial = 0; trial < 3000; ++trial) {
    const double sdx = uniform(0.3, 3), sdy = uniform(0.3, 3);
    const int32_t snx = 4 + trial % 5, sny = 3 + trial % 7;
    NOLT_REAL_2D source = target(snx, sny, sdx, 0.0, uniform(-3, 3), sdy);
    for (int32_t j = 1; j <= sny; ++j)
      for (int32_t i = 1; i <= snx; ++i) source.values(i, j) = float(uniform(-10, 10));
    if (trial % 2 == 1) {
      source.reset_mask();
      for (int32_t j = 1; j <= sny; ++j)
        for (int32_t i = 1; i <= snx; ++i)
          source.mask(i, j, 1) = (i + j) % 4 ? mask_true : mask_false;
    }
    const double tdx = sdx * ratios[trial % 7], tdy = sdy * ratios[(trial / 7) % 7];
    NOLT_REAL_2D t =
        target(std::max(1, int32_t(snx * sdx / tdx)), std::max(1, int32_t(sny * sdy / tdy)), tdx,
               source.origx, source.origy, tdy);
    FILTER_HEADER filter = code(codes[trial % 4]);
    filter.int_value = 1;
    NOLT_REAL_2D grown = source;
    t.fill_array_from_array_real_2D(grown, &filter);
    ASSERT_EQ(grown.nbx, snx);  // the target lies inside the source
    ASSERT_EQ(grown.nby, sny);
    HEADER_NOLT_ARRAY cell;
    cell.nbx = 1;
    cell.nby = 1;
    cell.dx = tdx;
    cell.dy = tdy;
    for (int32_t j = 1; j <= t.nby; ++j) {
      for (int32_t i = 1; i <= t.nbx; ++i) {
        cell.origx = ((i - 0.5) * tdx + t.origx) - tdx / 2;
        cell.origy = ((j - 0.5) * tdy + t.origy) - tdy / 2;
        std::array<int32_t, 4> w{0, -1, 0, -1};
        source.extract_sub_array(cell, w);
        ASSERT_LE(w[0], w[1]);
        ASSERT_LE(w[2], w[3]);
        NOLT_REAL_2D copy;
        copy.init_header_values(1, w[1] - w[0] + 1, w[3] - w[2] + 1, sdx, sdy,
                                ((w[0] - 0.5) * sdx + source.origx) - sdx / 2,
                                ((w[2] - 0.5) * sdy + source.origy) - sdy / 2, 0.0, 0.0);
        copy.allocate_real_2d();
        if (source.has_mask()) copy.reset_mask();
        for (int32_t jj = w[2]; jj <= w[3]; ++jj) {
          for (int32_t ii = w[0]; ii <= w[1]; ++ii) {
            copy.values(ii - w[0] + 1, jj - w[2] + 1) = source.values(ii, jj);
            if (source.has_mask())
              copy.mask(ii - w[0] + 1, jj - w[2] + 1, 1) = source.mask(ii, jj, 1);
          }
        }
        float value = 0.0f;
        copy.tabulate_border_real_2d(cell, std::array<int32_t, 2>{filter.filter_code, 1}, &value);
        ASSERT_EQ(t.values(i, j), value)
            << "trial " << trial << ", code " << filter.filter_code << ", cell " << i << ", " << j;
      }
    }
  }
}

}  // namespace
}  // namespace nolt
