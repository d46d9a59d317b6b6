#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// 5 x 5 unit cells from (0, 0), value 2 i + 3 j, every cell selected except those listed.
NOLT_REAL_2D plane(const std::vector<std::pair<int32_t, int32_t>>& unselected) {
  NOLT_REAL_2D a;
  a.init_header_values(1, 5, 5, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  a.allocate_real_2d();
  for (int32_t j = 1; j <= 5; ++j)
    for (int32_t i = 1; i <= 5; ++i) a.values(i, j) = float(2 * i + 3 * j);
  a.reset_mask();
  a.mask.fill(mask_true);
  for (const auto& [i, j] : unselected) a.mask(i, j, 1) = mask_false;
  return a;
}

float v(int32_t i, int32_t j) { return float(2 * i + 3 * j); }

TEST(PointInterpolation, RulesByTheUsableNodes) {
  const float none = std::nanf("");
  struct Case {
    const char* what;
    double x, y;
    std::vector<std::pair<int32_t, int32_t>> unselected;
    float expected;
  };
  const Case cases[] = {
      {"centre of cell (3, 4)", 2.5, 3.5, {}, v(3, 4)},
      {"bilinear inside", 2.25, 2.75, {}, 2 * 2.75f + 3 * 3.25f},
      // N1 (2, 3), N2 (3, 3), N4 (2, 4) with fx 0.75 and fy 0.25.
      {"three nodes",
       2.25,
       2.75,
       {{3, 4}},
       0.75f * (0.25f * v(2, 3) + 0.75f * v(3, 3)) + 0.25f * v(2, 4)},
      {"halfway along x with the upper row unselected",
       3.0,
       3.5,
       {{3, 5}, {4, 5}},
       (v(3, 4) + v(4, 4)) / 2},
      // Right of the last column's centre: along y only, 0.3 of row 2 and 0.7 of row 3.
      {"last column", 4.7, 2.2, {}, 0.3f * v(5, 2) + 0.7f * v(5, 3)},
      {"diagonal pair", 2.25, 2.75, {{3, 3}, {2, 4}}, none},
      {"one node", 2.25, 2.75, {{3, 3}, {2, 4}, {3, 4}}, none},
      // Three usable nodes but the cell holding the point, (3, 3), is not selected.
      {"unselected cell under the point", 2.75, 2.25, {{3, 3}}, none},
  };
  for (const Case& c : cases) {
    NOLT_REAL_2D a = plane(c.unselected);
    EXPECT_TRUE(test::close(a.interpolate_at_point_real_2d(c.x, c.y), c.expected, 1e-5, 1e-6))
        << c.what;
  }
}

TEST(PointInterpolation, NoValueWithoutAMaskNorOnOtherTypes) {
  NOLT_REAL_2D a = plane({});
  a.mask.deallocate();
  EXPECT_TRUE(std::isnan(a.interpolate_at_point_real_2d(2.5, 2.5)));
  NOLT_DOUBLE_2D d;
  d.init_header_values(2, 2, 2, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  d.allocate();
  d.reset_mask();
  EXPECT_TRUE(std::isnan(d.interpolate_at_point_double_2d(1.0, 1.0)));
}

}  // namespace
}  // namespace nolt
