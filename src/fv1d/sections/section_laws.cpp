#include "fv1d/sections/section_laws.hpp"

#include <algorithm>

#include "core/numerics/grid_geometry.hpp"

namespace nolt {

namespace {

// The relation interpolated at x with abscissa column 1 (depth) or 2 (area), switched only
// when needed; kind 3 by the cumulative interpolation, kind -2 with its perimeter correction.
void interpolate_relation(int8_t kind, TABULAR_VALUES& relation, double x, int32_t column) {
  if (relation.abscissa_column != column) relation.select_tabular_abscissa_column(column);
  if (kind == 3) {
    relation.interpolate_tabular_values_cumulative(x);
    return;
  }
  relation.interpolate_tabular_values(x);
  if (kind == -2) relation.modulate_tabular_column(3, 1);
}

// Whether the relation holds the columns of the kind: depth, area, perimeter and, for kind 3,
// the width.
bool relation_fits(int8_t kind, const TABULAR_VALUES* relation) {
  return is_tabulated_section_kind(kind) && relation != nullptr &&
         relation->column_count >= (kind == 3 ? 4 : 3);
}

}  // namespace

double tabulated_top_width_1d(int8_t kind, TABULAR_VALUES& relation, double x, bool from_area) {
  if (!relation_fits(kind, &relation)) return 0.0;
  interpolate_relation(kind, relation, x, from_area ? 2 : 1);
  if (kind == 3) return relation.row(4);
  // The area step over the depth step of the current interval.
  return from_area ? 1.0 / relation.get_tabular_slope(1) : relation.get_tabular_slope(2);
}

namespace {

// The section from its area (s.area known) or from its depth (s.depth known).
bool evaluate_section(int8_t kind, TABULAR_VALUES* relation, double b, SECTION_STATE_1D& s,
                      bool from_area, bool warm_start) {
  if (kind == 1) {
    if (from_area) s.depth = s.area / b;
    // A depth below the bed (a level under it) holds no water: the empty section.
    const double h = std::max(s.depth, 0.0);
    s.area = b * h;
    s.perimeter = 2.0 * h + b;
    s.top_width = b;
    return true;
  }
  if (kind == 4) {
    // The conduit law: mode 4 from the area, mode 1 from the depth.
    cross_section_from_depth(b, s.depth, s.top_width, s.perimeter, s.area, from_area ? 4 : 1,
                             from_area && warm_start);
    return true;
  }
  if (!relation_fits(kind, relation)) return false;
  s.top_width = tabulated_top_width_1d(kind, *relation, from_area ? s.area : s.depth, from_area);
  s.depth = relation->row(1);
  s.area = relation->row(2);
  s.perimeter = relation->row(3);
  return true;
}

}  // namespace

bool section_from_area_1d(int8_t kind, TABULAR_VALUES* relation, double b, SECTION_STATE_1D& s,
                          bool warm_start) {
  if (kind == 1) {
    rectangular_section_from_area_1d(b, s);
    return true;
  }
  const double area = s.area;
  const bool done = evaluate_section(kind, relation, b, s, true, warm_start);
  s.area = area;  // the law's own area is that of its row or of its rounding
  return done;
}

bool section_from_depth_1d(int8_t kind, TABULAR_VALUES* relation, double b, SECTION_STATE_1D& s) {
  const double depth = s.depth;
  const bool done = evaluate_section(kind, relation, b, s, false, false);
  s.depth = depth;
  return done;
}

}  // namespace nolt
