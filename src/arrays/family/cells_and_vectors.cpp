// Arrays tied to vectors and zones: whether the cells inside a polygon all hold one value, the
// cells as square polygons carrying their value for a shapefile, the elevations of 3D
// polylines burnt into the cells they pass over, and the logical array of the cells inside the
// polygons of a shapefile.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "core/console/stop.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/text/text.hpp"
#include "vectors/model/vector_model.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"

namespace nolt {

namespace {
constexpr int32_t clamped = 2;  // feet of perpendiculars clamped onto the segments
}  // namespace

bool NOLT_REAL_2D::find_other_value_in_vector_real_2d(VECTOR& vector, float value) {
  read_array(trim_trailing_blanks(file_name), nullptr, true);
  NOLT_REAL_2D inside;
  inside.set_header(get_header());
  inside.bytes_per_value = 4;
  inside.storage_type = 1;
  inside.nb_blocks = 0;
  inside.allocate_real_2d();
  inside.find_cells_in_vector_real_2d(vector, 0.0, 0.0, 1.0f);
  const int32_t ni = static_cast<int32_t>(std::min<int64_t>(values.size(1), inside.values.size(1)));
  const int32_t nj = static_cast<int32_t>(std::min<int64_t>(values.size(2), inside.values.size(2)));
  for (int32_t i = 1; i <= ni; ++i) {
    for (int32_t j = 1; j <= nj; ++j) {
      // A NaN differs from every value.
      if (inside.values(i, j) > 0.0f && !(values(i, j) == value)) return true;
    }
  }
  return false;
}

void NOLT_REAL_2D::cells_to_polygons_real_2d(ZONES& zones, std::string_view attribute,
                                             bool selected_only, bool world_coordinates,
                                             bool reuse_zones, int16_t decimals) {
  if (!(dx > 0.0) || !(dy > 0.0)) {
    stop("cells_to_polygons_real_2d: the array has no positive cell size (dx " +
         double_to_text(dx) + ", dy " + double_to_text(dy) + ")");
  }
  // Selected-only without a mask takes every cell. Cells count as selected when every bit of
  // their flag is set.
  const bool by_mask = selected_only && has_mask();
  const auto taken = [&](int32_t i, int32_t j) { return !by_mask || mask(i, j, 1) == mask_true; };
  const int32_t ni = static_cast<int32_t>(std::min<int64_t>(nbx, values.size(1)));
  const int32_t nj = static_cast<int32_t>(std::min<int64_t>(nby, values.size(2)));
  int64_t n = 0;
  for (int32_t i = 1; i <= ni; ++i)
    for (int32_t j = 1; j <= nj; ++j) n += taken(i, j) ? 1 : 0;
  if (reuse_zones && n > zones.zones.count) {
    stop("cells_to_polygons_real_2d: " + std::to_string(n) + " cells for " +
         integer_to_text(zones.zones.count) + " zones to reuse");
  }
  zones.zones.increment = static_cast<int32_t>(std::clamp<int64_t>(n, 1, INT32_MAX));
  const double tx = world_coordinates ? translx : 0.0;
  const double ty = world_coordinates ? transly : 0.0;
  int32_t k = 0;
  for (int32_t i = 1; i <= ni; ++i) {
    for (int32_t j = 1; j <= nj; ++j) {
      if (!taken(i, j)) continue;
      ++k;
      VECTOR_WITH_VALUES* polygon = nullptr;
      if (reuse_zones) {
        ZONE& zone = zones.zones.zone(k);
        if (zone.vectors_with_values.count < 1) {
          stop("cells_to_polygons_real_2d: the zone " + integer_to_text(k) +
               " to reuse holds no vector with values");
        }
        polygon = &zone.vectors_with_values.vector_with_values(1);
      } else {
        auto* zone = new ZONE();
        auto* vector = new VECTOR();
        vector->init_vector();
        vector->parent_zone = zone;
        polygon = new VECTOR_WITH_VALUES();
        polygon->init_vector_with_values(vector, true, true);
        zone->vectors_with_values.add_vector_with_values_to_list(polygon);
        zone->parent = &zones;
        zones.zones.add_zone_to_list(zone);
        // Counter-clockwise from the cell's lower-left corner.
        const double x0 = origx + (i - 1) * dx + tx;
        const double y0 = origy + (j - 1) * dy + ty;
        vector->add_point_to_vector(x0, y0);
        vector->add_point_to_vector(x0 + dx, y0);
        vector->add_point_to_vector(x0 + dx, y0 + dy);
        vector->add_point_to_vector(x0, y0 + dy);
        vector->close_vector();
      }
      if (polygon->values.size() < 1) polygon->init_vector_with_values(polygon->vector, true);
      polygon->values(1).add_parameter(real_to_text(values(i, j), decimals), attribute,
                                       std::nullopt, false, 'N', decimals);
    }
  }
}

void NOLT_REAL_2D::fill_cells_along_vector_real_2d(VECTOR& vector) {
  const double tol = std::min(dx, dy) / 2;
  if (!(tol > 0.0) || vector.nb_vertices < 1) return;
  // A densified copy sharing the vector's own vertices: cells are reached through its points.
  auto line = std::make_unique<VECTOR>();
  line->copy_vector_from(vector);
  line->densify_vector(tol, true);
  const SEGMENT_PTR* record = line->first_segment;
  for (int32_t k = 1; k <= line->nb_vertices && record != nullptr; ++k, record = record->next) {
    const VERTEX* p = record->vertex;
    if (p == nullptr) continue;
    const int32_t i = coordinate_to_index(p->x, origx, dx);
    const int32_t j = coordinate_to_index(p->y, origy, dy);
    if (i < 1 || i > nbx || j < 1 || j > nby) continue;
    VERTEX centre;
    centre.set_vertex(index_to_coordinate(i, origx, dx), index_to_coordinate(j, origy, dy));
    // Distances to the segments themselves, feet clamped onto them: a centre whose foot falls
    // on a vertex of the densified line then finds a segment whatever the rounding of the
    // vertex.
    double d = 1e100;
    SEGMENT_PTR* segment =
        line->find_nearest_segment(centre.x, centre.y, nullptr, nullptr, clamped, &d);
    if (segment == nullptr || segment->next == nullptr || !(d - tol < 1e-8)) continue;
    VERTEX foot;
    distance_to_segment(centre, *segment, &foot, clamped);
    segment->compute_segment_length(2);
    const double t = vertex_distance(*segment->vertex, foot, 2) / segment->length;
    if (!(t >= 0.0 && t <= 1.0)) continue;
    values(i, j) = static_cast<float>((1 - t) * segment->vertex->z + t * segment->next->vertex->z);
  }
}

void NOLT_REAL_2D::fill_cells_along_zone_real_2d(ZONE& zone) {
  for (int32_t v = 1; v <= zone.vectors.count; ++v) {
    VECTOR& vector = zone.vectors.vector(v);
    if (vector.used) fill_cells_along_vector_real_2d(vector);
  }
}

void NOLT_REAL_2D::fill_cells_along_zones_real_2d(ZONES& zones) {
  for (int32_t z = 1; z <= zones.zones.count; ++z) {
    ZONE& zone = zones.zones.zone(z);
    if (zone.in_use) fill_cells_along_zone_real_2d(zone);
  }
}

bool NOLT_LOGICAL4_2D::mask_from_shapefile_logical4_2d(std::string_view base_name,
                                                       HEADER_NOLT_ARRAY& header,
                                                       std::optional<int32_t> reader_option,
                                                       std::optional<int32_t> name_field) {
  const std::string base(trim_trailing_blanks(base_name));
  const bool with_values = reader_option.has_value();
  const auto read = [&](ZONES& shapes, bool one_vector) {
    if (with_values) {
      read_zones_with_values_from_shapefile(shapes, base, *reader_option != 0, one_vector);
      // The cell selection reads each zone's plain vectors: the vectors read with values are
      // listed there too (the zone releases a vector held by both lists once).
      for (int32_t z = 1; z <= shapes.zones.count; ++z) {
        ZONE& zone = shapes.zones.zone(z);
        for (int32_t k = 1; k <= zone.vectors_with_values.count; ++k) {
          VECTOR* v = zone.vectors_with_values.vector_with_values(k).vector;
          if (v != nullptr) zone.vectors.add_vector_to_list(v);
        }
      }
    } else {
      read_zones_from_shapefile(shapes, base, name_field, one_vector);
    }
  };
  // Each polygon record is read as one vector, so that its rings count by the even-odd rule of
  // the scan, however they are drawn and ordered: holes out, islets in holes and further parts
  // in. Read one vector per ring, the zone's rings after its first would each take its cells
  // away, and every part of a record but the first was lost. A record of several open parts (a
  // PolyLine file) reads as one open vector, which selects nothing: such a file is read one
  // vector per part, as before.
  ZONES shapes;
  read(shapes, true);
  bool open_parts = false;
  for (int32_t z = 1; z <= shapes.zones.count && !open_parts; ++z) {
    const ZONE& zone = shapes.zones.zone(z);
    for (int32_t k = 1; k <= zone.vectors.count && !open_parts; ++k) {
      open_parts = !zone.vectors.vector(k).closed;
    }
  }
  // The reader replaces (and releases) what the set held.
  if (open_parts) read(shapes, false);

  double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
  shapes.get_selected_zones_extent(xmin, xmax, ymin, ymax, with_values);
  // A file without any point has no extent to place a grid on, nor cells to select.
  if (!(xmin <= xmax) || !(ymin <= ymax)) return false;

  if (header.nbx == 0) {
    if (!(header.dx > 0.0) || !(header.dy > 0.0)) {
      stop("mask_from_shapefile_logical4_2d: the header has no positive cell size (dx " +
           double_to_text(header.dx) + ", dy " + double_to_text(header.dy) + ")");
    }
    // Three cells of margin on every side of the shapes.
    const double nx = std::ceil((xmax - xmin) / header.dx) + 6.0;
    const double ny = std::ceil((ymax - ymin) / header.dy) + 6.0;
    if (!(nx <= INT32_MAX) || !(ny <= INT32_MAX)) {
      stop("mask_from_shapefile_logical4_2d: the shapes of " + base + " need more cells than " +
           "a grid can hold at dx " + double_to_text(header.dx) + ", dy " +
           double_to_text(header.dy));
    }
    header.nbx = static_cast<int32_t>(nx);
    header.nby = static_cast<int32_t>(ny);
    header.origx = xmin - 3.0 * header.dx;
    header.origy = ymin - 3.0 * header.dy;
  }
  if (header.origx > xmax || header.origy > ymax || xmin > header.origx + header.nbx * header.dx ||
      ymin > header.origy + header.nby * header.dy) {
    return false;
  }

  init_from_header_logical4_2d(header);
  find_cells_in_zone_logical4_2d(shapes, 0.0, 0.0, std::nullopt, true, false, 1);
  write_array_within_size(base);
  return true;
}

}  // namespace nolt
