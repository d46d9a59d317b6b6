// The triangulation of 10^5 uniform points, in the unit square and moved to map coordinates,
// against qhull's (qdelaunay) and CGAL's Delaunay triangulations: the same triangles as sorted
// triples of input points, counter-clockwise, and every interior edge locally Delaunay by
// CGAL's exact predicate.

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/process/run_command.hpp"
#include "geometry/delaunay/delaunay.hpp"
#include "geometry/triangles/triangles.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using KERNEL = CGAL::Exact_predicates_inexact_constructions_kernel;
using VB = CGAL::Triangulation_vertex_base_with_info_2<int32_t, KERNEL>;
using TDS = CGAL::Triangulation_data_structure_2<VB>;
using CGAL_DELAUNAY = CGAL::Delaunay_triangulation_2<KERNEL, TDS>;
using TRIPLE = std::array<int32_t, 3>;

struct POINT_SET {
  std::vector<double> x, y;
  double shift_x = 0.0, shift_y = 0.0;  // what the map coordinates add to the unit square
};

POINT_SET uniform_points(int32_t n, double shift_x, double shift_y) {
  std::mt19937_64 random(20261227);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  POINT_SET s;
  s.shift_x = shift_x;
  s.shift_y = shift_y;
  for (int32_t k = 0; k < n; ++k) {
    s.x.push_back(u(random) + shift_x);
    s.y.push_back(u(random) + shift_y);
  }
  return s;
}

TRIPLE sorted(TRIPLE t) {
  std::sort(t.begin(), t.end());
  return t;
}

// Our triangles as sorted triples of 0-based input positions, with the orientation of each
// by CGAL's exact predicate.
struct OURS {
  std::set<TRIPLE> triangles;
  int64_t not_counter_clockwise = 0;
  int64_t illegal_edges = 0;
};

OURS triangulate_here(const POINT_SET& s) {
  const std::vector<double> z(s.x.size(), 0.0);
  SURFACE surface;
  DELAUNAY_TRIANGULATION d;
  d.init_delaunay_from_arrays(s.x, s.y, z, false, surface);
  std::map<std::pair<double, double>, int32_t> input;
  for (size_t k = 0; k < s.x.size(); ++k) input[{s.x[k], s.y[k]}] = static_cast<int32_t>(k);
  const auto position = [&](const VERTEX* v) { return input.at({v->x, v->y}); };
  const auto point = [](const VERTEX* v) { return KERNEL::Point_2(v->x, v->y); };
  OURS out;
  surface.build_vertex_triangle_lists();
  for (int32_t j = 1; j <= surface.triangles.nb; ++j) {
    const TRIANGLE& t = surface.triangles.triangle(j);
    const VERTEX* c[3] = {t.corner1, t.corner2, t.corner3};
    out.triangles.insert(sorted({position(c[0]), position(c[1]), position(c[2])}));
    if (CGAL::orientation(point(c[0]), point(c[1]), point(c[2])) != CGAL::LEFT_TURN) {
      ++out.not_counter_clockwise;
    }
    // The vertex across each edge lies on or outside this triangle's circle.
    for (int e = 0; e < 3; ++e) {
      const auto& around = (*surface.triangles_of_vertex)(c[e]->id);
      for (int32_t m = 1; m <= around.nb; ++m) {
        const TRIANGLE& u = around.triangle(m);
        if (!u.has_directed_edge(c[(e + 1) % 3], c[e])) continue;
        VERTEX *s1, *s2, *opposite;
        u.find_common_vertices(t, s1, s2, opposite);
        if (CGAL::side_of_oriented_circle(point(c[0]), point(c[1]), point(c[2]), point(opposite)) ==
            CGAL::ON_POSITIVE_SIDE) {
          ++out.illegal_edges;
        }
      }
    }
  }
  return out;
}

struct REFERENCE {
  std::set<TRIPLE> triangles;
  int64_t hull_vertices = 0;
};

REFERENCE triangulate_with_cgal(const POINT_SET& s) {
  std::vector<std::pair<KERNEL::Point_2, int32_t>> points;
  for (size_t k = 0; k < s.x.size(); ++k) {
    points.emplace_back(KERNEL::Point_2(s.x[k], s.y[k]), static_cast<int32_t>(k));
  }
  CGAL_DELAUNAY dt(points.begin(), points.end());
  REFERENCE r;
  for (auto f = dt.finite_faces_begin(); f != dt.finite_faces_end(); ++f) {
    r.triangles.insert(sorted({f->vertex(0)->info(), f->vertex(1)->info(), f->vertex(2)->info()}));
  }
  auto c = dt.incident_vertices(dt.infinite_vertex()), end = c;
  do {
    ++r.hull_vertices;
  } while (++c != end);
  return r;
}

// qdelaunay's triangles of the points moved back to the unit square (exact for these
// shifts), written with 17 digits.
std::set<TRIPLE> triangulate_with_qhull(const POINT_SET& s) {
  std::string text = "2\n" + std::to_string(s.x.size()) + "\n";
  char line[96];
  for (size_t k = 0; k < s.x.size(); ++k) {
    std::snprintf(line, sizeof line, "%.17g %.17g\n", s.x[k] - s.shift_x, s.y[k] - s.shift_y);
    text += line;
  }
  test::write_file("points.txt", text);
  EXPECT_EQ(run_command("qdelaunay", {"Qt", "i", "TI", "./points.txt", "TO", "./facets.txt"}), 0);
  std::set<TRIPLE> out;
  std::FILE* f = std::fopen("facets.txt", "r");
  if (f == nullptr) return out;
  int count = 0;
  if (std::fscanf(f, "%d", &count) == 1) {
    for (int k = 0; k < count; ++k) {
      TRIPLE t{};
      if (std::fscanf(f, "%d %d %d", &t[0], &t[1], &t[2]) != 3) break;
      out.insert(sorted(t));
    }
  }
  std::fclose(f);
  return out;
}

// Triangles of one set that the other lacks.
int64_t missing(const std::set<TRIPLE>& a, const std::set<TRIPLE>& b) {
  int64_t n = 0;
  for (const TRIPLE& t : a) n += b.count(t) == 0;
  return n;
}

void expect_as_qhull(const POINT_SET& s) {
  const OURS ours = triangulate_here(s);
  const std::set<TRIPLE> qhull = triangulate_with_qhull(s);
  EXPECT_EQ(ours.not_counter_clockwise, 0);
  EXPECT_EQ(ours.triangles.size(), qhull.size());
  EXPECT_EQ(missing(qhull, ours.triangles), 0) << "qhull triangles we lack";
  EXPECT_EQ(missing(ours.triangles, qhull), 0) << "our triangles qhull lacks";
}

// Cocircular sets have several Delaunay triangulations: there only the count, the orientation
// and the empty circles are compared.
void expect_as_cgal(const POINT_SET& s, bool same_triangles = true) {
  const OURS ours = triangulate_here(s);
  const REFERENCE cgal = triangulate_with_cgal(s);
  EXPECT_EQ(ours.triangles.size(), cgal.triangles.size());
  EXPECT_EQ(ours.not_counter_clockwise, 0);
  EXPECT_EQ(ours.illegal_edges, 0);
  if (same_triangles) {
    EXPECT_EQ(missing(cgal.triangles, ours.triangles), 0) << "CGAL triangles we lack";
    EXPECT_EQ(missing(ours.triangles, cgal.triangles), 0) << "our triangles CGAL lacks";
  }
}

constexpr int32_t many = 100000;

TEST(DelaunayAgainstQhull, UniformPoints) {
  if (!program_available("qdelaunay")) GTEST_SKIP() << "qdelaunay is not installed";
  expect_as_qhull(uniform_points(many, 0.0, 0.0));
}

TEST(DelaunayAgainstQhull, MapCoordinates) {
  if (!program_available("qdelaunay")) GTEST_SKIP() << "qdelaunay is not installed";
  expect_as_qhull(uniform_points(many, 250000.0, 150000.0));
}

TEST(DelaunayAgainstCgal, UniformPointsAndMapCoordinates) {
  for (const auto& [sx, sy] : {std::pair{0.0, 0.0}, {250000.0, 150000.0}}) {
    SCOPED_TRACE(sx);
    const POINT_SET s = uniform_points(many, sx, sy);
    const REFERENCE cgal = triangulate_with_cgal(s);
    EXPECT_EQ(static_cast<int64_t>(cgal.triangles.size()), 2 * many - 2 - cgal.hull_vertices);
    expect_as_cgal(s);
  }
}

TEST(DelaunayAgainstCgal, SmallAndCocircularSets) {
  const auto set_of = [](std::vector<std::array<double, 2>> points) {
    POINT_SET s;
    for (const auto& p : points) {
      s.x.push_back(p[0]);
      s.y.push_back(p[1]);
    }
    return s;
  };
  expect_as_cgal(set_of({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), false);
  expect_as_cgal(set_of({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5, 0.5}}));
  expect_as_cgal(set_of({{0, 0}, {0, 2e-8}, {1, 0}, {1, 1}}));
  expect_as_cgal(uniform_points(99, 0.0, 0.0));
  expect_as_cgal(uniform_points(250, 0.0, 0.0));
  std::vector<std::array<double, 2>> lattice;
  for (int j = 0; j < 200; ++j)
    for (int i = 0; i < 300; ++i) lattice.push_back({double(i), double(j)});
  std::shuffle(lattice.begin(), lattice.end(), std::mt19937(11));
  expect_as_cgal(set_of(lattice), false);
}

}  // namespace
}  // namespace nolt
