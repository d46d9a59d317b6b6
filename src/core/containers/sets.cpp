#include "core/containers/sets.hpp"

#include <algorithm>

#include "core/containers/growth.hpp"
#include "core/sorting/sorting.hpp"

namespace nolt {

namespace {

// Deep copy of a set: member storage of the source's capacity, the members in use copied by
// `copy_member`.
template <class Set, class CopyMember>
void copy_set(Set& to, const Set& from, CopyMember copy_member) {
  if (&from == &to) return;
  to.members.deallocate();
  to.capacity = from.capacity;
  to.increment = from.increment;
  to.members.allocate(std::max(to.capacity, 0));
  for (int32_t i = 1; i <= from.count; ++i) copy_member(to.members(i), from.members(i));
  to.count = from.count;
}

template <class Set, class Reset>
void free_set(Set& set, Reset reset) {
  for (auto& member : set.members) reset(member);
  set.members.deallocate();
  set.count = 0;
  set.capacity = 0;
}

}  // namespace

void free_array_of_integer_lists(DYNAMIC_SET_OF_INTEGERS& set) {
  free_set(set, [](DYNAMIC_LIST_OF_INTEGER& m) { m.reset_list_of_integer(); });
}

void free_array_of_integer_8_lists(DYNAMIC_SET_OF_INTEGERS_8& set) {
  free_set(set, [](DYNAMIC_LIST_OF_INTEGER_8& m) { m.reset_list_of_integer_8(); });
}

void free_array_of_double_lists(DYNAMIC_SET_OF_DOUBLE& set) {
  free_set(set, [](DYNAMIC_LIST_OF_DOUBLE& m) { m.reset_list_of_double(); });
}

// --- DYNAMIC_SET_OF_INTEGERS ---------------------------------------------------------------------

void DYNAMIC_SET_OF_INTEGERS::init_set_of_integers(int32_t increment_) {
  init_set_of_lists(*this, increment_);
}

void DYNAMIC_SET_OF_INTEGERS::increase_set_of_integers(int32_t n) {
  grow_list_storage(members, count, capacity, increment, n);
}

void DYNAMIC_SET_OF_INTEGERS::add_list_to_set_of_integers(int32_t member_increment) {
  increase_set_of_integers(1);
  members(count).init_list_of_integer(member_increment);
}

void DYNAMIC_SET_OF_INTEGERS::copy_set_of_integers(const DYNAMIC_SET_OF_INTEGERS& source) {
  copy_set(*this, source, [](DYNAMIC_LIST_OF_INTEGER& to, const DYNAMIC_LIST_OF_INTEGER& from) {
    to.copy_list_of_integer(from);
    to.name = from.name;
    to.row_length = from.row_length;
    to.label = from.label;
  });
}

int32_t DYNAMIC_SET_OF_INTEGERS::max_list_size_in_set_of_integers() const {
  int32_t largest = -1;
  for (int32_t i = 1; i <= count; ++i) largest = std::max(largest, members(i).count);
  return largest;
}

Array1<int32_t> DYNAMIC_SET_OF_INTEGERS::order_set_members_by_size() const {
  Array1<int32_t> result(std::max(count, 0));
  Array1<int32_t> sizes(std::max(count, 0));
  for (int32_t i = 1; i <= count; ++i) {
    sizes(i) = members(i).count;
    result(i) = i;
  }
  quicksort_integers_with_integers(1, count, sizes.data(), result.data(), count, count);
  return result;
}

// --- DYNAMIC_SET_OF_INTEGERS_8 -------------------------------------------------------------------

void DYNAMIC_SET_OF_INTEGERS_8::init_set_of_integers_8(int32_t increment_) {
  init_set_of_lists(*this, increment_);
}

void DYNAMIC_SET_OF_INTEGERS_8::increase_set_of_integers_8(int32_t n) {
  grow_list_storage(members, count, capacity, increment, n);
}

void DYNAMIC_SET_OF_INTEGERS_8::add_list_to_set_of_integers_8(int32_t member_increment) {
  increase_set_of_integers_8(1);
  members(count).init_list_of_integer_8(member_increment);
}

void DYNAMIC_SET_OF_INTEGERS_8::copy_set_of_integers_8(const DYNAMIC_SET_OF_INTEGERS_8& source) {
  copy_set(*this, source, [](DYNAMIC_LIST_OF_INTEGER_8& to, const DYNAMIC_LIST_OF_INTEGER_8& from) {
    to.copy_list_of_integer_8(from);
  });
}

// --- DYNAMIC_SET_OF_DOUBLE -----------------------------------------------------------------------

void DYNAMIC_SET_OF_DOUBLE::init_set_of_double(int32_t increment_) {
  init_set_of_lists(*this, increment_);
}

void DYNAMIC_SET_OF_DOUBLE::increase_set_of_double(int32_t n) {
  grow_list_storage(members, count, capacity, increment, n);
}

void DYNAMIC_SET_OF_DOUBLE::add_list_to_set_of_double(int32_t member_increment) {
  increase_set_of_double(1);
  members(count).init_list_of_double(member_increment);
}

void DYNAMIC_SET_OF_DOUBLE::copy_set_of_double(const DYNAMIC_SET_OF_DOUBLE& source) {
  // Double members are copied whole: name, storage of the same length, all numbers.
  copy_set(*this, source,
           [](DYNAMIC_LIST_OF_DOUBLE& to, const DYNAMIC_LIST_OF_DOUBLE& from) { to = from; });
}

// --- DEPENDENCY_ARRAY ----------------------------------------------------------------------------

void DEPENDENCY_ARRAY::init_dependency_array(int32_t n) {
  if (n < 1) return;
  codes.deallocate();
  codes.allocate(n, n);  // zero
  size = n;
}

void DEPENDENCY_ARRAY::set_dependency(int32_t i, int32_t j, int8_t code) {
  if (i < 1 || i > size || j < 1 || j > size) return;
  codes(i, j) = code;
}

void DEPENDENCY_ARRAY::get_dependencies_of(int32_t i, Array1<int32_t>& columns,
                                           Array1<int8_t>& codes_out) const {
  const bool row_exists = i >= 1 && i <= size;
  int32_t k = 0;
  if (row_exists) {
    for (int32_t j = 1; j <= size; ++j) k += codes(i, j) != 0 ? 1 : 0;
  }
  if (!columns.is_allocated() || columns.size() != k) columns.allocate(k);
  if (!codes_out.is_allocated() || codes_out.size() != k) codes_out.allocate(k);
  if (!row_exists) return;
  int32_t next = 0;
  for (int32_t j = 1; j <= size; ++j) {
    if (codes(i, j) != 0) {
      ++next;
      columns(next) = j;
      codes_out(next) = codes(i, j);
    }
  }
}

// --- group_positions_by_value --------------------------------------------------------------------

void group_positions_by_value(POSITIONS_BY_VALUE& record, const int32_t* a, int32_t m,
                              int32_t stride) {
  auto at = [a, stride](int32_t i) { return a[static_cast<int64_t>(i - 1) * stride]; };
  int32_t max_value = 0;
  for (int32_t i = 1; i <= m; ++i) max_value = i == 1 ? at(i) : std::max(max_value, at(i));
  record.max_value = max_value;
  const int32_t groups = std::max(max_value, 0);
  Array1<int32_t> counts(groups);
  for (int32_t i = 1; i <= m; ++i) {
    const int32_t v = at(i);
    if (v >= 1) ++counts(v);
  }
  record.first.allocate(groups + 1);
  record.first(1) = 1;
  for (int32_t v = 1; v <= groups; ++v) record.first(v + 1) = record.first(v) + counts(v);
  record.positions.allocate(record.first(groups + 1) - 1);
  counts.fill(0);
  for (int32_t i = 1; i <= m; ++i) {
    const int32_t v = at(i);
    if (v < 1) continue;
    record.positions(record.first(v) + counts(v)) = i;
    ++counts(v);
  }
}

}  // namespace nolt
