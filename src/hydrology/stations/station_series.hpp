#pragma once
// The regular series of one measuring station: one single-precision value and one status byte
// per step, hourly (HOURLY_VALUES) or every five minutes (FIVEMIN_VALUES), kept in one binary
// file per station: a 640-byte header, then every value, then every status byte.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/dates/date_time.hpp"
#include "core/log/log_file.hpp"

namespace nolt {

class STATIONS;
class STATION;
class DISCRETE_VARIABLE;

inline constexpr float station_missing_value = -99999.0f;
inline constexpr int8_t station_missing_status = -1;
inline constexpr int8_t station_status_forecast_fo = 1;
inline constexpr int8_t station_status_forecast_ff = 2;
inline constexpr int8_t station_status_interpolated = 3;
inline constexpr int8_t station_status_locked = 10;
inline constexpr int8_t station_status_observed = 11;
inline constexpr int8_t station_status_forced = 100;

// The 1-based index of the value holding time t in a series of values from `start` every
// `step` seconds (step > 0): value i stands for [start + (i-1) step, start + i step), so a
// time before the start gives 0 or below (the quotient rounded down, not toward zero).
inline int64_t value_index_of_time(int64_t t, int64_t start, int64_t step) {
  const int64_t d = t - start;
  return (d >= 0 ? d / step : -((-d + step - 1) / step)) + 1;
}

// Bytes of the file header; values start right after it.
inline constexpr int64_t station_series_header_bytes = 640;

// The whole of a binary station file; false when it cannot be opened.
bool read_station_file_bytes(std::string_view name, std::string& bytes);

// 1 discharge (code ending in 2 or 92), 2 rain (15), 3 level (11 or 41), 0 none.
int32_t station_kind_from_code(int32_t code);

// How the extraction applies the reference level to level stations; initially 1. Shared by
// every series of the process.
int32_t& station_level_mode();
// Seconds since 1970 of the last observation imported from a forecast line; initially 0.
int64_t& last_observation_time();

class HOURLY_VALUES {
 public:
  STATIONS* stations = nullptr;  // the collection that holds the station (not owned)
  LOG_FILE* log = nullptr;       // receives the messages; the console only when null
  std::string folder;
  std::string history_file;  // empty when no edit history is open
  int32_t history_unit = 0;  // unit of the open edit history; 0 when none
  int32_t history_count = 0;
  // The file header, field by field as in the file.
  std::string station_name;
  std::string river_name;
  int64_t file_step_count = 0;
  int64_t time_step = 3600;  // seconds
  int64_t file_start = 0;    // seconds since 1970 of the file's first step
  int64_t created = 0;
  int64_t last_written = 0;
  int64_t write_count = 0;
  std::array<uint8_t, 80> reserved{};

  int32_t ordinal = 0;  // position of the station in the collection
  int32_t station_code = 0;
  int64_t start = 0;  // seconds since 1970 of step 1
  int32_t step_count = 0;
  int32_t unfilled_missing_count = 0;
  Array1<float> values;     // -99999.0 missing
  Array1<int8_t> statuses;  // -1 missing
  bool modified = false;

  HOURLY_VALUES() = default;
  HOURLY_VALUES(const HOURLY_VALUES&) = delete;
  HOURLY_VALUES& operator=(const HOURLY_VALUES&) = delete;
  virtual ~HOURLY_VALUES();

  // 0: the series of a station from start up to end (seconds since 1970), at the given step
  // (3600 s when absent).
  virtual void initialise(std::string_view folder_text, int32_t ordinal_value,
                          const STATION& station, int64_t first, int64_t last,
                          std::optional<int64_t> step = std::nullopt);
  // 1
  void allocate_station_series(int32_t n);
  // 2, 3
  void read_station_series_file(std::optional<int64_t> expected_step = std::nullopt);
  void write_station_series_file(std::optional<int64_t> expected_step = std::nullopt);
  // 4 to 6
  void set_value_at_date_station_series(DATE_TIME& date, double value, int8_t status);
  void set_value_at_time_station_series(int64_t t, double value, int8_t status);
  void set_value_at_index_station_series(int32_t i, double value, int8_t status);
  // 7
  void import_station_series_file(int32_t format_code, std::string_view file_name,
                                  int8_t status, std::string_view line);
  // 8
  void interpolate_station_series_gap(int64_t later, int64_t earlier);
  // 9, 10
  void close_station_series_history();
  void open_station_series_history();
  // 11 (and 12): (time, value) rows into a table of two columns.
  void extract_station_series_between_dates(Array2<double>& table, DATE_TIME* from = nullptr,
                                            DATE_TIME* to = nullptr,
                                            std::optional<int32_t> mode = std::nullopt);
  // 13, 14
  DISCRETE_VARIABLE resample_station_series_to_discrete_variable(int32_t target_step) const;
  void fill_station_series_gaps(int32_t max_gap);
  // 15 to 17; a date outside the series answers missing (-1, -99999.0).
  int8_t status_at_date_station_series(DATE_TIME& date) const;
  double value_at_date_as_double_station_series(DATE_TIME& date) const;
  float value_at_date_as_real_station_series(DATE_TIME& date) const;

  // The series file: folder, a separator when it lacks one, the code and ".bin".
  std::string station_series_file_name() const;
  // The release of the series' arrays.
  void deallocate_station_series_arrays();

 protected:
  // Sets the fields of a series sized from first to last at `step` seconds.
  void size_series(std::string_view folder_text, int32_t ordinal_value, const STATION& station,
                   int64_t first, int64_t last, int64_t step);

 private:
  // A dated message to the log (or the console), echoed on the console.
  void note(const std::string& message, std::optional<int32_t> value = std::nullopt) const;
  // The step of a time, in 64 bits so that far times never wrap into the series.
  int64_t step_of_time(int64_t t) const;
  // The 640 header bytes of the series as they stand.
  std::string header_bytes() const;
  // Takes the header of the file's bytes; false when they cannot hold the whole file.
  bool take_header(std::string_view bytes);
  // Reports a file of another time step and takes back the series' own header.
  void reject_header(const std::string& kept);
  void write_history_line(int32_t i, float old_value, int8_t old_status, float new_value,
                          int8_t new_status);
  void import_text_file(int32_t format_code, std::string_view file_name, int8_t status);
  void import_forecast_line(std::string_view line);
};

class FIVEMIN_VALUES : public HOURLY_VALUES {
 public:
  // The series at 300 s, whatever step is given.
  void initialise(std::string_view folder_text, int32_t ordinal_value, const STATION& station,
                  int64_t first, int64_t last,
                  std::optional<int64_t> step = std::nullopt) override;
};

// The slot-0 operations under their own names.
void initialise_station_series(HOURLY_VALUES& series, std::string_view folder, int32_t ordinal,
                               const STATION& station, int64_t first, int64_t last,
                               std::optional<int64_t> step = std::nullopt);
void initialise_fivemin_series(FIVEMIN_VALUES& series, std::string_view folder, int32_t ordinal,
                               const STATION& station, int64_t first, int64_t last);

}  // namespace nolt
