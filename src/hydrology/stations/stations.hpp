#pragma once
// A collection of measuring stations read from a description file (one line per station),
// their dated reference levels from the companion "_refZ" file, and one hourly and one
// five-minute series per station.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/dates/date_time.hpp"
#include "core/log/log_file.hpp"
#include "hydrology/stations/station_series.hpp"

namespace nolt {

// Position answered by the lookups that find nothing.
inline constexpr int32_t station_not_found = -9999;

struct REF_Z_STATION {
  int64_t date = 0;  // seconds since 1970 of the day, at 00:00:00
  double level = 0.0;
};

class STATION {
 public:
  int32_t first_number = 0;
  std::string first_text;
  int32_t code = 0;
  std::string name;
  std::string river;
  int8_t first_day = 0;
  int8_t first_month = 0;
  int16_t first_year = 0;
  double x = 0.0;
  double y = 0.0;
  double reference_level = 0.0;
  Array1<REF_Z_STATION> reference_levels;  // only for stations the "_refZ" file names

  STATION() = default;
  STATION(const STATION&) = delete;
  STATION& operator=(const STATION&) = delete;
  ~STATION();
  void finalize_station();
  // The date of the first data at 00:00:00, with its seconds.
  DATE_TIME first_date() const;
};

class LIST_OF_STATIONS {
 public:
  STATION* station = nullptr;  // the collection owns the record
  int32_t tag = 0;
  void finalize_list_of_stations();
};

class STATIONS {
 public:
  LOG_FILE log;
  int32_t station_count = 0;
  std::string directory;
  std::string file_name;
  Array1<LIST_OF_STATIONS> stations;
  std::unique_ptr<HOURLY_VALUES[]> hourly;     // 1-based through hourly_series
  std::unique_ptr<FIVEMIN_VALUES[]> fivemin;   // 1-based through fivemin_series
  Array1<bool> selected;

  STATIONS() = default;
  STATIONS(const STATIONS&) = delete;
  STATIONS& operator=(const STATIONS&) = delete;
  ~STATIONS();

  void read_stations_specifics(std::string_view directory_text, std::string_view file_text);
  void read_stations_series(DATE_TIME* first = nullptr, DATE_TIME* last = nullptr);
  void save_stations_series(std::optional<int32_t> mode = std::nullopt);
  int32_t find_station_by_name_and_river(std::string_view name, std::string_view river) const;
  int32_t find_station_by_code(int32_t code) const;
  void finalize_stations();

  HOURLY_VALUES& hourly_series(int32_t i) { return hourly[static_cast<size_t>(i - 1)]; }
  FIVEMIN_VALUES& fivemin_series(int32_t i) { return fivemin[static_cast<size_t>(i - 1)]; }
  // The name of the reference-level file of a description file: "_refZ" before its extension.
  static std::string reference_level_file_name(std::string_view description);

 private:
  bool arrays_ready_ = false;
  void read_reference_levels();
};

}  // namespace nolt
