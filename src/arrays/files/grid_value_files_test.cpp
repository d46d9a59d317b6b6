#include "arrays/files/grid_value_files.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::read_file;
using test::write_file;

Array2<float> grid_3x2() {
  // (i, j) -> 10 j + i, so every value tells its cell.
  Array2<float> v(3, 2);
  for (int j = 1; j <= 2; ++j)
    for (int i = 1; i <= 3; ++i) v(i, j) = static_cast<float>(10 * j + i);
  return v;
}

TEST(EsriAsciiFile, WritesHeaderAndRowsNorthFirst) {
  Array2<float> v = grid_3x2();
  v(1, 1) = -2.5f;
  write_esri_ascii_file("g.asc", v, {100.0, 50.0, 2.0, 2.0});
  const std::string expected =
      "ncols           3\n"
      "nrows           2\n"
      "xllcorner  100.0000\n"
      "yllcorner   50.0000\n"
      "cellsize    2.0000\n"
      "nodata_value        -999\n"
      "   21.0000\t   22.0000\t   23.0000\t\n"
      "   -2.5000\t   12.0000\t   13.0000\t\n";
  EXPECT_EQ(read_file("g.asc"), expected);
}

TEST(EsriAsciiFile, WideValuesAreWrittenInFullAndStaySeparated) {
  Array2<float> v(1, 1);
  v(1, 1) = 1234567.0f;
  write_esri_ascii_file("w.asc", v, {123456789.0, -5.0, 0.5, 0.5});
  const std::string expected =
      "ncols           1\n"
      "nrows           1\n"
      "xllcorner 123456789.0000\n"
      "yllcorner   -5.0000\n"
      "cellsize    0.5000\n"
      "nodata_value        -999\n"
      "1234567.0000\t\n";
  EXPECT_EQ(read_file("w.asc"), expected);
}

TEST(EsriAsciiFile, HeaderAndValuesReadBack) {
  write_esri_ascii_file("r.asc", grid_3x2(), {100.0, 50.0, 2.0, 2.0});
  const FOREIGN_GRID_HEADER h = read_esri_ascii_header("r.asc");
  EXPECT_EQ(h.nbx, 3);
  EXPECT_EQ(h.nby, 2);
  EXPECT_EQ(h.origx, 100.0);
  EXPECT_EQ(h.origy, 50.0);
  EXPECT_EQ(h.dx, 2.0);
  EXPECT_EQ(h.dy, 2.0);
  EXPECT_EQ(h.header_lines, 6);
  EXPECT_EQ(h.nodata, -999.0);
  Array2<float> back(3, 2);
  read_text_value_rows("r.asc", 6, back);
  EXPECT_TRUE(test::all_close(back.span(), grid_3x2().span(), 0.0, 0.0));
}

TEST(TextValueRows, RowsContinueOverLinesAndTheirTailIsSkipped) {
  // Row j = 2 is spread over two lines; row j = 1 has extra text after its last value; commas,
  // tabs and CRLF endings are separators like blanks.
  write_file("rows.txt", "21 22\r\n 23 \r\n11,\t12 13 99 junk\r\n");
  Array2<float> v(3, 2);
  read_text_value_rows("rows.txt", 0, v);
  EXPECT_TRUE(test::all_close(v.span(), grid_3x2().span(), 0.0, 0.0));
}

TEST(TextValueRows, ShortFileStops) {
  write_file("short.txt", "1 2 3\n");
  Array2<float> v(3, 2);
  ConsoleCapture cap;
  EXPECT_THROW(read_text_value_rows("short.txt", 0, v), ProcessStop);
  EXPECT_EQ(cap.text(), " End of file while reading short.txt\n");
}

TEST(HdrTextFile, WritesNineLinesThenRows) {
  write_hdr_text_file("g.hdr", grid_3x2(), {100.0, 50.0, 2.0, 2.0});
  const std::string expected =
      "ncols           3\n"
      "nrows           2\n"
      "xllcorner      100.00000\n"
      "yllcorner       50.00000\n"
      "cellsize        2.00000\n"
      "nodata_value        -999\n"
      "nbits          32\n"
      "pixeltype float\n"
      "byteorder lsbfirst\n"
      "   21.0000\t   22.0000\t   23.0000\t\n"
      "   11.0000\t   12.0000\t   13.0000\t\n";
  EXPECT_EQ(read_file("g.hdr"), expected);
}

struct EhdrCase {
  const char* what;
  const char* text;
  int32_t nbx;
  int32_t nby;
  double cell;  // dx, and dy unless `other_dy` gives it
  double origx;
  double origy;
  bool warns;
  double other_dy = 0.0;
};

TEST(EhdrHeader, KeywordAndFixedOrderForms) {
  const EhdrCase cases[] = {
      {"upper-left centre moved to the lower-left corner",
       "BYTEORDER I\nLAYOUT BIL\nNROWS 10\nNCOLS 4\nNBANDS 1\nNBITS 32\nXDIM 2\n"
       "ULXMAP 100\nULYMAP 1000\nNODATA -9999\n",
       4, 10, 2.0, 99.0, 981.0, false},
      {"XDIM and YDIM give the two sizes", "BYTEORDER I\nNROWS 3\nNCOLS 2\nXDIM 2\nYDIM 5\n", 2, 3,
       2.0, 0.0, 0.0, false, 5.0},
      {"upper-left centre of cells that are not square",
       "BYTEORDER I\nNROWS 10\nNCOLS 4\nXDIM 2\nYDIM 4\nULXMAP 100\nULYMAP 1000\n", 4, 10, 2.0,
       99.0, 962.0, false, 4.0},
      {"fixed-order form with xdim and ydim",
       "ncols 4\nnrows 3\nxllcorner 10.5\nyllcorner -2\nxdim 0.25\nydim 0.5\nnodata_value -9999\n"
       "byteorder LSBFIRST\n",
       4, 3, 0.25, 10.5, -2.0, false, 0.5},
      {"corners kept without ULYMAP",
       "BYTEORDER I\nNROWS 3\nNCOLS 2\nXDIM 1\nXLLCORNER 100\nYLLCORNER 50\nFOO 7\n", 2, 3, 1.0,
       100.0, 50.0, false},
      {"big-endian byte order", "BYTEORDER M\nNROWS 3\nNCOLS 2\nXDIM 1\n", 2, 3, 1.0, 0.0, 0.0,
       true},
      {"fixed-order form with its byte-order word",
       "ncols 4\nnrows 3\nxllcorner 10.5\nyllcorner -2\ncellsize 0.25\nnodata_value -999\n"
       "byteorder LSBFIRST\n",
       4, 3, 0.25, 10.5, -2.0, false},
      {"fixed-order form without byte-order word",
       "ncols 4\nnrows 3\nxllcorner 10.5\nyllcorner -2\ncellsize 0.25\nnodata_value -999\n", 4, 3,
       0.25, 10.5, -2.0, true},
      {"BYTEORDER I not on the first line",
       "NCOLS 2\nNROWS 3\nXLLCORNER 0\nYLLCORNER 0\nCELLSIZE 1\nBYTEORDER I\nNODATA 0\n", 2, 3, 1.0,
       0.0, 0.0, true},
  };
  for (const EhdrCase& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("h.hdr", c.text);
    ConsoleCapture cap;
    const FOREIGN_GRID_HEADER h = read_ehdr_header("h.hdr");
    EXPECT_EQ(h.nbx, c.nbx);
    EXPECT_EQ(h.nby, c.nby);
    EXPECT_EQ(h.dx, c.cell);
    EXPECT_EQ(h.dy, c.other_dy != 0.0 ? c.other_dy : c.cell);
    EXPECT_EQ(h.origx, c.origx);
    EXPECT_EQ(h.origy, c.origy);
    EXPECT_EQ(cap.text(),
              c.warns ? " Attention -- format de fichier flt en BigEndian?? -- vérifier !\n" : "");
  }
}

// The older layout is read by its keys: a line that its place would misread (the no-data line
// left out or moved after the byte order) gives what its key says, and what cannot be read
// right stops naming the header and the key.
TEST(EhdrHeader, OlderLayoutByKeysOrStopNamingTheKey) {
  const std::string corner = "ncols 4\nnrows 3\nxllcorner 10\nyllcorner 20\n";
  struct Read {
    const char* what;
    std::string text;
    std::optional<double> nodata;
    double origx, origy;
  };
  const Read reads[] = {
      {"no-data line left out", corner + "cellsize 2\nbyteorder LSBFIRST\n", std::nullopt, 10, 20},
      {"no-data after the byte order", corner + "cellsize 2\nbyteorder LSBFIRST\nnodata_value -1\n",
       -1.0, 10, 20},
      {"centres",
       "ncols 4\nnrows 3\nxllcenter 11\nyllcenter 21\ncellsize 2\nNODATA 0\n"
       "BYTEORDER LSBFIRST\n",
       0.0, 10, 20},
      {"the text export, whose value rows follow",
       corner + "cellsize 2\nnodata_value -1\nnbits 32\npixeltype float\nbyteorder lsbfirst\n"
                "1.0000\t2.0000\t\n",
       -1.0, 10, 20},
      {"tabs, CRLF and no last line feed",
       "ncols\t4\r\nnrows\t3\r\nxllcorner\t10\r\nyllcorner\t20\r\ncellsize\t2\r\n"
       "nodata_value\t-5\r\nbyteorder\tLSBFIRST",
       -5.0, 10, 20},
  };
  for (const Read& c : reads) {
    SCOPED_TRACE(c.what);
    write_file("h.hdr", c.text);
    ConsoleCapture cap;
    const FOREIGN_GRID_HEADER h = read_ehdr_header("h.hdr");
    EXPECT_EQ(h.nbx, 4);
    EXPECT_EQ(h.nby, 3);
    EXPECT_EQ(h.dx, 2.0);
    EXPECT_EQ(h.dy, 2.0);
    EXPECT_EQ(h.origx, c.origx);
    EXPECT_EQ(h.origy, c.origy);
    EXPECT_EQ(h.nodata, c.nodata);
    EXPECT_EQ(cap.text(), "");
  }
  struct Stop {
    std::string text;
    const char* message;
  };
  const Stop stops[] = {
      {corner + "cellsize 2\nnodata_value -1\nnodata -2\nbyteorder LSBFIRST\n",
       "The header h.hdr gives NODATA twice : nodata -2"},
      {corner + "cellsize 2\nnrows 5\n", "The header h.hdr gives NROWS twice : nrows 5"},
      {corner + "cellsize 2\nnodata_value -1\ncolumns 4\n",
       "The header h.hdr gives the key COLUMNS, which its layout (ncols, nrows, xllcorner, "
       "yllcorner, cellsize, nodata_value, byteorder) does not hold : columns 4"},
      {"nrows 3\nxllcorner 10\nyllcorner 20\ncellsize 2\n", "The header h.hdr gives no ncols line"},
      {"ncols 4\nnrows 3\nyllcorner 20\ncellsize 2\n", "The header h.hdr gives no xllcorner line"},
      {corner + "nodata_value -1\n", "The header h.hdr gives no cellsize line"},
      {corner + "xdim 2\n", "The header h.hdr gives no ydim line"},
      {corner + "cellsize 2\nydim 3\n", "The header h.hdr gives cellsize beside xdim or ydim"},
      {corner + "cellsize 2\nnodata_value none\n", "Bad header value in h.hdr : nodata_value none"},
      {corner + "cellsize 2\nnbits 16\n",
       "The header h.hdr gives NBITS 16: only one band of 32-bit reals"},
      // The keyword layout without its counts read as a grid of no cells.
      {"BYTEORDER I\nNCOLS 3\nXDIM 10\n", "The header h.hdr gives no NROWS line"},
      {"BYTEORDER I\nNROWS 3\nXDIM 10\n", "The header h.hdr gives no NCOLS line"},
  };
  for (const Stop& c : stops) {
    SCOPED_TRACE(c.text);
    write_file("h.hdr", c.text);
    ConsoleCapture cap;
    EXPECT_THROW(read_ehdr_header("h.hdr"), ProcessStop);
    EXPECT_NE(cap.text().find(c.message), std::string::npos) << cap.text();
  }
}

// A keyword count is the whole number it writes, read as the own text header reads its counts:
// with a point it is still that number, but a fraction, an exponent, a sign inside it, a
// number past 32 bits or a word stops naming the header, the key and the value, and is never
// cut to its whole part.
TEST(EhdrHeader, KeywordCountsAreWholeNumbersOrStop) {
  struct Count {
    const char* rows;
    int32_t nby;
  };
  const Count counts[] = {{"20", 20}, {"20.0", 20}, {"20.", 20}, {"+20", 20}, {"007", 7}};
  for (const Count& c : counts) {
    SCOPED_TRACE(c.rows);
    write_file("k.hdr", std::string("BYTEORDER I\nNROWS ") + c.rows + "\nNCOLS 3\nXDIM 1\n");
    EXPECT_EQ(read_ehdr_header("k.hdr").nby, c.nby);
  }
  struct Bad {
    const char* line;
    const char* message;
  };
  const Bad bads[] = {
      {"NROWS 20.5", "The header k.hdr gives NROWS = \"20.5\": it must be a whole number"},
      {"NROWS 2-1", "The header k.hdr gives NROWS = \"2-1\": it must be a whole number"},
      {"NROWS 2e1", "The header k.hdr gives NROWS = \"2e1\": no integer can be read from it"},
      {"NROWS 2+1", "The header k.hdr gives NROWS = \"2+1\": no integer can be read from it"},
      {"NROWS 20.0e1", "The header k.hdr gives NROWS = \"20.0e1\": no integer can be read from it"},
      {"NCOLS 2147483648",
       "The header k.hdr gives NCOLS = \"2147483648\": no integer can be read from it"},
      {"NCOLS -2147483649",
       "The header k.hdr gives NCOLS = \"-2147483649\": no integer can be read from it"},
      {"NCOLS inf", "The header k.hdr gives NCOLS = \"inf\": no integer can be read from it"},
      {"NCOLS many", "The header k.hdr gives NCOLS = \"many\": no integer can be read from it"},
  };
  for (const Bad& c : bads) {
    SCOPED_TRACE(c.line);
    write_file("k.hdr", std::string("BYTEORDER I\nNROWS 2\nNCOLS 3\nXDIM 1\n") + c.line + "\n");
    ConsoleCapture cap;
    EXPECT_THROW(read_ehdr_header("k.hdr"), ProcessStop);
    EXPECT_EQ(cap.text(), std::string(" ") + c.message + "\n");
  }
}

TEST(FltValues, RowsAreWrittenNorthFirst) {
  write_flt_values("g.flt", grid_3x2());
  const std::string bytes = read_file("g.flt");
  ASSERT_EQ(bytes.size(), 24u);
  std::vector<float> v(6);
  std::memcpy(v.data(), bytes.data(), 24);
  EXPECT_EQ(v, (std::vector<float>{21, 22, 23, 11, 12, 13}));
}

TEST(RawValues, OneTransferEachWayAndShortFileStops) {
  const std::vector<int32_t> a{1, -2, 3, 2147483647};
  write_raw_values("a.bin", a.data(), a.size() * 4);
  std::vector<int32_t> b(4);
  read_raw_values("a.bin", b.data(), b.size() * 4);
  EXPECT_EQ(a, b);
  std::vector<int32_t> c(5);
  ConsoleCapture cap;
  EXPECT_THROW(read_raw_values("a.bin", c.data(), c.size() * 4), ProcessStop);
  EXPECT_EQ(cap.text(), " End of file while reading a.bin\n");
  cap.clear();
  EXPECT_THROW(read_raw_values("missing.bin", c.data(), 4), ProcessStop);
  EXPECT_EQ(cap.text(), " Error opening file: missing.bin\n");
}

TEST(ProjectionFile, ThirteenFixedLines) {
  write_lambert_prj_file("x.prj");
  EXPECT_EQ(read_file("x.prj"),
            "Projection    LAMBERT\n"
            "Spheroid      INT1909\n"
            "Units         METERS\n"
            "Zunits        NO\n"
            "Xshift        0.0\n"
            "Yshift        0.0\n"
            "Parameters\n"
            "  49 50  0.00204 /* 1st standard parallel\n"
            "  51 10  0.0024 /* 2nd standard parallel\n"
            "   4 22  2.952 /* central meridian\n"
            "  90  0  0.0 /* latitude of projection's origin\n"
            "150000.01256 /* false easting (meters)\n"
            "5400088.4378 /* false northing (meters)\n");
}

TEST(CommandFileArgument, RelativeNamesBecomeDotSlashNames) {
  struct Case {
    const char* name;
    const char* argument;
  };
  const Case cases[] = {
      {"x.tif", "./x.tif"},
      {"-of.tif", "./-of.tif"},
      {"it's \"q\".tif  ", "./it's \"q\".tif"},
      {"dir\\x.tif", "./dir/x.tif"},  // as our own readers open it
      {"./x.tif", "./x.tif"},
      {"/data/x.tif", "/data/x.tif"},
  };
  for (const Case& c : cases) EXPECT_EQ(command_file_argument(c.name), c.argument) << c.name;
}

TEST(Fields, WidenInsteadOfAsterisks) {
  EXPECT_EQ(fixed_or_full(1.0, 17, 10), "     1.0000000000");
  EXPECT_EQ(fixed_or_full(-1234567.5, 10, 4), "-1234567.5000");
  EXPECT_EQ(integer_or_full(250, 6), "   250");
  EXPECT_EQ(integer_or_full(1234567, 6), "1234567");
}

}  // namespace
}  // namespace nolt
