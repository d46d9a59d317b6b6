#include "network/nlp/sparse_structure_lists.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/console/stop.hpp"

namespace nolt {
namespace {

Array1<DYNAMIC_LIST_OF_INTEGER_8> key_set(const std::vector<int64_t>& keys) {
  Array1<DYNAMIC_LIST_OF_INTEGER_8> set(3);
  for (DYNAMIC_LIST_OF_INTEGER_8& l : set) l.init_list_of_integer_8(4);
  for (size_t k = 0; k < keys.size(); ++k) {
    set(1).add_to_list_of_integer_8(keys[k]);
    set(2).add_to_list_of_integer_8(static_cast<int64_t>(k) + 1);
  }
  return set;
}

template <class List>
std::vector<int64_t> values_of(const List& l) {
  std::vector<int64_t> out;
  for (int32_t k = 1; k <= l.count; ++k) out.push_back(l.values(k));
  return out;
}

TEST(SparseStructureLists, SortedKeysAreCompressedIntoDistinctPairs) {
  struct Case {
    std::string name;
    int32_t n;
    std::vector<int64_t> keys;
    std::vector<int64_t> first, second, positions;
    int32_t distinct;
  };
  const std::vector<Case> cases = {
      {"no key", 4, {}, {}, {}, {}, 0},
      {"a single key", 4, {6}, {2}, {2}, {1}, 1},
      {"a repeated key and the next", 4, {5, 5, 7}, {1, 3}, {2, 2}, {1, 1, 2}, 2},
      {"a multiple of the row length is its last row", 4, {8}, {4}, {2}, {1}, 1},
      {"runs of repeats", 3, {1, 1, 1, 4, 9, 9}, {1, 1, 3}, {1, 2, 3}, {1, 1, 1, 2, 3, 3}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Array1<DYNAMIC_LIST_OF_INTEGER_8> set = key_set(c.keys);
    DYNAMIC_LIST_OF_INTEGER second, first;
    second.init_list_of_integer(4);
    first.init_list_of_integer(4);
    int32_t entries = -1;
    int32_t count = static_cast<int32_t>(c.keys.size());
    add_structure_entries(set, second, first, c.n, entries, count);
    EXPECT_EQ(entries, static_cast<int32_t>(c.keys.size()));
    EXPECT_EQ(count, c.distinct);
    EXPECT_EQ(values_of(first), c.first);
    EXPECT_EQ(values_of(second), c.second);
    std::vector<int64_t> positions = values_of(set(3));
    positions.resize(c.keys.size());
    EXPECT_EQ(positions, c.positions);
    // The keys and their entry numbers are left as they were.
    EXPECT_EQ(values_of(set(1)), c.keys);
  }
}

TEST(SparseStructureLists, IndexListsAreAppendedToAndAShortSetStops) {
  Array1<DYNAMIC_LIST_OF_INTEGER_8> set = key_set({2, 3});
  DYNAMIC_LIST_OF_INTEGER second, first;
  second.init_list_of_integer(4);
  first.init_list_of_integer(4);
  second.add_to_list_of_integer(7);
  first.add_to_list_of_integer(9);
  int32_t entries = 0, count = 2;
  add_structure_entries(set, second, first, 2, entries, count);
  EXPECT_EQ(values_of(first), (std::vector<int64_t>{9, 2, 1}));
  EXPECT_EQ(values_of(second), (std::vector<int64_t>{7, 1, 2}));
  // More keys asked than list 1 holds: a message, no read beyond the list.
  count = 3;
  EXPECT_THROW(add_structure_entries(set, second, first, 2, entries, count), ProcessStop);
}

struct PatternLists {
  DYNAMIC_LIST_OF_INTEGER rows;
  Array1<int32_t> columns;
  DYNAMIC_LIST_OF_INTEGER_8 first_keys;
  Array1<int64_t> second_keys;
  PatternLists(const std::vector<std::pair<int32_t, int32_t>>& jacobian,
               const std::vector<std::pair<int64_t, int64_t>>& hessian) {
    rows.init_list_of_integer(8);
    first_keys.init_list_of_integer_8(8);
    columns.allocate(static_cast<int64_t>(jacobian.size()));
    second_keys.allocate(static_cast<int64_t>(hessian.size()));
    for (size_t k = 0; k < jacobian.size(); ++k) {
      rows.add_to_list_of_integer(jacobian[k].first);
      columns(static_cast<int64_t>(k) + 1) = jacobian[k].second;
    }
    for (size_t k = 0; k < hessian.size(); ++k) {
      first_keys.add_to_list_of_integer_8(hessian[k].first);
      second_keys(static_cast<int64_t>(k) + 1) = hessian[k].second;
    }
  }
};

TEST(SparseStructureLists, StepPatternsAreSortedAndEveryEntryLearnsItsPosition) {
  NETWORK_BERNOULLI net;
  net.used_step_count = 5;
  // Rows (1, 1, 2) with columns (5, 3, 1): the last entry's row differs, it keeps its column.
  // Hessian: a repeated pair takes one position, the next pair the next number.
  PatternLists l({{1, 5}, {1, 3}, {2, 1}}, {{7, 2}, {3, 9}, {7, 2}, {3, 4}});
  sort_sparse_structure(net, l.rows, l.columns, l.first_keys, l.second_keys);
  EXPECT_EQ(values_of(l.rows), (std::vector<int64_t>{1, 1, 2}));
  EXPECT_EQ((std::vector<int32_t>{l.columns(1), l.columns(2), l.columns(3)}),
            (std::vector<int32_t>{3, 5, 1}));
  ASSERT_EQ(net.entry_slot.size(), 3);
  EXPECT_EQ((std::vector<int32_t>{net.entry_slot(1), net.entry_slot(2), net.entry_slot(3)}),
            (std::vector<int32_t>{2, 1, 3}));
  EXPECT_EQ(values_of(l.first_keys), (std::vector<int64_t>{3, 3, 7, 7}));
  EXPECT_EQ((std::vector<int64_t>{l.second_keys(1), l.second_keys(2), l.second_keys(3),
                                  l.second_keys(4)}),
            (std::vector<int64_t>{4, 9, 2, 2}));
  ASSERT_EQ(net.hessian_entry_slot.size(), 4);
  EXPECT_EQ((std::vector<int32_t>{net.hessian_entry_slot(1), net.hessian_entry_slot(2),
                                  net.hessian_entry_slot(3), net.hessian_entry_slot(4)}),
            (std::vector<int32_t>{3, 2, 3, 1}));
  for (const Array2<double>* t : {&net.step_entry_values, &net.step_entry_chained}) {
    EXPECT_EQ(t->size(1), 3);
    EXPECT_EQ(t->size(2), 5);
  }
  EXPECT_EQ(net.hessian_step_entry_values.size(1), 4);
  EXPECT_EQ(net.hessian_step_entry_values.size(2), 5);

  // A second sort replaces the maps and tables; with no entries they are empty.
  PatternLists none({}, {});
  sort_sparse_structure(net, none.rows, none.columns, none.first_keys, none.second_keys);
  EXPECT_EQ(net.entry_slot.size(), 0);
  EXPECT_EQ(net.hessian_entry_slot.size(), 0);
  EXPECT_EQ(net.step_entry_values.size(1), 0);
  EXPECT_EQ(net.hessian_step_entry_values.size(1), 0);
}

// The produced keys (7, 5, 5), sorted with their entry numbers (5:2, 5:3, 7:1) and compressed:
// the network's map sends entry 1 to the second distinct pair, entries 2 and 3 to the first.
TEST(SparseStructureLists, StructurePositionMapsEveryProducedEntryToItsPair) {
  Array1<DYNAMIC_LIST_OF_INTEGER_8> set = key_set({5, 5, 7});
  set(2).values(1) = 2;
  set(2).values(2) = 3;
  set(2).values(3) = 1;
  DYNAMIC_LIST_OF_INTEGER second, first;
  second.init_list_of_integer(4);
  first.init_list_of_integer(4);
  int32_t entries = 0, count = 3;
  add_structure_entries(set, second, first, 4, entries, count);
  NETWORK_BERNOULLI net;
  net.long_structure_lists.allocate(2);
  for (DYNAMIC_LIST_OF_INTEGER_8& l : net.long_structure_lists) l.init_list_of_integer_8(1);
  set_structure_position(net, set, entries);
  EXPECT_EQ(values_of(net.structure_key_lists()(2)), (std::vector<int64_t>{2, 1, 1}));
  // An entry number outside the produced entries stops rather than writing past the map.
  set(2).values(3) = 4;
  EXPECT_THROW(set_structure_position(net, set, entries), ProcessStop);
}

TEST(SparseStructureLists, ValuesAreStoredInProductionOrderOrAtTheMappedPosition) {
  NETWORK_BERNOULLI net;
  net.long_structure_lists.allocate(3);
  for (DYNAMIC_LIST_OF_INTEGER_8& l : net.long_structure_lists) l.init_list_of_integer_8(4);
  // Produced entries 3, 1, 2 (list 2) sit at compressed positions 7, 5, 6 (list 3).
  const std::vector<std::pair<int32_t, int32_t>> produced{{3, 7}, {1, 5}, {2, 6}};
  for (const auto& [entry, position] : produced) {
    net.structure_key_lists()(2).add_to_list_of_integer_8(entry);
    net.structure_key_lists()(3).add_to_list_of_integer_8(position);
  }
  Array1<double> v(4);
  v.fill(0.0);
  int32_t s = 1;
  net.sequential_value_storage = true;
  EXPECT_EQ(store_value_at_position(net, v, 2.5, 0, s), 2);
  EXPECT_EQ(s, 2);
  EXPECT_EQ(v(2), 2.5);
  // Mapped form: the entry being produced receives its position; the value is not used.
  net.sequential_value_storage = false;
  net.entry_counter = 3;
  EXPECT_EQ(store_value_at_position(net, v, 99.0, 0, s), 3);
  EXPECT_EQ(v(3), 7.0);
  EXPECT_EQ(v(2), 2.5);
  // An entry the lists do not hold, or past the array, stops instead of writing elsewhere.
  net.entry_counter = 4;
  EXPECT_THROW(store_value_at_position(net, v, 1.0, 0, s), ProcessStop);
  net.sequential_value_storage = true;
  s = 4;
  EXPECT_THROW(store_value_at_position(net, v, 1.0, 0, s), ProcessStop);
}

TEST(SparseStructureLists, MappedValueComesFromTheFirstIndexHoldingTheEntry) {
  // List 2 holds entries 4 and 2 twice and out of order; list 3 tells the index apart.
  NETWORK_BERNOULLI net;
  net.long_structure_lists.allocate(3);
  for (DYNAMIC_LIST_OF_INTEGER_8& l : net.long_structure_lists) l.init_list_of_integer_8(2);
  const std::vector<std::pair<int64_t, int64_t>> lists{{4, 10}, {2, 20}, {7, 30},
                                                       {2, 40}, {4, 50}, {1, 60}};
  for (const auto& [entry, position] : lists) {
    net.structure_key_lists()(2).add_to_list_of_integer_8(entry);
    net.structure_key_lists()(3).add_to_list_of_integer_8(position);
  }
  // Entries asked in and out of list order, and again: each takes its first index's value.
  const std::vector<std::pair<int32_t, double>> asked{{2, 20.0}, {4, 10.0}, {1, 60.0}, {7, 30.0},
                                                      {2, 20.0}, {4, 10.0}, {7, 30.0}};
  Array1<double> v(7);
  v.fill(0.0);
  int32_t s = 0;
  for (const auto& [entry, value] : asked) {
    net.entry_counter = entry;
    const int32_t before = s;
    EXPECT_EQ(store_value_at_position(net, v, -1.0, 0, s), before + 1);
    EXPECT_EQ(v(entry), value) << "entry " << entry;
  }
  EXPECT_EQ(s, 7);
  // Entries 3, 5 and 6 are not in the map and were never written.
  EXPECT_EQ(v(3), 0.0);
  EXPECT_EQ(v(5), 0.0);
  EXPECT_EQ(v(6), 0.0);
}

TEST(SparseStructureLists, PositionsAreTheRanksOfTheDistinctPairs) {
  // Many repeats over a small pattern: each produced entry's position is the rank of its
  // pair among the distinct pairs (counted here with an ordered map).
  std::mt19937 random(142);
  std::uniform_int_distribution<int32_t> small(1, 6);
  std::vector<std::pair<int32_t, int32_t>> jacobian;
  std::vector<std::pair<int64_t, int64_t>> hessian;
  for (int k = 0; k < 400; ++k) {
    jacobian.emplace_back(small(random), small(random));
    hessian.emplace_back(small(random) * 1000000000LL, small(random));
  }
  PatternLists l(jacobian, hessian);
  NETWORK_BERNOULLI net;
  sort_sparse_structure(net, l.rows, l.columns, l.first_keys, l.second_keys);
  const auto check = [](const auto& produced, const auto& sorted_first, const auto& sorted_second,
                        const Array1<int32_t>& slot) {
    using Pair = typename std::decay_t<decltype(produced)>::value_type;
    std::map<Pair, int32_t> rank;
    for (const Pair& p : produced) rank[p] = 0;
    int32_t r = 0;
    for (auto& [pair, value] : rank) value = ++r;
    ASSERT_EQ(slot.size(), static_cast<int64_t>(produced.size()));
    for (size_t k = 0; k < produced.size(); ++k) {
      EXPECT_EQ(slot(static_cast<int64_t>(k) + 1), rank[produced[k]]) << "entry " << k + 1;
    }
    Pair last{};
    for (size_t k = 0; k < produced.size(); ++k) {
      const Pair p{sorted_first(static_cast<int64_t>(k) + 1),
                   sorted_second(static_cast<int64_t>(k) + 1)};
      if (k > 0) {
        EXPECT_LE(last, p) << "sorted entry " << k + 1;
      }
      last = p;
    }
  };
  check(jacobian, l.rows.values, l.columns, net.entry_slot);
  check(hessian, l.first_keys.values, l.second_keys, net.hessian_entry_slot);
}

}  // namespace
}  // namespace nolt
