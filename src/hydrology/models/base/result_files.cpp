#include "hydrology/models/base/result_files.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/dates/date_time.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"

namespace nolt {

std::string series_file_name(std::string_view base_path, std::string_view suffix,
                             std::string_view extension) {
  std::string name = std::string(trim_trailing_blanks(base_path)) + std::string(suffix);
  if (name.size() > 255) name.resize(255);
  return std::string(trim_trailing_blanks(name)) + std::string(extension);
}

namespace {

DATE_TIME record_date(int64_t start, int64_t step, int32_t i) {
  DATE_TIME date;
  date.seconds_since_1970 = start + static_cast<int64_t>(i - 1) * step;
  date.compute_date_of_seconds();
  return date;
}

}  // namespace

std::string dated_series_text(int64_t start, int64_t step, const Array1<double>& series,
                              int32_t decimals, bool header) {
  const auto n = static_cast<int32_t>(series.size());
  std::string text = header ? format_integer(n, 12) + "\n" + format_integer(6, 12) + "\n" : "";
  for (int32_t i = 1; i <= n; ++i) {
    const DATE_TIME date = record_date(start, step, i);
    text += std::to_string(date.day) + '\t' + std::to_string(date.month) + '\t' +
            format_integer(date.year, 4) + '\t' + std::to_string(date.hour) + '\t' +
            std::to_string(date.minute) + '\t' + std::to_string(date.second) + '\t' +
            format_fixed(series(series.lbound() + i - 1), 25, decimals) + '\n';
  }
  return text;
}

std::string dated_series_stream(int64_t start, int64_t step, const Array1<double>& series,
                                bool header) {
  const auto n = static_cast<int32_t>(series.size());
  std::string bytes;
  bytes.reserve(8 + 15 * static_cast<size_t>(n));
  if (header) {
    const int32_t head[2] = {n, 6};
    bytes.append(reinterpret_cast<const char*>(head), sizeof head);  // little-endian platform
  }
  for (int32_t i = 1; i <= n; ++i) {
    const DATE_TIME date = record_date(start, step, i);
    const double value = series(series.lbound() + i - 1);
    char record[15];
    record[0] = static_cast<char>(date.day);
    record[1] = static_cast<char>(date.month);
    const auto year = static_cast<int16_t>(date.year);
    std::memcpy(record + 2, &year, 2);
    record[4] = static_cast<char>(date.hour);
    record[5] = static_cast<char>(date.minute);
    record[6] = static_cast<char>(date.second);
    std::memcpy(record + 7, &value, 8);
    bytes.append(record, sizeof record);
  }
  return bytes;
}

bool read_dated_series_stream(std::string_view bytes, DATED_SERIES& series) {
  series = DATED_SERIES{};
  if (bytes.size() < 8) return false;
  int32_t count = 0;
  std::memcpy(&count, bytes.data(), 4);
  series.record_count = std::max(count, 0);
  if ((bytes.size() - 8) / 15 < static_cast<size_t>(series.record_count)) return false;
  series.dates.resize(static_cast<size_t>(series.record_count));
  series.values.resize(static_cast<size_t>(series.record_count));
  for (size_t k = 0; k < series.dates.size(); ++k) {
    const char* record = bytes.data() + 8 + 15 * k;
    DATE_TIME& date = series.dates[k];
    date.day = static_cast<int8_t>(record[0]);
    date.month = static_cast<int8_t>(record[1]);
    std::memcpy(&date.year, record + 2, 2);
    date.hour = static_cast<int8_t>(record[4]);
    date.minute = static_cast<int8_t>(record[5]);
    date.second = static_cast<int8_t>(record[6]);
    date.compute_seconds_of_date();
    std::memcpy(&series.values[k], record + 7, 8);
  }
  return true;
}

void write_series_file_pair(std::string_view base_path, std::string_view suffix, int64_t start,
                            double dt_hours, const Array1<double>& series) {
  // The modules keep their step in hours: a step of whole seconds taken back to seconds may
  // miss itself by a rounding (115 s as 115/3600 h gives 114.99999999999999 s), and its
  // truncation would date every record one second earlier than the last. A value that close
  // to a whole number of seconds is it; a step with a real fraction of a second is truncated.
  const double seconds = dt_hours * 3600.0;
  const double whole = std::round(seconds);
  const auto step = static_cast<int64_t>(
      std::fabs(seconds - whole) <= 1.0e-9 * std::max(1.0, std::fabs(whole)) ? whole
                                                                             : std::trunc(seconds));
  const std::string text = dated_series_text(start, step, series, 5, true);
  const std::string bytes = dated_series_stream(start, step, series, true);
  for (const auto& [extension, contents] :
       {std::pair<std::string_view, const std::string&>{".txt", text}, {".dat", bytes}}) {
    const std::string name = series_file_name(base_path, suffix, extension);
    if (!write_whole_file(name, contents)) stop("Error writing file: " + name);
  }
}

}  // namespace nolt
