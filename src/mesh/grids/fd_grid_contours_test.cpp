// The level contour of a node value, against the exact line of a plane, against gdal_contour
// on a hill, and on single cells.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "arrays/files/grid_value_files.hpp"
#include "core/process/run_command.hpp"
#include "mesh/grids/fd_grid_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// A full grid of nx x ny cells of dx x dy from (ox, oy), its nodes made, value 1 of each node
// set from f at its centre.
template <class F>
void full_grid(MESH_2D_FD& grid, int32_t nx, int32_t ny, double dx, double dy, double ox,
               double oy, F f) {
  test::mask_grid(grid, test::grid_header(nx, ny, dx, dy, ox, oy),
                  [](int32_t, int32_t) { return 1.0f; });
  for (int64_t e = 1; e <= grid.grid_nodes.size(); ++e) {
    NODE_2D_FD& n = *grid.grid_nodes(e);
    n.init_node_2d_fd(2);
    n.values(1) = f(n.place().x, n.place().y);
  }
}

struct Contour {
  Array2<double> points;
  Array2<int32_t> ids;
  int32_t count = -1;
};

Contour contour(MESH_2D_FD& grid, double level, std::optional<int32_t> set = std::nullopt) {
  Contour c;
  grid.extract_zero_level_contour(level, 1, c.points, c.ids, c.count, set);
  return c;
}

TEST(LevelContour, PlaneFieldPointsLieOnTheExactLine) {
  MESH_2D_FD grid;
  full_grid(grid, 30, 20, 0.7, 1.3, 100.0, 200.0,
            [](double x, double y) { return 0.3 * (x - 100.0) - 0.8 * (y - 200.0) + 1.0; });
  const Contour c = contour(grid, 2.5);
  ASSERT_GT(c.count, 10);
  ASSERT_EQ(c.points.size(1), c.count);
  ASSERT_EQ(c.count % 2, 0);
  for (int32_t r = 1; r <= c.count; ++r) {
    const double x = c.points(r, 1), y = c.points(r, 2);
    EXPECT_TRUE(test::close(0.3 * (x - 100.0) - 0.8 * (y - 200.0) + 1.0, 2.5, 1e-12, 0.0)) << r;
    EXPECT_EQ(c.ids(r, 1), (r + 1) / 2);
    EXPECT_EQ(c.ids(r, 2), 2 - r % 2);
  }
}

// Vertices of the line strings of a CSV file written with GEOMETRY=AS_WKT.
std::vector<std::pair<double, double>> wkt_vertices(const std::string& text) {
  std::vector<std::pair<double, double>> out;
  const std::regex line(R"(LINESTRING \(([^)]*)\))");
  for (auto m = std::sregex_iterator(text.begin(), text.end(), line); m != std::sregex_iterator();
       ++m) {
    std::stringstream pairs((*m)[1].str());
    std::string item;
    while (std::getline(pairs, item, ',')) {
      std::stringstream xy(item);
      double x = 0.0, y = 0.0;
      xy >> x >> y;
      out.emplace_back(x, y);
    }
  }
  return out;
}

bool has_match(const std::vector<std::pair<double, double>>& set, std::pair<double, double> p,
               double tolerance) {
  return std::any_of(set.begin(), set.end(), [&](const auto& q) {
    return std::fabs(q.first - p.first) <= tolerance && std::fabs(q.second - p.second) <= tolerance;
  });
}

TEST(LevelContour, GaussianHillAgreesWithGdalContour) {
  if (!program_available("gdal_contour")) GTEST_SKIP() << "gdal_contour is not installed";
  // A hill on 40 x 30 cells of 0.5 m; the values are those of our ESRI ASCII file (4 decimals),
  // so that both sides interpolate the same numbers.
  const int32_t nx = 40, ny = 30;
  const double d = 0.5;
  const auto hill = [](double x, double y) {
    const double v = 3.0 * std::exp(-((x - 9.7) * (x - 9.7) + (y - 7.3) * (y - 7.3)) / 18.0);
    return std::round(v * 1e4) / 1e4;
  };
  MESH_2D_FD grid;
  full_grid(grid, nx, ny, d, d, 0.0, 0.0, hill);
  Array2<float> values(nx, ny);
  for (int32_t j = 1; j <= ny; ++j) {
    for (int32_t i = 1; i <= nx; ++i) values(i, j) = static_cast<float>(hill((i - 0.5) * d, (j - 0.5) * d));
  }
  for (int64_t e = 1; e <= grid.grid_nodes.size(); ++e) {
    NODE_2D_FD& n = *grid.grid_nodes(e);
    n.values(1) = static_cast<double>(values(n.i, n.j));
  }
  CORNER_HEADER h;
  h.dx = d;
  h.dy = d;
  const std::string asc = (test::temp_dir() / "hill.asc").string();
  write_esri_ascii_file(asc, values, h);

  for (const double level : {0.75005, 1.50005, 2.70005}) {
    const std::string csv = (test::temp_dir() / "hill.csv").string();
    std::filesystem::remove(csv);
    ASSERT_EQ(run_command("gdal_contour", {"-q", "-fl", std::to_string(level), "-f", "CSV", "-lco",
                                           "GEOMETRY=AS_WKT", asc, csv}),
              0);
    // gdal_contour carries its lines on to the raster's edges; only the vertices between the
    // outer centres are crossings of cell edges.
    std::vector<std::pair<double, double>> theirs;
    for (const auto& p : wkt_vertices(test::read_file(csv))) {
      if (p.first > 0.5 * d && p.first < (nx - 0.5) * d && p.second > 0.5 * d &&
          p.second < (ny - 0.5) * d && !has_match(theirs, p, 1e-9)) {
        theirs.push_back(p);  // a closed ring repeats its first vertex
      }
    }
    const Contour c = contour(grid, level);
    std::vector<std::pair<double, double>> ours;
    for (int32_t r = 1; r <= c.count; ++r) {
      const std::pair<double, double> p{c.points(r, 1), c.points(r, 2)};
      if (!has_match(ours, p, 1e-9)) ours.push_back(p);
    }
    ASSERT_GT(ours.size(), 8u) << level;
    EXPECT_EQ(ours.size(), theirs.size()) << level;
    for (const auto& p : ours) EXPECT_TRUE(has_match(theirs, p, 1e-6)) << level << ": " << p.first << " " << p.second;
    for (const auto& p : theirs) EXPECT_TRUE(has_match(ours, p, 1e-6)) << level << ": " << p.first << " " << p.second;
  }
}

TEST(LevelContour, SingleCellsOfEachCode) {
  // One regular cell of 2 x 1 m at (10, 20) (centres): corner values g, e, ne, n.
  struct Case {
    std::string name;
    std::array<double, 4> values;  // g, E, NE, N
    std::vector<std::array<double, 2>> points;
  };
  const std::vector<Case> cases = {
      {"code 14", {-1, 1, 1, 1}, {{10.0, 20.5}, {11.0, 20.0}}},
      {"code 1", {1, -1, -1, -1}, {{10.0, 20.5}, {11.0, 20.0}}},
      {"code 3: a value equal to the level is high", {0, 0, -1, -1}, {{10.0, 20.0}, {12.0, 20.0}}},
      {"code 6", {-1, 1, 1, -1}, {{11.0, 20.0}, {11.0, 21.0}}},
      {"all high", {1, 2, 3, 4}, {}},
      {"all at the level", {0, 0, 0, 0}, {}},
      // Saddles (code 5): s = dg dne - de dn.
      {"saddle, s > 0", {2, -1, 1, -1},
       {{10.0, 20.0 + 2.0 / 3.0}, {10.0 + 4.0 / 3.0, 20.0}, {12.0, 20.5}, {11.0, 21.0}}},
      {"saddle, s < 0", {1, -2, 1, -1},
       {{10.0, 20.5}, {11.0, 21.0}, {12.0, 20.0 + 2.0 / 3.0}, {10.0 + 2.0 / 3.0, 20.0}}},
      // s = 0: the crossings W, E', S, N' in that order, each to the cell's first corner.
      {"saddle, s = 0", {2, -1, 1, -2},
       {{10.0, 20.5}, {10.0, 20.0}, {12.0, 20.5}, {10.0, 20.0},
        {10.0 + 4.0 / 3.0, 20.0}, {10.0, 20.0}, {10.0 + 4.0 / 3.0, 21.0}, {10.0, 20.0}}},
  };
  for (const Case& k : cases) {
    MESH_2D_FD grid;
    full_grid(grid, 2, 2, 2.0, 1.0, 9.0, 19.5, [](double, double) { return 0.0; });
    NODE_2D_FD& g = *grid.cell_node(1, 1);
    g.values(1) = k.values[0];
    g.east->values(1) = k.values[1];
    g.north->east->values(1) = k.values[2];
    g.north->values(1) = k.values[3];
    const Contour c = contour(grid, 0.0);
    ASSERT_EQ(c.count, static_cast<int32_t>(k.points.size())) << k.name;
    EXPECT_EQ(c.points.size(1), c.count) << k.name;
    EXPECT_EQ(c.ids.size(1), c.count) << k.name;
    for (int32_t r = 1; r <= c.count; ++r) {
      EXPECT_TRUE(test::close(c.points(r, 1), k.points[static_cast<size_t>(r - 1)][0], 1e-12, 0)) << k.name << r;
      EXPECT_TRUE(test::close(c.points(r, 2), k.points[static_cast<size_t>(r - 1)][1], 1e-12, 0)) << k.name << r;
    }
    if (c.count >= 2) {
      EXPECT_EQ(c.ids(1, 1), 1);
      EXPECT_EQ(c.ids(1, 2), 1);
      EXPECT_EQ(c.ids(2, 1), 1);
      EXPECT_EQ(c.ids(2, 2), 2);
    }
  }
}

TEST(LevelContour, NodeSetsIrregularCellsAndGrowth) {
  MESH_2D_FD grid;
  full_grid(grid, 60, 60, 1.0, 1.0, 0.0, 0.0, [](double x, double y) {
    return std::sin(x * 1.3) * std::cos(y * 0.9);
  });
  const Contour all = contour(grid, 0.01);
  EXPECT_GT(all.count, 1000);
  EXPECT_EQ(all.points.size(1), all.count);
  EXPECT_EQ(all.ids.size(1), all.count);
  EXPECT_EQ(all.ids(all.count, 1), all.count / 2);
  const Contour listed = contour(grid, 0.01, 1);
  EXPECT_EQ(listed.count, all.count);  // the same nodes, in all_nodes
  const Contour none = contour(grid, 0.01, 2);
  EXPECT_EQ(none.count, 0);
  EXPECT_EQ(none.points.size(1), 0);

  // A cell whose north-east corner is off the regular spacing is skipped.
  MESH_2D_FD cell;
  full_grid(cell, 2, 2, 2.0, 1.0, 9.0, 19.5, [](double x, double) { return x - 10.5; });
  EXPECT_EQ(contour(cell, 0.0).count, 2);
  NODE_POSITION moved = cell.cell_node(2, 2)->place();
  moved.x += 1e-6;
  cell.cell_node(2, 2)->set_place(moved);
  EXPECT_EQ(contour(cell, 0.0).count, 0);
}

}  // namespace
}  // namespace nolt
