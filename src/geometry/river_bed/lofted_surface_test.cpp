// The river bed lofted between two sections and two bank pieces: the structured mesh, its
// elevations blended along the left bank, the matching of the vertex counts, the refusal.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <memory>
#include <vector>

#include "core/console/console.hpp"
#include "geometry/triangles/triangles.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

using XYZ = std::array<double, 3>;

std::unique_ptr<VECTOR> polyline(std::initializer_list<XYZ> points) {
  auto v = std::make_unique<VECTOR>();
  for (const XYZ& p : points) v->add_point_to_vector(p[0], p[1], p[2]);
  return v;
}

std::vector<XYZ> surface_points(const SURFACE& s) {
  std::vector<XYZ> out;
  for (int32_t k = 1; k <= s.vertices.count; ++k) {
    const VERTEX& v = s.vertices.vertex(k);
    out.push_back({v.x, v.y, v.z});
  }
  return out;
}

std::vector<std::array<int32_t, 3>> surface_triangles(const SURFACE& s) {
  std::vector<std::array<int32_t, 3>> out;
  for (int32_t j = 1; j <= s.triangles.nb; ++j) {
    const TRIANGLE& t = s.triangles.triangle(j);
    out.push_back({t.corner1->id, t.corner2->id, t.corner3->id});
  }
  return out;
}

void expect_points(const std::vector<XYZ>& got, const std::vector<XYZ>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_TRUE(test::close(got[k][c], want[k][c], 1e-12, 1e-12)) << "vertex " << k + 1;
    }
  }
}

TEST(LoftedSurface, ThreeBySectionsTwoByBanksGiveSixVerticesAndFourTriangles) {
  // Flat sections across x at y = 0 (z 0) and y = 20 (z 10), straight banks along y.
  auto a = polyline({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}});
  auto b = polyline({{0, 20, 10}, {5, 20, 10}, {10, 20, 10}});
  auto left = polyline({{0, 0, 0}, {0, 20, 10}});
  auto right = polyline({{10, 0, 0}, {10, 20, 10}});
  SURFACE s;
  s.build_surface_from_vectors(*a, *b, *left, *right);
  expect_points(surface_points(s),
                {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {0, 20, 10}, {5, 20, 10}, {10, 20, 10}});
  // The two triangles of each quadrilateral share the diagonal from (k, j + 1) to (k + 1, j).
  const std::vector<std::array<int32_t, 3>> want = {{1, 2, 4}, {2, 5, 4}, {2, 3, 5}, {3, 6, 5}};
  EXPECT_EQ(surface_triangles(s), want);
  for (int32_t j = 1; j <= s.triangles.nb; ++j) {
    EXPECT_GT(s.triangles.triangle(j).compute_triangle_area(false), 0.0) << "triangle " << j;
  }
  // Each corner counts its triangles: vertex 2 and vertex 5 carry three, the others fewer.
  const std::vector<int32_t> users = {1, 3, 2, 2, 3, 1};
  for (int32_t k = 1; k <= 6; ++k) EXPECT_EQ(s.vertices.vertex(k).use_count, users[k - 1]);
}

TEST(LoftedSurface, MatchesVertexCountsAndBlendsAlongTheLeftBankInSpace) {
  // Section a has a middle vertex that section b lacks; the left bank has a middle vertex that
  // the right bank lacks, and rises only on its second half.
  auto a = polyline({{0, 0, 2}, {5, 0, 0}, {10, 0, 2}});
  auto b = polyline({{0, 20, 12}, {10, 20, 12}});
  auto left = polyline({{0, 0, 0}, {0, 10, 0}, {0, 20, 10}});
  auto right = polyline({{10, 0, 0}, {10, 20, 10}});
  SURFACE s;
  s.build_surface_from_vectors(*a, *b, *left, *right);
  ASSERT_EQ(b->nb_vertices, 3);
  ASSERT_EQ(right->nb_vertices, 3);
  ASSERT_EQ(s.vertices.count, 9);
  ASSERT_EQ(s.triangles.nb, 8);
  // Middle row: the left bank's length in space is 10 + 10 sqrt(2), 10 of it before the row.
  const double t = 10.0 / (10.0 + 10.0 * std::sqrt(2.0));
  // Section b's inserted middle vertex lies on its straight line at elevation 12.
  const std::vector<XYZ> want = {
      {0, 0, 2},   {5, 0, 0},           {10, 0, 2},
      {0, 10, 2 + 10 * t}, {5, 10, 12 * t}, {10, 10, 2 + 10 * t},
      {0, 20, 12}, {5, 20, 12},         {10, 20, 12}};
  expect_points(surface_points(s), want);
}

struct PRISM_CASE {
  const char* what;
  std::vector<std::array<double, 2>> profile;  // (distance across, level) of both sections
  std::array<double, 2> origin;                // left bank point of the first section
  double angle;                                // direction across the river, from x
  int32_t bank_vertices;                       // per bank piece, evenly spaced
};

TEST(LoftedBed, IdenticalSectionsGivePrismaticBed) {
  // Two identical sections 30 m apart, straight banks through their ends: every row of the bed
  // is the section itself, each vertex at the section vertex's place across and at its level.
  const std::vector<PRISM_CASE> cases = {
      {"asymmetric vee", {{0, 4}, {2, 0}, {10, 3}}, {0, 0}, std::numbers::pi / 2, 4},
      {"trapezoid of 4 m", {{0, 3}, {3, 0}, {7, 0}, {10, 3}}, {0, 0}, std::numbers::pi / 2, 3},
      {"trapezoid in map coordinates, oblique reach",
       {{0, 312.5}, {1.5, 310.2}, {3, 309.5}, {7, 309.5}, {8, 311}, {10, 312.8}},
       {612345.25, 5412876.5}, 0.61, 7},
  };
  for (const PRISM_CASE& c : cases) {
    SCOPED_TRACE(c.what);
    const double ux = std::cos(c.angle - std::numbers::pi / 2);
    const double uy = std::sin(c.angle - std::numbers::pi / 2);  // across
    const double vx = -uy, vy = ux;                               // along the reach
    const auto at = [&](double across, double along, double z) {
      return XYZ{c.origin[0] + across * ux + along * vx, c.origin[1] + across * uy + along * vy, z};
    };
    auto a = std::make_unique<VECTOR>(), b = std::make_unique<VECTOR>();
    for (const auto& [d, z] : c.profile) {
      const XYZ p = at(d, 0, z), q = at(d, 30, z);
      a->add_point_to_vector(p[0], p[1], p[2]);
      b->add_point_to_vector(q[0], q[1], q[2]);
    }
    auto left = std::make_unique<VECTOR>(), right = std::make_unique<VECTOR>();
    const double width = c.profile.back()[0];
    for (int32_t k = 0; k < c.bank_vertices; ++k) {
      const double along = 30.0 * k / (c.bank_vertices - 1);
      const XYZ p = at(0, along, c.profile.front()[1]);
      const XYZ q = at(width, along, c.profile.back()[1]);
      left->add_point_to_vector(p[0], p[1], p[2]);
      right->add_point_to_vector(q[0], q[1], q[2]);
    }
    SURFACE s;
    s.build_surface_from_vectors(*a, *b, *left, *right);
    const int32_t d = static_cast<int32_t>(c.profile.size());
    ASSERT_EQ(s.vertices.count, d * c.bank_vertices);
    for (int32_t k = 0; k < c.bank_vertices; ++k) {
      const double along = 30.0 * k / (c.bank_vertices - 1);
      for (int32_t i = 0; i < d; ++i) {
        const VERTEX& v = s.vertices.vertex(k * d + i + 1);
        const XYZ want = at(c.profile[i][0], along, c.profile[i][1]);
        EXPECT_TRUE(test::close(v.z, want[2], 1e-9, 0)) << "row " << k + 1 << " column " << i + 1;
        EXPECT_TRUE(test::close(v.x, want[0], 1e-7, 0)) << "row " << k + 1 << " column " << i + 1;
        EXPECT_TRUE(test::close(v.y, want[1], 1e-7, 0)) << "row " << k + 1 << " column " << i + 1;
      }
    }
  }
}

// Irregular sections and banks: the fraction across the bed of section vertex i is the
// abscissa the matching gave it over the section's last one, to the last bit.
TEST(LoftedSurface, PositionsAcrossTheBedUseTheMatchingsAbscissas) {
  std::mt19937 random(193);
  std::uniform_real_distribution<double> jitter(-0.37, 0.37);
  int32_t checked = 0;
  for (int round = 0; round < 40; ++round) {
    std::vector<XYZ> pa, pb, pl, pr;
    for (int i = 0; i < 5; ++i)
      pa.push_back({1.3 * i + jitter(random), 0.1 * jitter(random), i % 2 ? 0.5 : 2.0});
    for (int i = 0; i < 4; ++i)
      pb.push_back({1.7 * i + jitter(random), 20 + jitter(random), 11 + jitter(random)});
    for (int k = 0; k < 3; ++k) pl.push_back({pa.front()[0] + jitter(random), 10.0 * k, 0.0});
    for (int k = 0; k < 4; ++k) pr.push_back({pa.back()[0] + jitter(random), 20.0 * k / 3, 0.0});
    const auto make = [](const std::vector<XYZ>& points) {
      auto v = std::make_unique<VECTOR>();
      for (const XYZ& p : points) v->add_point_to_vector(p[0], p[1], p[2]);
      return v;
    };
    auto a = make(pa), b = make(pb), left = make(pl), right = make(pr);
    SURFACE s;
    s.build_surface_from_vectors(*a, *b, *left, *right);
    // The same matching on copies gives the abscissas and the bank points.
    auto a2 = make(pa), b2 = make(pb), left2 = make(pl), right2 = make(pr);
    b2->match_vector_vertices(*a2);
    right2->match_vector_vertices(*left2);
    ASSERT_EQ(s.vertices.count, a2->nb_vertices * left2->nb_vertices);
    std::vector<double> abscissa;
    for (const SEGMENT_PTR* r = a2->first_segment;
         r != nullptr && static_cast<int32_t>(abscissa.size()) < a2->nb_vertices; r = r->next) {
      abscissa.push_back(r->sort_key);
    }
    const int32_t d = a2->nb_vertices;
    const SEGMENT_PTR* lp = left2->first_segment;
    const SEGMENT_PTR* rp = right2->first_segment;
    for (int32_t k = 0; k < left2->nb_vertices; ++k, lp = lp->next, rp = rp->next) {
      const VERTEX& p = *lp->vertex;
      const VERTEX& q = *rp->vertex;
      for (int32_t i = 0; i < d; ++i) {
        const double f = abscissa[i] / abscissa[d - 1];
        const VERTEX& v = s.vertices.vertex(k * d + i + 1);
        EXPECT_EQ(v.x, p.x + f * (q.x - p.x))
            << "round " << round << " row " << k + 1 << " column " << i + 1;
        EXPECT_EQ(v.y, p.y + f * (q.y - p.y))
            << "round " << round << " row " << k + 1 << " column " << i + 1;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 0);
}

TEST(LoftedSurface, CountsThatCannotBeMatchedLeaveTheSurfaceAsItWas) {
  auto a = polyline({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}});
  auto b = polyline({{0, 20, 10}, {5, 20, 10}, {10, 20, 10}});
  auto left = polyline({{0, 0, 0}, {0, 20, 10}});
  auto right = polyline({{10, 0, 0}, {10, 20, 10}});
  SURFACE s;
  s.build_surface_from_vectors(*a, *b, *left, *right);
  const std::vector<XYZ> before = surface_points(s);
  // A second section of no length cannot be given the first one's relative positions.
  auto a2 = polyline({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}});
  auto b2 = polyline({{3, 20, 10}, {3, 20, 10}});
  auto left2 = polyline({{0, 0, 0}, {0, 20, 10}});
  auto right2 = polyline({{10, 0, 0}, {10, 20, 10}});
  ConsoleCapture console;
  s.build_surface_from_vectors(*a2, *b2, *left2, *right2);
  EXPECT_EQ(console.text(), " Inonsistent vectors -- Retry !\n");
  expect_points(surface_points(s), before);
  EXPECT_EQ(s.triangles.nb, 4);
}

}  // namespace
}  // namespace nolt
