#pragma once
// DYNAMIC_LIST_OF_DOUBLE_POINTERS: a growable list of references to doubles that other objects
// own and update in place (the outflows an assessment module adds up at every stage). The list
// never owns, copies or releases the doubles; it follows the growth rule of the other growable
// lists (core/containers/growth.hpp).

#include <cstdint>
#include <optional>

#include "core/containers/array.hpp"

namespace nolt {

// One place of the list: a reference to a double, null when fresh.
struct LIST_OF_DOUBLE_POINTERS {
  double* pointer = nullptr;
};

class DYNAMIC_LIST_OF_DOUBLE_POINTERS {
 public:
  DYNAMIC_LIST_OF_DOUBLE_POINTERS() = default;
  DYNAMIC_LIST_OF_DOUBLE_POINTERS(const DYNAMIC_LIST_OF_DOUBLE_POINTERS&) = delete;
  DYNAMIC_LIST_OF_DOUBLE_POINTERS& operator=(const DYNAMIC_LIST_OF_DOUBLE_POINTERS&) = delete;
  // finalize_dynamic_list_of_double_pointers.
  virtual ~DYNAMIC_LIST_OF_DOUBLE_POINTERS();

  // Raises count by n; when capacity is then below count it grows by max(n, increment), the
  // references in use staying in their places and the new places null.
  virtual void extend_dynamic_list_of_double_pointers(int32_t n);
  // Grows by one through the list's own extend and stores the reference at the last place.
  virtual void add_to_list_of_double_pointers(double* pointer);
  // Growth step as given or 1000, count 0. Allocated storage stays with its capacity (its old
  // references beyond the count); otherwise one null place is allocated and capacity is 0.
  virtual void init_dynamic_list_of_double_pointers(
      std::optional<int32_t> increment = std::nullopt);
  // Nulls places 1..capacity and releases the storage; count and capacity stay as they were,
  // so the list must be initialised again before it is added to.
  virtual void clear_dynamic_list_of_double_pointers();
  void finalize_dynamic_list_of_double_pointers() { clear_dynamic_list_of_double_pointers(); }

  // The reference at place i (1-based); null outside 1..count.
  double* at(int32_t i) const;

  Array1<LIST_OF_DOUBLE_POINTERS> storage;  // places 1..capacity, 1..count in use
  int32_t increment = 1000;
  int32_t count = 0;
  int32_t capacity = 0;
};

}  // namespace nolt
