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

class VECTOR;
class NOLT_INTEGER_2D;

// The selection handed to the coordinate operation: a polyline, a gridded integer array or a
// table of integer rows (four a row); a request uses whichever is set. It lends them and owns
// nothing.
class EXCHANGE_FILTER_COORDINATES {
 public:
  virtual ~EXCHANGE_FILTER_COORDINATES() = default;

  VECTOR* vector = nullptr;
  NOLT_INTEGER_2D* integer_array = nullptr;
  Array2<int32_t>* segments = nullptr;
};

// Clears the three references without releasing what they referred to.
inline void reset_exchange_filter_coordinates(EXCHANGE_FILTER_COORDINATES& filter) {
  filter.vector = nullptr;
  filter.integer_array = nullptr;
  filter.segments = nullptr;
}

// A model's exchange lists; owned by the model and released by its root release.
class DYNAMIC_LIST_OF_EXCHANGE_LISTS {
 public:
  virtual ~DYNAMIC_LIST_OF_EXCHANGE_LISTS() = default;
};

}  // namespace nolt
