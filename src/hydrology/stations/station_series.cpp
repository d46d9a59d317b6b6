#include "hydrology/stations/station_series.hpp"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "core/console/stop.hpp"
#include "core/dates/date_time.hpp"
#include "core/files/folders.hpp"
#include "core/files/open_file.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "hydrology/stations/stations.hpp"

namespace nolt {

static_assert(std::endian::native == std::endian::little,
              "the station series file is little-endian and is copied byte for byte");

namespace {

constexpr size_t text_width = 256;
constexpr size_t name_at = 0, river_at = 256, count_at = 512, step_at = 520, start_at = 528,
                 created_at = 536, written_at = 544, writes_at = 552, reserved_at = 560;

void put_i64(std::string& bytes, size_t at, int64_t v) { std::memcpy(bytes.data() + at, &v, 8); }
int64_t get_i64(std::string_view bytes, size_t at) {
  int64_t v;
  std::memcpy(&v, bytes.data() + at, 8);
  return v;
}

// The common window of a series (start, n steps) and a file (file_start, N steps) at step s:
// series steps i1..i1 + count - 1 hold file steps k0 + 1 onwards.
struct Window {
  int64_t i1 = 1;
  int64_t count = 0;
  int64_t k0 = 0;
};

Window common_window(int64_t start, int64_t n, int64_t file_start, int64_t file_n, int64_t s) {
  // In 128 bits: a file's start may lie anywhere in the 64-bit range.
  using wide = __int128;
  const wide first = std::max<wide>(start, file_start);
  const wide last = std::min<wide>(wide{start} + wide{n} * s, wide{file_start} + wide{file_n} * s);
  const wide i1 = (first - start) / s + 1;
  const wide i2 = (last - start) / s;
  const wide k0 = (first - file_start) / s;
  // Off-grid starts truncate; the window never leaves either the series or the file.
  const wide count = std::min({i2 - i1 + 1, wide{n} - i1 + 1, wide{file_n} - k0});
  Window w;
  if (count <= 0) return w;
  w.i1 = static_cast<int64_t>(i1);
  w.count = static_cast<int64_t>(count);
  w.k0 = static_cast<int64_t>(k0);
  return w;
}

}  // namespace

bool read_station_file_bytes(std::string_view name, std::string& bytes) {
  std::FILE* f = open_file(name, "rb");
  if (f == nullptr) return false;
  bytes.clear();
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  std::fclose(f);
  return true;
}

int32_t station_kind_from_code(int32_t code) {
  const int32_t r = code % 100;
  if (r == 2 || r == 92) return 1;
  if (r == 15) return 2;
  if (r == 11 || r == 41) return 3;
  return 0;
}

int32_t& station_level_mode() {
  static int32_t mode = 1;
  return mode;
}

int64_t& last_observation_time() {
  static int64_t t = 0;
  return t;
}

HOURLY_VALUES::~HOURLY_VALUES() {
  if (history_unit != 0) close_station_series_history();
}

void HOURLY_VALUES::note(const std::string& message, std::optional<int32_t> value) const {
  if (log != nullptr) {
    log->write_to_file(message, value, std::nullopt, true);
  } else {
    LOG_FILE console_only;  // no file: the entry is only echoed
    console_only.write_to_file(message, value, std::nullopt, true);
  }
}

int64_t HOURLY_VALUES::step_of_time(int64_t t) const {
  if (time_step <= 0) return 0;
  // A time before the start lies in step 0 or below, never in step 1.
  return value_index_of_time(t, start, time_step);
}

std::string HOURLY_VALUES::station_series_file_name() const {
  return join_path(folder, integer_to_text(station_code) + ".bin");
}

void HOURLY_VALUES::allocate_station_series(int32_t n) {
  if (values.is_allocated() && n != step_count) values.deallocate();
  if (statuses.is_allocated() && n != step_count) statuses.deallocate();
  // A count below 0 names no step: the count stays that of the arrays, which the writer and the
  // extraction size themselves by.
  step_count = std::max(n, 0);
  if (!values.is_allocated()) values.allocate(std::max(n, 0));
  if (!statuses.is_allocated()) statuses.allocate(std::max(n, 0));
  values.fill(station_missing_value);
  statuses.fill(station_missing_status);
}

void HOURLY_VALUES::deallocate_station_series_arrays() {
  values.deallocate();
  statuses.deallocate();
}

std::string HOURLY_VALUES::header_bytes() const {
  std::string h(station_series_header_bytes, '\0');
  const std::string name = fit_text(station_name, text_width);
  const std::string river = fit_text(river_name, text_width);
  std::memcpy(h.data() + name_at, name.data(), text_width);
  std::memcpy(h.data() + river_at, river.data(), text_width);
  put_i64(h, count_at, file_step_count);
  put_i64(h, step_at, time_step);
  put_i64(h, start_at, file_start);
  put_i64(h, created_at, created);
  put_i64(h, written_at, last_written);
  put_i64(h, writes_at, write_count);
  std::memcpy(h.data() + reserved_at, reserved.data(), reserved.size());
  return h;
}

bool HOURLY_VALUES::take_header(std::string_view bytes) {
  if (static_cast<int64_t>(bytes.size()) < station_series_header_bytes + 5) return false;
  const int64_t n = get_i64(bytes, count_at);
  // The file must hold every value and status its own header announces.
  if (n <= 0 || n > (static_cast<int64_t>(bytes.size()) - station_series_header_bytes) / 5) {
    return false;
  }
  station_name = std::string(trim_trailing_blanks(bytes.substr(name_at, text_width)));
  river_name = std::string(trim_trailing_blanks(bytes.substr(river_at, text_width)));
  file_step_count = n;
  time_step = get_i64(bytes, step_at);
  file_start = get_i64(bytes, start_at);
  created = get_i64(bytes, created_at);
  last_written = get_i64(bytes, written_at);
  write_count = get_i64(bytes, writes_at);
  std::memcpy(reserved.data(), bytes.data() + reserved_at, reserved.size());
  return true;
}

void HOURLY_VALUES::reject_header(const std::string& kept) {
  note("mauvais fichier, pas de temps incorrect ",
       static_cast<int32_t>(std::clamp<int64_t>(time_step, INT32_MIN, INT32_MAX)));
  // The series keeps its own header, so that its step stays the one its values are on.
  std::string own = kept + std::string(5, '\0');
  put_i64(own, count_at, 1);
  take_header(own);
  std::memcpy(&file_step_count, kept.data() + count_at, 8);
}

void HOURLY_VALUES::read_station_series_file(std::optional<int64_t> expected_step) {
  const int64_t expected = expected_step.value_or(time_step);
  note("Lecture de la station : " + integer_to_text(station_code));
  const std::string name = station_series_file_name();
  if (!file_exists(name)) return;
  std::string bytes;
  const std::string kept = header_bytes();
  if (!read_station_file_bytes(name, bytes) || !take_header(bytes)) {
    note("fichier vide " + clean_text(name));
    return;
  }
  if (time_step != expected || time_step <= 0) {
    reject_header(kept);
    return;
  }
  // A series sized to nothing takes the file's length (and arrays to hold it).
  if (step_count == 0) allocate_station_series(static_cast<int32_t>(
                           std::min<int64_t>(file_step_count, INT32_MAX)));
  const int64_t n_file = file_step_count;
  const Window w = common_window(start, step_count, file_start, n_file, time_step);
  if (w.count == 0) return;
  std::memcpy(&values(w.i1), bytes.data() + station_series_header_bytes + 4 * w.k0,
              static_cast<size_t>(4 * w.count));
  std::memcpy(&statuses(w.i1), bytes.data() + station_series_header_bytes + 4 * n_file + w.k0,
              static_cast<size_t>(w.count));
}

namespace {

// The count comes from the file's header: at the largest count a write leaves it there.
void count_one_write(int64_t& count) {
  if (count < std::numeric_limits<int64_t>::max()) count += 1;
}

}  // namespace

void HOURLY_VALUES::write_station_series_file(std::optional<int64_t> expected_step) {
  const int64_t expected = expected_step.value_or(time_step);
  const std::string name = station_series_file_name();
  std::string bytes;
  const bool exists = file_exists(name) && read_station_file_bytes(name, bytes);
  bool whole = true;
  const std::string kept = header_bytes();
  if (exists && take_header(bytes)) {
    last_written = current_time_seconds();
    count_one_write(write_count);
    if (time_step != expected || time_step <= 0) {
      reject_header(kept);
      return;
    }
    whole = file_start == start && file_step_count == step_count;
  } else {
    if (exists) note("fichier vide " + clean_text(name));
    last_written = current_time_seconds();
    count_one_write(write_count);
  }
  std::string out;
  if (whole) {
    // A whole file describes the series it holds.
    file_step_count = step_count;
    file_start = start;
    out = header_bytes();
    out.append(reinterpret_cast<const char*>(values.data()), static_cast<size_t>(step_count) * 4);
    out.append(reinterpret_cast<const char*>(statuses.data()), static_cast<size_t>(step_count));
  } else {
    // The file keeps its start and length; only the common window is replaced.
    out = std::move(bytes);
    const std::string h = header_bytes();
    std::memcpy(out.data(), h.data(), h.size());
    const int64_t n_file = file_step_count;
    const Window w = common_window(start, step_count, file_start, n_file, time_step);
    if (w.count > 0) {
      std::memcpy(out.data() + station_series_header_bytes + 4 * w.k0, &values(w.i1),
                  static_cast<size_t>(4 * w.count));
      std::memcpy(out.data() + station_series_header_bytes + 4 * n_file + w.k0, &statuses(w.i1),
                  static_cast<size_t>(w.count));
    }
  }
  if (!write_whole_file(name, out)) stop("Error writing file: " + name);
  modified = false;
}

int8_t HOURLY_VALUES::status_at_date_station_series(DATE_TIME& date) const {
  date.compute_seconds_of_date();
  const int64_t i = step_of_time(date.seconds_since_1970);
  return i >= 1 && i <= step_count ? statuses(i) : station_missing_status;
}

double HOURLY_VALUES::value_at_date_as_double_station_series(DATE_TIME& date) const {
  return value_at_date_as_real_station_series(date);
}

float HOURLY_VALUES::value_at_date_as_real_station_series(DATE_TIME& date) const {
  date.compute_seconds_of_date();
  const int64_t i = step_of_time(date.seconds_since_1970);
  return i >= 1 && i <= step_count ? values(i) : station_missing_value;
}

void HOURLY_VALUES::extract_station_series_between_dates(Array2<double>& table, DATE_TIME* from,
                                                         DATE_TIME* to,
                                                         std::optional<int32_t> mode) {
  if (mode) station_level_mode() = *mode;
  int64_t first = start;
  int64_t i1 = 1;
  int64_t rows = step_count;
  if ((from != nullptr || to != nullptr) && time_step > 0) {
    int64_t a = start;
    int64_t b = start + int64_t{step_count} * time_step;
    if (from != nullptr) {
      from->compute_seconds_of_date();
      a = from->seconds_since_1970;
    }
    if (to != nullptr) {
      to->compute_seconds_of_date();
      b = to->seconds_since_1970;
    }
    first = std::max(a, start);
    const int64_t last = std::min(b, start + int64_t{step_count} * time_step);
    i1 = (first - start) / time_step + 1;
    const int64_t i2 = (last - start) / time_step;
    rows = std::max<int64_t>(i2 - i1 + 1, 0);
  }
  // Level stations are brought to or from their reference level as the level mode asks.
  double shift = 0.0;
  if (station_kind_from_code(station_code) == 3) {
    double level = 0.0;
    if (stations != nullptr && ordinal >= 1 && ordinal <= stations->station_count &&
        stations->stations(ordinal).station != nullptr) {
      level = stations->stations(ordinal).station->reference_level;
    }
    const std::string name(trim_trailing_blanks(station_name));
    const bool height = name.size() >= 2 && name.substr(name.size() - 2) == "_H";
    const bool raw = station_level_mode() == 1;
    if (height) {
      shift = raw ? 0.0 : level;
    } else {
      shift = raw ? -level : 0.0;
    }
  }
  table.allocate(rows, 2);
  for (int64_t r = 1; r <= rows; ++r) {
    table(r, 1) = static_cast<double>(first + (r - 1) * time_step);
    // A missing step stays missing: shifted by the level it would read as a measured value.
    const float v = values(i1 + r - 1);
    table(r, 2) = static_cast<double>(v) + (v == station_missing_value ? 0.0 : shift);
  }
}

}  // namespace nolt

namespace nolt {

void HOURLY_VALUES::size_series(std::string_view folder_text, int32_t ordinal_value,
                                const STATION& station, int64_t first, int64_t last,
                                int64_t step) {
  folder = std::string(folder_text);
  ordinal = ordinal_value;
  station_code = station.code;
  unfilled_missing_count = 0;
  start = first;
  const int64_t n = step > 0 ? (last - first) / step : 0;
  allocate_station_series(static_cast<int32_t>(std::clamp<int64_t>(n, 0, INT32_MAX)));
  created = current_time_seconds();
  time_step = step;
  file_start = first;
  last_written = created;
  station_name = station.name;
  river_name = station.river;
  write_count = 0;
  file_step_count = step_count;
  reserved.fill(0);
}

void HOURLY_VALUES::initialise(std::string_view folder_text, int32_t ordinal_value,
                               const STATION& station, int64_t first, int64_t last,
                               std::optional<int64_t> step) {
  size_series(folder_text, ordinal_value, station, first, last, step.value_or(3600));
}

void FIVEMIN_VALUES::initialise(std::string_view folder_text, int32_t ordinal_value,
                                const STATION& station, int64_t first, int64_t last,
                                std::optional<int64_t>) {
  size_series(folder_text, ordinal_value, station, first, last, 300);
}

void initialise_station_series(HOURLY_VALUES& series, std::string_view folder, int32_t ordinal,
                               const STATION& station, int64_t first, int64_t last,
                               std::optional<int64_t> step) {
  series.HOURLY_VALUES::initialise(folder, ordinal, station, first, last, step);
}

void initialise_fivemin_series(FIVEMIN_VALUES& series, std::string_view folder, int32_t ordinal,
                               const STATION& station, int64_t first, int64_t last) {
  series.FIVEMIN_VALUES::initialise(folder, ordinal, station, first, last);
}

}  // namespace nolt
