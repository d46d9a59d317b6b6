#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <memory>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"
#include "vectors/model/vector_test_support.hpp"

namespace nolt {
namespace {

using test::chain_is_sound;
using test::make_vector;
using test::records_of;
using test::xs_of;

std::unique_ptr<VECTOR> straight(std::initializer_list<double> xs) {
  auto v = std::make_unique<VECTOR>();
  for (double x : xs) v->add_point_to_vector(x, 0.0, x / 10.0);  // z follows x
  return v;
}

// Points on y = 0 measured in the plane, carrying z = x / 10.
std::unique_ptr<VECTOR> planar(std::initializer_list<double> xs) {
  auto v = std::make_unique<VECTOR>();
  for (double x : xs) {
    v->add_point_to_vector(x, 0.0);
    v->last_segment->vertex->z = x / 10.0;
  }
  return v;
}

TEST(Reshaping, TrimToAWindowOfAbscissa) {
  struct Case {
    const char* what;
    double s1, s2;
    std::vector<double> want_x;
  } cases[] = {
      {"inside both ends", 5, 15, {5, 10, 15}},
      {"on a vertex within 1e-8", 10 + 5e-9, 15, {10, 15}},
      {"starting before the first vertex", -3, 15, {0, 10, 15}},
      {"empty window", 15, 5, {0, 10, 20}},
      {"beyond the vector", 25, 30, {0, 10, 20}},
  };
  for (const auto& c : cases) {
    auto v = planar({0, 10, 20});
    v->trim_vector_by_abscissa(c.s1, c.s2);
    ASSERT_TRUE(chain_is_sound(*v)) << c.what;
    EXPECT_TRUE(test::all_close(xs_of(*v), c.want_x, 1e-8, 0)) << c.what;
  }
  auto v = planar({0, 10, 20});
  v->trim_vector_by_abscissa(5, 15);
  std::vector<double> s, z;
  for (const SEGMENT_PTR* r : records_of(*v)) s.push_back(r->sort_key), z.push_back(r->vertex->z);
  EXPECT_TRUE(test::all_close(s, std::vector<double>{0, 5, 10}, 1e-12, 0));
  EXPECT_TRUE(test::all_close(z, std::vector<double>{0.5, 1, 1.5}, 1e-12, 0));  // z interpolated
  auto by_x = planar({0, 4, 10, 20});
  by_x->trim_vector_by_x(2, 12);
  EXPECT_TRUE(test::all_close(xs_of(*by_x), std::vector<double>{2, 4, 10, 12}, 1e-12, 0));
}

TEST(Reshaping, DensifyCutsLongSegmentsIntoEqualParts) {
  auto v = straight({0, 2.5, 4.4, 7.4});
  v->densify_vector(1.0);
  ASSERT_TRUE(chain_is_sound(*v));
  EXPECT_TRUE(
      test::all_close(xs_of(*v), std::vector<double>{0, 1.25, 2.5, 4.4, 5.4, 6.4, 7.4}, 1e-12, 0));
  // A ring's closing segment is cut too.
  std::unique_ptr<VECTOR> ring(make_vector({{0, 0}, {2, 0}, {2, 2}}, true));
  ring->densify_vector(1.0);
  ASSERT_TRUE(chain_is_sound(*ring));
  EXPECT_EQ(ring->nb_vertices, 6);  // 2, 2 and 2.83: one new vertex each
  ConsoleCapture console;
  EXPECT_THROW(ring->densify_vector(0.0), ProcessStop);
  // A step that would give a segment more vertices than a vector can count, or a segment of
  // infinite length, stops before any vertex of that segment is added.
  for (const double x : {7.4, std::numeric_limits<double>::infinity()}) {
    auto far = straight({0, 2.5, x});
    const double step = x == 7.4 ? 1e-12 : 1.0;
    try {
      far->densify_vector(step);
      ADD_FAILURE() << "no stop for " << x;
    } catch (const ProcessStop& e) {
      EXPECT_NE(e.message().find("ERROR in densify_vector: the segment "), std::string::npos)
          << e.message();
    }
    EXPECT_EQ(far->nb_vertices, x == 7.4 ? 3 : 4) << x;  // the first segment cut in two there
  }
}

TEST(Reshaping, MeanVertexAndNearestSegment) {
  auto v = straight({0, 2, 4});
  const VERTEX mean = v->get_vector_mean_vertex();
  EXPECT_EQ(mean.x, 1.0);  // the last vertex is not included
  EXPECT_EQ(mean.nb_coords, 3);

  // Two segments: the first is nearer to (2.5, 1) in the clamped mode only, its foot falls
  // outside it in the default mode.
  std::unique_ptr<VECTOR> l(make_vector({{0, 0}, {2, 0}, {2, -5}}));
  double d = 0;
  EXPECT_EQ(l->find_nearest_segment(2.5, 1.0, nullptr, nullptr, 2, &d), l->first_segment);
  EXPECT_TRUE(test::close(d, std::hypot(0.5, 1.0), 1e-14, 0));
  EXPECT_EQ(l->find_nearest_segment(2.5, 1.0, nullptr, nullptr, 1, &d), nullptr);
  EXPECT_EQ(d, 1e100);
  EXPECT_EQ(l->find_nearest_segment(2.5, -1.0, nullptr, nullptr, 1, &d), l->first_segment->next);
  EXPECT_EQ(d, 0.5);
  EXPECT_EQ(l->find_nearest_segment(2.2, 0.0, nullptr, nullptr, 1, &d, 2), l->first_segment->next);
  EXPECT_EQ(l->find_nearest_segment(2.2, 0.0, nullptr, nullptr, 1, &d, 7), nullptr);
  // On a ring every segment is searched, the closing one included.
  std::unique_ptr<VECTOR> square(make_vector({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, true));
  EXPECT_EQ(square->find_nearest_segment(-1.0, 2.0, nullptr, nullptr, 1, &d),
            square->first_segment->previous);
  EXPECT_EQ(d, 1.0);
}

// A side whose two ends differ in x by a rounding only (coordinates computed, not typed) is a
// steep segment like any other: drawn upwards or downwards, it is found in both modes at the
// distance to the side itself.
TEST(Reshaping, NearestSegmentOnASideThatIsVerticalButForARounding) {
  const double x0 = 1.6 * std::cos(2.0 * M_PI / 3.0);  // -0.8 within a rounding
  const double x1 = 1.6 * std::cos(4.0 * M_PI / 3.0);
  ASSERT_NE(x0, x1);
  struct Case {
    const char* what;
    double x, y;
  } cases[] = {{"beside the side's middle", -1.05, 0.1}, {"beside its upper part", -1.05, 1.15},
               {"inside, near it", -0.5, -0.7}};
  for (const auto& c : cases) {
    for (const bool upwards : {true, false}) {
      std::unique_ptr<VECTOR> side(upwards ? make_vector({{x1, -1.3856}, {x0, 1.3856}})
                                           : make_vector({{x0, 1.3856}, {x1, -1.3856}}));
      for (const int mode : {1, 2}) {
        double d = 0.0;
        const SEGMENT_PTR* found =
            side->find_nearest_segment(c.x, c.y, nullptr, nullptr, mode, &d);
        EXPECT_EQ(found, side->first_segment) << c.what << (upwards ? " up" : " down") << mode;
        EXPECT_TRUE(test::close(d, std::fabs(c.x + 0.8), 1e-12, 0))
            << c.what << (upwards ? " up" : " down") << " mode " << mode << ": " << d;
      }
    }
  }
}

// A point whose foot falls on a vertex of a ring: the ring drawn either way round finds the
// segment that ends or starts there, at the same distance (the foot's rounding put it just
// behind the start of the side drawn the other way).
TEST(Reshaping, NearestSegmentOfARingDrawnEitherWayRound) {
  struct Case {
    double x, y, want;
  } cases[] = {{7, 1, 5}, {11, -2, 10}, {19, -8, 20}, {23, -11, 25}};
  for (const auto& c : cases) {
    std::unique_ptr<VECTOR> ccw(make_vector({{0, 0}, {3, 4}, {0, 7}}, true));
    std::unique_ptr<VECTOR> cw(make_vector({{0, 7}, {3, 4}, {0, 0}}, true));
    for (VECTOR* ring : {ccw.get(), cw.get()}) {
      double d = 0.0;
      ASSERT_NE(ring->find_nearest_segment(c.x, c.y, nullptr, nullptr, 1, &d), nullptr)
          << c.x << " " << c.y << (ring == cw.get() ? " clockwise" : " anticlockwise");
      EXPECT_TRUE(test::close(d, c.want, 1e-12, 0))
          << c.x << " " << c.y << (ring == cw.get() ? " clockwise: " : " anticlockwise: ") << d;
    }
  }
}

TEST(Reshaping, NumberingAndExplodedZones) {
  ZONES set;
  for (int i = 0; i < 2; ++i) {
    auto* z = new ZONE;
    set.zones.add_zone_to_list(z);
    z->vectors.add_vector_to_list(make_vector({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, i == 1));
  }
  EXPECT_EQ(set.number_zones_and_vectors(), 2);
  EXPECT_EQ(set.zones.zone(2).position, 2);
  EXPECT_EQ(set.zones.zone(2).vectors.vector(1).position, 1);
  set.number_all_vector_vertices();
  EXPECT_EQ(set.zones.zone(1).vectors.vector(1).last_segment->position, 0);  // open: last unnumbered
  EXPECT_EQ(set.zones.zone(2).vectors.vector(1).first_segment->previous->position, 4);

  for (int i = 1; i <= 2; ++i) {
    ZONE& source = set.zones.zone(i);
    source.vectors.vector(1).style.display_code_1 = 6;
    ZONE pieces;
    pieces.explode_zone_into_segments(source);
    ASSERT_EQ(pieces.vectors.count, i == 1 ? 3 : 4);
    const VECTOR& last = pieces.vectors.vector(pieces.vectors.count);
    EXPECT_EQ(last.nb_vertices, 2);
    EXPECT_FALSE(last.closed);
    EXPECT_EQ(last.style.display_code_1, 6);
    EXPECT_EQ(last.parent_zone, &pieces);
    EXPECT_EQ(last.last_segment->vertex->x, i == 1 ? 0.0 : 0.0);
    EXPECT_EQ(last.last_segment->vertex->y, i == 1 ? 1.0 : 0.0);  // a ring's last piece comes back
  }
}

std::vector<double> profile_xs(const VECTOR& v) { return xs_of(v); }

TEST(Resampling, PointsEveryStepWithTheirProfile) {
  std::unique_ptr<VECTOR> a, b;
  std::unique_ptr<VECTOR> line(make_vector({{0, 0}, {2.5, 0}}));
  line->resample_vector_with_profile(a, b, 1.0, 0.0);
  EXPECT_TRUE(test::all_close(xs_of(*a), std::vector<double>{0, 1, 2}, 1e-12, 0));
  EXPECT_TRUE(test::all_close(profile_xs(*b), std::vector<double>{0, 1, 2}, 1e-12, 0));
  EXPECT_EQ(line->linked_vector, a.get());
  EXPECT_EQ(a->linked_vector, b.get());
  EXPECT_EQ(a->last_segment->partner, b->last_segment);
  EXPECT_EQ(a->first_segment->position, 1);
  EXPECT_EQ(a->first_segment->vertex->nb_coords, 3);

  // Within the tolerance the vertex itself is taken, and the next point counts from it.
  std::unique_ptr<VECTOR> bent(make_vector({{0, 0}, {1.1, 0}, {3, 0}}));
  bent->resample_vector_with_profile(a, b, 1.0, 0.2);
  EXPECT_TRUE(test::all_close(xs_of(*a), std::vector<double>{0, 1.1, 2.1}, 1e-12, 0));
  EXPECT_TRUE(test::all_close(profile_xs(*b), std::vector<double>{0, 1.1, 2.1}, 1e-12, 0));

  std::unique_ptr<VECTOR> ring(make_vector({{0, 0}, {3, 0}, {3, 3}}, true));
  ring->resample_vector_with_profile(a, b, 1.0, 0.0);
  EXPECT_EQ(a->nb_vertices, 1);
  ConsoleCapture console;
  EXPECT_THROW(line->resample_vector_with_profile(a, b, 0.0, 0.0), ProcessStop);
}

// Each way of reaching the next point: short segments gathered up to a vertex, a gathered run
// that overshoots (with further points on the same segment), a leftover equal to the tolerance
// that moves the last point onto the vertex, and long segments carrying a remainder over.
// Lengths in plan, z = x / 10 going along.
TEST(Resampling, ShortOvershootingAndLongSegments) {
  struct Case {
    std::initializer_list<double> xs;
    double tolerance;
    std::vector<double> points;   // x of A, with z = x / 10 interpolated along the source
    std::vector<double> profile;  // x of B: the running abscissa
  };
  const Case cases[] = {
      {{0, 0.3, 0.6, 1.0, 2.0}, 0.0, {0, 1, 2}, {0, 1, 2}},
      {{0, 0.4, 2.5}, 0.0, {0, 1, 2}, {0, 1, 2}},
      {{0, 0.4, 2.2}, 0.2, {0, 1, 2.2}, {0, 1, 2.2}},
      {{0, 2.5, 5}, 0.0, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<VECTOR> a, b;
    std::unique_ptr<VECTOR> line = straight(c.xs);
    line->resample_vector_with_profile(a, b, 1.0, c.tolerance, true);  // lengths in plan
    EXPECT_TRUE(test::all_close(xs_of(*a), c.points, 1e-12, 1e-12)) << c.points.back();
    EXPECT_TRUE(test::all_close(profile_xs(*b), c.profile, 1e-12, 1e-12)) << c.points.back();
    std::vector<double> zs, profile_zs;
    for (const SEGMENT_PTR* r : records_of(*a)) zs.push_back(r->vertex->z);
    for (const SEGMENT_PTR* r : records_of(*b)) profile_zs.push_back(r->vertex->z);
    std::vector<double> expected_z;
    for (double x : c.points) expected_z.push_back(x / 10.0);
    EXPECT_TRUE(test::all_close(zs, expected_z, 1e-12, 1e-12)) << c.points.back();
    EXPECT_TRUE(test::all_close(profile_zs, expected_z, 1e-12, 1e-12)) << c.points.back();
  }
}

TEST(Resampling, EvenStepsEndOnTheLastVertex) {
  std::unique_ptr<VECTOR> a, b;
  std::unique_ptr<VECTOR> line(make_vector({{0, 0}, {2.6, 0}}));
  line->resample_vector_evenly(a, b, 1.0, 0.0);
  ASSERT_EQ(a->nb_vertices, 4);
  EXPECT_TRUE(test::close(a->first_segment->next->vertex->x, 2.6 / 3, 1e-12, 0));
  EXPECT_TRUE(test::close(a->last_segment->vertex->x, 2.6, 1e-12, 0));
  std::unique_ptr<VECTOR> short_line(make_vector({{0, 0}, {1.2, 0}}));
  short_line->resample_vector_evenly(a, b, 1.0, 0.0);
  EXPECT_TRUE(test::all_close(xs_of(*a), std::vector<double>{0, 1.2}, 1e-12, 0));
}

// A step that divides the length only up to rounding (length / 3 in space here) still reaches
// the last vertex, with its profile point at the full length; the even variant then has nothing
// to append and its profile keeps pace with A.
TEST(Resampling, AStepDividingTheLengthReachesTheLastVertex) {
  std::unique_ptr<VECTOR> line = std::make_unique<VECTOR>();
  line->add_point_to_vector(0, 0, 0);
  line->add_point_to_vector(3, 4, 12);
  line->add_point_to_vector(3, 8, 12);
  line->add_point_to_vector(0, 8, 0);
  const double length = line->measure_vector_length(nullptr, nullptr, false);
  std::unique_ptr<VECTOR> a, b;
  line->resample_vector_with_profile(a, b, length / 3, 0.0);
  ASSERT_EQ(a->nb_vertices, 4);
  ASSERT_EQ(b->nb_vertices, 4);
  const VERTEX& end = *a->last_segment->vertex;
  EXPECT_EQ((std::vector<double>{end.x, end.y, end.z}), (std::vector<double>{0, 8, 0}));
  EXPECT_TRUE(test::close(b->last_segment->vertex->x, length, 1e-12, 0));
  line->resample_vector_evenly(a, b, length / 3, 0.0);
  ASSERT_EQ(a->nb_vertices, 4);
  EXPECT_EQ(b->nb_vertices, 4);
  EXPECT_EQ(a->last_segment->vertex->y, 8.0);
}

}  // namespace
}  // namespace nolt
