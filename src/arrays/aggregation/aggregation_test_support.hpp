#pragma once
// Source grids and target cells for the tests of the aggregation and the resampling.

#include <algorithm>
#include <cstdint>
#include <optional>

#include "arrays/family/nolt_array.hpp"
#include "core/grid/grid_header_test_support.hpp"

namespace nolt::test {

// nbx x nby cells of dx x dy, cell (1, 1) with its lower-left corner at (ox, oy); cell (i, j)
// holds f(i, j). No mask.
template <class F>
void fill_real_grid(NOLT_REAL_2D& a, int32_t nbx, int32_t nby, double dx, double dy, double ox,
                    double oy, F f) {
  a.nbx = nbx;
  a.nby = nby;
  a.dx = dx;
  a.dy = dy;
  a.origx = ox;
  a.origy = oy;
  a.allocate_real_2d();
  for (int32_t j = 1; j <= nby; ++j) {
    for (int32_t i = 1; i <= nbx; ++i) a.values(i, j) = f(i, j);
  }
}

// A target cell as the aggregation takes it: a one-cell header whose origin is the lower-left
// corner and whose cell sizes are the width and height.
inline HEADER_NOLT_ARRAY target_box(double x, double y, double width, double height) {
  return grid_header(1, 1, width, height, x, y);
}

// Area-weighted mean of the selected cells of `a` with a value (not its no-data value, when it
// has one) under the world rectangle [x0, x1] x [y0, y1], by brute force over every cell;
// nullopt when none lies under it.
inline std::optional<double> direct_average(const NOLT_REAL_2D& a, double x0, double y0, double x1,
                                            double y1) {
  double sum = 0.0, area = 0.0;
  for (int32_t j = 1; j <= a.nby; ++j) {
    for (int32_t i = 1; i <= a.nbx; ++i) {
      if (a.mask.is_allocated() && !mask_flag(a.mask(i, j, 1))) continue;
      if (a.nullvalue != 0.0f && a.values(i, j) == a.nullvalue) continue;
      const double cx0 = a.origx + a.translx + (i - 1) * a.dx;
      const double cy0 = a.origy + a.transly + (j - 1) * a.dy;
      const double ox = std::min(x1, cx0 + a.dx) - std::max(x0, cx0);
      const double oy = std::min(y1, cy0 + a.dy) - std::max(y0, cy0);
      if (ox <= 1e-9 || oy <= 1e-9) continue;
      sum += ox * oy * a.values(i, j);
      area += ox * oy;
    }
  }
  if (area == 0.0) return std::nullopt;
  return sum / area;
}

}  // namespace nolt::test
