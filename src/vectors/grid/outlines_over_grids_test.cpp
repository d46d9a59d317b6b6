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

// Consecutive crossings of one centre line made by different edges are no run along it: the
// outline leaves the line between them. A ring crossing x = 5 three times in a row (the middle
// one the grid node (5, 5)) and touching it at (5, 7.5) keeps all four crossings, drawn either
// way round and mirrored.
TEST(CentreLineRuns, CrossingsOfOneLineByDifferentEdgesStayApart) {
  HEADER_NOLT_ARRAY g;
  g.nbx = 10;
  g.nby = 10;
  g.dx = 1.0;
  g.dy = 1.0;
  g.origx = 0.5;  // the centre lines are x = 1..10 and y = 1..10
  g.origy = 0.5;
  const std::vector<std::pair<double, double>> ring = {
      {6.5, 5.0}, {7.0, 3.0}, {6.0, 5.0}, {4.5, 4.5}, {5.5, 5.5},
      {2.5, 5.0}, {4.5, 6.5}, {5.0, 7.5}, {7.0, 8.0}, {7.0, 7.0}};
  struct DRAWING {
    const char* name;
    bool mirrored;  // x -> 10 - x keeps x = 5 and the centre lines
    bool reversed;
  };
  for (const DRAWING& d :
       {DRAWING{"as drawn", false, false}, DRAWING{"reversed", false, true},
        DRAWING{"mirrored", true, false}, DRAWING{"mirrored and reversed", true, true}}) {
    VECTOR polygon;
    for (size_t k = 0; k < ring.size(); ++k) {
      const auto& [x, y] = ring[d.reversed ? ring.size() - 1 - k : k];
      polygon.add_point_to_vector(d.mirrored ? 10.0 - x : x, y);
    }
    polygon.close_vector();
    std::vector<VECTOR> rows, columns;
    auto outline = polygon.intersect_vectors(g, rows, columns, true, true);
    ASSERT_NE(outline, nullptr) << d.name;
    EXPECT_TRUE(test::chain_is_sound(*outline)) << d.name;
    std::vector<double> on_five;
    for (const SEGMENT_PTR* r : test::records_of(columns[4])) on_five.push_back(r->vertex->y);
    ASSERT_EQ(on_five.size(), 4u) << d.name;
    EXPECT_NEAR(on_five[0], 4.0 + 2.0 / 3.0, 1e-12) << d.name;
    EXPECT_EQ(on_five[1], 5.0) << d.name;
    EXPECT_NEAR(on_five[2], 5.0 + 5.0 / 12.0, 1e-12) << d.name;
    EXPECT_EQ(on_five[3], 7.5) << d.name;
    // Every entry designates a point of the outline that designates it back.
    for (const SEGMENT_PTR* r : test::records_of(columns[4])) {
      ASSERT_NE(r->partner, nullptr) << d.name;
      EXPECT_EQ(r->partner->partner, r) << d.name;
      EXPECT_EQ(r->partner->vertex, r->vertex) << d.name;
    }
  }

  // Two collinear edges along x = 5 (their shared vertex off the row lines) stay one run: only
  // its two ends are left on the line.
  VECTOR along;
  for (const auto& [x, y] : std::vector<std::pair<double, double>>{
           {5.0, 2.3}, {5.0, 5.2}, {5.0, 7.7}, {8.2, 7.7}, {8.2, 2.3}}) {
    along.add_point_to_vector(x, y);
  }
  along.close_vector();
  std::vector<VECTOR> rows, columns;
  auto outline = along.intersect_vectors(g, rows, columns, true, true);
  EXPECT_TRUE(test::chain_is_sound(*outline));
  std::vector<double> on_five;
  for (const SEGMENT_PTR* r : test::records_of(columns[4])) on_five.push_back(r->vertex->y);
  EXPECT_EQ(on_five, (std::vector<double>{2.3, 7.7}));
}

// Crossing lists of a ring (with inclusions behind ring jumps, each ring repeating its first
// point) on the grid of centre lines x = 1..10 and y = 1..10: rows' x, then columns' y.
using Lines = std::vector<std::vector<double>>;
using Ring = std::vector<std::pair<double, double>>;

HEADER_NOLT_ARRAY centre_lines_one_to_ten() {
  HEADER_NOLT_ARRAY g;
  g.nbx = 10;
  g.nby = 10;
  g.dx = 1.0;
  g.dy = 1.0;
  g.origx = 0.5;
  g.origy = 0.5;
  return g;
}

Lines crossing_lists(const std::vector<Ring>& rings) {
  VECTOR polygon;
  for (const Ring& r : rings) {
    for (const auto& [x, y] : r) polygon.add_point_to_vector(x, y);
    if (rings.size() > 1) {
      polygon.add_point_to_vector(r.front().first, r.front().second);
      polygon.last_segment->edge_valid = false;
    }
  }
  polygon.close_vector();
  std::vector<VECTOR> rows, columns;
  auto outline = polygon.intersect_vectors(centre_lines_one_to_ten(), rows, columns, true, true);
  EXPECT_TRUE(test::chain_is_sound(*outline));
  Lines lines;
  for (const VECTOR& v : rows) lines.push_back(test::xs_of(v));
  for (const VECTOR& v : columns) {
    lines.emplace_back();
    for (const SEGMENT_PTR* r : test::records_of(v)) lines.back().push_back(r->vertex->y);
  }
  return lines;
}

// The ring from its k-th vertex, reversed on request.
Ring drawn(const Ring& ring, size_t k, bool reversed) {
  Ring out;
  for (size_t n = 0; n < ring.size(); ++n) {
    const size_t at = (k + n) % ring.size();
    out.push_back(ring[reversed ? (ring.size() - at) % ring.size() : at]);
  }
  return out;
}

// An outline going along a centre line and straight back (a spike) passes the line as the
// polygon without it would: at a vertex where the polygon only touches the line its point is
// held twice (or not at all), where it crosses the line once, whichever way round and from
// whichever vertex the ring is drawn. The crossings into, along and out of the spike hold its
// foot once too often; before, the clean-up made that good only where it merged the spike with
// a crossing of the line by an earlier edge, by chance: else the line held an odd count and
// lost a stretch (x = 2 held 7.67 alone in the first case).
TEST(CentreLineRuns, AStretchOutAndStraightBackCountsAsThePolygonPassingIt) {
  struct CASE {
    const char* what;
    Ring ring;
    bool on_row;   // the line of the spike: a row (y) line, else a column (x) line
    int32_t line;  // its number
    std::vector<double> want;
  };
  const CASE cases[] = {
      {"crossing x = 2 at (2, 4.5), a spike up to (2, 5.5)",
       {{2, 4.5}, {2, 5.5}, {2, 4.5}, {6, 1}, {5, 7}, {4.5, 8.5}, {1.5, 7.5}, {1.5, 7}},
       false,
       2,
       {4.5, 7.0 + 2.0 / 3.0}},
      {"touching x = 6 at (6, 4), a spike up to (6, 7)",
       {{1, 3}, {9, 1.5}, {5.5, 3.5}, {6, 4}, {6, 7}, {6, 4}, {1, 6.5}},
       false,
       6,
       {2.0625, 3.0 + 3.0 / 14.0, 4, 4}},
      {"crossing y = 2 at (5, 2), a spike back to (2.5, 2)",
       {{4.5, 1.5},
        {5, 2},
        {2.5, 2},
        {5, 2},
        {6, 2.5},
        {7.5, 1},
        {9, 2.5},
        {6.5, 8},
        {5, 8},
        {3, 4}},
       true,
       2,
       {4.2, 5, 6.5, 8.5}},
      {"crossing y = 2 along (6, 2)-(7, 2) with a spike back to (5.5, 2) at its start",
       {{5.5, 1.5}, {6, 2}, {5.5, 2}, {6, 2}, {7, 2}, {2, 8}},
       true,
       2,
       {5.0 + 3.0 / 13.0, 7}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t at = (c.on_row ? 0 : 10) + static_cast<size_t>(c.line - 1);
    for (bool reversed : {false, true}) {
      for (size_t k = 0; k < c.ring.size(); ++k) {
        SCOPED_TRACE(::testing::Message() << "from vertex " << k << (reversed ? ", reversed" : ""));
        const Lines lines = crossing_lists({drawn(c.ring, k, reversed)});
        for (const std::vector<double>& l : lines) EXPECT_EQ(l.size() % 2, 0u);
        ASSERT_EQ(lines[at].size(), c.want.size());
        for (size_t n = 0; n < c.want.size(); ++n) EXPECT_NEAR(lines[at][n], c.want[n], 1e-12);
      }
    }
  }
}

// A ring whose first point is a grid node where it touches both lines through it: the last
// edge's crossings of both lines there go into the first point's record, and every entry that
// designated them follows. Before, one entry was left designating the record taken out, and the
// clean-up of a run along the same row dropped it: the row held 2, 6.3, 8.4 instead of
// 2, 2, 6.3, 8.4, from that first vertex only.
TEST(CentreLineRuns, AFirstPointOnAGridNodeKeepsBothEntriesOfEachLine) {
  const Ring ring = {{2, 2}, {4.5, 3.6}, {6.3, 2}, {8.4, 2}, {8.6, 5}, {2.4, 5.5}};
  for (bool reversed : {false, true}) {
    for (size_t k = 0; k < ring.size(); ++k) {
      SCOPED_TRACE(::testing::Message() << "from vertex " << k << (reversed ? ", reversed" : ""));
      const Lines lines = crossing_lists({drawn(ring, k, reversed)});
      EXPECT_EQ(lines[1], (std::vector<double>{2, 2, 6.3, 8.4}));
      EXPECT_EQ(lines[11], (std::vector<double>{2, 2}));
    }
  }
}

// With an inclusion the rings' first points are held twice in the outline, the inclusion's
// crossings between them: a spike along x = 5 from (5, 7.5) up to (5, 9.5), where the polygon
// crosses x = 5, drawn from its tip, is the same stretch as drawn from anywhere else, and
// bounds nothing. Before, the clean-up merged the inclusion's last crossing of x = 5 with the
// outer ring's first one, or lost the foot's crossing, by where the drawing started.
TEST(CentreLineRuns, AStretchRoundTheFirstPointOfARingWithAnInclusion) {
  const Ring outer = {{5, 9.5}, {5, 7.5},   {3.5, 7}, {3, 7.5}, {3.5, 5.5},
                      {2, 3.5}, {6.5, 1.5}, {8, 1},   {8.5, 7}, {5, 7.5}};
  const Ring inner = {{4, 3.5}, {4, 6.5}, {6, 6.5}, {6, 3.5}};
  for (size_t k = 0; k < outer.size(); ++k) {
    SCOPED_TRACE(::testing::Message() << "from vertex " << k);
    const Lines lines = crossing_lists({drawn(outer, k, false), inner});
    for (const std::vector<double>& l : lines) EXPECT_EQ(l.size() % 2, 0u);
    ASSERT_EQ(lines[14].size(), 4u);
    EXPECT_NEAR(lines[14][0], 1.5 + 2.0 / 3.0, 1e-12);
    EXPECT_EQ(lines[14][1], 3.5);
    EXPECT_EQ(lines[14][2], 6.5);
    EXPECT_EQ(lines[14][3], 7.5);
  }
}

}  // namespace
}  // namespace nolt
