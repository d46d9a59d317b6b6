#include "fv2d/mesher/storage_porosity.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/console/stop.hpp"
#include "fv2d/mesher/mesher_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::read_file;
using test::temp_dir;
using test::write_file;

// A block of 3 x 1 cells whose ".hbin" and ".top" hold the given values.
struct SOURCE_CASE {
  TEST_BLOCK block;
  std::string dir;

  SOURCE_CASE(const std::string& name, const float (&values)[3]) {
    dir = (temp_dir() / name).string() + "/";
    std::filesystem::create_directories(dir);
    block.directory = dir;
    block.simulation_path = dir + "case";
    block.aggregation_threshold_1 = 0.5;
    HEADER_NOLT_ARRAY h;
    h.nbx = 3;
    h.nby = 1;
    h.dx = h.dy = 1.0;
    NOLT_REAL_2D a;
    a.init_from_header_real_2d(h);
    for (int i = 1; i <= 3; ++i) a.values(i, 1) = values[i - 1];
    a.write_array_within_size(dir + "case.hbin");
    a.write_array_within_size(dir + "case.top");
  }
  // The selection of the three cells for a node mode.
  std::string open_cells(int32_t mode) {
    block.cutcell_node_mode = mode;
    const std::unique_ptr<NOLT_REAL_2D> s = block.read_cutcell_source_array();
    std::string flags;
    for (int i = 1; i <= 3; ++i) flags += s->mask(i, 1, 1) == mask_true ? '1' : '0';
    return flags;
  }
};

TEST(CutcellSource, ThresholdsOfTheThreeModes) {
  const float below = std::nextafter(1e-5f, 0.0f);
  SOURCE_CASE depth("source_depth", {1e-5f, below, 0.0f});
  EXPECT_EQ(depth.open_cells(1), "100");
  const float above = std::nextafter(0.5f, 1.0f);
  SOURCE_CASE level("source_level", {0.5f, above, -3.0f});
  EXPECT_EQ(level.open_cells(2), "101");
  SOURCE_CASE zero("source_zero", {-0.0f, 1e-30f, std::nanf("")});
  EXPECT_EQ(zero.open_cells(3), "011");
  // A NaN fails every comparison and stays open.
  SOURCE_CASE nan_depth("source_nan", {std::nanf(""), 2.0f, 0.0f});
  EXPECT_EQ(nan_depth.open_cells(1), "110");
}

TEST(CutcellSource, OtherModesGiveAnEmptyArrayInTheBlockFrame) {
  for (const int32_t mode : {0, -1, 7}) {
    TEST_BLOCK block;
    block.translation.set_vertex(100.0, 50.0);
    block.cutcell_node_mode = mode;
    const std::unique_ptr<NOLT_REAL_2D> s = block.read_cutcell_source_array();
    EXPECT_EQ(s->nbx, 0);
    EXPECT_EQ(s->nby, 0);
    EXPECT_EQ(s->dx, 0.0);
    EXPECT_EQ(s->translx, 0.0);
    EXPECT_EQ(s->origx, -100.0);
    EXPECT_EQ(s->origy, -50.0);
  }
}

TEST(CutcellSource, OriginMovesIntoTheBlockFrame) {
  const std::string dir = (temp_dir() / "source_frame").string() + "/";
  std::filesystem::create_directories(dir);
  HEADER_NOLT_ARRAY h;
  h.nbx = 2;
  h.nby = 2;
  h.dx = h.dy = 1.0;
  h.origx = 100.0;
  h.origy = 50.0;
  NOLT_REAL_2D a;
  a.init_from_header_real_2d(h);
  a.values.fill(1.0f);
  a.write_array_within_size(dir + "case.top");
  TEST_BLOCK block;
  block.simulation_path = dir + "case";
  block.directory = dir;
  block.translation.set_vertex(100.0, 50.0);
  block.cutcell_node_mode = 3;
  const std::unique_ptr<NOLT_REAL_2D> s = block.read_cutcell_source_array();
  EXPECT_EQ(s->origx, 0.0);
  EXPECT_EQ(s->origy, 0.0);
  EXPECT_EQ(s->translx, 0.0);
}

TEST(StoragePorosity, PolygonsAddAndObstaclesSubtract) {
  const std::string dir = (temp_dir() / "porosity_polygons").string() + "/";
  std::filesystem::create_directories(dir);
  // The open domain, then an obstacle covering cell (3, 3).
  write_rectangles(dir + "cutcell.vec", {{1.0, 1.0, 3.5, 3.0}, {2.0, 2.0, 3.0, 3.0}});
  TEST_BLOCK block;
  block.directory = dir;
  block.simulation_path = dir + "case";
  block.cutcell_node_mode = 1;  // the polygons win over the source grid
  set_block_grid(block, 5, 4);
  const std::unique_ptr<NOLT_REAL_2D> area = block.compute_storage_porosity();
  const float expected[4][5] = {
      {0, 0, 0, 0, 0}, {0, 1, 1, 0.5f, 0}, {0, 1, 0, 0.5f, 0}, {0, 0, 0, 0, 0}};
  NOLT_REAL_2D file;
  file.read_array(dir + "case_storageporosity.nap");
  ASSERT_EQ(file.nbx, 5);
  ASSERT_EQ(file.nby, 4);
  for (int32_t j = 1; j <= 4; ++j) {
    for (int32_t i = 1; i <= 5; ++i) {
      EXPECT_TRUE(test::close(area->values(i, j), expected[j - 1][i - 1], 1e-6, 0.0)) << i << j;
      EXPECT_EQ(file.values(i, j), area->values(i, j));
    }
  }
}

// Polygons that open no computed cell of the mask stop naming their file: before, every cell
// was closed and the water stood still. An outline beside the computed cells, one of no area,
// and a file of no zone; the outline over one computed cell reads.
TEST(StoragePorosity, PolygonsThatOpenNoComputedCellStop) {
  const std::string dir = (temp_dir() / "porosity_no_open_cell").string() + "/";
  std::filesystem::create_directories(dir);
  struct Case {
    std::vector<std::array<double, 4>> rectangles;
    bool stops;
  };
  const Case cases[] = {
      {{{0.0, 0.0, 1.0, 4.0}}, true},    // over the outer column only, out of the mask
      {{{2.0, 2.0, 2.0, 3.0}}, true},    // no area
      {{}, true},                        // no zone
      {{{3.5, 1.5, 4.0, 2.0}}, false},  // a quarter of cell (4, 2)
  };
  for (const Case& c : cases) {
    if (c.rectangles.empty()) {
      test::write_file(dir + "cutcell.vec", "0.0 0.0\n0\n");
    } else {
      write_rectangles(dir + "cutcell.vec", c.rectangles);
    }
    TEST_BLOCK block;
    block.directory = dir;
    block.simulation_path = dir + "case";
    block.cutcell_node_mode = -1;
    set_block_mask(block, {".....", ".111.", ".111.", "....."});
    std::string message;
    try {
      block.compute_storage_porosity();
    } catch (const ProcessStop& s) {
      message = s.message();
    }
    EXPECT_EQ(message.empty(), !c.stops) << message;
    if (c.stops) {
      EXPECT_EQ(message.rfind("The polygons of " + dir + "cutcell.vec open no computed cell", 0), 0u)
          << message;
    }
  }
}

// A block of 2 x 1 cells of 2 x 1 whose source grid is written as `suffix` from the values
// (one row), with that origin and cell size.
struct SOURCE_GRID_CASE {
  TEST_BLOCK block;
  std::string dir;

  SOURCE_GRID_CASE(const std::string& name, std::string_view suffix,
                   const std::vector<float>& values, double origin_x, double cell_size) {
    dir = (temp_dir() / name).string() + "/";
    std::filesystem::create_directories(dir);
    block.directory = dir;
    block.simulation_path = dir + "case";
    set_block_grid(block, 2, 1, 2.0, 1.0);
    write_source(suffix, values, origin_x, cell_size);
  }
  void write_source(std::string_view suffix, const std::vector<float>& values, double origin_x,
                    double cell_size) {
    HEADER_NOLT_ARRAY h;
    h.nbx = static_cast<int32_t>(values.size());
    h.nby = 1;
    h.dx = cell_size;
    h.dy = 1.0;
    h.origx = origin_x;
    NOLT_REAL_2D a;
    a.init_from_header_real_2d(h);
    for (int32_t i = 1; i <= h.nbx; ++i) a.values(i, 1) = values[i - 1];
    a.write_array_within_size(dir + "case" + std::string(suffix));
  }
  std::vector<float> areas() {
    const std::unique_ptr<NOLT_REAL_2D> r = block.compute_storage_porosity();
    NOLT_REAL_2D file;
    file.read_array(dir + "case_storageporosity.nap");
    EXPECT_EQ(file.nbx, 2);
    std::vector<float> got;
    for (int32_t i = 1; i <= r->nbx; ++i) {
      EXPECT_EQ(file.values(i, 1), r->values(i, 1)) << i;
      got.push_back(r->values(i, 1));
    }
    return got;
  }
};

TEST(StoragePorosity, SourceGridGivesTheOpenAreaUnderEachCell) {
  // Depth on the block grid: a dry cell has no open area, a wet one its whole area.
  SOURCE_GRID_CASE same("porosity_same_grid", ".hbin", {0.0f, 0.3f}, 0.0, 2.0);
  same.block.cutcell_node_mode = 1;
  EXPECT_EQ(same.areas(), (std::vector<float>{0.0f, 2.0f}));
  // Each call rewrites the file from the source as it is then.
  same.write_source(".hbin", {1.0f, 1e-6f}, 0.0, 2.0);
  EXPECT_EQ(same.areas(), (std::vector<float>{2.0f, 0.0f}));

  // Topography of unit cells from x = -0.5, closed where it is 0: cell 1 (0..2) meets half of
  // the open source cell 1, the open cell 2 and half of the closed cell 3; cell 2 (2..4) half
  // of cell 3, the open cell 4 and half of the closed cell 5.
  SOURCE_GRID_CASE shifted("porosity_shifted", ".top", {5.0f, 5.0f, 0.0f, 5.0f, 0.0f}, -0.5, 1.0);
  shifted.block.cutcell_node_mode = 3;
  const std::vector<float> got = shifted.areas();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(test::close(got[0], 1.5, 1e-6, 0.0)) << got[0];
  EXPECT_TRUE(test::close(got[1], 1.0, 1e-6, 0.0)) << got[1];

  // The source is read in the block's frame: the same topography stored at x = 99.5 for a
  // block translated by 100 gives the same areas.
  SOURCE_GRID_CASE moved("porosity_moved", ".top", {5.0f, 5.0f, 0.0f, 5.0f, 0.0f}, 99.5, 1.0);
  moved.block.translation.set_vertex(100.0, 0.0);
  moved.block.cutcell_node_mode = 3;
  EXPECT_EQ(moved.areas(), got);

  // Without polygons, zones or source mode nothing is open.
  SOURCE_GRID_CASE none("porosity_no_source", ".top", {0.0f, 0.0f}, 0.0, 2.0);
  none.block.cutcell_node_mode = 0;
  EXPECT_EQ(none.areas(), (std::vector<float>{0.0f, 0.0f}));
}

// A node mode that names no source, or the polygons of a file that is not there, stops naming
// the key and its value: before, every cell was left closed and the water stood still.
TEST(StoragePorosity, NodeModeWithoutItsSourceStops) {
  for (const int32_t mode : {-1, -2, 4, 99}) {
    SCOPED_TRACE(mode);
    SOURCE_GRID_CASE c("porosity_bad_mode", ".top", {0.0f, 0.0f}, 0.0, 2.0);
    c.block.cutcell_node_mode = mode;
    std::string message;
    try {
      c.block.compute_storage_porosity();
    } catch (const ProcessStop& s) {
      message = s.message();
    }
    const std::string key = "\"Cutcell node\" of the group \"Cutcell Method\" in " + c.dir +
                            "case.param is " + std::to_string(mode);
    EXPECT_EQ(message.substr(0, key.size()), key) << message;
    EXPECT_NE(message.find(mode == -1 ? "cutcell.vec does not exist" : "from the wet initial depths (1)"),
              std::string::npos)
        << message;
  }
}

}  // namespace
}  // namespace nolt
