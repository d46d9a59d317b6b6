#pragma once
// The activity of the elements of one zone of a network vector set written into their
// attributes ("Activ", "SpecVec") and, on request, the zone exported as a polyline shapefile
// with one record per element.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "network/preparation/element_marks.hpp"
#include "vectors/trees/zone_trees.hpp"

namespace nolt {

// Nothing when file_name is "X". Unless skip_attributes is given and not 0, every vector of
// `zone` takes "Activ": its source identifier (from `marks`) when source_switch >= 1, else
// texts[0] when in use and texts[1] when not; with special names, "SpecVec" "1" for an element
// named in them and "0" for the others. export_flag 1 writes the zone as file_name (.shp, .shx,
// .dbf), one record per vector with its attributes.
void export_selected_vectors_to_shapefile(TREE_ZONES& vectors, std::string_view file_name,
                                          int32_t zone, const std::array<std::string, 2>& texts,
                                          int32_t export_flag,
                                          const std::vector<std::string>* special_names = nullptr,
                                          std::optional<int32_t> source_switch = std::nullopt,
                                          std::optional<int32_t> skip_attributes = std::nullopt,
                                          const ELEMENT_MARKS* marks = nullptr);

// Writes the vectors of `zone` as a polyline shapefile, one record per vector.
void export_zone_vectors_one_per_record(const ZONES& vectors, int32_t zone,
                                        std::string_view file_name);

// Adds the attribute, or replaces the value of the last attribute of that name.
void set_element_attribute(VECTOR_WITH_VALUES& element, std::string_view name,
                           std::string_view value);
// The value text of attribute column `column` of the element ("" outside its table).
std::string element_attribute(const VECTOR_WITH_VALUES& element, int32_t column);
// The same read as a real (-99999.0 for a blank or missing value).
double element_value(const VECTOR_WITH_VALUES& element, int32_t column);

}  // namespace nolt
