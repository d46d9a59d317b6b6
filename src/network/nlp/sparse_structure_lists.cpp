#include "network/nlp/sparse_structure_lists.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "core/sorting/sorting.hpp"
#include "core/text/text.hpp"

namespace nolt {
namespace {

void append_pair(int64_t key, int32_t n, DYNAMIC_LIST_OF_INTEGER& second_indices,
                 DYNAMIC_LIST_OF_INTEGER& first_indices) {
  int32_t i = 0, j = 0;
  split_linear_index_2d_long(key, n, i, j);
  first_indices.add_to_list_of_integer(i);
  second_indices.add_to_list_of_integer(j);
}

// Sorts keys(1..t) ascending with their companions, then the companions of every run of equal
// keys ascending (carrying the permutation), and numbers the distinct (key, companion) pairs
// into slot, indexed by the number each entry was produced with.
template <class Key, class Companion>
void sort_pairs(int32_t t, Key* keys, Companion* companions, Array1<int32_t>& slot) {
  slot.deallocate();
  slot.allocate(std::max(t, 0));
  if (t < 1) return;
  std::vector<Key> order(static_cast<size_t>(t));
  for (int32_t k = 0; k < t; ++k) order[k] = k + 1;
  quicksort_keys(1, t, keys, companions, order.data());
  int32_t start = 1;
  for (int32_t k = 2; k <= t + 1; ++k) {
    if (k <= t && keys[k - 1] == keys[start - 1]) continue;
    if (k - 1 > start) quicksort_keys(start, k - 1, companions, order.data());
    start = k;
  }
  int32_t number = 1;
  slot(static_cast<int32_t>(order[0])) = number;
  for (int32_t v = 2; v <= t; ++v) {
    if (keys[v - 1] != keys[v - 2] || companions[v - 1] != companions[v - 2]) ++number;
    slot(static_cast<int32_t>(order[v - 1])) = number;
  }
}

void reallocate_table(Array2<double>& table, int32_t rows, int32_t columns) {
  table.deallocate();
  table.allocate(std::max(rows, 0), std::max(columns, 0));
}

}  // namespace

void add_structure_entries(Array1<DYNAMIC_LIST_OF_INTEGER_8>& keys,
                           DYNAMIC_LIST_OF_INTEGER& second_indices,
                           DYNAMIC_LIST_OF_INTEGER& first_indices, int32_t n, int32_t& entry_count,
                           int32_t& key_count) {
  const int32_t m = key_count;
  entry_count = key_count = std::max(m, 0);
  if (m < 1) return;
  if (keys.size() < 3 || keys(1).count < m) {
    stop("Error in add_structure_entries : " + std::to_string(m) +
         " keys asked of a key list set that holds fewer");
  }
  DYNAMIC_LIST_OF_INTEGER_8& sorted = keys(1);
  DYNAMIC_LIST_OF_INTEGER_8& positions = keys(3);
  if (positions.count < m) positions.increase_list_of_integer_8(m - positions.count);
  int32_t distinct = 1;
  positions.values(1) = 1;
  append_pair(sorted.values(1), n, second_indices, first_indices);
  for (int32_t k = 2; k <= m; ++k) {
    if (sorted.values(k) != sorted.values(k - 1)) {
      append_pair(sorted.values(k), n, second_indices, first_indices);
      ++distinct;
    }
    positions.values(k) = distinct;
  }
  key_count = distinct;
}

void set_structure_position(NETWORK_BERNOULLI& network,
                            const Array1<DYNAMIC_LIST_OF_INTEGER_8>& keys, int32_t count) {
  if (count < 1) return;
  Array1<DYNAMIC_LIST_OF_INTEGER_8>& target = network.structure_key_lists();
  if (keys.size() < 3 || keys(2).count < count || keys(3).count < count || target.size() < 2) {
    stop("Error in set_structure_position : " + std::to_string(count) +
         " entries asked of key lists that hold fewer");
  }
  DYNAMIC_LIST_OF_INTEGER_8& map = target(2);
  if (map.count < count) map.increase_list_of_integer_8(count - map.count);
  for (int32_t k = 1; k <= count; ++k) {
    const int64_t e = keys(2).values(k);
    if (e < 1 || e > count) {
      stop("Error in set_structure_position : entry number " + std::to_string(e) +
           " outside 1.." + std::to_string(count));
    }
    map.values(e) = keys(3).values(k);
  }
}

int32_t store_value_at_position(NETWORK_BERNOULLI& network, Array1<double>& values, double x,
                                int32_t /*unused*/, int32_t& s) {
  if (network.sequential_value_storage) {
    if (s < 0 || s + 1 > values.size()) {
      stop("Error in store_value_at_position : position " + std::to_string(s + 1) + " outside 1.." +
           std::to_string(values.size()));
    }
    values(s + 1) = x;
    return ++s;
  }
  const int32_t b = network.entry_counter;
  const Array1<DYNAMIC_LIST_OF_INTEGER_8>& lists = network.structure_key_lists();
  // The first index holding the entry: the map may hold an entry more than once and in any
  // order, so no position of an earlier call tells where the first one is; one forward scan
  // that ends at the first match.
  int32_t c = 0;
  if (lists.size() >= 3) {
    const DYNAMIC_LIST_OF_INTEGER_8& produced = lists(2);
    const int64_t* first = produced.values.data();
    const int64_t* last = first + std::clamp<int64_t>(produced.count, 0, produced.values.size());
    const int64_t* hit = std::find(first, last, static_cast<int64_t>(b));
    if (hit != last) c = static_cast<int32_t>(hit - first) + 1;
  }
  if (c == 0 || c > lists(3).count || b < 1 || b > values.size()) {
    stop("Error in store_value_at_position : entry " + std::to_string(b) +
         " is not in the structure lists");
  }
  values(b) = static_cast<double>(static_cast<int32_t>(lists(3).values(c)));
  return ++s;
}

void sort_sparse_structure(NETWORK_BERNOULLI& network, DYNAMIC_LIST_OF_INTEGER& rows,
                           Array1<int32_t>& columns, DYNAMIC_LIST_OF_INTEGER_8& first_keys,
                           Array1<int64_t>& second_keys) {
  const int32_t t = rows.count;
  const int32_t h = first_keys.count;
  if (columns.size() < t || second_keys.size() < h) {
    stop("Error in sort_sparse_structure : a column array shorter than its row list");
  }
  sort_pairs(t, rows.values.data(), columns.data(), network.entry_slot);
  reallocate_table(network.step_entry_values, t, network.used_step_count);
  reallocate_table(network.step_entry_chained, t, network.used_step_count);
  sort_pairs(h, first_keys.values.data(), second_keys.data(), network.hessian_entry_slot);
  reallocate_table(network.hessian_step_entry_values, h, network.used_step_count);
}

}  // namespace nolt
