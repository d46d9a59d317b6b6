#pragma once
// The two ways a caller names where a model quantity lies when it asks for a reference to it
// (model operation 22): grid indices, or a point.

#include <cstdint>
#include <optional>

#include "core/vertex/vertex.hpp"

namespace nolt {

// The reference that find(reference, point, i, j) sets, null when it sets none: at cell (i, j)
// when both indices are given (no point), else at the point (x, y).
template <class Find>
double* reference_at_indices_or_point(std::optional<int32_t> i, std::optional<int32_t> j, double x,
                                      double y, Find&& find) {
  double* reference = nullptr;
  if (i && j) {
    find(reference, static_cast<const VERTEX*>(nullptr), i, j);
    return reference;
  }
  VERTEX point;
  point.x = x;
  point.y = y;
  find(reference, &point, std::optional<int32_t>(), std::optional<int32_t>());
  return reference;
}

}  // namespace nolt
