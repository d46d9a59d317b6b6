#pragma once
// Source grids and target cells for the tests of the aggregation and the resampling.

#include <cstdint>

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

}  // namespace nolt::test
