#include "core/dates/intervals.hpp"

#include <algorithm>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/containers/growth.hpp"
#include "core/sorting/sorting.hpp"

namespace nolt {

int64_t INTERVAL::count_interval_steps(int64_t step) const {
  if (step == 0) stop("ERROR : a step of 0 s in an interval");
  return (end.seconds_since_1970 - begin.seconds_since_1970) / step;
}

bool INTERVAL::interval_contains(int64_t t) const {
  return begin.seconds_since_1970 <= t && t <= end.seconds_since_1970;
}

void INTERVAL::set_interval(const DATE_TIME& first, const DATE_TIME& second) {
  begin = first;
  end = second;
}

void DYNAMIC_LIST_OF_INTERVALS::increase_list_of_intervals(int32_t n) {
  grow_list_storage(intervals, count, capacity, increment, n);
  is_sorted = false;
}

void DYNAMIC_LIST_OF_INTERVALS::add_interval(const INTERVAL& interval) {
  increase_list_of_intervals(1);
  intervals(count) = interval;
  is_sorted = false;
}

void DYNAMIC_LIST_OF_INTERVALS::remove_interval(int32_t p) {
  if (p < 1 || p > count) {
    stop("ERROR : position " + std::to_string(p) + " is outside the list of intervals");
  }
  for (int32_t i = p + 1; i <= count; ++i) intervals(i - 1) = intervals(i);
  count -= 1;
  is_sorted = false;
}

void DYNAMIC_LIST_OF_INTERVALS::find_interval(const INTERVAL&) {
  stop("ERROR: this procedure is not implemented yet!");
}

void DYNAMIC_LIST_OF_INTERVALS::update_interval(const INTERVAL& interval, int32_t p,
                                                int32_t operation) {
  if (p < 1) stop("ERROR : position " + std::to_string(p) + " is outside the list of intervals");
  if (p > count) increase_list_of_intervals(p - count);
  if (operation == 13) {
    intervals(p) = interval;
    is_sorted = false;
  } else if (operation == 2) {
    stop("ERROR: the operator sum is not implemented yet!");
  } else {
    stop("ERROR: math operation not valid!");
  }
}

void DYNAMIC_LIST_OF_INTERVALS::init_list_of_intervals(int32_t increment_value) {
  increment = increment_value;
  count = 0;
  is_sorted = false;
  init_list_storage(intervals, capacity);
}

void DYNAMIC_LIST_OF_INTERVALS::sort_list_of_intervals() {
  if (is_sorted) return;
  const int32_t n = count;
  std::vector<INTERVAL> saved(static_cast<size_t>(n));
  std::vector<int64_t> keys(static_cast<size_t>(n));
  std::vector<int32_t> positions(static_cast<size_t>(n));
  for (int32_t i = 1; i <= n; ++i) {
    saved[i - 1] = intervals(i);
    keys[i - 1] = intervals(i).begin.seconds_since_1970;
    positions[i - 1] = i;
  }
  quicksort_longs_with_integers(1, n, keys.data(), positions.data(), n, n);
  const int32_t kept_increment = increment;
  reset_list_of_intervals();
  init_list_of_intervals();
  increment = kept_increment;
  for (int32_t k = 0; k < n; ++k) add_interval(saved[positions[k] - 1]);
  is_sorted = true;
}

void DYNAMIC_LIST_OF_INTERVALS::reset_list_of_intervals() {
  intervals.deallocate();
  count = 0;
  capacity = 0;
  is_sorted = false;
}

void DYNAMIC_LIST_OF_INTERVALS::copy_list_of_intervals(const DYNAMIC_LIST_OF_INTERVALS& source) {
  if (&source == this) return;
  count = source.count;
  increment = source.increment;
  capacity = source.capacity;
  is_sorted = source.is_sorted;
  Array1<INTERVAL> fresh(std::max<int32_t>(capacity, 1));
  const int64_t available = source.intervals.is_allocated() ? source.intervals.size() : 0;
  for (int32_t i = 1; i <= capacity && i <= available; ++i) fresh(i) = source.intervals(i);
  intervals = std::move(fresh);
}

void DYNAMIC_LIST_OF_INTERVALS::free_list_of_intervals_storage() { reset_list_of_intervals(); }

}  // namespace nolt
