#pragma once
// Polygons for the tests of meshes filled from boundary crossings: rings of points, and the
// distance from a point to them.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

namespace nolt::test {

using Ring = std::vector<std::pair<double, double>>;

// n points on the circle, counter-clockwise from angle 0 (clockwise on request).
inline Ring circle_ring(double cx, double cy, double radius, int32_t n, bool clockwise = false) {
  Ring ring;
  for (int32_t k = 0; k < n; ++k) {
    const double t = (clockwise ? -2.0 : 2.0) * std::numbers::pi * k / n;
    ring.emplace_back(cx + radius * std::cos(t), cy + radius * std::sin(t));
  }
  return ring;
}

// The distance from (x, y) to the nearest edge of the closed rings.
inline double distance_to_rings(const std::vector<Ring>& rings, double x, double y) {
  double best = 1e300;
  for (const Ring& p : rings) {
    for (size_t k = 0; k < p.size(); ++k) {
      const auto [ax, ay] = p[k];
      const auto [bx, by] = p[(k + 1) % p.size()];
      const double ex = bx - ax, ey = by - ay;
      const double t = std::clamp(((x - ax) * ex + (y - ay) * ey) / (ex * ex + ey * ey), 0.0, 1.0);
      best = std::min(best, std::hypot(ax + t * ex - x, ay + t * ey - y));
    }
  }
  return best;
}

}  // namespace nolt::test
