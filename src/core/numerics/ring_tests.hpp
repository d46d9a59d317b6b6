#pragma once
// Where a point lies against a closed ring of points, for any point type with x and y: on one
// of its edges (within a tolerance), or inside it by the even-odd rule. The ring is read
// through an accessor: point(e) and point(e + 1) are the ends of edge e, e = 0 .. edges - 1,
// so that a ring kept with its first point repeated and one that wraps around are read alike.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace nolt {

// Whether (x, y) lies within `tolerance` of an edge of the ring: its distance to the nearest
// point of each edge, a degenerate edge taken as its first end.
template <class POINT_AT>
bool point_on_ring_edge(POINT_AT point, int64_t edges, double x, double y, double tolerance) {
  for (int64_t e = 0; e < edges; ++e) {
    const auto& a = point(e);
    const auto& b = point(e + 1);
    const double ex = b.x - a.x, ey = b.y - a.y, length2 = ex * ex + ey * ey;
    const double h =
        length2 > 0.0 ? std::clamp(((x - a.x) * ex + (y - a.y) * ey) / length2, 0.0, 1.0) : 0.0;
    if (std::hypot(a.x + h * ex - x, a.y + h * ey - y) <= tolerance) return true;
  }
  return false;
}

// Even-odd inclusion of a point off the ring's edges: the edges that cross the half-line to
// the right of the point, each vertex taken as lying above the line when it is on it. It needs
// no rule for a line through vertices or along edges, which is where a point on a cell side of
// a grid outline always is. Each edge's crossing is measured from its far end, point(e + 1).
template <class POINT_AT>
bool point_inside_ring(POINT_AT point, int64_t edges, double x, double y) {
  bool inside = false;
  for (int64_t e = 0; e < edges; ++e) {
    const auto& a = point(e + 1);
    const auto& b = point(e);
    if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y)) {
      inside = !inside;
    }
  }
  return inside;
}

}  // namespace nolt
