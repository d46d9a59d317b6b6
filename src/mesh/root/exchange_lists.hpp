#pragma once
// The objects that travel through the exchange operations of the model table: the points a
// model offers for a coupling geometry, the exchange list it keeps for each coupled geometry,
// the container of a model's exchange lists and the selection filter of the coordinate
// operation.

#include <cstdint>
#include <memory>
#include <optional>

#include "core/containers/array.hpp"
#include "core/vertex/vertex.hpp"

namespace nolt {

class ZONE;
class VECTOR;
class NOLT_INTEGER_2D;

class EXCHANGE_LIST_OF_VERTEX {
 public:
  virtual ~EXCHANGE_LIST_OF_VERTEX() = default;

  // 0. Room for n points and vertex_count n: a storage of at least n entries keeps its points;
  // otherwise a fresh one of max(n, 0) default points.
  virtual void resize_exchange_list_of_vertex(int32_t n);
  // The points released and unallocated; nothing else.
  void finalize_exchange_list_of_vertex();

  int32_t vertex_count = 0;  // points in use
  Array1<VERTEX> vertices;   // x and y are used; may hold more than vertex_count
};

// The exchange a model keeps for one coupled geometry.
class EXCHANGE_LIST : public EXCHANGE_LIST_OF_VERTEX {
 public:
  // The indices released and unallocated; nothing else.
  void finalize_exchange_list();

  int32_t exchange_type = 0;  // code of the exchanged quantity
  int32_t location_code = 0;  // where the points lie, as the model defines it
  int32_t value_count = 0;    // values per point
  Array1<int32_t> indices;    // per point: the model object that holds its values
};

// The selection handed to the coordinate operation; it owns nothing.
class EXCHANGE_FILTER_COORDINATES {
 public:
  virtual ~EXCHANGE_FILTER_COORDINATES() = default;
  // 0. Every reference set to none; nothing is released.
  virtual void reset_exchange_filter_coordinates();

  ZONE* zone = nullptr;
  VECTOR* vector = nullptr;
  NOLT_INTEGER_2D* selection_array = nullptr;  // cells above 0 select points
  // One row per candidate on a 1D network's skeleton: columns 1 to 3 the place, column 4
  // selects the row when it is 1 or more.
  Array2<int32_t>* network_positions = nullptr;
};

// One place of the container: the exchange list it owns, none while empty.
struct LIST_OF_EXCHANGE_LISTS {
  std::unique_ptr<EXCHANGE_LIST> list;
};

// A model's exchange lists, owned: a list's position is the handle of the value operations and
// stays valid while the container lives.
class DYNAMIC_LIST_OF_EXCHANGE_LISTS {
 public:
  virtual ~DYNAMIC_LIST_OF_EXCHANGE_LISTS() = default;

  // 0. n empty places added at the end; the capacity grows by max(n, step) when needed.
  virtual void grow_list_of_exchange_lists(int32_t n);
  // 1. A new list at the end: a copy of the points' storage and count when given, the type
  // when given.
  virtual EXCHANGE_LIST& add_exchange_list(const EXCHANGE_LIST_OF_VERTEX* points = nullptr,
                                           std::optional<int32_t> exchange_type = std::nullopt);
  // 2. Emptied: step 1, count 0, capacity 0, storage of one empty place.
  virtual void init_list_of_exchange_lists();

  // The list at position k (1-based).
  EXCHANGE_LIST& list(int32_t k) { return *items(k).list; }

  int32_t step = 1;
  int32_t count = 0;
  int32_t capacity = 0;
  Array1<LIST_OF_EXCHANGE_LISTS> items;
};

}  // namespace nolt
