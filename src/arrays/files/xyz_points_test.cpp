// Scattered x y z points: records, the lattice grid of a point file, the four operators that
// combine the points of a cell, and a point file made by gdal_translate from one of our grids.

#include "arrays/files/xyz_points.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/stop.hpp"
#include "core/process/run_command.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

TEST(XyzRecords, ThreeNumbersInFreeFormatOrNoPoint) {
  struct Case {
    const char* record;
    bool point;
    double x, y, z;
  };
  const Case cases[] = {
      {"1 2 3", true, 1, 2, 3},       {"  -1.5,2e3 , .25 7 8 ignored", true, -1.5, 2000, 0.25},
      {"1\t2\t3\r", true, 1, 2, 3},   {"1.0D2 2 3/", true, 100, 2, 3},
      {"3*1.5", true, 1.5, 1.5, 1.5}, {"1 2*4", true, 1, 4, 4},
      {"1 2", false, 0, 0, 0},        {"", false, 0, 0, 0},
      {"x y z", false, 0, 0, 0},      {"1 2 3abc", false, 0, 0, 0},
      {",1 2 3", false, 0, 0, 0},   // a null first value
      {"1,,2,3", false, 0, 0, 0},   // a null second value
      {"1 2/3", false, 0, 0, 0},    // the slash ends the record
      {"'1' 2 3", false, 0, 0, 0},  // a quoted item is text
      {"1 2 nan", false, 0, 0, 0},  // a value that is no number: no point
      {"NaN 2 3", false, 0, 0, 0},    {"1 2 inf", true, 1, 2, HUGE_VAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    double x = -7, y = -7, z = -7;
    ASSERT_EQ(read_xyz_record(c.record, x, y, z), c.point);
    if (!c.point) continue;
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(z, c.z);
  }
}

TEST(XyzRecords, FileReadsEveryPointAcrossTransfersAndCutsOverlongRecords) {
  // More than one transfer of the reader, CRLF endings, a last record without a line feed, and
  // a record longer than a transfer whose point lies at its start.
  std::string text;
  const int n = 150000;
  for (int k = 1; k <= n; ++k) text += std::to_string(k) + " " + std::to_string(2 * k) + " 1.5\r\n";
  text += "-1 -2 -3 " + std::string(3 << 20, '9') + " tail\n";
  text += "bad record\n7 8 9";
  test::write_file("many.xyz", text);
  XYZ_POINT_FILE points("many.xyz");
  double x = 0, y = 0, z = 0, sum = 0;
  int count = 0;
  bool in_order = true;
  while (points.next(x, y, z)) {
    ++count;
    if (count <= n) in_order = in_order && x == count && y == 2.0 * count && z == 1.5;
    sum += x;
  }
  EXPECT_TRUE(in_order);
  EXPECT_EQ(count, n + 2);
  EXPECT_EQ(sum, 0.5 * n * (n + 1) - 1 + 7);
  points.rewind();
  ASSERT_TRUE(points.next(x, y, z));
  EXPECT_EQ(x, 1.0);
  // A missing file has no point.
  XYZ_POINT_FILE missing("missing.xyz");
  EXPECT_FALSE(missing.next(x, y, z));
}

struct HeaderCase {
  const char* name;
  std::string text;
  int32_t nbx, nby;
  double dx, dy, origx, origy;
};

TEST(XyzHeader, LatticeOfThePointsFromTheFirstPoint) {
  // The lattice of step 2 from (10, 20) (4 x 3 points, the first one inside it).
  std::string lattice = "14 22 0\n";
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 4; ++i)
      lattice += std::to_string(10 + 2 * i) + " " + std::to_string(20 + 2 * j) + " 1\n";
  const HeaderCase cases[] = {
      {"lattice", lattice, 4, 3, 2, 2, 9, 19},
      {"text records skipped", "x y z\n" + lattice + "end of data\n", 4, 3, 2, 2, 9, 19},
      // The z of a record must be a number, in any of its forms, for the record to count.
      {"z checked", lattice + "30 40 -\n30 40 1.5x\n30 40 ,,1\n", 4, 3, 2, 2, 9, 19},
      {"z in other forms", lattice + "18 20 1.0D0\n10 26 2*5\n", 5, 4, 2, 2, 9, 19},
      {"one x", "5 0 1\n5 2 1\n5 1 1\n", 1, 3, 1e30, 1, 5 - 5e29, -0.5},
      {"one point", "3 4 5\n", 1, 1, 1e30, 1e30, 3 - 5e29, 4 - 5e29},
      {"empty", "", 1, 1, 1e30, 1e30, -5e29, -5e29},
      // Offsets are taken from the first point (3 and 5), not between neighbours (2).
      {"offsets from the first point", "0 0 1\n3 0 1\n5 0 1\n", 2, 1, 3, 1e30, -1.5, -5e29},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_file("pts.xyz", c.text);
    NOLT_REAL_2D a;
    const HEADER_NOLT_ARRAY h = a.header_from_xyz_file("pts.xyz");
    EXPECT_EQ(h.nbx, c.nbx);
    EXPECT_EQ(h.nby, c.nby);
    EXPECT_EQ(h.dx, c.dx);
    EXPECT_EQ(h.dy, c.dy);
    EXPECT_EQ(h.origx, c.origx);
    EXPECT_EQ(h.origy, c.origy);
    EXPECT_EQ(h.translx, 0.0);
    EXPECT_EQ(h.transly, 0.0);
    EXPECT_EQ(h.nb_blocks, 0);
    EXPECT_EQ(a.nbx, 0);  // the array is not touched
  }
  // A missing file reads as an empty one.
  const HEADER_NOLT_ARRAY h = NOLT_REAL_2D{}.header_from_xyz_file("missing.xyz");
  EXPECT_EQ(h.nbx, 1);
  EXPECT_EQ(h.origx, -5e29);
}

// Points whose lattice has a row or a column of more cells than a grid may have (a stray
// point far from a fine lattice) stop while the header is made, naming the file and the
// spacing, instead of giving a count saturated at the largest 32-bit one. Counts that fit one
// by one give their header, and the array sized from it stops before its values are made.
TEST(XyzHeader, LatticesOfMoreCellsThanAGridMayHaveStop) {
  struct Case {
    const char* what;
    const char* text;
    const char* cells;
  };
  const Case cases[] = {
      {"stray point along x (10^11 columns)", "0 0 1\n0.000001 0 2\n100000 0 3\n",
       ") along x: its 100000000001 cells"},
      {"stray point along y (2^31 rows)", "7 0 1\n7 0.5 2\n7 1073741823.5 3\n",
       ") along y: its 2147483648 cells"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::write_file("pts.xyz", c.text);
    try {
      NOLT_REAL_2D{}.header_from_xyz_file("pts.xyz");
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& s) {
      EXPECT_EQ(s.message().rfind("The points of pts.xyz (spacing ", 0), 0u) << s.message();
      EXPECT_NE(s.message().find(c.cells), std::string::npos) << s.message();
    }
  }
  test::write_file("pts.xyz", "0 0 1\n0.001 0.001 2\n100 100 3\n");
  const HEADER_NOLT_ARRAY h = NOLT_REAL_2D{}.header_from_xyz_file("pts.xyz");
  EXPECT_EQ(h.nbx, 100001);
  EXPECT_EQ(h.nby, 100001);
  NOLT_REAL_2D a;
  try {
    a.read_xyz_file_real_2d("pts.xyz", 20);
    ADD_FAILURE() << "no stop";
  } catch (const ProcessStop& s) {
    EXPECT_NE(s.message().find("(nbx = 100001, nby = 100001): its 100001 x 100001 cells"),
              std::string::npos)
        << s.message();
  }
  EXPECT_FALSE(a.values.is_allocated());
}

// A 3 x 2 grid of unit cells at (0, 0) with translation (tx, ty), every cell `start`.
NOLT_REAL_2D small_grid(float start = 0.0f, double tx = 0.0, double ty = 0.0) {
  NOLT_REAL_2D a;
  a.init_header_values(1, 3, 2, 1.0, 1.0, 0.0, 0.0, tx, ty);
  a.allocate();
  a.values.fill(start);
  return a;
}

std::vector<float> cells_of(const NOLT_REAL_2D& a) {
  std::vector<float> v;
  for (int32_t j = 1; j <= a.nby; ++j)
    for (int32_t i = 1; i <= a.nbx; ++i) v.push_back(a.values(i, j));
  return v;
}

TEST(XyzRead, OperatorsCombineThePointsOfACell) {
  // Two points in cell (2, 1), z 1 then 3; one on the lower edge of cell 1 (kept), two on the
  // upper edges of the last column and row (cell numbers 4 and 3: outside).
  test::write_file("pts.xyz", "1.5 0.5 1\n1.25 0.75 3\n0 1 5\n3 0.5 8\n0.5 2 8\nnot a point\n");
  struct Case {
    std::optional<int32_t> code;
    float cell_2_1;
  };
  const Case cases[] = {{std::nullopt, 3}, {20, 3}, {1, 2}, {4, 3}, {3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code.value_or(0));
    NOLT_REAL_2D a = small_grid();
    a.read_xyz_file_real_2d("pts.xyz", c.code);
    EXPECT_EQ(cells_of(a), (std::vector<float>{0, c.cell_2_1, 0, 5, 0, 0}));
  }
  // Another code reads no point.
  NOLT_REAL_2D a = small_grid(7);
  a.read_xyz_file_real_2d("pts.xyz", 2);
  EXPECT_EQ(cells_of(a), std::vector<float>(6, 7));
}

TEST(XyzRead, FillValuesOfMaximumAndMinimumEndAtZeroAndTheAverageIgnoresOldValues) {
  struct Case {
    const char* points;
    int32_t code;
    float start;
    std::vector<float> cells;
  };
  const Case cases[] = {
      // A point below the maximum's fill value, and one above the minimum's, give 0.
      {"0.5 1.5 -200000\n", 4, 0, {0, 0, 0, 0, 0, 0}},
      {"0.5 1.5 200000\n", 3, 0, {0, 0, 0, 0, 0, 0}},
      {"0.5 1.5 -5\n", 4, 0, {0, 0, 0, -5, 0, 0}},
      // On an array that already holds 7: the mean of the points alone; other cells keep 7.
      {"1.5 0.5 1\n1.5 0.5 3\n2.5 1.5 4\n", 1, 7, {7, 2, 7, 7, 7, 4}},
      // Each point is added to the single-precision sum in double precision: 1 + 2^-24 + 2^-50
      // rounds above 1, where adding the point as a single real ties back to 1.
      {"1.5 0.5 1\n1.5 0.5 5.960464566356904e-08\n", 1, 0, {0, 0.50000006f, 0, 0, 0, 0}},
      // The maximum and minimum start again from their fill values.
      {"1.5 0.5 -1\n", 4, 7, {0, -1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    test::write_file("pts.xyz", c.points);
    NOLT_REAL_2D a = small_grid(c.start);
    a.read_xyz_file_real_2d("pts.xyz", c.code);
    EXPECT_EQ(cells_of(a), c.cells);
  }
}

TEST(XyzRead, PointsWithoutAValueLeaveTheCellToThePointsThatHaveOne) {
  // Cell (2, 1) gets z 1 and 3 among points whose z is not a number (the no-data of many
  // exports); a point whose y is not a number belongs to no cell.
  test::write_file("pts.xyz",
                   "1.5 0.5 1\n1.5 0.5 nan\n1.5 0.5 3\n1.5 0.5 NaN\n1.5 nan 9\n2.5 1.5 nan\n");
  struct Case {
    int32_t code;
    float cell_2_1;
  };
  const Case cases[] = {{20, 3}, {1, 2}, {4, 3}, {3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    NOLT_REAL_2D a = small_grid();
    a.read_xyz_file_real_2d("pts.xyz", c.code);
    EXPECT_EQ(cells_of(a), (std::vector<float>{0, c.cell_2_1, 0, 0, 0, 0}));
  }
  // The lattice still counts the points without a value, not those without a place.
  test::write_file("lattice.xyz", "nan 0 1\n10 20 1\n12 22 nan\n");
  const HEADER_NOLT_ARRAY h = NOLT_REAL_2D{}.header_from_xyz_file("lattice.xyz");
  EXPECT_EQ(h.nbx, 2);
  EXPECT_EQ(h.nby, 2);
  EXPECT_EQ(h.dx, 2.0);
  EXPECT_EQ(h.origx, 9.0);
  EXPECT_EQ(h.origy, 19.0);
}

TEST(XyzRead, PointsAreWorldCoordinatesAndAnArrayWithoutCellsTakesTheLattice) {
  test::write_file("pts.xyz", "101.5 200.5 4\n100.5 201.5 6\n1.5 0.5 9\n");
  NOLT_REAL_2D a = small_grid(0, 100, 200);
  a.read_xyz_file_real_2d("pts.xyz");
  EXPECT_EQ(cells_of(a), (std::vector<float>{0, 4, 0, 6, 0, 0}));

  test::write_file("lattice.xyz", "10 20 1\n12 20 2\n14 20 3\n10 22 4\n12 22 5\n14 22 6\n");
  NOLT_REAL_2D b;
  b.read_xyz_file_real_2d("lattice.xyz", 1);
  EXPECT_EQ(b.nbx, 3);
  EXPECT_EQ(b.nby, 2);
  EXPECT_EQ(b.origx, 9.0);
  EXPECT_EQ(b.origy, 19.0);
  EXPECT_EQ(cells_of(b), (std::vector<float>{1, 2, 3, 4, 5, 6}));

  // The byte-order mark that a spreadsheet writes before the first point loses no point.
  test::write_file("marked.xyz",
                   "\xEF\xBB\xBF" "10 20 1\r\n12 20 2\r\n14 20 3\r\n10 22 4\r\n12 22 5\r\n14 22 6");
  NOLT_REAL_2D m;
  m.read_xyz_file_real_2d("marked.xyz", 1);
  EXPECT_EQ(m.nbx, 3);
  EXPECT_EQ(m.origx, 9.0);
  EXPECT_EQ(cells_of(m), cells_of(b));
}

TEST(XyzRead, GridTurnedIntoPointsByGdalTranslateComesBack) {
  if (!program_available("gdal_translate")) GTEST_SKIP() << "gdal_translate not installed";
  // 5 x 4 cells of 2.5 at (100, 200); cell (i, j) holds 10 j + i + 0.25.
  NOLT_REAL_2D grid;
  grid.init_header_values(1, 5, 4, 2.5, 2.5, 100.0, 200.0, 0.0, 0.0);
  grid.allocate();
  for (int32_t j = 1; j <= 4; ++j)
    for (int32_t i = 1; i <= 5; ++i) grid.values(i, j) = static_cast<float>(10 * j + i) + 0.25f;
  grid.write_array_within_size("grid.asc");
  ASSERT_EQ(run_command("gdal_translate", {"-q", "-of", "XYZ", "grid.asc", "pts.xyz"}), 0);

  NOLT_REAL_2D back;
  const HEADER_NOLT_ARRAY h = back.header_from_xyz_file("pts.xyz");
  EXPECT_EQ(h.nbx, 5);
  EXPECT_EQ(h.nby, 4);
  // Coordinates come back through gdal's decimal texts.
  EXPECT_TRUE(test::close(h.dx, 2.5, 1e-9, 0.0));
  EXPECT_TRUE(test::close(h.dy, 2.5, 1e-9, 0.0));
  EXPECT_TRUE(test::close(h.origx, 100.0, 1e-9, 0.0));
  EXPECT_TRUE(test::close(h.origy, 200.0, 1e-9, 0.0));
  back.read_xyz_file_real_2d("pts.xyz");
  EXPECT_EQ(cells_of(back), cells_of(grid));
}

}  // namespace
}  // namespace nolt
