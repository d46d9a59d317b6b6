#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/cells/cell_numbers.hpp"
#include "fv2d/transfer/transfer_test_support.hpp"
#include "fv2d/transfer/transfer_windows.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using namespace transfer_test;

float code(int i, int j) { return static_cast<float>(100 * i + j); }

// ---- entry and same-grid copy ----------------------------------------------------------------

TEST(SameGridCopy, OffsetsInWholeCellsPickTheirCell) {
  struct Case {
    const char* what;
    double ox, oy;                 // array origin
    std::vector<double> expected;  // bed of the 3 x 2 block, row by row from the bottom
  };
  const double keep = -1.0;
  const std::vector<Case> cases = {
      {"3 left, 2 below", -3.0, -2.0, {403, 503, 603, 404, 504, 604}},
      {"3 right", 3.0, 0.0, {keep, keep, keep, keep, keep, keep}},
      {"1 right", 1.0, 0.0, {keep, 101, 201, keep, 102, 202}},
      {"3 left by 3 dx + 1e-12", -3.0 - 1e-12, 0.0, {401, 501, 601, 402, 502, 602}},
      {"3 left short by 5e-11", -3.0 + 5e-11, 0.0, {401, 501, 601, 402, 502, 602}},
      {"3 left and 1e-9 more: off the grid",
       -3.0 - 1e-9,
       0.0,
       {keep, keep, keep, keep, keep, keep}},
  };
  for (const Case& c : cases) {
    Block k("same_grid", 3, 2);
    k.fill_unknown(1, keep);
    k.b.aggregation_method = 6;  // an aggregation would change nothing
    const NOLT_REAL_2D a = real_array(grid(8, 6, 1.0, 1.0, c.ox, c.oy), code);
    k.b.put_array_values_into_nodes(a, 1, 1);
    EXPECT_EQ(k.all(1), c.expected) << c.what;
  }
}

TEST(SameGridCopy, TruncatedOffsetJustBelowAWholeCellWouldPickTheWrongCell) {
  // The array origin 3 cells left, short of it by 5e-11: still cell i + 3.
  Block k("same_grid_round", 2, 1, 2.0, 1.0, 10.0, 0.0);
  k.b.aggregation_method = 6;
  const NOLT_REAL_2D a = real_array(grid(6, 1, 2.0, 1.0, 10.0 - 6.0 + 5e-11, 0.0), code);
  k.b.put_array_values_into_nodes(a, 1, 1);
  EXPECT_EQ(k.all(1), (std::vector<double>{401, 501}));
}

TEST(SameGridCopy, TranslationOnlyAndIntegerArraysCopy) {
  Block k("same_grid_int", 3, 2);
  k.b.translation.x = 500.0;
  NOLT_INTEGER_2D a;
  a.init_from_header_integer_2d(grid(3, 2, 1.0, 1.0));
  a.translx = 17.0;
  for (int32_t j = 1; j <= 2; ++j)
    for (int32_t i = 1; i <= 3; ++i) a.values(i, j) = 10 * i + j;
  k.b.put_array_values_into_nodes(a, 2, 2);  // infiltration zones
  for (int32_t j = 1; j <= 2; ++j)
    for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(k.at(i, j).coefficients()(2), 10 * i + j);
  // An integer array neither scales the roughness nor opens cut cells.
  k.at(3, 2).coefficients()(1) = 0.5;
  k.b.put_array_values_into_nodes(a, 1, 10);
  k.b.put_array_values_into_nodes(a, 1, 3);
  EXPECT_EQ(k.at(3, 2).coefficients()(1), 0.5);
  EXPECT_EQ(k.at(3, 2).open_area(), 1.0);
}

TEST(SameGridCopy, ScaledRoughnessAndCutCellAreas) {
  Block k("same_grid_modes", 2, 1, 2.0, 1.0);
  k.at(1, 1).coefficients()(1) = 0.03;
  NOLT_REAL_2D factor = real_array(grid(2, 1, 2.0, 1.0), [](int, int) { return 2.0f; });
  k.b.put_array_values_into_nodes(factor, 1, 10);
  EXPECT_DOUBLE_EQ(k.at(1, 1).coefficients()(1), 0.06);

  // Cell 1: 0 changes nothing; cell 2: half its area, twice, is listed once.
  NOLT_REAL_2D area =
      real_array(grid(2, 1, 2.0, 1.0), [](int i, int) { return i == 1 ? 0.f : 1.f; });
  k.b.put_array_values_into_nodes(area, 0, 3);
  EXPECT_EQ(k.at(1, 1).open_area(), 2.0);
  EXPECT_EQ(k.at(2, 1).open_area(), 1.0);
  EXPECT_EQ(k.b.cutcell_nodes.count, 1);
  k.at(2, 1).set_open_area(2.0 - 1e-7);  // within the tolerance of the full area: listed again
  k.b.put_array_values_into_nodes(area, 0, 3);
  EXPECT_EQ(k.b.cutcell_nodes.count, 2);
  k.b.put_array_values_into_nodes(area, 0, 3);
  EXPECT_EQ(k.b.cutcell_nodes.count, 2);
  EXPECT_EQ(k.at(2, 1).open_area(), 1.0);
}

TEST(TransferEntry, OffGridArraysGoToTheMethodAndMacroBlocksElsewhere) {
  // Half a cell off: method 3 averages the two array cells under each block cell.
  Block k("entry_half", 2, 1);
  const NOLT_REAL_2D a = real_array(grid(3, 1, 1.0, 1.0, -0.5, 0.0), code);
  k.b.put_array_values_into_nodes(a, 1, 1);
  EXPECT_EQ(k.all(1), (std::vector<double>{151, 251}));
  k.fill_unknown(1, -1.0);
  k.b.aggregation_method = 6;
  k.b.put_array_values_into_nodes(a, 1, 1);
  EXPECT_EQ(k.all(1), (std::vector<double>{-1.0, -1.0}));

  // A macro-cell block passes an integer topography over, even on its own grid.
  Block m("entry_macro", 2, 1);
  m.b.macro_cells = true;
  NOLT_INTEGER_2D z;
  z.init_from_header_integer_2d(grid(2, 1, 1.0, 1.0));
  z.values(1, 1) = 7;
  m.b.put_array_values_into_nodes(z, 1, 1);
  EXPECT_EQ(m.all(1), (std::vector<double>{0.0, 0.0}));
}

// ---- cell windows -------------------------------------------------------------------------------

TEST(CellWindows, ReduceAndCountAsEachWindowOnItsOwn) {
  // The windows found once per column and row must give, bit for bit, what each cell's own
  // window gives: arrays finer and coarser than the cells, off by fractions of a cell, reaching
  // past the block on every side, masked or not, with the shift of a translation.
  struct Case {
    const char* what;
    HEADER_NOLT_ARRAY grid;
    double sx, sy;
    bool masked;
  };
  const std::vector<Case> cases = {
      {"finer, inside and beyond", grid(23, 17, 0.5, 0.5, 10.3, 20.1), 0.0, 0.0, false},
      {"finer, masked, shifted", grid(30, 19, 0.5, 0.4, 8.7, 19.3), 0.25, -0.6, true},
      {"coarser, masked", grid(5, 4, 3.0, 2.5, 9.0, 18.0), 0.0, 0.0, true},
      {"edges on the cells' edges", grid(12, 15, 1.0, 0.5, 10.0, 20.0), 2.0, 1.5, false},
      {"beside the block", grid(4, 4, 0.5, 0.5, 40.0, 20.0), 0.0, 0.0, false},
      {"edges just inside the tolerance", grid(24, 15, 0.5, 0.5, 10.0000005, 19.9999995), 0.0, 0.0,
       false},
  };
  const auto f = [](int i, int j) { return float((i * 37 + j * 11) % 23) * 0.5f - 3.0f; };
  for (const Case& c : cases) {
    Block k("cell_windows", 6, 5, 2.0, 1.5, 10.0, 20.0);
    NOLT_REAL_2D a = real_array(c.grid, f);
    if (c.masked) {
      a.allocate_mask();
      for (int32_t j = 1; j <= a.nby; ++j)
        for (int32_t i = 1; i <= a.nbx; ++i) a.mask(i, j, 1) = (i + 2 * j) % 5 == 0 ? 0 : 255;
    }
    for (const bool clipped : {false, true}) {
      transfer_detail::CellWindows windows(k.b, a, c.sx, c.sy, clipped);
      for (int32_t j = 0; j <= 6; ++j) {  // rows 0 and 6 are off the block's grid
        for (int32_t i = 1; i <= 6; ++i) {
          const HEADER_NOLT_ARRAY w = transfer_detail::cell_window(k.b, i, j, c.sx, c.sy);
          for (const int32_t code : {1, 4, 6, 11}) {
            EXPECT_EQ(windows.reduce(i, j, code, 3),
                      transfer_detail::reduce_window(a, w, code, 3, clipped))
                << c.what << ", cell " << i << " " << j << ", code " << code << ", clipped "
                << clipped;
          }
          EXPECT_EQ(windows.count(i, j), transfer_detail::count_window(a, w))
              << c.what << ", cell " << i << " " << j;
        }
      }
      // A border code needs a side: the array's reduction stops on a window it reaches, and the
      // cut windows do the same.
      const HEADER_NOLT_ARRAY w = transfer_detail::cell_window(k.b, 3, 3, c.sx, c.sy);
      for (const int32_t code : {8, 9, 16, 19}) {
        ConsoleCapture quiet;
        bool reference_stops = false;
        try {
          transfer_detail::reduce_window(a, w, code, 3, clipped);
        } catch (const ProcessStop&) {
          reference_stops = true;
        }
        bool cut_stops = false;
        try {
          windows.reduce(3, 3, code, 3);
        } catch (const ProcessStop&) {
          cut_stops = true;
        }
        EXPECT_EQ(cut_stops, reference_stops) << c.what << ", code " << code << ", " << clipped;
      }
    }
  }
}

// ---- method 3: the filter's reduction ---------------------------------------------------------

TEST(AggregationEverywhere, FilterCodesOverFineWindows) {
  // Block cells of 2 x 2 over an array of 1 x 1: cell (1, 1) sees 101, 102, 201, 202.
  struct Case {
    int32_t filter;
    double expected;
  };
  for (const Case& c : std::vector<Case>{{1, 151.5}, {3, 101}, {4, 202}}) {
    Block k("everywhere_codes", 1, 1, 2.0, 2.0);
    k.b.aggregation_filter = c.filter;
    const NOLT_REAL_2D a = through_file(real_array(grid(4, 4, 1.0, 1.0), code), k.dir + "fine.top");
    k.b.put_array_values_into_nodes(a, 1, 1);
    EXPECT_DOUBLE_EQ(k.unknown(1, 1, 1), c.expected) << c.filter;
  }
}

TEST(AggregationEverywhere, MissingValuesAndFilterZero) {
  Block k("everywhere_missing", 2, 1, 2.0, 2.0);
  NOLT_REAL_2D a = real_array(grid(4, 2, 1.0, 1.0), code);
  a.allocate_mask();
  for (int32_t j = 1; j <= 2; ++j)
    for (int32_t i = 1; i <= 4; ++i) a.mask(i, j, 1) = i <= 2 ? 0 : 1;  // cell 1 sees none
  a.file_name = "fine.top";
  for (int32_t filter : {1, 3, 4}) {
    k.b.aggregation_filter = filter;
    k.b.put_array_values_into_nodes(a, 3, 1);
    EXPECT_EQ(k.unknown(1, 1, 3), 999999.0) << filter;
    k.b.put_array_values_into_nodes(a, 1, 2);
    EXPECT_EQ(k.at(1, 1).coefficients()(1), -999999.0) << filter;
  }
  // Code 0: 0.0 where a cell is selected, with one warning naming the file and the parameter.
  k.b.aggregation_filter = 0;
  ConsoleCapture console;
  k.b.put_array_values_into_nodes(a, 1, 1);
  EXPECT_EQ(k.all(1), (std::vector<double>{999999.0, 0.0}));
  EXPECT_EQ(console.text(),
            "WARNING: fine.top is off the block's grid and \"Aggregation Filter\" is 0: its cells "
            "receive 0.0\n");
}

// A filter code whose reduction gives a cell no value of its own would give every covered cell
// 0.0, or a border's width; it stops naming the data file, the key and the code before a cell
// changes.
TEST(AggregationEverywhere, FilterCodesWithoutACellValueStopBeforeAnyCell) {
  for (const int32_t filter : {2, 5, 7, 8, 9, 10, 12, 13, 14, 15, 16, 17, 18, 19, 20, 1000, -1}) {
    Block k("everywhere_no_value", 2, 1, 2.0, 2.0);
    k.b.aggregation_filter = filter;
    const NOLT_REAL_2D a = through_file(real_array(grid(4, 2, 1.0, 1.0), code), k.dir + "fine.top");
    const std::vector<double> before = k.all(1);
    ConsoleCapture console;
    EXPECT_THROW(k.b.put_array_values_into_nodes(a, 1, 1), ProcessStop) << filter;
    for (const std::string& part :
         {std::string("\"Aggregation Filter\""), "\"Topographic Treatment\" is " +
                                                     std::to_string(filter) + ",",
          k.dir + "fine.top"}) {
      EXPECT_NE(console.text().find(part), std::string::npos) << filter << ": " << console.text();
    }
    EXPECT_EQ(k.all(1), before) << filter;
  }
  // The codes of a value of their own go on: 11 gives the covered area of each cell.
  Block k("everywhere_area", 2, 1, 2.0, 2.0);
  k.b.aggregation_filter = 11;
  const NOLT_REAL_2D a = through_file(real_array(grid(4, 2, 1.0, 1.0), code), k.dir + "fine.top");
  k.b.put_array_values_into_nodes(a, 1, 1);
  EXPECT_EQ(k.all(1), (std::vector<double>{4.0, 4.0}));
}

TEST(AggregationEverywhere, LowestValuesWindowOutsideAndInfiltration) {
  // 16 fine cells in one block cell: 1..16, the 14 lowest average 7.5.
  Block k("everywhere_lowest", 2, 1, 4.0, 4.0);
  k.b.aggregation_filter = 6;
  const NOLT_REAL_2D a =
      real_array(grid(4, 4, 1.0, 1.0), [](int i, int j) { return float(i + 4 * (j - 1)); });
  k.b.put_array_values_into_nodes(a, 1, 1);
  EXPECT_DOUBLE_EQ(k.unknown(1, 1, 1), 7.5);
  EXPECT_EQ(k.unknown(2, 1, 1), 999999.0);  // outside the array: no data

  // A block translated by (100, 0) reads the array 100 further along x.
  Block t("everywhere_translated", 1, 1, 4.0, 4.0);
  t.b.translation.x = 100.0;
  t.b.aggregation_filter = 1;
  NOLT_REAL_2D shifted = real_array(grid(26, 1, 4.0, 4.0, 0.5, 0.0), code);
  t.b.put_array_values_into_nodes(shifted, 1, 1);
  // Cell (1, 1) covers [100, 104] of the array's frame: cells 25 (x 96.5 to 100.5) and 26.
  EXPECT_DOUBLE_EQ(t.unknown(1, 1, 1), 0.125 * 2501 + 0.875 * 2601);

  // Variable infiltration is not transferred; infiltration zones stop.
  k.b.aggregation_filter = 1;
  k.at(1, 1).coefficients()(3) = 4.0;
  k.b.put_array_values_into_nodes(a, 3, 2);
  EXPECT_EQ(k.at(1, 1).coefficients()(3), 4.0);
  ConsoleCapture console;
  EXPECT_THROW(k.b.put_array_values_into_nodes(a, 2, 2), ProcessStop);
  EXPECT_NE(console.text().find("L aggregation des matrices d infiltration n est pas geree"),
            std::string::npos);
}

TEST(AggregationEverywhere, WindowsOutsideTheArrayAreReportedOncePerCell) {
  // Methods 3, 4 and 5 cut each cell's window out of the array: one that reaches outside it
  // is reported, and its cell takes the missing value.
  struct Case {
    const char* what;
    int32_t method;
    int32_t rows;
    int32_t messages;
    std::vector<double> expected;  // bed of the three cells
  };
  const std::vector<Case> cases = {
      {"average, grid starting inside the first cell", 3, 2, 1, {999999.0, 20.0, 40.0}},
      {"average, a strip thinner than a cell", 3, 1, 3, {999999.0, 999999.0, 999999.0}},
      {"under the threshold, grid starting inside the first cell", 4, 2, 1,
       {999999.0, 20.0, 40.0}},
      {"above the threshold, a strip thinner than a cell", 5, 1, 3,
       {999999.0, 999999.0, 999999.0}},
  };
  for (const Case& c : cases) {
    Block k("everywhere_outside", 3, 1);
    k.b.aggregation_method = c.method;
    k.b.aggregation_threshold_1 = 0.5;
    const HEADER_NOLT_ARRAY g = grid(6, c.rows, 0.5, 0.5, 0.75, 0.0);
    // Every fine cell on the kept side of the building level.
    const float level = c.method == 4 ? 0.0f : 1.0f;
    real_array(g, [level](int, int) { return level; })
        .write_array_within_size(k.b.simulation_path + ".top");
    const NOLT_REAL_2D a = real_array(g, [](int i, int) { return 10.0f * i; });
    ConsoleCapture console;
    k.b.put_array_values_into_nodes(a, 1, 1);
    const std::string text = console.text();
    int32_t messages = 0;
    for (size_t p = text.find("sous-matrice en dehors de la matrice"); p != std::string::npos;
         p = text.find("sous-matrice en dehors de la matrice", p + 1)) {
      ++messages;
    }
    EXPECT_EQ(messages, c.messages) << c.what << "\n" << text;
    EXPECT_EQ(k.all(1), c.expected) << c.what;
  }
}

// ---- methods 4 and 5: threshold on the block's topography ------------------------------------

TEST(AggregationThreshold, CellsBelowOrAboveTheBuildingLevel) {
  // One block cell over three fine cells with topography 0.2, 0.5, 0.9 and values 10, 20, 30.
  struct Case {
    int32_t method;
    int32_t which;
    int8_t mode;
    double threshold;
    double expected;
  };
  const std::vector<Case> cases = {
      {4, 3, 1, 0.5, 10.0}, {5, 3, 1, 0.5, 30.0},      {4, 1, 1, 0.1, 999999.0},
      {4, 3, 1, 0.1, 0.0},  {4, 1, 2, 0.1, -999999.0}, {5, 4, 2, 0.95, -999999.0},
  };
  for (const Case& c : cases) {
    Block k("threshold", 1, 1, 3.0, 1.0);
    k.b.aggregation_method = c.method;
    k.b.aggregation_threshold_1 = c.threshold;
    const float top[] = {0.2f, 0.5f, 0.9f};
    NOLT_REAL_2D z = real_array(grid(3, 1, 1.0, 1.0), [&](int i, int) { return top[i - 1]; });
    z.write_array_within_size(k.b.simulation_path + ".top");
    const NOLT_REAL_2D a = real_array(grid(3, 1, 1.0, 1.0), [](int i, int) { return 10.f * i; });
    ConsoleCapture console;
    k.b.put_array_values_into_nodes(a, c.which, c.mode);
    const double got = c.mode == 1 ? k.unknown(1, 1, c.which) : k.at(1, 1).coefficients()(c.which);
    EXPECT_NEAR(got, c.expected, 1e-5) << c.method << " " << c.which << " " << int(c.mode);
    EXPECT_EQ(console.text(), "           1\n");
  }
}

// A topography without value (NaN) is neither below nor above the level: its fine cell stays
// selected. A fine cell the array itself leaves out stays out, whatever its level.
TEST(AggregationThreshold, UnknownLevelsStaySelectedAndTheArrayMaskHolds) {
  struct Case {
    int32_t method;
    bool mask_first;
    double expected;  // bed from the fine values 10, 20, 30 at levels NaN, 0.5, 0.9
  };
  const std::vector<Case> cases = {
      {4, false, 10.0}, {5, false, 20.0}, {4, true, 999999.0}, {5, true, 30.0}};
  for (const Case& c : cases) {
    Block k("threshold_nan", 1, 1, 3.0, 1.0);
    k.b.aggregation_method = c.method;
    k.b.aggregation_threshold_1 = 0.5;
    const float top[] = {std::nanf(""), 0.5f, 0.9f};
    NOLT_REAL_2D z = real_array(grid(3, 1, 1.0, 1.0), [&](int i, int) { return top[i - 1]; });
    z.write_array_within_size(k.b.simulation_path + ".top");
    NOLT_REAL_2D a = real_array(grid(3, 1, 1.0, 1.0), [](int i, int) { return 10.f * i; });
    if (c.mask_first) {
      a.allocate_mask();
      for (int32_t i = 1; i <= 3; ++i) a.mask(i, 1, 1) = i == 1 ? 0 : 255;
    }
    ConsoleCapture console;
    k.b.put_array_values_into_nodes(a, 1, 1);
    EXPECT_NEAR(k.unknown(1, 1, 1), c.expected, 1e-5) << c.method << " " << c.mask_first;
  }
}

TEST(AggregationThreshold, TopographySmallerThanTheArrayStops) {
  Block k("threshold_small", 1, 1, 3.0, 1.0);
  k.b.aggregation_method = 4;
  real_array(grid(2, 1, 1.0, 1.0), code).write_array_within_size(k.b.simulation_path + ".top");
  NOLT_REAL_2D a = real_array(grid(3, 1, 1.0, 1.0), code);
  a.file_name = "input.frot";
  ConsoleCapture console;
  EXPECT_THROW(k.b.put_array_values_into_nodes(a, 1, 2), ProcessStop);
  EXPECT_NE(console.text().find("block.top does not cover the grid of input.frot"),
            std::string::npos)
      << console.text();
}

// ---- method 2: the minor bed -------------------------------------------------------------------

TEST(AggregationMinorBed, ShareOfWetCellsAboveTheThreshold) {
  // Block cells of 2 x 1 over 1 x 1 cells; depth of the left cell's pair: 1e-5 and 0 (half
  // wet), of the right one: 1e-5 and 2e-5 (all wet).
  Block k("minor_bed", 2, 1, 2.0, 1.0);
  k.b.aggregation_method = 2;
  k.b.aggregation_threshold_2 = 0.5;
  const float depth[] = {1e-5f, 0.0f, 1e-5f, 2e-5f};
  const HEADER_NOLT_ARRAY g = grid(4, 1, 1.0, 1.0);
  const NOLT_REAL_2D h = real_array(g, [&](int i, int) { return depth[i - 1]; });
  NOLT_REAL_2D(h).write_array_within_size(k.b.simulation_path + ".hbin");
  const NOLT_REAL_2D z = real_array(g, [](int i, int) { return 10.f * i; });
  NOLT_REAL_2D(z).write_array_within_size(k.b.simulation_path + ".top");

  k.b.put_array_values_into_nodes(z, 1, 1);
  EXPECT_EQ(k.all(1), (std::vector<double>{999999.0, 35.0}));
  k.b.put_array_values_into_nodes(z, 1, 2);  // roughness of a half-dry cell: no data
  EXPECT_EQ(k.at(1, 1).coefficients()(1), -999999.0);
  EXPECT_DOUBLE_EQ(k.at(2, 1).coefficients()(1), 35.0);
  k.b.put_array_values_into_nodes(z, 5, 1);
  EXPECT_EQ(k.unknown(1, 1, 5), 999999.0);

  // Depth: the mean wet surface over the bed, 0 where too few cells are wet.
  k.at(2, 1).values()(slot_previous, 1) = 30.0;
  k.b.put_array_values_into_nodes(h, 2, 1);
  EXPECT_EQ(k.unknown(1, 1, 2), 0.0);
  EXPECT_NEAR(k.unknown(2, 1, 2), 35.0 + 1.5e-5 - 30.0, 1e-5);

  // A lower threshold takes the half-wet cell.
  k.b.aggregation_threshold_2 = 0.4;
  k.b.put_array_values_into_nodes(z, 1, 1);
  EXPECT_DOUBLE_EQ(k.unknown(1, 1, 1), 10.0);
}

// One block cell of 2 x 1 over an all-wet array of 1 x 1 cells holding 10 i: the window moves
// by the block's translation less the array's; an integer array, a variable-infiltration
// index and the scaled roughness are not transferred; infiltration zones stop.
TEST(AggregationMinorBed, TranslatedWindowsAndQuantitiesNotTransferred) {
  struct Case {
    const char* what;
    double block_shift, array_shift;
    int32_t which;
    int8_t mode;
    double expected;  // the receiving quantity afterwards (set to -1 before)
  };
  const std::vector<Case> cases = {
      {"equal translations: the cell itself", 5.0, 5.0, 1, 1, 15.0},
      {"block translated 2 further: the next two cells", 10.0, 8.0, 1, 1, 35.0},
      {"array translated 2 further: the window before the array", 0.0, 2.0, 1, 1, 999999.0},
      {"roughness through the moved window", 10.0, 8.0, 1, 2, 35.0},
      {"drag through the moved window", 10.0, 8.0, 4, 2, 35.0},
      {"variable infiltration: nothing stored", 0.0, 0.0, 3, 2, -1.0},
      {"scaled roughness: nothing stored", 0.0, 0.0, 1, 10, -1.0},
  };
  const HEADER_NOLT_ARRAY g = grid(6, 1, 1.0, 1.0);
  for (const Case& c : cases) {
    Block k("minor_bed_windows", 1, 1, 2.0, 1.0);
    k.b.aggregation_method = 2;
    k.b.aggregation_threshold_2 = 0.5;
    k.b.translation.x = c.block_shift;
    real_array(g, [](int, int) { return 1.0f; })
        .write_array_within_size(k.b.simulation_path + ".hbin");
    NOLT_REAL_2D a = real_array(g, [](int i, int) { return 10.0f * i; });
    a.translx = c.array_shift;
    k.fill_unknown(c.which, -1.0);
    k.at(1, 1).coefficients()(c.which) = -1.0;
    k.b.put_array_values_into_nodes(a, c.which, c.mode);
    const double got = c.mode == 1 ? k.unknown(1, 1, c.which) : k.at(1, 1).coefficients()(c.which);
    EXPECT_EQ(got, c.expected) << c.what;
  }

  Block k("minor_bed_gates", 1, 1, 2.0, 1.0);
  k.b.aggregation_method = 2;
  real_array(g, [](int, int) { return 1.0f; })
      .write_array_within_size(k.b.simulation_path + ".hbin");
  real_array(g, [](int, int) { return 0.0f; }).write_array_within_size(k.b.simulation_path + ".top");
  NOLT_INTEGER_2D zones;
  zones.init_from_header_integer_2d(g);
  for (int32_t i = 1; i <= 6; ++i) zones.values(i, 1) = i;
  k.fill_unknown(1, -1.0);
  k.b.put_array_values_into_nodes(zones, 1, 1);
  EXPECT_EQ(k.unknown(1, 1, 1), -1.0);
  k.at(1, 1).coefficients()(2) = 7.0;
  ConsoleCapture console;
  EXPECT_THROW(k.b.put_array_values_into_nodes(real_array(g, code), 2, 2), ProcessStop);
  EXPECT_NE(console.text().find("L aggregation des matrices d infiltration n est pas geree"),
            std::string::npos)
      << console.text();
  EXPECT_EQ(k.at(1, 1).coefficients()(2), 7.0);
}

// Three block cells of 1 x 1 over arrays of 0.5 x 0.5 cells holding 10 i. A cell whose window
// reaches outside the array gets no value, and cutting its window out of the array reports
// "sous-matrice en dehors de la matrice", once per such cell; the macro-cell coefficients
// reduce the array itself and cut nothing out.
TEST(AggregationMinorBed, WindowsOutsideTheArrayAreReportedOncePerCell) {
  struct Case {
    const char* what;
    bool macro;
    int32_t which;
    int8_t mode;
    double origin_x;
    int32_t rows;
    int32_t messages;
    std::vector<double> expected;  // the receiving quantity of the three cells
  };
  const std::vector<Case> cases = {
      {"minor bed, grid starting inside the first cell and reaching past the block", false, 1, 1,
       0.75, 2, 1, {999999.0, 20.0, 40.0}},
      {"minor bed, one row: a strip thinner than a cell", false, 1, 1, 0.0, 1, 3,
       {999999.0, 999999.0, 999999.0}},
      {"macro-cell volume, grid starting inside the first cell", true, 2, 1, 0.75, 2, 1,
       {0.0, 20.0, 40.0}},
      {"macro-cell coefficient, grid starting inside the first cell", true, 1, 2, 0.75, 2, 0,
       {0.0, 20.0, 40.0}},
  };
  for (const Case& c : cases) {
    Block k("outside_windows", 3, 1);
    k.b.aggregation_method = 2;
    k.b.aggregation_threshold_2 = 0.5;
    k.b.macro_cells = c.macro;
    const HEADER_NOLT_ARRAY g = grid(6, c.rows, 0.5, 0.5, c.origin_x, 0.0);
    real_array(g, [](int, int) { return 1.0f; })
        .write_array_within_size(k.b.simulation_path + ".hbin");
    const NOLT_REAL_2D a = real_array(g, [](int i, int) { return 10.0f * i; });
    ConsoleCapture console;
    k.b.put_array_values_into_nodes(a, c.which, c.mode);
    const std::string text = console.text();
    int32_t messages = 0;
    for (size_t p = text.find("sous-matrice en dehors de la matrice"); p != std::string::npos;
         p = text.find("sous-matrice en dehors de la matrice", p + 1)) {
      ++messages;
    }
    EXPECT_EQ(messages, c.messages) << c.what << "\n" << text;
    for (int32_t i = 1; i <= 3; ++i) {
      const double got =
          c.mode == 1 ? k.unknown(i, 1, c.which) : k.at(i, 1).coefficients()(c.which);
      EXPECT_EQ(got, c.expected[static_cast<size_t>(i - 1)]) << c.what << ", cell " << i;
    }
  }
}

// ---- method 1: riverbed, bank and floodplain -------------------------------------------------

TEST(AggregationRiverbed, RiverbedCellsBanksAndFloodplain) {
  // Five block cells of 1 x 1 in a row over a topography of 0.5 x 0.5 cells. The depth grid,
  // on the topography's cells but shifted to cover x from -1.75 to 3.25, covers cells 1 to 3
  // and a quarter of cell 4 (riverbed), not cell 5 (a bank of cell 4). Its column 1 is dry.
  Block k("riverbed", 5, 1);
  k.b.aggregation_method = 1;
  const HEADER_NOLT_ARRAY g = grid(10, 2, 0.5, 0.5);
  const auto depth = [](int i, int) { return i == 1 ? 0.0f : 2.0f; };
  real_array(grid(10, 2, 0.5, 0.5, -1.75, 0.0), depth)
      .write_array_within_size(k.b.simulation_path + ".hbin");
  const NOLT_REAL_2D z = real_array(g, [](int i, int j) { return float(10 * i + j); });
  NOLT_REAL_2D(z).write_array_within_size(k.b.simulation_path + ".top");

  ConsoleCapture console;
  k.b.put_array_values_into_nodes(z, 1, 1);
  EXPECT_EQ(console.text(),
            " Un noeud de calcul ne dispose d aucune donnee d entre pour put_values\n");
  EXPECT_EQ(std::vector<int>(k.b.riverbed.begin(), k.b.riverbed.end()),
            (std::vector<int>{1, 1, 1, 1, 0}));
  // Riverbed: the mean wet topography (cell 1 without its dry column 1).
  EXPECT_DOUBLE_EQ(k.unknown(1, 1, 1), 21.5);
  EXPECT_DOUBLE_EQ(k.unknown(4, 1, 1), 76.5);
  // Bank cell 5: the maximum over itself and cell 4.
  EXPECT_DOUBLE_EQ(k.unknown(5, 1, 1), 102.0);

  // Depth: riverbed cells the mean wet surface over their bed, the others max(0, -z).
  const NOLT_REAL_2D h = real_array(g, depth);
  k.b.put_array_values_into_nodes(h, 2, 1);
  EXPECT_DOUBLE_EQ(k.unknown(1, 1, 2), 2.0);
  EXPECT_DOUBLE_EQ(k.unknown(4, 1, 2), 2.0);
  EXPECT_DOUBLE_EQ(k.unknown(5, 1, 2), 0.0);
  k.at(5, 1).values()(slot_previous, 1) = -3.0;
  k.b.put_array_values_into_nodes(h, 2, 1);
  EXPECT_DOUBLE_EQ(k.unknown(5, 1, 2), 3.0);
  // Discharges average; k and epsilon are not transferred.
  k.b.put_array_values_into_nodes(z, 3, 1);
  EXPECT_DOUBLE_EQ(k.unknown(1, 1, 3), 16.5);
  k.b.put_array_values_into_nodes(z, 5, 1);
  EXPECT_DOUBLE_EQ(k.unknown(1, 1, 5), 0.0);
}

TEST(AggregationRiverbed, FloodplainKeepsFourteenLowestAndCellsOffTheDepthGrid) {
  // One cell of 4 x 4 fine cells (values 1 to 16) that the depth grid does not reach.
  Block k("riverbed_lowest", 1, 1, 4.0, 4.0);
  k.b.aggregation_method = 1;
  const HEADER_NOLT_ARRAY g = grid(4, 4, 1.0, 1.0);
  real_array(grid(4, 4, 1.0, 1.0, 100.0, 0.0), [](int, int) {
    return 1.f;
  }).write_array_within_size(k.b.simulation_path + ".hbin");
  const NOLT_REAL_2D z = real_array(g, [](int i, int j) { return float(i + 4 * (j - 1)); });
  ConsoleCapture console;
  // Not riverbed: the 14 lowest values.
  k.b.put_array_values_into_nodes(z, 1, 1);
  EXPECT_DOUBLE_EQ(k.unknown(1, 1, 1), 7.5);
  // A riverbed flag from before is kept: the mean of all 16.
  k.b.riverbed(1) = 1;
  k.b.put_array_values_into_nodes(z, 1, 1);
  EXPECT_DOUBLE_EQ(k.unknown(1, 1, 1), 8.5);
  // 15 values whose two highest are equal keep all 15.
  NOLT_REAL_2D fifteen = real_array(g, [](int i, int j) {
    const int n = i + 4 * (j - 1);
    return float(n == 16 ? 14 : n == 15 ? 14 : n);
  });
  fifteen.allocate_mask();
  for (int32_t j = 1; j <= 4; ++j)
    for (int32_t i = 1; i <= 4; ++i) fifteen.mask(i, j, 1) = (i == 1 && j == 1) ? 0 : 1;
  k.b.riverbed(1) = 0;
  k.b.put_array_values_into_nodes(fifteen, 1, 1);
  EXPECT_FLOAT_EQ(k.unknown(1, 1, 1),
                  (2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10 + 11 + 12 + 13 + 14 + 14 + 14) / 15.0);
  // An integer array changes nothing.
  NOLT_INTEGER_2D n;
  n.init_from_header_integer_2d(g);
  k.b.put_array_values_into_nodes(n, 1, 1);
  EXPECT_NE(k.unknown(1, 1, 1), 0.0);
}

// The riverbed flag weighs the area of the depth grid inside each cell, also where a depth cell
// coarser than that part straddles the cell's side: three cells of 1 x 1 over depth cells of
// 0.8 x 0.8 whose grid starts at x0.
TEST(AggregationRiverbed, DepthGridStartingInsideACellCountsOnlyItsPartThere) {
  const struct {
    double x0;
    std::vector<int> riverbed;  // kept 0 where the depth grid does not reach
    int messages;
  } cases[] = {
      {0.0, {1, 1, 1}, 0},
      {0.5, {1, 1, 1}, 0},  // 0.5 x 1 inside cell 1
      {0.8, {0, 1, 1}, 0},  // 0.2 x 1
      {0.9, {0, 1, 1}, 0},  // 0.1 x 1
      {2.8, {0, 0, 0}, 2},  // cells 1 and 2 off the grid, 0.2 x 1 inside cell 3
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x0);
    Block k("riverbed_edge", 3, 1);
    k.b.aggregation_method = 1;
    real_array(grid(8, 2, 0.8, 0.8, c.x0, 0.0), [](int, int) { return 1.0f; })
        .write_array_within_size(k.b.simulation_path + ".hbin");
    const NOLT_REAL_2D z = real_array(grid(6, 2, 0.5, 0.5), [](int i, int) { return float(i); });
    ConsoleCapture console;
    k.b.put_array_values_into_nodes(z, 1, 1);
    EXPECT_EQ(std::vector<int>(k.b.riverbed.begin(), k.b.riverbed.end()), c.riverbed);
    std::string expected;
    for (int m = 0; m < c.messages; ++m)
      expected += " Un noeud de calcul ne dispose d aucune donnee d entre pour put_values\n";
    EXPECT_EQ(console.text(), expected);
  }
}

}  // namespace
}  // namespace nolt
