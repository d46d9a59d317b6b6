// Filling a real array from another one on any grid: each target cell receives the window
// operation (area-weighted mean, extremes, covered area, ...) of the source cells under it.
//
// The window operation reads the source cells under the target cell in place and gathers them
// into its own per-thread scratch, so the cell loop allocates nothing: millions of target cells
// (a 2D block's inputs, a land-use grid) cost one reduction each. The window of source cells
// under a target cell is the columns under its column and the rows under its row, so both are
// cut once per column and once per row before the cell loop.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "arrays/aggregation/aggregation.hpp"
#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/numerics/grid_geometry.hpp"

namespace nolt {

namespace {

// Edge tolerance of the enlargement: 1e-6 held as a single real.
const double edge_tolerance = static_cast<double>(1e-6f);

// Cells to add on each side of the source so that it covers the target (origins alone, both
// arrays in one frame).
struct MARGINS {
  int32_t left = 0;
  int32_t bottom = 0;
  int32_t right = 0;
  int32_t top = 0;
  bool any() const { return left > 0 || bottom > 0 || right > 0 || top > 0; }
};

// Margins along one axis: `low` and `high` cells beyond the source's first and last cell.
void axis_margins(double s0, double ds, int32_t ns, double t0, double t1, int32_t& low,
                  int32_t& high) {
  if (s0 > t0) {
    int32_t i = coordinate_to_index(t0, s0, ds);
    if (std::fabs(index_to_coordinate(i, s0, ds) + ds / 2 - t0) < edge_tolerance) ++i;
    low = std::max(1 - i, 0);
  }
  if (s0 + ns * ds < t1) {
    int32_t i = coordinate_to_index(t1, s0, ds);
    if (std::fabs(index_to_coordinate(i, s0, ds) - ds / 2 - t1) < edge_tolerance) --i;
    high = std::max(i - ns, 0);
  }
}

// The source grown by the margins: added cells hold 0 and are unselected. A source without a
// mask gets one that selects its own cells, so that the added ones, which hold no data, are
// never counted as data 0 (a covered area where the source has none, zeros in a mean).
void enlarge_source(NOLT_REAL_2D& source, const MARGINS& m) {
  HEADER_NOLT_ARRAY h = source.get_header();
  h.nbx = source.nbx + m.left + m.right;
  h.nby = source.nby + m.bottom + m.top;
  h.origx = source.origx - m.left * source.dx;
  h.origy = source.origy - m.bottom * source.dy;
  h.nb_blocks = 0;
  NOLT_REAL_2D work;
  work.init_from_header_real_2d(h);
  const bool masked = source.has_mask();
  work.reset_mask();
  const int32_t ni = static_cast<int32_t>(std::min<int64_t>(source.nbx, source.values.size(1)));
  const int32_t nj = static_cast<int32_t>(std::min<int64_t>(source.nby, source.values.size(2)));
  for (int32_t j = 1; j <= nj; ++j) {
    for (int32_t i = 1; i <= ni; ++i) {
      work.values(i + m.left, j + m.bottom) = source.values(i, j);
      if (!masked) {
        work.mask(i + m.left, j + m.bottom, 1) = mask_true;
      } else if (i <= source.mask.size(1) && j <= source.mask.size(2)) {
        work.mask(i + m.left, j + m.bottom, 1) = source.mask(i, j, 1);
      }
    }
  }
  source.init_from_header(h);
  source.values = std::move(work.values);
  source.mask = std::move(work.mask);
}

// The untouched window of the window rule: the source has no cells or rejects the rectangle.
bool rejected(const std::array<int32_t, 2>& range) { return range[0] == 0 && range[1] == -1; }

// Codes whose value comes from the window alone: no level table and no border orientation.
bool single_value_code(int32_t code) {
  return code != 7 && code != 8 && code != 9 && code != 16 && code != 19;
}

// The source cells (i1..i2, j1..j2) under one target cell seen as a grid of their own, read in
// place: its corner is the lower-left edge of cell (i1, j1) taken from that cell's centre, so
// the parts of the cells inside the target are measured as on a copy of the window, to the
// last bit (the edges counted from the source's own origin may round otherwise).
void frame_window(const NOLT_REAL_2D& source, const REAL_GRID_VIEW& view, int32_t i1, int32_t i2,
                  int32_t j1, int32_t j2, NOLT_REAL_2D& frame, REAL_GRID_VIEW& frame_view) {
  frame_view = view;
  frame_view.nbx = i2 - i1 + 1;
  frame_view.nby = j2 - j1 + 1;
  frame_view.origx = index_to_coordinate(i1, source.origx, source.dx) - source.dx / 2;
  frame_view.origy = index_to_coordinate(j1, source.origy, source.dy) - source.dy / 2;
  frame_view.values = view.values + (i1 - 1) * view.value_step_i + (j1 - 1) * view.value_step_j;
  if (view.mask != nullptr) {
    frame_view.mask = view.mask + (i1 - 1) * view.mask_step_i + (j1 - 1) * view.mask_step_j;
  }
  frame.nbx = frame_view.nbx;
  frame.nby = frame_view.nby;
  frame.dx = source.dx;
  frame.dy = source.dy;
  frame.origx = frame_view.origx;
  frame.origy = frame_view.origy;
}

}  // namespace

void NOLT_REAL_2D::fill_array_from_array_real_2D(NOLT_REAL_2D& source, const FILTER_HEADER* filter,
                                                 const NOLT_INTEGER_2D* classification_array_opt) {
  const NOLT_INTEGER_2D* codes = classification_array_opt;
  int32_t code = filter != nullptr ? filter->filter_code : 0;
  const int32_t lowest_count = filter != nullptr ? filter->int_value : 0;
  if (code == 12 && codes == nullptr) {
    write_line("fill_array_from_array_real_2D: Absence de classification_array_opt");
    return;
  }
  // A classification of other counts would be read past its end, whatever the filter's code.
  if (codes != nullptr && (codes->nbx != nbx || codes->nby != nby || codes->values.size(1) < nbx ||
                           codes->values.size(2) < nby)) {
    write_line(
        "fill_array_from_array_real_2D: Toutes les cellules \u00e0 remplir ne disposent pas d une "
        "operation mathematique \u00e0 effectuer sur la matrice input");
    return;
  }

  reset_mask();
  mask.fill(mask_true);

  MARGINS m;
  axis_margins(source.origx, source.dx, source.nbx, origx, origx + nbx * dx, m.left, m.right);
  axis_margins(source.origy, source.dy, source.nby, origy, origy + nby * dy, m.bottom, m.top);
  if (m.any()) enlarge_source(source, m);

  // The target cell as a rectangle: lower-left corner, width and height.
  HEADER_NOLT_ARRAY cell;
  cell.nbx = 1;
  cell.nby = 1;
  cell.dx = dx;
  cell.dy = dy;
  const int32_t ni = static_cast<int32_t>(std::min<int64_t>(nbx, values.size(1)));
  const int32_t nj = static_cast<int32_t>(std::min<int64_t>(nby, values.size(2)));
  const REAL_GRID_VIEW view = real_grid_view(source);
  const std::vector<std::array<int32_t, 2>> columns =
      window_ranges(source, view, false, ni, origx, dx);
  const std::vector<std::array<int32_t, 2>> rows = window_ranges(source, view, true, nj, origy, dy);
  TABULAR_VALUES unused;  // the single-value codes build no level table
  NOLT_REAL_2D frame;     // header of the window under the current cell, no values of its own
  REAL_GRID_VIEW frame_view;
  // Each cell's value depends on its own window only, so rows are taken outer: the target,
  // its mask and the source are then walked in memory order instead of by a whole row per cell.
  for (int32_t j = 1; j <= nj; ++j) {
    cell.origy = index_to_coordinate(j, origy, dy) - dy / 2;
    const std::array<int32_t, 2>& r = rows[static_cast<size_t>(j - 1)];
    for (int32_t i = 1; i <= ni; ++i) {
      if (codes != nullptr) code = codes->values(i, j);
      cell.origx = index_to_coordinate(i, origx, dx) - dx / 2;
      const std::array<int32_t, 2>& c = columns[static_cast<size_t>(i - 1)];
      float value = 0.0f;
      // Never read outside the source, whatever the window holds.
      const int32_t i1 = std::max(c[0], 1), i2 = std::min(c[1], view.nbx);
      const int32_t j1 = std::max(r[0], 1), j2 = std::min(r[1], view.nby);
      if (single_value_code(code) && !rejected(c) && !rejected(r) && i1 <= i2 && j1 <= j2) {
        frame_window(source, view, i1, i2, j1, j2, frame, frame_view);
        value = aggregate_over_box(frame_view, AGGREGATION_BOX{cell.origx, cell.origy, dx, dy},
                                   window_under_target(frame, frame_view, cell), code,
                                   code == 6 ? lowest_count : 0, unused);
      } else {
        // Level tables, border codes (which stop) and windows the rule rejects (with its
        // message) take the whole window operation.
        source.tabulate_border_real_2d(cell, std::array<int32_t, 2>{code, lowest_count}, &value);
      }
      if (value == aggregation_missing_value) {
        values(i, j) = aggregation_missing_value;
        mask(i, j, 1) = mask_false;
      } else {
        values(i, j) += value;
      }
    }
  }
}

}  // namespace nolt
