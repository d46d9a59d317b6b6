#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"
#include "vectors/model/vector_test_support.hpp"

namespace nolt {
namespace {

using test::make_vector;
using test::xs_of;

std::unique_ptr<VECTOR> ring(std::initializer_list<std::pair<double, double>> points) {
  return std::unique_ptr<VECTOR>(make_vector(points, true));
}

VERTEX at(double x, double y) {
  VERTEX p;
  p.set_vertex(x, y);
  return p;
}

TEST(Rings, AreaAndOrientation) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> points;
    double want_area;
    int want_sign;
  } cases[] = {
      {"unit square counter-clockwise", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 1, -1},
      {"unit square clockwise", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 1, 1},
      {"far from the origin",
       {{250000, 150000}, {250001, 150000}, {250001, 150001}, {250000, 150001}},
       1,
       -1},
      {"collinear", {{0, 0}, {1, 1}, {2, 2}}, 0, 0},
      {"no vertex", {}, 0, 0},
  };
  for (const auto& c : cases) {
    VECTOR v;
    for (const auto& [x, y] : c.points) v.add_point_to_vector(x, y);
    v.compute_area_and_orientation();
    EXPECT_EQ(v.area, c.want_area) << c.what;  // exact, also far from the origin
    EXPECT_EQ(v.rotation, c.want_sign) << c.what;
  }
}

TEST(Rings, ReverseInPlace) {
  auto v = ring({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  v->compute_area_and_orientation();
  v->reverse_vector_in_place();
  ASSERT_TRUE(test::chain_is_sound(*v));
  EXPECT_EQ(xs_of(*v), (std::vector<double>{0, 0, 1, 1}));
  EXPECT_EQ(v->rotation, 1);
  v->reverse_vector_in_place();
  EXPECT_EQ(xs_of(*v), (std::vector<double>{0, 1, 1, 0}));
  EXPECT_EQ(v->rotation, -1);
  std::unique_ptr<VECTOR> open(make_vector({{0, 0}, {1, 0}, {2, 1}}));
  open->rotation = -1;
  open->reverse_vector_in_place();
  ASSERT_TRUE(test::chain_is_sound(*open));
  EXPECT_EQ(xs_of(*open), (std::vector<double>{2, 1, 0}));
  EXPECT_EQ(open->rotation, -1);
}

TEST(Rings, PointInclusion) {
  auto square = ring({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  struct Case {
    const char* what;
    double x, y;
    bool want;
  } cases[] = {
      {"centre", 0.5, 0.5, true},       {"right of it", 1.5, 0.5, false},
      {"above it", 0.5, 2, false},      {"on the left edge", 0, 0.5, true},
      {"left of it", -0.5, 0.5, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_vertex_inside_vector(at(c.x, c.y), *square), c.want) << c.what;
  std::unique_ptr<VECTOR> open(make_vector({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
  EXPECT_FALSE(is_vertex_inside_vector(at(0.5, 0.5), *open));

  // A notch whose horizontal edge and vertices lie on the test line: (0.5, 1) lies in the
  // notch's mouth, outside; (1.5, 1) inside.
  auto notched = ring({{0, 0}, {2, 0}, {2, 2}, {1, 2}, {1, 1}, {0, 1}});
  EXPECT_TRUE(is_vertex_inside_vector(at(1.5, 1.5), *notched));
  EXPECT_FALSE(is_vertex_inside_vector(at(0.5, 1.5), *notched));
  EXPECT_TRUE(is_vertex_inside_vector(at(0.5, 0.5), *notched));
  EXPECT_TRUE(is_vertex_inside_vector(at(1.5, 1.0), *notched));
  EXPECT_FALSE(is_vertex_inside_vector(at(-0.5, 1.0), *notched));
}

TEST(Rings, SecondNamesAnswerAsTheirOperations) {
  auto notched = ring({{0, 0}, {2, 0}, {2, 2}, {1, 2}, {1, 1}, {0, 1}});
  std::unique_ptr<VECTOR> open(make_vector({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
  struct Case {
    VECTOR* vector;
    double x, y;
  } cases[] = {{notched.get(), 1.5, 1.5}, {notched.get(), 0.5, 1.5}, {open.get(), 0.5, 0.5}};
  for (const auto& c : cases)
    EXPECT_EQ(c.vector->is_point_in_vector(at(c.x, c.y)),
              is_vertex_inside_vector(at(c.x, c.y), *c.vector))
        << c.x << " " << c.y;
}

// Even-odd rule by counting the edges that a ray to +x crosses (half-open in y).
bool crossing_number_inside(const std::vector<std::pair<double, double>>& p, double x, double y) {
  bool inside = false;
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
    const auto [xi, yi] = p[i];
    const auto [xj, yj] = p[j];
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

TEST(Rings, InclusionAgreesWithACrossingCountOnRandomStarPolygons) {
  std::mt19937_64 random(19);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int polygon = 0; polygon < 20; ++polygon) {
    // A star-shaped outline (increasing angles, random radii) is simple.
    const int n = 5 + polygon * 7;
    std::vector<std::pair<double, double>> p;
    VECTOR v;
    for (int k = 0; k < n; ++k) {
      const double angle = 2 * M_PI * (k + 0.5 * unit(random)) / n;
      const double radius = 0.3 + unit(random);
      p.emplace_back(radius * std::cos(angle), radius * std::sin(angle));
      v.add_point_to_vector(p.back().first, p.back().second);
    }
    v.close_vector();
    for (int k = 0; k < 500; ++k) {
      const double x = 2.8 * unit(random) - 1.4, y = 2.8 * unit(random) - 1.4;
      EXPECT_EQ(is_vertex_inside_vector(at(x, y), v), crossing_number_inside(p, x, y))
          << "polygon " << polygon << " point " << x << " " << y;
    }
  }
}

TEST(Rings, ZoneRingsBecomeOutlineAndHole) {
  for (bool outer_clockwise : {false, true}) {
    ZONE zone;
    VECTOR* hole = make_vector({{1, 1}, {2, 1}, {2, 2}, {1, 2}}, true);
    VECTOR* outer = make_vector({{0, 0}, {3, 0}, {3, 3}, {0, 3}}, true);
    zone.vectors.add_vector_to_list(hole);  // the hole first
    zone.vectors.add_vector_to_list(outer);
    zone.orient_zone_rings(outer_clockwise);
    EXPECT_EQ(&zone.vectors.vector(1), outer) << outer_clockwise;
    EXPECT_EQ(&zone.vectors.vector(2), hole) << outer_clockwise;
    EXPECT_EQ(outer->rotation, outer_clockwise ? 1 : -1);
    EXPECT_EQ(hole->rotation, outer_clockwise ? -1 : 1);
    EXPECT_TRUE(test::chain_is_sound(*outer));
    EXPECT_FALSE(is_vertex_in_zone(at(1.5, 1.5), zone));  // in the hole
    EXPECT_TRUE(is_vertex_in_zone(at(0.5, 1.5), zone));
  }
  ZONES set;
  auto* single = new ZONE;
  set.zones.add_zone_to_list(single);
  VECTOR* clockwise = make_vector({{0, 0}, {0, 1}, {1, 1}, {1, 0}}, true);
  single->vectors.add_vector_to_list(clockwise);
  single->vectors.add_vector_to_list(make_vector({{5, 5}}));  // one vertex: left as it is
  EXPECT_EQ(set.orient_all_zone_rings(), 1);
  EXPECT_EQ(clockwise->rotation, -1);
  EXPECT_EQ(single->vectors.vector(2).rotation, 0);
  EXPECT_EQ(single->vectors.vector(2).area, 0.0);  // measured though not turned
}

TEST(Rings, OrientZonePolygonsIsTheRingOrientation) {
  // A hole listed first, both rings counter-clockwise, a repeated vertex on the outline.
  const auto run = [](bool named) {
    ZONE zone;
    zone.vectors.add_vector_to_list(make_vector({{1, 1}, {2, 1}, {2, 2}, {1, 2}}, true));
    zone.vectors.add_vector_to_list(make_vector({{0, 0}, {3, 0}, {3, 0}, {3, 3}, {0, 3}}, true));
    named ? zone.orient_zone_polygons(true) : zone.orient_zone_rings(true);
    std::vector<double> f;
    for (int32_t k = 1; k <= 2; ++k) {
      const VECTOR& v = zone.vectors.vector(k);
      f.insert(f.end(), {double(v.nb_vertices), double(v.rotation), v.area,
                         v.first_segment->vertex->x, v.first_segment->next->vertex->x});
    }
    return f;
  };
  EXPECT_EQ(run(true), run(false));
}

// Twice the signed area of the ring as it now runs, from its vertices: positive
// counter-clockwise.
double shoelace(const VECTOR& v) {
  double s = 0.0;
  const SEGMENT_PTR* r = v.first_segment;
  for (int32_t k = 0; k < v.nb_vertices; ++k, r = r->next) {
    // An open ring is closed by its first vertex.
    const VERTEX& b = r->next != nullptr ? *r->next->vertex : *v.first_segment->vertex;
    s += r->vertex->x * b.y - b.x * r->vertex->y;
  }
  return s;
}

using Points = std::vector<std::pair<double, double>>;

std::vector<Points> rings_of(const ZONE& zone) {
  std::vector<Points> out;
  for (int32_t k = 1; k <= zone.vectors.count; ++k) {
    Points p;
    const SEGMENT_PTR* r = zone.vectors.vector(k).first_segment;
    for (int32_t c = 0; c < zone.vectors.vector(k).nb_vertices; ++c, r = r->next)
      p.emplace_back(r->vertex->x, r->vertex->y);
    out.push_back(p);
  }
  return out;
}

VECTOR* vector_of(const Points& points, bool closed = true) {
  auto* v = new VECTOR;
  for (const auto& [x, y] : points) v->add_point_to_vector(x, y);
  if (closed) v->close_vector();
  return v;
}

// A ring that should come out as an outline (`outer`) or a hole, as the zone lists it.
struct GivenRing {
  Points points;
  bool outer;
};

// Orients the zone and checks each ring's turn against what it is, the first vector against
// the largest outline, and that no ring lost or gained a vertex.
void expect_rings_oriented(ZONE& zone, const std::vector<GivenRing>& given, const VECTOR* largest,
                           bool outer_clockwise, const std::string& what) {
  zone.orient_zone_rings(outer_clockwise);
  ASSERT_EQ(size_t(zone.vectors.count), given.size()) << what;
  EXPECT_EQ(&zone.vectors.vector(1), largest) << what;
  for (int32_t k = 1; k <= zone.vectors.count; ++k) {
    const VECTOR& v = zone.vectors.vector(k);
    ASSERT_TRUE(test::chain_is_sound(v)) << what;
    // Which given ring this is: by its set of vertices, whatever the direction.
    const GivenRing* g = nullptr;
    Points mine = rings_of(zone)[size_t(k - 1)];
    std::sort(mine.begin(), mine.end());
    for (const GivenRing& c : given) {
      Points theirs = c.points;
      std::sort(theirs.begin(), theirs.end());
      if (theirs == mine) g = &c;
    }
    ASSERT_NE(g, nullptr) << what << ", ring " << k;
    const bool clockwise = shoelace(v) < 0.0;
    EXPECT_EQ(clockwise, g->outer ? outer_clockwise : !outer_clockwise)
        << what << ", ring " << k << (g->outer ? " (outline)" : " (hole)");
    EXPECT_EQ(v.rotation, clockwise ? 1 : -1) << what << ", ring " << k;
  }
}

// Outlines along cell sides, as the outlines of a patch of cells come: outer rings
// counter-clockwise, holes clockwise. Each point of such a ring's sides lies on a grid line
// that passes through corners and along sides of the other rings.
TEST(Rings, RingsAlongCellSidesAreOutlinesOrHolesExactly) {
  struct Case {
    const char* what;
    std::vector<const char*> cells;  // the patch, top row first
    std::vector<GivenRing> rings;    // in cell units from the grid's lower left corner
    size_t largest;                  // index of the largest outline
  } cases[] = {
      {"a one-cell hole whose lower side lies on the line through two corners of the outline",
       {"..#..", "#####", "####.", "###.#", "#####"},
       {{{{4, 3}, {5, 3}, {5, 4}, {4, 4}, {3, 4}, {3, 5}, {2, 5}, {2, 4}, {1, 4}, {0, 4}, {0, 3},
          {0, 2}, {0, 1}, {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {5, 1}, {5, 2}, {4, 2}},
         true},
        {{{4, 1}, {3, 1}, {3, 2}, {4, 2}}, false}},
       0},
      {"cells meeting the outline at a corner only",
       {"#######..", "#...#.###", ".#.#..#.#"},
       {{{{4, 1}, {4, 2}, {3, 2}, {2, 2}, {1, 2}, {1, 1}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3},
          {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}, {7, 2}, {8, 2}, {9, 2}, {9, 1}, {9, 0}, {8, 0},
          {8, 1}, {7, 1}, {7, 0}, {6, 0}, {6, 1}, {6, 2}, {5, 2}, {5, 1}},
         true},
        {{{4, 1}, {3, 1}, {3, 0}, {4, 0}}, true},
        {{{1, 1}, {2, 1}, {2, 0}, {1, 0}}, true}},
       0},
  };
  // A corner is the side of a cell half a cell from its centre: the cells around it give it
  // to rounding only, so the corners along one grid line differ in their last bits.
  std::mt19937_64 random(7);
  const auto corner = [&](double n, double d, double o, int draw) {
    if (draw == 0) return o + n * d;
    return random() % 2 == 0 ? (n - 0.5) * d + o + d / 2 : (n + 0.5) * d + o - d / 2;
  };
  for (const Case& c : cases) {
    for (double d : {0.3, 1.0, 25.0}) {
      for (double o : {0.0, 123456.7}) {
        for (int draw = 0; draw < 20; ++draw) {
          for (bool outer_clockwise : {false, true}) {
            // Outlines counter-clockwise, holes clockwise, in the order given and, reversed, the
            // largest outline last.
            for (bool reversed_order : {false, true}) {
              const std::string what = std::string(c.what) + ", cell " + std::to_string(d) +
                                       ", origin " + std::to_string(o) + ", corners " +
                                       std::to_string(draw) +
                                       (outer_clockwise ? ", outlines clockwise" : "") +
                                       (reversed_order ? ", listed backwards" : "");
              std::vector<GivenRing> given;
              for (const GivenRing& r : c.rings) {
                Points p;
                for (const auto& [x, y] : r.points) {
                  const double cx = corner(x, d, o, draw);
                  p.emplace_back(cx, corner(y, d, o, draw));
                }
                Points q = p;
                std::reverse(q.begin(), q.end());
                double twice = 0.0;
                for (size_t k = 0; k < p.size(); ++k)
                  twice += p[k].first * p[(k + 1) % p.size()].second -
                           p[(k + 1) % p.size()].first * p[k].second;
                given.push_back({(twice > 0.0) == r.outer ? p : q, r.outer});
              }
              ZONE zone;
              std::vector<VECTOR*> made;
              for (const GivenRing& r : given) made.push_back(vector_of(r.points));
              for (size_t k = 0; k < made.size(); ++k)
                zone.vectors.add_vector_to_list(made[reversed_order ? made.size() - 1 - k : k]);
              expect_rings_oriented(zone, given, made[c.largest], outer_clockwise, what);
              // Every cell centre lies inside the zone (even-odd over its rings) exactly when the
              // cell is in the patch.
              const std::vector<Points> now = rings_of(zone);
              const int32_t ny = int32_t(c.cells.size());
              for (int32_t j = 0; j < ny; ++j) {
                for (int32_t i = 0; c.cells[size_t(ny - 1 - j)][i] != '\0'; ++i) {
                  int inside = 0;
                  for (const Points& p : now)
                    inside += crossing_number_inside(p, o + (i + 0.5) * d, o + (j + 0.5) * d);
                  EXPECT_EQ(inside % 2 == 1, c.cells[size_t(ny - 1 - j)][i] == '#')
                      << what << ", cell " << i << " " << j;
                }
              }
            }
          }
        }
      }
    }
  }
}

// A star-shaped ring around (cx, cy): n vertices at angles near k 2 pi / n and radii between
// 0.8 r and r, so that a star of radius 0.6 r around the same centre lies inside it.
Points star(std::mt19937_64& random, double cx, double cy, double r, int n, bool clockwise) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Points p;
  for (int k = 0; k < n; ++k) {
    const double angle = 2 * M_PI * (k + 0.3 * unit(random)) / n;
    const double radius = r * (0.8 + 0.2 * unit(random));
    p.emplace_back(cx + radius * std::cos(angle), cy + radius * std::sin(angle));
  }
  if (clockwise) std::reverse(p.begin(), p.end());
  return p;
}

TEST(Rings, GeneralRingsAreOutlinesOrHolesByTheirDepth) {
  std::mt19937_64 random(2027);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 200; ++trial) {
    const double o = trial % 2 == 0 ? 0.0 : 123456.7;
    const double scale = trial % 3 == 0 ? 0.3 : (trial % 3 == 1 ? 1.0 : 25.0);
    const auto draw = [&] { return unit(random) < 0.5; };
    // Nested stars around one centre: outline, hole, island in the hole, hole in the island;
    // beside them a second outline, sometimes larger, with a hole of its own.
    struct Item {
      Points points;
      int depth;
    };
    std::vector<Item> items;
    const int nest = 1 + trial % 4;
    for (int level = 0; level < nest; ++level) {
      items.push_back({star(random, o, o, scale * std::pow(0.6, level), 8 + int(unit(random) * 20),
                            draw()),
                       level});
    }
    const double other = scale * (0.5 + unit(random));
    items.push_back({star(random, o + 3 * scale, o, other, 8 + trial % 11, draw()), 0});
    if (draw()) items.push_back({star(random, o + 3 * scale, o, 0.6 * other, 9, draw()), 1});
    std::shuffle(items.begin(), items.end(), random);
    for (bool outer_clockwise : {false, true}) {
      ZONE zone;
      std::vector<GivenRing> given;
      const VECTOR* largest = nullptr;
      double largest_area = 0.0;
      for (const Item& item : items) {
        VECTOR* v = vector_of(item.points);
        zone.vectors.add_vector_to_list(v);
        given.push_back({item.points, item.depth % 2 == 0});
        double twice = 0.0;
        for (size_t k = 0; k < item.points.size(); ++k) {
          const auto& a = item.points[k];
          const auto& b = item.points[(k + 1) % item.points.size()];
          twice += (a.first - o) * (b.second - o) - (b.first - o) * (a.second - o);
        }
        if (item.depth % 2 == 0 && std::fabs(twice) > largest_area) {
          largest = v;
          largest_area = std::fabs(twice);
        }
      }
      const std::string what = "trial " + std::to_string(trial);
      expect_rings_oriented(zone, given, largest, outer_clockwise, what);
      for (int k = 0; k < 200; ++k) {
        const double x = o + scale * (5.0 * unit(random) - 1.5);
        const double y = o + scale * (3.0 * unit(random) - 1.5);
        int inside = 0;
        for (const Item& item : items) inside += crossing_number_inside(item.points, x, y);
        EXPECT_EQ(is_vertex_in_zone(at(x, y), zone), inside % 2 == 1)
            << what << " " << x << " " << y;
      }
    }
  }
}

TEST(Rings, OutlinesLeftOpenAndOutlinesOfEqualSize) {
  // A chain of cell sides left open that comes back to its first vertex still holds its hole.
  for (bool outer_clockwise : {false, true}) {
    ZONE zone;
    const Points outline{{0, 0}, {3, 0}, {3, 3}, {0, 3}, {0, 0}};
    const Points hole{{1, 1}, {1, 2}, {2, 2}, {2, 1}};
    VECTOR* open = vector_of(outline, false);
    VECTOR* inner = vector_of(hole);
    zone.vectors.add_vector_to_list(inner);
    zone.vectors.add_vector_to_list(open);
    zone.orient_zone_rings(outer_clockwise);
    EXPECT_EQ(&zone.vectors.vector(1), open) << outer_clockwise;
    EXPECT_EQ(shoelace(*open) < 0.0, outer_clockwise);
    EXPECT_EQ(shoelace(*inner) < 0.0, !outer_clockwise);
  }
  // Two equal squares meeting at a corner and a third outline. Each outline visited moves to
  // the front, so the third one leads after the visits: when it is smaller, the nearer the
  // front of the two equal squares takes its place; when larger, it stays.
  for (bool larger_last : {false, true}) {
    ZONE zone;
    VECTOR* a = vector_of({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    VECTOR* b = vector_of({{1, 1}, {2, 1}, {2, 2}, {1, 2}});
    VECTOR* c = larger_last ? vector_of({{5, 0}, {7, 0}, {7, 2}, {5, 2}})
                            : vector_of({{5, 0}, {5.5, 0}, {5.5, 0.5}, {5, 0.5}});
    for (VECTOR* v : {a, b, c}) zone.vectors.add_vector_to_list(v);
    zone.orient_zone_rings();
    EXPECT_EQ(&zone.vectors.vector(1), larger_last ? c : a) << larger_last;
    for (int32_t k = 1; k <= 3; ++k) EXPECT_EQ(zone.vectors.vector(k).rotation, -1) << larger_last;
  }
}

TEST(EdgeLineTest, CrossingsAndTheEndPointRule) {
  VERTEX first, second;
  int32_t count = 0;
  // A plain crossing of a vertical line.
  std::unique_ptr<VECTOR> v(make_vector({{0, 0}, {2, 2}}));
  EXPECT_TRUE(cross_edge_with_line(*v->first_segment, 1.0, first, second, count, 2, -1, 1e-8));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(first.x, 1.0);
  EXPECT_EQ(first.y, 1.0);
  // Axis 3 or a parallel edge: no crossing.
  EXPECT_FALSE(cross_edge_with_line(*v->first_segment, 1.0, first, second, count, 3));
  std::unique_ptr<VECTOR> flat(make_vector({{0, 1}, {2, 1}}));
  EXPECT_FALSE(cross_edge_with_line(*flat->first_segment, 0.5, first, second, count, 1, -1, 1e-8));
  // An end on the line where the outline goes on across it is left to the next edge; where it
  // touches and turns back it counts.
  std::unique_ptr<VECTOR> across(make_vector({{0, 0}, {1, 1}, {2, 2}}));
  EXPECT_FALSE(cross_edge_with_line(*across->first_segment, 1.0, first, second, count, 1, -1, 1e-8));
  EXPECT_TRUE(cross_edge_with_line(*across->first_segment->next, 1.0, first, second, count, 1, -1, 1e-8));
  std::unique_ptr<VECTOR> touch(make_vector({{0, 0}, {1, 1}, {2, 0}}));
  EXPECT_TRUE(cross_edge_with_line(*touch->first_segment, 1.0, first, second, count, 1, -1, 1e-8));
  EXPECT_EQ(first.x, 1.0);

  ConsoleCapture console;
  std::unique_ptr<VECTOR> two(make_vector({{0, 0}, {1, 0}}));
  EXPECT_FALSE(two->first_segment->same_rotation(1));
  EXPECT_NE(console.text().find("vertex_and_vectors - same_rotation - pas de segment suivant"),
            std::string::npos);
}

}  // namespace
}  // namespace nolt
