#include "vectors/polygons/zone_polygons.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "vectors/model/vector_test_support.hpp"

namespace nolt {
namespace {

using XY = std::pair<double, double>;
using Segment = std::pair<XY, XY>;  // start, end

// The 2 n rows of the segments, in an order shuffled by the seed (0: start and end of segment 1,
// then of segment 2, ...).
struct SegmentRows {
  Array2<double> points;
  Array2<int32_t> ends;
  int32_t n = 0;
};

SegmentRows rows_of(const std::vector<Segment>& segments, unsigned seed = 0) {
  SegmentRows r;
  r.n = 2 * static_cast<int32_t>(segments.size());
  std::vector<int32_t> order(r.n);
  std::iota(order.begin(), order.end(), 0);
  if (seed != 0) std::shuffle(order.begin(), order.end(), std::mt19937(seed));
  r.points.allocate(r.n, 2);
  r.ends.allocate(r.n, 2);
  for (int32_t row = 1; row <= r.n; ++row) {
    const int32_t k = order[row - 1];
    const Segment& s = segments[k / 2];
    const XY& p = k % 2 == 0 ? s.first : s.second;
    r.points(row, 1) = p.first;
    r.points(row, 2) = p.second;
    r.ends(row, 1) = k / 2 + 1;
    r.ends(row, 2) = k % 2 + 1;
  }
  return r;
}

// Sides of a polygon given by its corners: corner k to corner k + 1, the last back to the first.
std::vector<Segment> ring(std::initializer_list<XY> corners) {
  std::vector<XY> c(corners);
  std::vector<Segment> out;
  for (size_t k = 0; k < c.size(); ++k) out.push_back({c[k], c[(k + 1) % c.size()]});
  return out;
}
std::vector<Segment> unit_square(double x, double y) {
  return ring({{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}});
}
std::vector<Segment> join(std::vector<std::vector<Segment>> parts) {
  std::vector<Segment> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<XY> points_of(const VECTOR& v) {
  std::vector<XY> out;
  for (const SEGMENT_PTR* r : test::records_of(v)) out.push_back({r->vertex->x, r->vertex->y});
  return out;
}

// Twice the signed area (counter-clockwise positive) of the vertices taken as a ring.
double twice_signed_area(const std::vector<XY>& p) {
  double s = 0.0;
  for (size_t k = 0; k < p.size(); ++k) {
    const XY& a = p[k];
    const XY& b = p[(k + 1) % p.size()];
    s += a.first * b.second - b.first * a.second;
  }
  return s;
}

// Each vertex is followed by the next one along some segment: the chain follows the segments'
// direction (the closing step of a ring included).
bool follows_segments(const VECTOR& v, const std::vector<Segment>& segments) {
  const std::vector<XY> p = points_of(v);
  const size_t steps = v.closed ? p.size() : p.size() - 1;
  for (size_t k = 0; k < steps; ++k) {
    const Segment s{p[k], p[(k + 1) % p.size()]};
    if (std::find(segments.begin(), segments.end(), s) == segments.end()) return false;
  }
  return true;
}

// The outlines of the zone, sorted (closed ones last, then by size) so that cases do not
// depend on the order in which chains are started.
std::vector<std::pair<bool, int32_t>> shapes(const ZONE& zone) {
  std::vector<std::pair<bool, int32_t>> out;
  for (int32_t i = 1; i <= zone.vectors.count; ++i) {
    out.push_back({zone.vectors.vector(i).closed, zone.vectors.vector(i).nb_vertices});
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct ChainCase {
  const char* name;
  std::vector<Segment> segments;
  std::vector<std::pair<bool, int32_t>> expected;  // (closed, vertices), sorted
};

TEST(BuildZonePolygons, ChainsSegmentsIntoRingsAndLinesWhateverTheirOrder) {
  const std::vector<ChainCase> cases = {
      {"square", unit_square(0, 0), {{true, 4}}},
      {"open polyline", {{{0, 0}, {1, 0}}, {{1, 0}, {1, 1}}, {{1, 1}, {2, 1}}}, {{false, 4}}},
      // A free end sends everything to open chains: the square ends on a copy of its start.
      {"square and a lone segment",
       join({unit_square(0, 0), {{{5, 5}, {6, 5}}}}),
       {{false, 2}, {false, 5}}},
      {"squares touching at a corner",
       join({unit_square(0, 0), unit_square(1, 1)}),
       {{true, 4}, {true, 4}}},
      // The middle square has two shared corners: two pieces joined into one ring.
      {"staircase of three squares",
       join({unit_square(0, 0), unit_square(1, 1), unit_square(2, 2)}),
       {{true, 4}, {true, 4}, {true, 4}}},
      {"outline with a hole",
       join({ring({{0, 0}, {3, 0}, {3, 3}, {0, 3}}), ring({{1, 1}, {1, 2}, {2, 2}, {2, 1}})}),
       {{true, 4}, {true, 4}}},
  };
  for (const ChainCase& c : cases) {
    for (const unsigned seed : {0u, 1u, 2u, 3u, 7u, 11u}) {
      SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
      SegmentRows r = rows_of(c.segments, seed);
      ZONE zone;
      build_zone_polygons(zone, r.points, r.ends, r.n, 1e-8);
      EXPECT_EQ(shapes(zone), c.expected);
      for (int32_t i = 1; i <= zone.vectors.count; ++i) {
        const VECTOR& v = zone.vectors.vector(i);
        EXPECT_TRUE(test::chain_is_sound(v));
        if (v.closed) {
          EXPECT_TRUE(follows_segments(v, c.segments));
        }
        EXPECT_EQ(v.ref_count, 1);
      }
    }
  }
}

// The same segments with each segment's end moved by (gap, gap): the two ends that meet at a
// corner then differ as corners computed from two neighbouring cells do, to rounding.
std::vector<Segment> ends_moved(std::vector<Segment> segments, double gap) {
  for (Segment& s : segments) s.second = {s.second.first + gap, s.second.second + gap};
  return segments;
}

// Like follows_segments, each point within the tolerance of the segment's.
bool follows_segments_within(const VECTOR& v, const std::vector<Segment>& segments, double tol) {
  const std::vector<XY> p = points_of(v);
  const auto near = [tol](const XY& a, const XY& b) {
    return std::fabs(a.first - b.first) <= tol && std::fabs(a.second - b.second) <= tol;
  };
  for (size_t k = 0; k < p.size(); ++k) {
    const XY& a = p[k];
    const XY& b = p[(k + 1) % p.size()];
    if (near(a, b)) return false;  // a corner given twice
    if (std::none_of(segments.begin(), segments.end(), [&](const Segment& s) {
          return near(a, s.first) && near(b, s.second);
        })) {
      return false;
    }
  }
  return true;
}

TEST(BuildZonePolygons, EndsThatMeetOnlyToRoundingStillCloseRingsAlongTheirSegments) {
  // Corners shared by two rings are where the pieces are joined: by exact ends alone, a piece
  // found no partner or was joined reversed, against its segments.
  const std::vector<ChainCase> cases = {
      {"square", unit_square(0, 0), {{true, 4}}},
      {"squares touching at a corner",
       join({unit_square(0, 0), unit_square(1, 1)}),
       {{true, 4}, {true, 4}}},
      {"staircase of three squares",
       join({unit_square(0, 0), unit_square(1, 1), unit_square(2, 2)}),
       {{true, 4}, {true, 4}, {true, 4}}},
      {"two squares touching an L at its two corners",
       join({ring({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}), unit_square(2, 1),
             unit_square(1, 2)}),
       {{true, 4}, {true, 4}, {true, 6}}},
      {"outline with a hole",
       join({ring({{0, 0}, {3, 0}, {3, 3}, {0, 3}}), ring({{1, 1}, {1, 2}, {2, 2}, {2, 1}})}),
       {{true, 4}, {true, 4}}},
  };
  for (const ChainCase& c : cases) {
    for (const double gap : {2e-12, -3e-12, 4e-9}) {
      const std::vector<Segment> segments = ends_moved(c.segments, gap);
      for (const unsigned seed : {0u, 1u, 2u, 3u, 5u, 7u, 11u, 13u}) {
        SCOPED_TRACE(testing::Message() << c.name << ", gap " << gap << ", seed " << seed);
        SegmentRows r = rows_of(segments, seed);
        ZONE zone;
        build_zone_polygons(zone, r.points, r.ends, r.n, 1e-8);
        EXPECT_EQ(shapes(zone), c.expected);
        for (int32_t i = 1; i <= zone.vectors.count; ++i) {
          const VECTOR& v = zone.vectors.vector(i);
          EXPECT_TRUE(test::chain_is_sound(v));
          EXPECT_TRUE(follows_segments_within(v, segments, 1e-8)) << "vector " << i;
        }
      }
    }
  }
}

TEST(BuildZonePolygons, OpenChainsStartAtFreeEndsAndLoopsEndOnTheirStart) {
  SegmentRows r = rows_of({{{0, 0}, {1, 0}}, {{1, 0}, {1, 1}}, {{1, 1}, {2, 1}}}, 5);
  ZONE zone;
  build_zone_polygons(zone, r.points, r.ends, r.n, 1e-8);
  ASSERT_EQ(zone.vectors.count, 1);
  const std::vector<XY> p = points_of(zone.vectors.vector(1));
  const std::vector<XY> forwards = {{0, 0}, {1, 0}, {1, 1}, {2, 1}};
  const std::vector<XY> backwards(forwards.rbegin(), forwards.rend());
  EXPECT_TRUE(p == forwards || p == backwards);

  SegmentRows s = rows_of(join({unit_square(0, 0), {{{5, 5}, {6, 5}}}}), 3);
  ZONE loops;
  build_zone_polygons(loops, s.points, s.ends, s.n, 1e-8);
  for (int32_t i = 1; i <= loops.vectors.count; ++i) {
    const std::vector<XY> q = points_of(loops.vectors.vector(i));
    if (q.size() == 5) {
      EXPECT_EQ(q.front(), q.back());
    }
  }

  // The same square on its own, forced to open chains.
  SegmentRows t = rows_of(unit_square(0, 0), 2);
  ZONE forced;
  build_zone_polygons(forced, t.points, t.ends, t.n, 1e-8, true);
  ASSERT_EQ(forced.vectors.count, 1);
  EXPECT_FALSE(forced.vectors.vector(1).closed);
  EXPECT_EQ(forced.vectors.vector(1).nb_vertices, 5);
}

TEST(BuildZonePolygons, EndsMatchWithinTheToleranceOnly) {
  for (const auto& [gap, pieces] : std::vector<std::pair<double, int32_t>>{{5e-9, 1}, {2e-8, 2}}) {
    SCOPED_TRACE(gap);
    SegmentRows r = rows_of({{{0, 0}, {1, 0}}, {{1 + gap, gap}, {2, 0}}});
    ZONE zone;
    build_zone_polygons(zone, r.points, r.ends, r.n, 1e-8);
    EXPECT_EQ(zone.vectors.count, pieces);
  }
}

TEST(BuildZonePolygons, AmongForwardContinuationsTheMostCounterClockwiseIsJoined) {
  // Corner A carries a loop of its own (A has four ends), chain Q runs from A to R, where two
  // chains leave for B; from B one chain goes back to A. Neither leaving chain meets both of
  // Q's ends, so the turn at R decides; mirrored in y, the other one wins.
  for (const double side : {1.0, -1.0}) {
    SCOPED_TRACE(side);
    auto at = [side](double x, double y) { return XY{x, side * y}; };
    const std::vector<Segment> segments = {
        {at(0, 0), at(1, 0)},  {at(1, 0), at(2, 0)},    {at(2, 0), at(3, 0)},   // Q: A to R
        {at(3, 0), at(3, 1)},  {at(3, 1), at(4, 1)},                            // R to B, left
        {at(3, 0), at(4, 0)},  {at(4, 0), at(4, 1)},                            // R to B, ahead
        {at(4, 1), at(2, 2)},  {at(2, 2), at(0, 0)},                            // B to A
        {at(0, 0), at(-1, 0)}, {at(-1, 0), at(-1, -1)}, {at(-1, -1), at(0, 0)}  // loop at A
    };
    // Seen from (2, 0) towards R, (3, 1) lies counter-clockwise of (4, 0); mirrored, clockwise.
    const XY winner = side > 0 ? at(3, 1) : at(4, 0);
    const XY loser = side > 0 ? at(4, 0) : at(3, 1);
    for (const unsigned seed : {0u, 1u, 4u, 9u}) {
      SegmentRows r = rows_of(segments, seed);
      ZONE zone;
      build_zone_polygons(zone, r.points, r.ends, r.n, 1e-8);
      bool joined_turn = false;
      for (int32_t i = 1; i <= zone.vectors.count; ++i) {
        const VECTOR& v = zone.vectors.vector(i);
        const std::vector<XY> p = points_of(v);
        const size_t triples = v.closed ? p.size() : (p.size() >= 2 ? p.size() - 2 : 0);
        for (size_t k = 0; k < triples; ++k) {
          const XY& a = p[k % p.size()];
          const XY& b = p[(k + 1) % p.size()];
          const XY& c = p[(k + 2) % p.size()];
          if (a == at(2, 0) && b == at(3, 0)) {
            EXPECT_NE(c, loser);
            joined_turn = joined_turn || c == winner;
          }
        }
      }
      EXPECT_TRUE(joined_turn) << "seed " << seed;
    }
  }
}

TEST(BuildZonePolygons, RingsOfRandomPatchesEncloseThePatchArea) {
  std::mt19937 rng(42);
  for (int trial = 0; trial < 20; ++trial) {
    const int nx = 12 + trial, ny = 9 + trial / 2;
    std::bernoulli_distribution in(trial % 2 == 0 ? 0.5 : 0.7);
    std::vector<char> cell(static_cast<size_t>(nx * ny));
    for (char& c : cell) c = in(rng);
    auto inside = [&](int i, int j) {
      return i >= 0 && j >= 0 && i < nx && j < ny && cell[static_cast<size_t>(i + nx * j)];
    };
    // Each side that faces the outside, counter-clockwise around its cell.
    std::vector<Segment> sides;
    int cells = 0;
    for (int j = 0; j < ny; ++j) {
      for (int i = 0; i < nx; ++i) {
        if (!inside(i, j)) continue;
        ++cells;
        const XY ll{i, j}, lr{i + 1, j}, ur{i + 1, j + 1}, ul{i, j + 1};
        if (!inside(i, j - 1)) sides.push_back({ll, lr});
        if (!inside(i + 1, j)) sides.push_back({lr, ur});
        if (!inside(i, j + 1)) sides.push_back({ur, ul});
        if (!inside(i - 1, j)) sides.push_back({ul, ll});
      }
    }
    SCOPED_TRACE("trial " + std::to_string(trial));
    SegmentRows r = rows_of(sides, static_cast<unsigned>(trial + 1));
    ZONE zone;
    build_zone_polygons(zone, r.points, r.ends, r.n, 1e-8);
    double area = 0.0;
    int32_t segments = 0;
    for (int32_t i = 1; i <= zone.vectors.count; ++i) {
      const VECTOR& v = zone.vectors.vector(i);
      ASSERT_TRUE(v.closed);
      ASSERT_TRUE(test::chain_is_sound(v));
      EXPECT_TRUE(follows_segments(v, sides));
      area += twice_signed_area(points_of(v)) / 2.0;
      segments += v.nb_segments;
    }
    EXPECT_DOUBLE_EQ(area, cells);
    EXPECT_EQ(segments, static_cast<int32_t>(sides.size()));
  }
}

TEST(BuildZonePolygons, SortsTheCallersRowsByXThenYWithinRuns) {
  // Two x runs: 0 and 1 (1 + 4e-9 belongs to the run of 1).
  SegmentRows r = rows_of(
      {{{1, 3}, {1 + 4e-9, 1}}, {{0, 2}, {0, 0}}, {{1 + 4e-9, 0}, {0, 5}}, {{1, 2}, {0, 1}}}, 6);
  const SegmentRows before = rows_of(
      {{{1, 3}, {1 + 4e-9, 1}}, {{0, 2}, {0, 0}}, {{1 + 4e-9, 0}, {0, 5}}, {{1, 2}, {0, 1}}}, 6);
  ZONE zone;
  build_zone_polygons(zone, r.points, r.ends, r.n, 1e-8, true);
  std::vector<double> ys_run0, ys_run1;
  for (int32_t i = 1; i <= r.n; ++i) {
    if (i > 1) {
      EXPECT_LE(r.points(i - 1, 1), r.points(i, 1));
    }
    (r.points(i, 1) < 0.5 ? ys_run0 : ys_run1).push_back(r.points(i, 2));
    // Each row still names the end that lies at its y.
    bool found = false;
    for (int32_t k = 1; k <= before.n; ++k) {
      found = found || (before.ends(k, 1) == r.ends(i, 1) && before.ends(k, 2) == r.ends(i, 2) &&
                        before.points(k, 2) == r.points(i, 2));
    }
    EXPECT_TRUE(found) << "row " << i;
  }
  EXPECT_TRUE(std::is_sorted(ys_run0.begin(), ys_run0.end()));
  EXPECT_TRUE(std::is_sorted(ys_run1.begin(), ys_run1.end()));
  EXPECT_EQ(ys_run0.size(), 4u);
}

TEST(BuildZonePolygons, NoPointsOrOneSegmentAndBrokenContracts) {
  ZONE zone;
  zone.vectors.add_vector_to_list(test::make_vector({{9, 9}, {8, 8}}));
  Array2<double> points(2, 2);
  Array2<int32_t> ends(2, 2);
  build_zone_polygons(zone, points, ends, 0, 1e-8);
  EXPECT_EQ(zone.vectors.count, 1);

  points(1, 1) = 3, points(1, 2) = 4, points(2, 1) = 5, points(2, 2) = 6;
  ends(1, 1) = 1, ends(1, 2) = 2, ends(2, 1) = 1, ends(2, 2) = 1;
  build_zone_polygons(zone, points, ends, 2, 1e-8);
  ASSERT_EQ(zone.vectors.count, 2);  // the vector already there stays first
  EXPECT_EQ(points_of(zone.vectors.vector(2)), (std::vector<XY>{{3, 4}}));

  struct Broken {
    const char* name;
    std::vector<std::array<int32_t, 2>> ends;
  };
  const std::vector<Broken> broken = {
      {"end given twice", {{1, 1}, {1, 1}, {2, 1}, {2, 2}}},
      {"end number 3", {{1, 1}, {1, 3}, {2, 1}, {2, 2}}},
      {"segment 0", {{0, 1}, {1, 2}, {2, 1}, {2, 2}}},
      {"segment beyond n / 2", {{1, 1}, {1, 2}, {3, 1}, {3, 2}}},
  };
  for (const Broken& b : broken) {
    SCOPED_TRACE(b.name);
    Array2<double> p(4, 2);
    Array2<int32_t> e(4, 2);
    for (int32_t i = 1; i <= 4; ++i) {
      p(i, 1) = i, p(i, 2) = 0;
      e(i, 1) = b.ends[i - 1][0], e(i, 2) = b.ends[i - 1][1];
    }
    ZONE z;
    ConsoleCapture capture;
    EXPECT_THROW(build_zone_polygons(z, p, e, 4, 1e-8), ProcessStop);
    EXPECT_NE(capture.text().find("ERROR in build_zone_polygons"), std::string::npos);
  }
  Array2<double> small(2, 2);
  Array2<int32_t> small_ends(2, 2);
  ConsoleCapture capture;
  EXPECT_THROW(build_zone_polygons(zone, small, small_ends, 4, 1e-8), ProcessStop);
}

TEST(ReleaseZones, ZonesAndVectorsHeldElsewhereStayAlive) {
  DYNAMIC_LIST_OF_VECTOR other_list;
  auto* zone = new ZONE;
  VECTOR* kept = test::make_vector({{0, 0}, {1, 0}});
  zone->vectors.add_vector_to_list(kept);
  zone->vectors.add_vector_to_list(test::make_vector({{2, 0}, {3, 0}}));
  other_list.add_vector_to_list(kept);

  ZONES set, other_set;
  set.zones.add_zone_to_list(zone);
  other_set.zones.add_zone_to_list(zone);
  release_zone_vectors(*zone);  // held by two sets: nothing happens
  EXPECT_EQ(zone->vectors.count, 2);

  release_all_zones(set);
  EXPECT_EQ(set.zones.count, 0);
  EXPECT_EQ(zone->ref_count, 1);
  EXPECT_EQ(zone->vectors.count, 2);

  release_zone_vectors(*zone);
  EXPECT_EQ(zone->vectors.count, 0);
  EXPECT_EQ(zone->vectors_with_values.count, 0);
  EXPECT_EQ(kept->ref_count, 1);  // still in the other list
  EXPECT_EQ(kept->nb_vertices, 2);
  EXPECT_EQ(other_set.zones.count, 1);  // the zone itself stays in its set

  release_all_zones(other_set);
  EXPECT_EQ(other_set.zones.count, 0);
}

}  // namespace
}  // namespace nolt
