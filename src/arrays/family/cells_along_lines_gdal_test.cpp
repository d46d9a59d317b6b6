// Cells along a 3D polyline against gdal_rasterize: lines along cell edges, through cell
// corners and centres, staircases on the grid lines, closed rings, lines leaving the grid and
// seeded lines at every angle, on square and oblong cells off the origin. A cell is taken when
// it holds a point of the line densified at half a cell and its centre lies within half a cell
// of the line; so every cell taken is one the line touches (GDAL's ALL_TOUCHED), and, on square
// cells, every cell of GDAL's plain line or touched by the line is taken whose centre lies
// within half a cell, with its foot on the line, and in which the line runs over more than the
// step of its densified points (GDAL's plain line runs between the cells of its vertices, and so
// strays up to a cell from the line). A point on a cell edge belongs to the
// cell above or to the right; GDAL counts rows from the top, so its grid is given mirrored in y
// to count them as ours. Lines on the grid's lines lie on cells of exact binary sizes, where
// GDAL places them exactly too.
// The staircase of cell borders that a polyline designates is checked over the same lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/process/run_command.hpp"
#include "gdal_raw.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

using test::gdal_number;

struct Point {
  double x, y, z;
};

constexpr float untouched = -1.0e4f;

// gdal_rasterize's cells of the polyline, plain or ALL_TOUCHED, on the grid mirrored in y: cell
// (i, j) at [(i - 1) + (j - 1) nbx].
std::vector<uint8_t> gdal_cells(const std::vector<Point>& line, const NOLT_REAL_2D& g,
                                bool all_touched, const std::string& base) {
  std::ostringstream wkt;
  wkt << std::setprecision(17) << "LINESTRING(";
  for (size_t k = 0; k < line.size(); ++k) wkt << (k ? "," : "") << line[k].x << " " << -line[k].y;
  wkt << ")";
  const std::string csv = base + ".csv";
  test::write_file(csv, "id,WKT\n1,\"" + wkt.str() + "\"\n");
  const std::string raster = base + (all_touched ? "_at.raw" : ".raw");
  std::vector<std::string> args = {"-q",    "-l",  std::filesystem::path(base).filename().string(),
                                   "-burn", "1",   "-ot",
                                   "Byte",  "-of", "ENVI",
                                   "-init", "0"};
  if (all_touched) args.push_back("-at");
  for (const std::string& a :
       {std::string("-te"), gdal_number(g.origx), gdal_number(-(g.origy + g.nby * g.dy)),
        gdal_number(g.origx + g.nbx * g.dx), gdal_number(-g.origy), std::string("-ts"),
        std::to_string(g.nbx), std::to_string(g.nby), csv, raster}) {
    args.push_back(a);
  }
  std::string out;
  EXPECT_EQ(run_command_capture("gdal_rasterize", args, out), 0) << out;
  std::string bytes = test::read_file(raster);
  EXPECT_GE(bytes.size(), size_t(g.nbx) * size_t(g.nby));
  bytes.resize(size_t(g.nbx) * size_t(g.nby), '\0');
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The nearest point of the polyline to (x, y), feet clamped onto its segments: distance, z
// there and whether the foot falls off the polyline's two ends.
struct Foot {
  double distance = 1e300, z = 0.0;
  bool off_the_ends = false;
};

Foot nearest_foot(const std::vector<Point>& line, double x, double y) {
  Foot best;
  for (size_t k = 0; k + 1 < line.size(); ++k) {
    const Point &a = line[k], &b = line[k + 1];
    const double ux = b.x - a.x, uy = b.y - a.y, l2 = ux * ux + uy * uy;
    if (l2 == 0.0) continue;
    const double t = ((x - a.x) * ux + (y - a.y) * uy) / l2;
    const double tc = std::clamp(t, 0.0, 1.0);
    const double d = std::hypot(x - (a.x + tc * ux), y - (a.y + tc * uy));
    if (d < best.distance) {
      best.distance = d;
      best.z = a.z + tc * (b.z - a.z);
      best.off_the_ends = (k == 0 && t < 0.0) || (k + 2 == line.size() && t > 1.0);
    }
  }
  return best;
}

// Whether one segment of the polyline runs inside the cell [x0, x1] x [y0, y1] over more than
// the step between the points that densifying puts on it (its length over the whole number of
// half cells it holds), so that one of those points lies in the cell.
bool holds_a_point(const std::vector<Point>& line, double half, double x0, double y0, double x1,
                   double y1) {
  for (size_t k = 0; k + 1 < line.size(); ++k) {
    const Point &a = line[k], &b = line[k + 1];
    const double ux = b.x - a.x, uy = b.y - a.y, length = std::hypot(ux, uy);
    const double parts = std::trunc(length / half);
    if (parts < 2.0) continue;
    double t0 = 0.0, t1 = 1.0;  // the segment clipped to the cell
    bool inside = true;
    const auto clip = [&](double p, double q) {
      if (p == 0.0) {
        inside = inside && q >= 0.0;
      } else if (p < 0.0) {
        t0 = std::max(t0, q / p);
      } else {
        t1 = std::min(t1, q / p);
      }
    };
    clip(-ux, a.x - x0);
    clip(ux, x1 - a.x);
    clip(-uy, a.y - y0);
    clip(uy, y1 - a.y);
    if (inside && (t1 - t0) * length > length / parts + 1e-9 * half) return true;
  }
  return false;
}

struct LineCase {
  const char* name;
  int32_t nbx, nby;
  double dx, dy, ox, oy;
  std::vector<Point> line;  // x and y in cells of the grid from its origin
};

LineCase seeded(const char* name, uint32_t seed, int32_t nbx, int32_t nby, double dx, double dy,
                double ox, double oy, int32_t vertices, double reach) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> ux(-reach, nbx + reach), uy(-reach, nby + reach),
      uz(10.0, 90.0);
  LineCase c{name, nbx, nby, dx, dy, ox, oy, {}};
  for (int32_t k = 0; k < vertices; ++k) c.line.push_back({ux(gen), uy(gen), uz(gen)});
  return c;
}

std::vector<LineCase> line_cases() {
  return {
      {"along a horizontal edge", 8, 6, 1.0, 1.0, 0.0, 0.0, {{0, 3, 10}, {8, 3, 20}}},
      {"along a horizontal edge, from within cells",
       8,
       6,
       2.0,
       2.0,
       1000.0,
       -250.0,
       {{1.2, 3, 10}, {6.7, 3, 20}}},
      {"along a vertical edge", 8, 6, 1.0, 1.0, 0.0, 0.0, {{4, 0, 10}, {4, 6, 20}}},
      {"along a vertical edge, downwards",
       8,
       6,
       0.5,
       0.5,
       -20.0,
       7.5,
       {{5, 5.3, 10}, {5, 0.6, 20}}},
      {"along the grid's bottom and left edges",
       7,
       5,
       1.0,
       1.0,
       0.0,
       0.0,
       {{7, 0, 10}, {0, 0, 20}, {0, 5, 30}}},
      {"along the grid's top and right edges",
       7,
       5,
       1.0,
       1.0,
       0.0,
       0.0,
       {{0, 5, 10}, {7, 5, 20}, {7, 0, 30}}},
      {"through cell centres", 8, 6, 1.0, 1.0, 0.0, 0.0, {{0.5, 2.5, 10}, {7.5, 2.5, 20}}},
      {"through corners at 45 degrees", 8, 8, 1.0, 1.0, 0.0, 0.0, {{0, 0, 10}, {8, 8, 20}}},
      {"through corners at -45 degrees", 8, 8, 2.0, 2.0, 10.0, 10.0, {{1, 7, 10}, {7, 1, 20}}},
      {"through corners at 1 in 2", 12, 7, 1.0, 1.0, 0.0, 0.0, {{0, 0, 10}, {12, 6, 20}}},
      {"through corners at 2 in 1", 7, 12, 1.0, 1.0, 0.0, 0.0, {{1, 0, 10}, {7, 12, 20}}},
      {"through corners at 1 in 3, leftwards",
       13,
       6,
       1.0,
       1.0,
       0.0,
       0.0,
       {{12, 5, 10}, {0, 1, 20}}},
      {"staircase on the grid lines",
       8,
       8,
       1.0,
       1.0,
       0.0,
       0.0,
       {{1, 1, 10}, {3, 1, 12}, {3, 3, 14}, {5, 3, 16}, {5, 5, 18}, {7, 5, 20}, {7, 7, 22}}},
      {"ring along cell edges",
       9,
       9,
       1.0,
       1.0,
       0.0,
       0.0,
       {{2, 2, 10}, {7, 2, 20}, {7, 6, 30}, {2, 6, 40}, {2, 2, 10}}},
      {"diamond through corners",
       10,
       10,
       1.0,
       1.0,
       0.0,
       0.0,
       {{5, 1, 10}, {9, 5, 20}, {5, 9, 30}, {1, 5, 40}, {5, 1, 10}}},
      {"from the centre to a corner and back along an edge",
       6,
       6,
       1.0,
       1.0,
       0.0,
       0.0,
       {{2.5, 2.5, 10}, {4, 4, 20}, {4, 1, 30}}},
      {"leaving the grid", 8, 6, 1.0, 1.0, 0.0, 0.0, {{-3.3, -2.1, 10}, {11.4, 8.7, 20}}},
      {"outside the grid", 8, 6, 1.0, 1.0, 0.0, 0.0, {{-3, -2, 10}, {-1, 9, 20}}},
      {"one cell", 1, 1, 3.0, 3.0, 5.0, 5.0, {{0.1, 0.2, 10}, {0.9, 0.7, 20}}},
      {"shorter than a cell", 5, 5, 1.0, 1.0, 0.0, 0.0, {{2.3, 2.4, 10}, {2.6, 2.55, 20}}},
      seeded("seeded, 2 points", 11, 40, 30, 1.0, 1.0, 0.0, 0.0, 2, 0.0),
      seeded("seeded, 12 points off the origin", 12, 60, 45, 2.5, 2.5, 152000.75, 98000.25, 12,
             3.0),
      seeded("seeded, 40 points", 13, 100, 80, 1.0, 1.0, -7.0, 3.0, 40, 0.0),
      seeded("seeded, oblong cells", 14, 50, 25, 1.0, 2.0, 0.0, 0.0, 8, 0.0),
      seeded("seeded, tall cells", 15, 25, 50, 3.0, 1.5, 40.0, -40.0, 8, 2.0),
      seeded("seeded, 400 x 300", 16, 400, 300, 0.5, 0.5, 0.0, 0.0, 30, 0.0),
  };
}

TEST(CellsAlongLinesAgainstGdal, EveryCellTakenIsTouchedAndEveryPlainCellIsTaken) {
  if (!program_available("gdal_rasterize")) GTEST_SKIP() << "gdal_rasterize not installed";
  const std::vector<LineCase> cases = line_cases();

  int32_t index = 0;
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Point> line;
    for (const Point& p : c.line) line.push_back({c.ox + p.x * c.dx, c.oy + p.y * c.dy, p.z});
    NOLT_REAL_2D a;
    a.init_header_values(1, c.nbx, c.nby, c.dx, c.dy, c.ox, c.oy, 0.0, 0.0);
    a.allocate_real_2d();
    a.values.fill(untouched);
    VECTOR v;
    for (const Point& p : line) v.add_point_to_vector(p.x, p.y, p.z);
    a.fill_cells_along_vector_real_2d(v);

    const std::string base = (test::temp_dir() / ("line" + std::to_string(++index))).string();
    const auto touched = gdal_cells(line, a, true, base);
    const auto plain = gdal_cells(line, a, false, base);
    const bool square = c.dx == c.dy;
    const double tol = std::min(c.dx, c.dy) / 2;
    int32_t taken = 0, bad = 0;
    for (int32_t j = 1; j <= c.nby && bad < 10; ++j) {
      for (int32_t i = 1; i <= c.nbx && bad < 10; ++i) {
        const size_t k = size_t(i - 1) + size_t(j - 1) * size_t(c.nbx);
        const bool ours = a.values(i, j) != untouched;
        const Foot f = nearest_foot(line, c.ox + (i - 0.5) * c.dx, c.oy + (j - 0.5) * c.dy);
        taken += ours ? 1 : 0;
        if (ours && !touched[k]) {
          ++bad;
          ADD_FAILURE() << "cell (" << i << ", " << j << ") taken, not touched by the line";
        }
        const double x0 = c.ox + (i - 1) * c.dx, y0 = c.oy + (j - 1) * c.dy;
        const bool due = !f.off_the_ends && f.distance < tol - 1e-9 &&
                         holds_a_point(line, tol, x0, y0, x0 + c.dx, y0 + c.dy);
        if ((touched[k] || (square && plain[k])) && due && !ours) {
          ++bad;
          ADD_FAILURE() << "cell (" << i << ", " << j << ") of GDAL's line"
                        << (plain[k] ? "" : " touching") << " not taken, centre " << f.distance
                        << " from the line";
        }
        if (ours) {
          // Its centre within half a cell, its value the elevation at the foot.
          EXPECT_LE(f.distance, tol + 1e-8) << "cell (" << i << ", " << j << ")";
          const auto ok = test::close(a.values(i, j), f.z, 1e-5, 1e-5);
          if (!ok) {
            ++bad;
            ADD_FAILURE() << "cell (" << i << ", " << j << "): " << ok.message();
          }
        }
      }
    }
    const bool inside = std::any_of(touched.begin(), touched.end(), [](uint8_t b) { return b; });
    EXPECT_EQ(taken > 0, inside);
  }
}

// The staircase of cell borders along the same lines: each border is a side of a cell the line
// touches (of the cell its first point lies in, for a start on a corner behind the line), every
// node lies within a cell's diagonal of the line, and the last one within a diagonal of its end.
TEST(StaircaseAgainstGdal, BordersAlongTheCellsTheLineTouchesToItsEnd) {
  if (!program_available("gdal_rasterize")) GTEST_SKIP() << "gdal_rasterize not installed";
  int32_t index = 0;
  for (const LineCase& c : line_cases()) {
    SCOPED_TRACE(c.name);
    std::vector<Point> line;
    for (const Point& p : c.line) line.push_back({c.ox + p.x * c.dx, c.oy + p.y * c.dy, p.z});
    VECTOR v;
    for (const Point& p : line) v.add_point_to_vector(p.x, p.y, p.z);
    // The grid widened by 10 cells on every side: the staircase does not stop at its edges.
    constexpr int32_t m = 10;
    NOLT_REAL_2D wide;
    wide.init_header_values(1, c.nbx + 2 * m, c.nby + 2 * m, c.dx, c.dy, c.ox - m * c.dx,
                            c.oy - m * c.dy, 0.0, 0.0);
    NOLT_REAL_2D grid;
    grid.init_header_values(1, c.nbx, c.nby, c.dx, c.dy, c.ox, c.oy, 0.0, 0.0);
    const HEADER_NOLT_ARRAY g = grid.get_header();
    const std::unique_ptr<VECTOR> stairs = v.discretize_vector_on_grid(g);
    const std::string base = (test::temp_dir() / ("stairs" + std::to_string(++index))).string();
    const auto touched = gdal_cells(line, wide, true, base);
    const int32_t i0 = coordinate_to_index(line.front().x, c.ox, c.dx);
    const int32_t j0 = coordinate_to_index(line.front().y, c.oy, c.dy);
    const auto takes = [&](int32_t i, int32_t j) {  // cell (i, j) of the case's grid
      if (i == i0 && j == j0) return true;
      const int32_t wi = i + m, wj = j + m;
      if (wi < 1 || wj < 1 || wi > wide.nbx || wj > wide.nby) return false;
      return touched[size_t(wi - 1) + size_t(wj - 1) * size_t(wide.nbx)] != 0;
    };
    const double diagonal = std::hypot(c.dx, c.dy);
    ASSERT_GE(stairs->nb_vertices, 1);
    int32_t bad = 0;
    const SEGMENT_PTR* r = stairs->first_segment;
    for (int32_t k = 1; k <= stairs->nb_vertices && r != nullptr && bad < 10; ++k, r = r->next) {
      const double x0 = r->vertex->x, y0 = r->vertex->y;
      const double near = nearest_foot(line, x0, y0).distance;
      if (near > diagonal + 1e-9) {
        ++bad;
        ADD_FAILURE() << "node " << k << " at " << near << " from the line";
      }
      if (k == stairs->nb_vertices || r->next == nullptr) {
        const double to_end = std::hypot(x0 - line.back().x, y0 - line.back().y);
        EXPECT_LE(to_end, diagonal + 1e-9) << "the last node, " << stairs->nb_vertices;
        break;
      }
      const double x1 = r->next->vertex->x, y1 = r->next->vertex->y;
      const int32_t ci = int32_t(std::lround((std::min(x0, x1) - c.ox) / c.dx));
      const int32_t cj = int32_t(std::lround((std::min(y0, y1) - c.oy) / c.dy));
      // A horizontal border lies between the cells below and above it, a vertical one between
      // those to its left and right.
      const bool beside = y0 == y1 ? takes(ci + 1, cj) || takes(ci + 1, cj + 1)
                                   : takes(ci, cj + 1) || takes(ci + 1, cj + 1);
      if (!beside) {
        ++bad;
        ADD_FAILURE() << "border " << k << " from (" << (x0 - c.ox) / c.dx << ", "
                      << (y0 - c.oy) / c.dy << ") beside no cell the line touches";
      }
    }
  }
}

}  // namespace
}  // namespace nolt
