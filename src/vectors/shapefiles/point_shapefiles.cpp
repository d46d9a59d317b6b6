// Points as PointZ shapefiles, and shapefiles read into vertex lists and zone sets.

#include <memory>
#include <string>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"
#include "vectors/vertex_lists/vertex_lists.hpp"

namespace nolt {

namespace {

// Every record's table row, when the cells are used: checked before anything is made. A table
// without columns has no cell to use (shapelib writes it without rows).
void check_rows(const SHAPEFILE& f, std::string_view base) {
  if (f.dbf.column_count > 0 && f.index.record_count > f.dbf.count) {
    stop("ERROR reading the shapefile " + std::string(trim_trailing_blanks(base)) + ": " +
         std::to_string(f.index.record_count) + " records and " + std::to_string(f.dbf.count) +
         " rows in the table");
  }
}

// The point of a Point or PointM record (x, y) or of a PointZ record (x, y, z); false for
// another class and for a null shape, which has no point.
bool point_of(const SHAPES* s, VERTEX& v) {
  if (s == nullptr || s->other_content) return false;
  if (const auto* p = dynamic_cast<const WSPOINT*>(s)) {
    v.set_vertex(p->x, p->y);
    return true;
  }
  if (const auto* p = dynamic_cast<const WSPOINTZ*>(s)) {
    v.set_vertex(p->x, p->y, p->z);
    return true;
  }
  return false;
}

// Empties the zone set (releasing its zones) and sizes it for r zones.
void restart_zones(ZONES& zones, int32_t r) {
  zones.zones.init_zone_list();
  zones.zones.increment = r;
}

ZONE* add_zone(ZONES& zones, int32_t i) {
  auto* zone = new ZONE;
  zones.zones.add_zone_to_list(zone);
  zone->parent = &zones;
  zone->position = i;
  return zone;
}

// A polyline-family record's vectors into the zone; another record adds none.
template <class Convert>
void convert_into(const SHAPES* s, bool one_vector, Convert convert) {
  if (const auto* z = dynamic_cast<const WSPOLYLINEZ*>(s)) {
    convert(*z, z->z_values.span(), one_vector);
  } else if (const auto* p = dynamic_cast<const WSPOLYLINE*>(s)) {
    convert(*p, std::span<const double>{}, one_vector);
  }
}

}  // namespace

void export_vertices_with_values_to_shapefile_z(const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& list,
                                                std::string_view base_name) {
  SHAPEFILE f;
  f.init_shapefile();
  create_dbf_for_export_to_shapefile_vertices(list, f);
  f.body.init_single_shape_type();
  WSMAINFILEHEADER& h = f.body.header;
  h.reserved = {};
  h.file_length = 0;
  h.shape_type = 11;
  // An empty list writes a file without records and with a zero box.
  get_vertex_with_values_list_bounds(list, h.xmin, h.xmax, h.ymin, h.ymax, h.zmin, h.zmax);
  const int32_t n = list.count;
  f.body.record_count = n;
  f.body.shapes.allocate(n);
  for (int32_t i = 1; i <= n; ++i) {
    const VERTEX& v = *list.vertex_with_values(i).vertex;
    auto r = std::make_unique<WSPOINTZ>();
    r->record_header = {i, 18};
    r->index = &f.index;
    r->x = v.x;
    r->y = v.y;
    r->z = v.z;
    f.body.shapes(i) = std::move(r);
  }
  f.index.header.copy_main_file_header(h);
  f.index.header.file_length = 50 + 4 * n;
  f.index.record_count = n;
  f.index.records.allocate(n);
  for (int32_t i = 1; i <= n; ++i) f.index.records(i) = {50 + 22 * (i - 1), 18};
  f.write_shapefile(base_name);
  deallocate_shapefile(f);
}

void read_vertices_from_shapefile(DYNAMIC_LIST_OF_VERTEX& list, std::string_view base_name) {
  SHAPEFILE f;
  f.read_shapefile(clean_text(base_name));
  const int32_t r = f.index.record_count;
  release_listed_vertices(list);
  list.init_vertex_list();
  list.increment = r;
  for (int32_t i = 1; i <= r; ++i) {
    auto v = std::make_unique<VERTEX>();
    if (!point_of(f.body.shape(i), *v)) continue;
    list.add_vertex_to_list(*v.release());
  }
  deallocate_shapefile(f);
}

void read_vertices_with_values_from_shapefile(DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& list,
                                              std::string_view base_name, bool with_values) {
  SHAPEFILE f;
  f.read_shapefile(clean_text(base_name));
  const int32_t r = f.index.record_count;
  const int32_t nc = f.dbf.column_count;
  if (with_values) check_rows(f, base_name);
  deallocate_vertices_with_values(list);
  list.init_vertex_with_values_list();
  list.increment = r;
  for (int32_t i = 1; i <= r; ++i) {
    auto v = std::make_unique<VERTEX>();
    if (!point_of(f.body.shape(i), *v)) continue;
    auto* w = new VERTEX_WITH_VALUES;
    w->init_vertex_with_values(v.release(), true, true);
    list.add_vertex_with_values_to_list(w);
    if (!with_values) continue;
    // The values of the row of the record that made this vertex.
    DYNAMIC_LIST_OF_PARAM& values = w->values(1);
    for (int32_t j = 1; j <= nc; ++j) {
      values.add_parameter(trim_trailing_blanks(f.dbf.cells(i, j).text), std::nullopt, std::nullopt,
                           true);
      values.params(values.count).name =
          std::string(trim_trailing_blanks(f.dbf.column_headers(j).field_name));
    }
  }
  deallocate_shapefile(f);
}

void read_zones_from_shapefile(ZONES& zones, std::string_view base_name,
                               std::optional<int32_t> column, bool one_vector) {
  SHAPEFILE f;
  f.read_shapefile(trim_trailing_blanks(base_name));
  const int32_t r = f.index.record_count;
  if (column && (*column < 1 || *column > f.dbf.column_count)) {
    stop("ERROR reading the shapefile " + std::string(trim_trailing_blanks(base_name)) +
         ": column " + std::to_string(*column) + " is not in the table of " +
         std::to_string(f.dbf.column_count) + " columns");
  }
  if (column) check_rows(f, base_name);
  restart_zones(zones, r);
  for (int32_t i = 1; i <= r; ++i) {
    ZONE* zone = add_zone(zones, i);
    if (column) {
      zone->name = std::string(trim_trailing_blanks(f.dbf.cells(i, *column).text));
    } else {
      zone->name = "zone_" + remove_blanks(integer_to_text(i));
    }
    convert_into(f.body.shape(i), one_vector, [zone](const WSPOLYLINE& rec, auto z, bool o) {
      add_polyline_record_to_vector_list(zone->vectors, rec, z, o);
    });
    for (int32_t j = 1; j <= zone->vectors.count; ++j) {
      zone->vectors.vector(j).parent_zone = zone;
      zone->vectors.vector(j).position = j;
    }
  }
  deallocate_shapefile(f);
}

void read_zones_with_values_from_shapefile(ZONES& zones, std::string_view base_name,
                                           bool with_values, bool one_vector) {
  SHAPEFILE f;
  f.read_shapefile(trim_trailing_blanks(base_name));
  const int32_t r = f.index.record_count;
  const int32_t nc = f.dbf.column_count;
  if (with_values) check_rows(f, base_name);
  restart_zones(zones, r);
  for (int32_t i = 1; i <= r; ++i) {
    ZONE* zone = add_zone(zones, i);
    zone->name = "zone_" + remove_blanks(integer_to_text(i));
    convert_into(f.body.shape(i), one_vector, [zone](const WSPOLYLINE& rec, auto z, bool o) {
      add_polyline_record_to_vector_with_values_list(zone->vectors_with_values, rec, z, o);
    });
    for (int32_t j = 1; j <= zone->vectors_with_values.count; ++j) {
      VECTOR* v = zone->vectors_with_values.vector_with_values(j).vector;
      v->parent_zone = zone;
      v->position = j;
    }
    if (!with_values) continue;
    for (int32_t j = 1; j <= nc; ++j) {
      const DBF_FIELD_HEADER& column = f.dbf.column_headers(j);
      for (int32_t k = 1; k <= zone->vectors_with_values.count; ++k) {
        zone->vectors_with_values.vector_with_values(k).values(1).add_parameter(
            trim_trailing_blanks(f.dbf.cells(i, j).text), clean_text(column.field_name),
            std::nullopt, true, column.field_type, column.decimal_count);
      }
    }
  }
  deallocate_shapefile(f);
}

}  // namespace nolt
