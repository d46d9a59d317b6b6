// Cells inside a polygon against gdal_rasterize over seeded shapes and grids: squares on the
// grid lines, sides through cell centres, diamonds through cell corners, concave outlines,
// holes, slivers, two parts, both senses, grids of 1 x 1 to 2000 x 2000 with origins off the
// cells. gdal_rasterize burns a cell whose centre is inside; a centre on the outline is ours
// to decide (inside), so those cells are checked against that rule instead.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "arrays/polygons/polygon_test_support.hpp"
#include "core/process/run_command.hpp"
#include "gdal_raw.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::gdal_number;
using test::Ring;

// gdal_rasterize's cells of the rings, as parts (each ring its own polygon) or as one polygon
// with holes; cell (i, j) at [(i - 1) + (nby - j) nbx].
std::vector<uint8_t> gdal_burnt(const std::vector<Ring>& rings, bool parts,
                                const HEADER_NOLT_ARRAY& g, const std::string& base) {
  std::ostringstream wkt;
  wkt << std::setprecision(17) << (parts ? "MULTIPOLYGON(" : "POLYGON(");
  for (size_t r = 0; r < rings.size(); ++r) {
    wkt << (r ? "," : "") << (parts ? "((" : "(");
    for (const auto& [x, y] : rings[r]) wkt << x << " " << y << ",";
    wkt << rings[r].front().first << " " << rings[r].front().second << (parts ? "))" : ")");
  }
  wkt << ")";
  const std::string csv = base + ".csv";
  test::write_file(csv, "id,WKT\n1,\"" + wkt.str() + "\"\n");
  const std::string raster = base + ".raw";
  std::string out;
  EXPECT_EQ(run_command_capture("gdal_rasterize",
                                {"-q",
                                 "-l",
                                 std::filesystem::path(base).filename().string(),
                                 "-burn",
                                 "1",
                                 "-ot",
                                 "Byte",
                                 "-of",
                                 "ENVI",
                                 "-init",
                                 "0",
                                 "-te",
                                 gdal_number(g.origx),
                                 gdal_number(g.origy),
                                 gdal_number(g.origx + g.nbx * g.dx),
                                 gdal_number(g.origy + g.nby * g.dy),
                                 "-ts",
                                 std::to_string(g.nbx),
                                 std::to_string(g.nby),
                                 csv,
                                 raster},
                                out),
            0)
      << out;
  // GDAL's raw writer may pad a file of one cell.
  std::string bytes = test::read_file(raster);
  EXPECT_GE(bytes.size(), size_t(g.nbx) * size_t(g.nby));
  bytes.resize(std::min(bytes.size(), size_t(g.nbx) * size_t(g.nby)));
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

Ring rectangle(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

Ring reversed(Ring r) {
  std::reverse(r.begin(), r.end());
  return r;
}

struct ShapeCase {
  const char* name;
  int32_t nbx, nby;
  double dx, dy, ox, oy;
  std::vector<Ring> rings;    // in cells of the grid, from its origin
  bool parts;                 // rings side by side, else the first with holes
  int32_t on_vertical_sides;  // cells whose centre lies on a vertical side (inside by our rule)
};

TEST(CellsInPolygonAgainstGdal, SeededShapesBurnTheCellsGdalBurns) {
  if (!program_available("gdal_rasterize")) GTEST_SKIP() << "gdal_rasterize not installed";
  const double pi = std::numbers::pi;
  Ring circle, star;
  for (int32_t k = 0; k < 48; ++k) {
    const double t = 2.0 * pi * k / 48.0 + 0.013;
    circle.emplace_back(35.0 + 12.0 * std::cos(t), 30.0 + 12.0 * std::sin(t));
  }
  const Ring star_ccw = test::star_ring(77, 90, 35.0, 30.0, 8.0, 27.0);
  const std::vector<ShapeCase> cases = {
      {"1 x 1, square on its lines", 1, 1, 2.0, 2.0, 10.3, -4.7, {rectangle(0, 0, 1, 1)}, false, 0},
      {"1 x 1, centre on a vertical side",
       1,
       1,
       2.0,
       2.0,
       10.3,
       -4.7,
       {rectangle(0.5, 0.2, 0.9, 0.8)},
       false,
       1},
      {"1 x 1, triangle missing the centre",
       1,
       1,
       2.0,
       2.0,
       10.3,
       -4.7,
       {{{0, 0}, {0.45, 0}, {0, 0.45}}},
       false,
       0},
      {"square on grid lines, clockwise",
       70,
       60,
       1.5,
       1.5,
       200.0,
       100.0,
       {reversed(rectangle(10, 12, 31, 40))},
       false,
       0},
      {"sides through centres",
       70,
       60,
       1.5,
       1.5,
       200.0,
       100.0,
       {rectangle(10.5, 12.2, 31.5, 40.9)},
       false,
       2 * 29},
      {"diamond through corners",
       70,
       60,
       1.5,
       1.5,
       200.0,
       100.0,
       {{{35, 5}, {60, 30}, {35, 55}, {10, 30}}},
       false,
       0},
      {"concave U, odd cells",
       53,
       47,
       0.7,
       1.3,
       -12.345,
       6.789,
       {{{3, 3}, {40, 3}, {40, 40}, {30, 40}, {30, 12}, {13, 12}, {13, 40}, {3, 40}}},
       false,
       0},
      {"circle with a square hole",
       70,
       60,
       1.0,
       1.0,
       0.25,
       0.75,
       {circle, rectangle(31, 26, 39, 34)},
       false,
       0},
      {"star with a hole, clockwise",
       70,
       60,
       1.0,
       1.0,
       0.25,
       0.75,
       {reversed(star_ccw), test::star_ring(78, 20, 35.5, 30.5, 2.0, 5.0)},
       false,
       0},
      {"sliver along a row",
       70,
       60,
       1.0,
       1.0,
       0.0,
       0.0,
       {{{2.3, 20.48}, {66.7, 20.53}, {66.7, 20.54}}},
       false,
       0},
      {"sliver across the rows",
       70,
       60,
       1.0,
       1.0,
       0.0,
       0.0,
       {{{20.45, 1.3}, {20.56, 58.2}, {20.57, 58.2}}},
       false,
       0},
      {"two parts",
       70,
       60,
       1.0,
       1.0,
       0.0,
       0.0,
       {rectangle(2.2, 2.2, 20.7, 50.1), reversed(rectangle(30.1, 7.3, 65.2, 22.8))},
       true,
       0},
      {"beyond the grid",
       40,
       30,
       1.0,
       1.0,
       0.0,
       0.0,
       {{{-20, -15}, {70, -10}, {25.3, 14.6}, {60, 50}, {-30, 40}}},
       false,
       0},
      {"2000 x 2000, star with a hole",
       2000,
       2000,
       0.5,
       0.5,
       1234.56,
       7890.12,
       {test::star_ring(79, 400, 1000.0, 1000.0, 300.0, 990.0),
        test::star_ring(80, 60, 1000.0, 1000.0, 80.0, 250.0, true)},
       false,
       0},
  };
  int32_t n = 0;
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const HEADER_NOLT_ARRAY g = test::grid_header(c.nbx, c.nby, c.dx, c.dy, c.ox, c.oy);
    std::vector<Ring> world = c.rings;
    for (Ring& r : world) {
      for (auto& [x, y] : r) {
        x = c.ox + x * c.dx;
        y = c.oy + y * c.dy;
      }
    }
    const auto burnt = gdal_burnt(world, c.parts, g,
                                  (test::temp_dir() / ("shape" + std::to_string(++n))).string());
    ASSERT_EQ(burnt.size(), size_t(g.nbx) * size_t(g.nby));
    auto p = test::polygon_of(world);
    NOLT_LOGICAL4_2D flags;
    flags.init_from_header(g);
    flags.find_cells_in_vector_logical4_2d(*p);
    NOLT_REAL_2D masked;
    masked.init_from_header(g);
    masked.mask_cells_inside_vector(*p);
    // The vertical sides, where a centre on the outline is inside by our rule.
    struct Side {
      double x, y0, y1;
    };
    std::vector<Side> vertical_sides;
    for (const Ring& r : world) {
      for (size_t k = 0, m = r.size() - 1; k < r.size(); m = k++) {
        if (r[k].first != r[m].first) continue;
        vertical_sides.push_back(
            {r[k].first, std::min(r[k].second, r[m].second), std::max(r[k].second, r[m].second)});
      }
    }
    int32_t differ = 0, on_vertical = 0, inside = 0, burnt_count = 0;
    for (int32_t j = 1; j <= g.nby && differ < 10; ++j) {
      for (int32_t i = 1; i <= g.nbx && differ < 10; ++i) {
        const bool ours = flags.values(i, j) == logical4_true;
        if ((masked.mask(i, j, 1) == mask_true) != ours) {
          ++differ;
          ADD_FAILURE() << "mask and flags differ at " << i << ", " << j;
        }
        inside += ours;
        const double x = g.origx + (i - 0.5) * g.dx, y = g.origy + (j - 0.5) * g.dy;
        const bool theirs = burnt[size_t(i - 1) + size_t(g.nby - j) * size_t(g.nbx)] != 0;
        burnt_count += theirs;
        if (std::any_of(vertical_sides.begin(), vertical_sides.end(), [&](const Side& s) {
              return std::fabs(s.x - x) <= 1e-9 && s.y0 < y && y < s.y1;
            })) {
          ++on_vertical;
          if (!ours) {
            ++differ;
            ADD_FAILURE() << "centre on a vertical side left out at " << i << ", " << j;
          }
          continue;
        }
        // Elsewhere on the outline gdal_rasterize has its own tie rule.
        if (ours != theirs &&
            test::distance_to_rings(world, x, y) > 1e-8 * std::max(1.0, std::fabs(x))) {
          ++differ;
          ADD_FAILURE() << "cell " << i << ", " << j << ": ours " << ours << ", gdal " << theirs;
        }
      }
    }
    EXPECT_EQ(on_vertical, c.on_vertical_sides);
    EXPECT_EQ(inside > 0, burnt_count > 0 || on_vertical > 0);
  }
}

}  // namespace
}  // namespace nolt
