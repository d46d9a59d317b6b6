// tabulate_border_real_2d: the values of a real array under one target cell reduced to a single
// value or to a level table. An oriented border is handled by reading the array and the target
// with x and y exchanged, never by moving the array's values: the array and the target header
// stay untouched, so callers on several threads may share them.

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "arrays/aggregation/aggregation.hpp"
#include "arrays/family/nolt_array.hpp"
#include "core/console/stop.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/tables/tabular_values.hpp"

namespace nolt {

HEADER_NOLT_ARRAY target_rectangle(double x, double y, double width, double height) {
  HEADER_NOLT_ARRAY w;
  w.nbx = 1;
  w.nby = 1;
  w.origx = x;
  w.origy = y;
  w.dx = width;
  w.dy = height;
  return w;
}

REAL_GRID_VIEW real_grid_view(const NOLT_REAL_2D& a) {
  REAL_GRID_VIEW v;
  v.dx = a.dx;
  v.dy = a.dy;
  v.origx = a.origx;
  v.origy = a.origy;
  if (a.nbx > 0 && a.nby > 0 && a.values.is_allocated() && a.values.size(1) >= a.nbx &&
      a.values.size(2) >= a.nby) {
    v.nbx = a.nbx;
    v.nby = a.nby;
    v.values = a.values.data();
    v.value_step_i = 1;
    v.value_step_j = a.values.size(1);
    if (a.mask.is_allocated() && a.mask.size(1) >= a.nbx && a.mask.size(2) >= a.nby) {
      v.mask = a.mask.data();  // first layer
      v.mask_step_i = 1;
      v.mask_step_j = a.mask.size(1);
    }
  }
  return v;
}

std::array<int32_t, 4> window_under_target(const NOLT_REAL_2D& a, const REAL_GRID_VIEW& v,
                                           const HEADER_NOLT_ARRAY& target) {
  std::array<int32_t, 4> window{0, -1, 0, -1};
  if (v.nbx < 1 || v.nby < 1 || !(v.dx > 0.0) || !(v.dy > 0.0)) return window;
  const double L = target.origx;
  const double B = target.origy;
  const double R = L + target.dx;
  const double T = B + target.dy;
  // Source extent from the edges of its first and last cells.
  const double xs0 = index_to_coordinate(1, v.origx, v.dx) - v.dx / 2;
  const double ys0 = index_to_coordinate(1, v.origy, v.dy) - v.dy / 2;
  const double xs1 = index_to_coordinate(v.nbx, v.origx, v.dx) + v.dx / 2;
  const double ys1 = index_to_coordinate(v.nby, v.origy, v.dy) + v.dy / 2;
  HEADER_NOLT_GENERIC inside;
  inside.nbx = 1;
  inside.nby = 1;
  inside.origx = std::max(L, xs0);
  inside.origy = std::max(B, ys0);
  inside.dx = std::min(R, xs1) - inside.origx;
  inside.dy = std::min(T, ys1) - inside.origy;
  if (!std::isfinite(inside.origx) || !std::isfinite(inside.origy) || !std::isfinite(inside.dx) ||
      !std::isfinite(inside.dy)) {
    return window;
  }
  a.extract_sub_array(inside, window);
  return window;
}

HEADER_NOLT_ARRAY strip_across_array(const NOLT_REAL_2D& array, bool rows, double step) {
  HEADER_NOLT_ARRAY strip;
  strip.nbx = 1;
  strip.nby = 1;
  if (rows) {
    strip.origx = index_to_coordinate((array.nbx + 1) / 2, array.origx, array.dx) - array.dx / 2;
    strip.dx = array.dx;
    strip.dy = step;
  } else {
    strip.origy = index_to_coordinate((array.nby + 1) / 2, array.origy, array.dy) - array.dy / 2;
    strip.dy = array.dy;
    strip.dx = step;
  }
  return strip;
}

std::vector<std::array<int32_t, 2>> window_ranges(const NOLT_REAL_2D& array,
                                                  const REAL_GRID_VIEW& view, bool rows, int32_t n,
                                                  double origin, double step, double shift) {
  HEADER_NOLT_ARRAY strip = strip_across_array(array, rows, step);
  std::vector<std::array<int32_t, 2>> ranges(static_cast<size_t>(std::max(n, 0)));
  for (int32_t k = 1; k <= n; ++k) {
    (rows ? strip.origy : strip.origx) = index_to_coordinate(k, origin, step) - step / 2 + shift;
    const std::array<int32_t, 4> w = window_under_target(array, view, strip);
    ranges[static_cast<size_t>(k - 1)] = rows ? std::array{w[2], w[3]} : std::array{w[0], w[1]};
  }
  return ranges;
}

namespace {
bool border_code(int32_t code) { return code == 8 || code == 9 || code == 16 || code == 19; }
}  // namespace

void NOLT_REAL_2D::tabulate_border_real_2d(const HEADER_NOLT_ARRAY& target,
                                           std::optional<std::array<int32_t, 2>> method,
                                           float* result, TABULAR_VALUES* table,
                                           std::optional<int8_t> orientation) {
  const int32_t code = method ? (*method)[0] : 1;
  const int32_t lowest_count = (method && code == 6) ? (*method)[1] : 0;

  bool exchange = false;
  if (border_code(code)) {
    if (!orientation) stop("Lors de la tabulation d un bord, l orientation de celui-ci manque");
    // Orientations 1 and 2 (k = 1) measure along the other axis.
    exchange = (*orientation + 1) / 2 == 1;
  }

  REAL_GRID_VIEW view = real_grid_view(*this);
  AGGREGATION_BOX box{target.origx, target.origy, target.dx, target.dy};
  std::array<int32_t, 4> window = window_under_target(*this, view, target);
  if (exchange) {
    // The array is read with x and y exchanged, so rows become columns without moving a value.
    view = view.exchanged();
    std::swap(box.origx, box.origy);
    std::swap(box.dx, box.dy);
    window = {window[2], window[3], window[0], window[1]};
  }

  TABULAR_VALUES local;  // never filled for the single-value codes
  const float value = aggregate_over_box(view, box, window, code, lowest_count, local);
  if (result != nullptr) *result = value;
  if (table != nullptr) {
    table->copy_tabular_values(local);
    table->row.allocate(std::max(table->column_count, 0));
  }
}

}  // namespace nolt
