// Crossings of two segments, of a segment with a vector and of a polyline with a vector.

#include <gtest/gtest.h>

#include <memory>

#include "core/containers/lists.hpp"
#include "test_support.hpp"
#include "vectors/grid/vectors_on_grids.hpp"
#include "vectors/model/vector_test_support.hpp"

namespace nolt {
namespace {

using test::make_vector;

TEST(SegmentsCross, StartsExcludedEndsIncludedNoTolerance) {
  struct Case {
    const char* what;
    double ax0, ay0, ax1, ay1, bx0, by0, bx1, by1;
    bool cross;
    double x, y;
  };
  const Case cases[] = {
      {"plain cross", 0, 0, 2, 2, 0, 2, 2, 0, true, 1, 1},
      {"both ends meet", 0, 0, 1, 1, 2, 0, 1, 1, true, 1, 1},
      {"a's start on b", 1, 1, 2, 2, 0, 2, 2, 0, false, 0, 0},
      {"b's start on a", 0, 0, 2, 2, 1, 1, 2, 0, false, 0, 0},
      {"b's end on a", 0, 0, 2, 2, 2, 0, 1, 1, true, 1, 1},
      {"collinear overlap", 0, 0, 2, 0, 1, 0, 3, 0, false, 0, 0},
      {"parallel", 0, 0, 2, 0, 0, 1, 2, 1, false, 0, 0},
      {"apart", 0, 0, 1, 1, 3, 0, 2, 1.5, false, 0, 0},
      {"degenerate a", 1, 1, 1, 1, 0, 2, 2, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<VECTOR> a(make_vector({{c.ax0, c.ay0}, {c.ax1, c.ay1}}));
    std::unique_ptr<VECTOR> b(make_vector({{c.bx0, c.by0}, {c.bx1, c.by1}}));
    VERTEX crossing;
    crossing.set_vertex(-7.0, -7.0);
    ASSERT_EQ(segments_cross(*a->first_segment, *b->first_segment, crossing), c.cross);
    if (c.cross) {
      EXPECT_TRUE(test::close(crossing.x, c.x, 1e-12, 0.0));
      EXPECT_TRUE(test::close(crossing.y, c.y, 1e-12, 0.0));
      EXPECT_EQ(crossing.nb_coords, 2);
      EXPECT_EQ(crossing.z, 0.0);
      EXPECT_EQ(crossing.use_count, 0);
    } else {
      EXPECT_EQ(crossing.x, -7.0);  // untouched
    }
  }
}

TEST(SegmentCrossings, LineThroughAnOutlineVertexIsFoundOnce) {
  // The segment passes through the corner (2, 0) where two segments of the square meet.
  std::unique_ptr<VECTOR> square(make_vector({{0, 0}, {2, 0}, {2, 2}, {0, 2}}, true));
  std::unique_ptr<VECTOR> line(make_vector({{1, -1}, {3, 1}}));
  int count = 0;
  SEGMENT_PTR* r = square->first_segment;
  for (int32_t k = 0; k < square->nb_segments; ++k, r = r->next) {
    VERTEX p;
    if (segments_cross(*r, *line->first_segment, p)) ++count;
  }
  EXPECT_EQ(count, 1);
}

TEST(SegmentCrossings, FirstCrossingAlongTheVectorNotTheNearest) {
  // The vector crosses the segment at x = 3 first (along the vector), then at x = 1.
  std::unique_ptr<VECTOR> v(make_vector({{3, -1}, {3, 1}, {1, 1}, {1, -1}}));
  v->compute_vector_lengths();
  std::unique_ptr<VECTOR> segment(make_vector({{0, 0}, {4, 0}}));
  VERTEX crossing;
  double abscissa = -1.0;
  ASSERT_TRUE(v->find_crossing_with_segment(*segment->first_segment, crossing, &abscissa));
  EXPECT_EQ(crossing.x, 3.0);
  EXPECT_EQ(crossing.y, 0.0);
  EXPECT_EQ(abscissa, 1.0);
  EXPECT_EQ(segment->first_segment->partner, v->first_segment);

  std::unique_ptr<VECTOR> apart(make_vector({{0, 5}, {4, 5}}));
  crossing.set_vertex(-7.0, -7.0);
  EXPECT_FALSE(v->find_crossing_with_segment(*apart->first_segment, crossing, &abscissa));
  EXPECT_EQ(crossing.x, -7.0);
  EXPECT_EQ(apart->first_segment->partner, nullptr);
  VECTOR empty;
  EXPECT_FALSE(empty.find_crossing_with_segment(*segment->first_segment, crossing));
}

TEST(SegmentCrossings, DoubleCrossingOrdersThePointsFromTheStart) {
  std::unique_ptr<VECTOR> square(make_vector({{0, 0}, {2, 0}, {2, 2}, {0, 2}}, true));
  // A concave outline (a U open to the top) that a horizontal line crosses four times.
  std::unique_ptr<VECTOR> u(
      make_vector({{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}, true));
  struct Case {
    const char* what;
    VECTOR* outline;
    double x0, y0, x1, y1;
    bool twice;
    double near_x, far_x;
  };
  const Case cases[] = {
      {"through, left to right", square.get(), -1, 1, 3, 1, true, 0, 2},
      {"through, right to left", square.get(), 3, 1, -1, 1, true, 2, 0},
      {"ends inside", square.get(), -1, 1, 1, 1, false, 0, 0},
      {"four crossings", u.get(), -1, 2, 4, 2, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<VECTOR> segment(make_vector({{c.x0, c.y0}, {c.x1, c.y1}}));
    VERTEX near, far;
    near.set_vertex(-7.0, -7.0);
    ASSERT_EQ(c.outline->find_double_crossing_with_segment(*segment->first_segment, near, far), c.twice);
    if (c.twice) {
      EXPECT_EQ(near.x, c.near_x);
      EXPECT_EQ(far.x, c.far_x);
      EXPECT_EQ(near.y, 1.0);
    }
  }
  // One crossing writes nothing.
  std::unique_ptr<VECTOR> segment(make_vector({{-1, 1}, {1, 1}}));
  VERTEX near;
  near.set_vertex(-7.0, -7.0);
  VERTEX far = near;
  EXPECT_FALSE(square->find_double_crossing_with_segment(*segment->first_segment, near, far));
  EXPECT_EQ(near.x, -7.0);
  EXPECT_EQ(far.x, -7.0);
}

TEST(SegmentCrossings, PolylineCrossingsInsertedWithTheirAbscissa) {
  // The bank runs up x = 5; the polyline's second segment crosses it at (5, 1).
  std::unique_ptr<VECTOR> bank(make_vector({{5, -2}, {5, 4}}));
  bank->compute_vector_lengths();
  for (const bool insert : {false, true}) {
    SCOPED_TRACE(insert);
    std::unique_ptr<VECTOR> line(make_vector({{0, 0}, {4, 0}, {6, 2}, {8, 2}}));
    DYNAMIC_LIST_OF_VERTEX points;
    DYNAMIC_LIST_OF_DOUBLE abscissae;
    ASSERT_TRUE(bank->find_crossings_with_polyline(*line, points, abscissae, insert));
    ASSERT_EQ(points.count, 1);
    ASSERT_EQ(abscissae.count, 1);
    EXPECT_EQ(points.vertex(1).x, 5.0);
    EXPECT_EQ(points.vertex(1).y, 1.0);
    EXPECT_EQ(abscissae.values(1), 3.0);
    EXPECT_TRUE(test::chain_is_sound(*line));
    if (insert) {
      EXPECT_EQ(line->nb_segments, 4);
      SEGMENT_PTR* inserted = line->first_segment->next->next;
      EXPECT_EQ(inserted->vertex, &points.vertex(1));
      EXPECT_EQ(inserted->sort_key, 3.0);
      EXPECT_EQ(test::xs_of(*line), (std::vector<double>{0, 4, 5, 6, 8}));
    } else {
      EXPECT_EQ(line->nb_segments, 3);
    }
    line.reset();
    release_listed_vertices(points);
  }
  // A polyline that misses the bank.
  std::unique_ptr<VECTOR> away(make_vector({{0, 0}, {1, 0}}));
  DYNAMIC_LIST_OF_VERTEX points;
  DYNAMIC_LIST_OF_DOUBLE abscissae;
  EXPECT_FALSE(bank->find_crossings_with_polyline(*away, points, abscissae));
  EXPECT_EQ(points.count, 0);
}

}  // namespace
}  // namespace nolt
