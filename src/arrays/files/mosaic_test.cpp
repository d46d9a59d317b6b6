// Mosaic levels and their index.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <sstream>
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

class Mosaic : public ::testing::Test {
 protected:
  void SetUp() override { reset_mosaic_settings(); }
  void TearDown() override { reset_mosaic_settings(); }
  ConsoleCapture capture;
};

// An array file of n x m cells of 1.5 x 2.5 at (10, 20), translated by (100, 200); cell (i, j)
// holds value(i, j).
template <class F>
NOLT_REAL_2D make_file(const std::string& name, int32_t n, int32_t m, F value) {
  NOLT_REAL_2D a;
  a.init_header_values(1, n, m, 1.5, 2.5, 10.0, 20.0, 100.0, 200.0);
  a.allocate();
  for (int32_t j = 1; j <= m; ++j)
    for (int32_t i = 1; i <= n; ++i) a.values(i, j) = value(i, j);
  a.write_array_within_size(name);
  return a;
}

NOLT_REAL_2D make_file(const std::string& name, int32_t n, int32_t m) {
  return make_file(name, n, m, [](int32_t i, int32_t j) { return float(i + 10 * j); });
}

std::vector<std::string> lines_of(const std::string& name) {
  std::istringstream in(read_file(name));
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Cumulative step, local step and file name of each level line.
struct Level {
  int64_t cumulative;
  int64_t local;
  std::string file;
  bool operator==(const Level&) const = default;
};
std::vector<Level> levels_of(const std::string& index) {
  std::vector<Level> levels;
  const std::vector<std::string> lines = lines_of(index);
  for (size_t k = 1; k < lines.size(); ++k) {
    std::istringstream in(lines[k]);
    Level l;
    double dx = 0, dy = 0;
    in >> l.cumulative >> l.local >> dx >> dy >> l.file;
    levels.push_back(l);
  }
  return levels;
}

NOLT_REAL_2D read_level(const std::string& name) {
  NOLT_REAL_2D a;
  a.read_array(name);
  return a;
}

const char* const first_line = "cumulative_step\tlocal_step\tDx\tDy\tFilename";

TEST_F(Mosaic, LevelsHalveTheGridUntilItIsAsSmallAsTheFactor) {
  make_file("dem.bin", 1000, 1200);
  NOLT_REAL_2D a;
  a.build_mosaic(std::nullopt, std::nullopt, std::nullopt, "dem.bin");
  const std::vector<std::string> lines = lines_of("dem.bin.mosaic");
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], first_line);
  EXPECT_EQ(lines[1], "           2\t           2\t        3.00000\t        5.00000\t" +
                          std::string("dem_m_s2.bin") + std::string(255 - 12, ' '));
  const std::vector<Level> levels = levels_of("dem.bin.mosaic");
  EXPECT_EQ(levels[7], (Level{256, 2, "dem_m_s2_m_s2_m_s2_m_s2_m_s2_m_s2_m_s2_m_s2.bin"}));
  const NOLT_REAL_2D first = read_level("dem_m_s2.bin");
  EXPECT_EQ(first.nbx, 500);
  EXPECT_EQ(first.nby, 600);
  EXPECT_EQ(first.dx, 3.0);
  EXPECT_EQ(first.dy, 5.0);
  EXPECT_EQ(first.origx, 10.0);
  EXPECT_EQ(first.translx, 100.0);
  const NOLT_REAL_2D last = read_level(levels[7].file);
  EXPECT_EQ(last.nbx, 3);
  EXPECT_EQ(last.nby, 4);
}

TEST_F(Mosaic, LevelCountsAndFactorLists) {
  struct Case {
    int32_t n, m;
    std::optional<int32_t> nb_levels;
    std::optional<std::vector<int32_t>> factors;
    std::vector<Level> levels;
  };
  const Case cases[] = {
      // The list limits the count given.
      {1000,
       1200,
       5,
       std::vector<int32_t>{2, 3},
       {{2, 2, "g_m_s2.bin"}, {6, 3, "g_m_s2_m_s3.bin"}}},
      // A smaller count of 4 with factor 2: no level.
      {4, 9, std::nullopt, std::nullopt, {}},
      {5, 9, std::nullopt, std::nullopt, {{2, 2, "g_m_s2.bin"}}},
      // The count from the default factor (8) takes the whole list.
      {1000,
       1000,
       std::nullopt,
       std::vector<int32_t>{10, 10, 10},
       {{10, 10, "g_m_s10.bin"},
        {100, 10, "g_m_s10_m_s10.bin"},
        {1000, 10, "g_m_s10_m_s10_m_s10.bin"}}},
      // The chain ends before a level of no cells.
      {10, 10, 5, std::vector<int32_t>{4, 4, 4}, {{4, 4, "g_m_s4.bin"}}},
  };
  for (const Case& c : cases) {
    for (const auto& e : fs::directory_iterator(".")) fs::remove(e.path());
    make_file("g.bin", c.n, c.m);
    NOLT_REAL_2D a;
    a.build_mosaic(c.nb_levels, std::nullopt, c.factors, "g.bin");
    EXPECT_EQ(lines_of("g.bin.mosaic")[0], first_line);
    EXPECT_EQ(levels_of("g.bin.mosaic"), c.levels) << c.n << " x " << c.m;
  }
  const NOLT_REAL_2D one = read_level("g_m_s4.bin");
  EXPECT_EQ(one.nbx, 2);
}

TEST_F(Mosaic, BlocksAreAveragedAndTheIncompleteOnesDropped) {
  // 7 x 5 cells with factor 2: 3 x 2 cells, the seventh column and fifth row never used.
  make_file("f.bin", 7, 5);
  NOLT_REAL_2D a;
  a.build_mosaic(1, 2, std::nullopt, "f.bin");
  const NOLT_REAL_2D l = read_level("f_m_s2.bin");
  ASSERT_EQ(l.nbx, 3);
  ASSERT_EQ(l.nby, 2);
  // Block (I, J) holds i in {2I - 1, 2I} and j in {2J - 1, 2J}: mean 2I - 0.5 + 10 (2J - 0.5).
  for (int32_t J = 1; J <= 2; ++J)
    for (int32_t I = 1; I <= 3; ++I) EXPECT_EQ(l.values(I, J), 2 * I - 0.5f + 10 * (2 * J - 0.5f));
}

TEST_F(Mosaic, NoDataCellsAreLeftOutOfTheirBlock) {
  // Block (1, 1): three no-data cells and 4; block (2, 1): only no-data; block (1, 2): 1, 2, 3, 6.
  const float x = -99999.0f;
  const float cells[4][4] = {{4, x, x, x}, {x, x, x, x}, {1, 2, 3, 6}, {x, 8, x, x}};
  const auto value = [&](int32_t i, int32_t j) {
    const int32_t block = (i - 1) / 2 + 2 * ((j - 1) / 2);
    return cells[block][(i - 1) % 2 + 2 * ((j - 1) % 2)];
  };
  make_file("n.bin", 4, 4, value);
  NOLT_REAL_2D a;
  a.build_mosaic(1, 2, std::nullopt, "n.bin", std::nullopt, x);
  const NOLT_REAL_2D l = read_level("n_m_s2.bin");
  EXPECT_EQ(l.values(1, 1), 4.0f);
  EXPECT_EQ(l.values(2, 1), x);
  EXPECT_EQ(l.values(1, 2), 3.0f);
  EXPECT_EQ(l.values(2, 2), 8.0f);
}

// A no-data value that is no number (as .flt and GeoTIFF files may declare) leaves the same
// cells out of their blocks as a numeric one: the levels agree cell for cell.
TEST_F(Mosaic, NaNNoDataCellsAreLeftOutLikeNumericOnes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const auto value = [](float x) {
    return [x](int32_t i, int32_t j) {
      if ((i == 2 && j == 1) || (i + j) % 3 == 0 || (i >= 5 && j <= 2)) return x;
      return float(i) + 0.25f * float(j);
    };
  };
  NOLT_REAL_2D a;
  make_file("m.bin", 6, 6, value(-9999.0f));
  a.build_mosaic(1, 2, std::nullopt, "m.bin", std::nullopt, -9999.0f);
  const NOLT_REAL_2D numeric = read_level("m_m_s2.bin");
  make_file("m.bin", 6, 6, value(nan));
  a.build_mosaic(1, 2, std::nullopt, "m.bin", std::nullopt, nan);
  const NOLT_REAL_2D with_nan = read_level("m_m_s2.bin");
  ASSERT_EQ(with_nan.nbx, 3);
  ASSERT_EQ(with_nan.nby, 3);
  EXPECT_EQ(numeric.values(3, 1), -9999.0f);  // a block of no-data only
  EXPECT_EQ(numeric.values(1, 1), (1.25f + 2.5f) / 2);
  for (int32_t J = 1; J <= 3; ++J) {
    for (int32_t I = 1; I <= 3; ++I) {
      if (numeric.values(I, J) == -9999.0f) {
        EXPECT_TRUE(std::isnan(with_nan.values(I, J))) << I << " " << J;
      } else {
        EXPECT_EQ(with_nan.values(I, J), numeric.values(I, J)) << I << " " << J;
      }
    }
  }
}

// A fine grid too large for memory is read in bands; a band of more cells than a grid may
// have (a header of 2^31 - 1 columns) stops before the coarse band is made, naming the file.
TEST_F(Mosaic, BandsOfMoreCellsThanAGridMayHaveStop) {
  NOLT_REAL_2D h;
  h.init_header_values(1, 2147483647, 4, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  h.file_name = "h.bin";
  h.write_header();
  test::write_file("h.bin", std::string(64, '\0'));
  NOLT_REAL_2D a;
  try {
    a.build_mosaic(1, 2, std::nullopt, "h.bin");
    ADD_FAILURE() << "no stop";
  } catch (const ProcessStop& s) {
    EXPECT_NE(s.message().find("The bands of h.bin (nbx = 2147483647, 2 rows a band): its "
                               "2147483647 x 2 cells"),
              std::string::npos)
        << s.message();
  }
  EXPECT_FALSE(fs::exists("h_m_s2.bin"));
}

TEST_F(Mosaic, FactorAndLimitCarryOverToLaterCalls) {
  make_file("a.bin", 100, 100);
  NOLT_REAL_2D a;
  a.build_mosaic(1, 3, std::nullopt, "a.bin");
  a.build_mosaic(1, std::nullopt, std::nullopt, "a.bin");  // the factor 3 again
  EXPECT_EQ(levels_of("a.bin.mosaic"), (std::vector<Level>{{3, 3, "a_m_s3.bin"}}));
  // The level count is not kept: each call computes its own (factor 3: 100 gives 3 levels, 30
  // gives 2).
  a.build_mosaic(std::nullopt, std::nullopt, std::nullopt, "a.bin");
  EXPECT_EQ(levels_of("a.bin.mosaic").size(), 3u);
  make_file("b.bin", 30, 30);
  a.build_mosaic(std::nullopt, std::nullopt, std::nullopt, "b.bin");
  EXPECT_EQ(levels_of("b.bin.mosaic").size(), 2u);
}

TEST_F(Mosaic, BandsGiveTheSameFileAsTheWholeArray) {
  // 1024 x 1030 cells (4 MB) in bands of 1 MB, factor 3, with and without no-data.
  const auto value = [](int32_t i, int32_t j) {
    return (i * 7 + j * 13) % 11 == 0 ? -1.0f : 0.001f * float(i) + 0.37f * float(j);
  };
  for (const std::optional<float> nodata : {std::optional<float>{}, std::optional<float>{-1.0f}}) {
    make_file("big.bin", 1024, 1030, value);
    NOLT_REAL_2D a;
    a.build_mosaic(2, 3, std::nullopt, "big.bin", 500, nodata);
    const std::string whole1 = read_file("big_m_s3.bin");
    const std::string whole2 = read_file("big_m_s3_m_s3.bin");
    ASSERT_EQ(whole1.size(), size_t(341 * 343 * 4));
    a.build_mosaic(2, 3, std::nullopt, "big.bin", 1, nodata);
    EXPECT_TRUE(read_file("big_m_s3.bin") == whole1);
    EXPECT_TRUE(read_file("big_m_s3_m_s3.bin") == whole2);
    // An older, longer file of the name is replaced whole.
    test::write_file("big_m_s3.bin", std::string(whole1.size() + 4000, 'x'));
    a.build_mosaic(1, 3, std::nullopt, "big.bin", 1, nodata);
    EXPECT_TRUE(read_file("big_m_s3.bin") == whole1);
  }
  std::set<std::string> files;
  for (const auto& e : fs::directory_iterator(".")) files.insert(e.path().filename().string());
  EXPECT_EQ(files, (std::set<std::string>{"big.bin", "big.bin.txt", "big.bin.mosaic",
                                          "big_m_s3.bin", "big_m_s3.bin.txt", "big_m_s3_m_s3.bin",
                                          "big_m_s3_m_s3.bin.txt"}));
}

TEST_F(Mosaic, AnEhdrInputIsNamedAfterItsValueFile) {
  make_file("dem.flt", 8, 8);
  ASSERT_TRUE(fs::exists("dem.hdr"));
  NOLT_REAL_2D a;
  a.build_mosaic(std::nullopt, std::nullopt, std::nullopt, "dem");
  EXPECT_EQ(a.file_name, "dem.flt");
  EXPECT_EQ(levels_of("dem.flt.mosaic"), (std::vector<Level>{{2, 2, "dem_m_s2.bin"}}));
  // The northern row comes first in the ".flt": the level keeps the rows in their places.
  const NOLT_REAL_2D l = read_level("dem_m_s2.bin");
  EXPECT_EQ(l.values(1, 1), 1.5f + 15.0f);
}

TEST_F(Mosaic, FactorsAndLimitsBelowOneStop) {
  make_file("s.bin", 16, 16);
  NOLT_REAL_2D a;
  EXPECT_THROW(a.build_mosaic(1, 0, std::nullopt, "s.bin"), ProcessStop);
  EXPECT_THROW(a.build_mosaic(1, std::nullopt, std::vector<int32_t>{2, -1}, "s.bin"), ProcessStop);
  EXPECT_THROW(a.build_mosaic(1, std::nullopt, std::nullopt, "s.bin", 0), ProcessStop);
  // A factor of 1 makes copies, but cannot give a level count.
  a.build_mosaic(1, 1, std::nullopt, "s.bin");
  EXPECT_EQ(levels_of("s.bin.mosaic"), (std::vector<Level>{{1, 1, "s_m_s1.bin"}}));
  EXPECT_THROW(a.build_mosaic(std::nullopt, std::nullopt, std::nullopt, "s.bin"), ProcessStop);
}

}  // namespace
}  // namespace nolt
