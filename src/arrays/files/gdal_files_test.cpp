// Our foreign files checked with the real GDAL readers, and files that gdal_translate made from
// our data read back.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cmath>
#include <array>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "arrays/files/pixmap.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/process/run_command.hpp"
#include "test_support.hpp"

extern char** environ;

namespace nolt {
namespace {

namespace fs = std::filesystem;

// Standard output of a program run with an argument vector (no shell).
std::string output_of(const std::string& program, const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  if (started == 0) {
    char buf[4096];
    ssize_t n = 0;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    int status = 0;
    waitpid(pid, &status, 0);
  }
  close(fds[0]);
  return out;
}

// The line of gdalinfo's report that begins with `key`.
std::string info_line(const std::string& info, const std::string& key) {
  std::istringstream in(info);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return line;
  }
  return "(no line " + key + ")";
}

double value_at(const std::string& file, int column, int line) {
  const std::string v = output_of("gdallocationinfo",
                                  {"-valonly", file, std::to_string(column), std::to_string(line)});
  return v.empty() ? -1e30 : std::stod(v);
}

// 4 x 3 cells of 2.5 at (100, 200) (translation (1000, 2000)); cell (i, j) holds 10 j + i + 0.25.
NOLT_REAL_2D sample_grid() {
  NOLT_REAL_2D a;
  a.init_header_values(1, 4, 3, 2.5, 2.5, 100.0, 200.0, 1000.0, 2000.0);
  a.allocate();
  for (int32_t j = 1; j <= 3; ++j)
    for (int32_t i = 1; i <= 4; ++i) a.values(i, j) = static_cast<float>(10 * j + i) + 0.25f;
  return a;
}

class GdalFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!program_available("gdal_translate") || !program_available("gdalinfo")) {
      GTEST_SKIP() << "GDAL programs not installed";
    }
  }
};

TEST_F(GdalFiles, GdalinfoReadsOurAsciiAndEhdrFiles) {
  NOLT_REAL_2D a = sample_grid();
  struct Case {
    const char* name;
    const char* driver;
    double origin_x;  // upper-left corner as GDAL reports it
    double origin_y;
  };
  // ESRI ASCII holds the local origin; the EHdr header written with the translation holds
  // world corners.
  const Case cases[] = {{"g.asc", "Driver: AAIGrid/", 100.0, 207.5},
                        {"g.flt", "Driver: EHdr/", 1100.0, 2207.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    a.write_array_within_size(c.name, std::nullopt, std::nullopt, std::nullopt, true);
    const std::string info = output_of("gdalinfo", {c.name});
    EXPECT_EQ(info_line(info, "Driver:").rfind(c.driver, 0), 0u) << info;
    EXPECT_EQ(info_line(info, "Size is"), "Size is 4, 3");
    std::ostringstream origin;
    origin.precision(15);
    origin << std::fixed << "Origin = (" << c.origin_x << "," << c.origin_y << ")";
    EXPECT_EQ(info_line(info, "Origin ="), origin.str());
    EXPECT_EQ(info_line(info, "Pixel Size ="),
              "Pixel Size = (2.500000000000000,-2.500000000000000)");
    // gdallocationinfo counts pixels from the upper-left corner, from 0: line 0 is row j = 3.
    EXPECT_TRUE(test::close(value_at(c.name, 0, 0), 31.25, 0.0, 0.0));
    EXPECT_TRUE(test::close(value_at(c.name, 3, 0), 34.25, 0.0, 0.0));
    EXPECT_TRUE(test::close(value_at(c.name, 1, 2), 12.25, 0.0, 0.0));
  }
}

TEST_F(GdalFiles, FilesMadeByGdalTranslateFromOurDataReadBack) {
  NOLT_REAL_2D a = sample_grid();
  a.write_array_within_size("ours.flt");
  struct Case {
    const char* name;
    std::vector<std::string> options;
  };
  // Distinct stems: each case reads only the file it made.
  const Case cases[] = {{"from_a.asc", {"-of", "AAIGrid"}},
                        {"from_b.flt", {"-of", "EHdr"}},
                        {"from_c.tif", {"-of", "GTiff"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.options;
    args.push_back("ours.flt");
    args.push_back(c.name);
    ASSERT_EQ(run_command("gdal_translate", args), 0);
    NOLT_REAL_2D b;
    b.read_array(c.name);
    EXPECT_EQ(b.nbx, 4);
    EXPECT_EQ(b.nby, 3);
    EXPECT_TRUE(test::close(b.origx, 100.0, 1e-9, 0.0));
    EXPECT_TRUE(test::close(b.origy, 200.0, 1e-9, 0.0));
    EXPECT_TRUE(test::close(b.dx, 2.5, 1e-12, 0.0));
    EXPECT_TRUE(test::all_close(b.values.span(), a.values.span(), 0.0, 0.0));
  }
  // The GeoTIFF was read through its converted EHdr pair, which stays on disk.
  EXPECT_TRUE(fs::exists("from_c.tif_tmp.flt"));
}

// Reads the grid `name` and checks it where GDAL places its cells: the origin and cell sizes
// of gdalinfo, the no-data value it reads, and every cell's value at the centre that
// gdal_translate's XYZ listing gives it.
void expect_cells_where_gdal_places_them(const std::string& name, int32_t cells_expected) {
  NOLT_REAL_2D b;
  {
    ConsoleCapture quiet;
    b.read_array(name);
  }
  const nlohmann::json info = nlohmann::json::parse(output_of("gdalinfo", {"-json", name}));
  const auto& g = info["geoTransform"];
  const double dx = g[1].get<double>(), dy = -g[5].get<double>();
  ASSERT_EQ(b.nbx, info["size"][0].get<int>());
  ASSERT_EQ(b.nby, info["size"][1].get<int>());
  EXPECT_EQ(b.dx, dx);
  EXPECT_EQ(b.dy, dy);
  EXPECT_EQ(b.origx, g[0].get<double>());
  EXPECT_EQ(b.origy, g[3].get<double>() - b.nby * dy);
  const auto& band = info["bands"][0];
  if (band.contains("noDataValue")) {
    EXPECT_EQ(b.nullvalue, band["noDataValue"].get<float>());
  }
  std::istringstream xyz(output_of("gdal_translate", {"-q", "-of", "XYZ", name, "/vsistdout/"}));
  int32_t cells = 0;
  for (double x = 0, y = 0, v = 0; xyz >> x >> y >> v; ++cells) {
    const auto i = static_cast<int32_t>(std::floor((x - b.origx) / b.dx)) + 1;
    const auto j = static_cast<int32_t>(std::floor((y - b.origy) / b.dy)) + 1;
    ASSERT_TRUE(i >= 1 && i <= b.nbx && j >= 1 && j <= b.nby) << x << " " << y;
    EXPECT_EQ(b.values(i, j), static_cast<float>(v)) << x << " " << y;
  }
  EXPECT_EQ(cells, cells_expected);
}

// ESRI ASCII grids as GDAL and other tools write them: gdal_translate leaves out the no-data
// line of a grid without one, other tools give the centre of the south-west cell (xllcenter,
// yllcenter), write the keys in capitals or give two cell sizes. Each is read where GDAL places
// its cells.
TEST_F(GdalFiles, AsciiGridsOfGdalAndOtherToolsReadWhereGdalPlacesTheirCells) {
  struct Case {
    const char* what;
    std::string text;                    // the file, or the source of gdal_translate
    std::vector<std::string> translate;  // gdal_translate's options; none: the file as it is
  };
  const std::string rows = "1 2 3\n4 5 6\n";
  const std::string corner = "ncols 3\nnrows 2\nxllcorner 100\nyllcorner 200\ncellsize 10\n";
  const std::vector<Case> cases = {
      {"gdal_translate without no-data", corner + rows, {"-of", "AAIGrid"}},
      {"gdal_translate of 16-bit integers with no-data",
       corner + rows,
       {"-of", "AAIGrid", "-ot", "Int16", "-a_nodata", "5"}},
      {"gdal_translate of reals with no-data",
       corner + "nodata_value -9999\n1.5 -9999 3\n4 5 6\n",
       {"-of", "AAIGrid", "-ot", "Float32"}},
      {"centre of the south-west cell",
       "ncols 3\nnrows 2\nxllcenter 105\nyllcenter 205\n"
       "cellsize 10\nnodata_value -1\n" +
           rows,
       {}},
      {"centre without no-data",
       "NCOLS 3\nNROWS 2\nXLLCENTER 105.5\nYLLCENTER 205\nCELLSIZE 10\n" + rows,
       {}},
      {"capitals and a no-data cell",
       "NCOLS 3\nNROWS 2\nXLLCORNER 100\nYLLCORNER 200\n"
       "CELLSIZE 10\nNODATA_VALUE -9999\n1 -9999 3\n4 5 6\n",
       {}},
      {"two cell sizes",
       "ncols 3\nnrows 2\nxllcorner 100\nyllcorner 200\ndx 10\ndy 5\n"
       "nodata_value -9999\n" +
           rows,
       {}},
      {"two cell sizes without no-data",
       "ncols 3\nnrows 2\nxllcorner 100\nyllcorner 200\n"
       "dx 10\ndy 5\n" +
           rows,
       {}},
      {"rows before columns and y before x",
       "nrows 2\nncols 3\nyllcorner 200\nxllcorner 100\ncellsize 10\nnodata_value -9999\n" +
           rows,
       {}},
      {"CRLF ends, trailing blanks, a real no-data and no line feed at the end",
       "ncols 3 \r\nnrows 2\r\nxllcorner 100.0 \r\nyllcorner 200\r\ncellsize 10\r\n"
       "NODATA_value -9999.5\r\n1 -9999.5 3  \r\n4 5 6",
       {}},
  };
  int32_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string stem = "g" + std::to_string(++n);
    std::string name = stem + ".asc";
    test::write_file(name, c.text);
    if (!c.translate.empty()) {
      test::write_file(stem + "_source.asc", c.text);
      std::vector<std::string> args = {"-q"};
      args.insert(args.end(), c.translate.begin(), c.translate.end());
      args.push_back(stem + "_source.asc");
      args.push_back(name);
      ASSERT_EQ(run_command("gdal_translate", args), 0);
    }
    expect_cells_where_gdal_places_them(name, 6);
  }
}

// EHdr pairs of gdal_translate: 32-bit reals read where GDAL places their cells (ULXMAP and
// ULYMAP give the centre of the north-west cell); integers, bytes and further bands, which no
// read as one band of 4-byte reals gives right, stop naming the header, the key and its value.
// GeoTIFFs of integers are converted to reals and read; one of three bands stops.
TEST_F(GdalFiles, EhdrPairsOfGdalReadOrStopOnValuesOtherThanReals) {
  test::write_file("source.asc",
                   "ncols 3\nnrows 2\nxllcorner 100\nyllcorner 200\ncellsize 10\n"
                   "nodata_value -9999\n1.5 -9999 3\n4 5 6\n");
  struct Case {
    const char* name;
    std::vector<std::string> options;
    const char* message;  // empty: read
  };
  const std::vector<Case> cases = {
      {"reals.flt", {"-ot", "Float32"}, ""},
      {"shorts.flt", {"-ot", "Int16"}, "gives NBITS 16"},
      {"integers.flt", {"-ot", "Int32"}, "gives PIXELTYPE SIGNEDINT"},
      {"bytes.flt", {"-ot", "Byte", "-a_nodata", "255"}, "gives NBITS 8"},
      {"bands.flt", {"-ot", "Float32", "-b", "1", "-b", "1"}, "gives NBANDS 2"},
      {"shorts.tif", {"-of", "GTiff", "-ot", "Int16", "-a_nodata", "5"}, ""},
      {"colours.tif",
       {"-of", "GTiff", "-ot", "Byte", "-a_nodata", "none", "-b", "1", "-b", "1", "-b", "1"},
       "gives NBANDS 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"-q", "-of", "EHdr"};  // a later -of takes its place
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("source.asc");
    args.push_back(c.name);
    ASSERT_EQ(run_command("gdal_translate", args), 0);
    if (std::string(c.message).empty()) {
      expect_cells_where_gdal_places_them(c.name, 6);
      continue;
    }
    NOLT_REAL_2D b;
    std::string message;
    try {
      ConsoleCapture quiet;
      b.read_array(c.name);
    } catch (const ProcessStop& stop) {
      message = stop.what();
    }
    // A GeoTIFF is read through the EHdr pair it is converted to.
    const std::string header = std::string(c.name).ends_with(".tif")
                                   ? std::string(c.name) + "_tmp.hdr"
                                   : fs::path(c.name).replace_extension(".hdr").string();
    EXPECT_NE(
        message.find("The header " + header + " " + c.message + ": only one band of 32-bit reals"),
        std::string::npos)
        << message;
  }
}

// EHdr headers in the older layout that ArcGIS writes beside its floats (ncols, nrows, corner,
// cellsize, nodata_value, byteorder) as other tools vary it: the no-data line left out or after
// the byte order, the centre of the south-west cell, the rows before the columns, keys in
// capitals, two cell sizes; and keyword headers in small letters or with the older byte-order
// words. Each reads where GDAL places its cells and with the no-data value GDAL reads.
TEST_F(GdalFiles, OlderEhdrLayoutsReadWhereGdalPlacesTheirCells) {
  // North row first: 1.5 -9999 3 / 4 5 6.25.
  const std::vector<float> north_first = {1.5f, -9999.0f, 3.0f, 4.0f, 5.0f, 6.25f};
  std::string little;
  std::string big;
  for (const float v : north_first) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    for (int k = 0; k < 4; ++k) little.push_back(static_cast<char>((bits >> (8 * k)) & 0xff));
    for (int k = 3; k >= 0; --k) big.push_back(static_cast<char>((bits >> (8 * k)) & 0xff));
  }
  struct Case {
    const char* what;
    const char* header;
    bool big_endian;
    bool warns;  // the byte-order warning, which any order but LSBFIRST gives
  };
  const std::vector<Case> cases = {
      {"as ArcGIS writes it",
       "ncols 3\nnrows 2\nxllcorner 100\nyllcorner 200\ncellsize 10\nNODATA_value -9999\n"
       "byteorder LSBFIRST\n",
       false, false},
      {"no-data line left out",
       "ncols 3\nnrows 2\nxllcorner 100\nyllcorner 200\ncellsize 10\nbyteorder LSBFIRST\n", false,
       false},
      {"no-data after the byte order",
       "ncols 3\nnrows 2\nxllcorner 100\nyllcorner 200\ncellsize 10\nbyteorder LSBFIRST\n"
       "nodata_value -9999\n",
       false, false},
      {"centre of the south-west cell and the short no-data key",
       "ncols 3\nnrows 2\nxllcenter 105\nyllcenter 205\ncellsize 10\nnodata -9999\n"
       "byteorder LSBFIRST\n",
       false, false},
      {"rows before columns, capitals, big-endian",
       "NROWS 2\nNCOLS 3\nXLLCORNER 100\nYLLCORNER 200\nCELLSIZE 10\nNODATA_VALUE -9999\n"
       "BYTEORDER MSBFIRST\n",
       true, true},
      {"two cell sizes, CRLF and blank lines",
       "ncols 3\r\nnrows 2\r\n\r\nxllcorner 100\r\nyllcorner 200\r\nxdim 10\r\nydim 5\r\n"
       "nodata_value -9999\r\nbyteorder LSBFIRST\r\n",
       false, false},
      {"keyword header in small letters",
       "byteorder i\nlayout bil\nnrows 2\nncols 3\nnbands 1\nnbits 32\nulxmap 105\nulymap 215\n"
       "xdim 10\nydim 10\nnodata -9999\n",
       false, false},
      {"keyword header with the older byte-order word",
       "BYTEORDER MSBFIRST\nNROWS 2\nNCOLS 3\nULXMAP 105\nULYMAP 215\nXDIM 10\nYDIM 10\n"
       "NODATA -9999\n",
       true, true},
  };
  int32_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string stem = "older" + std::to_string(++n);
    test::write_file(stem + ".hdr", c.header);
    test::write_file(stem + ".flt", c.big_endian ? big : little);
    ConsoleCapture cap;
    expect_cells_where_gdal_places_them(stem + ".flt", 6);
    NOLT_REAL_2D b;
    b.read_array(stem + ".flt");
    EXPECT_EQ(b.nullvalue == -9999.0f,
              nlohmann::json::parse(output_of("gdalinfo", {"-json", stem + ".flt"}))["bands"][0]
                  .contains("noDataValue"));
    EXPECT_EQ(cap.text().find("BigEndian") != std::string::npos, c.warns) << cap.text();
  }
}

// An EHdr pair of values stored most significant byte first (BYTEORDER M, or MSBFIRST in the
// corner form) reads as GDAL reads it, whole and through a window of its south-east cells.
TEST_F(GdalFiles, BigEndianEhdrPairsReadAsGdalReadsThem) {
  // North row first: 1.5 -9999 3 / 4 5 6.25, each value's bytes turned round.
  std::string bytes;
  for (const float v : {1.5f, -9999.0f, 3.0f, 4.0f, 5.0f, 6.25f}) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    for (int k = 3; k >= 0; --k) bytes.push_back(static_cast<char>((bits >> (8 * k)) & 0xff));
  }
  const std::vector<std::pair<std::string, std::string>> headers = {
      {"keys",
       "BYTEORDER M\nLAYOUT BIL\nNROWS 2\nNCOLS 3\nNBANDS 1\nNBITS 32\nPIXELTYPE FLOAT\n"
       "ULXMAP 105\nULYMAP 215\nXDIM 10\nYDIM 10\nNODATA -9999\n"},
      {"corner",
       "ncols 3\nnrows 2\nxllcorner 100\nyllcorner 200\ncellsize 10\n"
       "nodata_value -9999\nbyteorder MSBFIRST\n"},
  };
  for (const auto& [stem, header] : headers) {
    SCOPED_TRACE(stem);
    test::write_file(stem + ".hdr", header);
    test::write_file(stem + ".flt", bytes);
    expect_cells_where_gdal_places_them(stem + ".flt", 6);
    HEADER_NOLT_ARRAY window;
    window.nbx = window.nby = 2;
    window.dx = window.dy = 10.0;
    window.origx = 110.0;
    window.origy = 200.0;
    NOLT_REAL_2D w;
    {
      ConsoleCapture quiet;
      w.read_array(stem + ".flt", &window);
    }
    EXPECT_TRUE(test::all_close(w.values.span(), std::vector<float>{5.0f, 6.25f, -9999.0f, 3.0f},
                                0.0, 0.0));
  }
}

TEST_F(GdalFiles, GeoTiffExportLeavesOnlyTheTiffAndReadsBack) {
  NOLT_REAL_2D a = sample_grid();
  a.nullvalue = -99.0f;
  // A user's EHdr pair and projection beside the GeoTIFF stay as they were.
  for (const char* own : {"x.flt", "x.hdr", "x.prj"}) test::write_file(own, own);
  a.write_array_within_size("x.tif");
  EXPECT_TRUE(fs::exists("x.tif"));
  for (const char* own : {"x.flt", "x.hdr", "x.prj"}) EXPECT_EQ(test::read_file(own), own);
  for (const char* gone : {"x.tif_tmp.flt", "x.tif_tmp.hdr", "x.tif_tmp.prj"})
    EXPECT_FALSE(fs::exists(gone)) << gone;
  const std::string info = output_of("gdalinfo", {"x.tif"});
  EXPECT_EQ(info_line(info, "Driver:").rfind("Driver: GTiff/", 0), 0u) << info;
  EXPECT_EQ(info_line(info, "Size is"), "Size is 4, 3");
  EXPECT_EQ(info_line(info, "Origin ="), "Origin = (100.000000000000000,207.500000000000000)");
  EXPECT_NE(info.find("NoData Value=-99"), std::string::npos) << info;
  EXPECT_NE(info.find("31370"), std::string::npos) << info;
  EXPECT_NE(info.find("COMPRESSION=LZW"), std::string::npos) << info;
  // The GeoTIFF is read as itself, the user's EHdr pair of its stem beside it.
  NOLT_REAL_2D b;
  b.read_array("x.tif");
  EXPECT_EQ(b.file_name, "x.tif_tmp.flt");
  EXPECT_TRUE(test::all_close(b.values.span(), a.values.span(), 0.0, 0.0));
}

TEST_F(GdalFiles, NamesThatAShellOrAnOptionParserWouldMisreadPassUnchanged) {
  // Quotes, blanks and a leading dash reach gdal_translate as plain file names.
  NOLT_REAL_2D a = sample_grid();
  for (const char* name : {"-of GTiff.tif", "it's a \"quoted\" name.tif"}) {
    SCOPED_TRACE(name);
    a.write_array_within_size(name);
    ASSERT_TRUE(fs::exists(name));
    NOLT_REAL_2D b;
    b.read_array(name);
    EXPECT_EQ(b.file_name, std::string(name) + "_tmp.flt");
    EXPECT_TRUE(test::all_close(b.values.span(), a.values.span(), 0.0, 0.0));
  }
}

TEST_F(GdalFiles, FailedConversionsStop) {
  // Without the converter on the search path neither direction can succeed.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  sample_grid().write_array_within_size("keep.flt");
  fs::copy_file("keep.flt", "y.tif_tmp.flt");  // an older converted pair must not be taken
  fs::copy_file("keep.hdr", "y.tif_tmp.hdr");
  test::write_file("y.tif", "not a tiff");
  setenv("PATH", "/nonexistent", 1);
  ConsoleCapture cap;
  NOLT_REAL_2D a = sample_grid();
  EXPECT_THROW(a.write_array_within_size("z.tif"), ProcessStop);
  NOLT_REAL_2D b;
  EXPECT_THROW(b.read_array("y.tif"), ProcessStop);
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(cap.text(),
            " gdal_translate could not write the GeoTIFF file z.tif\n"
            " File not found -- Retry!\n"
            " y.tif\n");
  EXPECT_FALSE(fs::exists("z.flt"));
  EXPECT_FALSE(fs::exists("z.tif"));
}

// ---- the files as GIS tools read them ----------------------------------------------------------

// gdalinfo's JSON report with statistics; nullopt without gdalinfo.
std::optional<nlohmann::json> gdal_report(const std::string& file) {
  if (!program_available("gdalinfo")) return std::nullopt;
  return nlohmann::json::parse(output_of("gdalinfo", {"-json", "-stats", file}));
}

// The line of a text file that begins with `key`.
std::string line_of(const std::string& file, const std::string& key) {
  return info_line(test::read_file(file), key);
}

// 4 x 3 cells of 10 m at (100, 200), cell (i, j) holding 10 j + i; with a no-data value, the
// cells (2, 2) and (3, 1) are holes.
NOLT_REAL_2D hill(float nodata, double dy = 10.0) {
  NOLT_REAL_2D a;
  a.init_header_values(1, 4, 3, 10.0, dy, 100.0, 200.0, 0.0, 0.0);
  a.allocate();
  for (int32_t j = 1; j <= 3; ++j)
    for (int32_t i = 1; i <= 4; ++i) a.values(i, j) = static_cast<float>(10 * j + i);
  a.nullvalue = nodata;
  if (nodata != 0.0f) a.values(2, 2) = a.values(3, 1) = nodata;
  return a;
}

TEST(ArrayFilesForGis, NoDataValuesInTheHeadersAndKeptOnReading) {
  struct Case {
    const char* name;
    float nodata;           // of the array written; 0: none
    const char* header;     // the file holding the header line
    const char* line;       // its no-data line
    double file_nodata;     // what the file says, and what reading keeps
  };
  const Case cases[] = {
      {"i.asc", -9999.0f, "i.asc", "nodata_value       -9999", -9999.0},
      {"r.asc", -3.25f, "r.asc", "nodata_value       -3.25", -3.25},
      {"n.asc", 0.0f, "n.asc", "nodata_value        -999", -999.0},
      {"i.flt", -9999.0f, "i.hdr", "nodata_value       -9999", -9999.0},
      {"r.flt", -3.25f, "r.hdr", "nodata_value       -3.25", -3.25},
      {"n.flt", 0.0f, "n.hdr", "nodata_value        -999", -999.0},
      {"i.tif", -9999.0f, nullptr, nullptr, -9999.0},
      {"r.tif", -3.25f, nullptr, nullptr, -3.25},
  };
  bool gdal_checked = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool tif = std::string(c.name).ends_with(".tif");
    if (tif && !program_available("gdal_translate")) continue;
    NOLT_REAL_2D a = hill(c.nodata);
    a.write_array_within_size(c.name);
    if (c.header != nullptr) {
      EXPECT_EQ(line_of(c.header, "nodata_value"), c.line);
    }
    NOLT_REAL_2D b;
    b.read_array(c.name);
    EXPECT_EQ(b.nullvalue, static_cast<float>(c.file_nodata));
    EXPECT_TRUE(test::all_close(b.values.span(), a.values.span(), 0.0, 0.0));
    // Written again, the value read stays.
    if (c.header != nullptr) {
      const std::string again = std::string("again_") + c.name;
      b.write_array_within_size(again);
      const std::string header = std::string("again_") + c.header;
      EXPECT_EQ(line_of(header, "nodata_value"), c.line);
    }
    // GDAL sees the holes as no-data: the ten other cells, 11 to 34, mean 23.5; an array
    // without holes has its twelve cells as data, mean 22.5.
    if (const auto report = gdal_report(c.name)) {
      gdal_checked = true;
      const nlohmann::json& band = (*report)["bands"][0];
      EXPECT_EQ(band["noDataValue"].get<double>(), c.file_nodata);
      EXPECT_EQ(band["minimum"].get<double>(), 11.0);
      EXPECT_EQ(band["maximum"].get<double>(), 34.0);
      const bool holes = c.nodata != 0.0f;
      const double mean = holes ? (270.0 - 22.0 - 13.0) / 10.0 : 270.0 / 12.0;
      EXPECT_TRUE(test::close(band["mean"].get<double>(), mean, 1e-9, 1e-12));
      const double valid =
          std::stod(band["metadata"][""]["STATISTICS_VALID_PERCENT"].get<std::string>());
      EXPECT_TRUE(test::close(valid, holes ? 100.0 * 10 / 12 : 100.0, 0.01, 0.0));
    }
  }
  if (!gdal_checked) GTEST_SKIP() << "gdalinfo not installed: the files were not read by GDAL";
}

TEST(ArrayFilesForGis, CellsThatAreNotSquareKeepBothSizes) {
  // 10 m wide, 5 m high: the top edge at 200 + 3 x 5 = 215.
  struct Case {
    const char* name;
    const char* first_size_line;  // nullptr: a form without a header line of ours
  };
  const Case cases[] = {{"g.asc", "dx"}, {"g.flt", "xdim"}, {"g.bin", nullptr}, {"g.tif", nullptr}};
  bool gdal_checked = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool tif = std::string(c.name).ends_with(".tif");
    if (tif && !program_available("gdal_translate")) continue;
    const NOLT_REAL_2D a = hill(-9999.0f, 5.0);
    NOLT_REAL_2D w = a;
    w.write_array_within_size(c.name);
    if (std::string(c.name) == "g.asc") {
      EXPECT_EQ(line_of("g.asc", "dx"), "dx   10.0000");
      EXPECT_EQ(line_of("g.asc", "dy"), "dy    5.0000");
    } else if (std::string(c.name) == "g.flt") {
      EXPECT_EQ(line_of("g.hdr", "xdim"), "xdim       10.00000");
      EXPECT_EQ(line_of("g.hdr", "ydim"), "ydim        5.00000");
    }
    NOLT_REAL_2D b;
    b.read_array(c.name);
    EXPECT_EQ(b.dx, 10.0);
    EXPECT_EQ(b.dy, 5.0);
    EXPECT_EQ(b.origx, 100.0);
    EXPECT_EQ(b.origy, 200.0);
    EXPECT_TRUE(test::all_close(b.values.span(), a.values.span(), 0.0, 0.0));
    if (c.first_size_line == nullptr && !tif) continue;
    if (const auto report = gdal_report(c.name)) {
      gdal_checked = true;
      const std::vector<double> transform = (*report)["geoTransform"].get<std::vector<double>>();
      EXPECT_TRUE(test::all_close(transform, std::vector<double>{100.0, 10.0, 0.0, 215.0, 0.0, -5.0},
                                  1e-9, 0.0));
      EXPECT_TRUE(test::close(value_at(c.name, 0, 0), 31.0, 0.0, 0.0));
    }
  }
  {
    SCOPED_TRACE("the text export holds one cell size");
    NOLT_REAL_2D a = hill(-9999.0f, 5.0);
    ConsoleCapture cap;
    EXPECT_THROW(a.write_array_within_size("t.hdr"), ProcessStop);
    EXPECT_EQ(cap.text(),
              " The file t.hdr holds one cell size: cells of dx = 10 and dy = 5 cannot be written "
              "in it\n");
    EXPECT_FALSE(fs::exists("t.hdr"));
  }
  if (!gdal_checked) GTEST_SKIP() << "gdalinfo not installed: the files were not read by GDAL";
}

TEST(ArrayFilesForGis, TheTextExportLeavesAnEhdrHeaderAlone) {
  NOLT_REAL_2D a = hill(-9999.0f);
  a.write_array_within_size("x.flt");
  const std::string header = test::read_file("x.hdr");
  ConsoleCapture cap;
  EXPECT_THROW(a.write_array_within_size("x.hdr"), ProcessStop);
  EXPECT_EQ(cap.text(), " The file x.hdr is the header of x.flt: the text export is not written over it\n");
  EXPECT_EQ(test::read_file("x.hdr"), header);
  NOLT_REAL_2D b;
  b.read_array("x.flt");
  EXPECT_TRUE(test::all_close(b.values.span(), a.values.span(), 0.0, 0.0));
  // Without a ".flt" beside it, the text export is written.
  a.write_array_within_size("y.hdr");
  EXPECT_EQ(line_of("y.hdr", "nodata_value"), "nodata_value       -9999");
}

// ---- what GIS tools read of parts, resampled holes, no-data texts, names and pictures ---------

// Distinct colours of a picture that GDAL expands to red, green and blue.
int64_t colours_read_by_gdal(const std::string& image) {
  const std::string ppm = image + ".gdal.ppm";
  if (run_command("gdal_translate", {"-q", "-of", "PNM", "-expand", "rgb", image, ppm}) != 0) {
    return -1;
  }
  const PIXMAP p = read_pixmap_file(ppm);
  std::vector<uint32_t> c;
  for (size_t k = 0; k + 3 <= p.pixels.size(); k += 3) {
    c.push_back(uint32_t{p.pixels[k]} << 16 | uint32_t{p.pixels[k + 1]} << 8 | p.pixels[k + 2]);
  }
  std::sort(c.begin(), c.end());
  return std::unique(c.begin(), c.end()) - c.begin();
}

// The number after `key` in `text`; -1 without it.
int64_t number_after(const std::string& text, const std::string& key) {
  const size_t at = text.find(key);
  return at == std::string::npos ? -1 : std::stoll(text.substr(at + key.size()));
}

// hill(-9999) with the part of two cells 501 and 502 on its south-west cells (1, 1) and (2, 1)
// written into the file of that name.
std::string hill_with_part(const std::string& name) {
  NOLT_REAL_2D whole = hill(-9999.0f);
  whole.write_array_within_size(name);
  NOLT_REAL_2D part;
  part.init_header_values(1, 2, 1, 10.0, 10.0, 100.0, 200.0, 0.0, 0.0);
  part.allocate();
  part.values(1, 1) = 501.0f;
  part.values(2, 1) = 502.0f;
  whole.write_part_real_2d(part);
  // Our own reader sees the part where GDAL does.
  NOLT_REAL_2D back;
  back.read_array(name);
  EXPECT_EQ(back.values(1, 1), 501.0f);
  EXPECT_EQ(back.values(2, 1), 502.0f);
  EXPECT_EQ(back.values(1, 3), 31.0f);
  return name;
}

// hill(nodata) written as an ESRI ASCII grid, whose holes read back as holes.
std::string hill_in_ascii(float nodata, const std::string& name) {
  hill(nodata).write_array_within_size(name);
  NOLT_REAL_2D back;
  back.read_array(name);
  EXPECT_EQ(back.nullvalue, nodata);
  EXPECT_EQ(back.values(2, 2), nodata);
  EXPECT_EQ(back.values(3, 1), nodata);
  return name;
}

TEST(ArraysAsGisToolsRead, PartsResampledHolesNoDataNamesAndPictures) {
  if (!program_available("gdalinfo") || !program_available("gdallocationinfo") ||
      !program_available("gdal_translate")) {
    GTEST_SKIP() << "GDAL programs not installed";
  }
  const double ten_of_twelve = 100.0 * 10 / 12;
  struct Row {
    const char* what;
    std::function<std::string()> make;  // writes the file that GDAL reads; gives its name
    const char* driver;
    std::vector<std::array<double, 3>> cells;  // column and line from the top left, value
    double valid_percent;                      // negative: not a grid of values
    double nodata;
  };
  const std::vector<Row> rows = {
      {"a part in EHdr floats, north row first", [] { return hill_with_part("part.flt"); },
       "EHdr", {{0, 2, 501}, {1, 2, 502}, {3, 2, 14}, {0, 0, 31}}, ten_of_twelve, -9999},
      {"a part in an ESRI ASCII grid", [] { return hill_with_part("part.asc"); }, "AAIGrid",
       {{0, 2, 501}, {1, 2, 502}, {3, 2, 14}, {0, 0, 31}}, ten_of_twelve, -9999},
      {"a part in a GeoTIFF", [] { return hill_with_part("part.tif"); }, "GTiff",
       {{0, 2, 501}, {1, 2, 502}, {3, 2, 14}, {0, 0, 31}}, ten_of_twelve, -9999},
      {"resampled onto a prepared target, a 2 x 2 group of holes stays a hole",
       [] {
         // 4 x 4 cells of 5 m, cell (i, j) 10 j + i, the south-west 2 x 2 cells holes.
         NOLT_REAL_2D source;
         source.init_header_values(1, 4, 4, 5.0, 5.0, 100.0, 200.0, 0.0, 0.0);
         source.allocate();
         for (int32_t j = 1; j <= 4; ++j)
           for (int32_t i = 1; i <= 4; ++i) source.values(i, j) = static_cast<float>(10 * j + i);
         source.nullvalue = -9999.0f;
         for (int32_t j = 1; j <= 2; ++j)
           for (int32_t i = 1; i <= 2; ++i) source.values(i, j) = -9999.0f;
         NOLT_REAL_2D target;
         target.init_header_values(1, 2, 2, 10.0, 10.0, 100.0, 200.0, 0.0, 0.0);
         target.allocate();
         target.resample_to_header_real_2d(source);
         target.write_array_within_size("resampled.flt");
         return std::string("resampled.flt");
       },
       "EHdr", {{0, 1, -9999}, {1, 1, 18.5}, {0, 0, 36.5}, {1, 0, 38.5}}, 75.0, -9999},
      {"ESRI ASCII no-data of five decimals", [] { return hill_in_ascii(-99.12345f, "decimals.asc"); },
       "AAIGrid", {{1, 1, -99.12345}, {0, 0, 31}}, ten_of_twelve, -99.12345},
      {"ESRI ASCII no-data below the fourth decimal", [] { return hill_in_ascii(-1.5e-5f, "tiny.asc"); },
       "AAIGrid", {{1, 1, -1.5e-5}, {0, 0, 31}}, ten_of_twelve, -1.5e-5},
      {"dem.asc read as itself beside dem.flt and dem.hdr",
       [] {
         hill(-9999.0f).write_array_within_size("dem.flt");
         NOLT_REAL_2D asc = hill(-9999.0f);
         for (float& v : asc.values) {
           if (v != -9999.0f) v += 100.0f;
         }
         asc.write_array_within_size("dem.asc");
         NOLT_REAL_2D back;
         back.read_array("dem.asc");
         EXPECT_EQ(back.file_name, "dem.asc");
         EXPECT_TRUE(test::all_close(back.values.span(), asc.values.span(), 0.0, 0.0));
         return std::string("dem.asc");
       },
       "AAIGrid", {{0, 0, 131}, {3, 2, 114}}, ten_of_twelve, -9999},
      {"a GIF of more than 256 colours says how many it kept",
       []() -> std::string {
         if (!program_available("convert") && !program_available("magick")) return "";
         // 600 cells along one smooth ramp through the sixteen palette classes.
         NOLT_REAL_2D ramp;
         ramp.init_header_values(1, 600, 1, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
         ramp.allocate();
         for (int32_t i = 1; i <= 600; ++i) ramp.values(i, 1) = static_cast<float>(i);
         ConsoleCapture cap;
         ramp.export_image_real_2d("gif", "ramp");
         const std::string text = cap.text();
         const std::string key = "WARNING: the GIF image ramp.gif holds ";
         const size_t at = text.find(key);
         EXPECT_NE(at, std::string::npos) << text;
         if (at == std::string::npos) return "ramp.gif";
         // One line: the kept count read back by GDAL, and the picture's count above it.
         const std::string line = text.substr(at, text.find('\n', at) - at);
         EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
                   std::count(text.begin(), text.begin() + static_cast<long>(at), '\n') + 1);
         const int64_t kept = number_after(line, key);
         const int64_t before = number_after(line, "colours of the picture's ");
         EXPECT_EQ(kept, colours_read_by_gdal("ramp.gif")) << line;
         EXPECT_LE(kept, 256) << line;
         EXPECT_GT(before, 256) << line;
         EXPECT_NE(line.find(": the form keeps at most 256"), std::string::npos) << line;
         return "ramp.gif";
       },
       "GIF", {}, -1.0, 0.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string name = row.make();
    if (name.empty()) continue;  // no image converter for this row
    const std::string info = output_of("gdalinfo", {name});
    EXPECT_EQ(info_line(info, "Driver:").rfind(std::string("Driver: ") + row.driver + "/", 0), 0u)
        << info;
    // The cells are 32-bit reals: GDAL prints them in full.
    for (const auto& [column, line, value] : row.cells) {
      EXPECT_TRUE(test::close(value_at(name, static_cast<int>(column), static_cast<int>(line)),
                              static_cast<float>(value), 0.0, 1e-12))
          << "at column " << column << ", line " << line;
    }
    if (row.valid_percent < 0.0) continue;
    // A file that GDAL does not recognise gives no report to parse.
    const nlohmann::json report =
        nlohmann::json::parse(output_of("gdalinfo", {"-json", "-stats", name}), nullptr, false);
    if (report.is_discarded() || !report.contains("bands")) {
      ADD_FAILURE() << "gdalinfo reads no band of " << name;
      continue;
    }
    const nlohmann::json band =
        report["bands"].empty() ? nlohmann::json::object() : report["bands"][0];
    EXPECT_TRUE(test::close(band.value("noDataValue", 0.0), row.nodata, 0.0, 1e-6));
    const std::string valid = band.value(
        nlohmann::json::json_pointer("/metadata//STATISTICS_VALID_PERCENT"), std::string("-1"));
    EXPECT_TRUE(test::close(std::stod(valid), row.valid_percent, 0.01, 0.0)) << valid;
  }
}

// Standard output of this process sent to a file while it lives.
class StandardOutputToFile {
 public:
  explicit StandardOutputToFile(const std::string& name) {
    std::fflush(stdout);
    saved_ = dup(1);
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    close(fd);
  }
  ~StandardOutputToFile() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }

 private:
  int saved_ = -1;
};

TEST(ArrayFilesForGis, ConverterOutputStaysOffStandardOutput) {
  if (!program_available("gdal_translate")) GTEST_SKIP() << "gdal_translate not installed";
  NOLT_REAL_2D a = hill(-9999.0f);
  {
    StandardOutputToFile out("stdout.txt");
    ConsoleCapture cap;
    a.write_array_within_size("c.tif");
    NOLT_REAL_2D b;
    b.read_array("c.tif");
    EXPECT_TRUE(test::all_close(b.values.span(), a.values.span(), 0.0, 0.0));
    EXPECT_EQ(cap.text(), "");
  }
  // gdal_translate reports "Input file size is 4, 3" and its progress when it may.
  EXPECT_EQ(test::read_file("stdout.txt"), "");
}

}  // namespace
}  // namespace nolt
