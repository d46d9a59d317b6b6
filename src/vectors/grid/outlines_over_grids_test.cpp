// Crossing outlines over grids: doubled crossings removed with their outline points, and the
// corners of a cell appended to a polygon between its exit and entry points.

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "vectors/grid/vectors_on_grids.hpp"
#include "vectors/model/vector_test_support.hpp"

namespace nolt {
namespace {

using test::make_vector;

// A crossing held by the outline and by a list, the two records linked to each other.
void add_crossing(VECTOR& outline, VECTOR& list, double x, double y) {
  VERTEX* v = new VERTEX();
  v->set_vertex(x, y);
  v->owned_by_records = true;
  outline.add_vertex_to_vector(*v);
  list.add_vertex_to_vector(*v);
  outline.current_segment->partner = list.current_segment;
  list.current_segment->partner = outline.current_segment;
}

std::vector<std::pair<double, double>> points_of(const VECTOR& v) {
  std::vector<std::pair<double, double>> out;
  for (const SEGMENT_PTR* r : test::records_of(v)) out.emplace_back(r->vertex->x, r->vertex->y);
  return out;
}

HEADER_NOLT_ARRAY unit_grid() {
  HEADER_NOLT_ARRAY g;
  g.nbx = 4;
  g.nby = 4;
  g.dx = 1.0;
  g.dy = 1.0;
  return g;
}

TEST(DoubleCrossings, DoubledPointsOffTheOtherLinesGoWithTheirOutlinePoints) {
  const HEADER_NOLT_ARRAY g = unit_grid();
  struct Case {
    const char* what;
    bool in_columns;  // the doubled point lies on a column centre line (else a row one)
    double x, y;
    bool removed;
  };
  const Case cases[] = {
      {"column line between row lines", true, 1.5, 1.0, true},
      {"row line between column lines", false, 2.0, 2.5, true},
      {"a grid node stays", true, 1.5, 2.5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<VECTOR> rows(4), columns(4);
    VECTOR outline;
    // Two crossings elsewhere on row 1, then the doubled point.
    add_crossing(outline, rows[0], 0.2, 0.5);
    add_crossing(outline, rows[0], 3.7, 0.5);
    VECTOR& list = c.in_columns ? columns[1] : rows[2];
    add_crossing(outline, list, c.x, c.y);
    add_crossing(outline, list, c.x, c.y);
    outline.close_vector();
    outline.remove_double_crossings(g, rows, columns);
    EXPECT_TRUE(test::chain_is_sound(outline));
    EXPECT_TRUE(test::chain_is_sound(list));
    if (c.removed) {
      EXPECT_EQ(list.nb_vertices, 0);
      EXPECT_EQ(points_of(outline),
                (std::vector<std::pair<double, double>>{{0.2, 0.5}, {3.7, 0.5}}));
    } else {
      EXPECT_EQ(list.nb_vertices, 2);
      EXPECT_EQ(outline.nb_vertices, 4);
    }
    EXPECT_EQ(rows[0].nb_vertices, 2);
  }
}

TEST(DoubleCrossings, BothEntriesOfOneOutlinePointRemoveItOnce) {
  const HEADER_NOLT_ARRAY g = unit_grid();
  std::vector<VECTOR> rows(4), columns(4);
  VECTOR outline;
  add_crossing(outline, rows[0], 0.2, 0.5);
  add_crossing(outline, columns[1], 1.5, 1.0);
  add_crossing(outline, rows[0], 3.7, 0.5);
  outline.close_vector();
  // A second entry at the same point designating the same outline record.
  SEGMENT_PTR* shared = outline.first_segment->next;
  columns[1].add_vertex_to_vector(*shared->vertex);
  columns[1].current_segment->partner = shared;
  outline.remove_double_crossings(g, rows, columns);
  EXPECT_EQ(columns[1].nb_vertices, 0);
  EXPECT_EQ(points_of(outline), (std::vector<std::pair<double, double>>{{0.2, 0.5}, {3.7, 0.5}}));
}

TEST(DoubleCrossings, APointDoubledTwiceOverGoesWithBothOutlinePoints) {
  // A spike drawn out along a line and back: two outline points P and Q at one place, whose
  // four entries designate P, Q, Q, P. Both points go once and the list empties.
  const HEADER_NOLT_ARRAY g = unit_grid();
  std::vector<VECTOR> rows(4), columns(4);
  VECTOR outline;
  add_crossing(outline, rows[0], 0.2, 0.5);
  std::vector<SEGMENT_PTR*> doubled;
  for (int k = 0; k < 2; ++k) {
    VERTEX* v = new VERTEX();
    v->set_vertex(1.5, 1.0);
    v->owned_by_records = true;
    outline.add_vertex_to_vector(*v);
    doubled.push_back(outline.current_segment);
  }
  add_crossing(outline, rows[0], 3.7, 0.5);
  outline.close_vector();
  for (SEGMENT_PTR* p : {doubled[0], doubled[1], doubled[1], doubled[0]}) {
    columns[1].add_vertex_to_vector(*p->vertex);
    columns[1].current_segment->partner = p;
    p->partner = columns[1].current_segment;
  }
  outline.remove_double_crossings(g, rows, columns);
  EXPECT_EQ(columns[1].nb_vertices, 0);
  ASSERT_TRUE(test::chain_is_sound(outline));
  EXPECT_EQ(points_of(outline), (std::vector<std::pair<double, double>>{{0.2, 0.5}, {3.7, 0.5}}));
  EXPECT_EQ(rows[0].nb_vertices, 2);
}

TEST(CentreLineEdges, AnEdgeBetweenTwoCentresGoesWithItsEntries) {
  const HEADER_NOLT_ARRAY g = unit_grid();
  struct Case {
    double x1, x2;
    bool removed;
  };
  // Column centres lie at 0.5, 1.5, ...
  const Case cases[] = {{0.6, 1.4, true}, {0.4, 0.6, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x1);
    std::vector<VECTOR> rows(4), columns(4);
    VECTOR outline;
    add_crossing(outline, rows[1], c.x1, 1.5);
    add_crossing(outline, rows[1], c.x2, 1.5);
    add_crossing(outline, columns[2], 2.5, 1.8);
    add_crossing(outline, columns[0], 0.5, 1.8);
    outline.close_vector();
    outline.remove_edges_on_centre_lines(g, rows, columns);
    EXPECT_TRUE(test::chain_is_sound(outline));
    if (c.removed) {
      EXPECT_EQ(rows[1].nb_vertices, 0);
      EXPECT_EQ(points_of(outline),
                (std::vector<std::pair<double, double>>{{2.5, 1.8}, {0.5, 1.8}}));
    } else {
      EXPECT_EQ(rows[1].nb_vertices, 2);
      EXPECT_EQ(outline.nb_vertices, 4);
    }
    EXPECT_EQ(columns[2].nb_vertices, 1);
  }
}

TEST(CentreLineRuns, ARunAlongARowLineKeepsItsEndsOnly) {
  const HEADER_NOLT_ARRAY g = unit_grid();
  std::vector<VECTOR> rows(4), columns(4);
  VECTOR outline;
  // Four points along row 2's line, the third alone holding an entry (position 1 of the list).
  outline.add_point_to_vector(0.2, 1.5);
  outline.add_point_to_vector(0.7, 1.5);
  add_crossing(outline, rows[1], 1.2, 1.5);
  outline.add_point_to_vector(1.7, 1.5);
  add_crossing(outline, columns[1], 1.5, 2.2);
  add_crossing(outline, columns[0], 0.5, 2.2);
  outline.close_vector();
  SEGMENT_PTR* left_end = outline.first_segment;
  outline.merge_runs_on_centre_lines(g, rows, columns);
  EXPECT_TRUE(test::chain_is_sound(outline));
  EXPECT_TRUE(test::chain_is_sound(rows[1]));
  // The entry moved onto the run's left end, and its own outline point went.
  ASSERT_EQ(rows[1].nb_vertices, 1);
  EXPECT_EQ(rows[1].first_segment->vertex, left_end->vertex);
  EXPECT_EQ(rows[1].first_segment->partner, left_end);
  EXPECT_EQ(points_of(outline), (std::vector<std::pair<double, double>>{
                                    {0.2, 1.5}, {0.7, 1.5}, {1.7, 1.5}, {1.5, 2.2}, {0.5, 2.2}}));

  // The only entry of a run on one end moves to the other end, which keeps its place: the end
  // it leaves goes, the inner point stays in the outline and the walk goes on.
  struct END_CASE {
    const char* name;
    std::vector<std::pair<double, double>> run;  // along row 2's line, the entry on `entry`
    int entry;                                   // 0: the first point, 2: the last
    std::vector<std::pair<double, double>> kept;
    int moved_to;  // the run's point the entry ends on
  };
  const std::vector<END_CASE> end_cases = {
      {"drawn leftwards, entry on A", {{1.7, 1.5}, {1.2, 1.5}, {0.7, 1.5}}, 0,
       {{1.2, 1.5}, {0.7, 1.5}, {0.5, 2.2}, {1.5, 2.2}}, 2},
      {"drawn rightwards, entry on W", {{0.7, 1.5}, {1.2, 1.5}, {1.7, 1.5}}, 2,
       {{0.7, 1.5}, {1.2, 1.5}, {0.5, 2.2}, {1.5, 2.2}}, 0},
  };
  for (const END_CASE& c : end_cases) {
    VECTOR outline3;
    std::vector<VECTOR> rows3(4), columns3(4);
    std::vector<SEGMENT_PTR*> run;
    for (int k = 0; k < 3; ++k) {
      const auto& [x, y] = c.run[size_t(k)];
      if (k == c.entry) {
        add_crossing(outline3, rows3[1], x, y);
      } else {
        outline3.add_point_to_vector(x, y);
      }
      run.push_back(outline3.current_segment);
    }
    add_crossing(outline3, columns3[0], 0.5, 2.2);
    add_crossing(outline3, columns3[1], 1.5, 2.2);
    outline3.close_vector();
    outline3.merge_runs_on_centre_lines(g, rows3, columns3);
    EXPECT_TRUE(test::chain_is_sound(outline3)) << c.name;
    EXPECT_TRUE(test::chain_is_sound(rows3[1])) << c.name;
    EXPECT_EQ(points_of(outline3), c.kept) << c.name;
    ASSERT_EQ(rows3[1].nb_vertices, 1) << c.name;
    EXPECT_EQ(rows3[1].first_segment->vertex, run[size_t(c.moved_to)]->vertex) << c.name;
    EXPECT_EQ(rows3[1].first_segment->partner, run[size_t(c.moved_to)]) << c.name;
  }

  // Two points are left as they are.
  VECTOR two;
  std::vector<VECTOR> rows2(4), columns2(4);
  add_crossing(two, rows2[1], 0.2, 1.5);
  add_crossing(two, rows2[1], 0.7, 1.5);
  two.close_vector();
  two.merge_runs_on_centre_lines(g, rows2, columns2);
  EXPECT_EQ(two.nb_vertices, 2);
  EXPECT_EQ(rows2[1].nb_vertices, 2);
}

TEST(CentreLineRuns, BothEntriesOfAnInnerPointLeaveTheList) {
  // A run along row 2's line whose inner point touches the line twice (two entries designating
  // one outline point, as the cut gives them): both entries go with the point, leaving the
  // list one pair of crossings.
  const HEADER_NOLT_ARRAY g = unit_grid();
  for (bool rightwards : {true, false}) {
    SCOPED_TRACE(rightwards);
    std::vector<VECTOR> rows(4), columns(4);
    VECTOR outline;
    std::vector<SEGMENT_PTR*> run;
    for (double x : rightwards ? std::vector<double>{0.2, 0.7, 1.2}
                               : std::vector<double>{1.2, 0.7, 0.2}) {
      VERTEX* v = new VERTEX();
      v->set_vertex(x, 1.5);
      v->owned_by_records = true;
      outline.add_vertex_to_vector(*v);
      run.push_back(outline.current_segment);
    }
    // The list sorted by x, the inner point entered twice.
    SEGMENT_PTR* left = rightwards ? run[0] : run[2];
    SEGMENT_PTR* right = rightwards ? run[2] : run[0];
    for (SEGMENT_PTR* r : {left, run[1], run[1], right}) {
      rows[1].add_vertex_to_vector(*r->vertex);
      rows[1].current_segment->partner = r;
      r->partner = rows[1].current_segment;
    }
    add_crossing(outline, columns[0], 0.5, 2.2);
    outline.close_vector();
    outline.merge_runs_on_centre_lines(g, rows, columns);
    EXPECT_TRUE(test::chain_is_sound(outline));
    EXPECT_TRUE(test::chain_is_sound(rows[1]));
    EXPECT_EQ(points_of(rows[1]), (std::vector<std::pair<double, double>>{{0.2, 1.5}, {1.2, 1.5}}));
    for (const SEGMENT_PTR* r : test::records_of(rows[1])) {
      ASSERT_NE(r->partner, nullptr);
      EXPECT_EQ(r->partner->vertex, r->vertex);
    }
    const double x1 = rightwards ? 0.2 : 1.2, x3 = rightwards ? 1.2 : 0.2;
    EXPECT_EQ(points_of(outline),
              (std::vector<std::pair<double, double>>{{x1, 1.5}, {x3, 1.5}, {0.5, 2.2}}));
  }
}

TEST(CellFill, CornersBetweenExitAndEntryInThePolygonsSense) {
  // The cell [0, 2] x [0, 1]: corners lower left, upper left, upper right, lower right.
  struct Case {
    const char* what;
    double orientation;
    std::array<double, 2> exit, entry;
    std::vector<std::pair<double, double>> appended;
  };
  const Case cases[] = {
      {"top to left", 1.0, {1.0, 1.0}, {0.0, 0.5}, {{0, 1}}},
      {"bottom to top", 1.0, {1.0, 0.0}, {0.5, 1.0}, {{2, 0}, {2, 1}}},
      {"same side", 1.0, {1.0, 0.0}, {0.5, 0.0}, {}},
      {"exit at the lower-left corner is on the bottom", 1.0, {0.0, 0.0}, {2.0, 0.5}, {{2, 0}}},
      {"clockwise, left to right", -1.0, {0.0, 0.5}, {2.0, 0.5}, {{0, 1}, {2, 1}}},
      {"clockwise, bottom to left", 0.0, {1.0, 0.0}, {0.0, 0.5}, {{0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<VECTOR> cell(make_vector({{0, 0}, {0, 1}, {2, 1}, {2, 0}}, true));
    VECTOR polygon;
    polygon.fill_array_from_vector(c.entry, c.exit, *cell, c.orientation);
    EXPECT_EQ(points_of(polygon), c.appended);
    // The corners are shared, not copied.
    if (!c.appended.empty()) {
      EXPECT_EQ(polygon.first_segment->vertex->use_count, 2);
    }
  }
  // Only one of the points on the border.
  std::unique_ptr<VECTOR> cell(make_vector({{0, 0}, {0, 1}, {2, 1}, {2, 0}}, true));
  VECTOR polygon;
  ConsoleCapture console;
  polygon.fill_array_from_vector({1.0, 0.5}, {1.0, 0.0}, *cell, 1.0);
  EXPECT_EQ(console.text(), " problem dans fill_array_from_vector\n");
  EXPECT_EQ(polygon.nb_vertices, 0);
  console.clear();
  polygon.fill_array_from_vector({1.0, 0.5}, {1.2, 0.5}, *cell, 1.0);
  EXPECT_EQ(console.text(), "");
}

}  // namespace
}  // namespace nolt
