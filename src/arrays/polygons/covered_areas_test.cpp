// Covered areas of the cells along a polygon's outline, checked cell by cell against a direct
// clip of the polygon to each cell, and in sum against the polygon's area.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "arrays/polygons/polygon_test_support.hpp"
#include "vectors/shapefiles/shapefile_test_support.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::Ring;

TEST(CoveredAreas, EveryCellHoldsTheAreaOfThePolygonWithinIt) {
  struct Case {
    const char* what;
    uint32_t seed;
    int n;
    bool clockwise;
    bool hole;
    double d;
    double shift_x, shift_y;
  };
  const Case cases[] = {
      {"few long edges", 11, 7, false, false, 1.0, 0.0, 0.0},
      {"many short edges, clockwise", 12, 400, true, false, 1.0, 0.0, 0.0},
      {"a hole", 13, 120, false, true, 1.0, 0.0, 0.0},
      {"cells of 2.5 by 2.5, shifted", 14, 150, true, true, 2.5, 0.8, -0.35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HEADER_NOLT_ARRAY g = test::grid_header(16, 12, c.d, c.d, -4.0 * c.d, -3.0 * c.d);
    const double cx = g.origx + 8.0 * c.d, cy = g.origy + 6.0 * c.d;
    std::vector<Ring> rings{
        test::star_ring(c.seed, c.n, cx, cy, 2.0 * c.d, 5.5 * c.d, c.clockwise)};
    if (c.hole) {
      rings.push_back(test::star_ring(c.seed + 7, 30, cx + 0.3 * c.d, cy - 0.2 * c.d, 0.5 * c.d,
                                      1.6 * c.d, !c.clockwise));
    }
    auto p = test::polygon_of(rings);
    NOLT_REAL_2D a;
    a.init_from_header(g);
    a.find_cells_in_vector_real_2d(*p, c.shift_x, c.shift_y, std::nullopt, true, true);
    const double w = c.d * c.d;
    double total = 0.0;
    for (int32_t j = 1; j <= g.nby; ++j) {
      for (int32_t i = 1; i <= g.nbx; ++i) {
        const double x0 = g.origx + c.shift_x + (i - 1) * c.d;
        const double y0 = g.origy + c.shift_y + (j - 1) * c.d;
        double expected = test::clipped_area(rings[0], x0, x0 + c.d, y0, y0 + c.d);
        if (c.hole) expected -= test::clipped_area(rings[1], x0, x0 + c.d, y0, y0 + c.d);
        // Float cell values, pieces added modulo the cell area.
        EXPECT_TRUE(test::close(a.values(i, j), expected, 2e-6 * w, 0.0)) << i << " " << j;
        total += a.values(i, j);
      }
    }
    double area = test::ring_area(rings[0]);
    if (c.hole) area -= test::ring_area(rings[1]);
    EXPECT_TRUE(test::close(total, area, 0.0, 1e-6));
  }
}

TEST(CoveredAreas, OutlinesOnGridLinesDiagonalsAndStrips) {
  const HEADER_NOLT_ARRAY g = test::grid_header(4, 4, 1.0, 1.0, 0.0, 0.0);
  struct Case {
    const char* what;
    Ring ring;
    bool fill_inside;
    std::vector<std::tuple<int32_t, int32_t, float>> cells;  // the others hold 0
  };
  const Case cases[] = {
      {"sides on grid lines", {{1, 1}, {3, 1}, {3, 2}, {1, 2}}, true, {{2, 2, 1.0f}, {3, 2, 1.0f}}},
      // The hypotenuse is the diagonal of cell (2, 2), through its centre.
      {"below a diagonal", {{1, 1}, {2, 1}, {2, 2}}, true, {{2, 2, 0.5f}}},
      {"above a diagonal", {{1, 1}, {2, 2}, {1, 2}}, true, {{2, 2, 0.5f}}},
      // A strip through row 2 enters and leaves cells (1, 2) and (2, 2) twice.
      {"strip", {{-1, 1.3}, {2, 1.3}, {2, 1.6}, {-1, 1.6}}, true, {{1, 2, 0.3f}, {2, 2, 0.3f}}},
      {"strip without the plain fill",
       {{-1, 1.3}, {2, 1.3}, {2, 1.6}, {-1, 1.6}},
       false,
       {{1, 2, 0.3f}, {2, 2, 0.3f}}},
      // Beyond the grid on two sides: only the cells of the grid are written.
      {"reaching out of the grid",
       {{-1.3, -0.7}, {2.5, -0.7}, {2.5, 2.5}, {-1.3, 2.5}},
       true,
       {{1, 1, 1.0f}, {2, 1, 1.0f}, {1, 2, 1.0f}, {2, 2, 1.0f},
        {3, 1, 0.5f}, {3, 2, 0.5f}, {1, 3, 0.5f}, {2, 3, 0.5f}, {3, 3, 0.25f}}},
      // A vertex inside a cell on the grid's edge, the rest outside.
      {"corner poking in",
       {{-2, -2}, {0.5, -2}, {0.5, 0.5}, {-2, 0.5}},
       true,
       {{1, 1, 0.25f}}},
      {"inside cells stay 0 without the plain fill",
       {{0.5, 0.5}, {3.5, 0.5}, {3.5, 3.5}, {0.5, 3.5}},
       false,
       {{1, 1, 0.25f},
        {2, 1, 0.5f},
        {3, 1, 0.5f},
        {4, 1, 0.25f},
        {1, 2, 0.5f},
        {4, 2, 0.5f},
        {1, 3, 0.5f},
        {4, 3, 0.5f},
        {1, 4, 0.25f},
        {2, 4, 0.5f},
        {3, 4, 0.5f},
        {4, 4, 0.25f}}},
  };
  for (const Case& c : cases) {
    for (bool reversed : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (reversed ? ", clockwise" : ""));
      Ring ring = c.ring;
      if (reversed) std::reverse(ring.begin(), ring.end());
      auto p = test::polygon_of({ring});
      NOLT_REAL_2D a;
      a.init_from_header(g);
      a.find_cells_in_vector_real_2d(*p, 0.0, 0.0, std::nullopt, c.fill_inside, true);
      Array2<float> expected(4, 4);
      expected.fill(0.0f);
      for (const auto& [i, j, v] : c.cells) expected(i, j) = v;
      for (int32_t j = 1; j <= 4; ++j) {
        for (int32_t i = 1; i <= 4; ++i) {
          EXPECT_TRUE(test::close(a.values(i, j), expected(i, j), 1e-6, 0.0)) << i << " " << j;
        }
      }
    }
  }
  // With a value the covered fraction is scaled: 1 for a full cell.
  auto p = test::polygon_of({{{0.5, 0.5}, {2.0, 0.5}, {2.0, 2.0}, {0.5, 2.0}}});
  NOLT_REAL_2D a;
  a.init_from_header(test::grid_header(2, 2, 2.0, 2.0, 0.0, 0.0));
  a.find_cells_in_vector_real_2d(*p, 0.0, 0.0, 8.0f, true, true);
  EXPECT_TRUE(test::close(a.values(1, 1), 8.0f * 2.25f / 4.0f, 1e-5, 0.0));
  EXPECT_EQ(a.values(2, 2), 0.0f);
}

// A strip thinner than a cell, from (x, y) along the angle for the length, its width on the
// left of that direction: counter-clockwise.
Ring strip(double x, double y, double angle, double length, double width) {
  const double ux = std::cos(angle), uy = std::sin(angle);
  return {{x, y},
          {x + length * ux, y + length * uy},
          {x + length * ux - width * uy, y + length * uy + width * ux},
          {x - width * uy, y + width * ux}};
}

TEST(CoveredAreas, StripsSliversAndNotchesThinnerThanACell) {
  // Each cell against a direct clip, in both listings: a sliver never fills a cell, a notch of
  // no width never empties one.
  const double d = 2.5;
  const HEADER_NOLT_ARRAY g = test::grid_header(6, 6, d, d, -1.0, 0.5);
  const Ring block{{-2.0, -0.5}, {15.5, -0.5}, {15.5, 16.0}, {-2.0, 16.0}};
  const auto cut = [](Ring r) {
    std::reverse(r.begin(), r.end());
    return r;
  };
  struct Case {
    const char* what;
    std::vector<Ring> rings;
  };
  const Case cases[] = {
      // Its first corner on a grid line: the outline's first edge starts on a cell side.
      {"strip from a grid line", {strip(11.5, 4.29, 5.52, 3.4, 0.0108)}},
      {"strip from a grid line, upward", {strip(4.0, 7.2, 2.17, 6.4, 1.4e-4)}},
      // The two pieces of a cell sum, in 32 bits, to just below the cell area.
      {"sliver across cells", {strip(4.91, 5.5, 1.39, 3.0, 1e-7)}},
      {"sliver across cells, further", {strip(9.925, 5.5, 0.81, 4.7, 1e-7)}},
      {"sliver across cells, steep", {strip(7.425, 3.0, 1.38, 2.82, 1e-7)}},
      // One piece in a corner cell within the threshold, the other not.
      {"sliver by a corner", {strip(8.36, 12.44, 0.72, 5.19, 2.2e-8)}},
      // A whole block cut by a strip of a hundred-millionth of a cell.
      {"notch of no width", {block, cut(strip(7.96, 7.14, 3.42, 5.0, 2.6e-8))}},
      {"notch along a row between centres", {block, cut(strip(0.3, 8.1, 0.0, 9.0, 1e-9))}},
      {"notch with a corner in a cell", {block, cut(strip(4.49, 9.16, 2.16, 1.2, 1.2e-8))}},
  };
  for (const Case& c : cases) {
    for (bool reversed : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (reversed ? ", clockwise" : ""));
      std::vector<Ring> rings = c.rings;
      if (reversed) {
        for (Ring& r : rings) std::reverse(r.begin(), r.end());
      }
      auto p = test::polygon_of(rings);
      NOLT_REAL_2D a;
      a.init_from_header(g);
      a.find_cells_in_vector_real_2d(*p, 0.0, 0.0, std::nullopt, true, true);
      for (int32_t j = 1; j <= g.nby; ++j) {
        for (int32_t i = 1; i <= g.nbx; ++i) {
          const double x0 = g.origx + (i - 1) * d, y0 = g.origy + (j - 1) * d;
          double expected = test::clipped_area(rings[0], x0, x0 + d, y0, y0 + d);
          if (rings.size() > 1) expected -= test::clipped_area(rings[1], x0, x0 + d, y0, y0 + d);
          // Float cell values; pieces within 5e-7 of the cell area of 0 or of it are dropped.
          EXPECT_TRUE(test::close(a.values(i, j), expected, 2e-6 * d * d, 0.0)) << i << " " << j;
        }
      }
    }
  }
}

// Outlines drawn through grid nodes, on cells of 0.3 m and 0.1 m, at the origin and at
// projected coordinates without translation, drawn both ways and mirrored: every cell holds the
// area of the polygon within it. A piece across a whole cell took its row or column by dividing
// by the step, which put an end on a grid line into the next cell, and the cell took all of
// itself or nothing (a cell of 0.375 of its area held 0); an edge through a corner of a cell
// holding a vertex lost its entry into the cell (0.125 of it held 0).
TEST(CoveredAreas, OutlinesThroughGridNodesOnInexactStepsAndFarFromTheOrigin) {
  // In cells from the grid's origin.
  const Ring shapes[] = {
      {{9.5, 6.5}, {6.5, 9.0}, {6.0, 5.0}, {9.0, 1.0}},
      {{3.0, 7.5}, {6.0, 9.5}, {10.0, 8.0}, {13.5, 4.5}, {8.5, 4.5}, {6.5, 4.0}},
      {{11.0, 6.0}, {8.5, 8.5}, {5.5, 8.5}, {6.5, 5.5}, {7.5, 4.5}, {11.0, 2.0}},
  };
  for (const double d : {0.3, 0.1}) {
    for (const double origin : {0.0, 654321.1, -98765.3}) {
      const HEADER_NOLT_ARRAY g = test::grid_header(16, 12, d, d, origin, origin);
      for (size_t shape = 0; shape < std::size(shapes); ++shape) {
        for (const bool mirrored : {false, true}) {
          for (const bool reversed : {false, true}) {
            SCOPED_TRACE("shape " + std::to_string(shape + 1) + (mirrored ? ", mirrored" : "") +
                         (reversed ? ", clockwise" : "") + ", cells of " + std::to_string(d) +
                         " at " + std::to_string(origin));
            Ring cells = shapes[shape];
            if (mirrored) {
              for (auto& [u, v] : cells) u = 16.0 - u;
            }
            if (reversed) std::reverse(cells.begin(), cells.end());
            Ring ring;
            for (const auto& [u, v] : cells) ring.emplace_back(origin + u * d, origin + v * d);
            auto p = test::polygon_of({ring});
            NOLT_REAL_2D a;
            a.init_from_header(g);
            a.find_cells_in_vector_real_2d(*p, 0.0, 0.0, std::nullopt, true, true);
            double total = 0.0;
            for (int32_t j = 1; j <= g.nby; ++j) {
              for (int32_t i = 1; i <= g.nbx; ++i) {
                // The clip in cell units, exact whatever the origin.
                const double expected = test::clipped_area(cells, i - 1, i, j - 1, j) * d * d;
                EXPECT_TRUE(test::close(a.values(i, j), expected, 2e-6 * d * d, 0.0))
                    << i << " " << j << ": " << a.values(i, j) << " for " << expected;
                total += a.values(i, j);
              }
            }
            EXPECT_TRUE(test::close(total, test::ring_area(cells) * d * d, 0.0, 1e-5));
          }
        }
      }
    }
  }
}

// A cell holding a vertex whose two passages through it lie on both sides of the listing's
// first vertex (the outline leaves the cell, comes back into it and ends there): every cell
// holds the area of the polygon within it, from any first vertex and in both directions. (The
// passage split at the first vertex was clipped end before start, and the cell lost half its
// area or more.)
TEST(CoveredAreas, AnyFirstVertexGivesTheSameAreas) {
  const Ring shapes[] = {
      // A spike down to a cell centre, its sides leaving the cell by its top.
      {{0.2, 0.2}, {3.8, 0.2}, {3.8, 3.8}, {2.0, 3.8}, {1.5, 1.5}, {1.2, 3.8}, {0.2, 3.8}},
      // Vertices on cell centres and sides, edges along a row's centre line.
      {{9.0, 2.5}, {6.0, 1.0}, {3.5, 2.0}, {2.0, 5.0}, {3.5, 6.0}, {6.0, 5.5}, {7.0, 7.5},
       {6.5, 5.5}, {6.5, 5.0}, {7.0, 5.5}},
  };
  const HEADER_NOLT_ARRAY g = test::grid_header(10, 8, 1.0, 1.0, 0.0, 0.0);
  for (size_t shape = 0; shape < std::size(shapes); ++shape) {
    for (const bool reversed : {false, true}) {
      for (size_t start = 0; start < shapes[shape].size(); ++start) {
        SCOPED_TRACE("shape " + std::to_string(shape + 1) + (reversed ? ", reversed" : "") +
                     ", from vertex " + std::to_string(start));
        Ring ring = shapes[shape];
        if (reversed) std::reverse(ring.begin(), ring.end());
        std::rotate(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(start), ring.end());
        auto p = test::polygon_of({ring});
        NOLT_REAL_2D a;
        a.init_from_header(g);
        a.find_cells_in_vector_real_2d(*p, 0.0, 0.0, std::nullopt, true, true);
        for (int32_t j = 1; j <= g.nby; ++j) {
          for (int32_t i = 1; i <= g.nbx; ++i) {
            const double expected = test::clipped_area(ring, i - 1, i, j - 1, j);
            EXPECT_TRUE(test::close(a.values(i, j), expected, 2e-6, 0.0)) << i << " " << j;
          }
        }
      }
    }
  }
}

// Polygons with an inclusion (one vector, its rings behind ring jumps), from any first vertex
// of either ring and in both directions: every cell holds the area of the polygon within it.
// (A ring whose first point lay on a grid line lost the piece that closes it in the cell that
// piece crosses; two parts of the outline in one cell, ending and starting on its sides, were
// joined straight through the cell; an inclusion lying wholly inside a cell that another part
// of the outline crosses was joined to that part by a chord.)
TEST(CoveredAreas, InclusionsFromAnyFirstVertex) {
  struct Case {
    const char* what;
    Ring outer, inner;
  };
  const Case cases[] = {
      {"first point on a grid node",
       {{9.0, 6.0}, {5.0, 8.5}, {5.0, 8.0}, {2.0, 5.5}, {2.5, 5.0}, {3.0, 2.0}, {7.0, 1.0},
        {9.5, 4.5}},
       {{6.5, 5.0}, {7.0, 4.5}, {6.0, 5.0}}},
      {"inclusion vertices on the sides of a cell",
       {{6.25, 8.25}, {2.75, 2.25}, {3.5, 1.25}, {5.5, 1.75}, {9.25, 2.75}},
       {{6.75, 5.0}, {5.25, 4.25}, {6.0, 5.5}, {7.0, 5.75}, {6.5, 5.25}}},
      {"inclusion within a cell the outer ring crosses",
       {{4.0, 8.25}, {3.0, 5.75}, {2.75, 5.25}, {2.0, 3.25}, {3.25, 2.75}, {3.5, 1.5},
        {5.0, 1.5}, {9.5, 3.25}, {9.5, 3.75}, {9.25, 4.0}},
       {{6.25, 5.25}, {6.75, 5.5}, {6.5, 5.25}}},
      {"inclusion vertex in a cell the outer ring crosses",
       {{7.5, 8.75}, {6.75, 8.25}, {6.0, 8.75}, {5.25, 9.25}, {2.75, 2.0}, {3.75, 1.25},
        {6.0, 2.0}},
       {{6.25, 4.5}, {6.0, 6.0}, {6.5, 6.0}}},
  };
  const HEADER_NOLT_ARRAY g = test::grid_header(12, 10, 1.0, 1.0, 0.0, 0.0);
  const auto turning = [](const Ring& r) {
    double s = 0.0;
    for (size_t k = 0, m = r.size() - 1; k < r.size(); m = k++) {
      s += r[m].first * r[k].second - r[k].first * r[m].second;
    }
    return s;
  };
  for (const Case& c : cases) {
    // The inclusion turns the other way from the outer ring.
    ASSERT_LT(turning(c.outer) * turning(c.inner), 0.0) << c.what;
    for (const bool reversed : {false, true}) {
      for (size_t start = 0; start < c.outer.size() + c.inner.size(); ++start) {
        SCOPED_TRACE(std::string(c.what) + (reversed ? ", reversed" : "") + ", first vertex " +
                     std::to_string(start));
        Ring outer = c.outer, inner = c.inner;
        if (reversed) {
          std::reverse(outer.begin(), outer.end());
          std::reverse(inner.begin(), inner.end());
        }
        Ring& moved = start < outer.size() ? outer : inner;
        const size_t at = start < outer.size() ? start : start - outer.size();
        std::rotate(moved.begin(), moved.begin() + static_cast<std::ptrdiff_t>(at), moved.end());
        auto p = test::polygon_of({outer, inner});
        NOLT_REAL_2D a;
        a.init_from_header(g);
        a.find_cells_in_vector_real_2d(*p, 0.0, 0.0, std::nullopt, true, true);
        for (int32_t j = 1; j <= g.nby; ++j) {
          for (int32_t i = 1; i <= g.nbx; ++i) {
            const double expected = test::clipped_area(outer, i - 1, i, j - 1, j) -
                                    test::clipped_area(inner, i - 1, i, j - 1, j);
            EXPECT_TRUE(test::close(a.values(i, j), expected, 2e-6, 0.0)) << i << " " << j;
          }
        }
      }
    }
  }
}

// The rings of one polygon drawn either way, listed behind ring jumps or as a shapefile record
// read in one vector: every cell holds the area of the polygon within it, a hole (or an islet in
// it) by its place among the rings, not by the way it turns. (A hole drawn the same way as its
// outline, or a second part drawn against the first, gave the cells along it the ring's own
// area instead of the rest of the cell.)
TEST(CoveredAreas, RingsCountByTheirPlacesWhicheverWayTheyAreDrawn) {
  const Ring outer{{1.2, 1.2}, {10.7, 1.2}, {10.7, 8.7}, {1.2, 8.7}};
  const Ring hole = test::star_ring(9, 20, 6.2, 4.8, 0.9, 2.6);
  const Ring islet{{5.9, 4.4}, {6.6, 4.6}, {6.1, 5.3}};
  const Ring apart{{0.3, 9.1}, {11.6, 9.2}, {11.5, 9.8}};
  struct Case {
    const char* what;
    std::vector<Ring> rings;
    std::vector<bool> clockwise;
    std::vector<double> sign;  // +1 an outline, -1 a hole
    bool shapefile_record;
  };
  const Case cases[] = {
      {"hole drawn as its outline, counter-clockwise", {outer, hole}, {false, false}, {1, -1}, false},
      {"hole drawn as its outline, clockwise", {outer, hole}, {true, true}, {1, -1}, false},
      {"hole drawn against its outline", {outer, hole}, {false, true}, {1, -1}, false},
      {"islet in the hole, all drawn alike", {outer, hole, islet}, {true, true, true}, {1, -1, 1},
       false},
      {"two parts drawn against each other", {outer, apart}, {false, true}, {1, 1}, false},
      {"shapefile record, outline clockwise, hole counter-clockwise", {outer, hole, apart},
       {true, false, true}, {1, -1, 1}, true},
      {"shapefile record, every ring clockwise", {outer, hole, apart}, {true, true, true},
       {1, -1, 1}, true},
      {"shapefile record, the part apart first", {apart, outer, hole}, {true, true, false},
       {1, 1, -1}, true},
      {"shapefile record, the part apart first, every ring counter-clockwise",
       {apart, outer, hole}, {false, false, false}, {1, 1, -1}, true},
      {"shapefile record, the hole first", {hole, outer, apart}, {false, true, true},
       {-1, 1, 1}, true},
  };
  const HEADER_NOLT_ARRAY g = test::grid_header(12, 10, 1.0, 1.0, 0.0, 0.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Ring> rings;
    for (size_t r = 0; r < c.rings.size(); ++r) {
      Ring ring = c.rings[r];
      double turn = 0.0;
      for (size_t k = 0, m = ring.size() - 1; k < ring.size(); m = k++) {
        turn += ring[m].first * ring[k].second - ring[k].first * ring[m].second;
      }
      if ((turn < 0.0) != c.clockwise[r]) std::reverse(ring.begin(), ring.end());
      rings.push_back(ring);
    }
    std::unique_ptr<VECTOR> p;
    DYNAMIC_LIST_OF_VECTOR read;
    if (c.shapefile_record) {
      WSPOLYGON record;
      std::vector<int32_t> parts;
      std::vector<SHAPE_POINT> points;
      for (const Ring& ring : rings) {
        parts.push_back(static_cast<int32_t>(points.size()));
        for (const auto& [x, y] : ring) points.push_back({x, y});
        points.push_back({ring.front().first, ring.front().second});
      }
      test::set_parts_and_points(record, parts, points);
      add_polyline_record_to_vector_list(read, record, {}, true);
      ASSERT_EQ(read.count, 1);
    } else {
      p = test::polygon_of(rings);
    }
    VECTOR& polygon = c.shapefile_record ? read.vector(1) : *p;
    NOLT_REAL_2D a;
    a.init_from_header(g);
    a.find_cells_in_vector_real_2d(polygon, 0.0, 0.0, std::nullopt, true, true);
    double total = 0.0, area = 0.0;
    for (size_t r = 0; r < rings.size(); ++r) area += c.sign[r] * test::ring_area(rings[r]);
    for (int32_t j = 1; j <= g.nby; ++j) {
      for (int32_t i = 1; i <= g.nbx; ++i) {
        double expected = 0.0;
        for (size_t r = 0; r < rings.size(); ++r) {
          expected += c.sign[r] * test::clipped_area(rings[r], i - 1, i, j - 1, j);
        }
        EXPECT_TRUE(test::close(a.values(i, j), expected, 2e-6, 0.0)) << i << " " << j;
        total += a.values(i, j);
      }
    }
    EXPECT_TRUE(test::close(total, area, 0.0, 1e-6));
  }
}

}  // namespace
}  // namespace nolt
