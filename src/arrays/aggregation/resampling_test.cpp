#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "arrays/aggregation/aggregation_test_support.hpp"
#include "arrays/family/nolt_array.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::close;
using test::direct_average;

// A value that varies along both axes and not linearly, so that a wrong weight shows.
float source_value(int32_t i, int32_t j) { return i + 10.0f * j + 0.5f * ((i * j) % 3); }

void fill_source(NOLT_REAL_2D& a, int32_t nbx, int32_t nby, double dx, double ox, double oy,
                 double tx = 0.0, double ty = 0.0) {
  test::fill_real_grid(a, nbx, nby, dx, dx, ox, oy, source_value);
  a.translx = tx;
  a.transly = ty;
}

struct RatioCase {
  std::string name;
  double new_dx;
  double tx, ty;                          // source translation
  std::optional<bool> merge;              // merge_translation
  int32_t nbx, nby;                       // expected target counts
  double origx, origy, translx, transly;  // expected target header
};

TEST(Resampling, RatiosAgainstADirectComputation) {
  const std::vector<RatioCase> cases = {
      {"ratio 2: group means", 2.0, 0, 0, std::nullopt, 5, 5, 0, 0, 0, 0},
      {"ratio 3: last column and row dropped", 3.0, 0, 0, std::nullopt, 3, 3, 0, 0, 0, 0},
      {"ratio 1.5: window averages", 1.5, 0, 0, std::nullopt, 6, 6, 0, 0, 0, 0},
      {"ratio 0.5: replication", 0.5, 0, 0, std::nullopt, 20, 20, 0, 0, 0, 0},
      {"ratio 1: cell by cell", 1.0, 0, 0, std::nullopt, 10, 10, 0, 0, 0, 0},
      {"ratio 2, translation merged", 2.0, 1000, 2000, std::nullopt, 5, 5, 1000, 2000, 0, 0},
      {"ratio 1.5, translation merged", 1.5, 1000, 2000, true, 6, 6, 1000, 2000, 0, 0},
      {"ratio 1.5, translation kept", 1.5, 1000, 2000, false, 6, 6, 0, 0, 1000, 2000},
      {"ratio 0.5, translation kept", 0.5, 1000, 2000, false, 20, 20, 0, 0, 1000, 2000},
  };
  for (const bool masked : {false, true}) {
    for (const auto& c : cases) {
      const std::string name = c.name + (masked ? ", masked" : "");
      NOLT_REAL_2D source;
      fill_source(source, 10, 10, 1.0, 0.0, 0.0, c.tx, c.ty);
      if (masked) {
        source.allocate_mask();
        source.mask.fill(mask_true);
        // One cell of a group, and a whole 2 x 2 group at (7..8, 7..8).
        for (auto [i, j] : {std::pair{3, 4}, {7, 7}, {8, 7}, {7, 8}, {8, 8}}) {
          source.mask(i, j, 1) = mask_false;
        }
      }
      NOLT_REAL_2D target;
      target.resample_to_header_real_2d(source, c.new_dx, std::nullopt, c.merge);
      EXPECT_EQ(target.storage_type, 1) << name;
      ASSERT_EQ(target.nbx, c.nbx) << name;
      ASSERT_EQ(target.nby, c.nby) << name;
      EXPECT_EQ(target.dx, c.new_dx) << name;
      EXPECT_EQ(target.dy, c.new_dx) << name;
      EXPECT_EQ(target.origx, c.origx) << name;
      EXPECT_EQ(target.origy, c.origy) << name;
      EXPECT_EQ(target.translx, c.translx) << name;
      EXPECT_EQ(target.transly, c.transly) << name;
      // Every source cell is selected in the mask it now has.
      ASSERT_TRUE(source.mask.is_allocated()) << name;
      if (!masked) {
        EXPECT_TRUE(std::all_of(source.mask.begin(), source.mask.end(), [](uint8_t f) {
          return f == mask_true;
        })) << name;
      }
      for (int32_t j = 1; j <= target.nby; ++j) {
        for (int32_t i = 1; i <= target.nbx; ++i) {
          const double x0 = target.origx + target.translx + (i - 1) * target.dx;
          const double y0 = target.origy + target.transly + (j - 1) * target.dy;
          const auto expected = direct_average(source, x0, y0, x0 + target.dx, y0 + target.dy);
          EXPECT_TRUE(close(target.values(i, j), expected.value_or(0.0), 1e-5, 1e-6))
              << name << " at (" << i << ", " << j << ")";
        }
      }
    }
  }
}

// Group means of a source whose origin is no whole number of the new cells from 0 (a DEM's
// origin is wherever its survey put it): every coarse cell takes the mean of the fine cells
// under it. The first fine cell of the groups was moved by the remainder of the origin in
// metres, read as a number of cells: 25 m cells at 500 m resampled to 75 m held no value.
TEST(Resampling, GroupMeansOfASourceAtAnyOrigin) {
  struct Case {
    int32_t nbx, nby;
    double dx, ox, oy, tx, ty, new_dx;
  };
  const Case cases[] = {
      {16, 13, 25.0, 500.0, 500.0, 0.0, 0.0, 75.0}, {16, 13, 25.0, 500025.0, 4e6, 0.0, 0.0, 75.0},
      {13, 11, 10.0, 10.0, 30.0, 0.0, 0.0, 30.0},   {9, 10, 1.0, 0.5, 0.0, 0.0, 0.0, 2.0},
      {12, 9, 1.0, -7.0, 13.0, 0.0, 0.0, 3.0},      {10, 10, 1.0, 5.0, 5.0, 1000.0, 2000.0, 2.0},
      {20, 8, 0.5, 0.25, -3.75, 0.0, 0.0, 2.0},
  };
  for (const Case& c : cases) {
    NOLT_REAL_2D source;
    fill_source(source, c.nbx, c.nby, c.dx, c.ox, c.oy, c.tx, c.ty);
    NOLT_REAL_2D target;
    target.resample_to_header_real_2d(source, c.new_dx);
    const std::string name = "cells of " + std::to_string(c.dx) + " at " + std::to_string(c.ox) +
                             ", " + std::to_string(c.oy) + " to " + std::to_string(c.new_dx);
    ASSERT_GT(target.nbx, 0) << name;
    ASSERT_GT(target.nby, 0) << name;
    for (int32_t j = 1; j <= target.nby; ++j) {
      for (int32_t i = 1; i <= target.nbx; ++i) {
        const double x0 = target.origx + target.translx + (i - 1) * target.dx;
        const double y0 = target.origy + target.transly + (j - 1) * target.dy;
        const auto expected = direct_average(source, x0, y0, x0 + target.dx, y0 + target.dy);
        ASSERT_TRUE(expected.has_value()) << name;
        EXPECT_TRUE(close(target.values(i, j), *expected, 1e-5, 1e-6))
            << name << " at (" << i << ", " << j << "): " << target.values(i, j) << " for "
            << *expected;
      }
    }
  }
}

TEST(Resampling, LeavesOutNoData) {
  // Holes of the no-data value (a whole 2 x 2 group among them) and one NaN cell: the means are
  // those of the data cells alone, and a target cell over holes only is no-data.
  const std::vector<std::pair<int32_t, int32_t>> holes{{3, 4}, {7, 7}, {8, 7}, {7, 8}, {8, 8}};
  const std::pair<int32_t, int32_t> nan_cell{5, 2};
  struct Case {
    std::string name;
    float nodata;  // 0: the array has no no-data value; NaN is still left out
    double new_dx;
  };
  const std::vector<Case> cases = {
      {"group means", -9999.0f, 2.0},        {"window averages", -9999.0f, 1.5},
      {"replication", -9999.0f, 0.5},        {"group means, real no-data", -3.25f, 2.0},
      {"NaN only, group means", 0.0f, 2.0},  {"NaN only, window averages", 0.0f, 1.5},
  };
  for (const Case& c : cases) {
    NOLT_REAL_2D source;
    fill_source(source, 10, 10, 1.0, 0.0, 0.0);
    source.nullvalue = c.nodata;
    if (c.nodata != 0.0f) {
      for (auto [i, j] : holes) source.values(i, j) = c.nodata;
    }
    source.values(nan_cell.first, nan_cell.second) = std::nanf("");
    // The reference: the same cells with the holes and the NaN unselected.
    NOLT_REAL_2D reference;
    fill_source(reference, 10, 10, 1.0, 0.0, 0.0);
    reference.allocate_mask();
    reference.mask.fill(mask_true);
    if (c.nodata != 0.0f) {
      for (auto [i, j] : holes) reference.mask(i, j, 1) = mask_false;
    }
    reference.mask(nan_cell.first, nan_cell.second, 1) = mask_false;

    NOLT_REAL_2D target;
    target.resample_to_header_real_2d(source, c.new_dx);
    EXPECT_EQ(target.nullvalue, c.nodata) << c.name;
    int32_t empty_cells = 0;
    for (int32_t j = 1; j <= target.nby; ++j) {
      for (int32_t i = 1; i <= target.nbx; ++i) {
        const double x0 = target.origx + (i - 1) * target.dx;
        const double y0 = target.origy + (j - 1) * target.dy;
        const auto expected = direct_average(reference, x0, y0, x0 + target.dx, y0 + target.dy);
        if (!expected) ++empty_cells;
        const double want = expected.value_or(c.nodata);
        EXPECT_TRUE(close(target.values(i, j), want, 1e-5, 1e-6))
            << c.name << " at (" << i << ", " << j << ")";
      }
    }
    // Targets over holes only exist in every case with holes.
    EXPECT_EQ(empty_cells > 0, c.nodata != 0.0f || c.new_dx < 1.0) << c.name;
    // The source's selection is given back as it was.
    EXPECT_TRUE(std::all_of(source.mask.begin(), source.mask.end(),
                            [](uint8_t f) { return f == mask_true; }))
        << c.name;
  }
}

TEST(Resampling, WindowAverageOfTheFirstCellByHand) {
  // dx = 1.5: cell (1, 1) covers source cell (1, 1) wholly, (2, 1) and (1, 2) by half and
  // (2, 2) by a quarter.
  NOLT_REAL_2D source;
  fill_source(source, 10, 10, 1.0, 0.0, 0.0);
  NOLT_REAL_2D target;
  target.resample_to_header_real_2d(source, 1.5);
  const double a = source_value(1, 1), b = source_value(2, 1), c = source_value(1, 2),
               d = source_value(2, 2);
  EXPECT_TRUE(close(target.values(1, 1), (a + b / 2 + c / 2 + d / 4) / 2.25, 1e-5, 1e-6));
}

TEST(Resampling, PreparedTargetKeepsItsHeader) {
  NOLT_REAL_2D source;
  fill_source(source, 10, 10, 1.0, 0.0, 0.0);
  NOLT_REAL_2D target;
  target.nbx = 4;
  target.nby = 4;
  target.dx = 1.0;
  target.dy = 1.0;
  target.origx = 8.0;
  target.origy = 8.0;
  target.allocate_real_2d();
  target.values.fill(-1.0f);
  target.resample_to_header_real_2d(source, 5.0, 5.0);  // sizes ignored
  EXPECT_EQ(target.nbx, 4);
  EXPECT_EQ(target.dx, 1.0);
  EXPECT_EQ(target.origx, 8.0);
  for (int32_t j = 1; j <= 4; ++j) {
    for (int32_t i = 1; i <= 4; ++i) {
      const float expected = (i <= 2 && j <= 2) ? source_value(i + 8, j + 8) : -1.0f;
      EXPECT_EQ(target.values(i, j), expected) << i << ", " << j;
    }
  }
}

TEST(Resampling, PreparedTargetsSayNoDataOverHolesOnly) {
  // A 2 x 2 group of holes (7..8, 7..8) and a 2 x 2 group of cells left out of the selection
  // (1..2, 1..2): over the holes a prepared target holds no-data, over the unselected cells it
  // keeps what it held.
  struct Case {
    const char* path;
    double dx, origin;
    int32_t n;
    std::pair<int32_t, int32_t> over_holes, over_unselected;
  };
  const Case cases[] = {
      {"group means", 2.0, 0.0, 5, {4, 4}, {1, 1}},
      {"window averages", 1.5, 0.25, 6, {5, 5}, {1, 1}},
      {"replication", 0.5, 0.0, 20, {16, 13}, {2, 3}},
  };
  // The target's own no-data value (0: none), and what a cell over holes holds.
  struct Target {
    const char* what;
    bool wide;
    float own_nodata;
    double over_holes;  // NaN: not a number
    float nodata_after;
  };
  const Target targets[] = {
      {"real target without no-data", false, 0.0f, -9999.0, -9999.0f},
      {"real target with its own", false, -1.0f, -1.0, -1.0f},
      {"64-bit target", true, 0.0f, std::nan(""), 0.0f},
  };
  for (const Case& c : cases) {
    for (const Target& t : targets) {
      SCOPED_TRACE(std::string(c.path) + ", " + t.what);
      NOLT_REAL_2D source;
      fill_source(source, 10, 10, 1.0, 0.0, 0.0);
      source.nullvalue = -9999.0f;
      source.allocate_mask();
      source.mask.fill(mask_true);
      for (int32_t j = 7; j <= 8; ++j)
        for (int32_t i = 7; i <= 8; ++i) source.values(i, j) = -9999.0f;
      for (int32_t j = 1; j <= 2; ++j)
        for (int32_t i = 1; i <= 2; ++i) source.mask(i, j, 1) = mask_false;
      const auto check = [&](auto& target) {
        target.init_header_values(t.wide ? 2 : 1, c.n, c.n, c.dx, c.dx, c.origin, c.origin, 0.0,
                                  0.0);
        target.allocate();
        target.values.fill(5.0f);
        if constexpr (requires { target.nullvalue; }) target.nullvalue = t.own_nodata;
        if constexpr (requires { target.nullvalue; }) {
          target.resample_to_header_real_2d(source);
          EXPECT_EQ(target.nullvalue, t.nodata_after);
        } else {
          target.resample_to_header_double_2d(source);
        }
        const double hole = target.values(c.over_holes.first, c.over_holes.second);
        if (std::isnan(t.over_holes)) {
          EXPECT_TRUE(std::isnan(hole)) << hole;
        } else {
          EXPECT_EQ(hole, t.over_holes);
        }
        EXPECT_EQ(target.values(c.over_unselected.first, c.over_unselected.second), 5.0);
        // A cell over data keeps its mean: none is no-data away from the holes.
        EXPECT_FALSE(std::isnan(target.values(c.n, 1)));
        EXPECT_NE(target.values(c.n, 1), t.over_holes);
      };
      if (t.wide) {
        NOLT_DOUBLE_2D target;
        check(target);
      } else {
        NOLT_REAL_2D target;
        check(target);
      }
    }
  }
}

// Two overlapping blocks placed as the header reader places them: offsets from the whole
// array's origin (100, 50), each block translated by that origin.
void fill_two_blocks(NOLT_REAL_MB_2D& mb) {
  mb.origx = 100.0;
  mb.origy = 50.0;
  mb.nb_blocks = 2;
  mb.allocate_blocks();
  const struct {
    int32_t nbx, nby;
    double ox, oy;
    float value;
  } blocks[2] = {{4, 4, 0.0, 0.0, 1.0f}, {4, 2, 2.0, 1.0, 2.0f}};
  for (int32_t b = 1; b <= 2; ++b) {
    NOLT_REAL_2D& blk = mb.real_blocks(b);
    blk.nbx = blocks[b - 1].nbx;
    blk.nby = blocks[b - 1].nby;
    blk.dx = 1.0;
    blk.dy = 1.0;
    blk.origx = blocks[b - 1].ox;
    blk.origy = blocks[b - 1].oy;
    blk.translx = 100.0;
    blk.transly = 50.0;
    blk.parent = &mb;
  }
  mb.allocate();
  for (int32_t b = 1; b <= 2; ++b) mb.real_blocks(b).values.fill(blocks[b - 1].value);
}

TEST(Resampling, OverlappingBlocksTheLaterBlockWins) {
  NOLT_REAL_MB_2D mb;
  fill_two_blocks(mb);
  NOLT_REAL_2D target;
  target.resample_to_header_real_2d(mb, 1.0);
  ASSERT_EQ(target.nbx, 6);  // union of [100, 104] and [102, 106]
  ASSERT_EQ(target.nby, 4);
  EXPECT_EQ(target.origx, 100.0);
  EXPECT_EQ(target.origy, 50.0);
  for (int32_t j = 1; j <= 4; ++j) {
    for (int32_t i = 1; i <= 6; ++i) {
      float expected = i <= 4 ? 1.0f : 0.0f;
      if (i >= 3 && j >= 2 && j <= 3) expected = 2.0f;
      EXPECT_EQ(target.values(i, j), expected) << i << ", " << j;
    }
  }
  EXPECT_TRUE(mb.real_blocks(1).mask.is_allocated());
  EXPECT_TRUE(mb.real_blocks(2).mask.is_allocated());
}

TEST(Resampling, OverlappingBlocksAgainstADirectComputation) {
  // Window averages (1.5) and replication (0.5): a block gives the target cells whose centre
  // lies in it the direct average of its selected cells under them; the later block wins, and a
  // cell that no block gives anything to keeps 0.
  for (const double new_dx : {1.5, 0.5}) {
    NOLT_REAL_MB_2D mb;
    fill_two_blocks(mb);
    for (int32_t b = 1; b <= 2; ++b) {
      NOLT_REAL_2D& blk = mb.real_blocks(b);
      for (int32_t j = 1; j <= blk.nby; ++j) {
        for (int32_t i = 1; i <= blk.nbx; ++i) blk.values(i, j) = source_value(i, j) + 100.0f * b;
      }
    }
    // One unselected cell of block 2 inside the overlap lets block 1 show through there.
    NOLT_REAL_2D& second = mb.real_blocks(2);
    second.allocate_mask();
    second.mask.fill(mask_true);
    second.mask(1, 1, 1) = mask_false;
    NOLT_REAL_2D target;
    target.resample_to_header_real_2d(mb, new_dx);
    ASSERT_EQ(target.nbx, static_cast<int32_t>(6.0 / new_dx)) << new_dx;
    ASSERT_EQ(target.nby, static_cast<int32_t>(4.0 / new_dx)) << new_dx;
    for (int32_t j = 1; j <= target.nby; ++j) {
      for (int32_t i = 1; i <= target.nbx; ++i) {
        const double x0 = 100.0 + (i - 1) * new_dx;
        const double y0 = 50.0 + (j - 1) * new_dx;
        double expected = 0.0;
        for (int32_t b = 1; b <= 2; ++b) {
          const NOLT_REAL_2D& blk = mb.real_blocks(b);
          const double left = blk.origx + blk.translx, bottom = blk.origy + blk.transly;
          const double cx = x0 + new_dx / 2, cy = y0 + new_dx / 2;
          if (cx < left || cx > left + blk.nbx || cy < bottom || cy > bottom + blk.nby) continue;
          const auto v = direct_average(blk, x0, y0, x0 + new_dx, y0 + new_dx);
          if (v) expected = *v;
        }
        EXPECT_TRUE(close(target.values(i, j), expected, 1e-4, 1e-6))
            << "dx " << new_dx << " at (" << i << ", " << j << ")";
      }
    }
  }
}

TEST(Resampling, AssembledBlocksResampleAsTheBlocksOfAFile) {
  // The same two blocks as an assembly of single arrays (blocks without translation, placed by
  // their offsets from the whole's world origin) and as a file gives them (each block with the
  // whole's translation): every path gives the same cells, bit for bit. A hole of block 2 over
  // block 1 leaves block 1's value; over nothing it says no-data.
  for (const double new_dx : {1.0, 0.5, 2.0, 1.5, 0.75}) {
    SCOPED_TRACE(new_dx);
    NOLT_REAL_MB_2D file_form;
    fill_two_blocks(file_form);
    std::vector<NOLT_REAL_2D> arrays(2);
    for (int32_t b = 1; b <= 2; ++b) {
      NOLT_REAL_2D& blk = file_form.real_blocks(b);
      for (int32_t j = 1; j <= blk.nby; ++j) {
        for (int32_t i = 1; i <= blk.nbx; ++i) blk.values(i, j) = source_value(i, j) + 100.0f * b;
      }
      test::fill_real_grid(arrays[b - 1], blk.nbx, blk.nby, 1.0, 1.0, 100.0 + blk.origx,
                           50.0 + blk.origy,
                           [&](int32_t i, int32_t j) { return blk.values(i, j); });
    }
    NOLT_REAL_MB_2D assembled;
    assembled.merge_blocks_real_mb_2d(&arrays);
    ASSERT_EQ(assembled.translx, 100.0);
    ASSERT_EQ(assembled.real_blocks(2).translx, 0.0);
    NOLT_REAL_2D from_file, from_assembly;
    from_file.resample_to_header_real_2d(file_form, new_dx);
    from_assembly.resample_to_header_real_2d(assembled, new_dx);
    ASSERT_EQ(from_assembly.nbx, from_file.nbx);
    ASSERT_EQ(from_assembly.nby, from_file.nby);
    EXPECT_EQ(from_assembly.origx, 100.0);
    EXPECT_TRUE(test::all_close(from_assembly.values.span(), from_file.values.span(), 0.0, 0.0));
  }
  for (const double new_dx : {1.0, 2.0, 1.5}) {
    SCOPED_TRACE(new_dx);
    NOLT_REAL_MB_2D mb;
    fill_two_blocks(mb);
    NOLT_REAL_2D& second = mb.real_blocks(2);
    second.nullvalue = -9999.0f;
    second.values.fill(second.nullvalue);  // block 2: [102, 106] x [51, 53], holes only
    NOLT_REAL_2D target;
    target.resample_to_header_real_2d(mb, new_dx);
    for (int32_t j = 1; j <= target.nby; ++j) {
      for (int32_t i = 1; i <= target.nbx; ++i) {
        const double cx = 100.0 + (i - 0.5) * new_dx;
        const float v = target.values(i, j);
        if (cx < 104.0) {
          EXPECT_EQ(v, 1.0f) << "(" << i << ", " << j << ")";  // block 1 under the holes
        } else {
          EXPECT_TRUE(v == 0.0f || v == -9999.0f) << "(" << i << ", " << j << "): " << v;
        }
      }
    }
  }
}

TEST(Resampling, GroupMeansOfBlocksLandWhereTheirFirstCellLies) {
  // With cells of 2 the groups of block 2 (from x = 102, y = 51) follow the target's cells:
  // its first row, one past the target's edge at 50, is a group of its own for the target's
  // first row, where block 2 writes after block 1 over the half it covers.
  NOLT_REAL_MB_2D mb;
  fill_two_blocks(mb);
  NOLT_REAL_2D target;
  target.resample_to_header_real_2d(mb, 2.0);
  ASSERT_EQ(target.nbx, 3);
  ASSERT_EQ(target.nby, 2);
  const float expected[2][3] = {{1, 2, 2}, {1, 2, 2}};
  for (int32_t j = 1; j <= 2; ++j) {
    for (int32_t i = 1; i <= 3; ++i) {
      EXPECT_EQ(target.values(i, j), expected[j - 1][i - 1]) << i << ", " << j;
    }
  }
}

// Group means as the rule states them, written group column by group column (rows inner):
// each group's mean goes to the target cell holding the centre of its first cell.
void group_means_by_the_rule(const NOLT_REAL_2D& s, NOLT_REAL_2D& t, int32_t kx, int32_t ky,
                             const INCLUDED_AREA& area) {
  const int32_t columns = (area.i_last - area.i_first + kx) / kx;
  const int32_t rows = (area.j_last - area.j_first + ky) / ky;
  for (int32_t gc = 0; gc < columns; ++gc) {
    for (int32_t gr = 0; gr < rows; ++gr) {
      const int32_t i0 = area.i_first + gc * kx, j0 = area.j_first + gr * ky;
      double sum = 0.0;
      int32_t count = 0;
      for (int32_t i = i0; i <= std::min(i0 + kx - 1, s.nbx); ++i) {
        for (int32_t j = j0; j <= std::min(j0 + ky - 1, s.nby); ++j) {
          if (!mask_flag(s.mask(i, j, 1))) continue;
          sum += s.values(i, j);
          ++count;
        }
      }
      if (count == 0) continue;
      const double x = index_to_coordinate(i0, s.origx, s.dx) + s.translx;
      const double y = index_to_coordinate(j0, s.origy, s.dy) + s.transly;
      const int32_t it = coordinate_to_index(x - t.translx, t.origx, t.dx);
      const int32_t jt = coordinate_to_index(y - t.transly, t.origy, t.dy);
      if (it >= 1 && it <= t.nbx && jt >= 1 && jt <= t.nby) {
        t.values(it, jt) = static_cast<float>(sum / count);
      }
    }
  }
}

TEST(Resampling, GroupMeansOnAShiftedTargetFollowTheWritingOrder) {
  // Target cells of 0.2 from -0.15 have their edges on the centres of source cells of 0.1:
  // rounding puts group columns 2 and 3 (and 5 and 6) in one target column, and likewise the
  // rows, and leaves the next target column empty. Where four groups meet and the last one has
  // no selected cell, the order of the writes decides which mean the cell keeps.
  struct Shift {
    double x, y;
  };
  for (const Shift shift : {Shift{-0.15, -0.15}, Shift{-0.15, 0.05}, Shift{0.05, 0.05}}) {
    NOLT_REAL_2D source;
    fill_source(source, 24, 24, 0.1, 0.0, 0.0);
    source.allocate_mask();
    source.mask.fill(mask_true);
    for (const int32_t first : {5, 11}) {  // groups (3, 3) and (6, 6) without selected cell
      for (int32_t i = first; i <= first + 1; ++i) {
        for (int32_t j = first; j <= first + 1; ++j) source.mask(i, j, 1) = mask_false;
      }
    }
    const auto fresh_target = [&] {
      NOLT_REAL_2D t;
      t.nbx = 14;
      t.nby = 14;
      t.dx = 0.2;
      t.dy = 0.2;
      t.origx = shift.x;
      t.origy = shift.y;
      t.allocate_real_2d();
      t.values.fill(-1.0f);
      return t;
    };
    NOLT_REAL_2D target = fresh_target();
    NOLT_REAL_2D expected = fresh_target();
    HEADER_NOLT_ARRAY source_header = source.get_header(0);
    // The target's edges do not meet the source's: the groups start at the first source cell
    // under the target, unmoved.
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
    expected.get_xy_from_ij(1, 1, x1, y1, true);
    expected.get_xy_from_ij(expected.nbx, expected.nby, x2, y2, true);
    HEADER_NOLT_ARRAY expected_header = expected.get_header(0);
    group_means_by_the_rule(
        source, expected, 2, 2,
        included_area_rule(expected_header, source_header, x1, y1, x2, y2, false, false));
    free_header_storage(expected_header);
    target.resample_to_header_real_2d(source);
    EXPECT_TRUE(test::all_close(target.values.span(), expected.values.span(), 0.0, 0.0))
        << shift.x << ", " << shift.y;
  }
}

TEST(Resampling, DoubleTargetKeepsFullPrecision) {
  NOLT_REAL_2D source;
  fill_source(source, 3, 3, 1.0, 0.0, 0.0);
  source.values.fill(0.0f);
  source.values(1, 1) = 1.0f;
  source.values(2, 2) = 1.0f;
  source.values(3, 3) = 1.0f;
  NOLT_DOUBLE_2D wide;
  wide.resample_to_header_double_2d(source, 3.0);
  EXPECT_EQ(wide.storage_type, 2);
  ASSERT_EQ(wide.nbx, 1);
  EXPECT_EQ(wide.values(1, 1), 1.0 / 3.0);
  NOLT_REAL_2D narrow;
  narrow.resample_to_header_real_2d(source, 3.0);
  EXPECT_EQ(narrow.values(1, 1), static_cast<float>(1.0 / 3.0));
}

TEST(Resampling, OtherSourcesAndMissingSizes) {
  NOLT_INTEGER_2D integers;
  integers.nbx = 2;
  integers.nby = 2;
  integers.dx = 1.0;
  integers.dy = 1.0;
  integers.allocate_integer_2d();
  integers.values.fill(7);
  NOLT_REAL_2D target;
  target.nbx = 2;
  target.nby = 2;
  target.dx = 1.0;
  target.dy = 1.0;
  target.allocate_real_2d();
  target.values.fill(3.0f);
  target.resample_to_header_real_2d(integers, 1.0);
  EXPECT_EQ(target.storage_type, 1);
  EXPECT_TRUE(
      std::all_of(target.values.begin(), target.values.end(), [](float v) { return v == 3.0f; }));

  // A target without values and without cell sizes is only given its storage type.
  NOLT_REAL_2D source;
  fill_source(source, 4, 4, 1.0, 0.0, 0.0);
  NOLT_DOUBLE_2D empty;
  empty.resample_to_header_double_2d(source);
  EXPECT_EQ(empty.storage_type, 2);
  EXPECT_EQ(empty.nbx, 0);
  EXPECT_FALSE(empty.values.is_allocated());
  EXPECT_FALSE(source.mask.is_allocated());
}

TEST(Resampling, WholeNumberOfCellsSurvivesRounding) {
  // 9 cells of 0.1 span 0.9, three cells of 0.1 x 3 = 0.30000000000000004; the quotient falls
  // a rounding error short of 3.
  NOLT_REAL_2D source;
  fill_source(source, 9, 9, 0.1, 0.0, 0.0);
  NOLT_REAL_2D target;
  target.resample_to_header_real_2d(source, 0.1 * 3);
  EXPECT_EQ(target.nbx, 3);
  EXPECT_EQ(target.nby, 3);
}

}  // namespace
}  // namespace nolt
