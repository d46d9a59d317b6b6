#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// A real array whose cell (i, j) holds i + 10000 j, with an origin and a translation.
NOLT_REAL_2D numbered(int32_t nbx, int32_t nby, double origx = 1000.0, double origy = 2000.0,
                      double translx = 50000.0, double transly = 60000.0) {
  NOLT_REAL_2D a;
  a.init_header_values(1, nbx, nby, 2.0, 0.5, origx, origy, translx, transly);
  a.allocate();
  for (int32_t j = 1; j <= nby; ++j)
    for (int32_t i = 1; i <= nbx; ++i) a.values(i, j) = static_cast<float>(i + 10000 * j);
  return a;
}

// Every cell of every tile equals, bit for bit, the source cell at the tile's place.
void expect_tiles_hold(const NOLT_REAL_2D& s, const NOLT_ARRAY& tiles) {
  int64_t cells = 0;
  for (int32_t b = 1; b <= tiles.nb_blocks; ++b) {
    const auto& block = dynamic_cast<const NOLT_REAL_2D&>(*tiles.blocks(b));
    const int32_t i0 = static_cast<int32_t>(std::lround(block.origx / s.dx));
    const int32_t j0 = static_cast<int32_t>(std::lround(block.origy / s.dy));
    for (int32_t j = 1; j <= block.nby; ++j) {
      for (int32_t i = 1; i <= block.nbx; ++i) {
        ASSERT_EQ(std::memcmp(&block.values(i, j), &s.values(i0 + i, j0 + j), sizeof(float)), 0)
            << "block " << b << " cell " << i << ", " << j;
        ++cells;
      }
    }
  }
  EXPECT_EQ(cells, int64_t{s.nbx} * s.nby);
}

TEST(Splitting, TilesOfTheRequestedSize) {
  struct Case {
    int32_t nbx, nby, mx, my;
    std::vector<std::array<int32_t, 2>> sizes;  // per block, in block order
  };
  const Case cases[] = {
      {8, 6, 10, 10, {{8, 6}}},
      {25, 10, 10, 10, {{10, 10}, {10, 10}, {5, 10}}},
      {20, 10, 10, 10, {{10, 10}, {10, 10}}},
      {7, 5, 3, 3, {{3, 3}, {3, 3}, {1, 3}, {3, 2}, {3, 2}, {1, 2}}},
      {0, 4, 3, 3, {{0, 3}, {0, 1}}},
  };
  for (const Case& c : cases) {
    const NOLT_REAL_2D s = numbered(c.nbx, c.nby);
    NOLT_REAL_MB_2D t;
    t.split_into_blocks_real_mb_2d(s, c.mx, c.my);
    ASSERT_EQ(t.nb_blocks, static_cast<int32_t>(c.sizes.size())) << c.nbx;
    EXPECT_EQ(t.storage_type, 3);
    // The tiled array keeps the source's origin and translation; block origins are offsets.
    EXPECT_EQ(t.origx, s.origx);
    EXPECT_EQ(t.origy, s.origy);
    EXPECT_EQ(t.translx, s.translx);
    EXPECT_EQ(t.transly, s.transly);
    const int64_t tx = c.nbx <= c.mx ? 1 : (c.nbx + c.mx - 1) / c.mx;
    for (int32_t b = 1; b <= t.nb_blocks; ++b) {
      const NOLT_REAL_2D& block = t.real_blocks(b);
      EXPECT_EQ(block.nbx, c.sizes[b - 1][0]) << b;
      EXPECT_EQ(block.nby, c.sizes[b - 1][1]) << b;
      EXPECT_EQ(block.storage_type, 1);
      EXPECT_EQ(block.dx, 2.0);
      EXPECT_EQ(block.dy, 0.5);
      EXPECT_EQ(block.origx, static_cast<double>((b - 1) % tx * c.mx) * 2.0) << b;
      EXPECT_EQ(block.origy, static_cast<double>((b - 1) / tx * c.my) * 0.5) << b;
      EXPECT_EQ(block.translx, 0.0);
    }
    expect_tiles_hold(s, t);
  }
  // Any value, a no-data pattern or a NaN with a payload among them, arrives bit for bit.
  NOLT_REAL_2D odd = numbered(5, 1);
  const uint32_t payload = 0x7fc01234u;
  std::memcpy(&odd.values(4, 1), &payload, 4);
  odd.values(5, 1) = -99999.0f;
  NOLT_REAL_MB_2D t;
  t.split_into_blocks_real_mb_2d(odd, 2, 1);
  expect_tiles_hold(odd, t);
}

TEST(Splitting, OnlyRealArraysAreSplit) {
  NOLT_INTEGER_2D i;
  i.init_header_values(6, 4, 4, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  i.allocate();
  NOLT_REAL_MB_2D t;
  t.split_into_blocks_real_mb_2d(i, 2, 2);
  EXPECT_EQ(t.nb_blocks, 0);
  EXPECT_FALSE(t.real_blocks.is_allocated());
  const NOLT_REAL_2D s = numbered(4, 4);
  t.split_into_blocks_real_mb_2d(s, 0, 2);  // no tile of no column
  EXPECT_EQ(t.nb_blocks, 0);
}

TEST(Splitting, LargeArraysAreWrittenInTilesThatReadBackInPlace) {
  const NOLT_REAL_2D whole = numbered(2500, 1000);
  NOLT_REAL_2D a = whole;
  a.reset_mask();
  a.mask(2500, 1000, 1) = mask_true;
  a.write_array_within_size(" 'tiles.bin' ", true, 1000, 1000);
  EXPECT_EQ(a.file_name, "tiles.bin");
  EXPECT_EQ(fs::file_size("tiles.bin"), 2500u * 1000u * 4u);
  // The mask file is the array's own, not the tiles'.
  EXPECT_EQ(fs::file_size("tiles.bin.napbino"), 2500u * 1000u);

  NOLT_REAL_MB_2D back;
  back.read_array("tiles.bin");
  ASSERT_EQ(back.nb_blocks, 3);
  EXPECT_EQ(back.origx, 1000.0);
  EXPECT_EQ(back.origy, 2000.0);
  EXPECT_EQ(back.translx, 50000.0);
  const int32_t widths[3] = {1000, 1000, 500};
  for (int32_t b = 1; b <= 3; ++b) {
    const NOLT_REAL_2D& block = back.real_blocks(b);
    EXPECT_EQ(block.nbx, widths[b - 1]);
    EXPECT_EQ(block.nby, 1000);
    // The first cell of each tile lies, in world coordinates, where it lay in the source.
    double x = 0.0, y = 0.0, sx = 0.0, sy = 0.0;
    block.get_xy_from_ij(1, 1, x, y, true);
    whole.get_xy_from_ij(1 + 1000 * (b - 1), 1, sx, sy, true);
    EXPECT_EQ(x, sx) << b;
    EXPECT_EQ(y, sy) << b;
  }
  expect_tiles_hold(whole, back);

  // Within the limits, or without them: the array itself.
  numbered(1000, 1000).write_array_within_size("fit.bin", std::nullopt, 1000, 1000);
  NOLT_REAL_2D fit;
  fit.read_array("fit.bin");
  EXPECT_EQ(fit.nbx, 1000);
  NOLT_REAL_2D unlimited = whole;
  unlimited.write_array_within_size("out.bin");
  NOLT_REAL_2D out;
  out.read_array("out.bin");
  EXPECT_EQ(out.nbx, 2500);
}

TEST(Splitting, TiledWritesThatCannotBeMadeWriteNothing) {
  struct Case {
    const char* name;
    int32_t mx;
    bool integer;
    const char* message;
  };
  const Case cases[] = {
      {"a.asc", 2, false,
       " The array a.asc of 3 x 2 cells exceeds the size limit of 2 x 2 cells: the .asc form "
       "holds no tiles, nothing is written\n"},
      {"a.flt", 2, false, nullptr},
      {"a.hdr", 2, false, nullptr},
      {"a.tif", 2, false, nullptr},
      {"a.bin", 2, true,
       " The array a.bin of 3 x 2 cells exceeds the size limit of 2 x 2 cells: only real arrays "
       "are written in tiles, nothing is written\n"},
      {"a.bin", 0, false,
       " The array a.bin of 3 x 2 cells exceeds the size limit of 0 x 2 cells: a limit below 1 "
       "cell gives no tile, nothing is written\n"},
  };
  for (const Case& c : cases) {
    NOLT_REAL_2D r = numbered(3, 2);
    NOLT_INTEGER_2D i;
    i.init_header_values(6, 3, 2, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
    i.allocate();
    NOLT_ARRAY& a = c.integer ? static_cast<NOLT_ARRAY&>(i) : r;
    a.reset_mask();
    ConsoleCapture cap;
    EXPECT_THROW(a.write_array_within_size(c.name, true, c.mx, 2), ProcessStop) << c.name;
    if (c.message != nullptr) {
      EXPECT_EQ(cap.text(), c.message);
    }
    EXPECT_TRUE(fs::is_empty(fs::current_path())) << c.name;
  }
}

}  // namespace
}  // namespace nolt
