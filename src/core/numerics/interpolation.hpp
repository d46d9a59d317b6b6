#pragma once
// Interpolation helpers: the slope limiter of the second-order reconstruction in the 2D
// finite-volume cells, linear interpolation of value arrays along a line or between two
// abscissas, and generalised barycentric coordinates of a point in a polygon of one or more
// closed rings.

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
double compute_limited_slope(int8_t limiter, double u_left, double u_centre, double u_right,
                             double cell_size, double spacing,
                             std::optional<double> k = std::nullopt);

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

}  // namespace nolt
