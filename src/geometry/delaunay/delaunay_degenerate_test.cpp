// The triangulation of degenerate point sets (lattices turned by an angle, concentric circles,
// near-collinear runs, cocircular grids, scan lines, near-duplicates), checked with CGAL's exact
// predicates: every triangle strictly counter-clockwise, every edge used once in each direction
// at most, the boundary edges exactly those of the convex hull, the hull's area covered, the
// triangle count of a triangulation of the set, and every interior edge locally Delaunay.

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/convex_hull_2.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "geometry/delaunay/delaunay.hpp"
#include "geometry/triangles/triangles.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using KERNEL = CGAL::Exact_predicates_inexact_constructions_kernel;
using POINT = KERNEL::Point_2;

struct POINT_SET {
  std::vector<double> x, y;
  void add(double px, double py) {
    x.push_back(px);
    y.push_back(py);
  }
};

POINT_SET rotated_lattice(int n, double degrees, double shift_x = 0.0, double shift_y = 0.0) {
  const double a = degrees * std::numbers::pi / 180.0;
  POINT_SET s;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      s.add(shift_x + i * std::cos(a) - j * std::sin(a), shift_y + i * std::sin(a) + j * std::cos(a));
    }
  }
  return s;
}

POINT_SET concentric_circles(int circles, int per_circle) {
  POINT_SET s;
  s.add(0.0, 0.0);
  for (int c = 1; c <= circles; ++c) {
    for (int k = 0; k < per_circle; ++k) {
      const double a = 2.0 * std::numbers::pi * k / per_circle;
      s.add(c * std::cos(a), c * std::sin(a));
    }
  }
  return s;
}

POINT_SET near_collinear() {
  POINT_SET s;
  for (int k = 0; k <= 38; ++k) s.add(0.37 * k, 0.11 * k);
  s.add(1.0, 5.0);
  return s;
}

POINT_SET grid(int nx, int ny, double step, double shift_x, double shift_y) {
  POINT_SET s;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) s.add(shift_x + i * step, shift_y + j * step);
  return s;
}

// Lines nearly parallel to x, points dense along each and far apart across.
POINT_SET scan_lines(int lines, int per_line) {
  POINT_SET s;
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> jitter(-1e-3, 1e-3);
  for (int l = 0; l < lines; ++l) {
    for (int k = 0; k < per_line; ++k) {
      const double t = k * 0.05;
      s.add(t, l * 2.0 + 1e-3 * t + jitter(random));
    }
  }
  return s;
}

// 1,000 distinct points in a rectangle of 1.6e-6 by 1e-6: a lattice of 4e-8 with every point
// moved at random by up to 1e-8 in x and in y, so that no two lie within the duplicate
// tolerance; and a map-coordinate lattice with a copy of every tenth point moved by 5e-9
// (within the tolerance).
POINT_SET tiny_square() {
  POINT_SET s;
  std::mt19937_64 random(9);
  std::uniform_real_distribution<double> u(-1e-8, 1e-8);
  for (int i = 0; i < 40; ++i) {
    for (int j = 0; j < 25; ++j) s.add(i * 4e-8 + u(random), j * 4e-8 + u(random));
  }
  return s;
}

POINT_SET lattice_with_near_copies() {
  POINT_SET s = grid(40, 40, 25.0, 612000.0, 5412000.0);
  const double move = 5e-9;
  for (size_t k = 0; k < 1600; k += 10) s.add(s.x[k] + move, s.y[k] - move);
  return s;
}

struct CHECK {
  int64_t vertices = 0;
  int64_t triangles = 0;
  int64_t not_counter_clockwise = 0;
  int64_t edges_used_twice = 0;
  int64_t boundary_edges_off_hull = 0;
  int64_t illegal_edges = 0;
  double area = 0.0;
  double hull_area = 0.0;
  int64_t expected_triangles = 0;
};

CHECK triangulate_and_check(const POINT_SET& s) {
  const std::vector<double> z(s.x.size(), 0.0);
  SURFACE surface;
  DELAUNAY_TRIANGULATION d;
  d.init_delaunay_from_arrays(s.x, s.y, z, false, surface);
  CHECK c;
  c.vertices = surface.vertices.count;
  c.triangles = surface.triangles.nb;
  const auto point = [](const VERTEX* v) { return POINT(v->x, v->y); };
  // Directed edge (from, to) by vertex keys -> the vertex opposite to it.
  std::map<std::pair<int32_t, int32_t>, const VERTEX*> opposite;
  for (int32_t j = 1; j <= surface.triangles.nb; ++j) {
    const TRIANGLE& t = surface.triangles.triangle(j);
    const VERTEX* v[3] = {t.corner1, t.corner2, t.corner3};
    if (CGAL::orientation(point(v[0]), point(v[1]), point(v[2])) != CGAL::LEFT_TURN) {
      ++c.not_counter_clockwise;
    }
    c.area += 0.5 * ((v[1]->x - v[0]->x) * (v[2]->y - v[0]->y) -
                     (v[2]->x - v[0]->x) * (v[1]->y - v[0]->y));
    for (int e = 0; e < 3; ++e) {
      const auto key = std::pair{v[e]->id, v[(e + 1) % 3]->id};
      if (!opposite.emplace(key, v[(e + 2) % 3]).second) ++c.edges_used_twice;
    }
  }
  // The points in the surface's numbering, for the hull and the edges.
  std::vector<POINT> points(surface.vertices.count + 1);
  for (int32_t k = 1; k <= surface.vertices.count; ++k) {
    const VERTEX& v = surface.vertices.vertex(k);
    points[v.id] = point(&v);
  }
  std::vector<POINT> hull;
  CGAL::convex_hull_2(points.begin() + 1, points.end(), std::back_inserter(hull));
  for (size_t k = 0; k < hull.size(); ++k) {
    // About the first corner, so that map coordinates keep their digits.
    const auto a = hull[k] - hull[0];
    const auto b = hull[(k + 1) % hull.size()] - hull[0];
    c.hull_area += 0.5 * (a.x() * b.y() - b.x() * a.y());
  }
  int64_t on_boundary = 0;
  for (const auto& [edge, across] : opposite) {
    const auto back = opposite.find({edge.second, edge.first});
    if (back == opposite.end()) {
      // A boundary edge: on a side of the hull, the whole set on its left.
      ++on_boundary;
      const POINT& a = points[edge.first];
      const POINT& b = points[edge.second];
      bool on_hull = false;
      for (size_t k = 0; k < hull.size() && !on_hull; ++k) {
        const POINT& h1 = hull[k];
        const POINT& h2 = hull[(k + 1) % hull.size()];
        on_hull = CGAL::orientation(h1, h2, a) == CGAL::COLLINEAR &&
                  CGAL::orientation(h1, h2, b) == CGAL::COLLINEAR &&
                  CGAL::orientation(a, b, points[across->id]) == CGAL::LEFT_TURN &&
                  (h2 - h1) * (b - a) > 0;
      }
      if (!on_hull) ++c.boundary_edges_off_hull;
      continue;
    }
    const VERTEX* w = back->second;
    // The triangle (from, to, across) is counter-clockwise; the vertex across the edge lies on
    // or outside its circle.
    if (CGAL::side_of_oriented_circle(points[edge.first], points[edge.second],
                                      points[across->id], points[w->id]) ==
        CGAL::ON_POSITIVE_SIDE) {
      ++c.illegal_edges;
    }
  }
  // A triangulation of n points, b of them on the boundary, has 2n - 2 - b triangles.
  if (c.vertices >= 3 && hull.size() >= 3) c.expected_triangles = 2 * c.vertices - 2 - on_boundary;
  return c;
}

struct DEGENERATE_CASE {
  std::string name;
  POINT_SET (*make)();
  int64_t vertices;
};

TEST(DelaunayDegenerate, EverySetGivesAValidDelaunayTriangulationOfItsHull) {
  const std::vector<DEGENERATE_CASE> cases = {
      {"lattice 12 x 12 turned 30 degrees", [] { return rotated_lattice(12, 30.0); }, 144},
      {"lattice 100 x 100 turned 30 degrees",
       [] { return rotated_lattice(100, 30.0, 250000.0, 150000.0); }, 10000},
      {"lattice 60 x 60 turned 45 degrees", [] { return rotated_lattice(60, 45.0); }, 3600},
      {"concentric circles", [] { return concentric_circles(30, 200); }, 6001},
      {"near-collinear run and one point", near_collinear, 40},
      {"integer grid 50 x 50", [] { return grid(50, 50, 1.0, 0.0, 0.0); }, 2500},
      {"grid of 0.1 in map coordinates", [] { return grid(30, 20, 0.1, 512000.1, 6e6); }, 600},
      {"scan lines", [] { return scan_lines(20, 500); }, 10000},
      {"1,000 points in a rectangle of 1.6e-6 by 1e-6", tiny_square, 1000},
      {"lattice with near copies", lattice_with_near_copies, 1600},
  };
  for (const DEGENERATE_CASE& k : cases) {
    SCOPED_TRACE(k.name);
    ConsoleCapture cap;
    const CHECK c = triangulate_and_check(k.make());
    EXPECT_EQ(c.vertices, k.vertices);
    EXPECT_EQ(c.not_counter_clockwise, 0);
    EXPECT_EQ(c.edges_used_twice, 0);
    EXPECT_EQ(c.boundary_edges_off_hull, 0);
    EXPECT_EQ(c.illegal_edges, 0);
    EXPECT_EQ(c.triangles, c.expected_triangles);
    EXPECT_NEAR(c.area, c.hull_area, 1e-9 * c.hull_area);
  }
}

TEST(DelaunayDegenerate, NearCopiesAreCountedInOneWarning) {
  ConsoleCapture cap;
  const CHECK c = triangulate_and_check(lattice_with_near_copies());
  EXPECT_EQ(c.vertices, 1600);
  EXPECT_EQ(cap.text(),
            " WARNING: 160 points left out of the triangulation: each lies within 1e-08 in x "
            "and y of the point before it in sorted order\n");
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// Near-degenerate triples and quadruples (points on a line or a circle, rounded, then moved by
// a few units in the last place) in unit and map coordinates: the signs of both tests as
// CGAL's exact predicates give them.
TEST(ExactPredicates, SignsAgreeWithCgalNearDegeneracy) {
  std::mt19937_64 random(17);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::uniform_int_distribution<int> ulps(-3, 3);
  const auto nudge = [&](double v) {
    for (int k = ulps(random); k != 0; k += k > 0 ? -1 : 1) {
      v = std::nextafter(v, k > 0 ? 1e300 : -1e300);
    }
    return v;
  };
  const auto sign = [](CGAL::Sign s) { return s == CGAL::POSITIVE ? 1 : s == CGAL::NEGATIVE ? -1 : 0; };
  int64_t orientation_wrong = 0, in_circle_wrong = 0;
  for (const double offset : {0.0, 612345.678}) {
    for (int trial = 0; trial < 20000; ++trial) {
      const double x0 = offset + u(random), y0 = offset + u(random);
      const double dx = u(random), dy = u(random);
      double p[4][2];
      for (int k = 0; k < 3; ++k) {
        const double t = u(random) * 10.0;
        p[k][0] = nudge(x0 + t * dx);
        p[k][1] = nudge(y0 + t * dy);
      }
      const int ours = orientation_sign(p[0][0], p[0][1], p[1][0], p[1][1], p[2][0], p[2][1]);
      const int theirs = sign(CGAL::orientation(POINT(p[0][0], p[0][1]), POINT(p[1][0], p[1][1]),
                                                POINT(p[2][0], p[2][1])));
      orientation_wrong += ours != theirs;
      // Four points on a circle round (x0, y0).
      const double r = 1.0 + std::fabs(u(random)) * 100.0;
      for (int k = 0; k < 4; ++k) {
        const double a = std::numbers::pi * u(random);
        p[k][0] = nudge(x0 + r * std::cos(a));
        p[k][1] = nudge(y0 + r * std::sin(a));
      }
      const int ic = in_circle_sign(p[0][0], p[0][1], p[1][0], p[1][1], p[2][0], p[2][1],
                                    p[3][0], p[3][1]);
      const int reference = sign(CGAL::side_of_oriented_circle(
          POINT(p[0][0], p[0][1]), POINT(p[1][0], p[1][1]), POINT(p[2][0], p[2][1]),
          POINT(p[3][0], p[3][1])));
      in_circle_wrong += ic != reference;
    }
  }
  EXPECT_EQ(orientation_wrong, 0);
  EXPECT_EQ(in_circle_wrong, 0);
  // Exactly on one circle and one line, whatever the translation.
  EXPECT_EQ(in_circle_sign(0, 0, 4, 0, 4, 4, 0, 4), 0);
  EXPECT_EQ(in_circle_sign(1e6, 1e6, 1e6 + 4, 1e6, 1e6 + 4, 1e6 + 4, 1e6, 1e6 + 4), 0);
  EXPECT_EQ(orientation_sign(612345.5, 17.25, 612346.5, 18.5, 612348.5, 21.0), 0);
  EXPECT_EQ(orientation_sign(0.1, 0.1, 0.2, 0.2, 0.3, 0.3),
            sign(CGAL::orientation(POINT(0.1, 0.1), POINT(0.2, 0.2), POINT(0.3, 0.3))));
}

}  // namespace
}  // namespace nolt
