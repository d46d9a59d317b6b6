#pragma once
// Helpers shared by the patch operations of one array: the patch at a patch number and the
// decoding of a cell number onto the grid.

#include <algorithm>
#include <cstdint>

#include "arrays/family/nolt_array.hpp"

namespace nolt::patch_detail {

// The patch numbered `patch`, or a stop naming the array's list when there is none such.
DYNAMIC_LIST_OF_INTEGER& listed_patch(NOLT_ARRAY& a, int32_t patch);
const DYNAMIC_LIST_OF_INTEGER& listed_patch(const NOLT_ARRAY& a, int32_t patch);

// Cell (i, j) of a linear cell number on a grid of nbx x nby cells; false off the grid.
bool cell_of_number(int32_t k, int32_t nbx, int32_t nby, int32_t& i, int32_t& j);

// Number of cells a patch lists, bounded by its storage.
inline int32_t listed_count(const DYNAMIC_LIST_OF_INTEGER& patch) {
  return static_cast<int32_t>(std::min<int64_t>(patch.count, patch.values.size()));
}

}  // namespace nolt::patch_detail
