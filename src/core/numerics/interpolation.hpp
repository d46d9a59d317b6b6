#pragma once
// Interpolation helpers: the slope limiter of the second-order reconstruction in the 2D
// finite-volume cells, linear interpolation of value arrays along a line or between two
// abscissas, and generalised barycentric coordinates of a point in a polygon of one or more
// closed rings.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>

#include "core/containers/array.hpp"
#include "core/vertex/vertex.hpp"

namespace nolt {

// Limited slope of a cell from its value uC and its neighbours uL and uR along one direction.
// `cell_size` is the cell's size, `spacing` the distance between the two neighbours; the
// centred slope (uR - uL)/spacing is scaled by the limiter factor of `limiter` (1 to 7; 0
// prints a notice and gives 0, any other code gives 0). `k` is the parameter of limiters 5 to 7
// (0 when absent).
// Inline: the 2D cells call it for every cell, direction and unknown at every stage.
inline double compute_limited_slope(int8_t limiter, double u_left, double u_centre,
                                    double u_right, double cell_size, double spacing,
                                    std::optional<double> k = std::nullopt);

// The three notes compute_limited_slope prints for code 0.
void print_unlimited_slope_notice();

namespace interpolation_detail {
// x^3 as pow(x, 3) gives it; without the call where x is 0 (no tolerance), whose cube is itself.
inline double cube_of(double x) { return x == 0.0 ? x : std::pow(x, 3); }
}  // namespace interpolation_detail

// result(k) = values_a(k) + (values_b(k) - values_a(k)) * |AP| / |AB|, k = 1..n with n the
// length of values_a, when P lies on the half-line from A through B (distances in A's own
// number of coordinates); the values at A when B is at A. P off that half-line prints a
// message and leaves zeros. The result is reallocated to n entries.
void interpolate_on_line(Array1<double>& result, const VERTEX& a, const VERTEX& b, const VERTEX& p,
                         std::span<const double> values_a, std::span<const double> values_b);

// The same between the abscissas xa and xb, at x; equal abscissas print a message and leave
// zeros.
void interpolate_at_abscissa(Array1<double>& result, double xa, double xb, double x,
                             std::span<const double> values_a, std::span<const double> values_b);

// Generalised barycentric coordinates of (x, y) with respect to the polygon whose n vertices
// are the rows of `vertices` (n x 2: x in column 1, y in column 2). Ring k is made of the
// vertices ring_starts(k) to ring_starts(k + 1) - 1 (k = 1..ring_count), closed from its last
// vertex back to its first. Method 2: Wachspress weights; method 3 (default): mean value
// weights. The weights are normalised to sum 1; `weight_sum`, when given, receives the sum
// before normalisation (negative for a counter-clockwise ring around an inside point). A point
// within `distance_tolerance` of a vertex, or (method 3) on an edge, gets the exact weights of
// that vertex or edge and a sum of 1.
void barycentric_coordinates(double x, double y, const Array2<double>& vertices,
                             Array1<double>& weights, int32_t n, int32_t ring_count,
                             const Array1<int32_t>& ring_starts, int32_t method = 3,
                             double* weight_sum = nullptr, double distance_tolerance = 1e-8,
                             double area_tolerance = 1e-8);

inline double compute_limited_slope(int8_t limiter, double u_left, double u_centre,
                                    double u_right, double cell_size, double spacing,
                                    std::optional<double> k) {
  using interpolation_detail::cube_of;
  const double d = (u_right - u_left) / spacing;  // centred slope
  if (std::fabs(d) <= 1e-100) return 0.0;
  const double kk = k.value_or(0.0);
  // Room between the cell value and the extreme of the three values, above and below.
  const double room_up = std::max({u_left, u_centre, u_right}) - u_centre;
  const double room_down = u_centre - std::min({u_left, u_centre, u_right});
  // Change that the unlimited slope makes from the cell centre to its face.
  const double h = std::fabs(cell_size * d / 2.0);
  const double r_down = room_down / h;
  const double r_up = room_up / h;
  double phi = 0.0;
  switch (limiter) {
    case 0:
      print_unlimited_slope_notice();
      phi = 0.0;
      break;
    case 1:
      phi = std::min({r_down, r_up, 1.0});
      break;
    case 2:
      phi = std::min({2.0 * r_down, r_down, 2.0 * r_up, r_up, 1.0, 2.0});
      break;
    case 3:
      phi = std::min({2.0 * r_down / (1.0 + r_down), 2.0 * r_up / (1.0 + r_up), 1.0});
      break;
    case 4:
      phi = std::min({2.0 * r_down, (1.0 + r_down) / 2.0, 2.0 * r_up, (1.0 + r_up) / 2.0, 1.0});
      break;
    case 5: {
      const double m = 1e-5 * kk;
      auto g = [m](double r) { return (r * r + (1.0 + m) * r + m) / (r * r + 1.0 + 2.0 * m); };
      phi = std::min({g(r_down), g(r_up), 1.0});
      break;
    }
    case 6: {
      const double eps = cube_of(kk * cell_size);
      phi = std::min({(room_down + eps) / (h + eps), (room_up + eps) / (h + eps), 1.0});
      break;
    }
    case 7: {
      const double eps = cube_of(kk * cell_size);
      auto q = [h, eps](double room, double ratio) {
        const double denominator = room * room + room * h + 2.0 * h * h + eps;
        if (denominator == 0.0) return ratio;
        return (room * room + 2.0 * room * h + eps) / denominator;
      };
      phi = std::min(q(room_down, r_down), q(room_up, r_up));  // no cap at 1
      break;
    }
    default:
      phi = 0.0;
      break;
  }
  return std::max(phi, 0.0) * d;
}

}  // namespace nolt
