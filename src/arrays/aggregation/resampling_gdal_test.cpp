// Resampling against gdalwarp over seeded grids of the sizes users meet: cell sizes that do not
// divide the extent, origins off the cells, holes and cells left out of the selection, targets
// set up from the source and targets prepared beforehand off its grid. The area-weighted mean
// is gdalwarp's "average", replication its "near"; group means of a whole ratio are averages
// over the aligned target that they set up.
// Mosaics of single arrays assembled into blocks (side by side, overlapping, with gaps, with
// no-data and left-out cells, of finer, coarser and unrelated cell sizes) resample as
// gdal_merge.py, gdalbuildvrt and gdalwarp lay their sources one over the other: the later
// block wins where it has a value, and its no-data lets the blocks under it show.
// Mosaic levels are gdalwarp's averages of the level below them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "arrays/aggregation/aggregation_test_support.hpp"
#include "arrays/family/nolt_array.hpp"
#include "core/process/run_command.hpp"
#include "gdal_raw.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::close;
using test::direct_average;
using test::gdal_number;

constexpr float gdal_nodata = -99999.0f;
constexpr float prepared_fill = -77777.0f;  // what a prepared target holds before

// The source as a raw north-up grid of 32-bit reals behind a VRT giving its placement; cells
// that are holes or not selected hold GDAL's no-data value.
std::string write_source_vrt(const NOLT_REAL_2D& a, const std::string& base) {
  std::string bytes(size_t(a.nbx) * size_t(a.nby) * 4, '\0');
  for (int32_t row = 0; row < a.nby; ++row) {
    const int32_t j = a.nby - row;
    for (int32_t i = 1; i <= a.nbx; ++i) {
      float v = a.values(i, j);
      if ((a.mask.is_allocated() && !mask_flag(a.mask(i, j, 1))) ||
          (a.nullvalue != 0.0f && v == a.nullvalue)) {
        v = gdal_nodata;
      }
      std::memcpy(&bytes[(size_t(row) * size_t(a.nbx) + size_t(i - 1)) * 4], &v, 4);
    }
  }
  test::write_file(base + ".raw", bytes);
  const double x0 = a.origx + a.translx, y1 = a.origy + a.transly + a.nby * a.dy;
  std::ostringstream v;
  v << "<VRTDataset rasterXSize=\"" << a.nbx << "\" rasterYSize=\"" << a.nby << "\">\n"
    << " <GeoTransform>" << gdal_number(x0) << ", " << gdal_number(a.dx) << ", 0, "
    << gdal_number(y1) << ", 0, " << gdal_number(-a.dy) << "</GeoTransform>\n"
    << " <VRTRasterBand dataType=\"Float32\" band=\"1\" subClass=\"VRTRawRasterBand\">\n"
    << "  <NoDataValue>" << gdal_nodata << "</NoDataValue>\n"
    << "  <SourceFilename relativeToVRT=\"0\">" << base << ".raw</SourceFilename>\n"
    << "  <ImageOffset>0</ImageOffset><PixelOffset>4</PixelOffset><LineOffset>"
    << int64_t(4) * a.nbx << "</LineOffset><ByteOrder>LSB</ByteOrder>\n"
    << " </VRTRasterBand>\n</VRTDataset>\n";
  test::write_file(base + ".vrt", v.str());
  return base + ".vrt";
}

// The raw grid of 64-bit reals that a GDAL program wrote for the target: cell (i, j) at
// [(i - 1) + (nby - j) nbx], NaN where GDAL gives no value.
std::vector<double> read_gdal_output(const std::string& out, const NOLT_REAL_2D& t) {
  const std::string bytes = test::read_file(out);
  std::vector<double> values(size_t(t.nbx) * size_t(t.nby), std::nan(""));
  EXPECT_EQ(bytes.size(), values.size() * 8);
  if (bytes.size() != values.size() * 8) return values;
  for (size_t k = 0; k < values.size(); ++k) {
    double v;
    std::memcpy(&v, &bytes[k * 8], 8);
    if (v != double(gdal_nodata)) values[k] = v;
  }
  return values;
}

// gdalwarp of the sources, each over the ones before, onto the target's grid with `method`.
std::vector<double> gdal_warp(const std::vector<std::string>& vrts, const NOLT_REAL_2D& t,
                              const std::string& method, const std::string& base) {
  const std::string out = base + "_warp.raw";
  const double x0 = t.origx + t.translx, y0 = t.origy + t.transly;
  std::vector<std::string> args = {"-q",
                                   "-overwrite",
                                   "-r",
                                   method,
                                   "-et",
                                   "0",
                                   "-wt",
                                   "Float64",
                                   "-ot",
                                   "Float64",
                                   "-of",
                                   "ENVI",
                                   "-dstnodata",
                                   gdal_number(gdal_nodata),
                                   "-te",
                                   gdal_number(x0),
                                   gdal_number(y0),
                                   gdal_number(x0 + t.nbx * t.dx),
                                   gdal_number(y0 + t.nby * t.dy),
                                   "-ts",
                                   std::to_string(t.nbx),
                                   std::to_string(t.nby)};
  args.insert(args.end(), vrts.begin(), vrts.end());
  args.push_back(out);
  std::string log;
  EXPECT_EQ(run_command_capture("gdalwarp", args, log), 0) << log;
  return read_gdal_output(out, t);
}

// Cells of ours against a GDAL program's: empty on both sides or values within the tolerances.
struct CellComparison {
  const char* by;
  double atol, rtol;
  int32_t compared = 0, empty = 0, mismatches = 0;

  void check(int32_t i, int32_t j, float ours, bool ours_empty, double theirs) {
    if (std::isnan(theirs) || ours_empty) {
      ++empty;
      if (std::isnan(theirs) != ours_empty) {
        ++mismatches;
        ADD_FAILURE() << "cell (" << i << ", " << j << "): ours " << ours << ", " << by << " "
                      << theirs;
      }
      return;
    }
    ++compared;
    const auto ok = close(ours, theirs, atol, rtol);
    if (!ok) {
      ++mismatches;
      ADD_FAILURE() << "cell (" << i << ", " << j << ") against " << by << ": " << ok.message();
    }
  }
};

struct SweepCase {
  const char* name;
  int32_t nbx, nby;
  double dx, dy, ox, oy;  // source
  double new_dx, new_dy;  // target cells
  bool prepared;          // a target of its own header, off the source's grid
  double px, py;          // its origin, relative to the source's
  int32_t pnx, pny;       // and its counts
  const char* method;     // gdalwarp's law for this path
  double hole_fraction;   // cells without a value
  bool holes_by_value;    // as the no-data value, else left out of the selection
};

TEST(ResamplingAgainstGdal, SeededGridsAsGdalwarpAveragesAndPicks) {
  if (!program_available("gdalwarp")) GTEST_SKIP() << "gdalwarp not installed";
  const SweepCase cases[] = {
      {"1 x 1, ratio 1", 1, 1, 2.0, 2.0, 3.3, -7.1, 2.0, 2.0, false, 0, 0, 0, 0, "near", 0, false},
      {"1 x 1, finer by 4", 1, 1, 2.0, 2.0, 3.3, -7.1, 0.5, 0.5, false, 0, 0, 0, 0, "near", 0,
       false},
      {"3 x 7 onto 0.7", 3, 7, 1.0, 1.0, 0.25, 0.6, 0.7, 0.7, false, 0, 0, 0, 0, "average", 0.1,
       false},
      {"37 x 23, ratio 3, holes", 37, 23, 2.5, 2.5, 1000.3, 2000.7, 7.5, 7.5, false, 0, 0, 0, 0,
       "average", 0.2, true},
      {"37 x 23, ratio 2 by 3, left out", 37, 23, 2.0, 1.5, -3.2, 5.9, 4.0, 4.5, false, 0, 0, 0, 0,
       "average", 0.25, false},
      {"41 x 29 onto 1.7 x 2.3", 41, 29, 1.0, 1.25, 12.1, 3.3, 1.7, 2.3, false, 0, 0, 0, 0,
       "average", 0.15, true},
      {"64 x 48, finer by 2 x 4", 64, 48, 2.0, 2.0, 0.5, 0.5, 1.0, 0.5, false, 0, 0, 0, 0, "near",
       0.1, false},
      {"200 x 150 onto 3.3", 200, 150, 1.0, 1.0, 7.77, 1.11, 3.3, 3.3, false, 0, 0, 0, 0, "average",
       0.05, true},
      {"150 x 200 onto 0.6", 150, 200, 1.0, 1.0, -0.4, 0.35, 0.6, 0.6, false, 0, 0, 0, 0, "average",
       0.05, false},
      {"prepared off the grid, 1.3", 60, 50, 1.0, 1.0, 0.0, 0.0, 1.3, 1.3, true, -5.35, 7.15, 40,
       40, "average", 0.1, true},
      {"prepared off the grid, 0.45 x 0.8", 30, 25, 1.0, 1.0, 2.0, 3.0, 0.45, 0.8, true, 3.1, -1.7,
       70, 40, "average", 0.1, false},
      {"prepared over a corner, 2.75", 40, 40, 1.0, 1.0, 0.0, 0.0, 2.75, 2.75, true, 30.4, 31.6, 10,
       10, "average", 0.0, false},
      {"2000 x 2000, ratio 4", 2000, 2000, 1.0, 1.0, 0.5, 0.25, 4.0, 4.0, false, 0, 0, 0, 0,
       "average", 0.02, true},
      {"2000 x 2000 onto 7.3", 2000, 2000, 1.0, 1.0, 0.0, 0.0, 7.3, 7.3, false, 0, 0, 0, 0,
       "average", 0.02, false},
  };
  uint32_t seed = 4127;
  for (const SweepCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 gen(seed++);
    std::uniform_real_distribution<float> value(-50.0f, 150.0f);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    NOLT_REAL_2D source;
    test::fill_real_grid(source, c.nbx, c.nby, c.dx, c.dy, c.ox, c.oy,
                         [&](int32_t, int32_t) { return value(gen); });
    if (c.holes_by_value) {
      source.nullvalue = -9999.0f;
    } else {
      source.allocate_mask();
      source.mask.fill(mask_true);
    }
    for (int32_t j = 1; j <= c.nby; ++j) {
      for (int32_t i = 1; i <= c.nbx; ++i) {
        if (u(gen) >= c.hole_fraction) continue;
        if (c.holes_by_value) {
          source.values(i, j) = source.nullvalue;
        } else {
          source.mask(i, j, 1) = mask_false;
        }
      }
    }
    NOLT_REAL_2D target;
    if (c.prepared) {
      target.nbx = c.pnx;
      target.nby = c.pny;
      target.dx = c.new_dx;
      target.dy = c.new_dy;
      target.origx = c.ox + c.px;
      target.origy = c.oy + c.py;
      target.allocate_real_2d();
      target.values.fill(prepared_fill);
    }
    target.resample_to_header_real_2d(source, c.new_dx, c.new_dy);
    if (!c.prepared) {
      // The set-up target: the source's origin, the strip narrower than a cell dropped.
      EXPECT_EQ(target.nbx, int32_t(c.nbx * c.dx / c.new_dx));
      EXPECT_EQ(target.nby, int32_t(c.nby * c.dy / c.new_dy));
      EXPECT_EQ(target.origx, c.ox);
      EXPECT_EQ(target.origy, c.oy);
    }
    const std::string base = (test::temp_dir() / ("sweep" + std::to_string(seed))).string();
    const auto warped = gdal_warp({write_source_vrt(source, base)}, target, c.method, base);
    ASSERT_EQ(warped.size(), size_t(target.nbx) * size_t(target.nby));
    const float empty = c.prepared ? prepared_fill : 0.0f;
    const double L = c.ox, R = c.ox + c.nbx * c.dx, B = c.oy, T = c.oy + c.nby * c.dy;
    // 32-bit values and means rounded to 32 bits; GDAL's in 64.
    CellComparison cells{"gdalwarp", 2e-5, 2e-6};
    int32_t edge_cells = 0;
    for (int32_t j = 1; j <= target.nby && cells.mismatches < 10; ++j) {
      for (int32_t i = 1; i <= target.nbx && cells.mismatches < 10; ++i) {
        const double x0 = target.origx + (i - 1) * target.dx, x1 = x0 + target.dx;
        const double y0 = target.origy + (j - 1) * target.dy, y1 = y0 + target.dy;
        double theirs = warped[size_t(i - 1) + size_t(target.nby - j) * size_t(target.nbx)];
        const char* by = "gdalwarp";
        if (x0 < L || x1 > R || y0 < B || y1 > T) {
          // A target cell partly over the source: gdalwarp gives cells near the source values
          // it does not cover. Ours are taken when the source covers more than half their
          // width and height, and then hold the area-weighted mean of what it covers.
          ++edge_cells;
          by = "the area-weighted mean";
          const double wx = std::min(x1, R) - std::max(x0, L);
          const double wy = std::min(y1, T) - std::max(y0, B);
          theirs = wx > 0.5 * target.dx && wy > 0.5 * target.dy
                       ? direct_average(source, x0, y0, x1, y1).value_or(std::nan(""))
                       : std::nan("");
          if (std::fabs(wx - 0.5 * target.dx) < 1e-9 || std::fabs(wy - 0.5 * target.dy) < 1e-9) {
            continue;
          }
        }
        const float ours = target.values(i, j);
        cells.by = by;
        cells.check(i, j, ours, ours == empty || (c.holes_by_value && ours == source.nullvalue),
                    theirs);
      }
    }
    EXPECT_EQ(edge_cells > 0, c.prepared);
    EXPECT_GT(cells.compared, 0);
  }
}

// The output of a GDAL program run with `args` and then the output's name.
std::vector<double> gdal_run(const std::string& program, std::vector<std::string> args,
                             const NOLT_REAL_2D& t, const std::string& out) {
  args.push_back(out);
  std::string log;
  EXPECT_EQ(run_command_capture(program, args, log), 0) << log;
  return read_gdal_output(out, t);
}

// The mosaic of the sources on the target's grid by gdal_merge.py: each source over the ones
// before, its no-data cells leaving theirs.
std::vector<double> gdal_merged(const std::vector<std::string>& vrts, const NOLT_REAL_2D& t,
                                const std::string& base) {
  const double x0 = t.origx + t.translx, y0 = t.origy + t.transly;
  std::vector<std::string> args = {"-q",
                                   "-of",
                                   "ENVI",
                                   "-ot",
                                   "Float64",
                                   "-n",
                                   gdal_number(gdal_nodata),
                                   "-a_nodata",
                                   gdal_number(gdal_nodata),
                                   "-init",
                                   gdal_number(gdal_nodata),
                                   "-ps",
                                   gdal_number(t.dx),
                                   gdal_number(t.dy),
                                   "-ul_lr",
                                   gdal_number(x0),
                                   gdal_number(y0 + t.nby * t.dy),
                                   gdal_number(x0 + t.nbx * t.dx),
                                   gdal_number(y0)};
  args.insert(args.end(), vrts.begin(), vrts.end());
  args.push_back("-o");
  return gdal_run("gdal_merge.py", args, t, base + "_merge.raw");
}

// The same through gdalbuildvrt and gdal_translate.
std::vector<double> gdal_built(const std::vector<std::string>& vrts, const NOLT_REAL_2D& t,
                               const std::string& base) {
  const double x0 = t.origx + t.translx, y0 = t.origy + t.transly;
  std::vector<std::string> args = {"-q",
                                   "-te",
                                   gdal_number(x0),
                                   gdal_number(y0),
                                   gdal_number(x0 + t.nbx * t.dx),
                                   gdal_number(y0 + t.nby * t.dy),
                                   "-tr",
                                   gdal_number(t.dx),
                                   gdal_number(t.dy),
                                   "-srcnodata",
                                   gdal_number(gdal_nodata),
                                   "-vrtnodata",
                                   gdal_number(gdal_nodata),
                                   base + "_built.vrt"};
  args.insert(args.end(), vrts.begin(), vrts.end());
  std::string log;
  EXPECT_EQ(run_command_capture("gdalbuildvrt", args, log), 0) << log;
  return gdal_run("gdal_translate", {"-q", "-of", "ENVI", "-ot", "Float64", base + "_built.vrt"}, t,
                  base + "_built.raw");
}

// One block of a mosaic, in cells of the mosaic's target D from its origin.
struct BlockCase {
  int32_t nbx, nby;
  double size;           // cell size in D
  double ox, oy;         // origin in D
  double hole_fraction;  // cells without a value
  bool holes_by_value;   // as the no-data value, else left out of the selection
};

struct MosaicCase {
  const char* name;
  double D, ox, oy;  // the target's cells and the mosaic's place
  std::vector<BlockCase> blocks;
  bool merge;  // blocks of the target's cells: gdal_merge.py and gdalbuildvrt compare too
  // A target prepared beforehand, off the mosaic's grid: its origin from the mosaic's place,
  // in D, and its counts (none when 0).
  double px = 0.0, py = 0.0;
  int32_t pnx = 0, pny = 0;
};

TEST(MultiBlockResamplingAgainstGdal, MosaicsOfBlocksAsGdalMergesThem) {
  if (!program_available("gdalwarp")) GTEST_SKIP() << "gdalwarp not installed";
  const bool merge_tools = program_available("gdal_merge.py") &&
                           program_available("gdalbuildvrt") && program_available("gdal_translate");
  const std::vector<MosaicCase> cases = {
      {"side by side",
       2.0,
       100.0,
       50.0,
       {{10, 8, 1, 0, 0, 0.1, false}, {7, 8, 1, 10, 0, 0.1, true}},
       true},
      {"overlapping, the later one on top",
       1.0,
       -20.0,
       30.0,
       {{12, 9, 1, 0, 0, 0.0, false}, {8, 6, 1, 5, 2, 0.0, false}, {4, 12, 1, 3, -2, 0.0, false}},
       true},
      {"with a gap between them",
       2.5,
       0.0,
       0.0,
       {{6, 6, 1, 0, 0, 0.0, false}, {5, 4, 1, 9, 7, 0.0, false}},
       true},
      {"no-data of the later one over the earlier",
       1.0,
       10.0,
       10.0,
       {{15, 12, 1, 0, 0, 0.05, true}, {9, 8, 1, 3, 2, 0.4, true}},
       true},
      {"cells left out of the later one over the earlier",
       1.0,
       10.0,
       10.0,
       {{15, 12, 1, 0, 0, 0.05, false}, {9, 8, 1, 3, 2, 0.4, false}},
       true},
      {"finer by 2 over coarse ones",
       2.0,
       1000.0,
       2000.0,
       {{10, 10, 1, 0, 0, 0.0, false}, {12, 10, 0.5, 2, 3, 0.2, true}},
       false},
      {"finer by 3 and coarser by 2",
       3.0,
       -300.0,
       0.0,
       {{12, 12, 1.0 / 3.0, 0, 0, 0.1, false},
        {5, 4, 2, 2, 1, 0.1, true},
        {9, 9, 1.0 / 3.0, 5, 6, 0.3, true}},
       false},
      {"cells of 0.4 and of 1.5",
       1.0,
       0.0,
       0.0,
       {{20, 15, 0.4, 0, 0, 0.1, false},
        {6, 4, 1.5, 4, 1, 0.1, true},
        {10, 10, 0.4, 1, 3, 0.0, false}},
       false},
      {"cells of 0.4, 0.7 and 1.5 off the target's cells",
       1.0,
       3.0,
       -2.0,
       {{20, 15, 0.4, 0, 0, 0.1, false},
        {7, 5, 1.5, 3.3, 1.45, 0.2, true},
        {13, 11, 0.7, 1.15, 3.85, 0.1, true}},
       false},
      {"a prepared target off the blocks of 0.4, 0.7 and 1.5",
       1.0,
       3.0,
       -2.0,
       {{20, 15, 0.4, 0, 0, 0.1, false},
        {7, 5, 1.5, 3.3, 1.45, 0.2, true},
        {13, 11, 0.7, 1.15, 3.85, 0.1, true}},
       false,
       -1.35,
       0.6,
       14,
       12},
      {"four large blocks",
       2.0,
       0.0,
       0.0,
       {{300, 200, 1, 0, 0, 0.05, true},
        {600, 300, 0.5, 250, 150, 0.05, true},
        {150, 100, 2, 100, 250, 0.05, false},
        {200, 400, 1, 480, 0, 0.05, true}},
       false},
  };
  uint32_t seed = 9311;
  int32_t index = 0;
  for (const MosaicCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 gen(seed++);
    std::uniform_real_distribution<float> value(-50.0f, 150.0f);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const std::string base = (test::temp_dir() / ("mosaic" + std::to_string(++index))).string();
    std::vector<NOLT_REAL_2D> arrays(c.blocks.size());
    std::vector<std::string> vrts;
    for (size_t b = 0; b < c.blocks.size(); ++b) {
      const BlockCase& k = c.blocks[b];
      NOLT_REAL_2D& a = arrays[b];
      test::fill_real_grid(a, k.nbx, k.nby, k.size * c.D, k.size * c.D, c.ox + k.ox * c.D,
                           c.oy + k.oy * c.D, [&](int32_t, int32_t) { return value(gen); });
      a.allocate_mask();
      a.mask.fill(mask_true);
      if (k.holes_by_value) a.nullvalue = -9999.0f;
      for (int32_t j = 1; j <= k.nby; ++j) {
        for (int32_t i = 1; i <= k.nbx; ++i) {
          if (u(gen) >= k.hole_fraction) continue;
          if (k.holes_by_value) {
            a.values(i, j) = a.nullvalue;
          } else {
            a.mask(i, j, 1) = mask_false;
          }
        }
      }
      vrts.push_back(write_source_vrt(a, base + "_" + std::to_string(b + 1)));
    }
    NOLT_REAL_MB_2D mosaic;
    mosaic.merge_blocks_real_mb_2d(&arrays);
    ASSERT_EQ(mosaic.nb_blocks, int32_t(arrays.size()));
    for (size_t b = 0; b < arrays.size(); ++b) {
      mosaic.real_blocks(int32_t(b + 1)).mask = arrays[b].mask;
      mosaic.real_blocks(int32_t(b + 1)).nullvalue = arrays[b].nullvalue;
    }
    NOLT_REAL_2D target;
    if (c.pnx > 0) {
      target.nbx = c.pnx;
      target.nby = c.pny;
      target.dx = c.D;
      target.dy = c.D;
      target.origx = c.ox + c.px * c.D;
      target.origy = c.oy + c.py * c.D;
      target.allocate_real_2d();
      target.values.fill(prepared_fill);
    }
    target.resample_to_header_real_2d(mosaic, c.D, c.D);
    std::vector<std::pair<const char*, std::vector<double>>> theirs;
    // Each block warped alone, laid over the ones before where it holds the whole cell and
    // gives it a value: gdalwarp gives a finer source's average to cells beside it too. A cell
    // that a block of unrelated cells covers in part is the block's where it covers more than
    // half the cell's width and height, with the area-weighted mean of what it covers; cells
    // covered by exactly half are left out.
    std::vector<double> laid(size_t(target.nbx) * size_t(target.nby), std::nan(""));
    std::vector<uint8_t> undecided(laid.size(), 0);
    for (size_t b = 0; b < arrays.size(); ++b) {
      const NOLT_REAL_2D& a = arrays[b];
      const auto one = gdal_warp({vrts[b]}, target, "average", base + "_" + std::to_string(b + 1));
      ASSERT_EQ(one.size(), laid.size());
      const double L = a.origx, R = L + a.nbx * a.dx, B = a.origy, T = B + a.nby * a.dy;
      for (int32_t j = 1; j <= target.nby; ++j) {
        for (int32_t i = 1; i <= target.nbx; ++i) {
          const double x0 = target.origx + (i - 1) * c.D, y0 = target.origy + (j - 1) * c.D;
          const double wx = std::min(x0 + c.D, R) - std::max(x0, L);
          const double wy = std::min(y0 + c.D, T) - std::max(y0, B);
          const double eps = 1e-9 * c.D;
          const size_t k = size_t(i - 1) + size_t(target.nby - j) * size_t(target.nbx);
          if (wx >= c.D - eps && wy >= c.D - eps) {
            if (!std::isnan(one[k])) laid[k] = one[k];
          } else if (std::fabs(wx - 0.5 * c.D) < eps || std::fabs(wy - 0.5 * c.D) < eps) {
            if (wx > 0.0 && wy > 0.0) undecided[k] = 1;
          } else if (wx > 0.5 * c.D && wy > 0.5 * c.D) {
            const auto v = direct_average(a, x0, y0, x0 + c.D, y0 + c.D);
            if (v) laid[k] = *v;
          }
        }
      }
    }
    theirs.emplace_back("gdalwarp, block over block", laid);
    if (c.merge && merge_tools) {
      theirs.emplace_back("gdalwarp", gdal_warp(vrts, target, "near", base));
      theirs.emplace_back("gdal_merge.py", gdal_merged(vrts, target, base));
      theirs.emplace_back("gdalbuildvrt", gdal_built(vrts, target, base));
    }
    // What a cell that no block gives a value holds: the first block's no-data value, or 0.
    const float empty = c.pnx > 0 ? prepared_fill : arrays.front().nullvalue;
    for (const auto& [by, values] : theirs) {
      SCOPED_TRACE(by);
      ASSERT_EQ(values.size(), size_t(target.nbx) * size_t(target.nby));
      CellComparison cells{by, 2e-5, 2e-6};
      for (int32_t j = 1; j <= target.nby && cells.mismatches < 10; ++j) {
        for (int32_t i = 1; i <= target.nbx && cells.mismatches < 10; ++i) {
          const size_t k = size_t(i - 1) + size_t(target.nby - j) * size_t(target.nbx);
          if (undecided[k]) continue;
          const float ours = target.values(i, j);
          const bool ours_empty =
              ours == empty || std::any_of(arrays.begin(), arrays.end(), [&](const auto& a) {
                return a.nullvalue != 0.0f && ours == a.nullvalue;
              });
          cells.check(i, j, ours, ours_empty, values[k]);
        }
      }
      EXPECT_GT(cells.compared, 0);
    }
  }
}

// Mosaic levels of seeded arrays with no-data cells, whole or in bands, each against gdalwarp's
// average of the level below it onto the level's grid: the incomplete last column and row of
// blocks are dropped, a block of no-data only gives no-data, the others the mean of their data.
TEST(MosaicLevelsAgainstGdal, EachLevelIsTheAverageOfTheOneBelow) {
  if (!program_available("gdalwarp")) GTEST_SKIP() << "gdalwarp not installed";
  struct LevelCase {
    const char* name;
    int32_t nbx, nby;
    double dx, dy, ox, oy, tx, ty;
    std::vector<int32_t> factors;
    int32_t memory_limit;  // megabytes: below the array's size it is read in bands
    double hole_fraction;  // no-data cells, some in blocks of their own
  };
  const LevelCase cases[] = {
      {"101 x 77 by 2, 3, 2", 101, 77, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0, {2, 3, 2}, 500, 0.2},
      {"64 x 90 of 1.5 x 2.5 by 4, 2, off the origin",
       64,
       90,
       1.5,
       2.5,
       10.0,
       20.0,
       1000.0,
       2000.0,
       {4, 2},
       500,
       0.5},
      {"1000 x 1100 in bands by 2, 5",
       1000,
       1100,
       0.5,
       0.5,
       -300.25,
       77.75,
       0.0,
       0.0,
       {2, 5},
       1,
       0.3},
      {"999 x 1201 in bands by 3", 999, 1201, 2.0, 2.0, 0.0, 0.0, 0.0, 0.0, {3}, 2, 0.1},
  };
  constexpr float nodata = -99999.0f;
  uint32_t seed = 5501;
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 gen(seed++);
    std::uniform_real_distribution<float> value(-50.0f, 150.0f);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const std::string base = (test::temp_dir() / ("levels" + std::to_string(seed))).string();
    NOLT_REAL_2D fine;
    fine.init_header_values(1, c.nbx, c.nby, c.dx, c.dy, c.ox, c.oy, c.tx, c.ty);
    fine.allocate();
    for (int32_t j = 1; j <= c.nby; ++j) {
      for (int32_t i = 1; i <= c.nbx; ++i) {
        // Holes scattered and, in the lower-left corner, whole blocks of them.
        const bool hole = u(gen) < c.hole_fraction || (i <= 24 && j <= 24);
        fine.values(i, j) = hole ? nodata : value(gen);
      }
    }
    fine.write_array_within_size(base + ".bin");
    NOLT_REAL_2D a;
    a.build_mosaic(int32_t(c.factors.size()), std::nullopt, c.factors, base + ".bin",
                   c.memory_limit, nodata);
    std::string below = base + ".bin";
    for (size_t k = 0; k < c.factors.size(); ++k) {
      SCOPED_TRACE("level " + std::to_string(k + 1));
      const std::string level =
          below.substr(0, below.size() - 4) + "_m_s" + std::to_string(c.factors[k]) + ".bin";
      NOLT_REAL_2D lower, upper;
      lower.read_array(below);
      upper.read_array(level);
      ASSERT_EQ(upper.nbx, lower.nbx / c.factors[k]);
      ASSERT_EQ(upper.nby, lower.nby / c.factors[k]);
      lower.nullvalue = nodata;
      const auto warped = gdal_warp({write_source_vrt(lower, base + "_" + std::to_string(k))},
                                    upper, "average", base + "_" + std::to_string(k));
      ASSERT_EQ(warped.size(), size_t(upper.nbx) * size_t(upper.nby));
      // Sums of 32-bit reals in 32 bits; GDAL's in 64.
      CellComparison cells{"gdalwarp", 1e-4, 1e-5};
      for (int32_t j = 1; j <= upper.nby && cells.mismatches < 10; ++j) {
        for (int32_t i = 1; i <= upper.nbx && cells.mismatches < 10; ++i) {
          const float ours = upper.values(i, j);
          cells.check(i, j, ours, ours == nodata,
                      warped[size_t(i - 1) + size_t(upper.nby - j) * size_t(upper.nbx)]);
        }
      }
      EXPECT_GT(cells.compared, 0);
      EXPECT_GT(cells.empty, 0);
      below = level;
    }
  }
  reset_mosaic_settings();
}

}  // namespace
}  // namespace nolt
