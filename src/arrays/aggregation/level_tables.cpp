// Level tables of cells and borders: how the bed elevations under a target fill with water.
// Levels are taken from the bed values themselves (single precision), so the tables are exact
// for a bed of flat source cells; areas, volumes, sections and pressure terms are summed in
// double precision.

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "arrays/aggregation/aggregation.hpp"
#include "arrays/aggregation/aggregation_window.hpp"

namespace nolt::aggregation_detail {

namespace {

void set_up_level_table(TABULAR_VALUES& table, int32_t columns) {
  table.init_tabular_values();
  table.row_count = 1;
  table.column_count = columns;
  table.growth_factor = 2;
  table.allocate_tabular_values();
}

// Rows cut to the shortest column, level column as abscissa.
void finish_level_table(TABULAR_VALUES& table) {
  int32_t rows = INT32_MAX;
  for (int64_t c = 1; c <= table.column_fill.size(); ++c) {
    rows = std::min(rows, table.column_fill(c));
  }
  table.resize_tabular_rows(rows);
  table.select_tabular_abscissa_column(1);
}

// Per-thread scratch of the selected cells of a cell table: values and weights in the
// window's scan order, kept between calls.
struct CELL_SCRATCH {
  std::vector<float> z;
  std::vector<double> w;
};

CELL_SCRATCH& cell_scratch() {
  thread_local CELL_SCRATCH scratch;
  return scratch;
}

// Width of a column of a border: the parts of the first and last columns inside the target. A
// single column that the target enters from inside, or from beyond the array's first column,
// keeps only its part inside the target; one whose left edge the target shares is whole.
double border_width(const AGGREGATION_WINDOW& win, int32_t i) {
  if (win.i1 == win.i2 && (win.w != 0.0 || win.starts_before)) return win.dx - win.w - win.Z;
  if (i == win.i1) return win.dx - win.w;
  if (i == win.i2) return win.dx - win.Z;
  return win.dx;
}

}  // namespace

void tabulate_cell_levels(const AGGREGATION_WINDOW& win, bool fine, TABULAR_VALUES& table) {
  set_up_level_table(table, 3);
  float zmin = 0.0f, zmax = 0.0f;
  win.selected_extremes(zmin, zmax);
  // The selected cells once, in scan order, so that each level's scan is a plain pass that
  // adds the same weights in the same order.
  CELL_SCRATCH& scratch = cell_scratch();
  scratch.z.clear();
  scratch.w.clear();
  for (int32_t j = win.j1; j <= win.j2; ++j) {
    const double h = win.row_factor(j);
    for (int32_t i = win.i1; i <= win.i2; ++i) {
      if (!win.selected(i, j)) continue;
      scratch.z.push_back(win.value(i, j));
      scratch.w.push_back(win.column_factor(i) * h);
    }
  }
  const float* zs = scratch.z.data();
  const double* ws = scratch.w.data();
  const size_t cells = scratch.z.size();
  // Distinct bed values and two levels above the top bound the sequence; the bound only
  // matters for values that are not numbers or infinite.
  const int64_t max_levels = 2 * static_cast<int64_t>(cells) + 4;

  float level = zmin;
  float previous = zmin;
  double volume = 0.0;
  int64_t count = 0;
  bool top_seen = false;
  bool last = false;
  while (true) {
    // Wetted area below this level and the next bed value above it, in one scan (adding 0 for
    // a dry cell leaves the sum as it is).
    const float tol = level_tolerance(level);
    const float above = fine ? level : level + tol;
    double area = 0.0;
    float next_bed = std::numeric_limits<float>::infinity();
    bool found = false;
    const bool coarse = !fine;
    for (size_t k = 0; k < cells; ++k) {
      const float z = zs[k];
      const double w = ws[k];
      area += z < level ? w : 0.0;
      // Above the level (fine rule), or at least a tolerance above it (coarse rule).
      const bool candidate = (z > above) | (coarse & (z == above));
      found |= candidate;
      next_bed = std::min(next_bed, candidate ? z : std::numeric_limits<float>::infinity());
    }
    const double step = count == 0 ? 0.0 : static_cast<double>(level) - previous;
    volume += step * area;
    table.append_value_to_tabular_column(static_cast<double>(level), 1);
    table.append_value_to_tabular_column(volume, 2);
    table.append_value_to_tabular_column(area > 0.0 ? volume / area : 0.0, 3);
    ++count;
    if (last || count >= max_levels) break;

    float next = 0.0f;
    const bool top = fine ? level >= zmax : level > zmax - tol;
    if (top) {
      if (!top_seen && count >= 2) {
        // The first level at the top goes on once more, then ends one metre above.
        top_seen = true;
        next = fine ? level + std::fabs(level + 1.0f) * 1e-6f : level + 1.0f;
      } else {
        next = level + 1.0f;
        last = true;
      }
    } else {
      next = found ? next_bed : zmax;
    }
    previous = level;
    level = next;
  }
  finish_level_table(table);
  // A window over most of a large array is not worth keeping for the next call.
  if (scratch.z.capacity() > (size_t{1} << 20)) {
    std::vector<float>().swap(scratch.z);
    std::vector<double>().swap(scratch.w);
  }
}

void tabulate_border_levels(const AGGREGATION_WINDOW& win, int32_t code, TABULAR_VALUES& table) {
  set_up_level_table(table, code == 8 ? section_table_columns() : pressure_table_columns());
  float zmin = 0.0f, zmax = 0.0f;
  win.selected_extremes(zmin, zmax);

  // Controlling row: the smallest section at zmax, the lower row between equal sections. It
  // starts as the first row that has a selected cell (row j1 unless that row is empty).
  auto row_has_selection = [&](int32_t j) {
    for (int32_t i = win.i1; i <= win.i2; ++i) {
      if (win.selected(i, j)) return true;
    }
    return false;
  };
  const double window_width = (win.i2 - win.i1 + 1) * win.dx;
  double reference = window_width * (static_cast<double>(zmax) - zmin);
  int32_t control = win.j1;
  while (control < win.j2 && !row_has_selection(control)) ++control;
  for (int32_t j = win.j1; j <= win.j2; ++j) {
    bool any = false;
    double section = 0.0;
    for (int32_t i = win.i1; i <= win.i2; ++i) {
      if (!win.selected(i, j)) continue;
      any = true;
      section += border_width(win, i) * (static_cast<double>(zmax) - win.value(i, j));
    }
    if (any && section < reference) {
      control = j;
      reference = section;
    }
  }

  float zlo = FLT_MAX;
  float zhi = -FLT_MAX;
  int64_t in_row = 0;
  for (int32_t i = win.i1; i <= win.i2; ++i) {
    if (!win.selected(i, control)) continue;
    zlo = std::min(zlo, win.value(i, control));
    zhi = std::max(zhi, win.value(i, control));
    ++in_row;
  }
  if (in_row == 0) {
    finish_level_table(table);
    return;
  }

  // Smallest bed value of the row at or above `bound`; zhi when rounding leaves none.
  auto next_bed_value = [&](float bound) {
    float best = FLT_MAX;
    bool found = false;
    for (int32_t i = win.i1; i <= win.i2; ++i) {
      if (!win.selected(i, control)) continue;
      const float z = win.value(i, control);
      if (z >= bound && z <= best) {
        best = z;
        found = true;
      }
    }
    return found ? best : zhi;
  };
  auto append_level = [&](float level) {
    double sum = 0.0;
    for (int32_t i = win.i1; i <= win.i2; ++i) {
      if (!win.selected(i, control)) continue;
      const float z = win.value(i, control);
      if (!(z < level)) continue;
      const double depth = static_cast<double>(level) - z;
      sum += code == 8 ? border_width(win, i) * depth : border_width(win, i) * depth * depth;
    }
    table.append_value_to_tabular_column(static_cast<double>(level), 1);
    table.append_value_to_tabular_column(sum, 2);
  };

  const int64_t max_levels = 2 * in_row + 4;
  int64_t count = 0;
  float level = zlo;
  while (count < max_levels) {
    append_level(level);
    ++count;
    const float tol = level_tolerance(level);
    if (level > zhi - tol) {
      // Above the row's highest bed value: one level more for sections, two for pressures.
      append_level(level + 1.0f);
      if (code == 9) append_level(level + 2.0f);
      break;
    }
    const float bed = next_bed_value(level + tol);
    if (code == 9) {
      append_level((level + bed) / 2.0f);
      ++count;
    }
    level = bed;
  }
  finish_level_table(table);
}

}  // namespace nolt::aggregation_detail
