#pragma once
// Preparation of point and polyline layers before a pipe network is built from them: vertex
// lists from coordinates or from another list (optionally only the entries whose parallel value
// lies strictly below a threshold), named values copied between vertex lists, a named (classed)
// value appended to every vertex, and polyline end elevations from a terrain grid with an
// optional terrain class "MNT". Values are appended, never replacing a value of the same name.
// The vertices made here are owned by the list's holder (deallocate_vertices_with_values).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/containers/array.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

void make_vertex_list_from_coordinates(DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& target,
                                       const Array1<double>& x, const Array1<double>& y,
                                       const Array1<double>* z = nullptr,
                                       std::optional<double> threshold = std::nullopt,
                                       const Array1<double>* values = nullptr);
void make_vertex_list_from_list(DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& target,
                                const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& source,
                                std::optional<double> threshold = std::nullopt,
                                const Array1<double>* values = nullptr);
// For each paired item and name, the source's value of that name (position from source item 1)
// appended under the name to the target item; an empty target is first built from the source.
void copy_named_values_between_vertex_lists(DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& target,
                                            const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& source,
                                            const std::vector<std::string>& names,
                                            std::optional<double> threshold = std::nullopt,
                                            const Array1<double>* values = nullptr);
// Value i (or, with ascending class bounds, the upper bound of its class; values at or above
// the top bound left out) as integer text named `name`, on consecutive vertices.
void add_classed_values_to_vertices(DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& list,
                                    const Array1<double>& values, std::string_view name,
                                    const Array1<double>* class_bounds = nullptr);
// The end elevations of each zone's first vector from the grid; with `with_class`, the mean
// end elevation cut to a multiple of 5 named "MNT" on every vector of the zone.
void set_vector_end_elevations_from_dem(ZONES& zones, const NOLT_REAL_2D& terrain,
                                        std::optional<bool> with_class = std::nullopt);

// The "MNT" text of a mean elevation: nearest integer, cut to a multiple of 5, a "0" before
// numbers below 100.
std::string terrain_class_text(double mean_elevation);

}  // namespace nolt
