#include "fv1d/sections/section_laws.hpp"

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

bool section_from_area_1d(int8_t kind, TABULAR_VALUES* relation, double b, SECTION_STATE_1D& s,
                          bool warm_start) {
  switch (kind) {
    case 1:
      s.depth = s.area / b;
      s.perimeter = 2.0 * s.area / b + b;
      s.top_width = b;
      return true;
    case 4: {
      double h = s.depth, width = 0.0, p = 0.0, a = s.area;
      cross_section_from_depth(b, h, width, p, a, 4, warm_start);
      s.depth = h;
      s.perimeter = p;
      s.top_width = width;
      return true;
    }
    default:
      break;
  }
  if (!relation_fits(kind, relation)) return false;
  s.top_width = tabulated_top_width_1d(kind, *relation, s.area, true);
  s.depth = relation->row(1);
  s.perimeter = relation->row(3);
  return true;
}

bool section_from_depth_1d(int8_t kind, TABULAR_VALUES* relation, double b, SECTION_STATE_1D& s) {
  switch (kind) {
    case 1:
      s.area = b * s.depth;
      s.perimeter = 2.0 * s.depth + b;
      s.top_width = b;
      return true;
    case 4: {
      double h = s.depth, width = 0.0, p = 0.0, a = 0.0;
      cross_section_from_depth(b, h, width, p, a, 1);
      s.area = a;
      s.perimeter = p;
      s.top_width = width;
      return true;
    }
    default:
      break;
  }
  if (!relation_fits(kind, relation)) return false;
  s.top_width = tabulated_top_width_1d(kind, *relation, s.depth, false);
  s.area = relation->row(2);
  s.perimeter = relation->row(3);
  return true;
}

}  // namespace nolt
