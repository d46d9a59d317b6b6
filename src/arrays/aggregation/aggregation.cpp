// tabulate_border_real_2d: the values of a real array under one target cell reduced to a single
// value or to a level table. An oriented border is handled by reading the array and the target
// with x and y exchanged, never by moving the array's values: the array and the target header
// stay untouched, so callers on several threads may share them.

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "arrays/aggregation/aggregation.hpp"
#include "arrays/family/nolt_array.hpp"
#include "core/console/stop.hpp"
#include "core/tables/tabular_values.hpp"

namespace nolt {

namespace {

// The array as a read-only grid view; an array whose storage does not match its header shows
// no cells, and a mask that does not cover the grid counts as absent.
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

bool border_code(int32_t code) { return code == 8 || code == 9 || code == 16 || code == 19; }

}  // namespace

void NOLT_REAL_2D::tabulate_border_real_2d(const HEADER_NOLT_ARRAY& target,
                                           std::optional<std::array<int32_t, 2>> method,
                                           float* result, TABULAR_VALUES* table,
                                           std::optional<int8_t> orientation) {
  const int32_t code = method ? (*method)[0] : 1;
  const int32_t lowest_count = (method && code == 6) ? (*method)[1] : 0;

  REAL_GRID_VIEW view = real_grid_view(*this);
  AGGREGATION_BOX box{target.origx, target.origy, target.dx, target.dy};
  if (border_code(code)) {
    if (!orientation) stop("Lors de la tabulation d un bord, l orientation de celui-ci manque");
    // Orientations 1 and 2 (k = 1) measure along the other axis: rows become columns.
    if ((*orientation + 1) / 2 == 1) {
      view = view.exchanged();
      std::swap(box.origx, box.origy);
      std::swap(box.dx, box.dy);
    }
  }

  TABULAR_VALUES local;  // never filled for the single-value codes
  const float value = aggregate_over_box(view, box, code, lowest_count, local);
  if (result != nullptr) *result = value;
  if (table != nullptr) {
    table->copy_tabular_values(local);
    table->row.allocate(std::max(table->column_count, 0));
  }
}

}  // namespace nolt
