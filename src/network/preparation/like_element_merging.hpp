#pragma once
// Merging of like pipes at pass-through nodes of a network vector set: where exactly two pipes
// meet at a node that carries nothing else (no reservoir, no meter, no fixed element) and hold
// equal values in the compared attributes, the first is absorbed into the second, whose polyline
// then runs over both and whose "Length" is the sum of both; the first is switched off.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/array.hpp"
#include "core/containers/text_table.hpp"
#include "vectors/trees/zone_trees.hpp"
#include "vectors/vertex_lists/vertex_lists.hpp"

namespace nolt {

// With `name_transfer`, the import's name transfer runs on the rebuilt trees first (it numbers
// the elements and names their ends; this module lies below the import, which hands it in). With a
// directory, junctions with meters stop a merge (meters_known >= 1: the vertex's meter count,
// else the meter file). export_name other than "X" writes zone 1 with "Activ" "0" (in use) and
// "1" (merged away). Returns the number of pipes merged away.
int32_t merge_similar_elements(TREE_ZONES& zones, DYNAMIC_SET_OF_VERTEX_WITH_VALUES& point_lists,
                               const std::vector<std::string>& compared_attributes,
                               const DYNAMIC_LIST_OF_CHARACTER* fixed_names, int32_t meters_known,
                               const std::function<void(TREE_ZONES&)>& name_transfer,
                               std::optional<std::string_view> directory = std::nullopt,
                               std::optional<std::string_view> export_name = std::nullopt,
                               bool first_zone_only = true);

}  // namespace nolt
