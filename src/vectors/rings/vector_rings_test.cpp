#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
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
