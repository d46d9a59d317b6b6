#pragma once
// Series of the tests: written as series text files and read back, so that every test starts
// from what the reader makes of a file.

#include <cstdint>
#include <string>
#include <vector>

#include "core/dates/date_time.hpp"
#include "hydrology/series/histograph.hpp"
#include "test_support.hpp"

namespace nolt::test {

inline int64_t seconds_of(int day, int month, int year, int hour = 0) {
  DATE_TIME d;
  d.day = static_cast<int8_t>(day);
  d.month = static_cast<int8_t>(month);
  d.year = static_cast<int16_t>(year);
  d.hour = static_cast<int8_t>(hour);
  d.compute_seconds_of_date();
  return d.seconds_since_1970;
}

// A series text file of `n` records from a time at a step, each record's values given by
// `value(i, column)`; six date columns.
template <class F>
std::string series_text(const std::string& name, int64_t start, int64_t step, int n, int columns,
                        F value) {
  std::string out = "'" + name + "'\n" + std::to_string(columns) + "\n" + std::to_string(columns + 6) +
                    "\n" + std::to_string(n) + "\n";
  for (int i = 1; i <= n; ++i) {
    DATE_TIME d;
    d.seconds_since_1970 = start + step * (i - 1);
    d.compute_date_of_seconds();
    out += std::to_string(d.day) + " " + std::to_string(d.month) + " " + std::to_string(d.year) +
           " " + std::to_string(d.hour) + " " + std::to_string(d.minute) + " " +
           std::to_string(d.second);
    for (int c = 1; c <= columns; ++c) {
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, " %.17g", static_cast<double>(value(i, c)));
      out += buffer;
    }
    out += "\n";
  }
  return out;
}

// The series read from such a file named `file` in the test's folder.
template <class S, class F>
void read_series(S& series, const std::string& file, int64_t start, int64_t step, int n,
                 int columns, F value) {
  write_file(temp_dir() / file, series_text("station", start, step, n, columns, value));
  series.read_histograph_file(temp_dir().string() + "/", file);
}

}  // namespace nolt::test
