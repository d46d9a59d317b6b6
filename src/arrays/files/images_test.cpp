// Palette update, pixmaps, image exports (checked with the GDAL readers) and image import.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "arrays/files/image_import.hpp"
#include "arrays/files/pixmap.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/process/run_command.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;
using test::close;
using test::read_file;
using test::write_file;

std::string output_of(const std::string& program, const std::vector<std::string>& args) {
  std::string out;
  run_command_capture(program, args, out);
  return out;
}

// The names of the files in the current folder.
std::set<std::string> folder_files() {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(".")) names.insert(e.path().filename().string());
  return names;
}

// Origin and pixel size from gdalinfo's "Origin = (x,y)" and "Pixel Size = (a,b)" lines.
struct Placement {
  double x = 0, y = 0, px = 0, py = 0;
};
Placement placement_of(const std::string& file) {
  std::istringstream in(output_of("gdalinfo", {file}));
  Placement p;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Origin = (", 0) == 0)
      std::sscanf(line.c_str(), "Origin = (%lf,%lf)", &p.x, &p.y);
    if (line.rfind("Pixel Size = (", 0) == 0) {
      std::sscanf(line.c_str(), "Pixel Size = (%lf,%lf)", &p.px, &p.py);
    }
  }
  return p;
}

// The bands at pixel (column, line), 0-based from the top left.
std::vector<int> pixel_of(const std::string& file, int column, int line) {
  std::istringstream in(output_of(
      "gdallocationinfo", {"-valonly", file, std::to_string(column), std::to_string(line)}));
  std::vector<int> bands;
  double v = 0;
  while (in >> v) bands.push_back(static_cast<int>(v));
  return bands;
}

NOLT_REAL_2D grid(int32_t n, int32_t m, std::vector<float> values) {
  NOLT_REAL_2D a;
  a.init_header_values(1, n, m, 2.0, 1.0, 100.0, 200.0, 1000.0, 5000.0);
  a.allocate();
  for (int32_t j = 1; j <= m; ++j)
    for (int32_t i = 1; i <= n; ++i) a.values(i, j) = values[size_t((j - 1) * n + i - 1)];
  return a;
}

class Images : public ::testing::Test {
 protected:
  void SetUp() override { set_image_converter(std::nullopt); }
  void TearDown() override { set_image_converter(std::nullopt); }
  ConsoleCapture capture;
};

// ---- palette update ----------------------------------------------------------------------

TEST_F(Images, PaletteClassesFollowTheCumulatedCounts) {
  // Classes of width 1 over [0, 500]: value v lies in the class of lower bound v.
  struct Case {
    std::vector<float> values;
    std::vector<double> classes;
  };
  std::vector<float> twenty;
  for (int k = 0; k < 19; ++k) twenty.push_back(25.0f * k);
  twenty.push_back(500.0f);
  std::vector<double> twenty_classes{0, 0};
  for (int k = 3; k <= 15; ++k) twenty_classes.push_back(25.0 * (k - 2));
  twenty_classes.push_back(500);
  // Five values: the targets past the fourth value are reached only in the top class (499),
  // or never, which gives the last class as well.
  std::vector<double> five_classes{0, 0, 100, 200, 300};
  for (int k = 6; k <= 15; ++k) five_classes.push_back(499);
  five_classes.push_back(500);
  const Case cases[] = {
      {twenty, twenty_classes},
      {{0, 100, 200, 300, 500}, five_classes},
      {{7, 7, 7, 7, 7, 7}, std::vector<double>(16, 7.0)},
  };
  for (const Case& c : cases) {
    const auto n = static_cast<int32_t>(c.values.size());
    NOLT_REAL_2D a = grid(n, 1, c.values);
    a.update_palette_real_2d(-1.0f);
    ASSERT_EQ(a.palette.class_count, 16);
    std::vector<double> got;
    for (int32_t k = 1; k <= 16; ++k) got.push_back(a.palette.class_values(k));
    EXPECT_TRUE(test::all_close(got, c.classes, 1e-9, 1e-12)) << n << " values";
    EXPECT_FALSE(a.palette.needs_update);
    EXPECT_TRUE(a.statistics);  // kept for the next update
  }
  EXPECT_EQ(
      capture.text().substr(0, 83),
      " Update palette\n  - filetring null value\n  - statistics\n  - distribution of colors\n");
}

TEST_F(Images, TheNullValueIsFilteredOnlyWithoutAMaskOrWhenForced) {
  NOLT_REAL_2D a = grid(5, 1, {0, 100, 200, 300, 500});
  a.update_palette_real_2d(0.0f);  // no mask yet: the cell of 0 leaves the selection
  EXPECT_FALSE(mask_flag(a.mask(1, 1, 1)));
  EXPECT_EQ(a.palette.class_values(1), 100.0);

  a.mask.fill(mask_true);
  a.update_palette_real_2d(100.0f);  // a mask: kept as it is
  EXPECT_EQ(a.palette.class_values(1), 0.0);
  a.update_palette_real_2d(100.0f, std::nullopt, true);  // forced: filtered again
  EXPECT_FALSE(mask_flag(a.mask(2, 1, 1)));
  EXPECT_TRUE(mask_flag(a.mask(1, 1, 1)));

  // A forced filter follows the cell operation's remembered combine setting: replacing the
  // selection, or restricting it to the cells already selected.
  FILTER_HEADER none;
  none.filter_code = 6;
  none.real_value = -1.0f;
  struct Case {
    bool combine;
    std::vector<bool> selected;  // after a forced filter of 500 over a mask without cell 2
  };
  const Case cases[] = {{false, {true, true, true, true, false}},
                        {true, {true, false, true, true, false}}};
  for (const Case& c : cases) {
    a.apply_cell_operation_real_2d(none, c.combine);  // every value differs from -1
    a.mask.fill(mask_true);
    a.mask(2, 1, 1) = mask_false;
    a.update_palette_real_2d(500.0f, std::nullopt, true);
    std::vector<bool> got;
    for (int32_t i = 1; i <= 5; ++i) got.push_back(mask_flag(a.mask(i, 1, 1)));
    EXPECT_EQ(got, c.selected) << c.combine;
  }
  a.apply_cell_operation_real_2d(none, false);  // the setting other tests start from

  a.mask.fill(mask_false);  // nothing selected: the default classes stay
  a.update_palette_real_2d(0.0f);
  for (int32_t k = 1; k <= 16; ++k) EXPECT_EQ(a.palette.class_values(k), 0.0);
}

// A null value that is no number leaves its cells out of the selection and of the classes as a
// numeric one does.
TEST_F(Images, ANaNNullValueIsFilteredLikeANumericOne) {
  const float x = -9999.0f;
  const std::vector<float> values = {x, 0, 100, x, 200, 300, 500, x};
  const auto update = [&](float null_value) {
    std::vector<float> v = values;
    for (float& c : v) c = c == x ? null_value : c;
    NOLT_REAL_2D a = grid(8, 1, v);
    a.update_palette_real_2d(null_value);
    return a;
  };
  const NOLT_REAL_2D numeric = update(x);
  const NOLT_REAL_2D with_nan = update(std::nanf(""));
  for (int32_t i = 1; i <= 8; ++i) {
    EXPECT_EQ(mask_flag(with_nan.mask(i, 1, 1)), mask_flag(numeric.mask(i, 1, 1))) << i;
  }
  EXPECT_FALSE(mask_flag(with_nan.mask(1, 1, 1)));
  EXPECT_TRUE(mask_flag(with_nan.mask(2, 1, 1)));
  ASSERT_EQ(with_nan.palette.class_count, numeric.palette.class_count);
  for (int32_t k = 1; k <= numeric.palette.class_count; ++k) {
    EXPECT_EQ(with_nan.palette.class_values(k), numeric.palette.class_values(k)) << k;
  }
}

TEST_F(Images, AWindowAndTheDrawingStepsChooseTheCellsTaken) {
  // Cell (i, j) holds 10 j + i on 6 x 4 cells.
  std::vector<float> v;
  for (int j = 1; j <= 4; ++j)
    for (int i = 1; i <= 6; ++i) v.push_back(float(10 * j + i));
  NOLT_REAL_2D a = grid(6, 4, v);
  a.update_palette_real_2d(-1.0f, std::array<int32_t, 4>{2, 5, 2, 3});
  EXPECT_EQ(a.palette.class_values(1), 22.0);
  EXPECT_EQ(a.palette.class_values(16), 35.0);
  // Every second column and third row from (2, 1) of the window (2..9, 1..4), kept in the grid.
  a.plot_step_x = 2;
  a.plot_step_y = 3;
  a.update_palette_real_2d(-1.0f, std::array<int32_t, 4>{2, 9, 1, 4}, false, true);
  EXPECT_EQ(a.palette.class_values(1), 12.0);
  EXPECT_EQ(a.palette.class_values(16), 46.0);
  // Steps never set count as one cell.
  a.plot_step_x = 0;
  a.plot_step_y = 0;
  a.update_palette_real_2d(-1.0f, std::nullopt, false, true);
  EXPECT_EQ(a.palette.class_values(1), 11.0);
  EXPECT_EQ(a.palette.class_values(16), 46.0);
}

TEST_F(Images, FourCellsTakeTheFourClassPalette) {
  for (auto [n, m] : {std::pair{2, 2}, std::pair{1, 4}, std::pair{4, 1}}) {
    NOLT_REAL_2D a = grid(n, m, {5, 6, 7, 8});
    a.update_palette_real_2d(0.0f);
    ASSERT_EQ(a.palette.class_count, 4);
    for (int32_t k = 1; k <= 4; ++k) EXPECT_EQ(a.palette.class_values(k), double(k));
    EXPECT_FALSE(a.statistics);
  }
}

// ---- pixmaps -----------------------------------------------------------------------------

TEST_F(Images, PixmapBytes) {
  // Four-class palette: 1 blue, 2 green, 3 red; the cell of 0 is not selected and stays white.
  NOLT_REAL_2D a = grid(2, 2, {1, 2, 3, 0});
  a.file_name = "depth.bin";
  a.write_ppm_real_2d();
  EXPECT_EQ(read_file("depth.bin.ppm"), std::string("P6\n2\t2\n255\n"
                                                    "\xff\x00\x00\xff\xff\xff"
                                                    "\x00\x00\xff\x00\xff\x00",
                                                    11 + 12));
  a.write_ppm_real_2d("x", 3);
  std::string expected = "P6\n6\t6\n255\n";
  const std::string rows[2][2] = {{std::string("\xff\x00\x00", 3), "\xff\xff\xff"},
                                  {std::string("\x00\x00\xff", 3), std::string("\x00\xff\x00", 3)}};
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 6; ++c) expected += rows[r / 3][c / 3];
  EXPECT_EQ(read_file("x.ppm"), expected);
  EXPECT_EQ(folder_files(), (std::set<std::string>{"depth.bin.ppm", "x.ppm"}));

  const PIXMAP back = read_pixmap_file("x.ppm");
  EXPECT_EQ(back.width, 6);
  EXPECT_EQ(back.height, 6);
  EXPECT_EQ(std::string(back.pixels.begin(), back.pixels.end()), expected.substr(11));
}

TEST_F(Images, PixmapsAreReadByTheNetpbmRules) {
  const std::string two = std::string("\x01\x02\x03\x04\x05\x06", 6);
  struct Case {
    std::string bytes;
    bool readable;
  };
  const Case cases[] = {
      {"P6\n2\t1\n255\n" + two, true},
      {"P6 2 1 255\n" + two, true},
      {"P6\n# made by hand\n2   1\n# maximum\n255\r" + two + "trailing", true},
      {"P6\n2 1\n65535\n" + two, false},  // 16-bit samples
      {"P3\n2 1\n255\n1 2 3 4 5 6\n", false},
      {"P6\n2 1\n255\n" + two.substr(0, 5), false},
      {"P6\n0 1\n255\n", false},
      {"P6\n2 1\n255", false},
      {"P6\n99999999999 1\n255\n" + two, false},
      {"P6\n2", false},
      {"", false},
  };
  for (const Case& c : cases) {
    if (c.readable) {
      const PIXMAP p = parse_pixmap(c.bytes, "case");
      EXPECT_EQ(p.width, 2);
      EXPECT_EQ(p.height, 1);
      EXPECT_EQ(std::string(p.pixels.begin(), p.pixels.end()), two);
    } else {
      EXPECT_THROW(parse_pixmap(c.bytes, "case"), ProcessStop) << c.bytes;
    }
  }
}

// ---- the converter -----------------------------------------------------------------------

class PathGuard {
 public:
  explicit PathGuard(const std::string& path)
      : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    setenv("PATH", path.c_str(), 1);
  }
  ~PathGuard() { setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

TEST_F(Images, TheConverterIsTheFirstImageMagickOnThePath) {
  const std::string real = image_converter();
  EXPECT_NE(output_of(real, {"-version"}).find("ImageMagick"), std::string::npos);
  // A "convert" of another kind before it is passed over.
  fs::create_directory("other");
  write_file("other/convert", "#!/bin/sh\necho 'Version: GraphicsMagick 1.3'\n");
  fs::permissions("other/convert", fs::perms::owner_all);
  {
    PathGuard path((fs::current_path() / "other").string() + ":" + std::getenv("PATH"));
    set_image_converter(std::nullopt);
    EXPECT_EQ(fs::path(image_converter()).parent_path() == fs::current_path() / "other", false);
    // Nothing but the stand-in: no converter, and a stop that says so.
    PathGuard only((fs::current_path() / "other").string());
    set_image_converter(std::nullopt);
    EXPECT_THROW(image_converter(), ProcessStop);
  }
  set_image_converter("/no/such/converter");
  NOLT_REAL_2D a = grid(2, 2, {1, 2, 3, 4});
  try {
    a.write_png_real_2d("a");
    FAIL() << "no stop";
  } catch (const ProcessStop&) {
    EXPECT_NE(capture.text().find("/no/such/converter"), std::string::npos);
  }
  EXPECT_EQ(folder_files(), (std::set<std::string>{"other"}));
}

// ---- exports -----------------------------------------------------------------------------

TEST_F(Images, PngExportNeedsNoPixmapLeft) {
  NOLT_REAL_2D a = grid(2, 2, {1, 2, 3, 0});
  a.file_name = "depth.bin";
  write_file("depth.bin.ppm", "a user's file");
  a.write_png_real_2d();
  EXPECT_EQ(folder_files(), (std::set<std::string>{"depth.bin.png", "depth.bin.ppm"}));
  EXPECT_EQ(read_file("depth.bin.ppm"), "a user's file");
  NOLT_INTEGER_2D back;
  back.import_jpeg_integer_2d("depth.bin.png");
  ASSERT_EQ(back.nbx, 2);
  ASSERT_EQ(back.nby, 2);
  EXPECT_EQ(back.values(1, 2), 255);          // red
  EXPECT_EQ(back.values(2, 2), 16777215);     // white
  EXPECT_EQ(back.values(1, 1), 65536 * 255);  // blue
  EXPECT_EQ(back.values(2, 1), 256 * 255);    // green
}

TEST_F(Images, GeoreferencedExportsAsGdalReadsThem) {
  // 10 x 4 cells of 2 x 1 at (100, 200), translated by (1000, 5000), at scale 3.
  std::vector<float> v;
  for (int k = 0; k < 40; ++k) v.push_back(float(k));
  struct Case {
    std::string format;
    std::set<std::string> files;
    bool projection;  // gdalinfo shows EPSG 31370
  };
  const Case cases[] = {
      {"tif", {"a.tif", "a.tfw", "a.prj"}, true},
      {"png", {"a.png", "a.pgw", "a.prj", "a.png.aux.xml"}, true},
      {"jpg", {"a.jpg", "a.jgw", "a.prj", "a.jpg.aux.xml"}, false},
  };
  for (const Case& c : cases) {
    for (const auto& e : fs::directory_iterator(".")) fs::remove(e.path());
    NOLT_REAL_2D a = grid(10, 4, v);
    a.export_image_real_2d(c.format, "a", 3, true);
    std::set<std::string> files = folder_files();
    if (c.format == "jpg") files.erase("a.jpg.aux.xml");  // written by some GDAL versions only
    std::set<std::string> expected = c.files;
    expected.erase("a.jpg.aux.xml");
    EXPECT_EQ(files, expected) << c.format;
    const std::string image = "a." + c.format;
    const Placement p = placement_of(image);
    EXPECT_TRUE(close(p.x, 100.0 + 1000.0, 1e-4, 0)) << c.format;
    EXPECT_TRUE(close(p.y, 200.0 + 5000.0 + 4 * 1.0, 1e-4, 0)) << c.format;
    EXPECT_TRUE(close(p.px, 2.0 / 3, 1e-5, 0)) << c.format;
    EXPECT_TRUE(close(p.py, -1.0 / 3, 1e-5, 0)) << c.format;
    const std::string info = output_of("gdalinfo", {image});
    EXPECT_NE(info.find("Size is 30, 12"), std::string::npos) << c.format;
    if (c.projection) {
      EXPECT_NE(info.find("\"EPSG\",31370"), std::string::npos) << c.format << info;
    }
    EXPECT_EQ(read_file("a." + std::string(c.format == "tif"   ? "tfw"
                                           : c.format == "png" ? "pgw"
                                                               : "jgw")),
              "0.66667\n0\n0\n-0.33333\n1100.33333\n5203.83333\n");
  }
}

TEST_F(Images, ExportColoursAsGdalReadsThem) {
  // Four-class palette on 2 x 2 cells, scale 3: the top-left block red, the bottom-right green.
  NOLT_REAL_2D a = grid(2, 2, {1, 2, 3, 0});
  a.export_image_real_2d("tif", "c", 3);
  EXPECT_EQ(pixel_of("c.tif", 1, 1), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(pixel_of("c.tif", 4, 1), (std::vector<int>{255, 255, 255}));
  EXPECT_EQ(pixel_of("c.tif", 0, 5), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(pixel_of("c.tif", 5, 5), (std::vector<int>{0, 255, 0}));
  EXPECT_EQ(folder_files(), (std::set<std::string>{"c.tif"}));
  EXPECT_THROW(a.export_image_real_2d("JPG", "c"), ProcessStop);
  EXPECT_THROW(a.export_image_real_2d("tif", "c", 0), ProcessStop);
}

// ---- no-data in pictures ------------------------------------------------------------------

// 5 x 4 cells of 1 to 20 (row by row from the south) with holes of the no-data value -9999 at
// (2, 2) and (3, 3) and a NaN at (4, 1): the data range 1 to 20.
NOLT_REAL_2D holed_grid() {
  std::vector<float> v(20);
  for (int k = 0; k < 20; ++k) v[size_t(k)] = float(k + 1);
  NOLT_REAL_2D a = grid(5, 4, v);
  a.nullvalue = -9999.0f;
  a.values(2, 2) = -9999.0f;
  a.values(3, 3) = -9999.0f;
  a.values(4, 1) = std::nanf("");
  return a;
}

// Red, green, blue and alpha of every pixel of an image, rows from the top, as ImageMagick
// reads it.
std::vector<std::array<int, 4>> rgba_of(const std::string& image) {
  const std::string bytes = output_of(image_converter(), {image, "-depth", "8", "rgba:-"});
  std::vector<std::array<int, 4>> pixels(bytes.size() / 4);
  for (size_t k = 0; k < pixels.size(); ++k)
    for (size_t c = 0; c < 4; ++c) pixels[k][c] = static_cast<uint8_t>(bytes[4 * k + c]);
  return pixels;
}

// The pictures of arrays with cells without data.
class ArrayPictures : public Images {};

TEST_F(ArrayPictures, LeaveHolesAndNaNOutOfThePalette) {
  NOLT_REAL_2D a = holed_grid();
  a.write_png_real_2d("p");
  // The classes span the data only.
  EXPECT_EQ(a.palette.class_values(1), 1.0);
  EXPECT_EQ(a.palette.class_values(16), 20.0);
  const std::vector<std::array<int, 4>> px = rgba_of("p.png");
  ASSERT_EQ(px.size(), 20u);
  const auto at = [&](int i, int j) { return px[size_t((4 - j) * 5 + (i - 1))]; };
  struct Case {
    int i, j;
    std::array<int, 4> rgba;
  };
  const Case cases[] = {
      {2, 2, {255, 255, 255, 0}},    // hole: transparent
      {3, 3, {255, 255, 255, 0}},    // hole
      {4, 1, {255, 255, 255, 0}},    // NaN
      {1, 1, {128, 255, 255, 255}},  // the lowest value: the first class
      {5, 4, {192, 192, 192, 255}},  // the highest: the last class
  };
  for (const Case& c : cases) {
    EXPECT_EQ(at(c.i, c.j), c.rgba) << c.i << ", " << c.j;
  }
  // Every other cell is opaque, and the data take more than the two end colours.
  std::set<std::array<int, 4>> colours;
  for (int j = 1; j <= 4; ++j)
    for (int i = 1; i <= 5; ++i)
      if (at(i, j)[3] == 255) colours.insert(at(i, j));
  EXPECT_GE(colours.size(), 10u);
  EXPECT_EQ(std::count_if(px.begin(), px.end(), [](const auto& p) { return p[3] == 0; }), 3);
}

TEST_F(ArrayPictures, WithoutAlphaHolesAreWhite) {
  NOLT_REAL_2D a = holed_grid();
  a.write_ppm_real_2d("p");
  const PIXMAP ppm = read_pixmap_file("p.ppm");
  const auto at = [&](int i, int j) {
    const uint8_t* p = ppm.pixels.data() + 3 * ((4 - j) * 5 + (i - 1));
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(at(2, 2), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(at(4, 1), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(at(1, 1), (std::array<int, 3>{128, 255, 255}));
  EXPECT_EQ(at(5, 4), (std::array<int, 3>{192, 192, 192}));
  // A JPEG (no alpha) shows them white too, within its compression.
  a.export_image_real_2d("jpg", "p");
  const std::vector<std::array<int, 4>> jpg = rgba_of("p.jpg");
  ASSERT_EQ(jpg.size(), 20u);
  for (int c = 0; c < 3; ++c) EXPECT_GE(jpg[size_t(2 * 5 + 1)][size_t(c)], 200);
  // An array without holes keeps a picture without alpha.
  NOLT_REAL_2D full = grid(5, 4, std::vector<float>(20, 3.0f));
  full.values(1, 1) = 5.0f;
  full.export_image_real_2d("tif", "full");
  if (program_available("gdalinfo")) {
    EXPECT_EQ(pixel_of("full.tif", 0, 0).size(), 3u);
    a.export_image_real_2d("tif", "holed");
    EXPECT_EQ(pixel_of("holed.tif", 1, 2), (std::vector<int>{255, 255, 255, 0}));
  }
}

// ---- import ------------------------------------------------------------------------------

// A test-made image: the pixmap of the given rows (from the top) converted to `name`.
void make_image(const std::string& name, int32_t width, int32_t height,
                const std::vector<uint8_t>& pixels) {
  write_file("pattern.ppm",
             pixmap_header(width, height) + std::string(pixels.begin(), pixels.end()));
  ASSERT_EQ(run_command(image_converter(), {"pattern.ppm", "-quality", "100", name}), 0);
  fs::remove("pattern.ppm");
}

TEST_F(Images, ImportPacksTheColoursNorthRowFirst) {
  // 4 x 2: top row white, (200, 0, 0), (0, 128, 255), black; bottom row grey levels.
  const std::vector<uint8_t> pixels{255, 255, 255, 200, 0,  0,  0,  128, 255, 0,  0,  0,
                                    10,  10,  10,  20,  20, 20, 30, 30,  30,  40, 40, 40};
  make_image("p.png", 4, 2, pixels);
  NOLT_INTEGER_2D a;
  a.import_jpeg_integer_2d("p", ".png");
  ASSERT_EQ(a.nbx, 4);
  ASSERT_EQ(a.nby, 2);
  EXPECT_EQ(a.values(1, 2), 16777215);
  EXPECT_EQ(a.values(2, 2), 200);
  EXPECT_EQ(a.values(3, 2), 128 * 256 + 255 * 65536);
  EXPECT_EQ(a.values(4, 2), 0);
  for (int32_t i = 1; i <= 4; ++i) EXPECT_EQ(a.values(i, 1), 10 * i * 65793);
  // Not a JPEG name: no world file read, cells of 1 from (0, 0).
  write_file("p.jgw", "0.5\n0\n0\n-0.5\n1000\n2000\n");
  EXPECT_EQ(a.dx, 1.0);
  EXPECT_EQ(a.dy, 1.0);
  EXPECT_EQ(a.origx, 0.0);
  EXPECT_EQ(a.origy, 0.0);
  EXPECT_EQ(folder_files(), (std::set<std::string>{"p.png", "p.jgw"}));

  // A JPEG keeps its colours within one level.
  make_image("q.jpg", 4, 2, pixels);
  NOLT_INTEGER_2D j;
  j.import_jpeg_integer_2d("q.jpg");
  ASSERT_EQ(j.nbx, 4);
  for (int32_t r = 1; r <= 2; ++r) {
    for (int32_t c = 1; c <= 4; ++c) {
      const std::vector<int> g = pixel_of("q.jpg", c - 1, r - 1);
      const int32_t v = j.values(c, 3 - r);
      ASSERT_EQ(g.size(), 3u);
      EXPECT_LE(std::abs((v & 255) - g[0]), 1);
      EXPECT_LE(std::abs(((v >> 8) & 255) - g[1]), 1);
      EXPECT_LE(std::abs(((v >> 16) & 255) - g[2]), 1);
    }
  }
}

// ortho.jpg, 100 x 80 pixels, with the world file ortho.jgw: pixels of 0.5, the upper-left one
// named by (1000, 2000).
void make_ortho_with_world_file() {
  make_image("ortho.jpg", 100, 80, std::vector<uint8_t>(100 * 80 * 3, 90));
  write_file("ortho.jgw", "0.5\n0\n0\n-0.5\n1000\n2000\n");
}

TEST_F(Images, ImportPlacesTheGridByWorldFileOrHeader) {
  // The placement by ortho.jgw is checked in ImageImport.WorldFileGivesThePixelCentres; the
  // image serves below under another folder and name.
  make_ortho_with_world_file();
  NOLT_INTEGER_2D a;

  // A header gives the image's whole width and height.
  HEADER_NOLT_ARRAY h;
  h.dx = 200.0;
  h.dy = 100.0;
  h.origx = 7.0;
  h.origy = 8.0;
  make_image("wide.png", 400, 100, std::vector<uint8_t>(400 * 100 * 3, 10));
  a.import_jpeg_integer_2d("wide", ".png", &h);
  EXPECT_EQ(a.nbx, 400);
  EXPECT_EQ(a.dx, 0.5);
  EXPECT_EQ(a.dy, 1.0);
  EXPECT_EQ(a.origx, 7.0);
  EXPECT_EQ(a.origy, 8.0);

  // The folder part of a name with backslashes: the world file beside the image, any case of
  // the extension.
  fs::create_directories("D:/maps");
  fs::rename("ortho.jpg", "D:/maps/ortho.JPG");
  write_file("D:/maps/ortho.jgw", "2\n0\n0\n-2\n11\n21\n");
  a.import_jpeg_integer_2d("D:\\maps\\ortho.JPG");
  EXPECT_EQ(a.nbx, 100);
  EXPECT_EQ(a.dx, 2.0);
  EXPECT_EQ(a.origx, 10.0);
  EXPECT_EQ(a.origy, 22.0 - 160.0);

  // A world file of fewer than six numbers keeps the default placement, with a warning.
  write_file("D:/maps/ortho.jgw", "2\n0\n0\n");
  a.import_jpeg_integer_2d("D:\\maps\\ortho.JPG");
  EXPECT_EQ(a.dx, 1.0);
  EXPECT_EQ(a.origx, 0.0);
  EXPECT_NE(capture.text().find("WARNING"), std::string::npos);
  EXPECT_EQ(folder_files(), (std::set<std::string>{"D:", "ortho.jgw", "wide.png"}));

  // A missing image stops, naming the converter.
  EXPECT_THROW(a.import_jpeg_integer_2d("none.jpg"), ProcessStop);
}

// The world file alone, on an image of 80 rows: the first number of each of its six lines, CR
// line ends and text after a number taken; a file that gives no grid (too few numbers, a cell
// of no size, a number that is not finite or places no cell) keeps the default placement with
// a WARNING.
TEST_F(Images, WorldFilesThatGiveNoGridKeepTheDefaultPlacement) {
  struct Case {
    const char* text;
    bool placed;
    IMAGE_PLACEMENT p;
  };
  const Case cases[] = {
      {"0.5\n0\n0\n-0.5\n1000\n2000\n", true, {999.75, 1960.25, 0.5, 0.5}},
      {"2 metres\r\n0\r\n0\r\n2\r\n11\r\n21", true, {10.0, 22.0 - 160.0, 2.0, 2.0}},
      {"2\n0\n0\n", false, {}},
      {"2\n0\n0\n-2\n11\nnorth\n", false, {}},
      {"0\n0\n0\n-0.5\n1000\n2000\n", false, {}},
      {"0.5\n0\n0\n0\n1000\n2000\n", false, {}},
      {"Infinity\n0\n0\n-0.5\n1000\n2000\n", false, {}},
      {"0.5\n0\n0\n-0.5\nNaN\n2000\n", false, {}},
      {"0.5\n0\n0\n-1e307\n1000\n2000\n", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    write_file("w.jgw", c.text);
    capture.clear();
    const std::optional<IMAGE_PLACEMENT> p = read_image_world_file("w.jgw", 80);
    ASSERT_EQ(p.has_value(), c.placed);
    EXPECT_EQ(capture.text().find("WARNING: the world file w.jgw ") != std::string::npos, !c.placed)
        << capture.text();
    if (!p) continue;
    EXPECT_EQ(p->dx, c.p.dx);
    EXPECT_EQ(p->dy, c.p.dy);
    EXPECT_EQ(p->origx, c.p.origx);
    EXPECT_EQ(p->origy, c.p.origy);
  }
  EXPECT_FALSE(read_image_world_file("none.jgw", 80).has_value());
}

class ImageImport : public Images {};

// A world file names the centre of the upper-left pixel, as GIS programs read it: on 100 x 80
// pixels of 0.5 with 1000 and 2000 as its fifth and sixth numbers, the centres of the corner
// cells lie on the file's pixel lattice and the grid's corner lies half a pixel west and north
// of (1000, 2000), where GDAL puts the image's origin too.
TEST_F(ImageImport, WorldFileGivesThePixelCentres) {
  make_ortho_with_world_file();
  NOLT_INTEGER_2D a;
  a.import_jpeg_integer_2d("ortho.jpg");
  ASSERT_EQ(a.nbx, 100);
  ASSERT_EQ(a.nby, 80);
  EXPECT_EQ(a.dx, 0.5);
  EXPECT_EQ(a.dy, 0.5);
  // Read as the corner, the file would give origx = 1000 and origy = 2000 - 80 x 0.5 = 1960.
  EXPECT_EQ(a.origx, 999.75);
  EXPECT_EQ(a.origy, 1960.25);
  // Pixel (column c, row r) from the top left, 0-based, has its centre at
  // (1000 + 0.5 c, 2000 - 0.5 r); the image's top row is the array's northern row.
  struct Corner {
    int32_t i, j;
    double x, y;
  };
  const Corner corners[] = {
      {1, 80, 1000.0, 2000.0}, {100, 80, 1049.5, 2000.0}, {1, 1, 1000.0, 1960.5},
      {100, 1, 1049.5, 1960.5}};
  for (const Corner& c : corners) {
    double x = 0.0, y = 0.0;
    a.get_xy_from_ij(c.i, c.j, x, y, false);
    EXPECT_EQ(x, c.x) << c.i << ", " << c.j;
    EXPECT_EQ(y, c.y) << c.i << ", " << c.j;
  }
  if (program_available("gdalinfo")) {
    const Placement g = placement_of("ortho.jpg");
    EXPECT_EQ(g.px, 0.5);
    EXPECT_EQ(g.py, -0.5);
    EXPECT_EQ(a.origx, g.x);
    EXPECT_EQ(a.origy + a.nby * a.dy, g.y);
  }
}

TEST_F(Images, ExportThenImportKeepsTheGrid) {
  std::vector<float> v;
  for (int k = 0; k < 12; ++k) v.push_back(float(k * k));
  NOLT_REAL_2D a = grid(4, 3, v);
  a.export_image_real_2d("jpg", "round", 1, true);
  NOLT_INTEGER_2D b;
  b.import_jpeg_integer_2d("round.jpg");
  EXPECT_EQ(b.nbx, 4);
  EXPECT_EQ(b.nby, 3);
  EXPECT_TRUE(close(b.dx, a.dx, 1e-9, 0));
  EXPECT_TRUE(close(b.dy, a.dy, 1e-9, 0));
  EXPECT_TRUE(close(b.origx, a.origx + a.translx, 1e-4, 0));
  EXPECT_TRUE(close(b.origy, a.origy + a.transly, 1e-4, 0));
}

}  // namespace
}  // namespace nolt
