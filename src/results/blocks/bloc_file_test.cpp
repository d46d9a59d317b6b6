#include "results/blocks/bloc_file.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/process/run_command.hpp"
#include "gdal_raw.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

std::string path(const std::string& file) { return (test::temp_dir() / file).string(); }

std::string square(double x0, double y0, double x1, double y1) {
  std::ostringstream s;
  s << "4\n" << x0 << " " << y0 << "\n" << x1 << " " << y0 << "\n" << x1 << " " << y1 << "\n"
    << x0 << " " << y1 << "\n";
  return s.str();
}

struct Block {
  std::string outline;  // vertex count and vertex lines
  double xmin, xmax, ymin, ymax, dx, dy;
};

// A block file of the general polygon's lines and the blocks.
std::string bloc_text(const std::string& general, const std::vector<Block>& blocks) {
  std::ostringstream s;
  s << blocks.size() << " 0\n" << general;
  for (const Block& b : blocks) {
    s << b.outline << b.xmin << " " << b.xmax << "\n" << b.ymin << " " << b.ymax << "\n";
  }
  for (const Block& b : blocks) s << b.dx << " " << b.dy << "\n";
  return s.str();
}

void read_text(BLOC_FILE& f, const std::string& text, const std::string& name = "case.bloc") {
  test::write_file(path(name), text);
  f.read_bloc_file(path(name) + "  ");
}

TEST(BlockFiles, HeadersOfTheFileAndItsBlocks) {
  // A two-block file, its cell sizes after all outlines.
  BLOC_FILE f;
  read_text(f, bloc_text(square(0, 0, 100, 100), {{square(0, 0, 100, 50), 0, 100, 0, 50, 5, 5},
                                                 {square(0, 50, 100, 100), 0, 100, 50, 100, 1, 1}}));
  ASSERT_EQ(f.nb_blocks, 2);
  EXPECT_FALSE(f.polygon_has_values);
  EXPECT_EQ(f.general_polygon.nb_vertices, 4);
  EXPECT_TRUE(f.general_polygon.closed);
  EXPECT_EQ(f.block(2).parent, &f);
  const HEADER_NOLT_ARRAY g = f.get_bloc_file_header();
  EXPECT_EQ(std::vector<double>({double(g.nbx), double(g.nby), g.dx, g.dy, g.origx, g.origy,
                                 double(g.nb_blocks)}),
            std::vector<double>({100, 100, 1, 1, 0, 0, 2}));
  const HEADER_NOLT_ARRAY b1 = f.block(1).compute_bloc_extent_header();
  const HEADER_NOLT_ARRAY b2 = f.block(2).compute_bloc_extent_header();
  EXPECT_EQ(std::vector<double>({double(b1.nbx), double(b1.nby), b1.dx, b1.origx, b1.origy}),
            std::vector<double>({20, 10, 5, 0, 0}));
  EXPECT_EQ(std::vector<double>({double(b2.nbx), double(b2.nby), b2.dx, b2.origx, b2.origy,
                                 double(b2.nb_blocks)}),
            std::vector<double>({100, 50, 1, 0, 50, 0}));

  // An extent of 10.5 cells gives 10.
  BLOC_FILE odd;
  read_text(odd, bloc_text(square(0, 0, 10, 10), {{square(0, 0, 10, 10), 0, 10.5, 2, 5.5, 1, 0.5}}));
  const HEADER_NOLT_ARRAY h = odd.block(1).compute_bloc_extent_header();
  EXPECT_EQ(h.nbx, 10);
  EXPECT_EQ(h.nby, 7);
  EXPECT_EQ(h.origy, 0.0);

  // No block: the starting values of the bounds.
  BLOC_FILE none;
  read_text(none, "0 7\n3\n0 0\n1 0\n0 1\n");
  EXPECT_EQ(none.second_integer, 7);
  EXPECT_EQ(none.blocks.size(), 0);
  const HEADER_NOLT_ARRAY e = none.get_bloc_file_header();
  EXPECT_EQ(e.nbx, -2);
  EXPECT_EQ(e.nby, -2);
  EXPECT_EQ(e.dx, 1e300);
  EXPECT_EQ(e.origx, 1e300);
  EXPECT_EQ(e.origy, 1e300);
  EXPECT_EQ(e.nb_blocks, 0);

  // A negative vertex count: three values a vertex, a third value other than 0 makes a gap.
  BLOC_FILE gaps;
  read_text(gaps, "0 0\n-4\n0 0 0\n1 0 1\n1 1 0\n0 1 -2.5\n");
  EXPECT_TRUE(gaps.polygon_has_values);
  std::vector<bool> active;
  SEGMENT_PTR* r = gaps.general_polygon.first_segment;
  for (int32_t k = 0; k < 4; ++k, r = r->next) active.push_back(r->edge_valid);
  EXPECT_EQ(active, (std::vector<bool>{true, false, true, false}));
}

TEST(BlockFiles, AWholeNumberOfCellsKeepsItsLastCellWhateverTheRoundOff) {
  // Extents that hold a whole number of cells, whose quotient by the cell size falls a few
  // units in the last place short of it (0.3 / 0.1 is 2.9999999999999996); then extents that
  // are really short of a cell, which still lose it.
  struct Case {
    double low, high, size;
    int32_t cells;
  };
  const Case cases[] = {{0, 0.3, 0.1, 3},           {0.1, 0.7, 0.1, 6},
                        {1.1, 2.3, 0.2, 6},         {42.1, 47.0, 0.7, 7},
                        {100000.7, 100001.4, 0.1, 7}, {0, 5.1, 0.3, 17},
                        {0, 0.29999, 0.1, 2},       {100000.7, 100001.39999, 0.1, 6}};
  for (const Case& c : cases) {
    BLOC_FILE f;
    std::ostringstream block;
    block.precision(17);
    block << "1 0\n" << square(c.low, c.low, c.high, c.high) << square(c.low, c.low, c.high, c.high)
          << c.low << " " << c.high << "\n" << c.low << " " << c.high << "\n"
          << c.size << " " << c.size << "\n";
    read_text(f, block.str());
    const HEADER_NOLT_ARRAY g = f.get_bloc_file_header();
    const HEADER_NOLT_ARRAY b = f.block(1).compute_bloc_extent_header();
    EXPECT_EQ(std::vector<int32_t>({g.nbx, g.nby, b.nbx, b.nby}),
              std::vector<int32_t>(4, c.cells))
        << c.low << " " << c.high << " " << c.size;
  }
}

TEST(BlockFiles, ExtentFromTheOutline) {
  BLOC_FILE f;
  read_text(f, bloc_text(square(0, 0, 60, 60),
                         {{"4\n3.2 1.0\n47.9 1.0\n47.9 20.2\n3.2 20.2\n", 0, 0, 0, 0, 1, 2}}));
  f.rounding_dx = 5;
  f.rounding_dy = 10;
  f.margin_y = 0.5;
  f.block(1).set_bloc_extent_from_vector();
  EXPECT_EQ(f.block(1).xmin, 3.0);
  EXPECT_EQ(f.block(1).xmax, 52.0);
  EXPECT_EQ(f.block(1).ymin, 0.0 - 4.0 - 0.5);
  EXPECT_EQ(f.block(1).ymax, 20.0 + 4.0 + 0.5);
}

TEST(BlockFiles, BadFilesStopNamingWhatIsWrong) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::string file = path("bad.bloc");
  const std::vector<Case> cases = {
      {"1 0\n4\n0 0\n1 0\n", "Error reading the file " + file + " at record 5, line 5"},
      {"1 0\nx\n", "Error reading the file " + file + " at record 2, line 2"},
      {bloc_text(square(0, 0, 1, 1), {{square(0, 0, 1, 1), 0, 1, 0, 1, 0, 1}}),
       "The block file " + file + " gives block 1 a cell size that is not a positive number: 0 1"},
      {bloc_text(square(0, 0, 1, 1), {{square(0, 0, 1, 1), 0, 1, 0, 1, 1, 1},
                                      {square(0, 0, 1, 1), 0, 1, 0, 1, 1, -2}}),
       "The block file " + file + " gives block 2 a cell size that is not a positive number: 1 -2"},
      {"1 0\n3\n0 0\n1 0\n0 1\n3\n0 0\n1 0\n0 1\n0 1\n0 1\nnan 1\n",
       "The block file " + file + " gives block 1 a cell size that is not a positive number: nan 1"},
      // A vertex of no number would select no cell without a word.
      {"1 0\n3\n0 0\nnan 0\n0 1\n",
       "The block file " + file +
           " gives vertex 2 of the general polygon a coordinate that is no finite number: nan 0"},
      {"1 0\n-3\n0 0 0\n1 inf 0\n0 1 0\n",
       "The block file " + file +
           " gives vertex 2 of the general polygon a coordinate that is no finite number: 1 inf"},
      {"1 0\n3\n0 0\n1 0\n0 1\n3\n0 0\n1 0\nnan 1\n",
       "The block file " + file +
           " gives vertex 3 of the outline of a block a coordinate that is no finite number: nan 1"},
  };
  for (const Case& c : cases) {
    BLOC_FILE f;
    test::write_file(file, c.text);
    try {
      f.read_bloc_file(file);
      ADD_FAILURE() << c.text;
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(), c.message) << c.text;
    }
  }
  // Files that read but give a grid with no cell: the masks are not made. The first grid holds
  // a thousand million columns and no row, whose mask would take a row of them all.
  const std::vector<Case> without_cells = {
      {bloc_text(square(0, 0, 1, 1), {{square(0, 0, 1, 1), 0, 1e9, 0, 0.5, 1, 1}}),
       "The block file " + file +
           " gives a general grid without cells: extent 0 1e+09 0 0.5 at cell size 1 1, "
           "1000000000 by 0 cells"},
      {bloc_text(square(0, 0, 10, 10), {{square(0, 0, 10, 10), 0, 10, 0, 10, 1, 1},
                                        {square(0, 0, 10, 10), 5, 5, 0, 10, 1, 1}}),
       "The block file " + file +
           " gives block 2 a grid without cells: extent 5 5 0 10 at cell size 1 1, 0 by 10 "
           "cells"},
      {"0 0\n3\n0 0\n1 0\n0 1\n",
       "The block file " + file + " gives no block to make grids of: 0 blocks"},
      // An extent past every 32-bit cell count.
      {bloc_text(square(0, 0, 1, 1), {{square(0, 0, 1, 1), 0, 1e300, 0, 1, 1, 1}}),
       "The block file " + file +
           " gives the general grid no cell count: extent 1e+300 over "
           "cell size 1"},
  };
  for (const Case& c : without_cells) {
    BLOC_FILE f;
    test::write_file(file, c.text);
    f.read_bloc_file(file);
    try {
      f.allocate_bloc_masks();
      ADD_FAILURE() << c.text;
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(), c.message) << c.text;
    }
  }
  BLOC_FILE twice;
  read_text(twice, "0 0\n0\n");
  EXPECT_THROW(twice.read_bloc_file(path("case.bloc")), ProcessStop);
  BLOC_FILE missing;
  EXPECT_THROW(missing.read_bloc_file(path("none.bloc")), ProcessStop);
}

// The cells of a grid whose centre gdal_rasterize finds inside the polygon, as our array
// indexes them (row 1 at the bottom).
std::vector<std::vector<int>> gdal_burn(const std::string& wkt, const HEADER_NOLT_ARRAY& g) {
  const std::string csv = path("polygon.csv");
  test::write_file(csv, "id,WKT\n1,\"" + wkt + "\"\n");
  const std::string raster = path("burn.raw");
  std::ostringstream te;
  std::string out;
  EXPECT_EQ(run_command_capture(
                "gdal_rasterize",
                {"-q", "-l", "polygon", "-burn", "1", "-ot", "Byte", "-of", "ENVI", "-init", "0",
                 "-te", std::to_string(g.origx), std::to_string(g.origy),
                 std::to_string(g.origx + g.nbx * g.dx), std::to_string(g.origy + g.nby * g.dy),
                 "-ts", std::to_string(g.nbx), std::to_string(g.nby), csv, raster},
                out),
            0)
      << out;
  const std::string bytes = test::read_file(raster);
  std::vector<std::vector<int>> cells(size_t(g.nbx), std::vector<int>(size_t(g.nby)));
  EXPECT_EQ(bytes.size(), size_t(g.nbx) * size_t(g.nby));
  for (int32_t row = 0; row < g.nby; ++row) {
    for (int32_t i = 0; i < g.nbx; ++i) {
      cells[size_t(i)][size_t(g.nby - 1 - row)] = bytes[size_t(row) * g.nbx + i];
    }
  }
  return cells;
}

TEST(BlockMasks, GeneralMaskMatchesGdalRasterize) {
  // A concave general polygon over two blocks of 1 m and 0.5 m cells.
  const std::vector<std::pair<double, double>> outline = {
      {1.3, 1.1}, {38.7, 2.35}, {37.2, 28.6}, {20.15, 12.4}, {3.05, 27.9}};
  std::ostringstream general, wkt;
  general << outline.size() << "\n";
  wkt << "POLYGON((";
  for (const auto& [x, y] : outline) {
    general << x << " " << y << "\n";
    wkt << x << " " << y << ",";
  }
  wkt << outline[0].first << " " << outline[0].second << "))";
  BLOC_FILE f;
  read_text(f, bloc_text(general.str(), {{square(0, 0, 25, 30), 0, 25, 0, 30, 1, 1},
                                         {square(20, 0, 40, 30), 20, 40, 0, 30, 0.5, 0.5}}));
  f.allocate_bloc_masks();
  f.compute_bloc_masks();
  const HEADER_NOLT_ARRAY g = f.get_bloc_file_header();
  ASSERT_EQ(g.nbx, 80);
  ASSERT_EQ(g.nby, 60);
  const auto burnt = gdal_burn(wkt.str(), g);
  int32_t inside = 0;
  for (int32_t j = 1; j <= g.nby; ++j) {
    for (int32_t i = 1; i <= g.nbx; ++i) {
      EXPECT_EQ(f.general_mask.values(i, j), float(burnt[size_t(i - 1)][size_t(j - 1)])) << i << " " << j;
      inside += burnt[size_t(i - 1)][size_t(j - 1)];
    }
  }
  EXPECT_GT(inside, 1000);

  // Every block cell holds its block number or 0; the overlap [20, 25] x [0, 30] goes to the
  // finer block 2, in whole cells of block 1.
  for (int32_t b = 1; b <= 2; ++b) {
    const NOLT_REAL_2D& m = f.block_masks.real_blocks(b);
    for (int32_t j = 1; j <= m.nby; ++j)
      for (int32_t i = 1; i <= m.nbx; ++i) EXPECT_TRUE(m.values(i, j) == 0 || m.values(i, j) == b);
  }
  EXPECT_EQ(f.block_masks.real_blocks(1).values(18, 5), 1.0f);
  EXPECT_EQ(f.block_masks.real_blocks(1).values(23, 5), 0.0f);
  EXPECT_EQ(f.block_masks.real_blocks(2).values(5, 9), 2.0f);   // x 22.25
  EXPECT_EQ(f.block_masks.real_blocks(2).values(2, 9), 2.0f);   // x 20.75: on the outer ring
  EXPECT_EQ(f.block_masks.real_blocks(2).values(80 - 40, 59), 0.0f);  // outside the polygon

  // Both files, each with its text header, read through GDAL.
  f.write_block_masks(path("run") + "   ");
  for (const char* e : {"_napgen.bin", "_napbloc.bin"}) {
    EXPECT_TRUE(fs::exists(path("run") + e + ".txt")) << e;
  }
  EXPECT_EQ(test::gdal_minimum_maximum(path("run_napgen.bin"), 80, 60, "Float32", 4),
            std::make_pair(0.0, 1.0));
  EXPECT_EQ(fs::file_size(path("run_napbloc.bin")), 4u * (25 * 30 + 40 * 60));
  EXPECT_EQ(test::gdal_minimum_maximum(path("run_napbloc.bin"), 25, 30, "Float32", 4, 0, "_1"),
            std::make_pair(0.0, 1.0));
  EXPECT_EQ(test::gdal_minimum_maximum(path("run_napbloc.bin"), 40, 60, "Float32", 4, 4 * 25 * 30,
                                       "_2"),
            std::make_pair(0.0, 2.0));
}

// Block masks of a file whose general polygon covers everything: the selected cells of each
// block after the resolution, as block number or 0.
struct Resolved {
  BLOC_FILE file;
  float at(int32_t b, int32_t i, int32_t j) const {
    return file.block_masks.real_blocks(b).values(i, j);
  }
};

void resolve(Resolved& r, const std::vector<Block>& blocks) {
  read_text(r.file, bloc_text(square(-1000, -1000, 1000, 1000), blocks));
  r.file.allocate_bloc_masks();
  r.file.compute_bloc_masks();
}

TEST(BlockMasks, OverlapsGoToTheLaterBlockInCellsOfTheCoarser) {
  {
    // Same sizes: the overlap [10, 20] belongs to block 2 only.
    Resolved r;
    resolve(r, {{square(0, 0, 20, 10), 0, 20, 0, 10, 1, 1}, {square(10, 0, 30, 10), 10, 30, 0, 10, 1, 1}});
    EXPECT_EQ(r.at(1, 5, 5), 1.0f);
    EXPECT_EQ(r.at(1, 15, 5), 0.0f);
    EXPECT_EQ(r.at(2, 5, 5), 2.0f);
    // Block 2's outer ring takes nothing: its first column, over block 1's column 11, stays.
    EXPECT_EQ(r.at(1, 11, 5), 1.0f);
    EXPECT_EQ(r.at(1, 12, 5), 0.0f);
  }
  {
    // Block 1 of 5 m, block 2 of 1 m inside it: the 5 m cells under block 2's selected inner
    // cells are cleared and their 25 cells of 1 m selected, also outside block 2's outline.
    Resolved r;
    resolve(r, {{square(0, 0, 50, 50), 0, 50, 0, 50, 5, 5},
                {square(12, 12, 28, 28), 10, 30, 10, 30, 1, 1}});
    // Outline [12, 28]: inner selected 1 m cells reach 5 m cells 3..6 (x 10..30).
    for (int32_t i = 3; i <= 6; ++i) EXPECT_EQ(r.at(1, i, 4), 0.0f) << i;
    EXPECT_EQ(r.at(1, 2, 4), 1.0f);
    EXPECT_EQ(r.at(1, 7, 4), 1.0f);
    for (int32_t i = 1; i <= 20; ++i)
      for (int32_t j = 1; j <= 20; ++j) EXPECT_EQ(r.at(2, i, j), 2.0f) << i << " " << j;
  }
  {
    // Block 1 of 1 m, block 2 of 5 m over it: the 25 cells of 1 m under each selected inner
    // 5 m cell are cleared.
    Resolved r;
    resolve(r, {{square(0, 0, 50, 50), 0, 50, 0, 50, 1, 1},
                {square(10, 10, 30, 30), 10, 30, 10, 30, 5, 5}});
    // Block 2's inner cells: 2..3 both ways, x and y 15..25.
    for (int32_t i = 16; i <= 25; ++i) EXPECT_EQ(r.at(1, i, 20), 0.0f) << i;
    EXPECT_EQ(r.at(1, 15, 20), 1.0f);
    EXPECT_EQ(r.at(1, 26, 20), 1.0f);
    EXPECT_EQ(r.at(2, 1, 1), 2.0f);
  }
  {
    // dx 1 dy 1 against dx 1 dy 5: block 1 loses the columns of 1 x 5 cells.
    Resolved r;
    resolve(r, {{square(0, 0, 20, 20), 0, 20, 0, 20, 1, 1},
                {square(0, 0, 20, 20), 5, 15, 0, 20, 1, 5}});
    for (int32_t j = 6; j <= 15; ++j) EXPECT_EQ(r.at(1, 7, j), 0.0f) << j;
    EXPECT_EQ(r.at(1, 7, 5), 1.0f);
    EXPECT_EQ(r.at(1, 6, 10), 1.0f);
  }
  {
    // Three blocks: pairs (2, 1), (3, 1), (3, 2).
    Resolved r;
    resolve(r, {{square(0, 0, 30, 10), 0, 30, 0, 10, 1, 1},
                {square(0, 0, 30, 10), 0, 30, 0, 10, 1, 1},
                {square(10, 0, 20, 10), 10, 20, 0, 10, 1, 1}});
    EXPECT_EQ(r.at(1, 15, 5), 0.0f);
    EXPECT_EQ(r.at(2, 15, 5), 0.0f);
    EXPECT_EQ(r.at(3, 5, 5), 3.0f);
    EXPECT_EQ(r.at(2, 5, 5), 2.0f);
    EXPECT_EQ(r.at(1, 5, 5), 0.0f);
  }
  {
    // A single block keeps only what lies inside the general polygon.
    BLOC_FILE f;
    read_text(f, bloc_text(square(0, 0, 5, 10), {{square(0, 0, 10, 10), 0, 10, 0, 10, 1, 1}}));
    f.allocate_bloc_masks();
    f.compute_bloc_masks();
    EXPECT_EQ(f.block_masks.real_blocks(1).values(3, 3), 1.0f);
    EXPECT_EQ(f.block_masks.real_blocks(1).values(8, 3), 0.0f);
  }
  {
    // Finer in one direction and coarser in the other: the console line and the stop.
    BLOC_FILE f;
    read_text(f, bloc_text(square(0, 0, 50, 50), {{square(0, 0, 50, 50), 0, 50, 0, 50, 1, 5},
                                                 {square(60, 60, 70, 70), 60, 70, 60, 70, 5, 1}}));
    f.allocate_bloc_masks();
    ConsoleCapture console;
    try {
      f.compute_bloc_masks();
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      // The stop names the file and the two blocks with their cell sizes.
      EXPECT_EQ(e.message(), "The block file " + path("case.bloc") +
                                 " gives block 2 cells of 5 by 1 and block 1 cells of 1 by 5: "
                                 "one is finer in x and the other in y");
    }
    EXPECT_EQ(console.text().rfind(
                  " Maillage étonnant !! Veuillez vérifier et débugger le cas échéant !!\n", 0),
              0u);
  }
}

}  // namespace
}  // namespace nolt
