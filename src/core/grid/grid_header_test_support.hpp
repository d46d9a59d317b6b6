#pragma once
// Header records for the tests of the gridded arrays.

#include <cstdint>

#include "core/grid/grid_header.hpp"

namespace nolt::test {

// nx x ny cells of dx x dy, cell (1, 1) with its lower-left corner at (ox, oy), translated by
// (tx, ty).
inline HEADER_NOLT_ARRAY grid_header(int32_t nx, int32_t ny, double dx, double dy, double ox,
                                     double oy, double tx = 0.0, double ty = 0.0) {
  HEADER_NOLT_ARRAY h;
  h.nbx = nx;
  h.nby = ny;
  h.dx = dx;
  h.dy = dy;
  h.origx = ox;
  h.origy = oy;
  h.translx = tx;
  h.transly = ty;
  return h;
}

// A rectangle as the layer passes it: a one-cell header whose origin is the lower-left corner
// and whose cell sizes are the width and height.
inline HEADER_NOLT_GENERIC window_header(double x0, double y0, double width, double height) {
  HEADER_NOLT_GENERIC r;
  r.nbx = 1;
  r.nby = 1;
  r.origx = x0;
  r.origy = y0;
  r.dx = width;
  r.dy = height;
  return r;
}

}  // namespace nolt::test
