#include "core/numerics/grid_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace nolt {

int32_t coordinate_to_lower_centre_index(double x, double o, double d) {
  const int32_t k = coordinate_to_index(x, o, d);
  // The index saturates at the 32-bit ends for points far off the grid; one below the
  // smallest index is that index still.
  if (x - ((static_cast<double>(k) - 0.5) * d + o) < -1e-8 &&
      k > std::numeric_limits<int32_t>::min()) {
    return k - 1;
  }
  return k;
}

void get_surrounding_nodes(Array2<int32_t>& nodes, double x, double y, double ox, double oy,
                           double dx, double dy) {
  if (nodes.size(1) != 4 || nodes.size(2) != 2 || nodes.lbound(1) != 1 || nodes.lbound(2) != 1) {
    nodes.allocate(4, 2);
  }
  // The nodes above lie one index further: a point far off the grid (its index saturated at
  // the largest) takes the last pair of indices that a 32-bit count holds.
  constexpr int32_t last_lower = std::numeric_limits<int32_t>::max() - 1;
  const int32_t i = std::min(coordinate_to_lower_centre_index(x, ox, dx), last_lower);
  const int32_t j = std::min(coordinate_to_lower_centre_index(y, oy, dy), last_lower);
  nodes(1, 1) = i;
  nodes(2, 1) = i + 1;
  nodes(3, 1) = i + 1;
  nodes(4, 1) = i;
  nodes(1, 2) = j;
  nodes(2, 2) = j;
  nodes(3, 2) = j + 1;
  nodes(4, 2) = j + 1;
}

double zero_crossing_distance(double d1, double d2, double l) { return -d1 * l / (d2 - d1); }

double zero_crossing_position(double x, double a, double b, double s) {
  if (b - a == 0.0) return 0.0;
  return x - a * s / (b - a);
}

double round_to_multiple(double v, double s) {
  // The count of steps is whole, not held to 32 bits: projected coordinates on fine steps
  // (a northing of 5.6e6 m on 1 mm) count more than 2^31 of them. A count that is no finite
  // number keeps the 32-bit sentinels.
  const double q = v / s;
  const double m =
      (std::isfinite(q) ? std::round(q) : static_cast<double>(detail::nearest_int32(q))) * s;
  if (v - m > 0.5 * s) return m + s;
  return m;
}

// --- Belgian Lambert 1972 ------------------------------------------------------------------------

namespace {

constexpr double pi = std::numbers::pi;

// Hayford (International 1924) ellipsoid and the Lambert 1972 definition.
struct Lambert72 {
  double a = 6378388.0;
  double f = 1.0 / 297.0;
  double e2 = 0.0;
  double e = 0.0;
  double n = 0.0;
  double big_f = 0.0;
  double r0 = 0.0;
  static constexpr double lambda0 = 0.076042943;
  static constexpr double rotation = 0.000142043;
  static constexpr double false_easting = 150000.01256;
  static constexpr double false_northing = 5400088.4378;

  // t(phi), with the sine given separately so that the standard parallels use their
  // tabulated sines.
  double t_of(double phi, double sin_phi) const {
    return std::tan(pi / 4.0 - phi / 2.0) /
           std::pow((1.0 - e * sin_phi) / (1.0 + e * sin_phi), e / 2.0);
  }
  double m_of(double sin_phi, double cos_phi) const {
    return cos_phi / std::sqrt(1.0 - e2 * sin_phi * sin_phi);
  }

  // Constants recomputed from the defining values on every call.
  Lambert72() {
    const double b = a * (1.0 - f);
    e2 = (a * a - b * b) / (a * a);
    e = std::sqrt(e2);
    const double phi1 = 0.869755754;
    const double phi2 = 0.893026811;
    const double m1 = m_of(0.764171417923769, 0.6450132122897766);
    const double m2 = m_of(0.7789732962617685, 0.6270570976482724);
    const double t1 = t_of(phi1, 0.764171417923769);
    const double t2 = t_of(phi2, 0.7789732962617685);
    n = std::log(m1 / m2) / std::log(t1 / t2);
    big_f = m1 / (n * std::pow(t1, n));
    r0 = 0.0;  // a F t(pi/2)^n with t(pi/2) = 0
  }

  // Three-parameter Molodensky shift of (phi, lambda) at ellipsoidal height 0.
  void shift(double& phi, double& lambda, double dx, double dy, double dz, double da,
             double df) const {
    const double sp = std::sin(phi);
    const double cp = std::cos(phi);
    const double sl = std::sin(lambda);
    const double cl = std::cos(lambda);
    const double w = 1.0 - e2 * sp * sp;
    const double big_n = a / std::sqrt(w);
    const double big_m = a * (1.0 - e2) / std::pow(w, 1.5);
    const double s2 = std::sin(2.0 * phi);
    const double dphi = (-dx * sp * cl - dy * sp * sl + dz * cp + da * big_n * e2 * s2 / (2.0 * a) +
                         df * (big_m / (1.0 - f) + big_n * (1.0 - f)) * s2 / 2.0) /
                        big_m;
    const double dlambda = (-dx * sl + dy * cl) / (big_n * cp);
    phi += dphi;
    lambda += dlambda;
  }
};

constexpr double shift_dx = 125.8;
constexpr double shift_dy = -79.9;
constexpr double shift_dz = 100.5;
constexpr double shift_da = 251.0;
constexpr double shift_df = 1.4192702e-5;

}  // namespace

void latlong_to_lambert72(double longitude, double latitude, double& x, double& y) {
  const Lambert72 p;
  double lambda = longitude * pi / 180.0;
  double phi = latitude * pi / 180.0;
  p.shift(phi, lambda, shift_dx, shift_dy, shift_dz, shift_da, shift_df);
  const double r = p.a * p.big_f * std::pow(p.t_of(phi, std::sin(phi)), p.n);
  const double theta = p.n * (lambda - Lambert72::lambda0);
  x = Lambert72::false_easting + r * std::sin(theta - Lambert72::rotation);
  y = Lambert72::false_northing + p.r0 - r * std::cos(theta - Lambert72::rotation);
}

void lambert72_to_latlong(double x, double y, double& longitude, double& latitude) {
  const Lambert72 p;
  const double ex = x - Lambert72::false_easting;
  const double ny = Lambert72::false_northing + p.r0 - y;
  const double theta = std::atan(ex / ny);
  double lambda = (theta + Lambert72::rotation) / p.n + Lambert72::lambda0;
  const double r = std::sqrt(ex * ex + ny * ny);
  const double t = std::pow(r / (p.a * p.big_f), 1.0 / p.n);
  double phi = pi / 2.0 - 2.0 * std::atan(t);
  // Fixed-point iteration on the conformal latitude; bounded so that a point with no latitude
  // (NaN input) cannot keep it going.
  for (int pass = 0; pass < 100; ++pass) {
    const double s = std::sin(phi);
    const double next =
        pi / 2.0 - 2.0 * std::atan(t * std::pow((1.0 - p.e * s) / (1.0 + p.e * s), p.e / 2.0));
    const double change = std::fabs(next - phi);
    phi = next;
    if (!(change > 2.77777e-8)) break;
  }
  p.shift(phi, lambda, -shift_dx, -shift_dy, -shift_dz, -shift_da, -shift_df);
  longitude = lambda * 180.0 / pi;
  latitude = phi * 180.0 / pi;
}

// --- circular conduit ----------------------------------------------------------------------------

void cross_section_from_depth(double d, double& h, double& b, double& p, double& a, int32_t mode,
                              std::optional<bool> warm_start) {
  if (mode == 1) {
    // Outside the section the law has no angle: a depth below the invert is the empty
    // section and one above the crown the full one, as mode 4 gives them from their areas.
    if (h < 0.0) {
      a = 0.0;
      b = 0.0;
      p = 0.0;
      return;
    }
    if (h > d) {
      a = std::numbers::pi * d * d / 4.0;
      b = 0.0;
      p = std::numbers::pi * d;
      return;
    }
    const double alpha = std::acos(1.0 - 2.0 * h / d);
    const double s = std::sqrt((d - h) * h);
    a = alpha * d * d / 4.0 - (d / 2.0 - h) * s;
    b = 2.0 * s;
    p = alpha * d;
    return;
  }
  if (mode != 4) return;
  const double r = d / 2.0;
  if (a == 0.0) {
    h = 0.0;
    b = 0.0;
    p = 0.0;
    return;
  }
  if (!(std::numbers::pi * r * r > a)) {
    h = d;
    b = 0.0;
    p = std::numbers::pi * d;
    return;
  }
  if (!(warm_start.value_or(false) && h != 0.0)) h = r;
  double alpha = 0.0;
  double s = 0.0;
  double step = 0.0;
  // Newton converges in a handful of passes; the bound only stops an area with no depth
  // (a negative area) from halving h for ever.
  int pass = 0;
  do {
    alpha = std::acos(1.0 - h / r);
    s = std::sqrt((d - h) * h);
    const double residual = alpha * r * r - (r - h) * s - a;
    const double slope = s - ((h - r) * (h - r) - r * r) / (1e-200 + s);  // 2s, finite when dry
    step = residual / slope;
    const double trial = h - step;
    if (trial < 0.0) {
      h = h / 2.0;
    } else if (trial > d) {
      h = (h + d) / 2.0;
    } else {
      h = trial;
    }
  } while (std::fabs(step) > 1e-8 && ++pass < 200);
  b = 2.0 * s;
  p = alpha * d;
}

}  // namespace nolt
