#pragma once
// Centres and areas of the outlines of a zone set, and points (meters) assigned to the zone
// they lie in or to the nearest one, through a point quadtree of the centres.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/containers/lists.hpp"
#include "core/numerics/quadtree.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

// For every vector of every zone, in order (the vectors with values of a zone that has them,
// else its plain vectors), appends to `centres` one new point (owned by the list's items; the
// caller releases them with deallocate_vertices_with_values) carrying a copy of the vector's
// attributes and, in its vertex's `group`, the number of its zone. With first_vertex false
// the point is the area-weighted centroid of the outline and its enclosed area is appended to
// `areas`, both by the shoelace formula (right for concave outlines too); with first_vertex
// true the point is the vector's first vertex and no area is appended. An outline of zero
// area has its first vertex as centre.
void compute_zone_centres_and_areas(DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& centres,
                                    DYNAMIC_LIST_OF_DOUBLE& areas, ZONES& zones,
                                    bool first_vertex);

// Names of the two attributes that the assignment appends after the named one.
inline constexpr std::string_view zone_number_attribute = "Zone_Nb";
inline constexpr std::string_view zone_area_attribute = "Zone_Area";

// For each point, the candidate centres are those the quadtree files in the point's leaf and
// in the eight leaves around it (probed `probe_offset` beyond the leaf's sides); of those
// whose area is at least smallest_area, the zone whose outline holds the point wins, else the
// nearest: by the distance to its centre when distance_method is 1, to its outline otherwise
// (0 inside). The zone's count rises by one, smallest_distance(point) takes the distance (the
// distance to the centre when the point lies inside and distance_method is 1), rows(point, 1
// and 2), when given, the zone's value of `attribute_name` and its area, and the point's
// attributes receive `attribute_name` with that value, zone_number_attribute and
// zone_area_attribute. A point with no candidate keeps zone 0: distance -1, value "X", area 0.
// counts is sized by the zones, smallest_distance and rows by the points. The tree must have
// been built over the centres, in their order.
void assign_points_to_nearest_zone(QUADTREE& tree, DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& points,
                                   ZONES& zones, const DYNAMIC_LIST_OF_DOUBLE& areas,
                                   const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& centres,
                                   int32_t distance_method, double smallest_area,
                                   double probe_offset, Array1<int32_t>& counts,
                                   Array1<double>& smallest_distance,
                                   std::string_view attribute_name,
                                   Array2<std::string>* rows = nullptr);

}  // namespace nolt
