// The river bed lofted between two sections and two bank pieces: the structured mesh, its
// elevations blended along the left bank, the matching of the vertex counts, the refusal.

#include <gtest/gtest.h>

#include <array>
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
    out.push_back({t.corner1->key, t.corner2->key, t.corner3->key});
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
  for (int32_t k = 1; k <= 6; ++k) EXPECT_EQ(s.vertices.vertex(k).nb_users, users[k - 1]);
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
