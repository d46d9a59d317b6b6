#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "arrays/aggregation/aggregation.hpp"
#include "arrays/aggregation/aggregation_window.hpp"

namespace nolt {

namespace {

using aggregation_detail::AGGREGATION_WINDOW;

// Window and edge tolerance: 1e-6 held as a single real.
const double edge_tolerance = static_cast<double>(1e-6f);

// Per-thread scratch of the gathered window, kept between calls so that the millions of calls
// made while setting up a mesh do not allocate.
struct WINDOW_SCRATCH {
  std::vector<float> z;
  std::vector<uint8_t> sel;
  std::vector<float> sorted;  // selected values of code 6
};

WINDOW_SCRATCH& window_scratch() {
  thread_local WINDOW_SCRATCH scratch;
  return scratch;
}

// A window over most of a large array is not worth keeping for the next call.
constexpr size_t scratch_keep_limit = size_t{1} << 20;

void release_large_scratch(WINDOW_SCRATCH& scratch) {
  if (scratch.z.capacity() > scratch_keep_limit) {
    std::vector<float>().swap(scratch.z);
    std::vector<uint8_t>().swap(scratch.sel);
    std::vector<float>().swap(scratch.sorted);
  }
}

void set_up_default_table(TABULAR_VALUES& table) {
  table.init_tabular_values();
  table.allocate_tabular_values();
}

// Weighted mean of the selected cells; the missing value when they weigh nothing.
float weighted_mean(const AGGREGATION_WINDOW& win) {
  double sum = 0.0;
  double weights = 0.0;
  for (int32_t j = win.j1; j <= win.j2; ++j) {
    const double h = win.row_factor(j);
    for (int32_t i = win.i1; i <= win.i2; ++i) {
      if (!win.selected(i, j)) continue;
      const double wt = win.column_factor(i) * h;
      sum += wt * static_cast<double>(win.value(i, j));
      weights += wt;
    }
  }
  if (weights == 0.0) return aggregation_missing_value;
  return static_cast<float>(sum / weights);
}

// Area of the selected cells (sum of their weights).
float selected_area(const AGGREGATION_WINDOW& win) {
  double weights = 0.0;
  for (int32_t j = win.j1; j <= win.j2; ++j) {
    const double h = win.row_factor(j);
    for (int32_t i = win.i1; i <= win.i2; ++i) {
      if (win.selected(i, j)) weights += win.column_factor(i) * h;
    }
  }
  return static_cast<float>(weights);
}

// Open widths of the rows: the smallest (code 16) or their mean (code 19); the missing value
// when a row has no selected cell.
float open_width(const AGGREGATION_WINDOW& win, int32_t code, double target_dx) {
  double r = target_dx;
  double sum = 0.0;
  for (int32_t j = win.j1; j <= win.j2; ++j) {
    int32_t c = 0;
    for (int32_t i = win.i1; i <= win.i2; ++i) c += win.selected(i, j) ? 1 : 0;
    if (c == 0) return aggregation_missing_value;
    const double width = c * win.dx;
    if (r > width - 1e-8) r = width;
    sum += width;
  }
  if (code == 16) return static_cast<float>(r);
  return static_cast<float>(sum / (win.j2 - win.j1 + 1));
}

// Code 6: groups of equal values are dropped whole, highest first, while the cells dropped,
// the next group included, do not exceed n - X (n counted over the window before its edge
// reduction); the dropping ends when no selected value is left. The groups dropped are those
// of the highest values down to a threshold, so one sort of the selected values finds the
// threshold and one scan clears every cell at or above it in the selection (the call's own
// copy). A NaN is never a group and never dropped.
void drop_highest_groups(const AGGREGATION_WINDOW& win, uint8_t* sel, std::vector<float>& sorted,
                         int64_t n, int32_t kept) {
  sorted.clear();
  for (int32_t j = win.j1; j <= win.j2; ++j) {
    for (int32_t i = win.i1; i <= win.i2; ++i) {
      const float v = win.value(i, j);
      if (win.selected(i, j) && v == v) sorted.push_back(v);
    }
  }
  std::sort(sorted.begin(), sorted.end(), std::greater<float>());
  const int64_t limit = n - kept;
  const int64_t count = static_cast<int64_t>(sorted.size());
  int64_t k = 0;  // cells of the groups dropped so far and of the next group
  int64_t next = 0;
  bool any = false;
  float threshold = 0.0f;
  while (next < count) {
    int64_t end = next;
    while (end < count && sorted[end] == sorted[next]) ++end;
    k += end - next;
    if (limit < k) break;
    threshold = sorted[next];
    any = true;
    next = end;
  }
  if (!any) return;
  for (int32_t j = win.j1; j <= win.j2; ++j) {
    for (int32_t i = win.i1; i <= win.i2; ++i) {
      if (win.value(i, j) >= threshold) sel[win.at(i, j)] = 0;
    }
  }
}

}  // namespace

int32_t& section_table_columns() {
  static int32_t columns = 2;
  return columns;
}

int32_t& pressure_table_columns() {
  static int32_t columns = 2;
  return columns;
}

REAL_GRID_VIEW REAL_GRID_VIEW::exchanged() const {
  REAL_GRID_VIEW v = *this;
  std::swap(v.value_step_i, v.value_step_j);
  std::swap(v.mask_step_i, v.mask_step_j);
  std::swap(v.nbx, v.nby);
  std::swap(v.dx, v.dy);
  std::swap(v.origx, v.origy);
  return v;
}

float aggregate_over_box(const REAL_GRID_VIEW& grid, const AGGREGATION_BOX& box,
                         const std::array<int32_t, 4>& window, int32_t code, int32_t lowest_count,
                         TABULAR_VALUES& local) {
  const bool table_code = code == 7 || code == 8 || code == 9;
  // Target edges (target steps) and source origin.
  const double L = box.origx;
  const double B = box.origy;
  const double R = L + box.dx;
  const double T = B + box.dy;
  const double x0 = grid.origx;
  const double y0 = grid.origy;

  // Never read outside the grid, whatever the header holds.
  const int32_t i1 = std::max(window[0], 1);
  const int32_t i2 = std::min(window[1], grid.nbx);
  const int32_t j1 = std::max(window[2], 1);
  const int32_t j2 = std::min(window[3], grid.nby);

  // Gather the window's values and selection once.
  WINDOW_SCRATCH& scratch = window_scratch();
  const int64_t nw = std::max(0, i2 - i1 + 1);
  const int64_t nh = std::max(0, j2 - j1 + 1);
  const size_t cells = static_cast<size_t>(nw * nh);
  if (scratch.z.size() < cells) {
    scratch.z.resize(cells);
    scratch.sel.resize(cells);
  }
  int64_t n = 0;
  {
    float* zp = scratch.z.data();
    uint8_t* sp = scratch.sel.data();
    for (int32_t j = j1; j <= j2; ++j) {
      for (int32_t i = i1; i <= i2; ++i) {
        const uint8_t s = grid.selected(i, j) ? 1 : 0;
        *zp++ = grid.value(i, j);
        *sp++ = s;
        n += s;
      }
    }
  }
  AGGREGATION_WINDOW win;
  win.i1 = i1;
  win.i2 = i2;
  win.j1 = j1;
  win.j2 = j2;
  win.z = scratch.z.data();
  win.sel = scratch.sel.data();
  win.i0 = i1;
  win.j0 = j1;
  win.stride = nw;
  win.dx = grid.dx;
  win.dy = grid.dy;

  float result = 0.0f;
  const bool coarse = (box.dx >= grid.dx && box.dy >= grid.dy) || code == 8 || code == 9;
  if (coarse) {
    if (n == 0) {
      if (table_code) {
        set_up_default_table(local);
        result = 0.0f;
      } else {
        result = aggregation_missing_value;
      }
    } else if (code == 3 || code == 4) {
      float lo = 0.0f, hi = 0.0f;
      win.selected_extremes(lo, hi);
      result = code == 3 ? lo : hi;
    } else if (code == 16 || code == 19) {
      result = open_width(win, code, box.dx);
    } else if (code == 1 || code == 6 || table_code || code == 11) {
      // Edge reductions: the parts of the first and last columns and rows outside the target.
      double w = L - (x0 + (i1 - 1) * grid.dx);
      double Z = (x0 + i2 * grid.dx) - R;
      double a = B - (y0 + (j1 - 1) * grid.dy);
      double Y = (y0 + j2 * grid.dy) - T;
      // A target that begins before the array's first column by more than the tolerance.
      win.starts_before = w <= -edge_tolerance;
      if (w < edge_tolerance) w = 0.0;
      if (Z < edge_tolerance) Z = 0.0;
      if (a < edge_tolerance) a = 0.0;
      if (Y < edge_tolerance) Y = 0.0;
      // A last column or row lying wholly outside the target leaves the window.
      if (Z >= edge_tolerance && std::fabs(Z - grid.dx) < edge_tolerance) {
        --win.i2;
        Z = 0.0;
      }
      if (Y >= edge_tolerance && std::fabs(Y - grid.dy) < edge_tolerance) {
        --win.j2;
        Y = 0.0;
      }
      win.w = w;
      win.Z = Z;
      // A single column or row keeps what lies inside the target on both sides: with a target
      // that begins before the array and ends inside that cell, its far part is outside too.
      // A target inside the array and at least a cell wide leaves such a column or row no far
      // part (Z or Y is 0 there).
      win.col_first = win.i1 == win.i2 ? grid.dx - w - Z : grid.dx - w;
      win.col_last = grid.dx - Z;
      win.col_inner = grid.dx;
      win.row_first = win.j1 == win.j2 ? grid.dy - a - Y : grid.dy - a;
      win.row_last = grid.dy - Y;
      win.row_inner = grid.dy;
      if (code == 1) {
        result = weighted_mean(win);
      } else if (code == 11) {
        result = selected_area(win);
      } else if (code == 6) {
        drop_highest_groups(win, scratch.sel.data(), scratch.sorted, n, lowest_count);
        result = weighted_mean(win);
      } else if (code == 7) {
        aggregation_detail::tabulate_cell_levels(win, false, local);
        result = 0.0f;
      } else {
        aggregation_detail::tabulate_border_levels(win, code, local);
        result = 0.0f;
      }
    } else {
      result = 0.0f;
    }
  } else {
    if (n == 0) {
      result = aggregation_missing_value;
    } else {
      // Parts of the first and last columns and rows inside the target, true overlaps: the
      // same as the widths measured from the target's edges when it lies inside the array,
      // without the part of the target outside the array, and with whole inner columns and
      // rows when the target is coarser along one axis.
      auto overlap = [](double lo, double hi, double cell_lo, double cell_hi) {
        const double o = std::min(hi, cell_hi) - std::max(lo, cell_lo);
        return o < edge_tolerance ? 0.0 : o;
      };
      win.col_first = overlap(L, R, x0 + (i1 - 1) * grid.dx, x0 + i1 * grid.dx);
      win.col_last = overlap(L, R, x0 + (i2 - 1) * grid.dx, x0 + i2 * grid.dx);
      win.col_inner = grid.dx;
      win.row_first = overlap(B, T, y0 + (j1 - 1) * grid.dy, y0 + j1 * grid.dy);
      win.row_last = overlap(B, T, y0 + (j2 - 1) * grid.dy, y0 + j2 * grid.dy);
      win.row_inner = grid.dy;
      if (code == 1) {
        result = weighted_mean(win);
      } else if (code == 11) {
        result = selected_area(win);
      } else if (code == 3 || code == 4) {
        float lo = 0.0f, hi = 0.0f;
        win.selected_extremes(lo, hi);
        result = code == 3 ? lo : hi;
      } else if (code == 7) {
        aggregation_detail::tabulate_cell_levels(win, true, local);
        result = 0.0f;
      } else {
        result = 0.0f;
      }
    }
  }
  release_large_scratch(scratch);
  return result;
}

}  // namespace nolt
