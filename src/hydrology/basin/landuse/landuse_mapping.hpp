#pragma once
// The mapping of a land-use map's own codes onto the model's land-use classes 1..m.

#include <cstdint>
#include <string_view>
#include <vector>

namespace nolt {

// More classes than this are taken for a damaged file rather than a land-use mapping.
inline constexpr int32_t max_landuse_classes = 255;

struct LANDUSE_MAPPING {
  int32_t class_count = 0;     // m
  std::vector<int32_t> codes;  // source code of each kept entry, in file order
  std::vector<int32_t> classes;
};

// "Landuse_index_transform.txt": n and m, then n lines of a source code and its class. An
// entry whose class lies outside 1..m is left out with a WARNING; a damaged file stops.
LANDUSE_MAPPING read_landuse_mapping(std::string_view name);

}  // namespace nolt
