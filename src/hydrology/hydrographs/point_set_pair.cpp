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

// The largest distance from a point of `from` to its nearest point of `to`.
double directed_distance(const Array2<double>& from, int32_t n_from, const Array2<double>& to,
                         int32_t n_to) {
  std::vector<double> distances(static_cast<size_t>(n_to));
  double h = 0.0;
  for (int32_t i = 1; i <= n_from; ++i) {
    for (int32_t k = 1; k <= n_to; ++k) {
      distances[static_cast<size_t>(k - 1)] = std::hypot(to(k, 1) - from(i, 1), to(k, 2) - from(i, 2));
    }
    double nearest = std::numeric_limits<double>::max();
    for (const double d : distances) nearest = std::min(nearest, d);
    h = std::max(h, nearest);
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
  pair.hausdorff_distance = std::max(h1, h2);
}

void finalise_point_set_pair(POINT_SET_PAIR& pair) {
  pair.first_points.deallocate();
  pair.second_points.deallocate();
}

}  // namespace nolt
