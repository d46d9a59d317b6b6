#pragma once
// The objects that travel through the exchange operations of the model table: the points a
// model offers for a coupling geometry and the container of a model's exchange lists. Only
// their records are here; the coupling operations that fill them belong to the coupling code.

#include <cstdint>

#include "core/containers/array.hpp"
#include "core/vertex/vertex.hpp"

namespace nolt {

class EXCHANGE_LIST_OF_VERTEX {
 public:
  virtual ~EXCHANGE_LIST_OF_VERTEX() = default;

  int32_t vertex_count = 0;  // points in use
  Array1<VERTEX> vertices;   // x and y are used; may hold more than vertex_count
};

// The selection handed to the coordinate operation; it owns nothing.
class EXCHANGE_FILTER_COORDINATES {
 public:
  virtual ~EXCHANGE_FILTER_COORDINATES() = default;
};

// A model's exchange lists; owned by the model and released by its root release.
class DYNAMIC_LIST_OF_EXCHANGE_LISTS {
 public:
  virtual ~DYNAMIC_LIST_OF_EXCHANGE_LISTS() = default;
};

}  // namespace nolt
