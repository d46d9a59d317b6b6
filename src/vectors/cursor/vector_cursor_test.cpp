#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "core/console/console.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"
#include "vectors/model/vector_test_support.hpp"

namespace nolt {
namespace {

using test::chain_is_sound;
using test::close;
using test::records_of;
using test::xs_of;

// A vector of points (x, 0) for x = 1..n, numbered 1..n.
std::unique_ptr<VECTOR> numbered_line(int32_t n) {
  auto v = std::make_unique<VECTOR>();
  for (int32_t k = 1; k <= n; ++k) v->add_point_to_vector(k, 0.0);
  v->number_vector_vertices();
  v->last_segment->position = n;  // the last record too (number_vector_vertices numbers the segments)
  return v;
}

TEST(VectorCursor, SeekStartsFromTheNearestOfFirstCursorAndLast) {
  // Records 2 and 99 carry the sought number as well: a walk from the first record meets
  // record 2 before the true one, a walk from the last meets record 99, and a walk from the
  // cursor in the right direction reaches the true record first. Where the cursor lands thus
  // shows where the walk started and which way it went.
  struct Case {
    int32_t cursor;  // 0: no cursor
    int32_t sought;
    int32_t lands_on;
  };
  const Case cases[] = {
      {50, 52, 52},  // forward from the cursor
      {50, 48, 48},  // backward from the cursor
      {50, 3, 2},    // from the first record
      {50, 97, 99},  // from the last record
      {50, 26, 26},  // 25 from the first, 24 from the cursor: backward from the cursor
      {51, 26, 2},   // 25 from both: the first record wins the tie
      {0, 40, 2},    // no cursor: the first record is nearer than the last
      {0, 70, 99},
  };
  for (const Case& c : cases) {
    auto v = numbered_line(100);
    std::vector<SEGMENT_PTR*> r = records_of(*v);
    ASSERT_EQ(r[99]->position, 100);
    r[1]->position = c.sought;
    r[98]->position = c.sought;
    v->current_segment = c.cursor > 0 ? r[c.cursor - 1] : nullptr;
    v->move_vector_cursor(c.sought);
    EXPECT_EQ(v->current_segment, r[c.lands_on - 1]) << "cursor " << c.cursor << ", seeking " << c.sought;
  }
}

TEST(VectorCursor, SeekOfAnAbsentNumberEndsAndKeepsTheCursor) {
  auto v = numbered_line(10);
  SEGMENT_PTR* on = records_of(*v)[4];
  v->current_segment = on;
  for (int32_t n : {0, 11, -5, 2147483647}) {
    v->move_vector_cursor(n);
    EXPECT_EQ(v->current_segment, on) << n;
  }
  // A ring: the walk stops after one turn.
  v->close_vector();
  v->move_vector_cursor(42);
  EXPECT_EQ(v->current_segment, on);
  v->move_vector_cursor(10);
  EXPECT_EQ(v->current_segment->vertex->x, 10.0);
  VECTOR empty;
  empty.move_vector_cursor(1);
  EXPECT_EQ(empty.current_segment, nullptr);
}

std::unique_ptr<VECTOR> line_3d(std::initializer_list<std::array<double, 3>> points,
                                bool closed = false) {
  auto v = std::make_unique<VECTOR>();
  for (const auto& p : points) v->add_point_to_vector(p[0], p[1], p[2]);
  if (closed) v->close_vector();
  return v;
}

TEST(VectorPlaneCrossing, FirstCrossingAndItsAbscissa) {
  auto v = line_3d({{0, 0, 0}, {10, 0, 10}});
  VERTEX plane;
  plane.set_vertex(0.0, 0.0, -5.0);  // z = 5
  VERTEX out;
  out.id = 7;
  out.mark = 3;
  out.group = 2;
  double s = -1.0;
  ASSERT_TRUE(v->intersect_vector_with_plane(plane, out, &s));
  EXPECT_TRUE(close(out.x, 5.0, 1e-12, 0.0));
  EXPECT_TRUE(close(out.y, 0.0, 1e-12, 0.0));
  EXPECT_TRUE(close(out.z, 5.0, 1e-12, 0.0));
  EXPECT_EQ(out.nb_coords, 3);
  EXPECT_EQ(out.id + out.mark + out.group + out.use_count, 0);
  EXPECT_TRUE(close(s, std::sqrt(50.0), 1e-12, 0.0));

  // The abscissa starts from the record's own: the second segment crosses, 3 along it.
  auto w = line_3d({{0, 0, 0}, {4, 0, 0}, {4, 0, 10}});
  w->compute_vector_lengths();
  ASSERT_TRUE(w->intersect_vector_with_plane(plane, out, &s));
  EXPECT_TRUE(close(s, 4.0 + 5.0, 1e-12, 0.0));
  // An inclined plane z = -(x - 2) = 2 - x crosses the first segment at x = 2, z = 0.
  VERTEX inclined;
  inclined.set_vertex(1.0, 0.0, -2.0);
  ASSERT_TRUE(w->intersect_vector_with_plane(inclined, out));
  EXPECT_TRUE(close(out.x, 2.0, 1e-12, 0.0));
}

TEST(VectorPlaneCrossing, AbscissaIsTheDistanceToThePlacedCrossingPoint) {
  // From (0,0,0) to (1,0,5), the plane z = 3 is crossed at t = 0.6. The abscissa is the
  // distance from the segment's start to the crossing point as placed, which here differs in
  // its last bits from 0.6 times the segment's length.
  struct Case {
    double x1, y1, z1, level;
  };
  const Case cases[] = {{1, 0, 5, 3}, {0, 0, 10, 5}, {3, 4, 12, 7}};
  for (const Case& c : cases) {
    auto v = line_3d({{0, 0, 0}, {c.x1, c.y1, c.z1}});
    v->compute_vector_lengths();
    VERTEX plane;
    plane.set_vertex(0.0, 0.0, -c.level);
    VERTEX out;
    double s = -1.0;
    ASSERT_TRUE(v->intersect_vector_with_plane(plane, out, &s));
    const double dx = out.x, dy = out.y, dz = out.z;
    EXPECT_EQ(s, std::sqrt(dx * dx + dy * dy + dz * dz)) << "level " << c.level;
  }
}

TEST(VectorPlaneCrossing, NoCrossingLeavesTheOutputs) {
  VERTEX plane;
  plane.set_vertex(0.0, 0.0, -5.0);
  VERTEX out;
  out.set_vertex(-1.0, -2.0, -3.0);
  double s = -7.0;
  auto flat = line_3d({{0, 0, 1}, {10, 0, 1}});        // parallel, below
  auto short_of = line_3d({{0, 0, 0}, {10, 0, 4.9}});  // ends below z = 5
  auto empty = std::make_unique<VECTOR>();
  for (VECTOR* v : {flat.get(), short_of.get(), empty.get()}) {
    EXPECT_FALSE(v->intersect_vector_with_plane(plane, out, &s));
    EXPECT_EQ(out.x, -1.0);
    EXPECT_EQ(s, -7.0);
  }
  // A ring's closing segment is searched once, and the walk ends.
  auto ring = line_3d({{0, 0, 10}, {10, 0, 10}, {10, 0, 0}}, true);
  plane.set_vertex(0.0, 0.0, -1.0);  // z = 1: the second segment crosses first
  ASSERT_TRUE(ring->intersect_vector_with_plane(plane, out));
  EXPECT_TRUE(close(out.z, 1.0, 1e-12, 0.0));
  EXPECT_EQ(out.x, 10.0);
  plane.set_vertex(0.0, 0.0, -20.0);  // z = 20: nothing
  EXPECT_FALSE(ring->intersect_vector_with_plane(plane, out));

  // A level that is no number gives no crossing: the segments with it are passed over and the
  // next one that crosses is found.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  plane.set_vertex(0.0, 0.0, -5.0);
  auto unknown = line_3d({{0, 0, nan}, {10, 0, 0}});
  out.set_vertex(-1.0, -2.0, -3.0);
  EXPECT_FALSE(unknown->intersect_vector_with_plane(plane, out, &s));
  EXPECT_EQ(out.x, -1.0);
  auto then_known = line_3d({{0, 0, nan}, {10, 0, 0}, {20, 0, 10}});
  ASSERT_TRUE(then_known->intersect_vector_with_plane(plane, out));
  EXPECT_TRUE(close(out.x, 15.0, 1e-12, 0.0));
  EXPECT_TRUE(close(out.z, 5.0, 1e-12, 0.0));
}

// A profile of points (x, 0) (two coordinates).
std::unique_ptr<VECTOR> profile(std::initializer_list<double> xs) {
  auto v = std::make_unique<VECTOR>();
  for (double x : xs) v->add_point_to_vector(x, 0.0);
  return v;
}

TEST(VectorMatching, ProfilesGetVerticesAtTheSameRelativePositions) {
  struct Case {
    std::vector<double> a, b;  // x of the two profiles
    std::vector<double> a_after, b_after;
  };
  const Case cases[] = {
      {{0, 10}, {0, 4, 10}, {0, 4, 10}, {0, 4, 10}},
      {{0, 5, 10}, {0, 5, 10}, {0, 5, 10}, {0, 5, 10}},
      // Relative difference 5e-9: nothing inserted.
      {{0, 5, 10}, {0, 5 + 5e-8, 10}, {0, 5, 10}, {0, 5 + 5e-8, 10}},
      // Each gets the other's inner vertex; lengths differ (relative positions 0.25 and 0.5).
      {{0, 1, 4}, {0, 4, 8}, {0, 1, 2, 4}, {0, 2, 4, 8}},
      // Shifted start.
      {{100, 110}, {0, 2, 5, 10}, {100, 102, 105, 110}, {0, 2, 5, 10}},
  };
  for (const Case& c : cases) {
    auto a = std::make_unique<VECTOR>();
    auto b = std::make_unique<VECTOR>();
    for (double x : c.a) a->add_point_to_vector(x, 1.0);
    for (double x : c.b) b->add_point_to_vector(x, 2.0);
    a->match_vector_vertices(*b);
    ASSERT_TRUE(chain_is_sound(*a));
    ASSERT_TRUE(chain_is_sound(*b));
    const std::vector<double> xa = xs_of(*a);
    const std::vector<double> xb = xs_of(*b);
    ASSERT_EQ(xa.size(), c.a_after.size()) << c.a.size() << " " << c.b.size();
    ASSERT_EQ(xb.size(), c.b_after.size());
    for (size_t k = 0; k < xa.size(); ++k) EXPECT_TRUE(close(xa[k], c.a_after[k], 1e-9, 0.0));
    for (size_t k = 0; k < xb.size(); ++k) EXPECT_TRUE(close(xb[k], c.b_after[k], 1e-9, 0.0));
    // Inserted vertices carry the interpolated y, three coordinates and their abscissa.
    for (SEGMENT_PTR* r : records_of(*a)) {
      EXPECT_EQ(r->vertex->y, 1.0);
      EXPECT_TRUE(close(r->sort_key, r->vertex->x - c.a.front(), 1e-9, 0.0));
    }
  }
}

TEST(VectorMatching, ThreeDimensionalProfilesUsePlanLengths) {
  // Plan lengths 10 and 20: the second's vertex at plan 5 (relative 0.25) goes into the first
  // at plan 2.5, z interpolated between 0 and 10.
  auto a = line_3d({{0, 0, 0}, {6, 8, 10}});
  auto b = line_3d({{0, 0, 0}, {5, 0, 0}, {20, 0, 0}});
  a->match_vector_vertices(*b);
  ASSERT_EQ(a->nb_vertices, 3);
  ASSERT_EQ(b->nb_vertices, 3);
  const VERTEX& m = *a->first_segment->next->vertex;
  EXPECT_TRUE(close(m.x, 1.5, 1e-12, 0.0));
  EXPECT_TRUE(close(m.y, 2.0, 1e-12, 0.0));
  EXPECT_TRUE(close(m.z, 2.5, 1e-12, 0.0));
  EXPECT_TRUE(close(a->first_segment->next->sort_key, 2.5, 1e-12, 0.0));
}

TEST(VectorMatching, ZeroLengthAndBackAndForthProfilesEnd) {
  auto a = profile({3, 3});
  auto b = profile({0, 5, 10});
  a->match_vector_vertices(*b);
  EXPECT_EQ(a->nb_vertices, 2);
  EXPECT_EQ(b->nb_vertices, 3);
  // x runs back: the summed abscissas pass the x extent; the walk still ends on a last record.
  auto c = profile({0, 10, 4});
  auto d = profile({0, 1, 2, 3, 4});
  c->match_vector_vertices(*d);
  EXPECT_TRUE(chain_is_sound(*c));
  EXPECT_TRUE(chain_is_sound(*d));
}

TEST(VectorCopy, StretchBetweenTwoVerticesSharedOrCopied) {
  for (bool share : {false, true}) {
    auto v = line_3d({{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 0, 4}});
    std::vector<SEGMENT_PTR*> r = records_of(*v);
    VECTOR dest;
    dest.add_point_to_vector(-1.0, 0.0);
    v->copy_vertices_between(*r[1]->vertex, *r[3]->vertex, dest, share);
    ASSERT_TRUE(chain_is_sound(dest));
    ASSERT_EQ(xs_of(dest), (std::vector<double>{-1, 1, 2, 3}));
    std::vector<SEGMENT_PTR*> d = records_of(dest);
    for (int k = 1; k <= 3; ++k) {
      EXPECT_EQ(d[k]->vertex == r[k]->vertex, share) << k;
      EXPECT_EQ(r[k]->vertex->use_count, share ? 2 : 1) << k;
      EXPECT_EQ(d[k]->vertex->nb_coords, 3);
      EXPECT_EQ(d[k]->vertex->z, k);
    }
  }
}

TEST(VectorCopy, VerticesMatchByObjectAndTheWalkEnds) {
  auto v = line_3d({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
  std::vector<SEGMENT_PTR*> r = records_of(*v);
  VERTEX lookalike;
  lookalike.set_vertex(1.0, 0.0, 0.0);
  VECTOR dest;
  v->copy_vertices_between(lookalike, *r[2]->vertex, dest);      // not the same object
  v->copy_vertices_between(*r[2]->vertex, *r[1]->vertex, dest);  // end before start
  v->copy_vertices_between(*r[0]->vertex, *r[3]->vertex, dest);  // the last record is not searched
  EXPECT_EQ(dest.nb_vertices, 0);
  v->copy_vertices_between(*r[0]->vertex, *r[2]->vertex, dest);
  EXPECT_EQ(xs_of(dest), (std::vector<double>{0, 1, 2}));

  // In a ring the search for the end goes round; coming back to the start record copies
  // nothing and says so.
  v->close_vector();
  VECTOR ring_dest;
  ConsoleCapture capture;
  v->copy_vertices_between(*r[1]->vertex, *r[1]->vertex, ring_dest);
  EXPECT_EQ(capture.text(), " Nothing to copy!\n");
  EXPECT_EQ(ring_dest.nb_vertices, 0);
  v->copy_vertices_between(*r[2]->vertex, *r[0]->vertex, ring_dest);  // across the closure
  EXPECT_EQ(xs_of(ring_dest), (std::vector<double>{2, 3, 0}));
}

TEST(VectorTreeNode, ReferenceDesignatesTheNodeAndAnOldNodeTakesItsCopy) {
  VECTOR v;
  TREE_NODE a;
  a.ends.allocate(2);
  a.ends(1) = 5;
  a.ends(2) = -7;
  a.nb_ends = 2;
  a.position = 3;
  v.set_vector_tree_node(2, a);  // none before: only the reference
  EXPECT_EQ(v.end_node, &a);
  EXPECT_EQ(v.start_node, nullptr);
  EXPECT_EQ(a.nb_ends, 2);

  TREE_NODE b;  // no storage
  b.position = 9;
  v.set_vector_tree_node(0, b);  // any value other than 1: the second reference
  EXPECT_EQ(v.end_node, &b);
  EXPECT_EQ(a.nb_ends, 0);
  EXPECT_FALSE(a.ends.is_allocated());
  EXPECT_EQ(a.position, 9);

  v.set_vector_tree_node(1, b);
  EXPECT_EQ(v.start_node, &b);
  v.set_vector_tree_node(1, b);  // the same node again changes nothing
  EXPECT_EQ(b.position, 9);
}

}  // namespace
}  // namespace nolt
