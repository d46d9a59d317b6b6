#include "arrays/aggregation/aggregation.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "arrays/aggregation/aggregation_test_support.hpp"
#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/tables/tabular_values.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::close;
using test::fill_real_grid;
using test::target_box;

void set_flag(NOLT_REAL_2D& a, int32_t i, int32_t j, bool on) {
  if (!a.mask.is_allocated()) {
    a.allocate_mask();
    a.mask.fill(mask_true);
  }
  a.mask(i, j, 1) = on ? mask_true : mask_false;
}

float tabulate(NOLT_REAL_2D& a, const HEADER_NOLT_ARRAY& target, int32_t code, int32_t kept = 0,
               std::optional<int8_t> orientation = std::nullopt) {
  float r = 12345.0f;
  a.tabulate_border_real_2d(target, std::array<int32_t, 2>{code, kept}, &r, nullptr, orientation);
  return r;
}

// Source of 4 x 4 unit cells at the origin with value i + 10 j: the mean over a rectangle is
// the column mean plus ten times the row mean, each weighted by the covered lengths.
struct SingleValueCase {
  std::string name;
  double x, y, w, h;
  int32_t code;
  float expected;
};

TEST(TabulateBorder, SingleValueCodesOnHandWorkedWindows) {
  NOLT_REAL_2D a;
  fill_real_grid(a, 4, 4, 1.0, 1.0, 0.0, 0.0, [](int32_t i, int32_t j) { return i + 10.0f * j; });
  const std::vector<SingleValueCase> cases = {
      {"aligned cell, average", 1, 2, 1, 1, 1, 32.0f},
      {"aligned cell, area", 1, 2, 1, 1, 11, 1.0f},
      {"aligned cell, minimum", 1, 2, 1, 1, 3, 32.0f},
      {"aligned cell, maximum", 1, 2, 1, 1, 4, 32.0f},
      // Columns 1..3 covered over 0.75, 1, 0.25, rows likewise: mean 3.5/2 + 10 * 3.5/2.
      {"quarter offset, average", 0.25, 0.25, 2, 2, 1, 19.25f},
      {"quarter offset, area", 0.25, 0.25, 2, 2, 11, 4.0f},
      {"quarter offset, minimum", 0.25, 0.25, 2, 2, 3, 11.0f},
      {"quarter offset, maximum", 0.25, 0.25, 2, 2, 4, 33.0f},
      // Right and top edges on cell edges: column 3 and row 3 are not under the target.
      {"edges on cell edges, average", 0, 0, 2, 2, 1, 16.5f},
      {"edges on cell edges, maximum", 0, 0, 2, 2, 4, 22.0f},
      {"edges on cell edges, area", 0, 0, 2, 2, 11, 4.0f},
      // Only cell (4, 4) of the target lies inside the source.
      {"partly outside, area", 3, 3, 2, 2, 11, 1.0f},
      {"partly outside, average", 3, 3, 2, 2, 1, 44.0f},
      {"outside", 5, 5, 1, 1, 1, aggregation_missing_value},
      {"outside, maximum", 5, 5, 1, 1, 4, aggregation_missing_value},
      {"code 2", 0, 0, 2, 2, 2, 0.0f},
      {"code 5", 0, 0, 2, 2, 5, 0.0f},
      {"code 12", 0, 0, 2, 2, 12, 0.0f},
      {"code 17", 0, 0, 2, 2, 17, 0.0f},
      // Fine rule: a target smaller than a source cell in at least one direction.
      {"inside one cell, average", 1.25, 2.25, 0.5, 0.5, 1, 32.0f},
      {"inside one cell, area", 1.25, 2.25, 0.5, 0.5, 11, 0.25f},
      {"corner of four cells, average", 0.75, 0.75, 0.5, 0.5, 1, 16.5f},
      {"corner of four cells, area", 0.75, 0.75, 0.5, 0.5, 11, 0.25f},
      {"corner of four cells, minimum", 0.75, 0.75, 0.5, 0.5, 3, 11.0f},
      {"corner of four cells, maximum", 0.75, 0.75, 0.5, 0.5, 4, 22.0f},
      {"corner of four cells, code 6", 0.75, 0.75, 0.5, 0.5, 6, 0.0f},
      {"thin strip over two cells, average", 0, 0.25, 2, 0.5, 1, 11.5f},
      {"thin strip over two cells, area", 0, 0.25, 2, 0.5, 11, 1.0f},
      {"fine rule outside", 4.5, 1, 0.5, 0.5, 1, aggregation_missing_value},
      // Fine rule over the left edge: only the half of the target inside the array counts.
      {"fine rule partly outside, area", -0.25, 1.25, 0.5, 0.5, 11, 0.125f},
      {"fine rule partly outside, average", -0.25, 1.25, 0.5, 0.5, 1, 21.0f},
      // Fine rule with three columns (coarser along x, finer along y): columns 1..3 covered
      // over 0.5, 1 and 0.75, row 2 over 0.5.
      {"three columns, area", 0.5, 1.25, 2.25, 0.5, 11, 1.125f},
      {"three columns, average", 0.5, 1.25, 2.25, 0.5, 1, (0.5f * 21 + 22 + 0.75f * 23) / 2.25f},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(close(tabulate(a, target_box(c.x, c.y, c.w, c.h), c.code), c.expected, 1e-5, 1e-6))
        << c.name;
  }
}

TEST(TabulateBorder, TargetsReachingPastTheArrayWeighOnlyTheirOverlap) {
  // Cells of 2 x 2 with value i + 10 j, 2 x 2 of them. The first array spans [1, 5] x [1, 5],
  // the second [-5, -1] x [-3, 1]. Each area is worked by hand as the intersection of the target
  // with the cells: a target that begins before the array and ends inside one cell covers only
  // the part of that cell up to its far edge.
  struct Case {
    std::string name;
    double ox, oy;  // array origin
    double x, y, w, h;
    float area, average;
  };
  const std::vector<Case> cases = {
      // x from 0 to 2 over the cell [1, 3]: 1 x 2.
      {"before along x, ending inside one cell", 1, 1, 0, 1, 2, 2, 2.0f, 11.0f},
      {"before along y, ending inside one cell", 1, 1, 1, 0, 2, 2, 2.0f, 11.0f},
      {"before along both, ending inside one cell", 1, 1, 0, 0, 2, 2, 1.0f, 11.0f},
      {"before along x, one column over both rows", 1, 1, 0, 1, 2, 4, 4.0f, 16.0f},
      // Columns covered over 2 and 1, the row whole.
      {"before along x, ending in the second column", 1, 1, 0, 1, 4, 2, 6.0f, 34.0f / 3.0f},
      {"on the array's corner", 1, 1, 1, 1, 2, 2, 4.0f, 11.0f},
      {"inside, over four quarters", 1, 1, 2, 2, 2, 2, 4.0f, 16.5f},
      {"inside, ending past the array", 1, 1, 4, 4, 2, 2, 1.0f, 22.0f},
      {"wider and taller than the array", 1, 1, -1, -1, 8, 8, 16.0f, 16.5f},
      {"past the array", 1, 1, 6, 1, 2, 2, aggregation_missing_value, aggregation_missing_value},
      // Negative coordinates: [-6, -4] x [-4, -2] over the corner cell [-5, -3] x [-3, -1].
      {"negative, before along both", -5, -3, -6, -4, 2, 2, 1.0f, 11.0f},
      // Rows covered over 1.5 only: [-3.5, -1.5] meets row 1 [-3, -1].
      {"negative, before along y, two columns", -5, -3, -4, -3.5, 2, 2, 3.0f, 11.5f},
      // Column 1 whole (its right edge on the target's), rows covered over 1 and 2.
      {"negative, ending past the top", -5, -3, -6, -2, 3, 4, 6.0f, 53.0f / 3.0f},
  };
  for (const auto& c : cases) {
    NOLT_REAL_2D a;
    fill_real_grid(a, 2, 2, 2.0, 2.0, c.ox, c.oy,
                   [](int32_t i, int32_t j) { return i + 10.0f * j; });
    const HEADER_NOLT_ARRAY t = target_box(c.x, c.y, c.w, c.h);
    EXPECT_TRUE(close(tabulate(a, t, 11), c.area, 1e-6, 1e-6)) << c.name << ", area";
    EXPECT_TRUE(close(tabulate(a, t, 1), c.average, 1e-6, 1e-6)) << c.name << ", average";
    // Keeping every value, code 6 is the average.
    EXPECT_TRUE(close(tabulate(a, t, 6, 4), c.average, 1e-6, 1e-6)) << c.name << ", code 6";
  }
}

TEST(TabulateBorder, AbsentMethodIsTheAverage) {
  NOLT_REAL_2D a;
  fill_real_grid(a, 4, 4, 1.0, 1.0, 0.0, 0.0, [](int32_t i, int32_t j) { return i + 10.0f * j; });
  float r = 0.0f;
  a.tabulate_border_real_2d(target_box(0.25, 0.25, 2, 2), std::nullopt, &r);
  EXPECT_TRUE(close(r, 19.25, 1e-5, 1e-6));
}

struct AlignedCellCase {
  int32_t code;
  std::optional<int8_t> orientation;
  float expected;
};

TEST(TabulateBorder, OneAlignedCellHasFullWeight) {
  // Cells of 2 by 0.5; the target is cell (2, 2), holding 7.
  NOLT_REAL_2D a;
  fill_real_grid(a, 3, 3, 2.0, 0.5, 10.0, 20.0,
                 [](int32_t i, int32_t j) { return (i == 2 && j == 2) ? 7.0f : 100.0f * i + j; });
  const std::vector<AlignedCellCase> cases = {
      {1, std::nullopt, 7.0f}, {3, std::nullopt, 7.0f},  {4, std::nullopt, 7.0f},
      {6, std::nullopt, 7.0f}, {11, std::nullopt, 1.0f},  // dx * dy
      {16, int8_t{3}, 2.0f},   {19, int8_t{4}, 2.0f},     // along x: one cell of 2
      {16, int8_t{1}, 0.5f},   {19, int8_t{2}, 0.5f},     // along y: one cell of 0.5
  };
  for (const auto& c : cases) {
    const float r = tabulate(a, target_box(12, 20.5, 2, 0.5), c.code, 1, c.orientation);
    EXPECT_TRUE(close(r, c.expected, 1e-6, 1e-6)) << "code " << c.code;
  }
  // Open widths under the fine rule are 0.
  EXPECT_EQ(tabulate(a, target_box(12.5, 20.5, 1, 0.5), 16, 0, int8_t{3}), 0.0f);
  EXPECT_EQ(tabulate(a, target_box(12.5, 20.5, 1, 0.5), 19, 0, int8_t{1}), 0.0f);
}

TEST(TabulateBorder, MaskedCellsTakeNoPart) {
  NOLT_REAL_2D a;
  fill_real_grid(a, 2, 2, 1.0, 1.0, 0.0, 0.0, [](int32_t i, int32_t j) { return i + 10.0f * j; });
  set_flag(a, 2, 2, false);
  EXPECT_TRUE(
      close(tabulate(a, target_box(0, 0, 2, 2), 1), (11.0 + 12.0 + 21.0) / 3.0, 1e-5, 1e-6));
  EXPECT_TRUE(close(tabulate(a, target_box(0, 0, 2, 2), 11), 3.0, 1e-6, 0.0));
  EXPECT_TRUE(close(tabulate(a, target_box(0, 0, 2, 2), 4), 21.0, 0.0, 0.0));
  a.mask.fill(mask_false);
  for (int32_t code : {1, 3, 4, 6, 11, 2}) {
    EXPECT_EQ(tabulate(a, target_box(0, 0, 2, 2), code), aggregation_missing_value) << code;
  }
  // The fine rule gives the missing value for every code, the level table included.
  EXPECT_EQ(tabulate(a, target_box(0.2, 0.2, 0.5, 0.5), 7), aggregation_missing_value);
}

struct LowestCase {
  int32_t kept;
  bool mask_last;
  float expected;
};

TEST(TabulateBorder, AverageOfTheLowestValuesDropsWholeGroups) {
  // Values 5, 5, 3, 1 on four unit cells.
  const std::vector<LowestCase> cases = {
      {2, false, 2.0f},         // both 5s dropped, 3 and 1 kept
      {1, false, 1.0f},         // 5, 5 and then 3 dropped
      {3, false, 3.5f},         // dropping the pair would leave two cells
      {4, false, 3.5f},         // X = n: as the average
      {9, false, 3.5f},         // X > n: as the average
      {2, true, 13.0f / 3.0f},  // 5, 5, 3: removing the pair would leave one cell
      // Nothing to keep: every group goes, and no selected cell is left to average.
      {0, false, aggregation_missing_value},
      {-3, true, aggregation_missing_value},
  };
  for (const auto& c : cases) {
    NOLT_REAL_2D a;
    const float v[4] = {5.0f, 5.0f, 3.0f, 1.0f};
    fill_real_grid(a, 2, 2, 1.0, 1.0, 0.0, 0.0,
                   [&](int32_t i, int32_t j) { return v[(i - 1) + 2 * (j - 1)]; });
    if (c.mask_last) set_flag(a, 2, 2, false);
    const bool had_mask = a.mask.is_allocated();
    EXPECT_TRUE(close(tabulate(a, target_box(0, 0, 2, 2), 6, c.kept), c.expected, 1e-6, 1e-6))
        << "X = " << c.kept;
    // The source mask is never changed.
    EXPECT_EQ(a.mask.is_allocated(), had_mask);
    if (had_mask) {
      EXPECT_EQ(a.mask(1, 1, 1), mask_true);
      EXPECT_EQ(a.mask(2, 1, 1), mask_true);
      EXPECT_EQ(a.mask(1, 2, 1), mask_true);
      EXPECT_EQ(a.mask(2, 2, 1), mask_false);
    }
  }
}

TEST(TabulateBorder, AverageOfTheLowestValuesOverSeveralGroups) {
  // Nine unit cells: groups 7 (three cells), 5 (two), 4, 2 (two) and 1, highest first.
  const float v[9] = {2, 7, 5, 1, 7, 4, 5, 2, 7};
  NOLT_REAL_2D a;
  fill_real_grid(a, 3, 3, 1.0, 1.0, 0.0, 0.0,
                 [&](int32_t i, int32_t j) { return v[(i - 1) + 3 * (j - 1)]; });
  const std::vector<std::pair<int32_t, float>> cases = {
      {0, aggregation_missing_value},  // every group goes
      {1, 1.0f},                       // 7, 5, 4 and 2 go
      {2, 5.0f / 3.0f},                // 7, 5 and 4 go: dropping the 2s would leave one cell
      {3, 5.0f / 3.0f},
      {4, 9.0f / 4.0f},   // 7 and 5 go
      {5, 19.0f / 6.0f},  // 7 goes
      {6, 19.0f / 6.0f},
      {7, 40.0f / 9.0f},  // dropping the 7s would leave six cells: nothing goes
  };
  for (const auto& [kept, expected] : cases) {
    EXPECT_TRUE(close(tabulate(a, target_box(0, 0, 3, 3), 6, kept), expected, 1e-6, 1e-6))
        << "X = " << kept;
  }
}

TEST(TabulateBorder, OpenWidthsAlongRowsOrColumns) {
  // 4 x 2 cells of 1 by 0.5; the upper row has its two right cells unselected.
  NOLT_REAL_2D a;
  fill_real_grid(a, 4, 2, 1.0, 0.5, 0.0, 0.0, [](int32_t, int32_t) { return 0.0f; });
  set_flag(a, 3, 2, false);
  set_flag(a, 4, 2, false);
  const NOLT_REAL_2D before = a;
  const HEADER_NOLT_ARRAY target = target_box(0, 0, 4, 1);
  // Rows: open widths 4 and 2 (along x).
  EXPECT_TRUE(close(tabulate(a, target, 16, 0, int8_t{3}), 2.0, 1e-9, 0.0));
  EXPECT_TRUE(close(tabulate(a, target, 19, 0, int8_t{4}), 3.0, 1e-9, 0.0));
  // Orientations 1 and 2 measure along y: columns hold 2, 2, 1, 1 selected cells of 0.5.
  EXPECT_TRUE(close(tabulate(a, target, 16, 0, int8_t{1}), 0.5, 1e-9, 0.0));
  EXPECT_TRUE(close(tabulate(a, target, 19, 0, int8_t{2}), 0.75, 1e-9, 0.0));
  // Orientations other than 1 and 2 keep the axes.
  EXPECT_TRUE(close(tabulate(a, target, 16, 0, int8_t{0}), 2.0, 1e-9, 0.0));
  // The array and the target are unchanged after the oriented calls.
  EXPECT_EQ(a.nbx, before.nbx);
  EXPECT_EQ(a.nby, before.nby);
  EXPECT_EQ(a.dx, before.dx);
  EXPECT_EQ(a.dy, before.dy);
  EXPECT_EQ(a.origx, before.origx);
  EXPECT_EQ(a.origy, before.origy);
  EXPECT_TRUE(test::all_close(a.values.span(), before.values.span(), 0.0, 0.0));
  EXPECT_TRUE(test::all_close(a.mask.span(), before.mask.span(), 0.0, 0.0));
  EXPECT_EQ(target.dx, 4.0);
  EXPECT_EQ(target.origx, 0.0);

  // A fully selected grid: the smaller of the target width and a whole row.
  NOLT_REAL_2D full;
  fill_real_grid(full, 4, 2, 1.0, 0.5, 0.0, 0.0, [](int32_t, int32_t) { return 0.0f; });
  EXPECT_TRUE(close(tabulate(full, target_box(0, 0, 4, 1), 16, 0, int8_t{3}), 4.0, 1e-9, 0.0));
  EXPECT_TRUE(close(tabulate(full, target_box(0.5, 0, 3, 1), 16, 0, int8_t{3}), 3.0, 1e-9, 0.0));

  // A row without selected cell.
  set_flag(a, 1, 2, false);
  set_flag(a, 2, 2, false);
  EXPECT_EQ(tabulate(a, target, 16, 0, int8_t{3}), aggregation_missing_value);
  EXPECT_EQ(tabulate(a, target, 19, 0, int8_t{3}), aggregation_missing_value);
}

TEST(TabulateBorder, BorderCodesNeedAnOrientation) {
  NOLT_REAL_2D a;
  fill_real_grid(a, 2, 2, 1.0, 1.0, 0.0, 0.0, [](int32_t, int32_t) { return 1.0f; });
  for (int32_t code : {8, 9, 16, 19}) {
    ConsoleCapture cap;
    EXPECT_THROW(tabulate(a, target_box(0, 0, 2, 2), code), ProcessStop) << code;
    EXPECT_EQ(cap.text(), " Lors de la tabulation d un bord, l orientation de celui-ci manque\n");
  }
  // Other codes never read it.
  EXPECT_NO_THROW(tabulate(a, target_box(0, 0, 2, 2), 7));
}

TEST(TabulateBorder, TableArgumentOfASingleValueCodeIsNeverFilled) {
  NOLT_REAL_2D a;
  fill_real_grid(a, 2, 2, 1.0, 1.0, 0.0, 0.0, [](int32_t, int32_t) { return 1.0f; });
  TABULAR_VALUES table;
  table.init_tabular_values();
  table.allocate_tabular_values(4, 3);
  float r = 0.0f;
  a.tabulate_border_real_2d(target_box(0, 0, 2, 2), std::array<int32_t, 2>{1, 0}, &r, &table);
  EXPECT_EQ(r, 1.0f);
  EXPECT_EQ(table.row_count, 0);
  EXPECT_EQ(table.column_count, 0);
  EXPECT_FALSE(table.values.is_allocated());
  EXPECT_EQ(table.row.size(), 0);
}

TEST(TabulateBorder, LevelTableWithoutSelectedCellIsOnlySetUp) {
  NOLT_REAL_2D a;
  fill_real_grid(a, 2, 2, 1.0, 1.0, 0.0, 0.0, [](int32_t, int32_t) { return 1.0f; });
  a.allocate_mask();  // every flag false
  TABULAR_VALUES table;
  float r = 99.0f;
  a.tabulate_border_real_2d(target_box(0, 0, 2, 2), std::array<int32_t, 2>{7, 0}, &r, &table);
  EXPECT_EQ(r, 0.0f);
  EXPECT_EQ(table.row_count, 1);
  EXPECT_EQ(table.column_count, -1);
  EXPECT_EQ(table.growth_factor, 2);
  EXPECT_EQ(table.name, "XXX");
  EXPECT_EQ(table.values.size(), 0);
}

}  // namespace
}  // namespace nolt
