#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "arrays/aggregation/aggregation.hpp"
#include "arrays/aggregation/aggregation_test_support.hpp"
#include "arrays/family/nolt_array.hpp"
#include "core/tables/tabular_values.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::all_close;
using test::target_box;

// A grid of cells at the origin; rows[j - 1][i - 1] is the value of cell (i, j).
void fill_rows(NOLT_REAL_2D& a, const std::vector<std::vector<float>>& rows, double dx = 1.0,
               double dy = 1.0) {
  test::fill_real_grid(a, static_cast<int32_t>(rows.front().size()),
                       static_cast<int32_t>(rows.size()), dx, dy, 0.0, 0.0,
                       [&](int32_t i, int32_t j) { return rows[j - 1][i - 1]; });
}

std::vector<double> column(const TABULAR_VALUES& t, int32_t c) {
  std::vector<double> v;
  for (int32_t i = 1; i <= t.row_count; ++i) v.push_back(t.values(i, c));
  return v;
}

TABULAR_VALUES tabulate_table(NOLT_REAL_2D& a, const HEADER_NOLT_ARRAY& target, int32_t code,
                              std::optional<int8_t> orientation = std::nullopt) {
  TABULAR_VALUES table;
  float r = 99.0f;
  a.tabulate_border_real_2d(target, std::array<int32_t, 2>{code, 0}, &r, &table, orientation);
  EXPECT_EQ(r, 0.0f);
  return table;
}

struct CellCase {
  std::string name;
  std::vector<std::vector<float>> rows;
  HEADER_NOLT_ARRAY target;
  std::vector<double> levels, volumes, heights;
};

TEST(LevelTables, VolumeAndMeanHeightOfACell) {
  const std::vector<CellCase> cases = {
      {"flat cell", {{3, 3}, {3, 3}}, target_box(0, 0, 2, 2), {3, 4}, {0, 4}, {0, 1}},
      // Elevations 1 and 2 on half the area each (A = 4).
      {"two levels",
       {{1, 2}, {1, 2}},
       target_box(0, 0, 2, 2),
       {1, 2, 3, 4},
       {0, 2, 6, 10},
       {0, 1, 1.5, 2.5}},
      // 0.005 apart, below the tolerance of 10 (0.011): one level.
      {"values within the tolerance",
       {{10, 10.005f}, {10, 10}},
       target_box(0, 0, 2, 2),
       {10, 11},
       {0, 4},
       {0, 1}},
      // Columns at 1, 2, 3 covered over 0.5, 1, 0.5: areas 1, 2, 1; the volume below L is
      // the sum of area times (L - z) over the cells below L.
      {"partial columns",
       {{1, 2, 3}, {1, 2, 3}},
       target_box(0.5, 0, 2, 2),
       {1, 2, 3, 4, 5},
       {0, 1, 4, 8, 12},
       {0, 1, 4.0 / 3.0, 2, 3}},
      // Fine rule: a quarter of a cell at 2.
      {"inside one cell",
       {{2, 2}, {2, 2}},
       target_box(0.25, 0.25, 0.5, 0.5),
       {2, 3},
       {0, 0.25},
       {0, 1}},
  };
  for (const auto& c : cases) {
    NOLT_REAL_2D a;
    fill_rows(a, c.rows);
    const TABULAR_VALUES t = tabulate_table(a, c.target, 7);
    EXPECT_EQ(t.column_count, 3) << c.name;
    EXPECT_EQ(t.row_count, static_cast<int32_t>(c.levels.size())) << c.name;
    EXPECT_EQ(t.abscissa_column, 1) << c.name;
    EXPECT_TRUE(all_close(column(t, 1), c.levels, 1e-6, 1e-6)) << c.name;
    EXPECT_TRUE(all_close(column(t, 2), c.volumes, 1e-6, 1e-6)) << c.name;
    EXPECT_TRUE(all_close(column(t, 3), c.heights, 1e-6, 1e-6)) << c.name;
    EXPECT_EQ(t.min_abscissa, c.levels.front()) << c.name;
    EXPECT_TRUE(test::close(t.max_abscissa, c.levels.back(), 1e-6, 1e-6)) << c.name;
    EXPECT_EQ(t.row.size(), 3) << c.name;
  }
}

TEST(LevelTables, FineCellGoesOnJustAboveTheTop) {
  // Half of each of two cells at 1 and 2, a quarter of a cell in area each (fine rule: the
  // target is lower than one cell).
  NOLT_REAL_2D a;
  fill_rows(a, {{1, 2}});
  const TABULAR_VALUES t = tabulate_table(a, target_box(0.5, 0, 1, 0.5), 7);
  const double top = 2.0f + 3.0f * 1e-6f;  // the top level moved by |L + 1| x 1e-6
  const double last = static_cast<float>(top) + 1.0f;
  ASSERT_EQ(t.row_count, 4);
  EXPECT_TRUE(all_close(column(t, 1), std::vector<double>{1, 2, top, last}, 1e-7, 0.0));
  const double v2 = 0.25;
  const double v3 = v2 + (top - 2.0) * 0.5;
  const double v4 = v3 + (last - top) * 0.5;
  EXPECT_TRUE(all_close(column(t, 2), std::vector<double>{0, v2, v3, v4}, 1e-7, 1e-6));
}

struct BorderCase {
  std::string name;
  std::vector<std::vector<float>> rows;
  HEADER_NOLT_ARRAY target;
  int32_t code;
  std::vector<double> levels, values;
};

TEST(LevelTables, SectionAndPressureOfABorder) {
  const std::vector<BorderCase> cases = {
      {"flat row, section", {{2, 2, 2}}, target_box(0, 0, 3, 1), 8, {2, 3}, {0, 3}},
      {"flat row, pressure", {{2, 2, 2}}, target_box(0, 0, 3, 1), 9, {2, 3, 4}, {0, 3, 12}},
      // Sections: sum of width x (L - z); pressures: sum of width x (L - z)^2.
      {"row at 1 and 3, section", {{1, 3}}, target_box(0, 0, 2, 1), 8, {1, 3, 4}, {0, 2, 4}},
      {"row at 1 and 3, pressure",
       {{1, 3}},
       target_box(0, 0, 2, 1),
       9,
       {1, 2, 3, 4, 5},
       {0, 1, 4, 10, 20}},
      // Bed values 1, 1.0005 (one level with 1: tol(1) = 0.002), 2 and 4 on cells of width 1.
      {"row at 1, 2 and 4, section",
       {{1, 2, 4, 1.0005f}},
       target_box(0, 0, 4, 1),
       8,
       {1, 2, 4, 5},
       {0, 1.9995, 7.9995, 11.9995}},
      // Midpoints between bed values, then two levels above the top.
      {"row at 1, 2 and 4, pressure",
       {{1, 2, 4, 1.0005f}},
       target_box(0, 0, 4, 1),
       9,
       {1, 1.5, 2, 3, 4, 5, 6},
       {0, 0.49950025, 1.99900025, 8.99800025, 21.99700025, 41.99600025, 69.99500025}},
      // Sections at zmax = 4: row 1 gives 4, row 2 gives 2: row 2 controls.
      {"smallest section controls", {{0, 4}, {3, 3}}, target_box(0, 0, 2, 2), 8, {3, 4}, {0, 2}},
      // Both rows give 4 at zmax: the lower row keeps control.
      {"tie keeps the lower row",
       {{0, 4}, {2, 2}},
       target_box(0, 0, 2, 2),
       8,
       {0, 4, 5},
       {0, 4, 6}},
      // Columns covered over 0.5, 1, 0.5.
      {"partial columns", {{0, 0, 0}}, target_box(0.5, 0, 2, 1), 8, {0, 1}, {0, 2}},
      // A target lower than a cell still takes the coarse rule: row 1 only.
      {"target finer than the cells",
       {{2, 2, 2}, {0, 0, 0}},
       target_box(0, 0, 3, 0.5),
       8,
       {2, 3},
       {0, 3}},
  };
  for (const auto& c : cases) {
    NOLT_REAL_2D a;
    fill_rows(a, c.rows);
    const TABULAR_VALUES t = tabulate_table(a, c.target, c.code, int8_t{3});
    EXPECT_EQ(t.column_count, 2) << c.name;
    EXPECT_EQ(t.row_count, static_cast<int32_t>(c.levels.size())) << c.name;
    EXPECT_TRUE(all_close(column(t, 1), c.levels, 1e-6, 1e-6)) << c.name;
    EXPECT_TRUE(all_close(column(t, 2), c.values, 1e-6, 1e-6)) << c.name;
  }
}

TEST(LevelTables, OrientedBorderReadsTheColumns) {
  // The grid of the case "smallest section controls" mirrored about x = y: with orientation 1
  // or 2 its columns are the rows of the border.
  for (int8_t orientation : {int8_t{1}, int8_t{2}}) {
    NOLT_REAL_2D a;
    fill_rows(a, {{0, 3}, {4, 3}}, 1.0, 1.0);
    const NOLT_REAL_2D before = a;
    const TABULAR_VALUES t = tabulate_table(a, target_box(0, 0, 2, 2), 8, orientation);
    EXPECT_TRUE(all_close(column(t, 1), std::vector<double>{3, 4}, 1e-6, 0.0));
    EXPECT_TRUE(all_close(column(t, 2), std::vector<double>{0, 2}, 1e-6, 0.0));
    EXPECT_TRUE(all_close(a.values.span(), before.values.span(), 0.0, 0.0));
  }
  // A border along y with cells of 2 by 1: widths along y are 1.
  NOLT_REAL_2D b;
  fill_rows(b, {{1}, {3}}, 2.0, 1.0);
  const TABULAR_VALUES t = tabulate_table(b, target_box(0, 0, 2, 2), 9, int8_t{1});
  EXPECT_TRUE(all_close(column(t, 1), std::vector<double>{1, 2, 3, 4, 5}, 1e-6, 0.0));
  EXPECT_TRUE(all_close(column(t, 2), std::vector<double>{0, 1, 4, 10, 20}, 1e-6, 0.0));
}

TEST(LevelTables, TargetsReachingPastTheArrayTabulateOnlyTheirOverlap) {
  // One cell of 2 x 2 at 2, spanning [0, 2] x [0, 2]. A target that begins before it and ends
  // inside it covers only the part up to its far edge: a flat cell's wetted area and a flat
  // row's width are that overlap.
  struct Case {
    std::string name;
    HEADER_NOLT_ARRAY target;
    int32_t code;
    std::optional<int8_t> orientation;
    std::vector<double> levels, values;
  };
  const std::vector<Case> cases = {
      {"cell, before along x", target_box(-1, 0, 2, 2), 7, std::nullopt, {2, 3}, {0, 2}},
      {"cell, before along y", target_box(0, -1.5, 2, 2), 7, std::nullopt, {2, 3}, {0, 1}},
      {"cell, before along both", target_box(-1, -1, 2, 2), 7, std::nullopt, {2, 3}, {0, 1}},
      {"border along x, before", target_box(-1, 0, 2, 2), 8, int8_t{3}, {2, 3}, {0, 1}},
      {"border along x, past the far edge", target_box(1.5, 0, 2, 2), 8, int8_t{3}, {2, 3},
       {0, 0.5}},
      {"border along y, before", target_box(0, -1.5, 2, 2), 8, int8_t{1}, {2, 3}, {0, 0.5}},
      {"border along y, pressure", target_box(0, -1, 2, 2), 9, int8_t{2}, {2, 3, 4}, {0, 1, 4}},
      {"border on the cell", target_box(0, 0, 2, 2), 8, int8_t{3}, {2, 3}, {0, 2}},
  };
  for (const auto& c : cases) {
    NOLT_REAL_2D a;
    fill_rows(a, {{2}}, 2.0, 2.0);
    const TABULAR_VALUES t = tabulate_table(a, c.target, c.code, c.orientation);
    EXPECT_TRUE(all_close(column(t, 1), c.levels, 1e-6, 0.0)) << c.name;
    EXPECT_TRUE(all_close(column(t, 2), c.values, 1e-6, 0.0)) << c.name;
  }
}

TEST(LevelTables, MaskedCellsAreDry) {
  // The cell at 1 is unselected: the cell behaves as flat at 2 over the remaining area 3.
  NOLT_REAL_2D a;
  fill_rows(a, {{1, 2}, {2, 2}});
  a.allocate_mask();
  a.mask.fill(mask_true);
  a.mask(1, 1, 1) = mask_false;
  const TABULAR_VALUES t = tabulate_table(a, target_box(0, 0, 2, 2), 7);
  EXPECT_TRUE(all_close(column(t, 1), std::vector<double>{2, 3}, 1e-6, 0.0));
  EXPECT_TRUE(all_close(column(t, 2), std::vector<double>{0, 3}, 1e-6, 0.0));
}

}  // namespace
}  // namespace nolt
