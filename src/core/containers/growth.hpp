#pragma once
// The growth rule of the growable lists and sets: increase(n) raises `count` by n and only when
// `count` then exceeds `capacity` does `capacity` rise by max(n, increment) and the storage get
// replaced, the elements in use carried over. A list initialised without storage holds one
// element with `capacity` 0, so its first growth replaces the storage.

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/containers/array.hpp"

namespace nolt {

// The counts of the rule; true when the caller's storage must be replaced to hold `capacity`.
inline bool grow_counts(int32_t& count, int32_t& capacity, int32_t increment, int32_t n) {
  count += n;
  if (capacity >= count) return false;
  capacity += std::max(n, increment);
  return true;
}

// Storage of `size` value-initialised elements (none below 1) that receives, moved, the first
// `kept` elements of the old storage; only elements both storages hold are carried over.
template <class T>
void replace_storage(Array1<T>& storage, int64_t size, int64_t kept) {
  Array1<T> fresh(size);
  kept = std::min({kept, storage.size(), fresh.size()});
  if (kept > 0) std::move(storage.data(), storage.data() + kept, fresh.data());
  storage = std::move(fresh);
}

// increase(n) of a list held in one array.
template <class T>
void grow_list_storage(Array1<T>& storage, int32_t& count, int32_t& capacity, int32_t increment,
                       int32_t n) {
  if (grow_counts(count, capacity, increment, n)) {
    replace_storage(storage, capacity, static_cast<int64_t>(count) - n);
  }
}

// The storage of a list being initialised: one element outside the list (capacity 0) when none
// is allocated; allocated storage stays, with its capacity, for re-use.
template <class T>
void init_list_storage(Array1<T>& storage, int32_t& capacity) {
  if (storage.is_allocated()) return;
  storage.allocate(1);
  capacity = 0;
}

// Empties a set of lists (`members`, `count`, `capacity`, `increment`): the members in use keep
// their storage for re-use with count 0.
template <class Set>
void init_set_of_lists(Set& set, int32_t increment) {
  set.increment = increment;
  const int64_t in_use = std::min<int64_t>(set.count, set.members.size());
  if (set.members.is_allocated()) {
    for (int64_t i = 1; i <= in_use; ++i) set.members(i).count = 0;
  }
  init_list_storage(set.members, set.capacity);
  set.count = 0;
}

}  // namespace nolt
