// The breach trajectory table and the breach surface imposed on a terrain grid, then pasted
// into a raster.

#include "geometry/breach/breach_surface.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// The rows of a trajectory table: its count, then the numbers of each row.
std::vector<std::vector<double>> table_rows(const std::string& text, int32_t& count) {
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  count = std::stoi(line);
  std::vector<std::vector<double>> rows;
  while (std::getline(in, line)) {
    std::vector<double> row;
    std::istringstream fields(line);
    std::string f;
    while (std::getline(fields, f, '\t')) {
      EXPECT_EQ(f.size(), 12u) << '"' << f << '"';
      row.push_back(std::stod(f));
    }
    rows.push_back(row);
  }
  return rows;
}

// Vertex k (1..8: W1, W2, B1, B2, B3, B4, W3, W4) of a row.
std::array<double, 3> at(const std::vector<double>& row, int k) {
  return {row[3 * k - 2], row[3 * k - 1], row[3 * k]};
}

double plan(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1]);
}

TEST(BreachSurface, TrajectoryTableOfTheGenerator) {
  write_breach_trajectory_test("trajectory.txt");
  const std::string text = test::read_file("trajectory.txt");
  EXPECT_EQ(text.substr(0, 13), "         181\n");
  int32_t count = 0;
  const auto rows = table_rows(text, count);
  ASSERT_EQ(count, 181);
  ASSERT_EQ(rows.size(), 181u);
  for (const auto& r : rows) ASSERT_EQ(r.size(), 25u);
  EXPECT_EQ(rows.back()[0], 3600.0);
  // The axis direction, and row 0 as the set-up gives it.
  const double d = std::hypot(193.0, 130.0);
  const double ux = 193.0 / d, uy = 130.0 / d;
  const auto& r0 = rows[0];
  EXPECT_EQ(r0[0], 0.0);
  EXPECT_TRUE(test::close(plan(at(r0, 3), at(r0, 4)), 150.0, 2e-5, 0));
  EXPECT_TRUE(test::close(plan(at(r0, 3), at(r0, 5)), 8.0, 2e-5, 0));
  EXPECT_TRUE(test::close(at(r0, 3)[0], 161847.0 + 116 * ux - 75 * uy, 1e-5, 0));
  EXPECT_TRUE(test::close(at(r0, 3)[1], 79090.0 + 116 * uy + 75 * ux, 1e-5, 0));
  // Walls level with their corners, 100 along the axis outwards.
  const int wall[4] = {1, 2, 7, 8}, corner[4] = {3, 4, 5, 6};
  const double sense[4] = {-1, -1, 1, 1};
  for (int k = 0; k < 4; ++k) {
    const auto w = at(r0, wall[k]), b = at(r0, corner[k]);
    EXPECT_TRUE(test::close(w[0], b[0] + sense[k] * 100 * ux, 2e-5, 0)) << wall[k];
    EXPECT_TRUE(test::close(w[1], b[1] + sense[k] * 100 * uy, 2e-5, 0)) << wall[k];
    EXPECT_TRUE(test::close(w[2], b[2], 2e-5, 0)) << wall[k];
    EXPECT_EQ(b[2], 279.0);
  }
  // Every step lowers B1 and B3 by 1.2 and moves them 1.6 further out each.
  for (size_t k = 1; k < rows.size(); ++k) {
    EXPECT_TRUE(test::close(at(rows[k], 3)[2], 279.0 - 1.2 * k, 2e-5, 0)) << k;
    EXPECT_TRUE(test::close(at(rows[k], 5)[2], 279.0 - 1.2 * k, 2e-5, 0)) << k;
    EXPECT_TRUE(test::close(plan(at(rows[k], 3), at(rows[k], 5)), 8.0 + 3.2 * k, 5e-5, 0)) << k;
  }
}

// A terrain array (with its header) and a bottom data file of nx x ny cells of 1 from the
// origin, at uniform elevations.
void write_terrain(double top, double bottom, int32_t nx, int32_t ny) {
  NOLT_REAL_2D a;
  HEADER_NOLT_ARRAY h;
  h.nbx = nx;
  h.nby = ny;
  h.dx = 1.0;
  h.dy = 1.0;
  a.init_from_header_real_2d(h);
  a.file_name = "terrain.bin";
  a.values.fill(static_cast<float>(top));
  a.write_header();
  a.write_binary_real_2d();
  a.file_name = "bottom.bin";
  a.values.fill(static_cast<float>(bottom));
  a.write_binary_real_2d();
}

// A surface text file of the square (2, 2)-(6, 6) in two triangles (listed clockwise when
// `clockwise`), and a table moving it from z0 at t = 0 to z1 at t = 1 (the four other vertex
// triples unused).
void write_square_breach(double z0, double z1, int32_t extra_vertices = 0,
                         bool clockwise = false) {
  std::string s = std::to_string(4 + extra_vertices) + "\n";
  for (int k = 0; k < 4 + extra_vertices; ++k) s += "0 0 0\n";
  s += clockwise ? "2\n1 3 2\n1 4 3\n" : "2\n1 2 3\n1 3 4\n";
  test::write_file("square.txt", s);
  std::string t = "2\n";
  for (const double time : {0.0, 1.0}) {
    const double z = time == 0.0 ? z0 : z1;
    t += std::to_string(time);
    for (const auto& [x, y] : {std::pair{2.0, 2.0}, {6.0, 2.0}, {6.0, 6.0}, {2.0, 6.0}}) {
      t += " " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z);
    }
    for (int k = 0; k < 4; ++k) t += " 0 0 0";
    t += "\n";
  }
  test::write_file("square.tv", t);
}

TEST(BreachSurface, ImposedBetweenTerrainAndBottom) {
  write_terrain(10, 5, 10, 10);
  write_square_breach(8, 3);
  BREACH_SURFACE b;
  b.set_breach_file_names("terrain.bin  ", "bottom.bin", "square.txt", "square.tv");
  b.read_surface_and_arrays_text();
  ASSERT_EQ(b.nbx, 10);
  EXPECT_EQ(b.data(1, 1), 10.0);
  EXPECT_EQ(b.lower(1, 1), 5.0);
  // Centres 2.5 .. 5.5 lie in the square: 8 at t = 0, then the bottom 5 when the surface is at 3.
  for (const auto& [t, inside] : {std::pair{0.0, 8.0}, {1.0, 5.0}}) {
    b.interpolate_triangles_on_array(t);
    for (int32_t i = 1; i <= 10; ++i) {
      for (int32_t j = 1; j <= 10; ++j) {
        const bool covered = i >= 3 && i <= 6 && j >= 3 && j <= 6;
        EXPECT_EQ(b.data(i, j), covered ? inside : 10.0) << t << " " << i << " " << j;
      }
    }
  }
  EXPECT_EQ(b.surface.vertices.vertex(3).x, 6.0);
  EXPECT_EQ(b.surface.vertices.vertex(3).z, 3.0);
}

// The cells under the square take the surface bounded by the terrain above and the bottom
// below, whichever way its triangles turn: a surface above the terrain leaves the terrain.
TEST(BreachSurface, SurfaceAboveTheTerrainOrTurnedClockwiseIsBoundedTheSameWay) {
  write_terrain(10, 5, 10, 10);
  struct Case {
    double z0, z1;
    bool clockwise;
    double at_start, at_end;  // cells under the square at t = 0 and t = 1
  };
  for (const Case& c : {Case{12, 7, false, 10, 7}, Case{12, 7, true, 10, 7},
                        Case{8, 3, true, 8, 5}, Case{20, 30, false, 10, 10}}) {
    write_square_breach(c.z0, c.z1, 0, c.clockwise);
    BREACH_SURFACE b;
    b.set_breach_file_names("terrain.bin", "bottom.bin", "square.txt", "square.tv");
    b.read_surface_and_arrays_text();
    for (const auto& [t, inside] : {std::pair{0.0, c.at_start}, {1.0, c.at_end}}) {
      b.interpolate_triangles_on_array(t);
      for (int32_t i = 1; i <= 10; ++i) {
        for (int32_t j = 1; j <= 10; ++j) {
          const bool covered = i >= 3 && i <= 6 && j >= 3 && j <= 6;
          EXPECT_EQ(b.data(i, j), covered ? inside : 10.0)
              << c.z0 << " " << c.clockwise << " t " << t << " cell " << i << " " << j;
        }
      }
    }
  }
}

TEST(BreachSurface, ReadsTheGeneratorsTable) {
  write_terrain(280, 200, 4, 4);
  write_breach_trajectory_test("trajectory.txt");
  std::string s = "8\n";
  for (int k = 0; k < 8; ++k) s += "0 0 0\n";
  s += "2\n3 4 6\n3 6 5\n";
  test::write_file("breach.txt", s);
  BREACH_SURFACE b;
  b.set_breach_file_names("terrain.bin", "bottom.bin", "breach.txt", "trajectory.txt");
  b.read_surface_and_arrays_text();
  EXPECT_EQ(b.trajectories.row_count, 181);
  EXPECT_EQ(b.trajectories.column_count, 25);
  b.move_surface_vertices(3600.0);
  EXPECT_TRUE(test::close(b.surface.vertices.vertex(3).z, 279.0 - 216.0, 1e-5, 0));
  EXPECT_EQ(b.surface.vertices.vertex(3).x, b.trajectories.values(181, 8));
}

TEST(BreachSurface, TooManyVerticesForTheTableStop) {
  write_terrain(10, 5, 4, 4);
  write_square_breach(8, 3, 5);
  BREACH_SURFACE b;
  b.set_breach_file_names("terrain.bin", "bottom.bin", "square.txt", "square.tv");
  EXPECT_THROW(b.read_surface_and_arrays_text(), ProcessStop);
}

// The vertices move by a lookup in time: a trajectory whose times go back, or that holds a
// number that is none, stops with the file, the row and the value.
TEST(BreachSurface, TrajectoriesNoLookupCanFollowStop) {
  write_terrain(280, 200, 4, 4);
  std::string s = "8\n";
  for (int k = 0; k < 8; ++k) s += "0 0 0\n";
  s += "2\n3 4 6\n3 6 5\n";
  test::write_file("breach.txt", s);
  std::string zeros;
  for (int k = 0; k < 24; ++k) zeros += " 0";
  struct Case {
    std::string table;
    const char* message;
  };
  for (const Case& c : {Case{"3\n0" + zeros + "\n60" + zeros + "\n30" + zeros + "\n",
                             "gives in row 3 the abscissa 30, below the abscissa 60"},
                        Case{"2\n0" + zeros + "\n60" + zeros.substr(0, 46) + " nan\n",
                             "gives in row 2, column 25 the value nan"}}) {
    test::write_file("back.tv", c.table);
    BREACH_SURFACE b;
    b.set_breach_file_names("terrain.bin", "bottom.bin", "breach.txt", "back.tv");
    try {
      b.read_surface_and_arrays_text();
      ADD_FAILURE() << c.table;
    } catch (const ProcessStop& e) {
      EXPECT_NE(e.message().find("The table file back.tv"), std::string::npos) << e.message();
      EXPECT_NE(e.message().find(c.message), std::string::npos) << e.message();
    }
  }
}

// A trajectory of one record (a breach that does not move) holds its vertices at every time,
// before and after its record: the lookup has no interval there and left them all at 0.
TEST(BreachSurface, TrajectoryOfOneRecordHoldsTheVertices) {
  write_terrain(280, 200, 4, 4);
  std::string s = "8\n";
  for (int k = 0; k < 8; ++k) s += "0 0 0\n";
  s += "2\n3 4 6\n3 6 5\n";
  test::write_file("breach.txt", s);
  std::string row = "60";
  for (int k = 1; k <= 24; ++k) row += " " + std::to_string(k);
  test::write_file("still.tv", "1\n" + row + "\n");
  BREACH_SURFACE b;
  b.set_breach_file_names("terrain.bin", "bottom.bin", "breach.txt", "still.tv");
  b.read_surface_and_arrays_text();
  for (const double t : {0.0, 60.0, 7200.0}) {
    b.move_surface_vertices(t);
    for (int32_t k = 1; k <= 8; ++k) {
      const VERTEX& v = b.surface.vertices.vertex(k);
      EXPECT_EQ(v.x, 3 * k - 2) << t << " " << k;
      EXPECT_EQ(v.y, 3 * k - 1) << t << " " << k;
      EXPECT_EQ(v.z, 3 * k) << t << " " << k;
    }
  }
}

TEST(BreachSurface, PastedIntoARasterOnlyWhereItLies) {
  BREACH_SURFACE b;
  b.nbx = 10;
  b.nby = 10;
  b.origx = 0;
  b.origy = 0;
  b.translx = 100;
  b.transly = 200;
  b.data.allocate(10, 10);
  for (int32_t j = 1; j <= 10; ++j)
    for (int32_t i = 1; i <= 10; ++i) b.data(i, j) = 100 * i + j;
  Array2<float> raster(5, 5);
  raster.fill(-1.0f);
  b.paste_array_into_raster(raster, 100.0f, 200.0f, 1.0f, 1.0f, 5);
  EXPECT_EQ(raster(1, 1), 101.0f);
  EXPECT_EQ(raster(5, 5), 505.0f);
  // The grid starting 3 cells left of and 1 below the raster: its cell (4, 2) lands on (1, 1).
  raster.fill(-1.0f);
  b.translx = 97;
  b.transly = 199;
  b.paste_array_into_raster(raster, 100.0f, 200.0f, 1.0f, 1.0f, 5);
  EXPECT_EQ(raster(1, 1), 402.0f);
  EXPECT_EQ(raster(5, 5), 806.0f);
  // And one lying partly beyond the raster's far side.
  raster.fill(-1.0f);
  b.translx = 103;
  b.transly = 200;
  b.paste_array_into_raster(raster, 100.0f, 200.0f, 1.0f, 1.0f, 5);
  EXPECT_EQ(raster(3, 1), -1.0f);
  EXPECT_EQ(raster(4, 1), 101.0f);
  EXPECT_EQ(raster(5, 5), 205.0f);
}

}  // namespace
}  // namespace nolt
