// The table operations of vectors, zones and zone sets built on the model's own: one section
// per type, each a table of small cases worked out by hand.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/console/stop.hpp"
#include "core/containers/lists.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"
#include "vectors/model/vector_test_support.hpp"

namespace nolt {
namespace {

using test::chain_is_sound;
using test::close;
using test::make_vector;
using test::records_of;
using XY = std::vector<std::pair<double, double>>;

XY points_of(const VECTOR& v) {
  XY out;
  for (const SEGMENT_PTR* r : records_of(v)) out.emplace_back(r->vertex->x, r->vertex->y);
  return out;
}

::testing::AssertionResult same_points(const XY& got, const XY& want, double tol = 1e-12) {
  if (got.size() != want.size()) {
    return ::testing::AssertionFailure() << got.size() << " points, " << want.size() << " wanted";
  }
  for (size_t k = 0; k < got.size(); ++k) {
    if (!close(got[k].first, want[k].first, tol, 0.0) ||
        !close(got[k].second, want[k].second, tol, 0.0)) {
      return ::testing::AssertionFailure() << "point " << k + 1 << ": (" << got[k].first << ", "
                                           << got[k].second << "), wanted (" << want[k].first
                                           << ", " << want[k].second << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

std::unique_ptr<VECTOR> owned(VECTOR* v) { return std::unique_ptr<VECTOR>(v); }

// ---------------------------------------------------------------------------------------------
// VECTOR

TEST(VectorTableOperations, ReverseVectorTurnsTheOrderAndTheRotation) {
  struct Case {
    bool closed;
    XY reversed;
  };
  const std::vector<Case> cases = {
      {false, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}},
      // A ring keeps its first vertex and goes round the other way.
      {true, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.closed ? "closed square" : "open square");
    auto v = owned(make_vector({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, c.closed));
    v->compute_area_and_rotation();
    EXPECT_EQ(v->rotation, -1);  // counter-clockwise
    v->reverse_vector();
    EXPECT_TRUE(chain_is_sound(*v));
    EXPECT_TRUE(same_points(points_of(*v), c.reversed));
    v->compute_area_and_rotation();
    EXPECT_EQ(v->rotation, 1);
    EXPECT_EQ(v->area, 1.0);
  }
}

TEST(VectorTableOperations, SortVectorVerticesByKeyKeepsTiesInOrder) {
  struct Case {
    const char* what;
    std::optional<int32_t> selector;
    XY points;
    std::vector<double> keys;  // preset keys, used without selector
    XY sorted;
  };
  const std::vector<Case> cases = {
      {"by x, ties in order", 1, {{1, 5}, {0, 1}, {1, 2}, {-1, 9}}, {},
       {{-1, 9}, {0, 1}, {1, 5}, {1, 2}}},
      {"by y", 2, {{1, 5}, {0, 1}, {1, 2}}, {}, {{0, 1}, {1, 2}, {1, 5}}},
      {"by the keys held", std::nullopt, {{1, 5}, {0, 1}, {1, 2}}, {2.0, 3.0, 1.0},
       {{1, 2}, {1, 5}, {0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto v = owned(new VECTOR);
    for (const auto& [x, y] : c.points) v->add_point_to_vector(x, y);
    for (size_t k = 0; k < c.keys.size(); ++k) records_of(*v)[k]->sort_key = c.keys[k];
    v->sort_vector_vertices(c.selector);
    EXPECT_TRUE(chain_is_sound(*v));
    EXPECT_TRUE(same_points(points_of(*v), c.sorted));
  }
}

TEST(VectorTableOperations, SplitVectorByLengthCutsPiecesOfTheLength) {
  struct Case {
    const char* what;
    bool closed;
    XY points;
    double length;
    std::vector<XY> pieces;
  };
  const XY bend{{0, 0}, {10, 0}, {10, 5}};
  const std::vector<Case> cases = {
      {"cuts inside segments", false, bend, 4.0,
       {{{0, 0}, {4, 0}}, {{4, 0}, {8, 0}}, {{8, 0}, {10, 0}, {10, 2}}, {{10, 2}, {10, 5}}}},
      {"a cut on a vertex", false, bend, 5.0,
       {{{0, 0}, {5, 0}}, {{5, 0}, {10, 0}}, {{10, 0}, {10, 5}}}},
      {"longer than the vector", false, bend, 20.0, {{{0, 0}, {10, 0}, {10, 5}}}},
      {"a ring through its closing side", true, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 2.0,
       {{{0, 0}, {1, 0}, {1, 1}}, {{1, 1}, {0, 1}, {0, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto v = owned(new VECTOR);
    for (const auto& [x, y] : c.points) v->add_point_to_vector(x, y);
    if (c.closed) v->close_vector();
    v->name = "reach";
    const auto pieces = v->split_vector_by_length(c.length);
    ASSERT_EQ(pieces.size(), c.pieces.size());
    for (size_t k = 0; k < pieces.size(); ++k) {
      EXPECT_TRUE(chain_is_sound(*pieces[k]));
      EXPECT_FALSE(pieces[k]->closed);
      EXPECT_EQ(pieces[k]->name, "reach");
      EXPECT_TRUE(same_points(points_of(*pieces[k]), c.pieces[k])) << "piece " << k + 1;
      // Every vertex is the piece's own.
      for (const SEGMENT_PTR* r : records_of(*pieces[k])) {
        for (const SEGMENT_PTR* s : records_of(*v)) EXPECT_NE(r->vertex, s->vertex);
      }
    }
    EXPECT_TRUE(same_points(points_of(*v), c.points));
  }
  auto v = owned(make_vector({{0, 0}, {1, 0}}));
  EXPECT_THROW(v->split_vector_by_length(0.0), ProcessStop);
}

TEST(VectorTableOperations, MakeSideVectorsOffsetsAlongTheMeanNormals) {
  const double r = std::sqrt(2.0);
  struct Case {
    const char* what;
    bool closed;
    XY points;
    XY left, right;
  };
  const std::vector<Case> cases = {
      {"straight", false, {{0, 0}, {10, 0}}, {{0, 2}, {10, 2}}, {{0, -2}, {10, -2}}},
      {"a left turn", false, {{0, 0}, {10, 0}, {10, 10}},
       {{0, 2}, {10 - r, r}, {8, 10}}, {{0, -2}, {10 + r, -r}, {12, 10}}},
      {"a counter-clockwise ring", true, {{0, 0}, {4, 0}, {4, 4}, {0, 4}},
       {{r, r}, {4 - r, r}, {4 - r, 4 - r}, {r, 4 - r}},
       {{-r, -r}, {4 + r, -r}, {4 + r, 4 + r}, {-r, 4 + r}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto v = owned(new VECTOR);
    for (const auto& [x, y] : c.points) v->add_point_to_vector(x, y);
    if (c.closed) v->close_vector();
    v->style.width = 3;
    std::unique_ptr<VECTOR> left, right;
    v->make_side_vectors(2.0, left, right);
    EXPECT_TRUE(same_points(points_of(*left), c.left));
    EXPECT_TRUE(same_points(points_of(*right), c.right));
    for (const VECTOR* side : {left.get(), right.get()}) {
      EXPECT_TRUE(chain_is_sound(*side));
      EXPECT_EQ(side->closed, c.closed);
      EXPECT_EQ(side->style.width, 3);
    }
  }
}

TEST(VectorTableOperations, NearestPointOnVectorIncludesTheEnds) {
  struct Case {
    double x, y;
    double fx, fy, distance;
  };
  const std::vector<Case> cases = {
      {5, 3, 5, 0, 3},                     // inside the first segment
      {12, 5, 10, 5, 2},                   // inside the second
      {-3, -4, 0, 0, 5},                   // beyond the first end
      {10, 14, 10, 10, 4},                 // beyond the last end
      {11, -1, 10, 0, std::sqrt(2.0)},     // outside the corner
  };
  auto v = owned(make_vector({{0, 0}, {10, 0}, {10, 10}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    double d = -1.0;
    const VERTEX p = v->nearest_point_on_vector(c.x, c.y, &d);
    EXPECT_TRUE(close(p.x, c.fx, 1e-12, 0.0));
    EXPECT_TRUE(close(p.y, c.fy, 1e-12, 0.0));
    EXPECT_TRUE(close(d, c.distance, 1e-12, 0.0));
  }
  VECTOR empty;
  double d = 0.0;
  empty.nearest_point_on_vector(1.0, 1.0, &d);
  EXPECT_EQ(d, 1e100);
}

// ---------------------------------------------------------------------------------------------
// ZONE

VECTOR_WITH_VALUES* with_value(VECTOR* v, const char* name, const char* text) {
  auto* w = new VECTOR_WITH_VALUES;
  w->init_vector_with_values(v, true, true);
  w->values(1).add_parameter(text, name, std::nullopt, true, 'C', 0);
  return w;
}

TEST(ZoneTableOperations, CopyZoneVectorsMakesIndependentCopiesOfBothKinds) {
  ZONE source;
  VECTOR* square = make_vector({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true);
  square->name = "square";
  square->style.width = 4;
  source.vectors.add_vector_to_list(square);
  source.vectors.add_vector_to_list(make_vector({{5, 5}, {6, 6}}));
  VECTOR* valued = make_vector({{7, 0}, {8, 0}});
  valued->name = "valued";
  source.vectors_with_values.add_vector_with_values_to_list(with_value(valued, "Q", "12.5"));

  ZONE target;
  target.vectors.add_vector_to_list(make_vector({{-1, -1}, {-2, -2}}));
  target.copy_zone_vectors(source);
  ASSERT_EQ(target.vectors.count, 3);
  ASSERT_EQ(target.vectors_with_values.count, 1);
  const VECTOR& copy = target.vectors.vector(2);
  EXPECT_TRUE(chain_is_sound(copy));
  EXPECT_TRUE(copy.closed);
  EXPECT_EQ(copy.name, "square");
  EXPECT_EQ(copy.style.width, 4);
  EXPECT_EQ(copy.position, 2);
  EXPECT_EQ(copy.parent_zone, &target);
  EXPECT_TRUE(same_points(points_of(copy), points_of(*square)));
  // Moving the source leaves the copy where it was.
  square->translate_vector(100.0, 0.0);
  EXPECT_TRUE(same_points(points_of(copy), {{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
  VECTOR_WITH_VALUES& w = target.vectors_with_values.vector_with_values(1);
  ASSERT_NE(w.vector, nullptr);
  EXPECT_NE(w.vector, valued);
  EXPECT_EQ(w.vector->name, "valued");
  EXPECT_EQ(w.values(1).get_text_by_name("Q"), "12.5");
  EXPECT_EQ(source.vectors.count, 2);
}

TEST(ZoneTableOperations, UpdateZoneVectorsRefreshesPositionsLengthsAndAreas) {
  ZONE zone;
  VECTOR* ring = make_vector({{0, 0}, {0, 2}, {3, 2}, {3, 0}}, true);  // clockwise
  VECTOR* line = make_vector({{0, 0}, {3, 4}, {3, 5}});
  zone.vectors.add_vector_to_list(ring);
  zone.vectors.add_vector_to_list(line);
  VECTOR* valued = make_vector({{0, 0}, {1, 0}, {1, 1}}, true);  // counter-clockwise
  zone.vectors_with_values.add_vector_with_values_to_list(with_value(valued, "a", "b"));
  ring->position = line->position = valued->position = 9;
  zone.update_zone_vectors();
  EXPECT_EQ(ring->position, 1);
  EXPECT_EQ(line->position, 2);
  EXPECT_EQ(valued->position, 1);
  EXPECT_EQ(ring->area, 6.0);
  EXPECT_EQ(ring->rotation, 1);
  EXPECT_EQ(valued->area, 0.5);
  EXPECT_EQ(valued->rotation, -1);
  EXPECT_EQ(line->area, -9999.0);  // an open vector has no area to hold
  EXPECT_TRUE(close(line->last_segment->sort_key, 6.0, 1e-12, 0.0));
  EXPECT_TRUE(close(line->first_segment->length, 5.0, 1e-12, 0.0));
}

// ---------------------------------------------------------------------------------------------
// ZONES

ZONE* add_zone(ZONES& set, const std::string& name) {
  auto* z = new ZONE;
  z->name = name;
  z->parent = &set;
  set.zones.add_zone_to_list(z);
  z->position = set.zones.count;
  return z;
}

TEST(ZonesTableOperations, CountsAndBoundsOverBothVectorLists) {
  ZONES set;
  ZONE* both = add_zone(set, "both");
  both->vectors.add_vector_to_list(make_vector({{0, 0}, {2, 1}}));
  both->vectors.add_vector_to_list(make_vector({{-1, 3}, {1, 1}}));
  both->vectors_with_values.add_vector_with_values_to_list(
      with_value(make_vector({{50, 50}, {60, 60}}), "a", "b"));
  add_zone(set, "empty");
  ZONE* values = add_zone(set, "values only");
  values->vectors_with_values.add_vector_with_values_to_list(
      with_value(make_vector({{10, 20}, {11, 25}}), "a", "b"));
  values->vectors_with_values.add_vector_with_values_to_list(
      with_value(make_vector({{12, 21}, {13, 22}}), "a", "b"));
  EXPECT_EQ(set.count_zone_vectors(), 5);

  set.update_all_zones();
  struct Bounds {
    double xmin, xmax, ymin, ymax;
  };
  // Plain vectors first; a zone without them by its vectors with values; an empty one stays.
  const std::vector<Bounds> want = {
      {-1, 2, 0, 3}, {1e300, -1e300, 1e300, -1e300}, {10, 13, 20, 25}};
  for (int32_t i = 1; i <= 3; ++i) {
    const ZONE& z = set.zones.zone(i);
    const Bounds& b = want[static_cast<size_t>(i - 1)];
    EXPECT_EQ(z.xmin, b.xmin) << z.name;
    EXPECT_EQ(z.xmax, b.xmax) << z.name;
    EXPECT_EQ(z.ymin, b.ymin) << z.name;
    EXPECT_EQ(z.ymax, b.ymax) << z.name;
  }
  // The update of every vector went with it.
  EXPECT_TRUE(close(both->vectors.vector(2).last_segment->sort_key, std::sqrt(8.0), 1e-12, 0.0));
}

TEST(ZonesTableOperations, SortsKeepEqualKeysAndNamesInOrder) {
  ZONES set;
  for (const char* name : {"b", "a", "b ", "A"}) add_zone(set, name);
  ZONE* first_b = &set.zones.zone(1);
  ZONE* second_b = &set.zones.zone(3);
  for (const char* name : {"v2", "v1", "v2", "V3"}) {
    VECTOR* v = make_vector({{0, 0}, {1, 1}});
    v->name = name;
    first_b->vectors.add_vector_to_list(v);
  }
  VECTOR* v2_first = &first_b->vectors.vector(1);

  set.sort_zones_by_name();
  const std::vector<std::string> names = {"A", "a", "b", "b "};
  for (int32_t i = 1; i <= 4; ++i) {
    EXPECT_EQ(set.zones.zone(i).name, names[static_cast<size_t>(i - 1)]);
    EXPECT_EQ(set.zones.zone(i).position, i);
  }
  // "b" and "b " are equal names as cells: they keep their order.
  EXPECT_EQ(&set.zones.zone(3), first_b);
  EXPECT_EQ(&set.zones.zone(4), second_b);
  std::vector<std::string> vector_names;
  for (int32_t k = 1; k <= first_b->vectors.count; ++k) {
    vector_names.push_back(first_b->vectors.vector(k).name);
    EXPECT_EQ(first_b->vectors.vector(k).position, k);
  }
  EXPECT_EQ(vector_names, (std::vector<std::string>{"V3", "v1", "v2", "v2"}));
  EXPECT_EQ(&first_b->vectors.vector(3), v2_first);

  // By keys: zone i has key keys(i); ties keep their order.
  const std::array<double, 4> keys = {3.0, 1.0, 3.0, 0.0};  // A a b "b "
  set.sort_zones(keys);
  const std::vector<std::string> by_key = {"b ", "a", "A", "b"};
  for (int32_t i = 1; i <= 4; ++i) {
    EXPECT_EQ(set.zones.zone(i).name, by_key[static_cast<size_t>(i - 1)]);
    EXPECT_EQ(set.zones.zone(i).position, i);
  }
  EXPECT_THROW(set.sort_zones(std::span<const double>(keys.data(), 3)), ProcessStop);
}

TEST(ZonesTableOperations, FindZoneAtPointWithinTheTolerance) {
  ZONES set;
  add_zone(set, "line")->vectors.add_vector_to_list(make_vector({{20, 0}, {30, 0}}));
  ZONE* square = add_zone(set, "square");
  square->vectors.add_vector_to_list(make_vector({{10, 10}, {11, 10}}));
  square->vectors.add_vector_to_list(make_vector({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true));
  add_zone(set, "valued")->vectors_with_values.add_vector_with_values_to_list(
      with_value(make_vector({{5, 5}, {6, 5}, {6, 6}, {5, 6}}, true), "a", "b"));
  struct Case {
    double x, y;
    int32_t zone, vector;
    bool with_values;
  };
  const std::vector<Case> cases = {
      {0.5, 0.5, 2, 2, false},          // inside the square
      {1.0 + 5e-9, 0.5, 2, 2, false},   // outside it, within 1e-8 of its edge
      {1.0 + 1e-6, 0.5, 0, 0, false},   // farther: no zone
      {25.0, 5e-9, 1, 1, false},        // on the open line, within the tolerance
      {5.5, 5.5, 3, 1, true},           // inside a vector with values
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    int32_t zone = -1, vector = -1;
    bool with_values = !c.with_values;
    EXPECT_EQ(set.find_zone_at_point(c.x, c.y, zone, vector, &with_values), c.zone != 0);
    EXPECT_EQ(zone, c.zone);
    EXPECT_EQ(vector, c.vector);
    EXPECT_EQ(with_values, c.with_values);
  }
}

TEST(ZonesTableOperations, ProjectPointOnZonesTakesTheNearestOfAllVectors) {
  ZONES set;
  add_zone(set, "far")->vectors.add_vector_to_list(make_vector({{0, 10}, {10, 10}}));
  ZONE* near = add_zone(set, "near");
  near->vectors.add_vector_to_list(make_vector({{0, 0}, {10, 0}}));
  near->vectors_with_values.add_vector_with_values_to_list(
      with_value(make_vector({{20, 0}, {20, 10}}), "a", "b"));
  struct Case {
    double x, y;
    double fx, fy, distance;
    int32_t zone, vector;
    bool with_values;
  };
  const std::vector<Case> cases = {
      {4, 3, 4, 0, 3, 2, 1, false},
      {4, 7, 4, 10, 3, 1, 1, false},
      {4, 5, 4, 10, 5, 1, 1, false},    // a tie keeps the first found
      {19, 4, 20, 4, 1, 2, 1, true},
      {-3, 14, 0, 10, 5, 1, 1, false},  // the end of a vector
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    double d = 0.0;
    int32_t zone = 0, vector = 0;
    bool with_values = !c.with_values;
    const VERTEX p = set.project_point_on_zones(c.x, c.y, &d, &zone, &vector, &with_values);
    EXPECT_TRUE(close(p.x, c.fx, 1e-12, 0.0));
    EXPECT_TRUE(close(p.y, c.fy, 1e-12, 0.0));
    EXPECT_TRUE(close(d, c.distance, 1e-12, 0.0));
    EXPECT_EQ(zone, c.zone);
    EXPECT_EQ(vector, c.vector);
    EXPECT_EQ(with_values, c.with_values);
  }
  ZONES empty;
  double d = 0.0;
  int32_t zone = -1;
  empty.project_point_on_zones(1, 1, &d, &zone);
  EXPECT_EQ(d, 1e100);
  EXPECT_EQ(zone, 0);
}

TEST(ZonesTableOperations, IntersectZonesEndsListedLinesAtTheirJunction) {
  ZONES set;
  ZONE* lines = add_zone(set, "half-lines");
  lines->vectors.add_vector_to_list(make_vector({{0, 0}, {4, 0}, {10, 0}}));
  lines->vectors.add_vector_to_list(make_vector({{5, -5}, {5, 5}}));
  lines->vectors.add_vector_to_list(make_vector({{0, 3}, {10, 3}}));  // listed nowhere
  auto* junction = new VERTEX;  // the records that end on it free it
  junction->set_vertex(5.0, 0.0);
  DYNAMIC_LIST_OF_VERTEX points;
  points.init_vertex_list();
  points.add_vertex_to_list(*junction);
  Array1<DYNAMIC_LIST_OF_INTEGER> line_lists(1);
  Array1<DYNAMIC_LIST_OF_DOUBLE> abscissa_lists(1);
  line_lists(1).init_list_of_integer();
  abscissa_lists(1).init_list_of_double();
  for (const auto& [line, s] : std::vector<std::pair<int32_t, double>>{{1, 5.0}, {2, 5.0}}) {
    line_lists(1).add_to_list_of_integer(line);
    abscissa_lists(1).add_to_list_of_double(s);
  }
  set.intersect_zones(points, line_lists, abscissa_lists, 1, 100.0);
  EXPECT_TRUE(same_points(points_of(lines->vectors.vector(1)), {{0, 0}, {4, 0}, {5, 0}}));
  EXPECT_TRUE(same_points(points_of(lines->vectors.vector(2)), {{5, -5}, {5, 0}}));
  EXPECT_TRUE(same_points(points_of(lines->vectors.vector(3)), {{0, 3}, {10, 3}}));
  // Both lines end on the junction's own point.
  EXPECT_EQ(lines->vectors.vector(1).last_segment->vertex, junction);
  EXPECT_EQ(lines->vectors.vector(2).last_segment->vertex, junction);
  EXPECT_EQ(junction->use_count, 2);
}

}  // namespace
}  // namespace nolt
