#pragma once
// Sorted, duplicate-free coordinate lists of the program's sparse derivatives, and the maps from
// the number of a produced entry to its position among the distinct pairs.
//
// A pair (i, j) of 1-based positions with row length n travels as the 64-bit key (j - 1) n + i.
// A key list set is three 64-bit lists that travel together: 1 the keys, sorted ascending by
// the caller; 2 the number of the produced entry each key came from (the sort carries it);
// 3 each sorted key's position among the distinct keys.

#include <cstdint>

#include "core/containers/array.hpp"
#include "core/containers/lists.hpp"
#include "network/model/network.hpp"

namespace nolt {

// Compresses the first key_count keys of list 1 (sorted ascending) of `keys`: list 3 receives
// each key's 1-based distinct position, the two index lists are appended (not cleared) with j
// and i of every distinct key in key order. On return entry_count is the number of keys read
// and key_count the number of distinct keys. List 3 is grown to the key count when shorter.
void add_structure_entries(Array1<DYNAMIC_LIST_OF_INTEGER_8>& keys,
                           DYNAMIC_LIST_OF_INTEGER& second_indices,
                           DYNAMIC_LIST_OF_INTEGER& first_indices, int32_t n, int32_t& entry_count,
                           int32_t& key_count);

// The map from produced entry to compressed position: for k = 1..count, list 2 of the
// network's structure key lists, at the produced entry number (list 2 of `keys`)(k), receives
// the distinct position (list 3 of `keys`)(k). List 2 of `keys` is a permutation of 1..count
// (the caller's sort carried it), so every produced entry is written once; the network's list
// is grown to count entries when shorter.
void set_structure_position(NETWORK_BERNOULLI& network,
                            const Array1<DYNAMIC_LIST_OF_INTEGER_8>& keys, int32_t count);

// Stores one value of a derivative array and returns s + 1 (s too becomes s + 1). With the
// network's sequential_value_storage, values(s + 1) = x. Otherwise the entry being produced,
// b = entry_counter, is looked up in list 2 of the network's structure key lists: at its
// first index c, values(b) = (list 3)(c), x being unused. `unused` is not read. An entry that
// the lists or the array do not hold stops.
int32_t store_value_at_position(NETWORK_BERNOULLI& network, Array1<double>& values, double x,
                                int32_t unused, int32_t& s);

// Sorts the step-coupled structures in place: the Jacobian's (row, column) entries by row then
// column, the Hessian's (first key, second key) entries likewise. Each produced entry learns
// the position of its pair in the sorted, duplicate-free list (`entry_slot`,
// `hessian_entry_slot` of the network, by production number), and the per-step value tables
// are reallocated with one row per produced entry and used_step_count columns (values not
// set). columns and second_keys hold at least as many values as their lists.
void sort_sparse_structure(NETWORK_BERNOULLI& network, DYNAMIC_LIST_OF_INTEGER& rows,
                           Array1<int32_t>& columns, DYNAMIC_LIST_OF_INTEGER_8& first_keys,
                           Array1<int64_t>& second_keys);

}  // namespace nolt
