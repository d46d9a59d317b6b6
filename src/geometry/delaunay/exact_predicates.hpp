#pragma once
// Signs of the two determinants of plane geometry, exact for any finite double coordinates: the
// orientation of three points and the in-circle test of four. Each is first evaluated in floating
// point with a bound on its rounding error; only when the value does not stand clear of the
// bound is it evaluated again exactly, as an expansion: a sum of non-overlapping doubles built by
// error-free sums and products (Shewchuk's adaptive-precision method, 1997). Coordinates are
// taken as they are; products that underflow (coordinates differing by less than 1e-150) are not
// covered.

#include <cmath>
#include <cstdint>
#include <vector>

namespace nolt {

namespace exact_detail {
constexpr double epsilon = 0x1p-53;  // half a unit in the last place of 1
constexpr double orientation_bound = (3.0 + 16.0 * epsilon) * epsilon;
constexpr double in_circle_bound = (10.0 + 96.0 * epsilon) * epsilon;
int exact_orientation_sign(double ax, double ay, double bx, double by, double cx, double cy);
int exact_in_circle_sign(double ax, double ay, double bx, double by, double cx, double cy,
                         double dx, double dy);
}  // namespace exact_detail

// 1 when a, b, c turn counter-clockwise, -1 when clockwise, 0 when they lie on one line.
inline int orientation_sign(double ax, double ay, double bx, double by, double cx, double cy) {
  const double left = (ax - cx) * (by - cy);
  const double right = (ay - cy) * (bx - cx);
  const double det = left - right;
  // The rounded differences and products keep the signs of the exact ones: terms of opposite
  // signs (or a zero) decide at once.
  if (left > 0.0 ? right <= 0.0 : left < 0.0 ? right >= 0.0 : true) {
    return det > 0.0 ? 1 : det < 0.0 ? -1 : 0;
  }
  const double bound = exact_detail::orientation_bound * (std::fabs(left) + std::fabs(right));
  if (det > bound) return 1;
  if (-det > bound) return -1;
  return exact_detail::exact_orientation_sign(ax, ay, bx, by, cx, cy);
}

// Positive when d lies inside the circle through a, b, c taken counter-clockwise (outside when
// they turn clockwise), negative on the other side, 0 on the circle.
inline int in_circle_sign(double ax, double ay, double bx, double by, double cx, double cy,
                          double dx, double dy) {
  const double adx = ax - dx, ady = ay - dy;
  const double bdx = bx - dx, bdy = by - dy;
  const double cdx = cx - dx, cdy = cy - dy;
  const double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
  const double cdxady = cdx * ady, adxcdy = adx * cdy;
  const double adxbdy = adx * bdy, bdxady = bdx * ady;
  const double alift = adx * adx + ady * ady;
  const double blift = bdx * bdx + bdy * bdy;
  const double clift = cdx * cdx + cdy * cdy;
  const double det =
      alift * (bdxcdy - cdxbdy) + blift * (cdxady - adxcdy) + clift * (adxbdy - bdxady);
  const double permanent = (std::fabs(bdxcdy) + std::fabs(cdxbdy)) * alift +
                           (std::fabs(cdxady) + std::fabs(adxcdy)) * blift +
                           (std::fabs(adxbdy) + std::fabs(bdxady)) * clift;
  const double bound = exact_detail::in_circle_bound * permanent;
  if (det > bound) return 1;
  if (-det > bound) return -1;
  return exact_detail::exact_in_circle_sign(ax, ay, bx, by, cx, cy, dx, dy);
}

// An exact real number as a sum of non-overlapping doubles in increasing magnitude, without
// zeros (none for 0). For determinants whose entries are themselves sums and products of
// coordinates; each operation is exact.
class EXPANSION {
 public:
  EXPANSION() = default;
  explicit EXPANSION(double value) {
    if (value != 0.0) parts_.push_back(value);
  }
  friend EXPANSION operator+(const EXPANSION& a, const EXPANSION& b);
  friend EXPANSION operator-(const EXPANSION& a, const EXPANSION& b);
  friend EXPANSION operator*(const EXPANSION& a, const EXPANSION& b);
  EXPANSION operator-() const;
  // -1, 0 or 1: the sign of the largest part.
  int sign() const { return parts_.empty() ? 0 : parts_.back() > 0.0 ? 1 : -1; }
  // The nearest double, or close to it.
  double estimate() const;
  const std::vector<double>& parts() const { return parts_; }

 private:
  std::vector<double> parts_;
};

}  // namespace nolt
