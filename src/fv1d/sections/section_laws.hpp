#pragma once
// The cross-section laws of a 1D network: wetted area to depth, wetted perimeter and surface
// width, and depth to wetted area, by section-law kind. They run at every node and border of
// every stage, so they are plain arithmetic on the caller's fields and on the interpolated row
// of a tabulated relation, and they allocate nothing.
//
// Kinds: 1 rectangular (width B), 2 tabulated (depth, area, perimeter), 3 tabulated with the
// surface width as fourth column, 4 circular conduit (diameter B), -2 tabulated with the
// perimeter corrected with depth by the relation's correction factor. A tabulated relation
// leaves its interpolated row and current interval behind for the caller.

#include <cstdint>

#include "core/tables/tabular_values.hpp"

namespace nolt {

// One evaluated section.
struct SECTION_STATE_1D {
  double area = 0.0;
  double depth = 0.0;
  double perimeter = 0.0;
  double top_width = 0.0;
};

inline bool is_tabulated_section_kind(int8_t kind) { return kind == 2 || kind == 3 || kind == -2; }

// The rectangular section (kind 1) of width b from its area s.area: depth, perimeter and top
// width; section_from_area_1d of kind 1.
inline void rectangular_section_from_area_1d(double b, SECTION_STATE_1D& s) {
  s.depth = s.area / b;
  s.perimeter = 2.0 * s.depth + b;
  s.top_width = b;
}

// From the area s.area: depth, perimeter and top width by kind (the relation for kinds 2, 3 and
// -2, the width or diameter b for kinds 1 and 4). A conduit's Newton iterations start from
// s.depth when warm_start is set and s.depth is not 0. False, and s unchanged, for another kind
// or a tabulated kind without relation.
bool section_from_area_1d(int8_t kind, TABULAR_VALUES* relation, double b, SECTION_STATE_1D& s,
                          bool warm_start);
// From the depth s.depth: area, perimeter and top width, as section_from_area_1d. A rectangle
// or a conduit at a depth below 0 gives its empty section, a conduit above its diameter its
// full one; s.depth stays as given.
bool section_from_depth_1d(int8_t kind, TABULAR_VALUES* relation, double b, SECTION_STATE_1D& s);
// The relation interpolated at the area (abscissa column 2) or the depth (column 1) by kind,
// the correction of kind -2 applied: the top width of kinds 2, -2 and 3; 0 for another kind or
// a relation without the kind's columns.
double tabulated_top_width_1d(int8_t kind, TABULAR_VALUES& relation, double x, bool from_area);

}  // namespace nolt
