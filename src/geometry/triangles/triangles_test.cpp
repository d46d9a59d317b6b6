// Triangles, triangle lists and surfaces: interpolation in a triangle and onto a grid, the
// triangle measures and relations, list growth and ownership, per-vertex lists, polygon
// selection, drawing and release.

#include "geometry/triangles/triangles.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "platform/gl/gl_test_support.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

// Vertices that outlive the surfaces and lists of a test.
struct POINTS {
  std::deque<VERTEX> store;
  VERTEX& add(double x, double y, double z = 0.0) {
    store.emplace_back();
    store.back().set_vertex(x, y, z);
    return store.back();
  }
};

// A surface over the points with the triangles given by 1-based point positions.
void fill(SURFACE& s, POINTS& p, const std::vector<std::array<int, 3>>& corners) {
  s.vertices.init_vertex_list();
  for (VERTEX& v : p.store) s.vertices.add_vertex_to_list(v);
  s.vertices.renumber_vertex_list();
  init_list_of_triangles_default(s.triangles);
  for (const auto& c : corners) {
    s.triangles.append_new_triangle(s.vertices.vertex(c[0]), s.vertices.vertex(c[1]),
                                    s.vertices.vertex(c[2]));
  }
}

TRIANGLE make_triangle(VERTEX& a, VERTEX& b, VERTEX& c) {
  TRIANGLE t;
  t.corner1 = &a;
  t.corner2 = &b;
  t.corner3 = &c;
  return t;
}

TEST(Triangle, InterpolatesInsideAndOnItsBoundaryOnly) {
  POINTS p;
  // The plane z = 1 + 2x + 3y over (0,0), (1,0), (0,1).
  TRIANGLE t = make_triangle(p.add(0, 0, 1), p.add(1, 0, 3), p.add(0, 1, 4));
  struct CASE {
    double x, y;
    bool changed;
  };
  const CASE cases[] = {
      {0.25, 0.25, true}, {0.5, 0.0, true},     {0.0, 0.0, true},  {1.0, 0.0, true},
      {0.5, 0.5, true},   {0.5, -1e-12, false}, {0.6, 0.6, false}, {-0.1, 0.5, false},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y));
    VERTEX q;
    q.set_vertex(c.x, c.y, -7.0);
    t.interpolate_in_triangle(q);
    EXPECT_TRUE(test::close(q.z, c.changed ? 1 + 2 * c.x + 3 * c.y : -7.0, 1e-12, 0));
    VERTEX e;
    e.set_vertex(c.x, c.y, -7.0);
    t.extrapolate_plane_of_triangle(e);
    EXPECT_TRUE(test::close(e.z, 1 + 2 * c.x + 3 * c.y, 1e-12, 0));
  }
  // Collinear corners span no plane: nothing changes.
  TRIANGLE flat = make_triangle(p.add(0, 0, 1), p.add(1, 1, 2), p.add(2, 2, 3));
  VERTEX q;
  q.set_vertex(1, 1, -7.0);
  flat.interpolate_in_triangle(q);
  flat.extrapolate_plane_of_triangle(q);
  EXPECT_EQ(q.z, -7.0);
}

TEST(Triangle, APointOrCornerWithNoNumberIsNotInside) {
  // Weights that are no number lie in no interval: the point keeps its elevation.
  POINTS p;
  TRIANGLE t = make_triangle(p.add(0, 0, 1), p.add(1, 0, 3), p.add(0, 1, 4));
  TRIANGLE odd = make_triangle(p.add(0, 0, 1), p.add(NAN, 0, 3), p.add(0, 1, 4));
  struct CASE {
    const TRIANGLE* t;
    double x, y;
  };
  const CASE cases[] = {{&t, NAN, 0.25}, {&t, 0.25, NAN}, {&t, NAN, NAN}, {&odd, 0.25, 0.25}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y));
    VERTEX q;
    q.set_vertex(c.x, c.y, -7.0);
    c.t->interpolate_in_triangle(q);
    EXPECT_EQ(q.z, -7.0);
  }
}

TEST(Triangle, MeasuresAndRelations) {
  POINTS p;
  VERTEX &a = p.add(0, 0, 3), &b = p.add(4, 0, 6), &c = p.add(0, 3, 9), &d = p.add(4, 3);
  TRIANGLE t = make_triangle(a, b, c);
  EXPECT_EQ(t.compute_triangle_area(), 6.0);
  EXPECT_EQ(t.compute_triangle_area(false), 6.0);
  TRIANGLE cw = make_triangle(a, c, b);
  EXPECT_EQ(cw.compute_triangle_area(false), -6.0);
  EXPECT_EQ(cw.compute_triangle_area(true), 6.0);

  const VERTEX g = t.compute_triangle_centroid();
  EXPECT_EQ(g.nb_coords, 3);
  EXPECT_TRUE(test::close(g.x, 4.0 / 3, 1e-15, 0));
  EXPECT_TRUE(test::close(g.z, 6.0, 1e-15, 0));
  VERTEX a2;
  a2.set_vertex(0, 0);
  TRIANGLE plane = make_triangle(a2, b, c);
  EXPECT_EQ(plane.compute_triangle_centroid().nb_coords, 2);

  // The right angle at a: the centre is the middle of the hypotenuse.
  const auto centre = t.compute_circumcentre();
  ASSERT_TRUE(centre.has_value());
  EXPECT_TRUE(test::close(centre->x, 2.0, 1e-14, 0));
  EXPECT_TRUE(test::close(centre->y, 1.5, 1e-14, 0));
  EXPECT_EQ(centre->nb_coords, 2);
  POINTS q;
  TRIANGLE flat = make_triangle(q.add(0, 0), q.add(1, 1), q.add(3, 3));
  EXPECT_FALSE(flat.compute_circumcentre().has_value());

  TRIANGLE u = make_triangle(d, c, b);  // shares b and c with t
  EXPECT_TRUE(t.is_neighbour_triangle(u));
  EXPECT_FALSE(t.is_neighbour_triangle(t));
  VERTEX *s1, *s2, *other;
  EXPECT_EQ(t.find_common_vertices(u, s1, s2, other), 2);
  EXPECT_EQ(s1, &b);  // in t's own order
  EXPECT_EQ(s2, &c);
  EXPECT_EQ(other, &a);
  EXPECT_EQ(u.find_common_vertices(t, s1, s2, other), 2);
  EXPECT_EQ(s1, &c);
  EXPECT_EQ(s2, &b);
  EXPECT_EQ(other, &d);
  EXPECT_TRUE(t.has_directed_edge(&c, &a));
  EXPECT_FALSE(t.has_directed_edge(&a, &c));
  EXPECT_FALSE(t.has_directed_edge(nullptr, &a));
}

TEST(TriangleList, GrowsByItsIncrementAndOwnsItsTriangles) {
  POINTS p;
  VERTEX &a = p.add(0, 0), &b = p.add(1, 0), &c = p.add(0, 1);
  {
    DYNAMIC_LIST_OF_TRIANGLES list;
    list.init_list_of_triangles(3);
    EXPECT_EQ(list.nb_allocated, 0);
    list.append_new_triangle(a, b, c);
    EXPECT_EQ(list.nb_allocated, 3);
    list.extend_list_of_triangles(2);
    EXPECT_EQ(list.nb, 3);
    EXPECT_EQ(list.nb_allocated, 3);
    list.extend_list_of_triangles(5);  // more than the increment: grows by what is asked
    EXPECT_EQ(list.nb, 8);
    EXPECT_EQ(list.nb_allocated, 8);
    EXPECT_EQ(list.triangle(1).corner2, &b);
    EXPECT_EQ(a.use_count, 1);
    auto* own = new TRIANGLE;
    own->corner1 = &a;
    own->corner2 = &b;
    own->corner3 = &c;
    list.append_triangle(own);  // counters untouched; destroyed with the list
    EXPECT_EQ(a.use_count, 1);
    list.append_triangle_from_points(a, b, c);
    EXPECT_NE(list.triangle(10).corner1, &a);
    EXPECT_EQ(list.triangle(10).corner1->x, 0.0);
    list.free_triangles_in_list();
    EXPECT_EQ(list.nb, 0);
    EXPECT_EQ(list.nb_allocated, 0);
    EXPECT_EQ(list.increment, 3);
    // Both counted triangles took their users back; the uncounted one took one more.
    EXPECT_EQ(a.use_count, -1);
  }
  EXPECT_EQ(b.use_count, -1);
}

TEST(Surface, GridsTheLastTriangleOverEachCellAndKeepsTheRest) {
  POINTS p;
  // The unit square split along its diagonal; z 1 on the first triangle, 2 on the second.
  p.add(0, 0, 1), p.add(2, 0, 1), p.add(2, 2, 1), p.add(0, 2, 2), p.add(2, 2, 2), p.add(0, 0, 2);
  SURFACE s;
  fill(s, p, {{1, 2, 3}, {4, 6, 5}});
  NOLT_REAL_2D a;
  HEADER_NOLT_ARRAY h;
  h.nbx = 4;
  h.nby = 3;
  h.dx = 1.0;
  h.dy = 1.0;
  h.origx = -0.5;
  h.origy = -0.5;
  h.translx = 1000;  // the surface is taken in the array's own frame
  a.init_from_header_real_2d(h);
  a.values.fill(-9.0f);
  s.interpolate_surface_on_grid(a);
  // Centres at x = 0, 1, 2, 3 and y = 0, 1, 2: the diagonal's cells take the second
  // triangle's value, the column x = 3 lies outside both.
  const std::vector<std::vector<float>> expected = {{2, 1, 1, -9}, {2, 2, 1, -9}, {2, 2, 2, -9}};
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(a.values(i, j), expected[j - 1][i - 1]) << i << j;

  // A grid that holds only part of the triangles' boxes, and one that holds none of them.
  NOLT_REAL_2D part;
  h.nbx = 2;
  h.nby = 1;
  h.origx = 1.5;
  h.origy = 0.5;
  part.init_from_header_real_2d(h);
  s.interpolate_surface_on_grid(part);
  EXPECT_EQ(part.values(1, 1), 1.0f);
  EXPECT_EQ(part.values(2, 1), 0.0f);
  NOLT_REAL_2D far;
  h.origx = 100;
  far.init_from_header_real_2d(h);
  s.interpolate_surface_on_grid(far);
  EXPECT_EQ(far.values(1, 1), 0.0f);
}

TEST(Surface, VertexListsHoldEveryTriangleAroundEachVertex) {
  // A fan of 200 triangles around the origin: more users than one byte counts.
  POINTS p;
  p.add(0, 0);
  const int n = 200;
  for (int k = 0; k <= n; ++k) p.add(std::cos(k * 0.01), std::sin(k * 0.01));
  std::vector<std::array<int, 3>> fan;
  for (int k = 1; k <= n; ++k) fan.push_back({1, k + 1, k + 2});
  SURFACE s;
  fill(s, p, fan);
  EXPECT_EQ(p.store[0].use_count, n);
  s.build_vertex_triangle_lists();
  ASSERT_TRUE(s.triangles_of_vertex);
  const auto& lists = *s.triangles_of_vertex;
  EXPECT_EQ(lists(1).nb, n);
  EXPECT_EQ(lists(1).nb_allocated, n);  // allocated once from the user count
  EXPECT_EQ(lists(2).nb, 1);
  EXPECT_EQ(lists(3).nb, 2);
  EXPECT_EQ(&lists(3).triangle(1), &s.triangles.triangle(1));
  EXPECT_EQ(&lists(3).triangle(2), &s.triangles.triangle(2));
  for (int j = 1; j <= n; ++j) EXPECT_EQ(s.triangles.triangle(j).num, j);
  s.build_vertex_triangle_lists();  // again: replaced, nothing destroyed twice
  EXPECT_EQ((*s.triangles_of_vertex)(1).nb, n);

  s.free_surface_contents();
  EXPECT_EQ(p.store[0].use_count, 0);
  EXPECT_EQ(s.vertices.count, 0);
  EXPECT_EQ(s.triangles.nb, 0);
  EXPECT_FALSE(s.triangles_of_vertex);
  s.free_surface_contents();  // twice does no harm
  SURFACE never_filled;
  never_filled.free_surface_contents();
  EXPECT_EQ(never_filled.triangles.nb, 0);
}

TEST(Surface, KeepsTheTrianglesWhoseCentroidLiesInThePolygon) {
  POINTS p;
  p.add(0, 0), p.add(1, 0), p.add(1, 1), p.add(0, 1), p.add(3, 0), p.add(3, 1);
  SURFACE s;
  fill(s, p, {{1, 2, 3}, {1, 3, 4}, {2, 5, 6}});
  VECTOR outline;
  for (auto [x, y] : {std::pair{-0.5, -0.5}, {1.2, -0.5}, {1.2, 1.5}, {-0.5, 1.5}})
    outline.add_point_to_vector(x, y);
  outline.close_vector();
  // The same outline given clockwise keeps the same triangles.
  VECTOR clockwise;
  for (auto [x, y] : {std::pair{-0.5, 1.5}, {1.2, 1.5}, {1.2, -0.5}, {-0.5, -0.5}})
    clockwise.add_point_to_vector(x, y);
  clockwise.close_vector();
  for (VECTOR* polygon : {&clockwise, &outline}) {
    s.select_triangles_in_polygon(*polygon);
    EXPECT_TRUE(s.triangles.triangle(1).active);
    EXPECT_TRUE(s.triangles.triangle(2).active);
    EXPECT_FALSE(s.triangles.triangle(3).active);
  }

  // Only the active triangles are drawn, grey, one primitive each with its unit normal.
  gl::recorded().clear();
  s.draw_surface_gl();
  using gl::GL_CALL;
  const std::vector<GL_CALL> expected = {{"glColor3f", {0.5, 0.5, 0.5}},
                                         {"glBegin", {4}},
                                         {"glNormal3d", {0, 0, 1}},
                                         {"glVertex3d", {0, 0, 0}},
                                         {"glVertex3d", {1, 0, 0}},
                                         {"glVertex3d", {1, 1, 0}},
                                         {"glEnd", {}},
                                         {"glBegin", {4}},
                                         {"glNormal3d", {0, 0, 1}},
                                         {"glVertex3d", {0, 0, 0}},
                                         {"glVertex3d", {1, 1, 0}},
                                         {"glVertex3d", {0, 1, 0}},
                                         {"glEnd", {}}};
  EXPECT_EQ(gl::recorded(), expected);
  gl::recorded().clear();
  s.triangles.triangle(3).draw_triangle_gl();
  EXPECT_TRUE(gl::recorded().empty());
  s.triangles.triangle(1).plot(PLOT_OPTIONS{});
  EXPECT_EQ(gl::recorded().size(), 6u);
}

}  // namespace
}  // namespace nolt
