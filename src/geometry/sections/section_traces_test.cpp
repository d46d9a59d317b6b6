// Sections made from polylines, their bank crossings, their polylines in plan with elevations.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "geometry/sections/cross_sections.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using XYZ = std::array<double, 3>;

VECTOR* polyline(std::initializer_list<XYZ> points, bool selected = true) {
  auto* v = new VECTOR;
  for (const XYZ& p : points) v->add_point_to_vector(p[0], p[1], p[2]);
  v->used = selected;
  return v;
}

std::vector<XYZ> points_of(const VECTOR& v) {
  std::vector<XYZ> out;
  const SEGMENT_PTR* r = v.first_segment;
  for (int32_t k = 0; k < v.nb_vertices; ++k, r = r->next) {
    out.push_back({r->vertex->x, r->vertex->y, r->vertex->z});
  }
  return out;
}

void expect_points(const std::vector<XYZ>& got, const std::vector<XYZ>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) {
    EXPECT_TRUE(test::all_close(got[k], want[k], 1e-12, 1e-13)) << "point " << k + 1;
  }
}

TEST(SectionTraces, SelectedPolylinesBecomeNumberedSections) {
  ZONE source;
  source.vectors.add_vector_to_list(polyline({{0, 0, 5}, {3, 4, 1}}));
  source.vectors.add_vector_to_list(polyline({{0, 0, 0}, {1, 0, 0}}, false));
  // Bent: the profile distances follow the bends.
  source.vectors.add_vector_to_list(polyline({{10, 0, 4}, {10, 3, 2}, {14, 6, 0}, {14, 10, 3}}));
  source.vectors.add_vector_to_list(polyline({{0, 0, 0}, {1, 0, 0}}, false));
  source.vectors.add_vector_to_list(polyline({{20, 0, 1}, {20, 2, 2}}));
  CROSS_SECTIONS set;
  set.build_sections_from_vectors(&source);
  ASSERT_EQ(set.nb_sections, 3);
  ASSERT_EQ(set.zones.count, 1);
  CROSS_SECTION& a = *set.get_section_by_index(1);
  CROSS_SECTION& b = *set.get_section_by_index(2);
  EXPECT_EQ(a.section_number, 1);
  EXPECT_EQ(b.section_number, 2);
  EXPECT_EQ(set.get_section_by_index(3)->section_number, 3);
  // Two vertices: profile (0, z0), (d, z1); plan points at the ends, the bed point between.
  expect_points(points_of(a), {{0, 5, 0}, {5, 1, 0}});
  EXPECT_EQ(a.start_point->x, 0.0);
  EXPECT_EQ(a.end_point->y, 4.0);
  EXPECT_EQ(a.end_point->nb_coords, 2);
  EXPECT_EQ(a.bed_point->x, 1.5);
  EXPECT_EQ(a.bed_point->y, 2.0);
  EXPECT_EQ(a.trace.first_segment->vertex, a.start_point.get());
  expect_points(points_of(b), {{0, 4, 0}, {3, 2, 0}, {8, 0, 0}, {12, 3, 0}});

  // In plan the bent section lies on its chord (length sqrt(116)) at its profile distances,
  // and ends on its end point.
  VECTOR trace;
  b.build_section_trace_3d(trace);
  const double l = std::sqrt(116.0);
  const double ux = 4 / l, uy = 10 / l;
  expect_points(points_of(trace),
                {{10, 0, 4}, {10 + 3 * ux, 3 * uy, 2}, {10 + 8 * ux, 8 * uy, 0}, {14, 10, 3}});
  EXPECT_EQ(trace.first_segment->vertex->nb_coords, 3);
}

TEST(SectionTraces, NothingToDoLeavesTheSet) {
  CROSS_SECTIONS set;
  ZONE source;
  source.vectors.add_vector_to_list(polyline({{0, 0, 5}, {3, 4, 1}}));
  set.build_sections_from_vectors(&source);
  ConsoleCapture console;
  set.build_sections_from_vectors();
  set.build_sections_from_vectors(nullptr, "no such file.vecz");
  EXPECT_EQ(console.text(), " Nothing to do ! - Retry !\n Nothing to do ! - Retry !\n");
  EXPECT_EQ(set.nb_sections, 1);
  EXPECT_NE(set.get_section_by_index(1), nullptr);
}

TEST(SectionTraces, BankCrossingsAndTheirDefaults) {
  CROSS_SECTIONS set;
  ZONE source;
  // Traces across y from y = 0 to y = 20.
  source.vectors.add_vector_to_list(polyline({{5, 0, 3}, {5, 20, 3}}));
  source.vectors.add_vector_to_list(polyline({{50, 0, 3}, {50, 20, 3}}));
  set.build_sections_from_vectors(&source);
  // The left bank crosses the first trace twice (at y = 6, then y = 2), the right one at 15;
  // the second trace is beyond both.
  std::unique_ptr<VECTOR> left(polyline({{0, 6, 0}, {10, 6, 0}, {10, 2, 0}, {0, 2, 0}}));
  std::unique_ptr<VECTOR> right(polyline({{0, 15, 0}, {20, 15, 0}}));
  set.locate_banks_on_sections(*left, *right);
  CROSS_SECTION& a = *set.get_section_by_index(1);
  CROSS_SECTION& b = *set.get_section_by_index(2);
  ASSERT_NE(a.left_bank_crossing, nullptr);
  EXPECT_EQ(a.left_bank_crossing->y, 6.0);
  EXPECT_EQ(a.left_bank.x, 6.0);
  EXPECT_EQ(a.right_bank.x, 15.0);
  EXPECT_EQ(left->nb_vertices, 6);
  EXPECT_EQ(right->nb_vertices, 3);
  EXPECT_EQ(left->first_segment->next->vertex, a.left_bank_crossing);
  EXPECT_EQ(b.left_bank_crossing, nullptr);
  EXPECT_EQ(b.right_bank_crossing, nullptr);
  EXPECT_EQ(b.left_bank.x, 0.0);
  EXPECT_EQ(b.right_bank.x, 20.0);

  // Cut to the banks: the first section then runs from y = 6 to y = 15.
  set.locate_banks_on_sections(*left, *right, true);
  expect_points(points_of(a), {{6, 3, 0}, {15, 3, 0}});
  EXPECT_EQ(a.start_point->y, 6.0);
  EXPECT_EQ(a.end_point->y, 15.0);
  EXPECT_EQ(a.left_bank.x, no_bank_value);
}

TEST(SectionTraces, BankDistancesAreTheHorizontalDistancesOfTheProfile) {
  // Traces whose length sqrt(dx^2 + dy^2) is not the correctly rounded hypotenuse: a missed
  // right bank must sit exactly on the profile's end, which is measured that way.
  struct CASE {
    double x1, y1;
  };
  const CASE cases[] = {{0.1, 0.4}, {0.1, 0.1}, {0.1, 1.5}, {5.7, 0.1}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::to_string(c.x1) + " " + std::to_string(c.y1));
    CROSS_SECTIONS set;
    ZONE source;
    source.vectors.add_vector_to_list(polyline({{0, 0, 2}, {c.x1, c.y1, 1}}));
    set.build_sections_from_vectors(&source);
    // The left bank crosses the trace near its start, the right bank is far away.
    std::unique_ptr<VECTOR> left(polyline({{-1, 0.3 * c.y1 + 1e-3, 0}, {9, 0.3 * c.y1, 0}}));
    std::unique_ptr<VECTOR> right(polyline({{100, 100, 0}, {101, 100, 0}}));
    set.locate_banks_on_sections(*left, *right);
    CROSS_SECTION& s = *set.get_section_by_index(1);
    const double length = std::sqrt(c.x1 * c.x1 + c.y1 * c.y1);
    EXPECT_EQ(s.first_segment->next->vertex->x, length);
    EXPECT_EQ(s.right_bank.x, length);
    ASSERT_NE(s.left_bank_crossing, nullptr);
    const VERTEX& k = *s.left_bank_crossing;
    EXPECT_EQ(s.left_bank.x, std::sqrt(k.x * k.x + k.y * k.y));
  }
}

TEST(SectionTraces, WritesTheSectionsAsPolylinesAndRefusesATraceOfNoLength) {
  CROSS_SECTIONS set;
  ZONE source;
  source.vectors.add_vector_to_list(polyline({{0, 0, 5}, {3, 4, 1}}));
  source.vectors.add_vector_to_list(polyline({{10, 0, 2}, {10, 5, 1}, {10, 8, 4}}));
  set.build_sections_from_vectors(&source);
  set.write_sections_3d("sections.vecz");
  ZONES back;
  back.read_zones_file("sections.vecz");
  ASSERT_EQ(back.zones.count, 1);
  ASSERT_EQ(back.zones.zone(1).vectors.count, 2);
  expect_points(points_of(back.zones.zone(1).vectors.vector(2)),
                {{10, 0, 2}, {10, 5, 1}, {10, 8, 4}});

  CROSS_SECTION s;
  s.add_point_to_vector(0, 1);
  s.add_point_to_vector(1, 1);
  s.set_trace_points(3, 3, 3, 3);
  VECTOR out;
  EXPECT_THROW(s.build_section_trace_3d(out), ProcessStop);
}

}  // namespace
}  // namespace nolt
