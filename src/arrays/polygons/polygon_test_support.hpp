#pragma once
// Polygons for the tests of the polygon operations of the arrays, and direct answers to check
// them against: the even-odd rule at a point and the area of a polygon clipped to a rectangle.

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/grid/grid_header_test_support.hpp"
#include "vectors/model/vector_model.hpp"
#include "vectors/model/vector_test_support.hpp"

namespace nolt::test {

// One closed chain: the outer ring, then each inclusion behind a ring jump (each ring repeats
// its first point before the jump).
inline std::unique_ptr<VECTOR> polygon_of(const std::vector<Ring>& rings) {
  auto v = std::make_unique<VECTOR>();
  for (size_t k = 0; k < rings.size(); ++k) {
    for (const auto& [x, y] : rings[k]) v->add_point_to_vector(x, y);
    if (rings.size() > 1) {
      v->add_point_to_vector(rings[k].front().first, rings[k].front().second);
      v->last_segment->edge_valid = false;
    }
  }
  v->close_vector();
  return v;
}

// Even-odd rule over every ring.
inline bool inside_rings(const std::vector<Ring>& rings, double x, double y) {
  bool in = false;
  for (const Ring& r : rings) {
    for (size_t k = 0, m = r.size() - 1; k < r.size(); m = k++) {
      const auto [xa, ya] = r[k];
      const auto [xb, yb] = r[m];
      if ((ya > y) != (yb > y) && x < (xb - xa) * (y - ya) / (yb - ya) + xa) in = !in;
    }
  }
  return in;
}

// Smallest distance from the point to an edge of the rings.
inline double distance_to_rings(const std::vector<Ring>& rings, double x, double y) {
  double d = 1e300;
  for (const Ring& r : rings) {
    for (size_t k = 0, m = r.size() - 1; k < r.size(); m = k++) {
      const auto [xa, ya] = r[m];
      const auto [xb, yb] = r[k];
      const double ex = xb - xa, ey = yb - ya;
      const double l2 = ex * ex + ey * ey;
      const double t = l2 > 0.0 ? std::clamp(((x - xa) * ex + (y - ya) * ey) / l2, 0.0, 1.0) : 0.0;
      d = std::min(d, std::hypot(xa + t * ex - x, ya + t * ey - y));
    }
  }
  return d;
}

inline double ring_area(const Ring& r) {
  double s = 0.0;
  for (size_t k = 0, m = r.size() - 1; k < r.size(); m = k++) {
    s += r[m].first * r[k].second - r[k].first * r[m].second;
  }
  return std::fabs(s) / 2.0;
}

// Area of the ring within the rectangle, by clipping against its four sides in turn.
inline double clipped_area(Ring ring, double x0, double x1, double y0, double y1) {
  const auto clip = [&ring](auto inside, auto cross) {
    Ring out;
    for (size_t k = 0, m = ring.size() - 1; k < ring.size() && !ring.empty(); m = k++) {
      const auto& p = ring[m];
      const auto& q = ring[k];
      if (inside(q)) {
        if (!inside(p)) out.push_back(cross(p, q));
        out.push_back(q);
      } else if (inside(p)) {
        out.push_back(cross(p, q));
      }
    }
    ring = out;
  };
  using P = std::pair<double, double>;
  const auto at_x = [](double c) {
    return [c](const P& p, const P& q) {
      return P{c, p.second + (q.second - p.second) * (c - p.first) / (q.first - p.first)};
    };
  };
  const auto at_y = [](double c) {
    return [c](const P& p, const P& q) {
      return P{p.first + (q.first - p.first) * (c - p.second) / (q.second - p.second), c};
    };
  };
  clip([x0](const P& p) { return p.first >= x0; }, at_x(x0));
  clip([x1](const P& p) { return p.first <= x1; }, at_x(x1));
  clip([y0](const P& p) { return p.second >= y0; }, at_y(y0));
  clip([y1](const P& p) { return p.second <= y1; }, at_y(y1));
  return ring.size() < 3 ? 0.0 : ring_area(ring);
}

}  // namespace nolt::test
