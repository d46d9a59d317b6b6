#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"
#include "vectors/model/vector_test_support.hpp"

namespace nolt {
namespace {

using test::chain_is_sound;
using test::records_of;
using test::xs_of;

// A vector of n points at x = 1..n (y 0), open or closed.
std::unique_ptr<VECTOR> line_of(int n, bool closed) {
  auto v = std::make_unique<VECTOR>();
  for (int k = 1; k <= n; ++k) v->add_point_to_vector(k, 0.0);
  if (closed) v->close_vector();
  return v;
}

TEST(VectorEditing, AddPointCountsTheGivenCoordinates) {
  struct Case {
    const char* what;
    std::optional<double> y, z;
    int nb_coordinates;
    double want_y;
  } cases[] = {
      {"x only", std::nullopt, std::nullopt, 1, 0.0},
      {"x and y", 2.0, std::nullopt, 2, 2.0},
      {"x, y and z", 2.0, 3.0, 3, 2.0},
      {"x and z without y", std::nullopt, 3.0, 3, 0.0},
  };
  for (const auto& c : cases) {
    VECTOR v;
    v.tag = 7;
    v.add_point_to_vector(1.0, c.y, c.z);
    ASSERT_TRUE(chain_is_sound(v)) << c.what;
    EXPECT_EQ(v.nb_vertices, 1) << c.what;
    EXPECT_EQ(v.first_segment, v.last_segment) << c.what;
    EXPECT_EQ(v.current_segment, v.first_segment) << c.what;
    const VERTEX& p = *v.first_segment->vertex;
    EXPECT_EQ(p.nb_coords, c.nb_coordinates) << c.what;
    EXPECT_EQ(p.y, c.want_y) << c.what;
    EXPECT_EQ(p.use_count, 1) << c.what;
    EXPECT_EQ(v.first_segment->tag, 7) << c.what;
    EXPECT_TRUE(v.first_segment->edge_valid) << c.what;
  }
}

TEST(VectorEditing, XyPointsHaveOneOrTwoCoordinates) {
  VECTOR v;
  add_xy_point_to_vector(v, 1.0);
  add_xy_point_to_vector(v, 2.0, 3.0);
  ASSERT_TRUE(chain_is_sound(v));
  EXPECT_EQ(v.first_segment->vertex->nb_coords, 1);
  EXPECT_EQ(v.last_segment->vertex->nb_coords, 2);
  EXPECT_EQ(v.last_segment->vertex->y, 3.0);
  EXPECT_EQ(v.last_segment->vertex->z, 0.0);
  EXPECT_EQ(v.last_segment->vertex->use_count, 1);
  EXPECT_EQ(v.current_segment, v.last_segment);
}

TEST(VectorEditing, AppendPrependAndInsertKeepOpenChainsSound) {
  VERTEX shared;
  shared.set_vertex(9.0, 9.0);
  {
    // Either end of an empty vector gives one record and no segment.
    VECTOR a, b;
    a.add_vertex_to_vector(shared, true);
    b.add_vertex_to_vector(shared, false);
    for (const VECTOR* v : {&a, &b}) {
      EXPECT_TRUE(chain_is_sound(*v));
      EXPECT_EQ(v->nb_vertices, 1);
      EXPECT_EQ(v->nb_segments, 0);
    }
    EXPECT_EQ(shared.use_count, 2);
  }
  EXPECT_EQ(shared.use_count, 0);  // a caller's vertex is released, never freed

  auto v = line_of(3, false);
  v->add_vertex_to_vector(shared, false);
  EXPECT_TRUE(chain_is_sound(*v));
  EXPECT_EQ(v->nb_segments, 3);
  EXPECT_EQ(v->first_segment->vertex, &shared);
  EXPECT_EQ(v->current_segment, v->first_segment);

  VERTEX a, b, c;
  a.set_vertex(1.5, 0.0);
  b.set_vertex(3.5, 0.0);
  c.set_vertex(0.5, 0.0);
  v->insert_vertex_after_segment(a, *records_of(*v)[1]);  // after x = 1
  v->insert_vertex_after_segment(b, *v->last_segment);            // becomes the last
  v->insert_vertex_before_segment(c, *v->first_segment);          // becomes the first
  EXPECT_TRUE(chain_is_sound(*v));
  EXPECT_EQ(xs_of(*v), (std::vector<double>{0.5, 9.0, 1.0, 1.5, 2.0, 3.0, 3.5}));
  EXPECT_EQ(v->last_segment->vertex, &b);
  EXPECT_EQ(a.use_count, 1);
  v.reset();
  EXPECT_EQ(a.use_count + b.use_count + c.use_count + shared.use_count, 0);
}

TEST(VectorEditing, EditsOnARingKeepTheRing) {
  // Appending, prepending and inserting on a closed vector keep the chain circular and `last`
  // on the first record.
  VERTEX p[4];
  for (int k = 0; k < 4; ++k) p[k].set_vertex(10.0 + k, 0.0);
  auto v = line_of(3, true);
  v->append_vertex_to_vector(p[0]);
  ASSERT_TRUE(chain_is_sound(*v));
  EXPECT_EQ(xs_of(*v), (std::vector<double>{1, 2, 3, 10}));
  v->add_vertex_to_vector(p[1], false);
  ASSERT_TRUE(chain_is_sound(*v));
  EXPECT_EQ(xs_of(*v), (std::vector<double>{11, 1, 2, 3, 10}));
  v->insert_vertex_after_segment(p[2], *v->last_segment);  // after the first record
  ASSERT_TRUE(chain_is_sound(*v));
  v->insert_vertex_before_segment(p[3], *v->first_segment);
  ASSERT_TRUE(chain_is_sound(*v));
  EXPECT_EQ(xs_of(*v), (std::vector<double>{13, 11, 12, 1, 2, 3, 10}));
  EXPECT_EQ(v->nb_segments, 7);
}

TEST(VectorEditing, CloseMakesARingOnce) {
  for (int n = 1; n <= 3; ++n) {
    auto v = line_of(n, false);
    v->close_vector();
    ASSERT_TRUE(chain_is_sound(*v)) << n;
    EXPECT_EQ(v->nb_segments, n) << n;
    v->close_vector();  // already circular: only the flag
    ASSERT_TRUE(chain_is_sound(*v)) << n;
    EXPECT_EQ(v->nb_segments, n) << n;
    EXPECT_EQ(v->nb_vertices, n) << n;
  }
  VECTOR empty;
  empty.close_vector();
  EXPECT_TRUE(chain_is_sound(empty));
}

TEST(VectorEditing, RemoveSegmentOnOpenAndClosedChains) {
  // Chains of 1 to 3 points, open and closed; the removed record is the first, the second or the
  // last in walking order; freed or kept.
  struct Case {
    int n;
    bool closed;
    int which;  // 0-based position in walking order
    int want_vertices, want_segments;
    bool want_closed;
    std::vector<double> want_xs;
  } cases[] = {
      {1, false, 0, 0, 0, false, {}},     {1, true, 0, 0, 0, false, {}},
      {2, false, 0, 1, 0, false, {2}},    {2, false, 1, 1, 0, false, {1}},
      {2, true, 0, 1, 1, true, {2}},      {2, true, 1, 1, 1, true, {1}},
      {3, false, 0, 2, 1, false, {2, 3}}, {3, false, 1, 2, 1, false, {1, 3}},
      {3, false, 2, 2, 1, false, {1, 2}}, {3, true, 0, 2, 2, true, {2, 3}},
      {3, true, 1, 2, 2, true, {1, 3}},   {3, true, 2, 2, 2, true, {1, 2}},
  };
  for (const auto& c : cases) {
    for (bool release : {true, false}) {
      auto v = line_of(c.n, c.closed);
      SEGMENT_PTR* r = records_of(*v)[c.which];
      VERTEX* p = r->vertex;
      v->remove_segment(r, release);
      const std::string what = std::to_string(c.n) + (c.closed ? " closed" : " open") +
                               " removing " + std::to_string(c.which) +
                               (release ? " freed" : " kept");
      ASSERT_TRUE(chain_is_sound(*v)) << what;
      EXPECT_EQ(v->nb_vertices, c.want_vertices) << what;
      EXPECT_EQ(v->nb_segments, c.want_segments) << what;
      EXPECT_EQ(v->closed, c.want_closed) << what;
      EXPECT_EQ(xs_of(*v), c.want_xs) << what;
      if (!release) {
        // The kept record is marked, out of the chain, and its vertex still readable.
        EXPECT_EQ(r->removed, 255) << what;
        EXPECT_EQ(p->use_count, 0) << what;
        EXPECT_EQ(p->x, c.which + 1.0) << what;
        for (SEGMENT_PTR* q : records_of(*v)) EXPECT_NE(q, r) << what;
      }
    }
  }
}

TEST(VectorEditing, SharedVertexLivesWhileARecordHoldsIt) {
  auto a = line_of(2, false);
  auto b = std::make_unique<VECTOR>();
  VERTEX* end = a->last_segment->vertex;  // made by the vector: freed with its last record
  b->add_point_to_vector(5.0, 5.0);
  b->add_vertex_to_vector(*end);
  EXPECT_EQ(end->use_count, 2);
  a.reset();
  EXPECT_EQ(end->use_count, 1);
  EXPECT_EQ(b->last_segment->vertex->x, 2.0);
  b.reset();  // frees the vertex (checked by the sanitizer build)
}

TEST(VectorEditing, ClearFreesEveryRecordOfARing) {
  VERTEX mine;
  mine.set_vertex(0.0, 0.0);
  auto v = line_of(3, true);
  v->add_vertex_to_vector(mine);
  v->clear_vector();
  EXPECT_TRUE(chain_is_sound(*v));
  EXPECT_EQ(v->nb_vertices, 0);
  EXPECT_FALSE(v->closed);
  EXPECT_EQ(mine.use_count, 0);
  v->add_point_to_vector(1.0, 1.0);  // usable again
  EXPECT_TRUE(chain_is_sound(*v));
}

TEST(VectorEditing, DuplicatePointsMergeWithinTheTolerance) {
  struct Case {
    const char* what;
    std::optional<double> tolerance;
    std::vector<double> want;
  } cases[] = {
      {"default: exact repeats only", std::nullopt, {0, 1, 1.5e-9 + 1, 2}},
      {"negative counts as 0", -1.0, {0, 1, 1.5e-9 + 1, 2}},
      {"1e-8 merges the near repeat", 1e-8, {0, 1, 2}},
  };
  for (const auto& c : cases) {
    VECTOR v;
    for (double x : {0.0, 0.0, 1.0, 1.0, 1.0 + 1.5e-9, 2.0, 2.0}) v.add_point_to_vector(x, 0.0);
    v.remove_duplicate_points(c.tolerance);
    EXPECT_TRUE(chain_is_sound(v)) << c.what;
    EXPECT_EQ(xs_of(v), c.want) << c.what;
  }
}

TEST(VectorEditing, CoincidentVerticesMergeKeepingLinkedRecords) {
  VECTOR v;
  for (double x : {0.0, 1.0, 1.0, 1.0, 2.0}) v.add_point_to_vector(x, 0.0);
  VECTOR other;
  other.add_point_to_vector(1.0, 0.0);
  std::vector<SEGMENT_PTR*> r = records_of(v);
  r[3]->partner = other.first_segment;  // the third 1.0 carries a link: it is the one that stays
  v.merge_coincident_vertices();
  ASSERT_TRUE(chain_is_sound(v));
  EXPECT_EQ(xs_of(v), (std::vector<double>{0, 1, 2}));
  EXPECT_EQ(records_of(v)[1], r[3]);

  // Three dimensions compare y as well as x and z.
  VECTOR w;
  w.add_point_to_vector(0.0, 0.0, 0.0);
  w.add_point_to_vector(0.0, 1.0, 0.0);
  w.merge_coincident_vertices();
  EXPECT_EQ(w.nb_vertices, 2);

  // A ring's default end is its first record: nothing is merged.
  VECTOR ring;
  for (double x : {0.0, 0.0, 1.0}) ring.add_point_to_vector(x, 0.0);
  ring.close_vector();
  ring.merge_coincident_vertices();
  EXPECT_EQ(ring.nb_vertices, 3);
}

TEST(VectorEditing, RepeatsAreMergedToTheEndAfterLongRunsOfMerges) {
  // Many merges first shrink the chain; the walk must still reach the repeat at its end.
  struct Case {
    const char* what;
    std::vector<double> xs;
    std::vector<double> want;
  } cases[] = {
      {"ten repeats, four steps, a repeat",
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 4},
       {0, 1, 2, 3, 4}},
      {"repeats at both ends only", {5, 5, 5, 5, 5, 5, 6, 7, 8, 8, 8}, {5, 6, 7, 8}},
      {"every point repeated", {1, 1, 2, 2, 3, 3, 4, 4, 5, 5}, {1, 2, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    for (const bool through_merge : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (through_merge ? ", merge_coincident_vertices" : ""));
      VECTOR v;
      for (double x : c.xs) v.add_point_to_vector(x, 0.0);
      if (through_merge) {
        v.merge_coincident_vertices();
      } else {
        v.remove_duplicate_points();
      }
      EXPECT_TRUE(chain_is_sound(v));
      EXPECT_EQ(xs_of(v), c.want);
    }
  }
}

TEST(VectorEditing, AppendAtCommonEndCopiesThePointsOfTheOther) {
  struct Case {
    const char* what;
    std::vector<double> s, o;  // x of points on y = 0
    std::vector<double> want;
    int mark_at;  // index in want of the copy that keeps its source's mark, -1: none
  } cases[] = {
      {"first meets first", {1, 2}, {1, 0, -1}, {-1, 0, 1, 2}, 0},
      {"first meets last", {1, 2}, {0, 1}, {0, 1, 2}, 0},
      {"last meets first", {0, 1}, {1, 2, 3}, {0, 1, 2, 3}, 3},
      {"last meets last", {0, 1}, {3, 2, 1}, {0, 1, 2, 3}, 3},
      {"no common end", {0, 1}, {5, 6}, {0, 1}, -1},
  };
  for (const auto& c : cases) {
    VECTOR s, o;
    for (double x : c.s) s.add_point_to_vector(x, 0.0);
    for (double x : c.o) o.add_point_to_vector(x, 0.0);
    for (SEGMENT_PTR* r : records_of(o)) r->vertex->mark = 40 + static_cast<int>(r->vertex->x);
    s.append_vector_at_common_end(o);
    ASSERT_TRUE(chain_is_sound(s)) << c.what;
    EXPECT_EQ(xs_of(s), c.want) << c.what;
    EXPECT_EQ(o.nb_vertices, static_cast<int32_t>(c.o.size())) << c.what;
    std::vector<SEGMENT_PTR*> r = records_of(s);
    for (size_t k = 0; k < r.size(); ++k) {
      const int want_mark = static_cast<int>(k) == c.mark_at ? 40 + static_cast<int>(c.want[k]) : 0;
      EXPECT_EQ(r[k]->vertex->mark, want_mark) << c.what << " point " << k;
      EXPECT_EQ(r[k]->vertex->use_count, 1) << c.what << " point " << k;  // copies, not shared
    }
  }
}

TEST(VectorEditing, JoinChainsSidesEndToStartIntoAPolygon) {
  const double corners[3][2] = {{0, 0}, {4, 0}, {0, 3}};
  auto side = [&](int from, int to) {
    auto v = std::make_unique<VECTOR>();
    v->add_point_to_vector(corners[from][0], corners[from][1]);
    v->add_point_to_vector(corners[to][0], corners[to][1]);
    return v;
  };
  auto ab = side(0, 1), bc = side(1, 2), ca = side(2, 0);
  const std::vector<std::vector<VECTOR*>> orders = {{ab.get(), bc.get(), ca.get()},
                                                    {bc.get(), ab.get(), ca.get()},
                                                    {ca.get(), bc.get(), ab.get()}};
  for (const auto& order : orders) {
    VECTOR polygon;
    polygon.join_vectors_into_polygon(order);
    ASSERT_TRUE(chain_is_sound(polygon));
    EXPECT_TRUE(polygon.closed);
    EXPECT_EQ(polygon.nb_vertices, 3);
    EXPECT_EQ(polygon.first_segment->vertex, order[0]->first_segment->vertex);  // shared, not copied
  }
  EXPECT_EQ(ab->first_segment->vertex->use_count, 1);  // the polygons are gone

  // An end that no side starts leaves the outline open: C starts no side here.
  VECTOR open;
  const std::vector<VECTOR*> broken = {ab.get(), bc.get()};
  open.join_vectors_into_polygon(broken);
  EXPECT_TRUE(chain_is_sound(open));
  EXPECT_FALSE(open.closed);
  EXPECT_EQ(test::xs_of(open), (std::vector<double>{0, 4}));
}

TEST(VectorEditing, CopyFromSharesTheVerticesAndKeepsTheRing) {
  auto source = line_of(3, true);
  source->name = "source";
  source->style.display_code_1 = 4;
  source->legend.legend_flag_3 = true;
  records_of(*source)[1]->position = 12;
  // The numbers a record carries: its vector's and zone's places and the tree numbering.
  for (size_t k = 0; k < 3; ++k) {
    SEGMENT_PTR& r = *records_of(*source)[k];
    r.tag = 30 + static_cast<int32_t>(k);
    r.second_number = 40 + static_cast<int32_t>(k);
    r.vector_number = 50 + static_cast<int32_t>(k);
    r.zone_number = 60 + static_cast<int32_t>(k);
  }
  VECTOR copy;
  copy.add_point_to_vector(-5.0, 0.0);
  copy.copy_vector_from(*source);
  ASSERT_TRUE(chain_is_sound(copy));
  EXPECT_TRUE(copy.closed);
  EXPECT_EQ(copy.name, "source");
  EXPECT_EQ(copy.style.display_code_1, 4);
  EXPECT_TRUE(copy.legend.legend_flag_3);
  EXPECT_EQ(records_of(copy)[1]->position, 12);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(records_of(copy)[k]->vertex, records_of(*source)[k]->vertex);
    EXPECT_EQ(records_of(copy)[k]->vertex->use_count, 2);
    const SEGMENT_PTR& r = *records_of(copy)[k];
    const int32_t n = static_cast<int32_t>(k);
    EXPECT_EQ((std::vector<int32_t>{r.tag, r.second_number, r.vector_number, r.zone_number}),
              (std::vector<int32_t>{30 + n, 40 + n, 50 + n, 60 + n}))
        << k;
  }
  copy.copy_vector_from(copy);  // onto itself: unchanged
  EXPECT_EQ(copy.nb_vertices, 3);
}

TEST(VectorEditing, TranslateMovesEachVertexOnce) {
  auto a = line_of(2, false);
  VECTOR b;
  b.add_vertex_to_vector(*a->first_segment->vertex);
  b.add_point_to_vector(7.0, 0.0);
  b.add_vertex_to_vector(*a->first_segment->vertex);  // the same vertex twice in b
  b.translate_vector(1.0, 2.0);
  EXPECT_EQ(a->first_segment->vertex->x, 2.0);  // moved for every holder, once
  EXPECT_EQ(a->first_segment->vertex->y, 2.0);
  EXPECT_EQ(xs_of(b), (std::vector<double>{2, 8, 2}));
}

TEST(VectorEditing, NumberingOfVerticesAndNodes) {
  struct Case {
    int n;
    bool closed, skip_last;
    int32_t start;
    std::vector<int32_t> want;
    int32_t want_next;
  } cases[] = {
      {3, false, false, 1, {1, 2, 0}, 3}, {3, false, true, 5, {5, 0, 0}, 6},
      {3, true, false, 1, {1, 2, 3}, 4},  {3, true, true, 1, {1, 2, 3}, 4},
      {1, false, false, 1, {0}, 1},       {0, false, false, 4, {}, 4},
  };
  for (const auto& c : cases) {
    auto v = line_of(c.n, c.closed);
    int32_t start = c.start;
    const int32_t next = v->number_vector_vertices(&start, c.skip_last);
    std::vector<int32_t> got;
    for (SEGMENT_PTR* r : records_of(*v)) got.push_back(r->position);
    EXPECT_EQ(got, c.want) << c.n << c.closed << c.skip_last;
    EXPECT_EQ(next, c.want_next);
    EXPECT_EQ(start, c.want_next);
  }

  // Ends from the descending counter, inner segments from the ascending one.
  auto v = line_of(5, false);  // four segments
  int32_t up = 1, down = 100;
  v->number_vector_nodes(up, down);
  std::vector<int32_t> got;
  for (SEGMENT_PTR* r : records_of(*v)) got.push_back(r->position);
  EXPECT_EQ(got, (std::vector<int32_t>{100, 1, 2, 99, 0}));
  EXPECT_EQ(up, 3);
  EXPECT_EQ(down, 98);
  // The end records carry their number in vector_number as well; second_number is left alone.
  EXPECT_EQ(v->first_segment->vector_number, 100);
  EXPECT_EQ(v->first_segment->next->next->next->vector_number, 99);
  EXPECT_EQ(v->first_segment->second_number, 0);
  auto single = line_of(2, false);
  up = 1, down = 10;
  single->number_vector_nodes(up, down);
  EXPECT_EQ(single->first_segment->position, 10);
  EXPECT_EQ(down, 9);
}

TEST(VectorEditing, RecordKeysFromCoordinatesAndDistances) {
  VECTOR v;
  v.add_point_to_vector(1.0, 10.0);
  v.add_point_to_vector(4.0, 14.0);
  v.add_point_to_vector(4.0, 10.0);
  EXPECT_EQ(v.set_record_keys_to_coordinate(1), 4);
  std::vector<double> keys;
  for (SEGMENT_PTR* r : records_of(v)) keys.push_back(r->sort_key);
  EXPECT_EQ(keys, (std::vector<double>{1, 4, 4}));
  v.set_record_keys(2);
  keys.clear();
  for (SEGMENT_PTR* r : records_of(v)) keys.push_back(r->sort_key);
  EXPECT_EQ(keys, (std::vector<double>{10, 14, 10}));

  // From the start point (not along the chain), then from a reference point.
  v.set_keys_to_distance();
  keys.clear();
  for (SEGMENT_PTR* r : records_of(v)) keys.push_back(r->sort_key);
  EXPECT_TRUE(test::all_close(keys, std::vector<double>{0, 5, 3}, 1e-12, 0));
  v.set_keys_to_distance(nullptr, nullptr, v.last_segment);
  keys.clear();
  for (SEGMENT_PTR* r : records_of(v)) keys.push_back(r->sort_key);
  EXPECT_TRUE(test::all_close(keys, std::vector<double>{3, 4, 0}, 1e-12, 0));

  // A closed vector ends on its first record: from the start point the walk goes once round;
  // from a reference point the stretch is the first record alone.
  v.close_vector();
  for (SEGMENT_PTR* r : records_of(v)) r->sort_key = -1.0;
  v.set_keys_to_distance();
  keys.clear();
  for (SEGMENT_PTR* r : records_of(v)) keys.push_back(r->sort_key);
  EXPECT_TRUE(test::all_close(keys, std::vector<double>{0, 5, 3}, 1e-12, 0));
  v.set_keys_to_distance(nullptr, nullptr, records_of(v)[2]);
  keys.clear();
  for (SEGMENT_PTR* r : records_of(v)) keys.push_back(r->sort_key);
  EXPECT_TRUE(test::all_close(keys, std::vector<double>{3, 5, 3}, 1e-12, 0));
}

// Keys from the start point touch the stretch only: the records after its end keep theirs,
// a stretch of one record included.
TEST(VectorEditing, KeysFromTheStartPointStayWithinTheStretch) {
  struct Case {
    int first, last;  // 0-based records of the stretch
    std::vector<double> keys;
  } cases[] = {
      {1, 1, {-1, 0, -1, -1}},
      {1, 2, {-1, 0, 5, -1}},
      {3, 3, {-1, -1, -1, 0}},
      {0, 0, {0, -1, -1, -1}},
      {0, 3, {0, 3, std::sqrt(58.0), 12}},
  };
  for (const Case& c : cases) {
    VECTOR v;
    for (double x : {0.0, 3.0, 7.0, 12.0}) v.add_point_to_vector(x, x == 7.0 ? 3.0 : 0.0);
    std::vector<SEGMENT_PTR*> r = records_of(v);
    for (SEGMENT_PTR* s : r) s->sort_key = -1.0;
    v.set_keys_to_distance(r[static_cast<size_t>(c.first)], r[static_cast<size_t>(c.last)]);
    std::vector<double> keys;
    for (SEGMENT_PTR* s : r) keys.push_back(s->sort_key);
    EXPECT_TRUE(test::all_close(keys, c.keys, 1e-12, 0)) << c.first << ".." << c.last;
  }
}

TEST(VectorEditing, SecondNamesAnswerAsTheirOperations) {
  VERTEX shared;  // outlives the vectors whose records hold it
  shared.set_vertex(5.0, 6.0);
  VECTOR a, b;  // a built through the second names, b through the operations they stand for
  append_new_point(a, 1.0);
  add_xy_point_to_vector(b, 1.0);
  append_new_point(a, 2.0, 3.0);
  add_xy_point_to_vector(b, 2.0, 3.0);
  a.append_vertex_record(shared);
  b.append_vertex_to_vector(shared);
  ASSERT_TRUE(chain_is_sound(a));
  const std::vector<SEGMENT_PTR*> ra = records_of(a), rb = records_of(b);
  ASSERT_EQ(ra.size(), rb.size());
  for (size_t k = 0; k < ra.size(); ++k) {
    EXPECT_EQ(ra[k]->vertex->x, rb[k]->vertex->x) << k;
    EXPECT_EQ(ra[k]->vertex->y, rb[k]->vertex->y) << k;
    EXPECT_EQ(ra[k]->vertex->nb_coords, rb[k]->vertex->nb_coords) << k;
  }
  EXPECT_EQ(ra[2]->vertex, &shared);
  EXPECT_EQ(shared.use_count, 2);
  for (int8_t selector : {int8_t{1}, int8_t{2}}) {
    a.set_keys_to_coordinate(selector);
    b.set_record_keys_to_coordinate(selector);
    for (size_t k = 0; k < ra.size(); ++k) EXPECT_EQ(ra[k]->sort_key, rb[k]->sort_key) << k;
  }
  EXPECT_EQ(ra[1]->sort_key, 3.0);

  ZONE z;
  z.vectors_with_values.add_vector_with_values_to_list(new VECTOR_WITH_VALUES);
  EXPECT_EQ(z.nb_vectors_with_values(), z.vectors_with_values.count);
  EXPECT_EQ(z.nb_vectors_with_values(), 1);
  EXPECT_EQ(z.nb_vectors(), 0);
}

// A vector takes another's vertex objects in order, dropping its own; a seek lands on the
// record of each place whichever end the walk starts from.
TEST(VectorEditing, SharedVerticesAndSeekingASegment) {
  auto source = line_of(5, false);
  VECTOR v;
  v.add_point_to_vector(9.0, 9.0);  // dropped by the share
  v.share_vertices_of_vector(*source);
  ASSERT_TRUE(chain_is_sound(v));
  const std::vector<SEGMENT_PTR*> rs = records_of(*source), rv = records_of(v);
  ASSERT_EQ(rv.size(), rs.size());
  for (size_t k = 0; k < rs.size(); ++k) EXPECT_EQ(rv[k]->vertex, rs[k]->vertex) << k;
  EXPECT_EQ(rs[0]->vertex->use_count, 2);
  for (const bool closed : {false, true}) {
    auto w = line_of(6, closed);
    const std::vector<SEGMENT_PTR*> r = records_of(*w);
    for (int32_t n = 1; n <= w->nb_segments; ++n) {
      w->seek_vector_segment(n);
      EXPECT_EQ(w->current_segment, r[static_cast<size_t>(n - 1)]) << n << " closed " << closed;
    }
    SEGMENT_PTR* before = w->current_segment;
    w->seek_vector_segment(0);
    w->seek_vector_segment(w->nb_segments + 1);
    EXPECT_EQ(w->current_segment, before);
  }
  // The second names of the measures and of the insertion.
  VERTEX extra;  // outlives the vector whose record holds it
  extra.set_vertex(0.5, 0.5);
  auto a = line_of(4, false);
  EXPECT_EQ(a->get_vector_length(), a->measure_vector_length());
  a->accumulate_vertex_distances();
  const std::vector<SEGMENT_PTR*> ra = records_of(*a);
  auto b = line_of(4, false);
  b->compute_vector_lengths();
  const std::vector<SEGMENT_PTR*> rb = records_of(*b);
  for (size_t k = 0; k < ra.size(); ++k) EXPECT_EQ(ra[k]->sort_key, rb[k]->sort_key) << k;
  a->insert_vertex_before_last(extra, *a->last_segment);
  EXPECT_EQ(a->last_segment->previous->vertex, &extra);
  DYNAMIC_LIST_OF_VECTOR list;  // frees the vectors it alone holds
  list.init_vector_list();
  list.add_vector_to_list(new VECTOR);
  list.add_vector_to_list(new VECTOR);
  list.number_vector_list();
  EXPECT_EQ(list.vector(1).position, 1);
  EXPECT_EQ(list.vector(2).position, 2);
}

TEST(VectorEditing, MoveRecordRelinksBesideTheAnchor) {
  auto v = line_of(4, false);
  std::vector<SEGMENT_PTR*> r = records_of(*v);
  r[1]->move_record_after(*r[2]);  // 1 3 2 4
  EXPECT_EQ(xs_of(*v), (std::vector<double>{1, 3, 2, 4}));
  r[3]->move_record_before(*r[2]);  // 1 4 3 2 ... ends unchanged: the last field still r[3]
  EXPECT_EQ(r[0]->next, r[3]);
  EXPECT_EQ(r[3]->next, r[2]);
  EXPECT_EQ(r[2]->next, r[1]);
  EXPECT_EQ(r[1]->next, nullptr);
  EXPECT_EQ(v->last_segment, r[3]);
}

}  // namespace
}  // namespace nolt
