#pragma once
// Polygons for the tests of meshes filled from boundary crossings: rings of points on a circle;
// the distance from a point to rings is the arrays' own (polygon_test_support of the arrays).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

#include "arrays/polygons/polygon_test_support.hpp"

namespace nolt::test {

// n points on the circle, counter-clockwise from angle 0 (clockwise on request).
inline Ring circle_ring(double cx, double cy, double radius, int32_t n, bool clockwise = false) {
  Ring ring;
  for (int32_t k = 0; k < n; ++k) {
    const double t = (clockwise ? -2.0 : 2.0) * std::numbers::pi * k / n;
    ring.emplace_back(cx + radius * std::cos(t), cy + radius * std::sin(t));
  }
  return ring;
}

}  // namespace nolt::test
