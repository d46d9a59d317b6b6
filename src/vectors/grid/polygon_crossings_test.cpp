// Polygons cut by the centre lines of a grid, and the cells whose centres they hold.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/containers/sets.hpp"
#include "core/grid/grid_header_test_support.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "vectors/grid/vectors_on_grids.hpp"
#include "vectors/model/vector_test_support.hpp"

namespace nolt {
namespace {

using test::records_of;

using Points = std::vector<std::pair<double, double>>;

std::unique_ptr<VECTOR> polygon(const Points& points, bool closed = true) {
  auto v = std::make_unique<VECTOR>();
  for (const auto& [x, y] : points) v->add_point_to_vector(x, y);
  if (closed) v->close_vector();
  return v;
}

HEADER_NOLT_ARRAY grid(int32_t nbx, int32_t nby) { return test::grid_header(nbx, nby, 1, 1, 0, 0); }

Points points_of(const VECTOR& v) {
  Points out;
  for (const SEGMENT_PTR* r : records_of(v)) out.emplace_back(r->vertex->x, r->vertex->y);
  return out;
}

struct Cut {
  std::vector<VECTOR> rows, columns;
  std::unique_ptr<VECTOR> outline;
};

Cut cut(const VECTOR& p, const HEADER_NOLT_ARRAY& g, bool clamp = true, bool clean = false) {
  Cut c;
  c.outline = p.intersect_vectors(g, c.rows, c.columns, clamp, clean);
  return c;
}

// Every crossing is one vertex held by an outline record and a list record linked both ways.
void expect_partners(const Cut& c) {
  int32_t listed = 0;
  for (const auto* lists : {&c.rows, &c.columns}) {
    for (const VECTOR& list : *lists) {
      for (const SEGMENT_PTR* r : records_of(list)) {
        ++listed;
        ASSERT_NE(r->partner, nullptr);
        EXPECT_EQ(r->partner->vertex, r->vertex);
      }
    }
  }
  for (const SEGMENT_PTR* r : records_of(*c.outline)) {
    ASSERT_NE(r->partner, nullptr);
    EXPECT_EQ(r->partner->partner, r);
  }
  EXPECT_EQ(listed, c.outline->nb_vertices);
}

TEST(PolygonCrossings, SquareOffTheLinesCrossesEachSpannedLineTwiceInPolygonOrder) {
  // Counter-clockwise square over columns 2..3 and rows 2..4 of a 5 x 5 grid.
  auto p = polygon({{1.2, 1.3}, {3.3, 1.3}, {3.3, 4.4}, {1.2, 4.4}});
  const Cut c = cut(*p, grid(5, 5));
  for (int32_t j = 1; j <= 5; ++j) {
    SCOPED_TRACE(j);
    const Points row = points_of(c.rows[j - 1]);
    if (j >= 2 && j <= 4) {
      EXPECT_EQ(row, (Points{{1.2, j - 0.5}, {3.3, j - 0.5}}));  // sorted by x
    } else {
      EXPECT_TRUE(row.empty());
    }
  }
  for (int32_t i = 1; i <= 5; ++i) {
    const Points column = points_of(c.columns[i - 1]);
    if (i == 2 || i == 3) {
      EXPECT_EQ(column, (Points{{i - 0.5, 1.3}, {i - 0.5, 4.4}}));  // sorted by y
    } else {
      EXPECT_TRUE(column.empty());
    }
  }
  // Along the polygon from (1.2, 1.3): bottom edge, right edge up, top edge back, left down.
  const Points expected{{1.5, 1.3}, {2.5, 1.3}, {3.3, 1.5}, {3.3, 2.5}, {3.3, 3.5},
                        {2.5, 4.4}, {1.5, 4.4}, {1.2, 3.5}, {1.2, 2.5}, {1.2, 1.5}};
  EXPECT_EQ(points_of(*c.outline), expected);
  EXPECT_TRUE(c.outline->closed);
  EXPECT_TRUE(test::chain_is_sound(*c.outline));
  expect_partners(c);
  // The polygon is only read: its rotation, unknown, stays unknown.
  EXPECT_EQ(p->rotation, 0);
  EXPECT_EQ(p->area, -9999.0);
}

TEST(PolygonCrossings, VerticesAndEdgesOnCentreLines) {
  struct Case {
    const char* what;
    Points polygon;
    int32_t row;  // the row list looked at
    Points expected;
  };
  const Case cases[] = {
      // The vertex (1.8, 1.5) lies on row 2's line where the polygon crosses it: once.
      {"crossing at a vertex", {{1.2, 1.0}, {1.8, 1.5}, {1.2, 2.0}}, 2, {{1.2, 1.5}, {1.8, 1.5}}},
      // The apex only touches row 2's line from below: twice, as the end of one edge and the
      // start of the next.
      {"touching at a vertex", {{1.2, 1.1}, {2.8, 1.1}, {2.0, 1.5}}, 2, {{2.0, 1.5}, {2.0, 1.5}}},
      // An edge along row 2's line, the polygon turning the way it rotates at both ends: the
      // edge's start, and its end as the start of the next edge; the edge arriving at the start
      // does not count it again.
      {"edge along the line",
       {{1.2, 1.5}, {2.8, 1.5}, {2.8, 2.2}, {1.2, 2.2}},
       2,
       {{1.2, 1.5}, {2.8, 1.5}}},
      // The same edge with the polygon below the line.
      {"edge along the line, the polygon below it",
       {{1.2, 1.5}, {2.8, 1.5}, {2.0, 1.2}, {2.8, 0.8}, {1.2, 0.8}},
       2,
       {{1.2, 1.5}, {2.8, 1.5}}},
  };
  for (const Case& k : cases) {
    // The same outline given the other way round crosses the lines at the same points.
    for (const bool reversed : {false, true}) {
      SCOPED_TRACE(std::string(k.what) + (reversed ? ", reversed" : ""));
      Points points = k.polygon;
      if (reversed) std::reverse(points.begin(), points.end());
      auto p = polygon(points);
      const Cut c = cut(*p, grid(4, 4));
      EXPECT_EQ(points_of(c.rows[k.row - 1]), k.expected);
      for (const auto* lists : {&c.rows, &c.columns}) {
        for (const VECTOR& list : *lists) EXPECT_EQ(list.nb_vertices % 2, 0);
      }
    }
  }
}

TEST(PolygonCrossings, AnEndOnTheLineCountsWhereTheOutlineTurnsBackOrRunsAlong) {
  // The edge (0.2, 0.2) -> (0.5, 0.5) ends on the row line y = 0.5; C follows B.
  struct Case {
    const char* what;
    double cx, cy;
    int8_t sense;
    bool counts;
    double q;
  };
  const Case cases[] = {
      {"touches and turns back", 0.8, 0.2, 1, true, -0.3},
      {"crosses: the next edge counts it", 0.8, 0.8, 1, false, 0.3},
      // Along the line, turning clockwise at B: counted unless the polygon turns that way.
      {"along the line, against the rotation", 0.8, 0.5, -1, true, 0.0},
      {"along the line, with the rotation", 0.8, 0.5, 1, false, 0.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto v = polygon({{0.2, 0.2}, {0.5, 0.5}, {k.cx, k.cy}, {0.9, 0.1}}, false);
    double o = 0.3, q = 7.0;
    EXPECT_EQ(v->first_segment->crossing_at_segment_end(o, *v->first_segment->next->vertex, 0, 1e-8, k.sense, q),
              k.counts);
    EXPECT_NEAR(q, k.q, 1e-12);
  }
  // Without an edge after B, B counts.
  auto two = polygon({{0.2, 0.2}, {0.5, 0.5}}, false);
  double o = 0.3, q = 0.0;
  EXPECT_TRUE(two->first_segment->crossing_at_segment_end(o, *two->first_segment->next->vertex, 0, 1e-8, 1, q));
}

TEST(PolygonCrossings, ClampingSnappingAndDegenerateInputs) {
  // A crossing 5e-9 above row 1's centre line is moved onto it.
  {
    auto p = polygon({{0.7, 0.2}, {0.7 + 2e-8, 0.5 + 5e-9}, {0.3, 0.9}});
    const Cut c = cut(*p, grid(2, 2));
    const Points column = points_of(c.columns[0]);
    ASSERT_EQ(column.size(), 2u);
    EXPECT_EQ(points_of(c.rows[0]).size(), 2u);
    for (const auto& [x, y] : points_of(c.rows[0])) EXPECT_EQ(y, 0.5);
  }
  // A square reaching beyond the grid's left side: clamped onto x = 0, or dropped.
  {
    auto p = polygon({{-3.0, 0.2}, {1.3, 0.2}, {1.3, 1.8}, {-3.0, 1.8}});
    const Cut clamped = cut(*p, grid(2, 2));
    EXPECT_EQ(points_of(clamped.rows[0]), (Points{{0.0, 0.5}, {1.3, 0.5}}));
    const Cut dropped = cut(*p, grid(2, 2), false);
    EXPECT_EQ(points_of(dropped.rows[0]), (Points{{1.3, 0.5}}));
  }
  // Empty polygons give empty outlines, closed like the polygon.
  {
    VECTOR closed_empty;
    closed_empty.closed = true;
    const Cut c = cut(closed_empty, grid(2, 2));
    EXPECT_EQ(c.outline->nb_vertices, 0);
    EXPECT_TRUE(c.outline->closed);
    EXPECT_EQ(c.rows.size(), 2u);
  }
  // A closed polygon whose first point is a crossing: closed without a doubled point.
  {
    auto p = polygon({{0.5, 0.2}, {1.2, 0.2}, {1.2, 1.2}, {0.5, 1.2}});
    const Cut c = cut(*p, grid(2, 2));
    const Points outline = points_of(*c.outline);
    EXPECT_TRUE(c.outline->closed);
    EXPECT_TRUE(test::chain_is_sound(*c.outline));
    EXPECT_EQ(std::count(outline.begin(), outline.end(), std::make_pair(0.5, 0.2)), 1);
  }
}

// An outer ring and an inclusion in one chain, behind two ring jumps (records whose step to
// the next one is no edge).
std::unique_ptr<VECTOR> square_with_hole() {
  auto v = std::make_unique<VECTOR>();
  const Points outer{{0.2, 0.2}, {5.8, 0.2}, {5.8, 5.8}, {0.2, 5.8}, {0.2, 0.2}};
  const Points inner{{2.2, 2.2}, {2.2, 3.8}, {3.8, 3.8}, {3.8, 2.2}, {2.2, 2.2}};
  for (const auto& [x, y] : outer) v->add_point_to_vector(x, y);
  v->last_segment->edge_valid = false;
  for (const auto& [x, y] : inner) v->add_point_to_vector(x, y);
  v->last_segment->edge_valid = false;
  v->close_vector();
  return v;
}

TEST(PolygonCrossings, InclusionsBehindRingJumps) {
  auto p = square_with_hole();
  const Cut c = cut(*p, grid(6, 6));
  EXPECT_EQ(points_of(c.rows[2]), (Points{{0.2, 2.5}, {2.2, 2.5}, {3.8, 2.5}, {5.8, 2.5}}));
  EXPECT_EQ(points_of(c.rows[0]), (Points{{0.2, 0.5}, {5.8, 0.5}}));
  // The jumps cut nothing: no crossing lies between the rings' corners.
  for (const VECTOR& row : c.rows) EXPECT_EQ(row.nb_vertices % 2, 0);
  expect_partners(c);

  // Carried into the outline, the two jumps leave two records that end no edge.
  std::vector<VECTOR> rows, columns;
  auto marked = p->intersect_vectors(grid(6, 6), rows, columns, true, false, 1e-8, 1);
  int32_t gaps = 0;
  for (const SEGMENT_PTR* r : records_of(*marked)) gaps += r->edge_valid ? 0 : 1;
  EXPECT_EQ(gaps, 2);
}

TEST(PolygonCrossings, SecondNameAnswersAsItsOperation) {
  auto p = polygon({{0.2, 0.2}, {3.7, 0.4}, {2.9, 3.1}, {0.6, 2.6}});
  struct Case {
    bool clamp, clean;
  } cases[] = {{true, false}, {true, true}, {false, false}};
  for (const auto& c : cases) {
    const Cut want = cut(*p, grid(4, 4), c.clamp, c.clean);
    std::vector<VECTOR> rows, columns;
    auto outline = p->intersect_vectors_wrapper(grid(4, 4), rows, columns, c.clamp, c.clean);
    EXPECT_EQ(points_of(*outline), points_of(*want.outline)) << c.clamp << c.clean;
    ASSERT_EQ(rows.size(), want.rows.size());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(points_of(rows[i]), points_of(want.rows[i]));
  }
}

TEST(CellsInsidePolygon, CentresAndRunsOfARow) {
  const HEADER_NOLT_ARRAY g = grid(5, 3);
  // Outline on the borders of cells 2..4 of row 2 (a centre on the outline counts), and left
  // of the grid on rows 1..3.
  auto p = polygon({{1.0, 1.0}, {4.0, 1.0}, {4.0, 2.0}, {1.0, 2.0}});
  DYNAMIC_LIST_OF_VERTEX points;
  p->get_cell_centres_inside_vector(g, points);
  Points got;
  for (int32_t k = 1; k <= points.count; ++k)
    got.emplace_back(points.vertex(k).x, points.vertex(k).y);
  EXPECT_EQ(got, (Points{{1.5, 1.5}, {2.5, 1.5}, {3.5, 1.5}}));
  release_listed_vertices(points);
  // The same cells under the name the model exchanges use.
  DYNAMIC_LIST_OF_VERTEX selected;
  p->select_cells_inside_vector(g, selected);
  Points same;
  for (int32_t k = 1; k <= selected.count; ++k)
    same.emplace_back(selected.vertex(k).x, selected.vertex(k).y);
  EXPECT_EQ(same, got);
  release_listed_vertices(selected);

  auto left = polygon({{-4.0, 0.2}, {2.2, 0.2}, {2.2, 2.8}, {-4.0, 2.8}});
  DYNAMIC_SET_OF_INTEGERS runs;
  left->get_cell_runs_inside_vector(g, runs);
  ASSERT_EQ(runs.count, 3);
  for (int32_t j = 1; j <= 3; ++j) {
    EXPECT_EQ(runs.members(j).label, j);
    ASSERT_EQ(runs.members(j).count, 2);
    EXPECT_EQ(runs.members(j).values(1), 1);  // column 1 of the grid
    EXPECT_EQ(runs.members(j).values(2), 2);
  }

  // Two crossings between the same two centres: the empty run (k, k - 1) without a mask.
  auto thin = polygon({{1.6, 0.2}, {1.9, 0.2}, {1.9, 0.8}, {1.6, 0.8}});
  thin->get_cell_runs_inside_vector(g, runs);
  ASSERT_EQ(runs.count, 1);
  EXPECT_EQ(runs.members(1).label, 1);
  ASSERT_EQ(runs.members(1).count, 2);
  EXPECT_EQ(runs.members(1).values(1), 2);  // the window is grid column 2 alone
  EXPECT_EQ(runs.members(1).values(2), 1);
}

// The runs of the scan as the crossing lists give them: the polygon cut without the clean-up,
// each row's list trimmed at the grid's sides and taken in pairs of crossings.
using Runs = std::vector<std::array<int32_t, 3>>;

Runs runs_from_the_lists(const VECTOR& p, const HEADER_NOLT_ARRAY& g) {
  std::vector<VECTOR> rows, columns;
  p.intersect_vectors(g, rows, columns, true, false, 1e-8, 0);
  Runs out;
  for (int32_t j = 1; j <= g.nby; ++j) {
    VECTOR& row = rows[static_cast<size_t>(j - 1)];
    row.trim_border_crossings(g.origx, g.nbx, g.dx);
    std::vector<double> x;
    for (const SEGMENT_PTR* r : records_of(row)) x.push_back(r->vertex->x);
    // A centre on the crossing that ends one pair and begins the next is the first pair's.
    int32_t last = 0;
    for (size_t q = 0; q < x.size(); q += 2) {
      const double xa = x[q], xb = q + 1 < x.size() ? x[q + 1] : x[q];
      int32_t k = coordinate_to_index(xa, g.origx, g.dx);
      if (index_to_coordinate(k, g.origx, g.dx) - xa < -1e-8) ++k;
      int32_t m = coordinate_to_index(xb, g.origx, g.dx);
      if (index_to_coordinate(m, g.origx, g.dx) - xb > 1e-8) --m;
      out.push_back({j, std::max({1, k, last + 1}), std::min(g.nbx, m)});
      last = std::max(last, std::min(g.nbx, m));
    }
  }
  return out;
}

Runs runs_of_the_scan(const VECTOR& p, const HEADER_NOLT_ARRAY& g) {
  Runs out;
  scan_cells_inside_vector(p, g, [&](int32_t j, int32_t k, int32_t m) { out.push_back({j, k, m}); });
  return out;
}

// The scan's flat crossings give the runs of the crossing lists: polygons off and on the centre
// lines, with edges along rows and columns, holes, polygons reaching beyond the grid or lying
// outside it, touching polygons, near-coincident crossings that the cut merges, repeated points,
// an open chain, and grids of other cell sizes and origins.
TEST(CellsInsidePolygon, ScanAgreesWithTheCrossingLists) {
  struct Case {
    const char* what;
    std::unique_ptr<VECTOR> polygon;
    HEADER_NOLT_ARRAY grid;
  };
  std::vector<Case> cases;
  const HEADER_NOLT_ARRAY g8 = grid(8, 8);
  const HEADER_NOLT_ARRAY odd = test::grid_header(9, 7, 0.3, 0.7, 0.1, -0.35);
  cases.push_back({"square off the lines", polygon({{1.2, 1.3}, {6.7, 1.3}, {6.7, 6.1}, {1.2, 6.1}}), g8});
  cases.push_back({"vertices at centres, edges along lines",
                   polygon({{1.5, 1.5}, {5.5, 1.5}, {5.5, 4.5}, {3.5, 4.5}, {3.5, 6.5}, {1.5, 6.5}}),
                   g8});
  cases.push_back({"diamond through centres", polygon({{4.5, 0.5}, {7.5, 3.5}, {4.5, 6.5}, {1.5, 3.5}}), g8});
  cases.push_back({"a spike touching a row line and turning back",
                   polygon({{1.2, 1.2}, {6.8, 1.2}, {6.8, 4.5}, {4.0, 2.5}, {1.2, 4.5}}), g8});
  cases.push_back({"square with a hole", square_with_hole(), grid(6, 6)});
  cases.push_back({"beyond the left and right sides", polygon({{-3.0, 1.2}, {11.0, 1.7}, {10.0, 6.6}, {-2.0, 5.4}}), g8});
  cases.push_back({"wholly left of the grid", polygon({{-5.0, 1.2}, {-1.0, 1.2}, {-1.0, 4.8}, {-5.0, 4.8}}), g8});
  cases.push_back({"wholly above the grid", polygon({{1.0, 9.2}, {6.0, 9.2}, {6.0, 12.0}}), g8});
  cases.push_back({"left of the grid with an edge on its side",
                   polygon({{-2.0, 1.2}, {0.0, 1.2}, {0.0, 4.8}, {-2.0, 4.8}}), g8});
  cases.push_back({"touching the one beside it, left", polygon({{1.2, 1.2}, {4.5, 1.2}, {4.5, 6.5}, {1.2, 6.5}}), g8});
  cases.push_back({"touching the one beside it, right", polygon({{4.5, 1.2}, {7.3, 1.2}, {7.3, 6.5}, {4.5, 6.5}}), g8});
  cases.push_back({"crossings within the tolerance of each other",
                   polygon({{1.2, 2.5}, {3.5 + 4e-9, 2.5 - 3e-9}, {6.4, 2.5 + 2e-9}, {6.4, 5.6},
                            {3.5 - 2e-9, 5.5}, {1.2, 5.6}}),
                   g8});
  cases.push_back({"repeated points", polygon({{1.2, 1.2}, {1.2, 1.2}, {6.6, 1.4}, {6.6, 1.4}, {3.3, 6.6}}), g8});
  cases.push_back({"open chain", polygon({{1.2, 1.2}, {6.6, 1.4}, {3.3, 6.6}}, false), g8});
  cases.push_back({"other cells and origin", polygon({{0.0, 0.0}, {2.55, 0.3}, {2.2, 4.2}, {0.4, 3.15}}), odd});
  // Star rings whose points are snapped to a fine lattice, so that many lie on centre lines.
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> u(-8, 88);
    Points ring;
    const int n = 5 + static_cast<int>(seed) * 3;
    for (int k = 0; k < n; ++k) {
      const double a = 2.0 * 3.14159265358979 * k / n;
      const double r = 2.0 + u(gen) / 40.0;
      ring.emplace_back(std::round((4.0 + r * std::cos(a)) * 4.0) / 4.0 + (seed % 2 ? 0.0 : 0.5),
                        std::round((4.0 + r * std::sin(a)) * 4.0) / 4.0);
    }
    cases.push_back({"star on a lattice", polygon(ring), g8});
  }
  for (const Case& c : cases) {
    const Runs want = runs_from_the_lists(*c.polygon, c.grid);
    EXPECT_EQ(runs_of_the_scan(*c.polygon, c.grid), want) << c.what;
  }
}

TEST(CellsInsidePolygon, MasksAndMultiBlockGrids) {
  const HEADER_NOLT_ARRAY g = grid(5, 1);
  auto p = polygon({{0.1, 0.1}, {4.9, 0.1}, {4.9, 0.9}, {0.1, 0.9}});
  Array2<uint8_t> bytes(5, 1);
  Array2<int32_t> logicals(5, 1);
  for (int32_t i = 1; i <= 5; ++i) {
    bytes(i, 1) = i == 4 ? 0 : 7;
    logicals(i, 1) = i == 4 ? 0 : -1;
  }
  for (bool use_bytes : {true, false}) {
    SCOPED_TRACE(use_bytes);
    DYNAMIC_SET_OF_INTEGERS runs;
    p->get_cell_runs_inside_vector(g, runs, use_bytes ? &bytes : nullptr,
                                   use_bytes ? nullptr : &logicals);
    ASSERT_EQ(runs.count, 1);
    const DYNAMIC_LIST_OF_INTEGER& m = runs.members(1);
    ASSERT_EQ(m.count, 4);
    EXPECT_EQ((std::vector<int32_t>{m.values(1), m.values(2), m.values(3), m.values(4)}),
              (std::vector<int32_t>{1, 3, 5, 5}));
    DYNAMIC_LIST_OF_VERTEX points;
    p->get_cell_centres_inside_vector(g, points, use_bytes ? &bytes : nullptr,
                                      use_bytes ? nullptr : &logicals);
    EXPECT_EQ(points.count, 4);
    release_listed_vertices(points);
  }

  HEADER_NOLT_ARRAY blocks = g;
  blocks.nb_blocks = 2;
  DYNAMIC_LIST_OF_VERTEX points;
  p->get_cell_centres_inside_vector(blocks, points);
  EXPECT_TRUE(points.items.is_allocated());
  EXPECT_EQ(points.count, 0);
  DYNAMIC_SET_OF_INTEGERS runs;
  runs.init_set_of_integers(4);
  runs.add_list_to_set_of_integers(10);
  p->get_cell_runs_inside_vector(blocks, runs);
  EXPECT_EQ(runs.count, 1);  // left as it was
}

// Rings on a half-cell lattice of an 8 x 8 grid of unit cells, so that vertices sit on centre
// lines and edges run along them; every third one with a vertex in the middle of each edge.
// Snapping may make neighbours coincide: the ring keeps one of them. Empty when fewer than
// three points are left.
Points lattice_ring(uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> u(-8, 88);
  const int n = 4 + static_cast<int>(seed % 9);
  Points lattice;
  for (int k = 0; k < n; ++k) {
    const double a = 2.0 * 3.14159265358979 * k / n;
    const double r = 2.0 + u(gen) / 40.0;
    lattice.emplace_back(std::round((4.0 + r * std::cos(a)) * 2.0) / 2.0,
                         std::round((4.0 + r * std::sin(a)) * 2.0) / 2.0);
  }
  if (seed % 3 == 0) {
    Points split;
    for (size_t k = 0; k < lattice.size(); ++k) {
      const auto [xa, ya] = lattice[k];
      const auto [xb, yb] = lattice[(k + 1) % lattice.size()];
      split.emplace_back(xa, ya);
      split.emplace_back((xa + xb) / 2.0, (ya + yb) / 2.0);
    }
    lattice = split;
  }
  Points ring;
  for (const auto& p : lattice)
    if (ring.empty() || ring.back() != p) ring.push_back(p);
  while (ring.size() > 1 && ring.front() == ring.back()) ring.pop_back();
  if (ring.size() < 3) ring.clear();
  return ring;
}

// The centres the closed ring selects, sorted (a centre listed twice stays twice).
Points centres_inside(const Points& ring, const HEADER_NOLT_ARRAY& g) {
  auto p = polygon(ring);
  DYNAMIC_LIST_OF_VERTEX points;
  p->get_cell_centres_inside_vector(g, points);
  Points out;
  for (int32_t k = 1; k <= points.count; ++k)
    out.emplace_back(points.vertex(k).x, points.vertex(k).y);
  release_listed_vertices(points);
  std::sort(out.begin(), out.end());
  return out;
}

bool even_odd(const Points& r, double x, double y) {
  bool in = false;
  for (size_t k = 0, m = r.size() - 1; k < r.size(); m = k++) {
    const auto [xa, ya] = r[k];
    const auto [xb, yb] = r[m];
    if ((ya > y) != (yb > y) && x < (xb - xa) * (y - ya) / (yb - ya) + xa) in = !in;
  }
  return in;
}

bool on_outline(const Points& r, double x, double y) {
  for (size_t k = 0, m = r.size() - 1; k < r.size(); m = k++) {
    const auto [xa, ya] = r[m];
    const auto [xb, yb] = r[k];
    if ((xb - xa) * (y - ya) - (yb - ya) * (x - xa) == 0.0 && std::min(xa, xb) <= x &&
        x <= std::max(xa, xb) && std::min(ya, yb) <= y && y <= std::max(ya, yb)) {
      return true;
    }
  }
  return false;
}

// An outline selects the same centres whichever way it is drawn and from whichever vertex it
// starts, and the centres off the outline follow the even-odd rule.
TEST(CellsInsidePolygon, SameCentresInEitherDirectionFromAnyVertex) {
  const HEADER_NOLT_ARRAY g = grid(8, 8);
  int32_t listings = 0;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    const Points ring = lattice_ring(seed);
    if (ring.empty()) continue;
    const Points want = centres_inside(ring, g);
    for (int32_t j = 1; j <= g.nby; ++j) {
      for (int32_t i = 1; i <= g.nbx; ++i) {
        const double x = i - 0.5, y = j - 0.5;
        if (on_outline(ring, x, y)) continue;
        EXPECT_EQ(std::binary_search(want.begin(), want.end(), std::pair{x, y}),
                  even_odd(ring, x, y))
            << "seed " << seed << " centre " << x << " " << y;
      }
    }
    for (const bool reversed : {false, true}) {
      for (size_t start = 0; start < ring.size(); ++start) {
        Points listed = ring;
        if (reversed) std::reverse(listed.begin(), listed.end());
        std::rotate(listed.begin(), listed.begin() + static_cast<std::ptrdiff_t>(start),
                    listed.end());
        EXPECT_EQ(centres_inside(listed, g), want)
            << "seed " << seed << (reversed ? ", clockwise" : "") << ", from vertex " << start;
        ++listings;
      }
    }
  }
  EXPECT_GT(listings, 1000);
}

// An outline that touches a row's centre line at a cell centre and turns back (the tip of a
// notch), or runs along the line to end there, bounds two stretches of the row meeting at that
// centre: the cell is inside once, whatever the direction and first vertex of the listing.
// (Both stretches took it, and the cell was listed twice in a selection, so that an exchange
// or a watched zone counted it twice.)
TEST(CellsInsidePolygon, ACentreWhereTwoStretchesOfARowMeetIsTakenOnce) {
  struct Case {
    const char* what;
    Points ring;
    int32_t row;
    std::vector<int32_t> runs;  // of that row, window columns
  };
  const Case cases[] = {
      {"notch tip on a centre", {{0.2, 0.2}, {4.8, 0.2}, {4.8, 3.5}, {2.5, 1.5}, {0.2, 3.5}}, 2,
       {1, 3, 4, 5}},
      {"spike tip on a centre", {{0.2, 0.2}, {4.8, 0.2}, {4.8, 2.8}, {2.5, 2.8}, {2.5, 1.5},
                                 {2.2, 2.8}, {0.2, 2.8}}, 2, {1, 3, 4, 5}},
      {"edge along the row to a centre", {{0.5, 0.2}, {4.8, 0.2}, {4.8, 1.5}, {2.5, 1.5},
                                          {2.5, 2.8}, {0.5, 2.8}}, 2, {1, 3, 4, 5}},
  };
  const HEADER_NOLT_ARRAY g = grid(5, 3);
  for (const Case& c : cases) {
    for (const bool reversed : {false, true}) {
      for (size_t start = 0; start < c.ring.size(); ++start) {
        SCOPED_TRACE(std::string(c.what) + (reversed ? ", reversed" : "") + ", from vertex " +
                     std::to_string(start));
        Points listed = c.ring;
        if (reversed) std::reverse(listed.begin(), listed.end());
        std::rotate(listed.begin(), listed.begin() + static_cast<std::ptrdiff_t>(start),
                    listed.end());
        const Points got = centres_inside(listed, g);
        EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end());
        const double y = c.row - 0.5;
        EXPECT_EQ(std::count_if(got.begin(), got.end(), [y](const auto& p) { return p.second == y; }),
                  5);
        DYNAMIC_SET_OF_INTEGERS runs;
        polygon(listed)->get_cell_runs_inside_vector(g, runs);
        ASSERT_GE(runs.count, c.row);
        const auto& member = runs.members(c.row);
        EXPECT_EQ(member.label, c.row);
        std::vector<int32_t> values;
        for (int32_t k = 1; k <= member.count; ++k) values.push_back(member.values(k));
        EXPECT_EQ(values, c.runs);
      }
    }
  }
}

// A polygon with an inclusion whose outer ring ends with a run along a row's centre line into
// its first point: every row has an even number of crossings and the centres selected are the
// same from any first vertex of the outer ring, as they are without the inclusion. (The turn
// at the ring's first point was taken towards that point itself, the run always counted as a
// turning back, and the cell after the run was lost.)
TEST(CellsInsidePolygon, ARunAlongARowIntoTheFirstPointOfARingWithAnInclusion) {
  const Points outer{{9.5, 5.5}, {7.0, 8.5}, {5.5, 8.5}, {4.5, 8.5}, {2.0, 4.5},
                     {3.0, 2.5}, {7.0, 2.0}, {8.5, 3.0}, {9.5, 3.0}};
  const Points inner{{6.5, 4.5}, {6.5, 3.5}, {6.0, 4.0}, {5.5, 4.0}};
  const HEADER_NOLT_ARRAY g = grid(12, 10);
  const auto with_inclusion = [&inner](const Points& ring) {
    auto v = std::make_unique<VECTOR>();
    for (const Points* r : {&ring, &inner}) {
      for (const auto& [x, y] : *r) v->add_point_to_vector(x, y);
      v->add_point_to_vector(r->front().first, r->front().second);
      v->last_segment->edge_valid = false;
    }
    v->close_vector();
    return v;
  };
  const auto centres = [&g](const VECTOR& v) {
    DYNAMIC_LIST_OF_VERTEX points;
    v.get_cell_centres_inside_vector(g, points);
    Points out;
    for (int32_t k = 1; k <= points.count; ++k)
      out.emplace_back(points.vertex(k).x, points.vertex(k).y);
    release_listed_vertices(points);
    std::sort(out.begin(), out.end());
    return out;
  };
  const Points want = centres(*with_inclusion(outer));
  // The run's cells: the centres from x = 4.5 to 6.5 on the row y = 8.5.
  for (const double x : {4.5, 5.5, 6.5}) {
    EXPECT_TRUE(std::binary_search(want.begin(), want.end(), std::pair{x, 8.5})) << x;
  }
  for (size_t start = 0; start < outer.size(); ++start) {
    SCOPED_TRACE("from vertex " + std::to_string(start));
    Points ring = outer;
    std::rotate(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(start), ring.end());
    auto v = with_inclusion(ring);
    const Cut c = cut(*v, g);
    for (const VECTOR& row : c.rows) EXPECT_EQ(row.nb_vertices % 2, 0);
    EXPECT_EQ(centres(*v), want);
  }
}

// A vertex given twice in a row (a double click, or the ring's first point given again at its
// end) is an edge of no length: the centres selected and the points found inside are those of
// the ring without it, in either direction. (The turn at a repeated vertex on a row's centre
// line was taken with the repeated point itself, a crossing there counted twice, and the row's
// crossings paired wrongly.)
TEST(CellsInsidePolygon, AVertexGivenTwiceChangesNothing) {
  const HEADER_NOLT_ARRAY g = grid(8, 8);
  struct Case {
    const char* what;
    Points ring;
  };
  std::vector<Case> cases = {
      {"diamond through centres", {{4.5, 0.5}, {7.5, 3.5}, {4.5, 6.5}, {1.5, 3.5}}},
      {"a vertex touching a row line",
       {{1.2, 1.2}, {6.8, 1.2}, {6.8, 4.8}, {4.0, 3.5}, {1.2, 4.8}}},
      {"edges along the lines",
       {{1.5, 1.5}, {5.5, 1.5}, {5.5, 4.5}, {3.5, 4.5}, {3.5, 6.5}, {1.5, 6.5}}},
  };
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    Points ring = lattice_ring(seed);
    if (!ring.empty()) cases.push_back({"lattice ring", std::move(ring)});
  }
  int32_t listings = 0;
  for (const Case& c : cases) {
    const Points want = centres_inside(c.ring, g);
    for (const bool reversed : {false, true}) {
      for (size_t twice = 0; twice <= c.ring.size(); ++twice) {
        Points listed = c.ring;
        if (reversed) std::reverse(listed.begin(), listed.end());
        // Past the last vertex: the first one given again at the end.
        listed.insert(listed.begin() + static_cast<std::ptrdiff_t>(twice),
                      listed[twice % listed.size()]);
        SCOPED_TRACE(std::string(c.what) + (reversed ? ", clockwise" : "") + ", vertex " +
                     std::to_string(twice) + " twice");
        EXPECT_EQ(centres_inside(listed, g), want);
        auto p = polygon(listed);
        for (int32_t j = 0; j <= 16; ++j) {
          for (int32_t i = 0; i <= 16; ++i) {
            VERTEX point;
            point.set_vertex(0.5 * i + 0.25, 0.5 * j);
            if (on_outline(c.ring, point.x, point.y)) continue;
            EXPECT_EQ(is_vertex_inside_vector(point, *p), even_odd(c.ring, point.x, point.y))
                << point.x << " " << point.y;
          }
        }
        ++listings;
      }
    }
  }
  EXPECT_GT(listings, 500);
}

// A polygon whose first vertex lies beyond the grid's extent on a centre line, the outline
// running along that line into it: the crossings on either side of that vertex were moved onto
// the grid's limit, one point, which the closed outline held twice; the clean-up took the run
// into it for one more passage of the polygon there and left the line an odd number of
// crossings, so that the mask lost the whole row. The cleaned lists, and the cells they pair,
// are the same from every first vertex and either way round, and the cells are those the scan
// selects. (The last two cases, with vertices on rows' centre lines inside the grid, keep their
// crossings there from every first vertex too.)
TEST(PolygonCrossings, AFirstVertexOnACentreLineBeyondTheGridKeepsTheLinePaired) {
  struct Case {
    const char* what;
    Points ring;
    int32_t nbx, nby;
    bool on_column;  // the line looked at: a column's, else a row's
    int32_t line;
    std::vector<double> expected;  // its cleaned crossings, along it
    size_t cells;
  };
  const Case cases[] = {
      {"beyond the right side on row 5",
       {{12.25, 4.5}, {13.0, 5.25}, {8.75, -1.0}, {9.0, 3.0}, {10.75, 4.5}}, 12, 10, false, 5,
       {10.75, 12.0}, 7},
      {"beyond the left side on row 5",
       {{-0.25, 4.5}, {-1.0, 5.25}, {3.25, -1.0}, {3.0, 3.0}, {1.25, 4.5}}, 12, 10, false, 5,
       {0.0, 1.25}, 7},
      {"beyond the right side on row 6, above the polygon",
       {{12.25, 5.5}, {13.0, 4.75}, {8.75, 11.0}, {9.0, 7.0}, {10.75, 5.5}}, 12, 10, false, 6,
       {10.75, 12.0}, 7},
      {"beyond the top on column 5",
       {{4.5, 12.25}, {5.25, 13.0}, {-1.0, 8.75}, {3.0, 9.0}, {4.5, 10.75}}, 10, 12, true, 5,
       {10.75, 12.0}, 7},
      {"on row 6 inside the grid", {{9.0, 5.5}, {5.0, 8.5}, {4.0, 4.5}, {7.0, 3.0}}, 12, 10, false,
       6, {4.25, 9.0}, 15},
      {"a top edge along row 5", {{2.5, 1.5}, {6.5, 4.5}, {1.5, 4.5}}, 12, 10, false, 5,
       {1.5, 6.5}, 12},
  };
  for (const Case& c : cases) {
    const HEADER_NOLT_ARRAY g = grid(c.nbx, c.nby);
    for (const bool reversed : {false, true}) {
      for (size_t start = 0; start < c.ring.size(); ++start) {
        SCOPED_TRACE(std::string(c.what) + (reversed ? ", reversed" : "") + ", from vertex " +
                     std::to_string(start));
        Points listed = c.ring;
        if (reversed) std::reverse(listed.begin(), listed.end());
        std::rotate(listed.begin(), listed.begin() + static_cast<std::ptrdiff_t>(start),
                    listed.end());
        auto p = polygon(listed);
        const Cut cleaned = cut(*p, g, true, true);
        for (const auto* lists : {&cleaned.rows, &cleaned.columns}) {
          for (const VECTOR& list : *lists) EXPECT_EQ(list.nb_vertices % 2, 0);
        }
        std::vector<double> along;
        const VECTOR& looked_at = (c.on_column ? cleaned.columns : cleaned.rows)[c.line - 1];
        for (const auto& [x, y] : points_of(looked_at)) along.push_back(c.on_column ? y : x);
        EXPECT_EQ(along, c.expected);
        // The centres between the pairs of each cleaned row, as the mask takes them.
        Points paired;
        for (int32_t j = 1; j <= g.nby; ++j) {
          const Points row = points_of(cleaned.rows[j - 1]);
          for (size_t k = 0; k + 1 < row.size(); k += 2) {
            for (int32_t i = 1; i <= g.nbx; ++i) {
              const double x = i - 0.5;
              if (x >= row[k].first - 1e-8 && x <= row[k + 1].first + 1e-8) {
                paired.emplace_back(x, j - 0.5);
              }
            }
          }
        }
        std::sort(paired.begin(), paired.end());
        EXPECT_EQ(paired.size(), c.cells);
        EXPECT_EQ(paired, centres_inside(listed, g));
        // The raw outline holds the point where it closes once, and every entry of the lists
        // designates one of its records at the entry's point.
        const Cut raw = cut(*p, g);
        const Points outline = points_of(*raw.outline);
        for (size_t k = 0; k < outline.size(); ++k) {
          EXPECT_NE(outline[k], outline[(k + 1) % outline.size()]) << k;
        }
        const std::vector<SEGMENT_PTR*> records = records_of(*raw.outline);
        for (const auto* lists : {&raw.rows, &raw.columns}) {
          for (const VECTOR& list : *lists) {
            for (const SEGMENT_PTR* r : records_of(list)) {
              ASSERT_NE(std::find(records.begin(), records.end(), r->partner), records.end());
              EXPECT_EQ(r->partner->vertex->x, r->vertex->x);
              EXPECT_EQ(r->partner->vertex->y, r->vertex->y);
            }
          }
        }
      }
    }
  }
}

// The edge's crossings as cross_edge_with_line gives them, line by line, each placed: the cut
// of an edge without its direct computation of the crossings inside the edge.
std::vector<LINE_CROSSING> crossings_line_by_line(const HEADER_NOLT_ARRAY& g, int8_t sense,
                                                  const SEGMENT_PTR& edge, bool on_column) {
  const double origin = on_column ? g.origx : g.origy;
  const double step = on_column ? g.dx : g.dy;
  const int32_t n = on_column ? g.nbx : g.nby;
  const VERTEX& a = *edge.vertex;
  const VERTEX& b = *edge.next->vertex;
  const int32_t ia = coordinate_to_index(on_column ? a.x : a.y, origin, step);
  const int32_t ib = coordinate_to_index(on_column ? b.x : b.y, origin, step);
  std::vector<LINE_CROSSING> out;
  for (int32_t i = std::max(1, std::min(ia, ib)); i <= std::min(n, std::max(ia, ib)); ++i) {
    VERTEX first, second;
    int32_t count = 0;
    if (!cross_edge_with_line(edge, index_to_coordinate(i, origin, step), first, second, count,
                              on_column ? 2 : 1, sense, 1e-8, nullptr, false)) {
      continue;
    }
    for (int32_t c = 0; c < count; ++c) {
      LINE_CROSSING x{c == 0 ? first.x : second.x, c == 0 ? first.y : second.y, i, on_column};
      if (place_crossing(g, x.x, x.y, on_column, true, 1e-8)) out.push_back(x);
    }
  }
  return out;
}

TEST(CentreLineCut, EdgeCrossingsAreThoseOfTheLineByLineCut) {
  // Random polygons whose vertices fall off the lines, on them, within the tolerance of them
  // and just outside it, on grids of other steps and origins: every edge's crossings, rows and
  // columns, are exactly those of cross_edge_with_line.
  std::mt19937 gen(142);
  std::uniform_real_distribution<double> along(-1.0, 11.0);
  std::uniform_int_distribution<int> kind(0, 4);
  const HEADER_NOLT_ARRAY grids[] = {grid(10, 10), test::grid_header(13, 7, 0.7, 1.3, 0.1, -0.35)};
  int64_t compared = 0;
  for (const HEADER_NOLT_ARRAY& g : grids) {
    for (int trial = 0; trial < 300; ++trial) {
      Points points;
      for (int k = 0; k < 7; ++k) {
        double x = along(gen), y = along(gen);
        const double near[] = {0.0, 0.0, 0.0, 5e-9, 2e-8};
        const int how = kind(gen);
        if (how >= 1) {
          // Onto (or beside) a centre line of the rows; every other point of a column too.
          const int32_t j = coordinate_to_index(y, g.origy, g.dy);
          y = index_to_coordinate(j, g.origy, g.dy) + near[how];
          if (k % 2 == 0) x = index_to_coordinate(coordinate_to_index(x, g.origx, g.dx), g.origx, g.dx);
        }
        points.emplace_back(x, y);
      }
      const auto p = polygon(points);
      const int8_t sense = polygon_rotation(*p);
      CENTRE_LINE_CUT_STATE state;
      state.sense = sense;
      for (const SEGMENT_PTR* r : records_of(*p)) {
        if (r->next == nullptr) continue;
        for (bool on_column : {false, true}) {
          std::vector<LINE_CROSSING> cut;
          cut_edge_by_centre_lines(g, state, true, 1e-8, *r, on_column, cut);
          const std::vector<LINE_CROSSING> reference = crossings_line_by_line(g, sense, *r, on_column);
          ASSERT_EQ(cut.size(), reference.size()) << "trial " << trial;
          for (size_t q = 0; q < cut.size(); ++q) {
            EXPECT_EQ(cut[q].x, reference[q].x);
            EXPECT_EQ(cut[q].y, reference[q].y);
            EXPECT_EQ(cut[q].line, reference[q].line);
          }
          compared += static_cast<int64_t>(cut.size());
        }
      }
    }
  }
  EXPECT_GT(compared, 10000);
}

}  // namespace
}  // namespace nolt
