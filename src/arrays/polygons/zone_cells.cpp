// The polygons of a vector set burnt into an array, zone by zone: each polygon is scanned on a
// window cut to its box and its result combined into the array, so that a zone's later
// polygons can take away what its first one added (holes).

#include <algorithm>
#include <bit>
#include <cmath>

#include "arrays/polygons/polygon_cells.hpp"
#include "core/numerics/grid_geometry.hpp"

namespace nolt {

namespace {

// The window of the array's cells under the polygon's box, in the array's frame: the grid is
// moved by the shift, so the box is taken less the shift. The box is clipped into the array's
// extent shrunk by 1e-6 (as a 32-bit real); false when nothing is left.
bool window_box(const NOLT_ARRAY& array, const VECTOR& polygon, double shift_x, double shift_y,
                HEADER_NOLT_GENERIC& box) {
  double xmin, xmax, ymin, ymax;
  polygon.get_vector_bounds(xmin, xmax, ymin, ymax);
  const double e = static_cast<double>(1e-6f);
  const double x1 = std::max(xmin - shift_x, array.origx + e);
  const double x2 = std::min(xmax - shift_x, array.origx + array.nbx * array.dx - e);
  const double y1 = std::max(ymin - shift_y, array.origy + e);
  const double y2 = std::min(ymax - shift_y, array.origy + array.nby * array.dy - e);
  if (!(x2 - x1 > 0.0) || !(y2 - y1 > 0.0)) return false;
  box.nbx = 1;
  box.nby = 1;
  box.origx = x1;
  box.origy = y1;
  box.dx = x2 - x1;
  box.dy = y2 - y1;
  return true;
}

// Columns and rows of the array before the window's first cell.
void window_offsets(const NOLT_ARRAY& array, const NOLT_ARRAY& window, int32_t& i0, int32_t& j0) {
  i0 = coordinate_to_index(window.origx - array.dx / 2.0, array.origx, array.dx);
  j0 = coordinate_to_index(window.origy - array.dy / 2.0, array.origy, array.dy);
}

// Whether the array's values hold cell (i, j): an array whose values were never allocated,
// or are smaller than its header, is not written outside them.
template <class A>
bool holds_cell(const A& array, int32_t i, int32_t j) {
  return i <= array.values.size(1) && j <= array.values.size(2);
}

// The polygons of one zone, from its plain list or from its vectors with values.
struct ZonePolygons {
  const ZONE& zone;
  bool with_values;
  int32_t count() const {
    return with_values ? zone.vectors_with_values.count : zone.vectors.count;
  }
  VECTOR* polygon(int32_t p) const {
    return with_values ? zone.vectors_with_values.vector_with_values(p).vector
                       : &zone.vectors.vector(p);
  }
};

void burn_zones_real_2d(NOLT_REAL_2D& array, ZONES& zones, bool with_values, double shift_x,
                        double shift_y, std::optional<float> value, bool fill_inside,
                        bool fractional, int8_t mode, bool use_vector_value) {
  float current = value.value_or(static_cast<float>(array.dx * array.dy));
  for (int32_t z = 1; z <= zones.zones.count; ++z) {
    const ZONE& zone = zones.zones.zone(z);
    if (!zone.in_use) continue;
    const ZonePolygons list{zone, with_values};
    for (int32_t p = mode == 3 ? 2 : 1; p <= list.count(); ++p) {
      VECTOR* polygon = list.polygon(p);
      if (polygon == nullptr || !polygon->used) continue;
      HEADER_NOLT_GENERIC box;
      if (!window_box(array, *polygon, shift_x, shift_y, box)) continue;
      std::unique_ptr<NOLT_REAL_2D> window = array.init_like_real_2d(box);
      if (window->nbx < 1 || window->nby < 1) continue;
      int32_t i0 = 0, j0 = 0;
      window_offsets(array, *window, i0, j0);
      // The vector's 8-byte value attribute holds the polygon's own value.
      if (use_vector_value) {
        current = static_cast<float>(std::bit_cast<double>(polygon->aux_value));
      }
      // An open polygon leaves the window as it came: 0.
      std::fill(window->values.begin(), window->values.end(), 0.0f);
      window->find_cells_in_vector_real_2d(*polygon, shift_x, shift_y, current, fill_inside,
                                           fractional, true);
      for (int32_t j = 1; j <= window->nby; ++j) {
        for (int32_t i = 1; i <= window->nbx; ++i) {
          if (!holds_cell(array, i0 + i, j0 + j)) continue;
          const float w = window->values(i, j);
          float& a = array.values(i0 + i, j0 + j);
          switch (mode) {
            case 0:
              a = a + w;
              break;
            case 1:
              a = p == 1 ? a + w : std::max(a - w, 0.0f);
              break;
            case 2:
            case 3:
              a = a + current - w;
              break;
            case 4:
              if (w != 0.0f) a = w;
              break;
            default:
              break;
          }
        }
      }
    }
  }
}

}  // namespace

// Element types without a zone operation of their own.
void NOLT_ARRAY::find_cells_in_zone(ZONES&, double, double, std::optional<float>, bool, bool,
                                    int8_t, bool) {}

void NOLT_REAL_2D::find_cells_in_zone_real_2d(ZONES& zones, double shift_x, double shift_y,
                                              std::optional<float> value, bool fill_inside,
                                              bool fractional, int8_t mode, bool use_vector_value) {
  burn_zones_real_2d(*this, zones, false, shift_x, shift_y, value, fill_inside, fractional, mode,
                     use_vector_value);
}

void NOLT_REAL_2D::find_cells_in_zone_with_values_real_2d(ZONES& zones, double shift_x,
                                                          double shift_y,
                                                          std::optional<float> value,
                                                          bool fill_inside, bool fractional,
                                                          int8_t mode, bool use_vector_value) {
  burn_zones_real_2d(*this, zones, true, shift_x, shift_y, value, fill_inside, fractional, mode,
                     use_vector_value);
}

void NOLT_LOGICAL4_2D::find_cells_in_zone_logical4_2d(ZONES& zones, double shift_x, double shift_y,
                                                      std::optional<float>, bool, bool,
                                                      int8_t mode) {
  for (int32_t z = 1; z <= zones.zones.count; ++z) {
    const ZONE& zone = zones.zones.zone(z);
    for (int32_t p = mode == 3 ? 2 : 1; p <= zone.vectors.count; ++p) {
      VECTOR& polygon = zone.vectors.vector(p);
      if (!polygon.used) continue;
      HEADER_NOLT_GENERIC box;
      if (!window_box(*this, polygon, shift_x, shift_y, box)) continue;
      std::unique_ptr<NOLT_LOGICAL4_2D> window = init_like_logical4_2d(box);
      if (window->nbx < 1 || window->nby < 1) continue;
      int32_t i0 = 0, j0 = 0;
      window_offsets(*this, *window, i0, j0);
      // An open polygon leaves the window as it came: false.
      std::fill(window->values.begin(), window->values.end(), logical4_false);
      window->find_cells_in_vector_logical4_2d(polygon, shift_x, shift_y);
      if (mode != 0 && mode != 1) continue;
      for (int32_t j = 1; j <= window->nby; ++j) {
        for (int32_t i = 1; i <= window->nbx; ++i) {
          if (!holds_cell(*this, i0 + i, j0 + j)) continue;
          const bool w = (window->values(i, j) & 1) != 0;
          int32_t& a = values(i0 + i, j0 + j);
          if (mode == 0 || p == 1) {
            if (w) a = logical4_true;
          } else if (w) {
            a = logical4_false;
          }
        }
      }
    }
  }
}

void NOLT_INTEGER_2D::integer_2d_to_vectors() {}

}  // namespace nolt
