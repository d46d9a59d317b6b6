// Growable list of arrays of any element type. An owned entry's array was made with new and is
// freed with the list.

#include <algorithm>

#include "arrays/family/nolt_array.hpp"

namespace nolt {

DYNAMIC_LIST_OF_NOLT_ARRAY::~DYNAMIC_LIST_OF_NOLT_ARRAY() { deallocate_array_list(); }

void DYNAMIC_LIST_OF_NOLT_ARRAY::init_array_list(std::optional<int32_t> increment_value) {
  // Arrays the list owns are freed rather than lost when it starts again.
  deallocate_array_list();
  increment = increment_value.value_or(10);
  count = 0;
  capacity = 0;
  entries.allocate(1);
}

void DYNAMIC_LIST_OF_NOLT_ARRAY::allocate_array_list(int32_t n) {
  if (n < 0) return;
  const int32_t old_count = count;
  count += n;
  if (capacity < count || entries.size() < count) {
    capacity = std::max(capacity, old_count) + std::max(n, increment);
    capacity = std::max(capacity, count);
    Array1<NOLT_ARRAY_PTR> grown(capacity);  // new entries: no array yet, active and owned
    const int64_t kept = std::min<int64_t>(old_count, entries.size());
    for (int64_t k = 1; k <= kept; ++k) grown(k) = entries(k);
    entries = std::move(grown);
  }
}

void DYNAMIC_LIST_OF_NOLT_ARRAY::add_to_array_list(NOLT_ARRAY& array,
                                                   std::optional<bool> owns_array,
                                                   std::optional<bool> active) {
  allocate_array_list(1);
  NOLT_ARRAY_PTR& entry = entries(count);
  entry.array = &array;
  entry.owns_array = owns_array.value_or(true);
  entry.active = active.value_or(true);
}

void DYNAMIC_LIST_OF_NOLT_ARRAY::deallocate_array_list() {
  const int64_t n = std::min<int64_t>(count, entries.size());
  for (int64_t k = 1; k <= n; ++k) {
    NOLT_ARRAY_PTR& entry = entries(k);
    if (entry.array != nullptr && entry.owns_array) delete entry.array;
    entry.array = nullptr;
  }
  entries.deallocate();
  // Nothing is left to index: a list used again after this grows from empty storage.
  count = 0;
  capacity = 0;
}

void add_array_to_list(DYNAMIC_LIST_OF_NOLT_ARRAY& list, NOLT_ARRAY& array,
                       std::optional<bool> owns_array) {
  list.allocate_array_list(1);
  NOLT_ARRAY_PTR& entry = list.entries(list.count);
  entry.array = &array;
  entry.active = true;
  entry.owns_array = owns_array.value_or(true);
}

}  // namespace nolt
