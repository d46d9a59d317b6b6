#pragma once
// Calendar helpers of the series aggregation.

#include <cstdint>

#include "core/dates/date_time.hpp"

namespace nolt {

// The calendar fields of a time in seconds since 1970.
DATE_TIME date_of_seconds(int64_t seconds);
// Days of a month, February by the leap-year rule of its year.
int32_t days_in_month(int32_t month, int32_t year);
// Whole days from the first date to the second.
int64_t days_between(int32_t day1, int32_t month1, int32_t year1, int32_t day2, int32_t month2,
                     int32_t year2);

}  // namespace nolt
