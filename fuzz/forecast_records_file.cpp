// The forecast file of a station (24-byte records, trailing bytes ignored), read whole and
// extracted without dates, from a date, up to a date and between both; the same bytes taken as
// the text of a range list.

#include <cstring>
#include <string>

#include "core/containers/array.hpp"
#include "core/dates/date_time.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "hydrology/stations/forecast_records.hpp"

namespace nolt::fuzz {

namespace {

std::string record(int64_t time, float value, int32_t kind, int64_t second) {
  std::string b(24, '\0');
  std::memcpy(b.data(), &time, 8);
  std::memcpy(b.data() + 8, &value, 4);
  std::memcpy(b.data() + 12, &kind, 4);
  std::memcpy(b.data() + 16, &second, 8);
  return b;
}

}  // namespace

void fuzz_one(std::string_view bytes) {
  write_scratch_file("1002_prev.bin", bytes);
  FORECAST_RECORDS set;
  read_forecast_records_file(set, scratch_folder(), "1002_prev.bin");
  Array2<double> table;
  int32_t rows = 0;
  extract_forecast_records_between_dates(set, table, rows);
  DATE_TIME from;
  from.year = 2010, from.month = 1, from.day = 5, from.hour = 2;
  DATE_TIME to;
  to.year = 2010, to.month = 1, to.day = 6;
  extract_forecast_records_between_dates(set, table, rows, &from);
  extract_forecast_records_between_dates(set, table, rows, nullptr, &to);
  extract_forecast_records_between_dates(set, table, rows, &from, &to);
  // A second read into the same set re-sizes its records to the file.
  read_forecast_records_file(set, scratch_folder(), "1002_prev.bin");
  RANGE_LIST list;
  parse_range_list(list, bytes);
}

std::vector<std::string> fuzz_seeds() {
  const int64_t day5 = 1262649600;  // 2010-01-05
  return {record(day5 + 3600, 1.5f, 2, day5) + record(day5 + 7200, 2.5f, 1, day5 + 1800),
          record(day5, 0.0f, 2, 0) + "tail", "", "1,3-5,8", "7"};
}

}  // namespace nolt::fuzz
