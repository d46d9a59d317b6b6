#pragma once
// Periods between two dates and a growable list of them that sorts by begin time.

#include <cstdint>

#include "core/containers/array.hpp"
#include "core/dates/date_time.hpp"

namespace nolt {

class INTERVAL {
 public:
  DATE_TIME begin;
  DATE_TIME end;

  // (end - begin) / step in whole steps, fraction dropped (no 1 added). A step of 0 stops
  // the process.
  int64_t count_interval_steps(int64_t step) const;
  // begin <= t <= end, in seconds since 1970.
  bool interval_contains(int64_t t) const;
  void set_interval(const DATE_TIME& first, const DATE_TIME& second);
};

class DYNAMIC_LIST_OF_INTERVALS {
 public:
  Array1<INTERVAL> intervals;  // positions 1 to count in use
  int32_t increment = 1000;
  int32_t count = 0;
  int32_t capacity = 0;
  bool is_sorted = false;

  // count += n; when count exceeds capacity, capacity grows by max(n, increment) and the
  // entries in use are copied into new storage.
  void increase_list_of_intervals(int32_t n);
  void add_interval(const INTERVAL& interval);
  // Removes position p (1 to count), closing the gap.
  void remove_interval(int32_t p);
  // Not provided by the system: stops the process.
  [[noreturn]] void find_interval(const INTERVAL& interval);
  // Operation 13 replaces position p, growing the list to p first; any other code stops.
  void update_interval(const INTERVAL& interval, int32_t p, int32_t operation);
  void init_list_of_intervals(int32_t increment_value = 1000);
  // Ascending begin time, by the 64-bit quicksort carrying positions along.
  void sort_list_of_intervals();
  void reset_list_of_intervals();
  // Deep copy of the source, its entries up to its capacity included.
  void copy_list_of_intervals(const DYNAMIC_LIST_OF_INTERVALS& source);
  void free_list_of_intervals_storage();
};

}  // namespace nolt
