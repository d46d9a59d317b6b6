#pragma once
// Positions of named attribute columns in point and polyline layers. Every item of a layer
// holds the same columns in the same order, so the position is looked up once, on the first
// item, and read at that position in every item. Names compare as blank-padded texts of 255
// characters, case-sensitive, trailing blanks ignored; the last match wins; -1 when absent.

#include <cstdint>
#include <optional>
#include <string_view>

#include "network/chambers/network_settings.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

// The position of `name` in the first value group of item 1 of the list; -1 when the list is
// empty, item 1 carries no values, or no column bears the name.
int32_t find_element_by_name(std::string_view name, const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& list);
int32_t find_element_by_name(std::string_view name, const DYNAMIC_LIST_OF_VECTOR_WITH_VALUES& list);

// The position of `name` in the first value group of the first vector with values of zone
// `zone_number` (1 when absent); -1 when there is no such zone, vector or group.
int32_t find_element_by_name_in_list(std::string_view name, const ZONES& zones,
                                     std::optional<int32_t> zone_number = std::nullopt);

// The last position of `name` in one value group (-1 when absent or empty).
int32_t find_value_position(std::string_view name, const DYNAMIC_LIST_OF_PARAM& group);

}  // namespace nolt
