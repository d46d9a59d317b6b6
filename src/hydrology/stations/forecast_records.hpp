#pragma once
// The append-only forecast file of a station (24-byte records: time, value, kind, second
// time, little-endian), the record set that reads it back, and lists of ranges "1,3-5,8".

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/dates/date_time.hpp"

namespace nolt {

struct FORECAST_RECORD {
  int64_t forecast_time = 0;  // seconds since 1970
  float forecast_value = 0.0f;
  int32_t forecast_kind = 0;  // 2 "FF", 1 "FO"
  int64_t second_time = 0;
};

inline constexpr int64_t forecast_record_bytes = 24;

// Appends one record to an open binary file.
void write_forecast_record(std::FILE* file, const FORECAST_RECORD& record);

class FORECAST_RECORDS {
 public:
  int32_t record_count = 0;
  std::string file_name;
  std::string folder;
  Array1<FORECAST_RECORD> records;
};

// Reads the file named by the folder immediately followed by the file name; a missing file
// stops.
void read_forecast_records_file(FORECAST_RECORDS& set, std::string_view folder,
                                std::string_view file_name);
// (time, value) rows of the records between the dates, both inclusive; an absent date does not
// limit. The table has record_count rows; row_count tells how many are filled.
void extract_forecast_records_between_dates(const FORECAST_RECORDS& set, Array2<double>& table,
                                            int32_t& row_count, DATE_TIME* from = nullptr,
                                            DATE_TIME* to = nullptr);

class RANGE_LIST {
 public:
  int32_t range_count = 0;
  Array2<int32_t> ranges;  // (1, k) first and (2, k) last number of range k
};

// "7" gives (7, 7); "1,3-5,8" gives (1, 1), (3, 5), (8, 8); an empty text changes nothing.
void parse_range_list(RANGE_LIST& list, std::string_view text);

}  // namespace nolt
