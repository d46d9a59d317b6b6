#pragma once
// The result files of the hydrological modules: one per-step series as a text file (".txt":
// the record count and the integer 6, then one tab-separated dated line per step) and its
// unformatted twin (".dat": the same count and 6 as 32-bit integers, then 15-byte records of
// day, month, year (16 bits), hour, minute and second, and the value as a double).

#include <cstdint>
#include <string>
#include <string_view>

#include <vector>

#include "core/containers/array.hpp"
#include "core/dates/date_time.hpp"

namespace nolt {

// The name of one file of a pair: the base path with trailing blanks removed, followed by
// the suffix, kept to 255 characters, blanks removed again, then the extension.
std::string series_file_name(std::string_view base_path, std::string_view suffix,
                             std::string_view extension);

// The contents of the two files of a series, record i dated start + (i - 1) step seconds: the
// text lines (value fixed-point with `decimals` decimals in 25 characters) and the 15-byte
// records, each after the count-and-6 header when `header` holds.
std::string dated_series_text(int64_t start, int64_t step, const Array1<double>& series,
                              int32_t decimals, bool header);
std::string dated_series_stream(int64_t start, int64_t step, const Array1<double>& series,
                                bool header);

// The records of a stream of dated_series_stream with its header: the count it gives, and the
// dates (their seconds computed) and values of that many records. False when the bytes are
// shorter than the header or than the records it counts; a negative count reads as 0.
struct DATED_SERIES {
  int32_t record_count = 0;
  std::vector<DATE_TIME> dates;
  std::vector<double> values;
};
bool read_dated_series_stream(std::string_view bytes, DATED_SERIES& series);

// Writes base_path + suffix + ".txt" and ".dat" from the series, record i dated
// start + (i - 1) trunc(dt_hours 3600) seconds, a step of whole seconds kept in hours being
// taken as those seconds. Each file is written whole.
void write_series_file_pair(std::string_view base_path, std::string_view suffix, int64_t start,
                            double dt_hours, const Array1<double>& series);

}  // namespace nolt
