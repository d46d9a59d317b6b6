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

// Stops: a list of `count` elements grown by `n` would count more (or fewer) than 32 bits hold.
[[noreturn]] void stop_list_growth(int32_t count, int32_t n);

// The counts of the rule; true when the caller's storage must be replaced to hold `capacity`.
// A count that would leave the 32-bit range stops, naming both counts, with the list as it
// was; a capacity that would pass it is held at the end of the range, which every count fits.
inline bool grow_counts(int32_t& count, int32_t& capacity, int32_t increment, int32_t n) {
  int32_t grown = 0;
  if (__builtin_add_overflow(count, n, &grown)) stop_list_growth(count, n);
  count = grown;
  if (capacity >= count) return false;
  const int64_t raised = int64_t{capacity} + std::max(n, increment);
  capacity = static_cast<int32_t>(std::clamp<int64_t>(raised, INT32_MIN, INT32_MAX));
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
