// The xyz gridding tool: its dialogue driven by scripts of answers, the files it writes, and
// its arrays against gdal_grid's linear interpolation of the same points.

#include "geometry/delaunay/xyz_gridding.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/process/run_command.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// What the tool shows, with each triangulation's progress (its four messages and the bar,
// which depend on the point count) replaced by "[triangulation]".
std::string run(std::optional<std::string_view> name, const std::string& script) {
  std::istringstream input(script);
  std::string shown;
  {
    ConsoleCapture cap;
    grid_xyz_file_interactive(name, input);
    shown = cap.text();
  }
  const std::string first = " tri des vertex par ordre croissant\n";
  for (size_t at; (at = shown.find(first)) != std::string::npos;) {
    // The bar ends with the last point's number in 8 characters, and into a file with the
    // end of its line.
    const size_t bar = shown.find("100% - ", at);
    size_t end = bar == std::string::npos ? shown.size() : bar + 7 + 8;
    if (end < shown.size() && shown[end] == '\n') ++end;
    shown.replace(at, end - at, "[triangulation]");
  }
  return shown;
}

NOLT_REAL_2D read_grid(const std::string& name) {
  NOLT_REAL_2D a;
  a.read_array(name);
  return a;
}

// The 4 x 3 lattice of step 2 from (1, 1), z = x + 10 y.
void write_lattice(const std::string& name) {
  std::string text;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 4; ++i) {
      const int x = 1 + 2 * i, y = 1 + 2 * j;
      text += std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x + 10 * y) + "\n";
    }
  test::write_file(name, text);
}

const char* const lattice_proposal =
    " dx:  2\n dy:  2\n origx:  0\n origy:  0\n endx:  8\n endy:  6\n"
    " nbx:            4\n nby:            3\n\n";

TEST(XyzGriddingDialogue, AcceptedProposalWritesTheArrayBesideThePoints) {
  write_lattice("test.xyz");
  const std::string shown = run(std::nullopt, "'test.xyz'\n1\n");
  EXPECT_EQ(shown, std::string(" Filename with full or relative path\n"
                               " example : ..\\myfile.xyz or p:\\contrats\\test.xyz\n"
                               "\n Searching data properties...\n\n") +
                       lattice_proposal + " Are you agree? (1=yes - 0=no)\n" +
                       "  import -- Waiting please...\n[triangulation]");
  const NOLT_REAL_2D a = read_grid("test.xyz.bin");
  EXPECT_EQ(a.nbx, 4);
  EXPECT_EQ(a.nby, 3);
  // Every cell centre is a lattice point: its own z.
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(a.values(i, j), float(2 * i - 1 + 10 * (2 * j - 1)));
  EXPECT_FALSE(fs::exists("test.xyz_1.bin"));
  // Any answer but "0" accepts.
  fs::remove("test.xyz.bin");
  run("test.xyz", "y\n");
  EXPECT_TRUE(fs::exists("test.xyz.bin"));
}

TEST(XyzGriddingDialogue, TasksAskForGridsUntilConfirmed) {
  write_lattice("test.xyz");
  const std::string script =
      "0\n"
      // Task 1: an end at the origin is refused until one gives a whole cell; "2" is no "1".
      "1\n1\n0\n0\n0\n0\n0.5\n1.5\n-2\n2\n"
      "1\n1\n0\n0\n0\n1.99\n2\n1\n"
      "1\n"
      // Task 2: counts entered directly; task 3: a negative count gives an array of no cell.
      "2\n2\n0\n0\n4\n3\n1\n1\n"
      "2\n2\n0\n0\n-3\n3\n1\n0\n";
  const std::string shown = run("test.xyz", script);
  const std::string task1_first =
      "\n dx?\n dy?\n origx?\n origy?\n nbx? (0 if you prefer endx)\n endx?\n Try again...\n"
      " endx?\n Try again...\n endx?\n nby? (0 if you prefer endy)\n\n"
      " dx:  1\n dy:  1\n origx:  0\n origy:  0\n endx:  1\n endy:  -2\n"
      " nbx:            1\n nby:           -2\n\n OK? (1=yes - 0 = no)\n";
  const std::string task1 =
      "\n dx?\n dy?\n origx?\n origy?\n nbx? (0 if you prefer endx)\n endx?\n"
      " nby? (0 if you prefer endy)\n\n"
      " dx:  1\n dy:  1\n origx:  0\n origy:  0\n endx:  1\n endy:  2\n"
      " nbx:            1\n nby:            2\n\n OK? (1=yes - 0 = no)\n"
      "  import -- Waiting please...\n[triangulation] File : test.xyz_1.bin\n\n"
      " New task? (1=yes - 0 = no)\n";
  const std::string task2 =
      "\n dx?\n dy?\n origx?\n origy?\n nbx? (0 if you prefer endx)\n"
      " nby? (0 if you prefer endy)\n\n" +
      std::string(lattice_proposal) +
      " OK? (1=yes - 0 = no)\n  import -- Waiting please...\n[triangulation] File : "
      "test.xyz_2.bin\n\n New task? (1=yes - 0 = no)\n";
  const std::string task3 =
      "\n dx?\n dy?\n origx?\n origy?\n nbx? (0 if you prefer endx)\n"
      " nby? (0 if you prefer endy)\n\n"
      " dx:  2\n dy:  2\n origx:  0\n origy:  0\n endx:  -6\n endy:  6\n"
      " nbx:           -3\n nby:            3\n\n OK? (1=yes - 0 = no)\n"
      "  import -- Waiting please...\n[triangulation] File : test.xyz_3.bin\n\n"
      " New task? (1=yes - 0 = no)\n";
  EXPECT_EQ(shown, "\n Searching data properties...\n\n" + std::string(lattice_proposal) +
                       " Are you agree? (1=yes - 0=no)\n" + task1_first + task1 + task2 + task3);
  EXPECT_FALSE(fs::exists("test.xyz.bin"));
  const NOLT_REAL_2D a = read_grid("test.xyz_1.bin");
  EXPECT_EQ(a.nbx, 1);
  EXPECT_EQ(a.nby, 2);
  EXPECT_EQ(a.values(1, 1), 0.0f);  // (0.5, 0.5) lies outside the points' hull
  EXPECT_EQ(a.values(1, 2), 0.0f);
  const NOLT_REAL_2D b = read_grid("test.xyz_2.bin");
  EXPECT_EQ(b.values(2, 2), 3.0f + 30.0f);
  EXPECT_TRUE(fs::exists("test.xyz_3.bin"));
}

TEST(XyzGriddingDialogue, MissingFileAndEndOfInputEndTheTool) {
  EXPECT_EQ(run("none.xyz", "1\n"), "");
  EXPECT_EQ(run(std::nullopt, "none.xyz\n1\n"),
            " Filename with full or relative path\n"
            " example : ..\\myfile.xyz or p:\\contrats\\test.xyz\n");
  write_lattice("test.xyz");
  // Input ending in the middle of a task writes nothing for it.
  run("test.xyz", "0\n1\n1\n0\n0\n2\n");
  run("test.xyz", "");
  EXPECT_FALSE(fs::exists("test.xyz.bin"));
  EXPECT_FALSE(fs::exists("test.xyz_1.bin"));
}

// ---- against gdal_grid -------------------------------------------------------------------------

struct XYZ {
  double x, y, z;
};

double cross(const XYZ& o, const XYZ& a, const XYZ& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The convex hull, counter-clockwise.
std::vector<XYZ> hull_of(std::vector<XYZ> p) {
  std::sort(p.begin(), p.end(),
            [](const XYZ& a, const XYZ& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  std::vector<XYZ> h(2 * p.size());
  size_t k = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  for (size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  h.resize(k - 1);
  return h;
}

// Strictly inside by a margin, so that cells on the hull's sides are left out.
bool inside(const std::vector<XYZ>& hull, double x, double y) {
  for (size_t i = 0; i < hull.size(); ++i) {
    const XYZ& a = hull[i];
    const XYZ& b = hull[(i + 1) % hull.size()];
    if (cross(a, b, XYZ{x, y, 0}) <= 1e-9) return false;
  }
  return true;
}

// gdal_grid's linear interpolation on the 60 x 60 grid of cells 0.04 from (-1.2, -1.2), as
// (x, y, z) of its cell centres.
std::vector<XYZ> gdal_linear_grid() {
  test::write_file("pts.vrt",
                   "<OGRVRTDataSource><OGRVRTLayer name=\"pts\">"
                   "<SrcDataSource>pts.csv</SrcDataSource><GeometryType>wkbPoint</GeometryType>"
                   "<GeometryField encoding=\"PointFromColumns\" x=\"x\" y=\"y\" z=\"z\"/>"
                   "</OGRVRTLayer></OGRVRTDataSource>\n");
  EXPECT_EQ(run_command("gdal_grid",
                        {"-q",      "-zfield",  "z",     "-a",        "linear:radius=0:nodata=0",
                         "-txe",    "-1.2",     "1.2",   "-tye",      "-1.2",
                         "1.2",     "-outsize", "60",    "60",        "-ot",
                         "Float32", "-of",      "GTiff", "./pts.vrt", "./gdal.tif"}),
            0);
  EXPECT_EQ(run_command("gdal_translate", {"-q", "-of", "XYZ", "./gdal.tif", "./gdal.xyz"}), 0);
  std::vector<XYZ> out;
  std::FILE* f = std::fopen("gdal.xyz", "r");
  if (f == nullptr) return out;
  for (XYZ c; std::fscanf(f, "%lf %lf %lf", &c.x, &c.y, &c.z) == 3;) out.push_back(c);
  std::fclose(f);
  return out;
}

void expect_as_gdal(double (*surface)(double, double), bool plane) {
  if (!program_available("gdal_grid")) GTEST_SKIP() << "gdal_grid is not installed";
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<XYZ> points;
  std::string xyz, csv = "x,y,z\n";
  char line[128];
  for (int k = 0; k < 2000; ++k) {
    const double x = u(random), y = u(random);
    points.push_back({x, y, surface(x, y)});
    std::snprintf(line, sizeof line, "%.17g %.17g %.17g\n", x, y, surface(x, y));
    xyz += line;
    std::snprintf(line, sizeof line, "%.17g,%.17g,%.17g\n", x, y, surface(x, y));
    csv += line;
  }
  test::write_file("test.xyz", xyz);
  test::write_file("pts.csv", csv);
  run("test.xyz", "0\n0.04\n0.04\n-1.2\n-1.2\n60\n60\n1\n0\n");
  const NOLT_REAL_2D ours = read_grid("test.xyz_1.bin");
  ASSERT_EQ(ours.nbx, 60);
  ASSERT_EQ(ours.nby, 60);
  const std::vector<XYZ> hull = hull_of(points);
  int compared = 0;
  for (int j = 1; j <= 60; ++j) {
    for (int i = 1; i <= 60; ++i) {
      const double x = -1.2 + (i - 0.5) * 0.04, y = -1.2 + (j - 0.5) * 0.04;
      if (!inside(hull, x, y)) {
        EXPECT_EQ(ours.values(i, j), 0.0f) << i << " " << j;
      } else if (plane) {
        EXPECT_TRUE(test::close(ours.values(i, j), static_cast<float>(surface(x, y)), 0, 1e-6))
            << i << " " << j;
      }
    }
  }
  for (const XYZ& g : gdal_linear_grid()) {
    const int i = static_cast<int>(std::lround((g.x + 1.2) / 0.04 + 0.5));
    const int j = static_cast<int>(std::lround((g.y + 1.2) / 0.04 + 0.5));
    ASSERT_TRUE(i >= 1 && i <= 60 && j >= 1 && j <= 60) << g.x << " " << g.y;
    if (!inside(hull, g.x, g.y)) continue;
    ++compared;
    // Both interpolate the same triangles in double precision and store single precision.
    EXPECT_TRUE(test::close(ours.values(i, j), g.z, 1e-6, 1e-5)) << i << " " << j;
  }
  EXPECT_GT(compared, 2000);
}

TEST(XyzGriddingAgainstGdalGrid, Paraboloid) {
  expect_as_gdal([](double x, double y) { return x * x + y * y; }, false);
}

TEST(XyzGriddingAgainstGdalGrid, PlaneComesBackExactly) {
  expect_as_gdal([](double x, double y) { return 2.0 * x - 3.0 * y + 5.0; }, true);
}

TEST(XyzGridding, NearCollinearPointsFillTheirHull) {
  // A run of points that is nearly one line, and one point off it: every cell inside their
  // hull gets the plane through them.
  const auto plane = [](double x, double y) { return 2.0 * x - 3.0 * y + 5.0; };
  std::vector<XYZ> points;
  for (int k = 0; k <= 38; ++k) points.push_back({0.37 * k, 0.11 * k, plane(0.37 * k, 0.11 * k)});
  points.push_back({1.0, 5.0, plane(1.0, 5.0)});
  std::string xyz;
  char line[128];
  for (const XYZ& p : points) {
    std::snprintf(line, sizeof line, "%.17g %.17g %.17g\n", p.x, p.y, p.z);
    xyz += line;
  }
  test::write_file("run.xyz", xyz);
  run("run.xyz", "0\n0.25\n0.25\n0\n0\n60\n24\n1\n0\n");
  const NOLT_REAL_2D ours = read_grid("run.xyz_1.bin");
  ASSERT_EQ(ours.nbx, 60);
  ASSERT_EQ(ours.nby, 24);
  const std::vector<XYZ> hull = hull_of(points);
  int inside_cells = 0;
  for (int j = 1; j <= 24; ++j) {
    for (int i = 1; i <= 60; ++i) {
      const double x = (i - 0.5) * 0.25, y = (j - 0.5) * 0.25;
      if (!inside(hull, x, y)) continue;
      ++inside_cells;
      EXPECT_TRUE(test::close(ours.values(i, j), static_cast<float>(plane(x, y)), 1e-5, 1e-6))
          << i << " " << j;
    }
  }
  EXPECT_GT(inside_cells, 300);
}

}  // namespace
}  // namespace nolt
