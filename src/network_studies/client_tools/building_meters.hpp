#pragma once
// Consumption meters related to the buildings they serve: each meter is assigned to the
// building of sufficient floor area that holds it or, failing that, to the nearest one, and
// the meters are counted per building and per building type ("Name_Gr").

#include <cstdint>
#include <optional>
#include <string_view>

#include "vectors/model/vector_model.hpp"

namespace nolt {

// Buildings are read from buildings_path (a polygon or polyline shapefile, one zone per
// record) when `buildings` holds no zone, meters from meters_path (a point shapefile) when
// `meters` holds no point; without a file the console says so and the routine goes on with
// what it has. Centres and areas of the outlines (shoelace), a quadtree of the centres with
// cells of 250 m and the assignment (probe offset 1, smallest area 40, distance_method 1 to
// the centres, otherwise to the outlines) give every building "Nb_Cmtr" and every meter the
// type, number and area of its building. Outputs in the working folder, n the text of
// distance_method: shapefiles "New_Buildings3_" n and "Meters_Type_Build3_" n, and tables
// "Nb_buildings_" n ".txt" (type, count per type), "Smallest_Distance_" n ".txt" and
// "Surface_Building_" n ".txt" (one line per meter). `buildings` is released. No building, no
// meter or no "Name_Gr" attribute on the first building or meter stops with a message before
// anything is written.
void assign_meters_to_buildings(DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& meters, ZONES& buildings,
                                std::optional<std::string_view> meters_path,
                                std::optional<std::string_view> buildings_path,
                                int32_t distance_method);

}  // namespace nolt
