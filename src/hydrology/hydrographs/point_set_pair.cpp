#include "hydrology/hydrographs/point_set_pair.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/console/stop.hpp"

namespace nolt {
namespace {

void copy_points(Array2<double>& target, int32_t n, int32_t dimensions,
                 const Array2<double>& source, const char* which) {
  // The caller's array must hold the points it counts: a shorter one would be read past its end.
  if (n > 0 && dimensions > 0 && (source.size(1) < n || source.size(2) < dimensions))
    stop(std::string("init_point_set_pair: the ") + which + " point set holds " +
         std::to_string(source.size(1)) + " x " + std::to_string(source.size(2)) +
         " values, fewer than the " + std::to_string(n) + " points of " +
         std::to_string(dimensions) + " coordinates given");
  target.allocate(n, dimensions);
  for (int32_t c = 1; c <= dimensions; ++c) {
    for (int32_t p = 1; p <= n; ++p) target(p, c) = source(p, c);
  }
}

// The larger of two distances; a distance that could not be formed (NaN) wins.
double larger_distance(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
  return std::max(a, b);
}

// The largest distance from a point of `from` to its nearest point of `to`. The nearest
// distance starts from +infinity, so that a point at infinity stays infinitely far; only a
// point measured against no point at all is at the largest finite real. A coordinate that is
// no number gives no distance, and the whole measure is then NaN rather than a figure that
// reads like an empty set.
double directed_distance(const Array2<double>& from, int32_t n_from, const Array2<double>& to,
                         int32_t n_to) {
  std::vector<double> distances(static_cast<size_t>(n_to));
  double h = 0.0;
  for (int32_t i = 1; i <= n_from; ++i) {
    for (int32_t k = 1; k <= n_to; ++k) {
      distances[static_cast<size_t>(k - 1)] = std::hypot(to(k, 1) - from(i, 1), to(k, 2) - from(i, 2));
    }
    double nearest = n_to > 0 ? std::numeric_limits<double>::infinity()
                              : std::numeric_limits<double>::max();
    for (const double d : distances) {
      if (std::isnan(d)) {
        nearest = d;
        break;
      }
      nearest = std::min(nearest, d);
    }
    h = larger_distance(h, nearest);
  }
  return h;
}

}  // namespace

void init_point_set_pair(POINT_SET_PAIR& pair, int32_t dimensions, int32_t a,
                         const Array2<double>& first, int32_t b, const Array2<double>& second) {
  pair.nb_dimensions = dimensions;
  pair.nb_first_points = a;
  pair.nb_second_points = b;
  const int32_t d = std::max(dimensions, 0);
  copy_points(pair.first_points, std::max(a, 0), d, first, "first");
  copy_points(pair.second_points, std::max(b, 0), d, second, "second");
}

void compute_hausdorff_distance(POINT_SET_PAIR& pair) {
  const int32_t a = std::max(pair.nb_first_points, 0);
  const int32_t b = std::max(pair.nb_second_points, 0);
  if ((a > 0 || b > 0) && pair.nb_dimensions < 2) {
    stop("compute_hausdorff_distance: the points need two coordinates or more");
  }
  const double h1 = directed_distance(pair.first_points, a, pair.second_points, b);
  const double h2 = directed_distance(pair.second_points, b, pair.first_points, a);
  pair.hausdorff_distance = larger_distance(h1, h2);
}

void finalise_point_set_pair(POINT_SET_PAIR& pair) {
  pair.first_points.deallocate();
  pair.second_points.deallocate();
}

}  // namespace nolt
