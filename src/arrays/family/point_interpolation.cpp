// Interpolation of a real array at a point: bilinear between the four cell centres around it,
// falling back to a three- or two-point rule where some of them are off the grid or not
// selected. A point where no rule applies gets no value (NaN); so do the other element types.

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "arrays/family/nolt_array.hpp"
#include "core/numerics/grid_geometry.hpp"

namespace nolt {

namespace {
const float no_value = std::numeric_limits<float>::quiet_NaN();
}  // namespace

float NOLT_REAL_2D::interpolate_at_point_real_2d(double x, double y) {
  if (!has_mask()) return no_value;
  Array2<int32_t> nodes;
  get_surrounding_nodes(nodes, x, y, origx, origy, dx, dy);
  const auto selected = [&](int32_t i, int32_t j) {
    return i >= 1 && i <= nbx && j >= 1 && j <= nby && i <= mask.size(1) && j <= mask.size(2) &&
           mask_flag(mask(i, j, 1));
  };
  std::array<bool, 5> usable{};
  std::array<double, 5> z{};
  int32_t n = 0;
  for (int32_t k = 1; k <= 4; ++k) {
    usable[k] = selected(nodes(k, 1), nodes(k, 2));
    if (!usable[k]) continue;
    z[k] = values(nodes(k, 1), nodes(k, 2));
    ++n;
  }
  const double x1 = static_cast<float>(index_to_coordinate(nodes(1, 1), origx, dx));
  const double y1 = static_cast<float>(index_to_coordinate(nodes(1, 2), origy, dy));
  const double fx = (x - x1) / dx;
  const double fy = (y - y1) / dy;
  if (n >= 1 && n <= 3) {
    // With nodes missing, the cell holding the point must itself be selected.
    double px = x;
    double py = y;
    int32_t i = 0, j = 0;
    get_ij_from_xy(px, py, i, j);
    if (!selected(i, j)) return no_value;
  }
  // Two-point rules: the first term is rounded to single precision before the second is added.
  const auto two = [](double a, double b) { return static_cast<float>(double(float(a)) + b); };
  const bool u1 = usable[1], u2 = usable[2], u3 = usable[3], u4 = usable[4];
  if (n == 4) {
    return static_cast<float>((1 - fy) * ((1 - fx) * z[1] + fx * z[2]) +
                              fy * ((1 - fx) * z[4] + fx * z[3]));
  }
  if (n == 3) {
    if (u1 && u2 && u3)
      return static_cast<float>((1 - fy) * ((1 - fx) * z[1] + fx * z[2]) + fy * z[3]);
    if (u1 && u3 && u4)
      return static_cast<float>(fy * ((1 - fx) * z[4] + fx * z[3]) + (1 - fy) * z[1]);
    if (u1 && u2 && u4)
      return static_cast<float>((1 - fy) * ((1 - fx) * z[1] + fx * z[2]) + fy * z[4]);
    return static_cast<float>(fy * ((1 - fx) * z[4] + fx * z[3]) + (1 - fy) * z[2]);
  }
  if (n == 2) {
    if (u1 && u2) return two((1 - fx) * z[1], fx * z[2]);
    if (u1 && u4) return two((1 - fy) * z[1], fy * z[4]);
    if (u2 && u3) return two((1 - fy) * z[2], fy * z[3]);
    if (u4 && u3) return two((1 - fx) * z[4], fx * z[3]);
  }
  return no_value;  // one node, none, or a diagonal pair
}

float NOLT_REAL_MB_2D::interpolate_at_point_real_mb_2d(double, double) { return no_value; }
float NOLT_DOUBLE_2D::interpolate_at_point_double_2d(double, double) { return no_value; }
float NOLT_INTEGER8_2D::interpolate_at_point_integer8_2d(double, double) { return no_value; }
float NOLT_INTEGER_2D::interpolate_at_point_integer_2d(double, double) { return no_value; }
float NOLT_INTEGER_MB_2D::interpolate_at_point_integer_mb_2d(double, double) { return no_value; }
float NOLT_LOGICAL4_2D::interpolate_at_point_logical4_2d(double, double) { return no_value; }
float NOLT_REAL_3D::interpolate_at_point_real_3d(double, double) { return no_value; }

}  // namespace nolt
