// Staircases of polylines on grids, with and without a domain mask; the distance between two
// segments, the cell square around a point and the cell range of a point.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "test_support.hpp"
#include "vectors/grid/vectors_on_grids.hpp"
#include "vectors/model/vector_test_support.hpp"

namespace nolt {
namespace {

using Points = std::vector<std::pair<double, double>>;
using test::make_vector;

HEADER_NOLT_ARRAY grid_of(int32_t nbx, int32_t nby, double dx, double dy, double ox, double oy) {
  HEADER_NOLT_ARRAY g;
  g.nbx = nbx;
  g.nby = nby;
  g.dx = dx;
  g.dy = dy;
  g.origx = ox;
  g.origy = oy;
  return g;
}

Points points_of(const VECTOR& v) {
  Points out;
  for (const SEGMENT_PTR* r : test::records_of(v)) out.emplace_back(r->vertex->x, r->vertex->y);
  return out;
}

// The points of grid nodes given in cell units from the origin.
Points nodes(const HEADER_NOLT_ARRAY& g, const Points& ij) {
  Points out;
  for (const auto& [i, j] : ij) out.emplace_back(g.origx + i * g.dx, g.origy + j * g.dy);
  return out;
}

::testing::AssertionResult same_points(const Points& got, const Points& expected) {
  if (got.size() != expected.size()) {
    auto f = ::testing::AssertionFailure()
             << got.size() << " points, expected " << expected.size() << ":";
    for (const auto& [x, y] : got) f << " (" << x << ", " << y << ")";
    return f;
  }
  for (size_t k = 0; k < got.size(); ++k) {
    if (!test::close(got[k].first, expected[k].first, 1e-9, 0.0) ||
        !test::close(got[k].second, expected[k].second, 1e-9, 0.0)) {
      return ::testing::AssertionFailure()
             << "point " << k + 1 << " is (" << got[k].first << ", " << got[k].second
             << "), expected (" << expected[k].first << ", " << expected[k].second << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(Staircase, FollowsPolylinesWithoutMask) {
  // Cells of 2 x 2 at (10, 20); polylines given in cell units.
  const HEADER_NOLT_ARRAY g = grid_of(10, 10, 2.0, 2.0, 10.0, 20.0);
  struct Case {
    const char* what;
    Points polyline;  // in cell units
    bool closed;
    Points staircase;  // nodes in cell units
  };
  const Case cases[] = {
      {"along the lower borders of row 1",
       {{0.5, 0.5}, {3.5, 0.5}},
       false,
       {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
      {"right to left from the right border of its cell",
       {{3.5, 0.5}, {0.5, 0.5}},
       false,
       {{4, 0}, {3, 0}, {2, 0}, {1, 0}, {0, 0}}},
      {"vertical first edge moves along y only",
       {{0.5, 0.5}, {0.5, 2.5}},
       false,
       {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
      {"45 degrees through corners, x first on every edge",
       {{0, 0}, {2, 2}, {4, 4}},
       false,
       {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {3, 2}, {3, 3}, {4, 3}, {4, 4}}},
      {"turning back keeps one point: out and back along the same borders folds them away",
       {{0.5, 0.5}, {3.5, 0.5}, {0.5, 0.5}},
       false,
       {{0, 0}}},
      {"an edge that turns back is walked to its end (it ended at its first step, on (3, 1))",
       {{0.5, 0.5}, {3.5, 1.5}, {0.5, 2.5}},
       false,
       {{0, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {3, 2}, {2, 2}, {1, 2}, {0, 2}}},
      {"a zero-length edge is passed over",
       {{0.5, 0.5}, {2.5, 0.5}, {2.5, 0.5}, {2.5, 2.5}},
       false,
       {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {3, 3}}},
      {"a closed polyline walks its closing edge",
       {{0.5, 0.5}, {2.5, 0.5}, {2.5, 2.5}, {0.5, 2.5}},
       true,
       {{0, 0},
        {1, 0},
        {2, 0},
        {3, 0},
        {3, 1},
        {3, 2},
        {3, 3},
        {2, 3},
        {1, 3},
        {0, 3},
        {0, 2},
        {0, 1},
        {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VECTOR polyline;
    for (const auto& [u, v] : nodes(g, c.polyline)) polyline.add_point_to_vector(u, v);
    if (c.closed) polyline.close_vector();
    const std::unique_ptr<VECTOR> s = polyline.discretize_vector_on_grid(g);
    EXPECT_TRUE(test::chain_is_sound(*s));
    EXPECT_FALSE(s->closed);
    EXPECT_TRUE(same_points(points_of(*s), nodes(g, c.staircase)));
  }
}

// A 6 x 6 grid of unit cells whose domain is the cells (2..5, 2..5).
Array2<int8_t> square_domain() {
  Array2<int8_t> mask;
  mask.allocate(6, 6);
  for (int32_t j = 2; j <= 5; ++j)
    for (int32_t i = 2; i <= 5; ++i) mask(i, j) = 1;
  return mask;
}

TEST(Staircase, WithAMaskStartsOnTheDomainBorderAndKeepsToIt) {
  const HEADER_NOLT_ARRAY g = grid_of(6, 6, 1.0, 1.0, 0.0, 0.0);
  const Array2<int8_t> mask = square_domain();
  struct Case {
    const char* what;
    Points polyline;
    Points staircase;
  };
  const Case cases[] = {
      // Along the domain's lower border, which is a grid line.
      {"on the border", {{1.2, 1.0}, {4.8, 1.0}}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}},
      // From outside, the search reaches the border at (1, 1); the walk then keeps to the
      // lower border until it is half a cell past the polyline's end.
      {"entering diagonally", {{0.5, 0.5}, {3.5, 3.5}}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}},
      // A polyline turning a corner of the domain keeps to each border it follows: half a cell
      // past each edge's own end, not past the polyline's.
      {"down the west border, then along the south one",
       {{1.0, 4.8}, {1.0, 1.0}, {4.8, 1.0}},
       {{1, 5}, {1, 4}, {1, 3}, {1, 2}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}},
      {"along the south border, then up the east one",
       {{1.2, 1.0}, {5.0, 1.0}, {5.0, 4.8}},
       {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {5, 2}, {5, 3}, {5, 4}, {5, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VECTOR polyline;
    for (const auto& [u, v] : c.polyline) polyline.add_point_to_vector(u, v);
    const std::unique_ptr<VECTOR> s = polyline.discretize_vector_on_grid(g, &mask);
    EXPECT_TRUE(test::chain_is_sound(*s));
    EXPECT_TRUE(same_points(points_of(*s), c.staircase));
  }
}

// A polyline between two grid nodes takes the borders between them, drawn either way, and on
// a grid far from the origin as at the origin. Drawn towards -x or -y from a node it started a
// cell beyond its first point; at 654321.1 m with cells of 0.1 m, a node a hair short of the
// polyline's end walked one more border, and a first point a hair before its line started a
// cell behind it (or a row away, for a polyline along that line).
TEST(Staircase, APolylineBetweenNodesTakesTheSameBordersEitherWayAndFarFromTheOrigin) {
  const HEADER_NOLT_ARRAY grids[] = {grid_of(10, 10, 2.0, 2.0, 10.0, 20.0),
                                     grid_of(10, 10, 0.1, 0.1, 654321.1, 654338.1),
                                     grid_of(10, 10, 0.3, 0.3, -98765.3, -98748.3)};
  struct Case {
    const char* what;
    Points polyline;   // in cell units
    Points staircase;  // nodes in cell units
  };
  const Case cases[] = {
      {"towards +x", {{3, 1}, {7, 1}}, {{3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}}},
      {"towards -x", {{7, 1}, {3, 1}}, {{7, 1}, {6, 1}, {5, 1}, {4, 1}, {3, 1}}},
      {"towards +y", {{4, 2}, {4, 5}}, {{4, 2}, {4, 3}, {4, 4}, {4, 5}}},
      {"towards -y", {{4, 5}, {4, 2}}, {{4, 5}, {4, 4}, {4, 3}, {4, 2}}},
      {"towards -x then -y",
       {{6, 6}, {3, 6}, {3, 4}},
       {{6, 6}, {5, 6}, {4, 6}, {3, 6}, {3, 5}, {3, 4}}},
  };
  for (const HEADER_NOLT_ARRAY& g : grids) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(g.origx));
      VECTOR polyline;
      for (const auto& [u, v] : nodes(g, c.polyline)) polyline.add_point_to_vector(u, v);
      const std::unique_ptr<VECTOR> s = polyline.discretize_vector_on_grid(g);
      EXPECT_TRUE(same_points(points_of(*s), nodes(g, c.staircase)));
    }
  }
  // With a domain mask (a boundary-condition polyline along the domain's south border): drawn
  // westward from a node it took the border beyond that node as well.
  const HEADER_NOLT_ARRAY g = grid_of(6, 6, 1.0, 1.0, 0.0, 0.0);
  const Array2<int8_t> mask = square_domain();
  const Case on_border[] = {
      {"eastward along the border", {{2, 1}, {4, 1}}, {{2, 1}, {3, 1}, {4, 1}}},
      {"westward along the border", {{4, 1}, {2, 1}}, {{4, 1}, {3, 1}, {2, 1}}},
      {"southward along the border", {{1, 4}, {1, 2}}, {{1, 4}, {1, 3}, {1, 2}}},
  };
  for (const Case& c : on_border) {
    SCOPED_TRACE(c.what);
    VECTOR polyline;
    for (const auto& [u, v] : c.polyline) polyline.add_point_to_vector(u, v);
    const std::unique_ptr<VECTOR> s = polyline.discretize_vector_on_grid(g, &mask);
    EXPECT_TRUE(same_points(points_of(*s), c.staircase));
  }
}

// What counts as on a grid line scales with the cell: in geographic degrees with cells of
// 1e-5, a point 5e-9 (half a thousandth of a cell) before a line, or an end as far past one, is
// inside its cell and the staircase takes that cell; far from the origin with cells of 0.01 m,
// nodes a rounding off their line are still on it.
TEST(Staircase, OnALineIsWithinAFractionOfTheCellAndTheRoundingOfTheCoordinates) {
  struct Case {
    const char* what;
    HEADER_NOLT_ARRAY grid;
    Points polyline;   // in cell units
    Points staircase;  // nodes in cell units
  };
  const HEADER_NOLT_ARRAY degrees = grid_of(10, 10, 1e-5, 1e-5, 4.0, 50.0);
  const HEADER_NOLT_ARRAY far = grid_of(10, 10, 0.01, 0.01, 9876543.21, 1234567.89);
  const Case cases[] = {
      {"degrees, first point just before a line",
       degrees,
       {{3 - 5e-4, 1.5}, {6.5, 1.5}},
       {{2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}}},
      {"degrees, end just past a line",
       degrees,
       {{2.5, 1.5}, {6 + 5e-4, 1.5}},
       {{2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}}},
      {"degrees, towards -x from just after a line",
       degrees,
       {{3 + 5e-4, 1.5}, {0.5, 1.5}},
       {{4, 1}, {3, 1}, {2, 1}, {1, 1}, {0, 1}}},
      {"far, towards -x between nodes",
       far,
       {{7, 1}, {3, 1}},
       {{7, 1}, {6, 1}, {5, 1}, {4, 1}, {3, 1}}},
      {"far, towards +y between nodes", far, {{4, 2}, {4, 5}}, {{4, 2}, {4, 3}, {4, 4}, {4, 5}}},
      {"far, towards -x then -y",
       far,
       {{6, 6}, {3, 6}, {3, 4}},
       {{6, 6}, {5, 6}, {4, 6}, {3, 6}, {3, 5}, {3, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VECTOR polyline;
    for (const auto& [u, v] : nodes(c.grid, c.polyline)) polyline.add_point_to_vector(u, v);
    const std::unique_ptr<VECTOR> s = polyline.discretize_vector_on_grid(c.grid);
    const Points got = points_of(*s);
    const Points expected = nodes(c.grid, c.staircase);
    EXPECT_EQ(got.size(), expected.size());
    if (got.size() != expected.size()) continue;
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_NEAR(got[k].first, expected[k].first, c.grid.dx * 1e-6) << "point " << k + 1;
      EXPECT_NEAR(got[k].second, expected[k].second, c.grid.dy * 1e-6) << "point " << k + 1;
    }
  }
  // A long polyline far from the origin: its nodes stay on their grid lines, step after step,
  // and its end is reached on its own line (the steps' roundings added up to 2e-7 over 1000
  // cells of 0.01 m, and the walk took one border beyond the end).
  for (const double d : {0.01, 0.03, 0.1}) {
    const HEADER_NOLT_ARRAY g = grid_of(2000, 2000, d, d, 9876543.21, 3292181.07);
    for (const bool along_x : {true, false}) {
      for (const bool backwards : {false, true}) {
        SCOPED_TRACE(std::to_string(d) + (along_x ? " along x" : " along y") +
                     (backwards ? " backwards" : ""));
        Points ends = {{3, 1.5}, {1003, 1.5}}, expected;
        if (backwards) std::swap(ends[0], ends[1]);
        for (int32_t k = 0; k <= 1000; ++k) {
          expected.emplace_back(backwards ? 1003 - k : 3 + k, 1);
        }
        if (!along_x) {
          for (Points* ps : {&ends, &expected})
            for (auto& [u, v] : *ps) std::swap(u, v);
        }
        VECTOR polyline;
        for (const auto& [u, v] : nodes(g, ends)) polyline.add_point_to_vector(u, v);
        const Points got = points_of(*polyline.discretize_vector_on_grid(g));
        const Points want = nodes(g, expected);
        EXPECT_EQ(got.size(), want.size());
        if (got.size() != want.size()) continue;
        double worst = 0.0;
        for (size_t k = 0; k < got.size(); ++k) {
          worst = std::max({worst, std::fabs(got[k].first - want[k].first),
                            std::fabs(got[k].second - want[k].second)});
        }
        EXPECT_LT(worst, 1e-8);
      }
    }
  }
}

TEST(Staircase, NoNodeOnTheDomainBorderGivesAMessageAndNoStaircase) {
  const HEADER_NOLT_ARRAY g = grid_of(6, 6, 1.0, 1.0, 0.0, 0.0);
  Array2<int8_t> empty_domain;
  empty_domain.allocate(6, 6);
  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed);
    // No edge along x or y, where the search would end on the line flags.
    std::unique_ptr<VECTOR> polyline(make_vector({{0.5, 0.5}, {3.5, 2.5}, {1.5, 3.5}}, closed));
    ConsoleCapture console;
    const std::unique_ptr<VECTOR> s = polyline->discretize_vector_on_grid(g, &empty_domain);
    EXPECT_EQ(console.text(),
              " Aucun point du vecteur ne se situe sur une maille extreme du domaine\n");
    EXPECT_EQ(s->nb_vertices, 0);
  }
}

// An edge towards a point that is no number, or an infinitely far one, ends the walk: its
// count of cells is never turned into an integer.
TEST(Staircase, EdgesToPointsThatAreNoNumberOrInfiniteEndTheWalk) {
  const HEADER_NOLT_ARRAY g = grid_of(10, 10, 2.0, 2.0, 10.0, 20.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    double x1;
    Points staircase;  // nodes in cell units
  };
  const Case cases[] = {
      {"no number: no direction along x, the start node only", nan, {{1, 0}}},
      {"infinitely far along x: the first step reaches it", inf, {{0, 0}, {1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VECTOR polyline;
    polyline.add_point_to_vector(g.origx + 0.5 * g.dx, g.origy + 0.5 * g.dy);
    polyline.add_point_to_vector(c.x1, g.origy + 0.5 * g.dy);
    const std::unique_ptr<VECTOR> s = polyline.discretize_vector_on_grid(g);
    EXPECT_TRUE(test::chain_is_sound(*s));
    EXPECT_TRUE(same_points(points_of(*s), nodes(g, c.staircase)));
  }
}

// With a mask, the start search passes over an edge towards a point that is no number (it
// found no node to move to and searched on for ever) and, with no edge left, gives no start.
TEST(Staircase, StartSearchPassesOverAnEdgeToAPointThatIsNoNumber) {
  const HEADER_NOLT_ARRAY g = grid_of(6, 6, 1.0, 1.0, 0.0, 0.0);
  const Array2<int8_t> domain = square_domain();
  // The first point lies on a row line, outside the domain, so that the search would move.
  VECTOR polyline;
  polyline.add_point_to_vector(0.2, 3.0);
  polyline.add_point_to_vector(std::numeric_limits<double>::quiet_NaN(), 3.0);
  ConsoleCapture console;
  const std::unique_ptr<VECTOR> s = polyline.discretize_vector_on_grid(g, &domain);
  EXPECT_EQ(console.text(),
            " Aucun point du vecteur ne se situe sur une maille extreme du domaine\n");
  EXPECT_EQ(s->nb_vertices, 0);
}

TEST(Staircase, ZoneSetsGetStaircasesOfEveryVector) {
  const HEADER_NOLT_ARRAY g = grid_of(10, 10, 1.0, 1.0, 0.0, 0.0);
  ZONES source;
  source.translx = 100.0;
  source.transly = 200.0;
  source.zones.init_zone_list();
  for (const char* name : {"north", "south"}) {
    ZONE* z = new ZONE();
    z->name = name;
    z->vectors.init_vector_list();
    VECTOR* a = make_vector({{0.5, 0.5}, {2.5, 0.5}});
    a->name = std::string(name) + " a";
    VECTOR* b = make_vector({{0.5, 0.5}, {0.5, 1.5}});
    b->name = std::string(name) + " b";
    z->vectors.add_vector_to_list(a);
    z->vectors.add_vector_to_list(b);
    source.zones.add_zone_to_list(z);
  }
  const std::unique_ptr<ZONES> result = source.discretize_zones_on_grid(g);
  EXPECT_EQ(result->translx, 100.0);
  EXPECT_EQ(result->transly, 200.0);
  ASSERT_EQ(result->zones.count, 2);
  for (int32_t k = 1; k <= 2; ++k) {
    const ZONE& z = result->zones.zone(k);
    EXPECT_EQ(z.name, source.zones.zone(k).name);
    EXPECT_EQ(z.parent, result.get());
    EXPECT_EQ(z.ref_count, 1);
    ASSERT_EQ(z.vectors.count, 2);
    EXPECT_EQ(z.vectors.vector(1).name, z.name + " a");
    EXPECT_EQ(z.vectors.vector(1).parent_zone, &z);
    EXPECT_NE(&z.vectors.vector(1), &source.zones.zone(k).vectors.vector(1));
    EXPECT_TRUE(same_points(points_of(z.vectors.vector(1)), {{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
    EXPECT_TRUE(same_points(points_of(z.vectors.vector(2)), {{0, 0}, {0, 1}, {0, 2}}));
  }
}

TEST(SegmentDistance, CrossingIsZeroOtherwiseNearestEndToTheOtherLine) {
  std::unique_ptr<VECTOR> a(make_vector({{0, 0}, {4, 0}}));
  std::unique_ptr<VECTOR> crossing(make_vector({{2, -1}, {2, 1}}));
  std::unique_ptr<VECTOR> above(make_vector({{1, 3}, {2, 1}}));
  VERTEX nearest;
  EXPECT_EQ(compute_segment_distance(*a->first_segment, *crossing->first_segment, nearest), 0.0);
  EXPECT_EQ(nearest.x, 2.0);
  EXPECT_EQ(nearest.y, 0.0);
  // b's end (2, 1) is 1 from a's line; a's ends are farther from b's line.
  EXPECT_EQ(compute_segment_distance(*a->first_segment, *above->first_segment, nearest), 1.0);
  EXPECT_EQ(nearest.x, 2.0);
  EXPECT_EQ(nearest.y, 1.0);
}

TEST(CellOutline, SquareSegmentOrNothingByTheVertexDimension) {
  const HEADER_NOLT_ARRAY g = grid_of(5, 5, 2.0, 4.0, 0.0, 0.0);
  VERTEX p;
  p.set_vertex(10.0, 20.0);
  std::unique_ptr<VECTOR> square = make_cell_outline_around_vertex(p, g);
  EXPECT_TRUE(square->closed);
  EXPECT_TRUE(same_points(points_of(*square), {{9, 18}, {11, 18}, {11, 22}, {9, 22}}));
  p.set_vertex(10.0);
  EXPECT_TRUE(same_points(points_of(*make_cell_outline_around_vertex(p, g)), {{9, 0}, {11, 0}}));
  p.set_vertex(10.0, 20.0, 5.0);
  EXPECT_EQ(make_cell_outline_around_vertex(p, g)->nb_vertices, 0);
}

TEST(CellOfVertex, RangeOfTheCentresAroundThePoint) {
  HEADER_NOLT_ARRAY g = grid_of(4, 3, 2.0, 1.0, 10.0, 5.0);
  g.nbz = 2;
  g.dz = 0.5;
  g.origz = -1.0;
  struct Case {
    double x;
    int32_t i1, i2;
  };
  const Case cases[] = {
      {10.0 + 2 * 2.0, 2, 2},    // on the node between cells 2 and 3
      {10.0 + 0.2 * 2.0, 1, 0},  // before the first centre
      {10.0 + 2.7 * 2.0, 3, 3},  // past the centre of cell 3
      {10.0 + 3.9 * 2.0, 4, 4},  // between the last centre and the grid's end
      {10.0 + 4.6 * 2.0, 5, 4},  // half a cell past the grid's end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    VERTEX p;
    p.set_vertex(c.x, 6.6, -0.6);
    int32_t i1 = -9, i2 = -9, j1 = -9, j2 = -9, k1 = -9, k2 = -9;
    get_cell_of_vertex(p, g, i1, i2);
    EXPECT_EQ(i1, c.i1);
    EXPECT_EQ(i2, c.i2);
    get_cell_of_vertex(p, g, i1, i2, &j1, &j2, &k1, &k2);
    EXPECT_EQ(j1, 2);  // y = 6.6 lies between the centres of rows 2 (6.5) and 3 (7.5)
    EXPECT_EQ(j2, 2);
    EXPECT_EQ(k1, 1);  // z = -0.6 between the centres of layers 1 (-0.75) and 2 (-0.25)
    EXPECT_EQ(k2, 1);
  }
}

}  // namespace
}  // namespace nolt
