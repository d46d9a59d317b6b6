// The Delaunay triangulation on small sets worked out by hand, degenerate sets, the bins of the
// insertion order, and a cocircular lattice checked with exact integer arithmetic.

#include "geometry/delaunay/delaunay.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <random>
#include <set>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "geometry/triangles/triangles.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

struct XY {
  double x, y;
};

void triangulate(const std::vector<XY>& points, SURFACE& s) {
  std::vector<double> x, y, z;
  for (const XY& p : points) {
    x.push_back(p.x);
    y.push_back(p.y);
    z.push_back(p.x + 2 * p.y);
  }
  DELAUNAY_TRIANGULATION d;
  d.init_delaunay_from_arrays(x, y, z, false, s);
}

// Triangles as sorted triples of vertex positions.
std::set<std::array<int32_t, 3>> triples(const SURFACE& s) {
  std::set<std::array<int32_t, 3>> out;
  for (int32_t j = 1; j <= s.triangles.nb; ++j) {
    const TRIANGLE& t = s.triangles.triangle(j);
    std::array<int32_t, 3> k{t.corner1->id, t.corner2->id, t.corner3->id};
    std::sort(k.begin(), k.end());
    out.insert(k);
  }
  return out;
}

void expect_counter_clockwise(const SURFACE& s) {
  for (int32_t j = 1; j <= s.triangles.nb; ++j) {
    EXPECT_GT(s.triangles.triangle(j).compute_triangle_area(false), 0.0) << "triangle " << j;
  }
}

TEST(Delaunay, SmallSetsGiveTheirTriangles) {
  SURFACE none;
  triangulate({}, none);
  EXPECT_EQ(none.vertices.count, 0);
  EXPECT_EQ(none.triangles.nb, 0);

  SURFACE one;
  triangulate({{3, 4}}, one);
  EXPECT_EQ(one.vertices.count, 1);
  EXPECT_EQ(one.triangles.nb, 0);

  SURFACE square;
  triangulate({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, square);
  EXPECT_EQ(square.vertices.count, 4);
  EXPECT_EQ(square.triangles.nb, 2);
  expect_counter_clockwise(square);

  SURFACE centred;
  triangulate({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5, 0.5}}, centred);
  // Sorted: (0,0), (0,1), (0.5,0.5), (1,0), (1,1); the centre is vertex 3.
  EXPECT_EQ(centred.vertices.vertex(3).x, 0.5);
  EXPECT_EQ(triples(centred),
            (std::set<std::array<int32_t, 3>>{{1, 2, 3}, {1, 3, 4}, {2, 3, 5}, {3, 4, 5}}));
  expect_counter_clockwise(centred);
  // Three coordinates from the arrays, numbered by position, counted by their triangles.
  const VERTEX& c = centred.vertices.vertex(3);
  EXPECT_EQ(c.nb_coords, 3);
  EXPECT_EQ(c.z, 1.5);
  EXPECT_EQ(c.id, 3);
  EXPECT_EQ(c.use_count, 4);
}

TEST(Delaunay, SortsByXThenYAndDropsNearDuplicates) {
  SURFACE s;
  triangulate({{0, 1}, {0, 0}}, s);
  EXPECT_EQ(s.vertices.vertex(1).y, 0.0);
  EXPECT_EQ(s.vertices.vertex(2).y, 1.0);

  SURFACE close;
  triangulate({{0, 5e-9}, {0, 0}, {1, 0}}, close);
  EXPECT_EQ(close.vertices.count, 2);
  EXPECT_EQ(close.vertices.vertex(1).y, 0.0);  // the first after sorting is kept

  SURFACE apart;
  triangulate({{0, 2e-8}, {0, 0}}, apart);
  EXPECT_EQ(apart.vertices.count, 2);

  // x within 1e-8 of its predecessor across the end of a run of equal x, y far below: kept.
  SURFACE runs;
  triangulate({{0, 5}, {0.6e-8, 6}, {1.2e-8, 1}, {1, 0}}, runs);
  EXPECT_EQ(runs.vertices.count, 4);
}

// Points closer than 1e-8 in x and in y are one point whatever the extent of the set: two
// points 5e-9 apart on their own are one vertex, and two points 5e-5 apart in a set of 10 km
// stay two.
TEST(Delaunay, DuplicateToleranceIsAbsolute) {
  struct Case {
    const char* what;
    std::vector<XY> points;
    int32_t vertices, triangles;
  };
  const Case cases[] = {
      {"5e-9 apart in x", {{3, 4}, {3 + 5e-9, 4}}, 1, 0},
      {"5e-9 apart in y", {{3, 4 + 5e-9}, {3, 4}}, 1, 0},
      {"5e-9 apart on a diagonal", {{3, 4}, {3 + 3.5e-9, 4 + 3.5e-9}}, 1, 0},
      {"10 km set, two points 5e-5 apart in y", {{0, 0}, {10000, 0}, {10000, 5e-5}}, 3, 1},
      {"10 km set, two points 5e-5 apart in x", {{0, 0}, {5000, 8000}, {5000 + 5e-5, 8000}}, 3,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConsoleCapture cap;
    SURFACE s;
    triangulate(c.points, s);
    EXPECT_EQ(s.vertices.count, c.vertices);
    EXPECT_EQ(s.triangles.nb, c.triangles);
    expect_counter_clockwise(s);
  }
}

TEST(Delaunay, DegenerateSetsGiveVerticesWithoutFlatTriangles) {
  // Lines of points along x, along y and slanted; 150 of them reach the bins.
  for (const XY direction : {XY{1, 0}, XY{0, 1}, XY{1, 1}, XY{1, 3}, XY{-2, 1}}) {
    for (const int n : {3, 20, 150}) {
      std::vector<XY> line;
      for (int k = 0; k < n; ++k) line.push_back({direction.x * k, direction.y * k});
      SURFACE s;
      triangulate(line, s);
      EXPECT_EQ(s.vertices.count, n);
      for (int32_t j = 1; j <= s.triangles.nb; ++j) {
        EXPECT_NE(s.triangles.triangle(j).compute_triangle_area(), 0.0);
      }
    }
  }
  // All points the same: one vertex.
  SURFACE same;
  triangulate(std::vector<XY>(300, XY{7, 7}), same);
  EXPECT_EQ(same.vertices.count, 1);
  EXPECT_EQ(same.triangles.nb, 0);
  // A line with one point off it: a fan over the line.
  std::vector<XY> fan;
  for (int k = 0; k < 120; ++k) fan.push_back({double(k), 0.0});
  fan.push_back({60.0, 1.0});
  SURFACE f;
  triangulate(fan, f);
  EXPECT_EQ(f.triangles.nb, 119);
  expect_counter_clockwise(f);
}

TEST(Delaunay, BinsRunInASerpentine) {
  DELAUNAY_TRIANGULATION d;
  d.nb_points = 250;
  d.xmin = d.ymin = 0.0;
  d.xmax = d.ymax = 1.0;
  d.scale = 1.0;
  d.x_normalised.allocate(253);
  d.y_normalised.allocate(253);
  d.insertion_order.allocate(250);
  d.work.allocate(250);
  // Points 1..4 at the centres of the 2 x 2 bins, row by row from the bottom; the rest at the
  // first one.
  const XY centres[4] = {{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}};
  for (int32_t k = 1; k <= 250; ++k) {
    const XY c = centres[k <= 4 ? k - 1 : 0];
    d.x_normalised(k) = c.x;
    d.y_normalised(k) = c.y;
    d.insertion_order(k) = k;
  }
  d.sort_points_into_bins();
  EXPECT_EQ(d.work(1), 1);
  EXPECT_EQ(d.work(2), 2);
  EXPECT_EQ(d.work(3), 4);
  EXPECT_EQ(d.work(4), 3);
  // The insertion order holds every point once.
  std::vector<int32_t> order(d.insertion_order.begin(), d.insertion_order.end());
  std::sort(order.begin(), order.end());
  for (int32_t k = 1; k <= 250; ++k) EXPECT_EQ(order[k - 1], k);

  DELAUNAY_TRIANGULATION few;
  few.nb_points = 99;
  few.xmax = few.ymax = few.scale = 1.0;
  few.x_normalised.allocate(102);
  few.y_normalised.allocate(102);
  few.insertion_order.allocate(99);
  few.work.allocate(99);
  for (int32_t k = 1; k <= 99; ++k) {
    few.x_normalised(k) = few.y_normalised(k) = k / 99.0;
    few.insertion_order(k) = k;
  }
  few.sort_points_into_bins();
  for (int32_t k = 1; k <= 99; ++k) EXPECT_EQ(few.work(k), 1);
}

// 200 horizontal lines of 200 points each, in sorted order (by x, then y).
DELAUNAY_TRIANGULATION scan_line_order() {
  DELAUNAY_TRIANGULATION d;
  d.nb_points = 40000;
  d.xmax = d.ymax = d.scale = 1.0;
  d.x_normalised.allocate(40003);
  d.y_normalised.allocate(40003);
  d.insertion_order.allocate(40000);
  d.work.allocate(40000);
  for (int32_t k = 1; k <= 40000; ++k) {
    d.x_normalised(k) = ((k - 1) / 200) / 199.0;
    d.y_normalised(k) = ((k - 1) % 200) / 199.0;
    d.insertion_order(k) = k;
  }
  d.sort_points_into_bins();
  return d;
}

TEST(Delaunay, InsertionRoundsSpreadOverTheLinesAndRepeat) {
  const DELAUNAY_TRIANGULATION d = scan_line_order();
  // The first 400 points inserted reach most of the 200 lines (a random draw of 400 reaches
  // 173 on average; the bins alone would give two).
  std::set<int32_t> lines;
  for (int32_t i = 1; i <= 400; ++i) lines.insert((d.insertion_order(i) - 1) % 200);
  EXPECT_GT(lines.size(), 150u);
  // About half of the points come in the last round, in the order of the bins: the longest
  // run of ascending bins at the end is at least 40 % of the set.
  int32_t run = 1;
  while (run < 40000 && d.work(d.insertion_order(40000 - run)) <=
                            d.work(d.insertion_order(40000 - run + 1))) {
    ++run;
  }
  EXPECT_GT(run, 16000);
  EXPECT_LT(run, 24000);
  // The seed is fixed: the same set gives the same order.
  const DELAUNAY_TRIANGULATION again = scan_line_order();
  for (int32_t i = 1; i <= 40000; ++i) ASSERT_EQ(again.insertion_order(i), d.insertion_order(i));
}

TEST(Delaunay, NonFiniteCoordinatesStopWithTheirPosition) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const auto& [x, y, message] :
       {std::tuple{nan, 0.0, "point 3 of the points to triangulate has a coordinate that is not "
                             "a finite number: x = nan, y = 0"},
        std::tuple{1.0, -inf, "point 3 of the points to triangulate has a coordinate that is "
                              "not a finite number: x = 1, y = -inf"}}) {
    std::vector<double> xs = {0, 1, x, 0}, ys = {0, 0, y, 1}, zs(4, 0.0);
    SURFACE s;
    DELAUNAY_TRIANGULATION d;
    ConsoleCapture cap;
    try {
      d.init_delaunay_from_arrays(xs, ys, zs, false, s);
      ADD_FAILURE() << "no stop for " << message;
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(), std::string("ERROR: ") + message);
    }
  }
}

TEST(Delaunay, SortsAnIndexByItsKeys) {
  DELAUNAY_TRIANGULATION d;
  std::mt19937 random(7);
  std::vector<int32_t> keys(5000), list(5000);
  for (int32_t k = 0; k < 5000; ++k) {
    keys[k] = static_cast<int32_t>(random() % 50) - 25;
    list[k] = k + 1;
  }
  d.sort_index_by_keys(5000, list.data(), keys.data());
  std::vector<int32_t> sorted = list;
  std::sort(sorted.begin(), sorted.end());
  for (int32_t k = 0; k < 5000; ++k) EXPECT_EQ(sorted[k], k + 1);
  for (int32_t k = 1; k < 5000; ++k) EXPECT_LE(keys[list[k - 1] - 1], keys[list[k] - 1]);
}

// In-circle determinant of integer points, exact in 64 bits for small coordinates: positive
// when d lies inside the circle through the counter-clockwise a, b, c.
int64_t in_circle(const VERTEX& a, const VERTEX& b, const VERTEX& c, const VERTEX& d) {
  const int64_t ax = int64_t(a.x - d.x), ay = int64_t(a.y - d.y);
  const int64_t bx = int64_t(b.x - d.x), by = int64_t(b.y - d.y);
  const int64_t cx = int64_t(c.x - d.x), cy = int64_t(c.y - d.y);
  return (ax * ax + ay * ay) * (bx * cy - by * cx) - (bx * bx + by * by) * (ax * cy - ay * cx) +
         (cx * cx + cy * cy) * (ax * by - ay * bx);
}

TEST(Delaunay, CocircularLatticeIsCoveredWithoutFlatOrIllegalTriangles) {
  std::vector<XY> lattice;
  for (int j = 0; j < 200; ++j)
    for (int i = 0; i < 300; ++i) lattice.push_back({double(i), double(j)});
  std::shuffle(lattice.begin(), lattice.end(), std::mt19937(3));
  SURFACE s;
  triangulate(lattice, s);
  ASSERT_EQ(s.triangles.nb, 2 * 299 * 199);
  expect_counter_clockwise(s);
  s.build_vertex_triangle_lists();
  // Every edge's opposite vertex lies on or outside the circle of the triangle across it.
  int64_t illegal = 0;
  for (int32_t j = 1; j <= s.triangles.nb; ++j) {
    const TRIANGLE& t = s.triangles.triangle(j);
    const VERTEX* c[3] = {t.corner1, t.corner2, t.corner3};
    for (int e = 0; e < 3; ++e) {
      const VERTEX* a = c[e];
      const VERTEX* b = c[(e + 1) % 3];
      const auto& around = (*s.triangles_of_vertex)(a->id);
      for (int32_t m = 1; m <= around.nb; ++m) {
        const TRIANGLE& u = around.triangle(m);
        if (&u == &t || !u.has_directed_edge(b, a)) continue;
        VERTEX *s1, *s2, *opposite;
        u.find_common_vertices(t, s1, s2, opposite);
        if (in_circle(*c[0], *c[1], *c[2], *opposite) > 0) ++illegal;
      }
    }
  }
  EXPECT_EQ(illegal, 0);
}

TEST(Delaunay, VectorAndVertexListInputsKeepTheirDimension) {
  VECTOR ring;
  for (auto [x, y] : {std::pair{0.0, 0.0}, {2.0, 0.0}, {2.0, 2.0}, {0.0, 2.0}})
    ring.add_point_to_vector(x, y);
  ring.close_vector();
  SURFACE s;
  DELAUNAY_TRIANGULATION d;
  d.init_delaunay_from_vector(ring, false, s);
  EXPECT_EQ(s.vertices.count, 4);
  EXPECT_EQ(s.triangles.nb, 2);
  EXPECT_EQ(s.vertices.vertex(1).nb_coords, 2);

  std::vector<VERTEX> points(3);
  points[0].set_vertex(0, 0, 5);
  points[1].set_vertex(1, 0, 6);
  points[2].set_vertex(0, 1, 7);
  DYNAMIC_LIST_OF_VERTEX list;
  list.init_vertex_list();
  for (VERTEX& v : points) list.add_vertex_to_list(v);
  SURFACE t;
  ConsoleCapture cap;
  d.init_delaunay(list, true, t);
  EXPECT_EQ(t.triangles.nb, 1);
  EXPECT_EQ(t.vertices.vertex(3).z, 6.0);
  const std::string shown = cap.text();
  EXPECT_EQ(shown.substr(0, shown.find('|')),
            " tri des vertex par ordre croissant\n supression des doublons\n"
            " Tri dans les sous-divisions de domaine\n calcul de la triangulation de Delaunay\n");
  EXPECT_NE(shown.find("|==================================================| 100% -        3"),
            std::string::npos);
}

}  // namespace
}  // namespace nolt
