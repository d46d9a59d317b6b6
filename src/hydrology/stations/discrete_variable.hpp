#pragma once
// A regular series of doubles on a step in whole seconds, -99999 marking a missing value: what
// the sub-basins make of a station series on the model's time step and ask by date.

#include <cstdint>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/dates/date_time.hpp"
#include "core/dates/intervals.hpp"
#include "core/vertex/vertex.hpp"

namespace nolt {

class HOURLY_VALUES;

inline constexpr double discrete_missing_value = -99999.0;

class DISCRETE_VARIABLE {
 public:
  int32_t count = 0;
  int32_t missing_count = 0;
  Array1<double> values;
  DATE_TIME start;  // of value 1
  DATE_TIME end;    // just after the last value
  int32_t time_step = 0;
  VERTEX position;

  // The count, then that many values, in free format; a missing or short file stops.
  void read_discrete_variable(std::string_view file_name);
  // The count, then one value a line, from the begin to the end date (start and end without
  // dates), kept within 1..count.
  void write_discrete_variable(std::string_view file_name, const INTERVAL* dates = nullptr) const;
  // The variable on the step time_step / factor, linearly between its values.
  DISCRETE_VARIABLE initialise_discrete_variable(int32_t factor) const;
  // -99999 outside 1..count.
  double value_at_date_discrete_variable(DATE_TIME& date) const;
  bool is_missing_at_date_discrete_variable(DATE_TIME& date) const;
  void deallocate_discrete_variable_values();

 private:
  // The position of a date, 0 when the variable has no step.
  int64_t index_of_date(DATE_TIME& date) const;
};

// The series on a step of target_step seconds (at most the series' own).
DISCRETE_VARIABLE resample_station_series_to_discrete_variable(const HOURLY_VALUES& series,
                                                               int32_t target_step);
// Fills the runs of at most max_gap missing steps between two known steps.
void fill_station_series_gaps(HOURLY_VALUES& series, int32_t max_gap);

}  // namespace nolt
