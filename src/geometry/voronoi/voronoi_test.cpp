// Voronoi cells of triangulated points cut to a grid's rectangle: one counter-clockwise cell
// per vertex, in vertex order, that covers the rectangle with the others and matches the part
// of a fine raster nearest to its vertex; the construction's own point sequences where it is
// laid down; and the degenerate sets.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/grid/grid_header.hpp"
#include "geometry/delaunay/delaunay.hpp"
#include "geometry/triangles/triangles.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

struct XY {
  double x, y;
};

HEADER_NOLT_ARRAY rectangle(double x0, double y0, double width, double height) {
  HEADER_NOLT_ARRAY h;
  h.nbx = 100;
  h.nby = 50;
  h.dx = width / 100;
  h.dy = height / 50;
  // The rectangle is the grid's in world coordinates: origin plus translation.
  h.origx = x0 - 10.0;
  h.origy = y0 + 5.0;
  h.translx = 10.0;
  h.transly = -5.0;
  return h;
}

void triangulate(const std::vector<XY>& points, SURFACE& s) {
  std::vector<double> x, y, z;
  for (const XY& p : points) {
    x.push_back(p.x);
    y.push_back(p.y);
    z.push_back(100.0);  // an elevation does not bend the cells
  }
  DELAUNAY_TRIANGULATION d;
  d.init_delaunay_from_arrays(x, y, z, false, s);
}

std::vector<XY> cell_points(const VECTOR& v) {
  std::vector<XY> out;
  const SEGMENT_PTR* r = v.first_segment;
  for (int32_t k = 0; k < v.nb_vertices && r != nullptr; ++k, r = r->next) {
    out.push_back({r->vertex->x, r->vertex->y});
  }
  return out;
}

double area_of(const std::vector<XY>& ring) {
  double a = 0.0;
  for (size_t i = 0; i < ring.size(); ++i) {
    const XY& p = ring[i];
    const XY& q = ring[(i + 1) % ring.size()];
    a += p.x * q.y - q.x * p.y;
  }
  return a / 2.0;
}

double perimeter_of(const std::vector<XY>& ring) {
  double l = 0.0;
  for (size_t i = 0; i < ring.size(); ++i) {
    const XY& p = ring[i];
    const XY& q = ring[(i + 1) % ring.size()];
    l += std::hypot(q.x - p.x, q.y - p.y);
  }
  return l;
}

// The cells as the zone set holds them: one zone per cell, one closed vector each.
std::vector<std::vector<XY>> cells_of(const ZONES& zones) {
  std::vector<std::vector<XY>> out;
  for (int32_t k = 1; k <= zones.zones.count; ++k) {
    const ZONE& z = zones.zones.zone(k);
    EXPECT_EQ(z.name, "Vorono\xc3\xaf Diagram");
    EXPECT_EQ(z.vectors.count, 1);
    if (z.vectors.count < 1) continue;
    EXPECT_TRUE(z.vectors.vector(1).closed);
    out.push_back(cell_points(z.vectors.vector(1)));
  }
  return out;
}

// Every cell counter-clockwise around its own vertex; the areas add up to the rectangle's; and
// each area is the area of the raster cells nearest to its vertex within the cells cut by its
// outline.
void expect_voronoi_cells(SURFACE& s, const std::vector<std::vector<XY>>& cells, double x0,
                          double y0, double width, double height, int raster = 2000) {
  ASSERT_EQ(static_cast<int32_t>(cells.size()), s.vertices.count);
  double total = 0.0;
  for (size_t k = 0; k < cells.size(); ++k) {
    const double a = area_of(cells[k]);
    EXPECT_GT(a, 0.0) << "cell " << k + 1;
    total += a;
  }
  EXPECT_TRUE(test::close(total, width * height, 0, 1e-9));

  // Nearest vertex of every raster cell centre, searched outwards in x.
  const int32_t n = s.vertices.count;
  std::vector<int32_t> by_x(n);
  for (int32_t k = 0; k < n; ++k) by_x[k] = k + 1;
  const auto vx = [&](int32_t k) { return s.vertices.vertex(k).x; };
  const auto vy = [&](int32_t k) { return s.vertices.vertex(k).y; };
  std::sort(by_x.begin(), by_x.end(), [&](int32_t a, int32_t b) { return vx(a) < vx(b); });
  std::vector<double> xs(n);
  for (int32_t k = 0; k < n; ++k) xs[k] = vx(by_x[k]);
  std::vector<int64_t> count(n + 1, 0);
  const double px = width / raster, py = height / raster;
  for (int i = 0; i < raster; ++i) {
    const double x = x0 + (i + 0.5) * px;
    const int32_t start =
        static_cast<int32_t>(std::lower_bound(xs.begin(), xs.end(), x) - xs.begin());
    for (int j = 0; j < raster; ++j) {
      const double y = y0 + (j + 0.5) * py;
      double best = 1e300;
      int32_t nearest = 0;
      for (int32_t m = start; m < n && (xs[m] - x) * (xs[m] - x) < best; ++m) {
        const double d = (xs[m] - x) * (xs[m] - x) + (vy(by_x[m]) - y) * (vy(by_x[m]) - y);
        if (d < best) best = d, nearest = by_x[m];
      }
      for (int32_t m = start - 1; m >= 0 && (xs[m] - x) * (xs[m] - x) < best; --m) {
        const double d = (xs[m] - x) * (xs[m] - x) + (vy(by_x[m]) - y) * (vy(by_x[m]) - y);
        if (d < best) best = d, nearest = by_x[m];
      }
      ++count[nearest];
    }
  }
  for (int32_t k = 1; k <= n; ++k) {
    const std::vector<XY>& cell = cells[k - 1];
    const double tolerance = perimeter_of(cell) * std::hypot(px, py);
    EXPECT_TRUE(test::close(area_of(cell), count[k] * px * py, tolerance, 0)) << "cell " << k;
  }
}

TEST(VoronoiCells, RandomPointsCoverTheRectangle) {
  std::mt19937_64 random(17);
  std::uniform_real_distribution<double> ux(1000.0, 1400.0), uy(-200.0, 50.0);
  std::vector<XY> points;
  for (int k = 0; k < 200; ++k) points.push_back({ux(random), uy(random)});
  SURFACE s;
  triangulate(points, s);
  ZONES zones;
  ZONE named;
  s.build_voronoi_diagram(rectangle(1000.0, -200.0, 400.0, 250.0), &named, &zones);
  EXPECT_EQ(named.name, "Vorono\xc3\xaf Diagram");
  EXPECT_EQ(named.vectors.count, 0);  // with a zone set the cells go to new zones
  expect_voronoi_cells(s, cells_of(zones), 1000.0, -200.0, 400.0, 250.0);
}

TEST(VoronoiCells, PointsNearTheSidesAndCornersOfTheRectangle) {
  std::mt19937_64 random(29);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<XY> points = {{1e-6, 1e-6},     {10 - 1e-6, 1e-6}, {10 - 1e-6, 5 - 1e-6},
                            {1e-6, 5 - 1e-6}, {5, 1e-7},         {1e-7, 2.5},
                            {10 - 1e-7, 2.5}, {5, 5 - 1e-7}};
  for (int k = 0; k < 30; ++k) points.push_back({10 * u(random), 5 * u(random)});
  // Short hull edges whose perpendicular rays still leave the rectangle.
  points.push_back({3.0, 0.01});
  points.push_back({3.001, 0.0105});
  SURFACE s;
  triangulate(points, s);
  ZONES zones;
  s.build_voronoi_diagram(rectangle(0, 0, 10, 5), nullptr, &zones);
  expect_voronoi_cells(s, cells_of(zones), 0, 0, 10, 5);
}

TEST(VoronoiCells, SmallAndCocircularSets) {
  struct CASE {
    const char* what;
    std::vector<XY> points;
  };
  std::vector<XY> octagon;
  for (int k = 0; k < 8; ++k)
    octagon.push_back({5 + 2 * std::cos(k * M_PI / 4), 2.5 + 2 * std::sin(k * M_PI / 4)});
  std::vector<XY> lattice;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 6; ++i) lattice.push_back({1 + 1.6 * i, 0.5 + 1.3 * j});
  const CASE cases[] = {
      {"three points", {{2, 1}, {8, 1.5}, {4, 4}}},
      {"three points, centre outside", {{1, 2}, {9, 2}, {5, 2.3}}},
      {"four cocircular points", {{3, 1}, {7, 1}, {7, 4}, {3, 4}}},
      {"octagon", octagon},
      {"octagon and its centre",
       [&] {
         auto p = octagon;
         p.push_back({5, 2.5});
         return p;
       }()},
      {"cocircular lattice", lattice},
      {"hull vertices of one and two triangles", {{1, 1}, {9, 1}, {5, 1.2}, {5, 4.5}, {3, 1.05}}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    SURFACE s;
    triangulate(c.points, s);
    ZONES zones;
    s.build_voronoi_diagram(rectangle(0, 0, 10, 5), nullptr, &zones);
    const auto cells = cells_of(zones);
    if (s.triangles.nb == 1) {
      // One triangle: the cells come in the order of its corners, each from the centre when
      // it lies in the rectangle.
      ASSERT_EQ(cells.size(), 3u);
      const TRIANGLE& t = s.triangles.triangle(1);
      const auto z = t.compute_circumcentre();
      const bool z_inside = z->x > 0 && z->x < 10 && z->y > 0 && z->y < 5;
      std::vector<std::vector<XY>> by_vertex(3);
      const VERTEX* corners[3] = {t.corner1, t.corner2, t.corner3};
      for (int k = 0; k < 3; ++k) {
        by_vertex[corners[k]->id - 1] = cells[k];
        if (z_inside) {
          EXPECT_EQ(cells[k][0].x, z->x);
          EXPECT_EQ(cells[k][0].y, z->y);
        }
      }
      expect_voronoi_cells(s, by_vertex, 0, 0, 10, 5, 1000);
      continue;
    }
    expect_voronoi_cells(s, cells, 0, 0, 10, 5, 1000);
  }
}

TEST(VoronoiCells, TheRaysOfOneTriangleEndAtTheFarPointsOfItsEdges) {
  // Each cell of a single triangle runs from the centre Z to the crossing of the ray across the
  // edge before its vertex and ends with the crossing across the edge after it; a ray is the
  // segment from Z to the edge's midpoint moved b times the edge turned clockwise, b being
  // 1.1 times the rectangle's diagonal.
  const HEADER_NOLT_ARRAY header = rectangle(0, 0, 10, 5);
  std::array<double, 8> c{};
  header.get_header_corners(c, true);
  VECTOR outline;
  for (int k = 0; k < 4; ++k) outline.add_point_to_vector(c[k], c[4 + k]);
  outline.close_vector();
  outline.compute_vector_lengths();
  const double w = c[1] - c[0], h = c[7] - c[4];
  const double b = 1.1 * std::sqrt(w * w + h * h);
  const std::vector<std::vector<XY>> triangles = {{{2, 1}, {8, 1.5}, {4, 4}},
                                                  {{1.3, 0.7}, {8.9, 1.1}, {5.2, 4.4}},
                                                  {{2.2, 1.9}, {7.7, 0.6}, {6.1, 3.9}},
                                                  {{3.1, 2.05}, {6.35, 1.45}, {4.75, 3.35}}};
  for (const auto& points : triangles) {
    SURFACE s;
    triangulate(points, s);
    ASSERT_EQ(s.triangles.nb, 1);
    ZONES zones;
    s.build_voronoi_diagram(header, nullptr, &zones);
    const auto cells = cells_of(zones);
    ASSERT_EQ(cells.size(), 3u);
    const TRIANGLE& t = s.triangles.triangle(1);
    const VERTEX z = *t.compute_circumcentre();
    const VERTEX* v[3] = {t.corner1, t.corner2, t.corner3};
    for (int k = 0; k < 3; ++k) {
      // The crossing across the edge from v[k] to the next corner.
      const VERTEX& a = *v[k];
      const VERTEX& e = *v[(k + 1) % 3];
      VECTOR ray;
      ray.add_point_to_vector(z.x, z.y);
      ray.add_point_to_vector((a.x + e.x) / 2.0 + b * (e.y - a.y),
                              (a.y + e.y) / 2.0 - b * (e.x - a.x));
      VERTEX x;
      ASSERT_TRUE(outline.find_crossing_with_segment(*ray.first_segment, x));
      // It ends the cell of v[k] and is the second point of the cell of the next corner.
      const std::vector<XY>& ends = cells[k];
      const std::vector<XY>& starts = cells[(k + 1) % 3];
      EXPECT_EQ(ends.back().x, x.x) << "edge " << k + 1;
      EXPECT_EQ(ends.back().y, x.y) << "edge " << k + 1;
      EXPECT_EQ(starts[1].x, x.x) << "edge " << k + 1;
      EXPECT_EQ(starts[1].y, x.y) << "edge " << k + 1;
    }
  }
}

TEST(VoronoiCells, InnerVertexGetsThePolygonOfItsCentres) {
  // A centre surrounded by a hexagon: its cell is the hexagon of the six circumcentres, from
  // the centre of the first triangle of its list.
  std::vector<XY> points = {{50, 25}};
  for (int k = 0; k < 6; ++k)
    points.push_back(
        {50 + 4 * std::cos(k * M_PI / 3 + 0.1), 25 + 4 * std::sin(k * M_PI / 3 + 0.1)});
  SURFACE s;
  triangulate(points, s);
  ZONE zone;
  s.build_voronoi_diagram(rectangle(0, 0, 100, 50), &zone);
  ASSERT_EQ(zone.vectors.count, s.vertices.count);
  int32_t centre = 0;
  for (int32_t k = 1; k <= s.vertices.count; ++k) {
    if (s.vertices.vertex(k).x == 50 && s.vertices.vertex(k).y == 25) centre = k;
  }
  ASSERT_GT(centre, 0);
  const auto& around = (*s.triangles_of_vertex)(centre);
  ASSERT_EQ(around.nb, 6);
  const std::vector<XY> cell = cell_points(zone.vectors.vector(centre));
  ASSERT_EQ(cell.size(), 6u);
  const auto first = around.triangle(1).compute_circumcentre();
  EXPECT_TRUE(test::close(cell[0].x, first->x, 1e-12, 0));
  EXPECT_TRUE(test::close(cell[0].y, first->y, 1e-12, 0));
  EXPECT_GT(area_of(cell), 0.0);
  for (const XY& q : cell) {
    EXPECT_TRUE(test::close(std::hypot(q.x - 50, q.y - 25), 4 / std::sqrt(3.0), 1e-9, 0));
  }
}

// Far from the origin (map coordinates) the cells are those near it, moved: the same points in
// the same order, the construction's own where it holds.
TEST(VoronoiCells, CellsFarFromTheOriginAreTheCellsNearItMoved) {
  const auto cells_at = [](double ox, double oy) {
    std::vector<XY> points = {{ox + 50, oy + 25}, {ox + 20, oy + 10}, {ox + 80, oy + 40},
                              {ox + 75, oy + 8}};
    for (int k = 0; k < 6; ++k)
      points.push_back({ox + 50 + 4 * std::cos(k * M_PI / 3 + 0.1),
                        oy + 25 + 4 * std::sin(k * M_PI / 3 + 0.1)});
    SURFACE s;
    triangulate(points, s);
    ZONES zones;
    s.build_voronoi_diagram(rectangle(ox, oy, 100, 50), nullptr, &zones);
    std::vector<std::vector<XY>> cells = cells_of(zones);
    for (auto& cell : cells)
      for (XY& q : cell) q = {q.x - ox, q.y - oy};
    return cells;
  };
  const std::vector<std::vector<XY>> near = cells_at(0.0, 0.0);
  for (const XY far : {XY{612345.0, 5123456.0}, XY{-2.5e6, 4.0e5}}) {
    SCOPED_TRACE(far.x);
    const std::vector<std::vector<XY>> moved = cells_at(far.x, far.y);
    ASSERT_EQ(moved.size(), near.size());
    for (size_t k = 0; k < near.size(); ++k) {
      ASSERT_EQ(moved[k].size(), near[k].size()) << "cell " << k + 1;
      for (size_t m = 0; m < near[k].size(); ++m) {
        EXPECT_NEAR(moved[k][m].x, near[k][m].x, 1e-6) << "cell " << k + 1 << " point " << m;
        EXPECT_NEAR(moved[k][m].y, near[k][m].y, 1e-6) << "cell " << k + 1 << " point " << m;
      }
    }
  }
}

TEST(VoronoiCells, OneVertexTakesTheRectangleAndALineTakesStrips) {
  SURFACE one;
  triangulate({{3, 3}}, one);
  ZONES zones;
  one.build_voronoi_diagram(rectangle(0, 0, 10, 5), nullptr, &zones);
  const auto cells = cells_of(zones);
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_TRUE(test::close(area_of(cells[0]), 50.0, 0, 1e-12));

  SURFACE line;
  triangulate({{1, 1}, {3, 2}, {7, 4}}, line);
  ASSERT_EQ(line.triangles.nb, 0);
  ZONES strips;
  line.build_voronoi_diagram(rectangle(0, 0, 10, 5), nullptr, &strips);
  expect_voronoi_cells(line, cells_of(strips), 0, 0, 10, 5, 1000);
}

}  // namespace
}  // namespace nolt
