#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;
using test::read_file;

std::vector<float> file_floats(const std::string& name) {
  const std::string bytes = read_file(name);
  std::vector<float> v(bytes.size() / 4);
  std::memcpy(v.data(), bytes.data(), v.size() * 4);
  return v;
}

// Input grid on disk: nbx x nby cells of dx x dy, z(x, y) at the cell centres.
template <class Z>
void write_input(const std::string& name, int32_t nbx, int32_t nby, double dx, double dy, Z z) {
  NOLT_REAL_2D a;
  a.init_header_values(1, nbx, nby, dx, dy, 0.0, 0.0, 0.0, 0.0);
  a.allocate();
  for (int32_t j = 1; j <= nby; ++j)
    for (int32_t i = 1; i <= nbx; ++i) a.values(i, j) = z((i - 0.5) * dx, (j - 0.5) * dy);
  a.write_array_within_size(name);
}

// ---- slopes -----------------------------------------------------------------------------------

TEST(Slope, PlaneGivesItsGradientEverywhereIncludingTheBorders) {
  // z = 0.5 x - 2 y, with cells of 2 by 1 so that the two steps cannot be swapped unseen.
  write_input("plane.bin", 5, 4, 2.0, 1.0, [](double x, double y) { return 0.5 * x - 2.0 * y; });
  struct Case {
    int32_t option;
    float expected;
  };
  for (const Case c : {Case{1, 0.5f}, Case{2, 2.0f}, Case{3, std::sqrt(5.25f)}}) {
    SCOPED_TRACE(c.option);
    NOLT_REAL_2D a;
    a.compute_slope_real_2d("plane.bin", c.option, std::nullopt, "slope.bin");
    EXPECT_TRUE(
        test::all_close(file_floats("slope.bin"), std::vector<float>(20, c.expected), 1e-5, 1e-5));
    // The result has the input's header.
    NOLT_REAL_2D r;
    r.read_array("slope.bin");
    EXPECT_EQ(r.nbx, 5);
    EXPECT_EQ(r.dx, 2.0);
    EXPECT_EQ(r.dy, 1.0);
  }
}

TEST(Slope, NodataHoleIsLeftOutByItsNeighbours) {
  // One row z = x^2 at x = 0.5 .. 4.5: 0.25, 2.25, 6.25, 12.25, 20.25; cell 3 is nodata in the
  // second run.
  write_input("row.bin", 5, 1, 1.0, 1.0, [](double x, double) { return x * x; });
  NOLT_REAL_2D a;
  a.compute_slope_real_2d("row.bin", 1, std::nullopt, "full.bin");
  // Ends one-sided, interior central.
  EXPECT_TRUE(
      test::all_close(file_floats("full.bin"), std::vector<float>{2, 3, 5, 7, 8}, 1e-6, 1e-6));

  NOLT_REAL_2D hole;
  hole.init_header_values(1, 5, 1, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  hole.allocate();
  const float z[] = {0.25f, 2.25f, -999.0f, 12.25f, 20.25f};
  for (int32_t i = 1; i <= 5; ++i) hole.values(i, 1) = z[i - 1];
  hole.write_array_within_size("hole.bin");

  NOLT_REAL_2D b;
  b.compute_slope_real_2d("hole.bin", 1, -999.0f, "s1.bin");
  EXPECT_TRUE(
      test::all_close(file_floats("s1.bin"), std::vector<float>{2, 2, 0, 8, 8}, 1e-6, 1e-6));
  // The array keeps the values read and the selection made.
  EXPECT_EQ(b.values(3, 1), -999.0f);
  EXPECT_FALSE(mask_flag(b.mask(3, 1, 1)));
  EXPECT_TRUE(mask_flag(b.mask(2, 1, 1)));

  NOLT_REAL_2D c;
  c.compute_slope_real_2d("hole.bin", 3, -999.0f, "s3.bin");
  const std::vector<float> factor{std::sqrt(5.0f), std::sqrt(5.0f), 1.0f, std::sqrt(65.0f),
                                  std::sqrt(65.0f)};
  EXPECT_TRUE(test::all_close(file_floats("s3.bin"), factor, 1e-6, 1e-6));
}

TEST(Slope, NodataThatIsNoNumberIsLeftOutAsAnyOther) {
  // The row of the hole above with the hole stored as NaN and NaN given as the no-data value.
  NOLT_REAL_2D hole;
  hole.init_header_values(1, 5, 1, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  hole.allocate();
  const float z[] = {0.25f, 2.25f, std::nanf(""), 12.25f, 20.25f};
  for (int32_t i = 1; i <= 5; ++i) hole.values(i, 1) = z[i - 1];
  hole.write_array_within_size("nan_hole.bin");
  NOLT_REAL_2D b;
  b.compute_slope_real_2d("nan_hole.bin", 1, std::nanf(""), "nan_s1.bin");
  EXPECT_TRUE(
      test::all_close(file_floats("nan_s1.bin"), std::vector<float>{2, 2, 0, 8, 8}, 1e-6, 1e-6));
  EXPECT_FALSE(mask_flag(b.mask(3, 1, 1)));
  EXPECT_TRUE(mask_flag(b.mask(2, 1, 1)));
}

TEST(Slope, PlaneWithANodataHole) {
  // z = 0.5 x - 2 y on 5 x 4 cells of 2 by 1, cell (3, 2) nodata. On a plane the one-sided
  // differences beside the hole are exact, so every selected cell keeps the plane's gradient,
  // except cell (3, 1): its only y neighbour is the hole, and a border row takes no one-sided
  // difference inward past an unselected cell.
  NOLT_REAL_2D in;
  in.init_header_values(1, 5, 4, 2.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  in.allocate();
  for (int32_t j = 1; j <= 4; ++j)
    for (int32_t i = 1; i <= 5; ++i)
      in.values(i, j) = static_cast<float>(0.5 * (i - 0.5) * 2.0 - 2.0 * (j - 0.5));
  in.values(3, 2) = -999.0f;
  in.write_array_within_size("holed.bin");
  struct Case {
    int32_t option;
    float plane;       // every other cell
    float hole;        // cell (3, 2)
    float below_hole;  // cell (3, 1)
  };
  const Case cases[] = {
      {1, 0.5f, 0.0f, 0.5f}, {2, 2.0f, 0.0f, 0.0f}, {3, std::sqrt(5.25f), 1.0f, std::sqrt(1.25f)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    NOLT_REAL_2D a;
    a.compute_slope_real_2d("holed.bin", c.option, -999.0f, "holed_slope.bin");
    std::vector<float> expected(20, c.plane);
    expected[(2 - 1) * 5 + (3 - 1)] = c.hole;
    expected[(1 - 1) * 5 + (3 - 1)] = c.below_hole;
    EXPECT_TRUE(test::all_close(file_floats("holed_slope.bin"), expected, 1e-6, 1e-6));
  }
}

TEST(Slope, SingleColumnAndOptionsOutsideTheRange) {
  // nbx = 1: no x contribution. z = 3 y.
  write_input("col.bin", 1, 4, 1.0, 0.5, [](double, double y) { return 3.0 * y; });
  struct Case {
    int32_t option;
    float expected;
  };
  for (const Case c :
       {Case{1, 0.0f}, Case{2, 3.0f}, Case{3, std::sqrt(10.0f)}, Case{0, 0.0f}, Case{4, 0.0f}}) {
    SCOPED_TRACE(c.option);
    NOLT_REAL_2D a;
    a.compute_slope_real_2d("col.bin", c.option, std::nullopt, "s.bin");
    EXPECT_TRUE(
        test::all_close(file_floats("s.bin"), std::vector<float>(4, c.expected), 1e-6, 1e-6));
  }
}

TEST(Slope, WithoutOutputNameOnlyReadsAndSelects) {
  write_input("in.bin", 3, 2, 1.0, 1.0, [](double x, double) { return x; });
  const auto entries = std::distance(fs::directory_iterator("."), fs::directory_iterator());
  NOLT_REAL_2D a;
  a.compute_slope_real_2d("in.bin", 3);
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), entries);
  EXPECT_EQ(a.values(3, 2), 2.5f);
  ASSERT_TRUE(a.has_mask());
  for (const uint8_t f : a.mask) EXPECT_TRUE(mask_flag(f));
}

TEST(Slope, StorageKeptFromAnotherHeaderStops) {
  write_input("small.bin", 3, 2, 1.0, 1.0, [](double x, double) { return x; });
  write_input("large.bin", 4, 5, 1.0, 1.0, [](double x, double) { return x; });
  NOLT_REAL_2D a;
  a.read_array("small.bin");
  ConsoleCapture cap;
  EXPECT_THROW(a.compute_slope_real_2d("large.bin", 1, std::nullopt, "s.bin"), ProcessStop);
  EXPECT_EQ(cap.text(),
            " The values of large.bin do not hold its 4 x 5 cells: read it with reallocation\n");
  EXPECT_FALSE(fs::exists("s.bin"));
  // With reallocation the storage follows the header.
  a.compute_slope_real_2d("large.bin", 1, std::nullopt, "s.bin", nullptr, true);
  EXPECT_TRUE(test::all_close(file_floats("s.bin"), std::vector<float>(20, 1.0f), 1e-6, 1e-6));
}

// ---- partial writes ---------------------------------------------------------------------------

// A 6 x 4 array of unit cells with translation (1000, 2000), its data file prefilled with -1.
NOLT_REAL_2D prefilled_whole() {
  NOLT_REAL_2D whole;
  whole.init_header_values(1, 6, 4, 1.0, 1.0, 0.0, 0.0, 1000.0, 2000.0);
  whole.allocate();
  whole.values.fill(-1.0f);
  whole.write_array_within_size("whole.bin");
  return whole;
}

// A part of nbx x nby unit cells whose lower-left corner is at world (x, y); cell (p, q) holds
// 100 p + q.
NOLT_REAL_2D part_at(double x, double y, int32_t nbx, int32_t nby) {
  NOLT_REAL_2D part;
  part.init_header_values(1, nbx, nby, 1.0, 1.0, x, y, 0.0, 0.0);
  part.allocate();
  for (int32_t q = 1; q <= nby; ++q)
    for (int32_t p = 1; p <= nbx; ++p) part.values(p, q) = static_cast<float>(100 * p + q);
  return part;
}

TEST(PartialWrite, PartLandsOnTheCellsItCoversAndTheRestKeepsItsBytes) {
  NOLT_REAL_2D whole = prefilled_whole();
  // Corner on whole cell (3, 2).
  whole.write_part_real_2d(part_at(1002.0, 2001.0, 2, 3));
  std::vector<float> expected(24, -1.0f);
  auto at = [&](int i, int j) -> float& {
    return expected[static_cast<size_t>((j - 1) * 6 + i - 1)];
  };
  for (int q = 1; q <= 3; ++q)
    for (int p = 1; p <= 2; ++p) at(2 + p, 1 + q) = static_cast<float>(100 * p + q);
  EXPECT_EQ(file_floats("whole.bin"), expected);
  // The array in memory is untouched.
  EXPECT_EQ(whole.values(3, 2), -1.0f);
}

TEST(PartialWrite, CellsOutsideTheArrayAreNotWritten) {
  NOLT_REAL_2D whole = prefilled_whole();
  // A 3 x 3 part over whole cells (5..7, 3..5): only (5..6, 3..4) exist.
  whole.write_part_real_2d(part_at(1004.0, 2002.0, 3, 3));
  // A part sticking out to the west and south: its cell (2, 2) is whole cell (1, 1).
  whole.write_part_real_2d(part_at(999.0, 1999.0, 2, 2));
  std::vector<float> expected(24, -1.0f);
  auto at = [&](int i, int j) -> float& {
    return expected[static_cast<size_t>((j - 1) * 6 + i - 1)];
  };
  at(5, 3) = 101;
  at(6, 3) = 201;
  at(5, 4) = 102;
  at(6, 4) = 202;
  at(1, 1) = 202;
  EXPECT_EQ(fs::file_size("whole.bin"), 96u);
  EXPECT_EQ(file_floats("whole.bin"), expected);
}

TEST(PartialWrite, PartWithoutValuesWritesNothing) {
  NOLT_REAL_2D whole = prefilled_whole();
  NOLT_REAL_2D part;
  part.init_header_values(1, 2, 2, 1.0, 1.0, 1001.0, 2001.0, 0.0, 0.0);
  whole.write_part_real_2d(part);
  EXPECT_EQ(file_floats("whole.bin"), std::vector<float>(24, -1.0f));
}

TEST(PartialWrite, MissingDataFileIsCreated) {
  NOLT_REAL_2D whole;
  whole.init_header_values(1, 4, 3, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  whole.file_name = "new.bin";
  // Part over cells (2..3, 2): bytes up to the end of cell (3, 2).
  whole.write_part_real_2d(part_at(1.0, 1.0, 2, 1));
  const std::vector<float> v = file_floats("new.bin");
  ASSERT_EQ(v.size(), 7u);
  EXPECT_EQ(v[0], 0.0f);  // the hole before the first write reads as zeros
  EXPECT_EQ(v[5], 101.0f);
  EXPECT_EQ(v[6], 201.0f);
}

TEST(PartialWrite, ManyRowsFromSeveralThreads) {
  // Enough rows for every thread to take several; each row must land exactly once.
  NOLT_REAL_2D whole;
  whole.init_header_values(1, 50, 400, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  whole.allocate();
  whole.write_array_within_size("big.bin");
  NOLT_REAL_2D part = part_at(0.0, 0.0, 50, 400);
  whole.write_part_real_2d(part);
  EXPECT_EQ(file_floats("big.bin"), std::vector<float>(part.values.begin(), part.values.end()));
}

TEST(ArrayParts, FilesOfAnotherLayoutAreRefusedWithEveryByteKept) {
  // The file's own header must describe 32-bit reals on the array's cells.
  struct Case {
    const char* what;
    std::function<void()> make;  // writes the file under the name of the array below
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {"own header of 64-bit reals",
       [] {
         NOLT_DOUBLE_2D d;
         d.init_header_values(2, 6, 4, 1.0, 1.0, 0.0, 0.0, 1000.0, 2000.0);
         d.allocate();
         d.write_array_within_size("d.bin");
       },
       "d.bin",
       " The header file d.bin.txt gives TypeEnregistrement = 2: a part of 32-bit reals is not "
       "written into its data file, nothing is written\n"},
      {"EHdr header of other counts",
       [] {
         NOLT_REAL_2D f;
         f.init_header_values(1, 5, 4, 1.0, 1.0, 1000.0, 2000.0, 0.0, 0.0);
         f.allocate();
         f.write_array_within_size("f.flt");
       },
       "f.flt",
       " The header file f.hdr gives 5 x 4 cells, not the 6 x 4 of the array: nothing is "
       "written\n"},
      {"ESRI ASCII grid of other counts",
       [] {
         NOLT_REAL_2D g;
         g.init_header_values(1, 6, 3, 1.0, 1.0, 1000.0, 2000.0, 0.0, 0.0);
         g.allocate();
         g.write_array_within_size("g.asc");
       },
       "g.asc",
       " The file g.asc holds 6 x 3 cells, not the 6 x 4 of the array: nothing is written\n"},
      {"EHdr header named as a text export",
       [] {
         NOLT_REAL_2D f;
         f.init_header_values(1, 6, 4, 1.0, 1.0, 1000.0, 2000.0, 0.0, 0.0);
         f.allocate();
         f.write_array_within_size("h.flt");
       },
       "h.hdr",
       " The file h.hdr is the header of h.flt: a part is not written into it as a text export, "
       "nothing is written\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    const std::string before = test::read_file(c.name);
    NOLT_REAL_2D whole;
    whole.init_header_values(1, 6, 4, 1.0, 1.0, 0.0, 0.0, 1000.0, 2000.0);
    whole.file_name = c.name;
    ConsoleCapture cap;
    EXPECT_THROW(whole.write_part_real_2d(part_at(1002.0, 2001.0, 2, 2)), ProcessStop);
    EXPECT_EQ(cap.text(), c.message);
    EXPECT_EQ(test::read_file(c.name), before);
  }
}

TEST(ArrayParts, TheTextExportIsRewrittenWithThePart) {
  NOLT_REAL_2D whole;
  whole.init_header_values(1, 3, 2, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  whole.allocate();
  whole.values.fill(-1.0f);
  whole.nullvalue = -9999.0f;
  whole.values(3, 2) = -9999.0f;
  whole.write_array_within_size("t.hdr");
  whole.write_part_real_2d(part_at(1.0, 0.0, 2, 1));
  // The header lines stay; the value rows, north first, hold the part on the south row.
  const std::string text = read_file("t.hdr");
  EXPECT_TRUE(text.ends_with("byteorder lsbfirst\n"
                             "   -1.0000\t   -1.0000\t-9999\t\n"
                             "   -1.0000\t  101.0000\t  201.0000\t\n"))
      << text;
}

TEST(ArrayParts, AMissingTextFormFileStartsAsNoData) {
  NOLT_REAL_2D whole;
  whole.init_header_values(1, 3, 2, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  whole.nullvalue = -9999.0f;
  whole.file_name = "new.asc";
  whole.write_part_real_2d(part_at(1.0, 1.0, 2, 1));
  NOLT_REAL_2D b;
  b.read_array("new.asc");
  EXPECT_EQ(b.nullvalue, -9999.0f);
  EXPECT_EQ(std::vector<float>(b.values.begin(), b.values.end()),
            (std::vector<float>{-9999, -9999, -9999, -9999, 101, 201}));
}

TEST(ArrayParts, RefuseOtherCellSizes) {
  // A part is written cell for cell: parts whose cells are not the file's stop before the file
  // is opened, and the file keeps every byte.
  struct Case {
    const char* what;
    double dx, dy, x, y;
  };
  const Case refused[] = {
      {"half-size cells", 0.5, 0.5, 1002.0, 2001.0},
      {"double-size cells", 2.0, 2.0, 1002.0, 2001.0},
      {"other height only", 1.0, 0.5, 1002.0, 2001.0},
      {"shifted by half a cell in x", 1.0, 1.0, 1002.5, 2001.0},
      {"shifted by a tenth of a cell in y", 1.0, 1.0, 1002.0, 2001.1},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    NOLT_REAL_2D whole = prefilled_whole();
    NOLT_REAL_2D part = part_at(c.x, c.y, 2, 2);
    part.dx = c.dx;
    part.dy = c.dy;
    ConsoleCapture cap;
    EXPECT_THROW(whole.write_part_real_2d(part), ProcessStop);
    EXPECT_NE(cap.text().find("does not lie on the cells of whole.bin"), std::string::npos)
        << cap.text();
    EXPECT_EQ(file_floats("whole.bin"), std::vector<float>(24, -1.0f));
  }
  {
    SCOPED_TRACE("the message gives both grids");
    NOLT_REAL_2D whole = prefilled_whole();
    NOLT_REAL_2D part = part_at(1002.0, 2001.0, 2, 2);
    part.dx = part.dy = 0.5;
    ConsoleCapture cap;
    EXPECT_THROW(whole.write_part_real_2d(part), ProcessStop);
    EXPECT_EQ(cap.text(),
              " The part of cells 0.5 x 0.5 from (1002, 2001) does not lie on the cells of "
              "whole.bin (1 x 1 from (1000, 2000)): nothing is written\n");
  }
  {
    SCOPED_TRACE("same cells, origin in the part's own frame");
    NOLT_REAL_2D whole = prefilled_whole();
    NOLT_REAL_2D part = part_at(2.0, 1.0, 1, 1);
    part.translx = 1000.0;
    part.transly = 2000.0;
    whole.write_part_real_2d(part);
    std::vector<float> expected(24, -1.0f);
    expected[1 * 6 + 2] = 101.0f;  // cell (3, 2)
    EXPECT_EQ(file_floats("whole.bin"), expected);
  }
}

}  // namespace
}  // namespace nolt
