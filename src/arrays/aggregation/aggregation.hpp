#pragma once
// Aggregation of the values of a real array over one rectangular target cell: the reduction
// behind tabulate_border_real_2d (a single value, or a table against water level for the
// level-table codes) on a read-only view of the array.
//
// The view lets the oriented border codes work in the exchanged frame (x and y swapped)
// without moving the array's values: cell (i, j) of the view is read through two strides, so
// the exchanged view of an array reads stored cell (j, i). Nothing here writes to the array or
// keeps state between calls; scratch storage is per thread, so parallel callers are safe.

#include <array>
#include <vector>
#include <cstdint>

#include "core/tables/tabular_values.hpp"

namespace nolt {

class HEADER_NOLT_ARRAY;
class NOLT_REAL_2D;

// Missing value of an aggregation over a box that holds no selected cell.
inline constexpr float aggregation_missing_value = -999999.0f;

// Column counts of the level tables of borders (section and pressure tables); the 2D model's
// parameter set-up reads the same two settings.
int32_t& section_table_columns();
int32_t& pressure_table_columns();

// Read-only view of a real grid: header quantities and the cells, possibly with axes exchanged.
struct REAL_GRID_VIEW {
  const float* values = nullptr;  // cell (i, j) at values[(i-1)*value_step_i + (j-1)*value_step_j]
  int64_t value_step_i = 1;
  int64_t value_step_j = 0;
  const uint8_t* mask = nullptr;  // first mask layer, same addressing; nullptr: no mask
  int64_t mask_step_i = 1;
  int64_t mask_step_j = 0;
  int32_t nbx = 0;
  int32_t nby = 0;
  double dx = 0.0;
  double dy = 0.0;
  double origx = 0.0;
  double origy = 0.0;

  float value(int32_t i, int32_t j) const {
    return values[(i - 1) * value_step_i + (j - 1) * value_step_j];
  }
  // Flags are tested on their lowest bit.
  bool selected(int32_t i, int32_t j) const {
    return mask == nullptr || (mask[(i - 1) * mask_step_i + (j - 1) * mask_step_j] & 1) != 0;
  }
  // The same grid mirrored about x = y: counts, steps, origins and strides trade places.
  REAL_GRID_VIEW exchanged() const;
};

// The array as a read-only grid view; an array whose storage does not match its header shows
// no cells, and a mask that does not cover the grid counts as absent.
REAL_GRID_VIEW real_grid_view(const NOLT_REAL_2D& array);

// Window (i1, i2, j1, j2) of the cells of `array` (seen as `view`) under the part of the
// rectangle `target` (lower-left corner, width and height) inside it, in the stored frame: the
// intersection of the two rectangles, cut by extract_sub_array. An array without cells, a target
// that is not a number and one that extract_sub_array rejects (with its message) give the
// untouched window (0, -1, 0, -1); a target beside the array gives a window without cells. The
// columns depend on the target's x extent alone and the rows on its y extent alone.
std::array<int32_t, 4> window_under_target(const NOLT_REAL_2D& array, const REAL_GRID_VIEW& view,
                                           const HEADER_NOLT_ARRAY& target);

// A one-cell strip across `array`: `step` wide along x (along y with `rows`) and one array cell
// across, on the array's middle cell, its lower edge along the run left to the caller. Cut by
// the array's own window rule, a strip gives the columns (rows) the rule gives any window of
// the same x (y) extent.
HEADER_NOLT_ARRAY strip_across_array(const NOLT_REAL_2D& array, bool rows, double step);

// The array's columns (i1, i2) under each of the `n` windows of a run along x from `origin` by
// `step` (window k's lower edge at the centre of k minus step / 2, then moved by `shift`), or
// with `rows` its rows (j1, j2) under each window of a run along y: window_under_target's
// columns or rows of that window, found once per run instead of once per cell.
std::vector<std::array<int32_t, 2>> window_ranges(const NOLT_REAL_2D& array,
                                                  const REAL_GRID_VIEW& view, bool rows, int32_t n,
                                                  double origin, double step, double shift = 0.0);

// A rectangle as a target of tabulate_border_real_2d: a one-cell header whose origin is the
// lower-left corner and whose cell sizes are the width and height.
HEADER_NOLT_ARRAY target_rectangle(double x, double y, double width, double height);

// The target cell: lower-left corner and full width and height (a one-cell header).
struct AGGREGATION_BOX {
  double origx = 0.0;
  double origy = 0.0;
  double dx = 0.0;
  double dy = 0.0;
};

// Reduces the cells of `grid` under `box` with method `code` (`lowest_count` is the number of
// values kept by code 6) and returns the single value; codes 7, 8 and 9 build their level table
// into `local` (set up afresh), which other codes leave untouched. `window` holds the first and
// last column and the first and last row of the cells under the part of the box inside the
// grid (empty when first > last). Rows of the border codes are lines of constant y of the
// view: the caller passes the exchanged view, box and window for an orientation that asks for
// it.
float aggregate_over_box(const REAL_GRID_VIEW& grid, const AGGREGATION_BOX& box,
                         const std::array<int32_t, 4>& window, int32_t code, int32_t lowest_count,
                         TABULAR_VALUES& local);

}  // namespace nolt
