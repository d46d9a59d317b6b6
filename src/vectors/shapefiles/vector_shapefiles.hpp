#pragma once
// Shapefiles of the vector model: zone sets written as PolyLine or Polygon files and points as
// PointZ files, each with its dBASE attribute table, and shapefiles read back into vertex
// lists and zone sets.
//
// Each operation builds or reads a SHAPEFILE of its own and releases it before it returns. The
// readers replace what the list or zone set held (releasing it) and own what they create; a
// record's table row always goes with the element that the record made, also when records of
// other classes were skipped.

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "vectors/model/vector_model.hpp"
#include "vectors/shapefiles/shapefile.hpp"

namespace nolt {

// Writes the zones at `selected` (1-based, in record order; all zones when absent) as B.shp,
// B.shx and B.dbf: one record per zone and one part per vector, from the vectors with values
// when `with_values`, else from the plain vectors. The first vector of the chosen zones
// decides the class for the whole file: Polygon when it is closed (every ring then ends on its
// first point again), PolyLine otherwise or when the zones hold no vector. The rings of a
// Polygon record are written in the format's order whatever the zone holds: clockwise for an
// outline, counter-clockwise for a hole (a ring inside an odd number of the record's other
// rings); the zones are not changed. A position outside the zone set stops with a message.
void export_zones_to_shapefile(const ZONES& zones, std::string_view base_name,
                               bool with_values = false,
                               std::optional<std::span<const int32_t>> selected = std::nullopt);

// Appends the vectors of one polyline-family record: one vector per part ("part_" and its
// number; a part whose last point equals its first exactly becomes a closed vector without the
// repeated point) or, with `one_vector` and two parts or more, one vector in which inactive
// records jump between the parts (polygon rings drop their closing point, go round and jump
// back to the end of the first ring; the vector is closed). With `z` (one value per point),
// the vertices take their z from it.
void add_polyline_record_to_vector_list(DYNAMIC_LIST_OF_VECTOR& list, const WSPOLYLINE& record,
                                        std::span<const double> z = {}, bool one_vector = false);
// The same into vectors with values, each with one empty value set for the whole vector.
void add_polyline_record_to_vector_with_values_list(DYNAMIC_LIST_OF_VECTOR_WITH_VALUES& list,
                                                    const WSPOLYLINE& record,
                                                    std::span<const double> z = {},
                                                    bool one_vector = false);

// Fills the shapefile's table for the zones at `positions`, one row per zone. With values and
// a first vector with values that carries values, one column per value name (or per position
// when a name is blank) with the values of each zone's vectors with values; otherwise one
// column "data" holding the zone names. Inconsistent values are reported with a pause.
void create_dbf_for_export_to_shapefile(const ZONES& zones, SHAPEFILE& shapefile, bool with_values,
                                        std::span<const int32_t> positions);
// The same for points: one row per vertex with values, columns of 50 characters.
void create_dbf_for_export_to_shapefile_vertices(const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& list,
                                                 SHAPEFILE& shapefile);

// Writes the vertices as a PointZ shapefile (measures 0) with one table row per vertex.
void export_vertices_with_values_to_shapefile_z(const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& list,
                                                std::string_view base_name);
// One new vertex per Point, PointM (x, y) or PointZ (x, y, z) record; the caller owns them
// (release_listed_vertices). Records of other classes are skipped.
void read_vertices_from_shapefile(DYNAMIC_LIST_OF_VERTEX& list, std::string_view base_name);
// The same as vertices with values that own their vertex; with `with_values`, each takes its
// record's table row as values named after the columns.
void read_vertices_with_values_from_shapefile(DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& list,
                                              std::string_view base_name, bool with_values = false);
// One zone per record ("zone_" and the record number, or the cell of table column `column`)
// holding the plain vectors of a polyline-family record; other records give empty zones. A
// column outside the table stops with a message.
void read_zones_from_shapefile(ZONES& zones, std::string_view base_name,
                               std::optional<int32_t> column = std::nullopt,
                               bool one_vector = false);
// The same with vectors with values; with `with_values` every vector of a zone takes its
// record's table row as values (names, kinds and decimals of the columns).
void read_zones_with_values_from_shapefile(ZONES& zones, std::string_view base_name,
                                           bool with_values = false, bool one_vector = false);
// The two readers above under the names of the zone set's operation table.
inline void read_shapefile_into_named_zones(ZONES& zones, std::string_view base_name,
                                            std::optional<int32_t> column = std::nullopt,
                                            bool one_vector = false) {
  read_zones_from_shapefile(zones, base_name, column, one_vector);
}
// The named-zones reader as the station tools call it (attribute field, second option absent).
inline void read_shapefile_zones(ZONES& zones, std::string_view base_name,
                                 std::optional<int32_t> column = std::nullopt) {
  read_zones_from_shapefile(zones, base_name, column);
}
inline void read_shapefile_into_zones(ZONES& zones, std::string_view base_name,
                                      bool with_values = false, bool one_vector = false) {
  read_zones_with_values_from_shapefile(zones, base_name, with_values, one_vector);
}
// The zone reader under the name the basin inputs and the network tools call it by: one zone per
// record named from table column `column` or "zone_" and the record number; with the logical
// `with_attributes` instead, vectors with values that carry their record's table row.
inline void import_zones_from_shapefile(ZONES& zones, std::string_view base_name,
                                        std::optional<int32_t> column = std::nullopt) {
  read_zones_from_shapefile(zones, base_name, column);
}
template <class Flag>
  requires std::same_as<Flag, bool>
inline void import_zones_from_shapefile(ZONES& zones, std::string_view base_name,
                                        Flag with_attributes) {
  read_zones_with_values_from_shapefile(zones, base_name, with_attributes);
}
// The reader with values as the network preparation code calls it.
inline void read_zones_from_shapefile_z(ZONES& zones, std::string_view base_name,
                                        bool with_values = false, bool one_vector = false) {
  read_zones_with_values_from_shapefile(zones, base_name, with_values, one_vector);
}

// Converts a Polygon shapefile into a vector file: zone "shape_" i per record, vector "part_" j
// per ring, open, with the closing point kept. Files of another class give no zones.
void convert_polygon_shapefile_to_vector_file(ZONES& zones, std::string_view shapefile_base,
                                              std::string_view vector_file);

}  // namespace nolt
