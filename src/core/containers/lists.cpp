#include "core/containers/lists.hpp"

#include <algorithm>

#include "core/containers/growth.hpp"
#include "core/console/stop.hpp"
#include "core/sorting/sorting.hpp"
#include "core/text/text.hpp"

namespace nolt {

void stop_list_growth(int32_t count, int32_t n) {
  stop("A list of " + integer_to_text(count) + " elements cannot grow by " + integer_to_text(n) +
       ": its count would leave the 32-bit integers (-2147483648 to 2147483647)");
}

namespace {

template <class T>
void remove_at(Array1<T>& values, int32_t& count, int32_t p) {
  if (p < 1 || p > count) return;  // outside the content: nothing to remove
  if (p < count) std::copy(values.data() + p, values.data() + count, values.data() + p - 1);
  --count;
}

template <class T>
int32_t find_value(const Array1<T>& values, int32_t count, T value) {
  for (int32_t i = 1; i <= count; ++i) {
    if (values(i) == value) return i;
  }
  return 0;
}

template <class List>
void copy_integer_list(List& to, const List& from) {
  to.values.deallocate();
  to.values.allocate(std::max(from.capacity, 0));
  to.count = from.count;
  to.capacity = from.capacity;
  to.increment = from.increment;
  const int64_t n = std::min<int64_t>(from.capacity, from.values.size());
  if (n > 0) std::copy(from.values.data(), from.values.data() + n, to.values.data());
}

}  // namespace

// --- DYNAMIC_LIST_OF_INTEGER ---------------------------------------------------------------------

void DYNAMIC_LIST_OF_INTEGER::increase_list_of_integer(int32_t n) {
  grow_list_storage(values, count, capacity, increment, n);
}

void DYNAMIC_LIST_OF_INTEGER::add_to_list_of_integer(int32_t value) {
  increase_list_of_integer(1);
  values(count) = value;
}

void DYNAMIC_LIST_OF_INTEGER::remove_from_list_of_integer(int32_t position) {
  remove_at(values, count, position);
}

void DYNAMIC_LIST_OF_INTEGER::init_list_of_integer(int32_t increment_) {
  increment = increment_;
  count = 0;
  init_list_storage(values, capacity);
}

int32_t DYNAMIC_LIST_OF_INTEGER::find_in_list_of_integer(int32_t value) const {
  return find_value(values, count, value);
}

void DYNAMIC_LIST_OF_INTEGER::copy_list_of_integer(const DYNAMIC_LIST_OF_INTEGER& source) {
  if (&source == this) return;
  copy_integer_list(*this, source);
}

void DYNAMIC_LIST_OF_INTEGER::reset_list_of_integer() {
  values.deallocate();
  count = 0;
  capacity = 0;
}

// --- DYNAMIC_LIST_OF_INTEGER_8 -------------------------------------------------------------------

void DYNAMIC_LIST_OF_INTEGER_8::increase_list_of_integer_8(int32_t n) {
  grow_list_storage(values, count, capacity, increment, n);
}

void DYNAMIC_LIST_OF_INTEGER_8::add_to_list_of_integer_8(int64_t value) {
  increase_list_of_integer_8(1);
  values(count) = value;
}

void DYNAMIC_LIST_OF_INTEGER_8::remove_from_list_of_integer_8(int32_t position) {
  remove_at(values, count, position);
}

void DYNAMIC_LIST_OF_INTEGER_8::init_list_of_integer_8(int32_t increment_) {
  increment = increment_;
  count = 0;
  init_list_storage(values, capacity);
}

int32_t DYNAMIC_LIST_OF_INTEGER_8::find_in_list_of_integer_8(int64_t value) const {
  return find_value(values, count, value);
}

void DYNAMIC_LIST_OF_INTEGER_8::copy_list_of_integer_8(const DYNAMIC_LIST_OF_INTEGER_8& source) {
  if (&source == this) return;
  copy_integer_list(*this, source);
}

void DYNAMIC_LIST_OF_INTEGER_8::reset_list_of_integer_8() {
  values.deallocate();
  count = 0;
  capacity = 0;
}

// --- DYNAMIC_LIST_OF_DOUBLE ----------------------------------------------------------------------

void DYNAMIC_LIST_OF_DOUBLE::increase_list_of_double(int32_t n) {
  grow_list_storage(values, count, capacity, increment, n);
}

void DYNAMIC_LIST_OF_DOUBLE::add_to_list_of_double(double value) {
  increase_list_of_double(1);
  values(count) = value;
}

void DYNAMIC_LIST_OF_DOUBLE::remove_from_list_of_double(int32_t position) {
  remove_at(values, count, position);
}

double DYNAMIC_LIST_OF_DOUBLE::reduce_list_of_double(int32_t operation) const {
  if (operation != 2) return 0.0;
  double sum = 0.0;
  for (int32_t i = 1; i <= count; ++i) sum += values(i);
  return sum;
}

void DYNAMIC_LIST_OF_DOUBLE::update_value_in_list_of_double(double value, int32_t position,
                                                            int32_t operation) {
  if (count < position) increase_list_of_double(position - count);
  if (position < 1) return;  // no such position
  double& v = values(position);
  switch (operation) {
    case 2:
      v += value;
      break;
    case 13:
      v = value;
      break;
    case 14:
      v *= value;
      break;
    case 15:
      v /= value;
      break;
    default:
      break;
  }
}

void DYNAMIC_LIST_OF_DOUBLE::init_list_of_double(int32_t increment_) {
  increment = increment_;
  count = 0;
  init_list_storage(values, capacity);
  values.fill(0.0);
  name.assign(1, 'X');  // assign(count, char): gcc 12 warns falsely on = "X"
}

void DYNAMIC_LIST_OF_DOUBLE::reset_list_of_double() {
  values.deallocate();
  count = 0;
  capacity = 0;
}

// --- SORTED_LIST_OF_DOUBLE -----------------------------------------------------------------------

void SORTED_LIST_OF_DOUBLE::add_to_sorted_list_of_double(double value) {
  for (int32_t i = 1; i <= count; ++i) {
    if (values(i) == value) return;  // exact equality: no tolerance
  }
  DYNAMIC_LIST_OF_DOUBLE::increase_list_of_double(1);
  values(count) = value;
  quicksort_doubles(1, count, values.data(), count);
}

// --- GARBAGE_INTEGER -----------------------------------------------------------------------------

int32_t GARBAGE_INTEGER::next_garbage_integer() {
  if (cursor < 1 || cursor > count) return 0;
  const int32_t v = values(cursor);
  cursor = std::min(cursor + 1, count);
  return v;
}

// The counts go with the storage: a list released while still reachable must not claim
// positions it no longer holds, or the next add would write past the storage.
template <class List>
void free_list_storage(List& list) {
  list.values.deallocate();
  list.count = 0;
  list.capacity = 0;
}

void free_list_of_integer_storage(DYNAMIC_LIST_OF_INTEGER& list) { free_list_storage(list); }
void free_list_of_integer_8_storage(DYNAMIC_LIST_OF_INTEGER_8& list) { free_list_storage(list); }
void free_list_of_double_storage(DYNAMIC_LIST_OF_DOUBLE& list) { free_list_storage(list); }

}  // namespace nolt
