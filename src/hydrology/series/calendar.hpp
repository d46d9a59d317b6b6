#pragma once
// Calendar helpers of the series aggregation.

#include <cstdint>

#include "core/dates/date_time.hpp"

namespace nolt {

// The calendar fields of a time in seconds since 1970.
DATE_TIME date_of_seconds(int64_t seconds);
// Days of a month, February by the leap-year rule of its year.
int32_t days_in_month(int32_t month, int32_t year);

}  // namespace nolt
