#include "hydrology/models/base/result_files.hpp"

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

void write_series_file_pair(std::string_view base_path, std::string_view suffix, int64_t start,
                            double dt_hours, const Array1<double>& series) {
  const auto n = static_cast<int32_t>(series.size());
  const auto step = static_cast<int64_t>(std::trunc(dt_hours * 3600.0));
  std::string text = format_integer(n, 12) + "\n" + format_integer(6, 12) + "\n";
  std::string bytes;
  bytes.reserve(8 + 15 * static_cast<size_t>(n));
  const int32_t head[2] = {n, 6};
  bytes.append(reinterpret_cast<const char*>(head), sizeof head);  // little-endian platform
  DATE_TIME date;
  for (int32_t i = 1; i <= n; ++i) {
    date.seconds_since_1970 = start + static_cast<int64_t>(i - 1) * step;
    date.compute_date_of_seconds();
    const double value = series(series.lbound() + i - 1);
    text += std::to_string(date.day) + '\t' + std::to_string(date.month) + '\t' +
            format_integer(date.year, 4) + '\t' + std::to_string(date.hour) + '\t' +
            std::to_string(date.minute) + '\t' + std::to_string(date.second) + '\t' +
            format_fixed(value, 25, 5) + '\n';
    char record[15];
    record[0] = static_cast<char>(date.day);
    record[1] = static_cast<char>(date.month);
    std::memcpy(record + 2, &date.year, 2);
    record[4] = static_cast<char>(date.hour);
    record[5] = static_cast<char>(date.minute);
    record[6] = static_cast<char>(date.second);
    std::memcpy(record + 7, &value, 8);
    bytes.append(record, sizeof record);
  }
  for (const auto& [extension, contents] :
       {std::pair<std::string_view, const std::string&>{".txt", text}, {".dat", bytes}}) {
    const std::string name = series_file_name(base_path, suffix, extension);
    if (!write_whole_file(name, contents)) stop("Error writing file: " + name);
  }
}

}  // namespace nolt
