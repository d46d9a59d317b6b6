#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "arrays/patches/patch_test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

using namespace patch_test;

// Signed area of a ring by the shoelace formula: negative when clockwise.
double signed_area(const VECTOR& v) {
  double a = 0.0;
  const SEGMENT_PTR* r = v.first_segment;
  for (int32_t k = 1; k <= v.nb_vertices; ++k, r = r->next) {
    a += r->vertex->x * r->next->vertex->y - r->next->vertex->x * r->vertex->y;
  }
  return a / 2;
}

std::array<double, 4> bounds(const VECTOR& v) {
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  v.get_vector_bounds(xmin, xmax, ymin, ymax);
  return {xmin, xmax, ymin, ymax};
}

NOLT_REAL_2D grid_with(int32_t nbx, int32_t nby, const Patches& patches) {
  NOLT_REAL_2D a = real(nbx, nby, std::vector<float>(size_t(nbx) * nby, 0.0f), 2.0, 1.0);
  a.origx = 10.0;
  a.translx = 100.0;
  a.transly = 200.0;
  set_patches(a, patches);
  return a;
}

TEST(PatchZones, EachPatchGivesOneZoneOfClosedOutlines) {
  struct Case {
    const char* what;
    std::vector<int32_t> patch;
    size_t rings;
    std::array<double, 4> outer;  // xmin, xmax, ymin, ymax
    double area;                  // of the outer ring, positive
  };
  // Cells of 2 x 1 from x = 10 on a 5 x 5 grid.
  const Case cases[] = {
      {"one cell", {13}, 1, {14, 16, 2, 3}, 2},
      {"two cells side by side", {12, 13}, 1, {12, 16, 2, 3}, 4},
      {"a ring around a hole", {7, 8, 9, 12, 14, 17, 18, 19}, 2, {12, 18, 1, 4}, 18},
      {"along the grid edge", {1, 2}, 1, {10, 14, 0, 1}, 4},
  };
  for (const Case& c : cases) {
    NOLT_REAL_2D a = grid_with(5, 5, {c.patch});
    std::unique_ptr<ZONES> zones = a.patches_to_zones();
    ASSERT_EQ(zones->zones.count, 1) << c.what;
    ZONE& zone = zones->zones.zone(1);
    ASSERT_EQ(size_t(zone.vectors.count), c.rings) << c.what;
    VECTOR& outer = zone.vectors.vector(1);
    EXPECT_TRUE(outer.closed) << c.what;
    EXPECT_EQ(bounds(outer), c.outer) << c.what;
    EXPECT_DOUBLE_EQ(signed_area(outer), -c.area) << c.what;  // clockwise
    if (c.rings == 2) {
      VECTOR& hole = zone.vectors.vector(2);
      EXPECT_EQ(bounds(hole), (std::array<double, 4>{14, 16, 2, 3})) << c.what;
      EXPECT_DOUBLE_EQ(signed_area(hole), 2.0) << c.what;  // counter-clockwise
    }
  }
  // A one-cell outline runs through the four corners of the cell.
  NOLT_REAL_2D one = grid_with(5, 5, {{13}});
  EXPECT_EQ(one.patches_to_zones()->zones.zone(1).vectors.vector(1).nb_vertices, 4);
}

TEST(PatchZones, OrientationTranslationNamesAndOrder) {
  NOLT_REAL_2D a = grid_with(5, 5, {{7, 8, 9, 12, 14, 17, 18, 19}, {}, {25}});
  a.patches->members(1).name = "basin 3";
  a.patches->members(1).name.resize(50, ' ');
  std::unique_ptr<ZONES> zones = a.patches_to_zones(true, false);
  ASSERT_EQ(zones->zones.count, 3);
  ZONE& ring = zones->zones.zone(1);
  EXPECT_EQ(ring.name, "basin 3");
  EXPECT_GT(signed_area(ring.vectors.vector(1)), 0.0);  // outer counter-clockwise
  EXPECT_LT(signed_area(ring.vectors.vector(2)), 0.0);
  EXPECT_EQ(bounds(ring.vectors.vector(1)), (std::array<double, 4>{112, 118, 201, 204}));
  EXPECT_EQ(zones->zones.zone(2).name, "");
  EXPECT_EQ(zones->zones.zone(2).vectors.count, 0);  // an empty patch keeps its zone
  EXPECT_EQ(bounds(zones->zones.zone(3).vectors.vector(1)),
            (std::array<double, 4>{118, 120, 204, 205}));

  NOLT_REAL_2D none = grid_with(2, 2, {});
  EXPECT_EQ(none.patches_to_zones()->zones.count, 0);
}

}  // namespace
}  // namespace nolt
