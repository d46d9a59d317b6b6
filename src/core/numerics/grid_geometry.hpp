#pragma once
// Small geometric conversions shared by the whole system: the cell index of a regular grid axis
// and its centre, the row of a regularly spaced table, zero crossings of a linear value,
// rounding to a grid step, the Belgian Lambert 1972 projection and the circular conduit section.
//
// Grid axis: origin o (lower edge of cell 1) and step d > 0; cell i covers [o + (i-1)d, o + id)
// and its centre is o + (i - 0.5)d. Lengths in coordinate units, angles in decimal degrees at
// the interface. No routine keeps state.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "core/containers/array.hpp"

namespace nolt {

namespace detail {
// Nearest whole number, halves away from zero, as a 32-bit integer (saturated, so that a
// coordinate far outside any grid gives a far index instead of an undefined conversion; a NaN
// has no position and gives the far low end).
inline int32_t nearest_int32(double v) {
  if (std::isnan(v)) return -2147483647;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483647.0) return -2147483647;
  // std::round without the library call that the grid walks would make per crossing: the
  // whole part truncated, then the fraction (exact, v being below 2^31) decides.
  const auto whole = static_cast<int32_t>(v);
  const double fraction = v - whole;
  if (fraction >= 0.5) return whole + 1;
  if (fraction <= -0.5) return whole - 1;
  return whole;
}
inline int32_t truncate_int32(double v) {
  if (std::isnan(v)) return -2147483647;
  return static_cast<int32_t>(std::clamp(v, -2147483647.0, 2147483647.0));
}
}  // namespace detail

// Cell of coordinate x. A coordinate on the boundary between cells i and i + 1 belongs to
// i + 1; x within 1e-8 of the origin gives 1. Below the origin halves round away from zero
// (x = o - d gives -1, x = o - 0.4d gives 0). No bounds are applied.
inline int32_t coordinate_to_index(double x, double o, double d) {
  double u = x - o;
  if (std::fabs(u) < 1e-8) u = 0.0;
  return detail::nearest_int32(u / d + 0.5);
}

// coordinate_to_index of one axis for many coordinates: a product by the step's inverse finds
// the cell of a coordinate that lies clear of the cells' edges, and only near an edge (within a
// millionth of a step), within 1e-8 of the origin or beyond 2^20 cells does the division
// decide. The product is off by a few units in the last place at most, far less than that
// margin, so the index is coordinate_to_index's for every coordinate.
struct GRID_AXIS {
  double origin = 0.0;
  double step = 1.0;
  double inverse = 1.0;
  GRID_AXIS(double o, double d) : origin(o), step(d), inverse(1.0 / d) {}
  int32_t index(double x) const {
    const double u = x - origin;
    const double t = u * inverse;
    // False for a NaN, an infinite inverse and far cells.
    if (t > -1048576.0 && t < 1048576.0 && std::fabs(u) >= 1e-8) {
      auto below = static_cast<int32_t>(t);
      double fraction = t - below;  // exact
      if (fraction < 0.0) {
        fraction += 1.0;
        --below;
      }
      if (fraction > 1e-6 && fraction < 1.0 - 1e-6) return below + 1;
    }
    return coordinate_to_index(x, origin, step);
  }
};

inline double coordinate_to_index_as_real(double x, double o, double d) {
  return static_cast<double>(coordinate_to_index(x, o, d));
}

// Centre coordinate of cell i.
inline double index_to_coordinate(int32_t i, double o, double d) {
  return (static_cast<double>(i) - 0.5) * d + o;
}

// Index of the last cell centre at or below x (x may lie up to 1e-8 below that centre).
int32_t coordinate_to_lower_centre_index(double x, double o, double d);

// The four cell centres around (x, y), counter-clockwise from the lower left: nodes(k, 1) the
// x index and nodes(k, 2) the y index of corner k. `nodes` is made 4 x 2 when it is not.
void get_surrounding_nodes(Array2<int32_t>& nodes, double x, double y, double ox, double oy,
                           double dx, double dy);

// Row of abscissa t in a table of first abscissa t0 and step dt: (t - t0)/dt truncated toward
// zero, plus 1 (an abscissa less than one step before t0 gives row 1). Saturated like the
// truncation, so that an abscissa far beyond the table (or a zero step) gives the far end.
inline int32_t time_to_row_index(double t, double t0, double dt) {
  return std::min(detail::truncate_int32((t - t0) / dt), 2147483646) + 1;
}

// Distance from the first end of a segment of length l to the zero of a value going linearly
// from d1 to d2 (callers ensure d1 != d2).
double zero_crossing_distance(double d1, double d2, double l);

// Position of the zero of a value a at x and b one step s further; 0 when a = b.
double zero_crossing_position(double x, double a, double b, double s);

// v rounded to a multiple of s.
double round_to_multiple(double v, double s);

// WGS 84 longitude and latitude (degrees) to Belgian Lambert 1972 easting and northing (m).
void latlong_to_lambert72(double longitude, double latitude, double& x, double& y);
// Belgian Lambert 1972 easting and northing (m) to WGS 84 longitude and latitude (degrees).
void lambert72_to_latlong(double x, double y, double& longitude, double& latitude);

// Circular conduit of diameter d. Mode 1: area a, width b and wetted perimeter p from the depth
// h; a depth below 0 gives the empty section and one above d the full section (area pi d^2 / 4,
// width 0, perimeter pi d). Mode 4: depth h, width and perimeter from the area a, by Newton's
// method started from d/2, or from the incoming h when `warm_start` is true and h is not 0. Any
// other mode writes nothing.
void cross_section_from_depth(double d, double& h, double& b, double& p, double& a, int32_t mode,
                              std::optional<bool> warm_start = std::nullopt);

}  // namespace nolt
