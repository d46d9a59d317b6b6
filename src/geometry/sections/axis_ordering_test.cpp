// Sections located on the river axis, sorted along it, cut to their limits; the resampled axis
// and its lengths file.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/console/stop.hpp"

#include "geometry/sections/cross_sections.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// A straight axis polyline along y = y0 from x = 0 to x = 400, its plan lengths computed.
VECTOR* axis_line(double y0, bool selected = true) {
  auto* v = new VECTOR;
  v->add_point_to_vector(0.0, y0);
  v->add_point_to_vector(400.0, y0);
  v->compute_vector_lengths(nullptr, nullptr, true);
  v->used = selected;
  return v;
}

ZONE& add_zone(ZONES& set) {
  auto* z = new ZONE;
  z->parent = &set;
  set.zones.add_zone_to_list(z);
  return *z;
}

// A section whose trace crosses the axes at x, from y = -10 to y = 60.
CROSS_SECTION* section_at(double x, int32_t number = 0) {
  auto* s = new CROSS_SECTION;
  s->add_point_to_vector(0, 5);
  s->add_point_to_vector(70, 5);
  s->set_trace_points(x, -10, x, 60);
  s->section_number = number;
  return s;
}

struct SET {
  CROSS_SECTIONS set;
  ZONE* sections = nullptr;
  VECTOR* a = nullptr;
  VECTOR* b = nullptr;
  SET() {
    sections = &add_zone(set);
    ZONE& axes = add_zone(set.skeleton);
    a = axis_line(0.0);
    b = axis_line(50.0);
    axes.vectors.add_vector_to_list(a);
    axes.vectors.add_vector_to_list(b);
  }
  void add(CROSS_SECTION* s) { sections->vectors.add_vector_to_list(s); }
  CROSS_SECTION& at(int32_t k) { return *set.get_section_by_index(k); }
};

TEST(AxisAndOrdering, SectionsOfOnePolylineSortByPosition) {
  SET s;
  s.a->used = true;
  s.b->used = false;
  s.add(section_at(300, 1));
  s.add(section_at(100, 2));
  s.add(section_at(200, 3));
  s.set.locate_sections_on_axis();
  s.set.sort_sections_along_axis();
  ASSERT_EQ(s.set.nb_sections, 3);
  for (int32_t k = 1; k <= 3; ++k) {
    EXPECT_EQ(s.at(k).curvilinear_position, 100.0 * k);
    EXPECT_EQ(s.at(k).section_number, k);
    EXPECT_EQ(s.at(k).axis_vector, s.a);
    EXPECT_EQ(s.at(k).bed_point->x, 100.0 * k);
    EXPECT_EQ(s.at(k).bed_point->y, 0.0);
    EXPECT_EQ(s.at(k).position, k);
  }
  // Already in order: the numbers stay.
  SET t;
  t.b->used = false;
  for (int32_t k = 1; k <= 3; ++k) t.add(section_at(100.0 * k, 6 + k));
  t.set.locate_sections_on_axis();
  t.set.sort_sections_along_axis();
  for (int32_t k = 1; k <= 3; ++k) EXPECT_EQ(t.at(k).section_number, 6 + k);
}

TEST(AxisAndOrdering, TwoPolylinesGroupInTheOrderOfTheirFirstSection) {
  SET s;
  // Traces crossing only one of the two axes each.
  auto on = [](double x, double y0, double y1) {
    CROSS_SECTION* c = section_at(x);
    c->set_trace_points(x, y0, x, y1);
    return c;
  };
  s.add(on(300, -10, 10));  // A
  s.add(on(100, 40, 60));   // B
  s.add(on(100, -10, 10));  // A
  s.add(on(50, 40, 60));    // B
  s.set.locate_sections_on_axis();
  s.set.sort_sections_along_axis();
  ASSERT_EQ(s.set.nb_sections, 4);
  const std::vector<std::pair<VECTOR*, double>> want = {
      {s.a, 100}, {s.a, 300}, {s.b, 50}, {s.b, 100}};
  for (int32_t k = 1; k <= 4; ++k) {
    EXPECT_EQ(s.at(k).axis_vector, want[k - 1].first) << k;
    EXPECT_EQ(s.at(k).curvilinear_position, want[k - 1].second) << k;
  }
  // A trace over both axes is located on the first of them.
  SET both;
  both.add(section_at(120));
  both.set.locate_sections_on_axis();
  EXPECT_EQ(both.at(1).axis_vector, both.a);
}

TEST(AxisAndOrdering, SectionsOffTheAxisGoLastUnselected) {
  SET s;
  s.add(section_at(500));  // beyond the axes
  s.add(section_at(100));
  s.add(section_at(-5));
  s.set.locate_sections_on_axis();
  s.set.sort_sections_along_axis();
  EXPECT_EQ(s.set.nb_sections, 1);
  EXPECT_EQ(s.at(1).curvilinear_position, 100.0);
  EXPECT_TRUE(s.at(1).used);
  EXPECT_FALSE(s.at(2).used);
  EXPECT_FALSE(s.at(3).used);
  EXPECT_EQ(s.at(2).axis_vector, nullptr);
  EXPECT_EQ(s.at(2).curvilinear_position, 0.0);

  SET none;
  none.add(section_at(500));
  none.add(section_at(-1));
  none.set.locate_sections_on_axis();
  none.set.sort_sections_along_axis();
  EXPECT_EQ(none.set.nb_sections, 0);
  EXPECT_FALSE(none.at(1).used);
  EXPECT_FALSE(none.at(2).used);
}

TEST(AxisAndOrdering, LimitsMoveThePointsAndCutTheProfile) {
  CROSS_SECTION s;
  s.add_point_to_vector(0, 5);
  s.add_point_to_vector(25, 0);
  s.add_point_to_vector(50, 5);
  // A trace of 50 along (0.6, 0.8).
  s.set_trace_points(10, 10, 40, 50);
  s.left_bank.set_vertex(no_bank_value, 1.0);
  s.right_bank.set_vertex(40.0, 2.0);
  s.apply_section_limits();
  EXPECT_EQ(s.start_point->x, 10.0);
  EXPECT_EQ(s.start_point->y, 10.0);
  EXPECT_TRUE(test::close(s.end_point->x, 34.0, 1e-12, 0));
  EXPECT_TRUE(test::close(s.end_point->y, 42.0, 1e-12, 0));
  EXPECT_EQ(s.trace.last_segment->vertex, s.end_point.get());
  ASSERT_EQ(s.nb_vertices, 3);
  EXPECT_EQ(s.last_segment->vertex->x, 40.0);
  EXPECT_TRUE(test::close(s.last_segment->vertex->y, 3.0, 1e-12, 0));
  EXPECT_EQ(s.left_bank.x, no_bank_value);
  EXPECT_EQ(s.right_bank.x, no_bank_value);
  EXPECT_EQ(s.right_bank.y, 2.0);
  // Both limits unset: nothing moves.
  s.apply_section_limits();
  EXPECT_TRUE(test::close(s.end_point->x, 34.0, 1e-12, 0));

  CROSS_SECTION flat;
  flat.set_trace_points(1, 1, 1, 1);
  flat.left_bank.set_vertex(2.0, 0.0);
  EXPECT_THROW(flat.apply_section_limits(), ProcessStop);
}

// A trace through a vertex of the axis is located once, whichever vertex it is (the first, an
// inner one or the last) and whichever way the axis is drawn, at the distance of that vertex
// along the axis; a trace between vertices at its own distance.
TEST(AxisAndOrdering, TracesThroughTheAxisVerticesAreLocatedOnce) {
  const double vertices[] = {0.0, 100.0, 250.0};
  const double crossings[] = {0.0, 100.0, 170.0, 250.0};  // first, inner, between, last
  for (const bool reversed : {false, true}) {
    CROSS_SECTIONS set;
    ZONE& sections = add_zone(set);
    ZONE& axes = add_zone(set.skeleton);
    auto* axis = new VECTOR;
    for (int k = 0; k < 3; ++k) axis->add_point_to_vector(vertices[reversed ? 2 - k : k], 0.0);
    axis->compute_vector_lengths(nullptr, nullptr, true);
    axes.vectors.add_vector_to_list(axis);
    for (const double x : crossings) sections.vectors.add_vector_to_list(section_at(x));
    set.locate_sections_on_axis();
    for (int32_t k = 1; k <= 4; ++k) {
      const CROSS_SECTION& s = *set.get_section_by_index(k);
      const double x = crossings[k - 1];
      EXPECT_EQ(s.axis_vector, axis) << reversed << " " << x;
      EXPECT_TRUE(test::close(s.curvilinear_position, reversed ? 250.0 - x : x, 1e-9, 0))
          << reversed << " " << x << " " << s.curvilinear_position;
      EXPECT_TRUE(test::close(s.bed_point->x, x, 1e-9, 0)) << reversed << " " << x;
      EXPECT_TRUE(test::close(s.bed_point->y, 0.0, 1e-9, 0)) << reversed << " " << x;
    }
    set.sort_sections_along_axis();
    EXPECT_EQ(set.nb_sections, 4) << reversed;
    for (int32_t k = 1; k <= 4; ++k) {
      const double x = set.get_section_by_index(k)->bed_point->x;
      EXPECT_TRUE(test::close(x, crossings[reversed ? 4 - k : k - 1], 1e-9, 0)) << reversed << k;
    }
  }
}

// A section drawn from the right bank to the left, its left bank thus the farther one, is cut
// to the same section in plan as the same section drawn from the left bank to the right: the
// same start point on the left bank, end point on the right bank, and points with their
// elevations in between.
TEST(AxisAndOrdering, LimitsOfASectionDrawnEitherWayGiveOneSection) {
  // The profile of a straight trace of length 50 along (0.6, 0.8) from (10, 10).
  const double xs[] = {0, 8, 25, 31, 50};
  const double zs[] = {6, 2, 0, 1, 7};
  const auto drawn = [&](bool right_to_left, double left, double right) {
    auto s = std::make_unique<CROSS_SECTION>();
    for (int k = 0; k < 5; ++k) {
      const int i = right_to_left ? 4 - k : k;
      s->add_point_to_vector(right_to_left ? 50.0 - xs[i] : xs[i], zs[i]);
    }
    if (right_to_left) {
      s->set_trace_points(40, 50, 10, 10);
    } else {
      s->set_trace_points(10, 10, 40, 50);
    }
    // Bank distances from the start of the drawing.
    s->left_bank.set_vertex(right_to_left ? 50.0 - left : left, 1.0);
    s->right_bank.set_vertex(right_to_left ? 50.0 - right : right, 2.0);
    s->apply_section_limits();
    return s;
  };
  const struct { double left, right; } banks[] = {{0, 50}, {5, 45}, {8, 31}, {12.5, 27}, {3, 49}};
  for (const auto& b : banks) {
    const auto forward = drawn(false, b.left, b.right);
    const auto backward = drawn(true, b.left, b.right);
    EXPECT_TRUE(test::close(backward->start_point->x, 10 + 0.6 * b.left, 1e-9, 0)) << b.left;
    EXPECT_TRUE(test::close(backward->start_point->y, 10 + 0.8 * b.left, 1e-9, 0)) << b.left;
    EXPECT_TRUE(test::close(backward->end_point->x, 10 + 0.6 * b.right, 1e-9, 0)) << b.right;
    EXPECT_TRUE(test::close(backward->end_point->y, 10 + 0.8 * b.right, 1e-9, 0)) << b.right;
    EXPECT_EQ(backward->trace.first_segment->vertex, backward->start_point.get());
    EXPECT_EQ(backward->left_bank.x, no_bank_value);
    EXPECT_EQ(backward->right_bank.x, no_bank_value);
    EXPECT_EQ(backward->left_bank.y, 1.0);
    EXPECT_EQ(backward->right_bank.y, 2.0);
    VECTOR a, c;
    forward->build_section_trace_3d(a);
    backward->build_section_trace_3d(c);
    ASSERT_EQ(a.nb_vertices, c.nb_vertices) << b.left << " " << b.right;
    const SEGMENT_PTR* p = a.first_segment;
    const SEGMENT_PTR* q = c.first_segment;
    for (int32_t k = 1; k <= a.nb_vertices; ++k, p = p->next, q = q->next) {
      EXPECT_TRUE(test::close(q->vertex->x, p->vertex->x, 1e-9, 0)) << b.left << " " << k;
      EXPECT_TRUE(test::close(q->vertex->y, p->vertex->y, 1e-9, 0)) << b.left << " " << k;
      EXPECT_TRUE(test::close(q->vertex->z, p->vertex->z, 1e-9, 0)) << b.left << " " << k;
    }
    // The profile still runs by growing distance.
    for (const SEGMENT_PTR* r = backward->first_segment; r->next != nullptr; r = r->next) {
      EXPECT_LT(r->vertex->x, r->next->vertex->x) << b.left;
    }
  }
}

TEST(AxisAndOrdering, ResampledAxisAndItsLengthsFile) {
  CROSS_SECTIONS set;
  ZONE& unselected = add_zone(set.skeleton);
  unselected.vectors.add_vector_to_list(axis_line(0.0, false));
  ZONE& used = add_zone(set.skeleton);
  auto* axis = new VECTOR;
  axis->add_point_to_vector(0.0, 0.0, 5.0);
  axis->add_point_to_vector(40.0, 0.0, 5.0);
  used.vectors.add_vector_to_list(axis);
  set.resample_river_axis(10.0, 0.0);
  // The unselected zone gives no zone: the used one is zone 1 of the resampled axis.
  ASSERT_EQ(set.resampled_axis.zones.count, 1);
  ASSERT_EQ(set.axis_profiles.zones.count, 1);
  EXPECT_TRUE(set.resampled_axis.with_z);
  const VECTOR& r = set.resampled_axis.zones.zone(1).vectors.vector(1);
  const VECTOR& p = set.axis_profiles.zones.zone(1).vectors.vector(1);
  EXPECT_EQ(axis->linked_vector, &r);
  EXPECT_EQ(r.linked_vector, &p);
  ASSERT_EQ(r.nb_vertices, 5);
  EXPECT_EQ(p.last_segment->vertex->x, 40.0);
  EXPECT_EQ(p.last_segment->vertex->z, 5.0);
  EXPECT_EQ(set.resampled_axis.zones.zone(1).position, 1);

  set.directory = "";
  set.generic_name = "river";
  set.write_axis_lengths();
  std::string want = "           4\n";
  for (int k = 1; k <= 4; ++k) {
    want += "           1\t           1\t           " + std::to_string(k) + "\t    10.00000000\n";
  }
  EXPECT_EQ(test::read_file("river.lengths"), want);
}

}  // namespace
}  // namespace nolt
