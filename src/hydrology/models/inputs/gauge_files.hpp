#pragma once
// The rain-gauge files of a data provider: the balance file of the gauges' series and the
// gauges' coordinates.

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/containers/array.hpp"

namespace nolt {

// The balance file: R records of n gauges; a value above -999999 is present. While reading,
// the records whose time equals the start and the end become `first` and `last` (the last
// match wins; 0 when none does).
struct GAUGE_BALANCE {
  std::vector<int32_t> codes;  // gauge j is codes[j - 1]
  std::vector<int64_t> times;  // seconds since 1970, minus the shift
  Array2<double> values;       // record x gauge, mm/h
  std::vector<int64_t> lines;  // the line each record starts on
  int32_t first = 0;
  int32_t last = 0;
};

// A gauge's value of this or below is missing.
inline constexpr double missing_gauge_value = -999999.0;

// Up to 63 gauges fit the 64-bit scenario id.
inline constexpr int32_t max_gauges = 63;

// Reads the balance file: line 1 the record count, line 2 the gauge count, then the codes,
// then per record a date token (day in characters 1-2, month 4-5, year 7-8; 30 and below are
// 20yy, 31 and above 19yy), the hour and, with an atmospheric step below 3600 s, the minute and
// the second, then the values; a blank (null) value is missing. `shift` is subtracted from
// every record time. More than 63 gauges, or a malformed file, stops with the file's name.
GAUGE_BALANCE read_gauge_balance_file(std::string_view path, int32_t atmospheric_step,
                                      int64_t start, int64_t end, int64_t shift = 0);

// The coordinates of the codes from the coordinate file (M, then M records code, x, y; a later
// record of a code wins). A code without a record stops with the file's name and the code.
std::vector<std::array<double, 2>> read_gauge_coordinates(std::string_view path,
                                                          const std::vector<int32_t>& codes);

// Stops, naming the file, unless records `first` to `last` are the run's steps: both found,
// the end not before the start, and each record one atmospheric step after the one before;
// and unless each of their present values is rain a model can take: a finite number, 0 or
// above (a missing value is -999999 or below; -99999, the mark of the stations' series, is
// none).
void require_gauge_window(const GAUGE_BALANCE& b, std::string_view path, int32_t atmospheric_step);

// The scenario id of one record: bit j set when gauge j has a present value.
int64_t gauge_scenario_id(const GAUGE_BALANCE& balance, int32_t record);

}  // namespace nolt
