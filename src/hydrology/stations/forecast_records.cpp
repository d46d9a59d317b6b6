#include "hydrology/stations/forecast_records.hpp"

#include <bit>
#include <cstring>

#include "core/console/stop.hpp"
#include "core/files/open_file.hpp"
#include "core/text/text.hpp"
#include "hydrology/stations/station_series.hpp"

namespace nolt {

static_assert(std::endian::native == std::endian::little,
              "the forecast file is little-endian and is copied byte for byte");

namespace {

void encode(const FORECAST_RECORD& r, char* b) {
  std::memcpy(b, &r.forecast_time, 8);
  std::memcpy(b + 8, &r.forecast_value, 4);
  std::memcpy(b + 12, &r.forecast_kind, 4);
  std::memcpy(b + 16, &r.second_time, 8);
}

FORECAST_RECORD decode(const char* b) {
  FORECAST_RECORD r;
  std::memcpy(&r.forecast_time, b, 8);
  std::memcpy(&r.forecast_value, b + 8, 4);
  std::memcpy(&r.forecast_kind, b + 12, 4);
  std::memcpy(&r.second_time, b + 16, 8);
  return r;
}

}  // namespace

void write_forecast_record(std::FILE* file, const FORECAST_RECORD& record) {
  char b[forecast_record_bytes];
  encode(record, b);
  if (std::fwrite(b, 1, sizeof b, file) != sizeof b) stop("Error writing the forecast file");
}

void read_forecast_records_file(FORECAST_RECORDS& set, std::string_view folder,
                                std::string_view file_name) {
  set.folder = std::string(folder);
  set.file_name = std::string(file_name);
  const std::string path =
      std::string(trim_blanks(folder)) + std::string(trim_blanks(file_name));
  std::string bytes;
  if (!read_station_file_bytes(path, bytes)) stop("Missing file : " + path);
  set.record_count = static_cast<int32_t>(static_cast<int64_t>(bytes.size()) / forecast_record_bytes);
  if (!set.records.is_allocated() || set.records.size() != set.record_count) {
    set.records.deallocate();
    set.records.allocate(set.record_count);
  }
  for (int32_t i = 1; i <= set.record_count; ++i) {
    set.records(i) = decode(bytes.data() + (i - 1) * forecast_record_bytes);
  }
}

void extract_forecast_records_between_dates(const FORECAST_RECORDS& set, Array2<double>& table,
                                            int32_t& row_count, DATE_TIME* from, DATE_TIME* to) {
  table.allocate(set.record_count, 2);
  if (from != nullptr) from->compute_seconds_of_date();
  if (to != nullptr) to->compute_seconds_of_date();
  row_count = 0;
  for (int32_t i = 1; i <= set.record_count; ++i) {
    const FORECAST_RECORD& r = set.records(i);
    if (from != nullptr && r.forecast_time < from->seconds_since_1970) continue;
    if (to != nullptr && r.forecast_time > to->seconds_since_1970) continue;
    ++row_count;
    table(row_count, 1) = static_cast<double>(r.forecast_time);
    table(row_count, 2) = static_cast<double>(r.forecast_value);
  }
}

void parse_range_list(RANGE_LIST& list, std::string_view text) {
  const std::string_view t = trim_blanks(text);
  if (t.empty()) return;
  list.range_count = count_occurrences(t, ",") + 1;
  list.ranges.allocate(2, list.range_count);
  size_t from = 0;
  for (int32_t k = 1; k <= list.range_count; ++k) {
    const size_t comma = t.find(',', from);
    const std::string_view item =
        t.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
    const size_t dash = item.find('-');
    if (dash == std::string_view::npos) {
      list.ranges(1, k) = list.ranges(2, k) = text_to_integer(item);
    } else {
      list.ranges(1, k) = text_to_integer(item.substr(0, dash));
      list.ranges(2, k) = text_to_integer(item.substr(dash + 1));
    }
    from = comma == std::string_view::npos ? t.size() : comma + 1;
  }
}

}  // namespace nolt
