#pragma once
// Working records of one aggregation call, shared by the single-value reductions and the level
// tables: the window of source cells under the target, its selection flags and values gathered
// into per-thread scratch storage, and the weighting of its columns and rows.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "core/tables/tabular_values.hpp"

namespace nolt::aggregation_detail {

struct AGGREGATION_WINDOW {
  // Window in source indices (as reduced by the coarse rule's edge test).
  int32_t i1 = 0;
  int32_t i2 = -1;
  int32_t j1 = 0;
  int32_t j2 = -1;
  // Gathered cells of the unreduced window: cell (i, j) at (i - i0) + (j - j0) * stride.
  const float* z = nullptr;
  const uint8_t* sel = nullptr;  // 1: selected
  int32_t i0 = 0;
  int32_t j0 = 0;
  int64_t stride = 0;
  // Column width and row height factors: first column or row, last one, those between.
  double col_first = 0.0;
  double col_last = 0.0;
  double col_inner = 0.0;
  double row_first = 0.0;
  double row_last = 0.0;
  double row_inner = 0.0;
  // Source steps and the edge reductions left and right of the target (coarse rule).
  double dx = 0.0;
  double dy = 0.0;
  double w = 0.0;
  double Z = 0.0;
  // The target begins before the first column of the window (it reaches past the array).
  bool starts_before = false;

  int64_t at(int32_t i, int32_t j) const { return (i - i0) + (j - j0) * stride; }
  float value(int32_t i, int32_t j) const { return z[at(i, j)]; }
  bool selected(int32_t i, int32_t j) const { return sel[at(i, j)] != 0; }
  double column_factor(int32_t i) const {
    return i == i1 ? col_first : (i == i2 ? col_last : col_inner);
  }
  double row_factor(int32_t j) const {
    return j == j1 ? row_first : (j == j2 ? row_last : row_inner);
  }
  double weight(int32_t i, int32_t j) const { return column_factor(i) * row_factor(j); }
  // Smallest and largest selected value of the window (unweighted); FLT_MAX and -FLT_MAX when
  // no cell is selected.
  void selected_extremes(float& lo, float& hi) const {
    lo = FLT_MAX;
    hi = -FLT_MAX;
    for (int32_t j = j1; j <= j2; ++j) {
      for (int32_t i = i1; i <= i2; ++i) {
        if (!selected(i, j)) continue;
        lo = std::min(lo, value(i, j));
        hi = std::max(hi, value(i, j));
      }
    }
  }
};

// Level tolerance: two bed values closer than this count as one level.
inline float level_tolerance(float level) { return (std::fabs(level) + 1.0f) * 0.001f; }

// Table of volume and mean height of a cell against level (code 7); `fine` selects the variant
// of a target smaller than a source cell.
void tabulate_cell_levels(const AGGREGATION_WINDOW& window, bool fine, TABULAR_VALUES& table);

// Table of section (code 8) or pressure term (code 9) of the controlling row of a border.
void tabulate_border_levels(const AGGREGATION_WINDOW& window, int32_t code, TABULAR_VALUES& table);

}  // namespace nolt::aggregation_detail
