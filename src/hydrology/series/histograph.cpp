#include "hydrology/series/histograph.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/dates/date_time.hpp"
#include "core/files/folders.hpp"
#include "core/files/free_format_file.hpp"
#include "core/files/open_file.hpp"
#include "core/text/text.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/series/calendar.hpp"

namespace nolt {
namespace {

struct KIND {
  std::string_view extension;
  int32_t nb_columns;
  std::vector<int32_t> raw;
  std::vector<int32_t> transformed;
};

const std::vector<KIND>& kinds() {
  static const std::vector<KIND> table = {{"hyd", 2, {1}, {2}},
                                          {"piezo", 1, {1}, {}},
                                          {"hyeto", 2, {1}, {2}},
                                          {"temp", 3, {1, 2}, {3}}};
  return table;
}

// Date columns of a row: day, month, year, then hour, minute and second as the counts give.
int32_t date_columns(int32_t total, int32_t values) {
  const int64_t d = int64_t{total} - values;
  return d == 6 ? 6 : d == 4 ? 4 : 3;
}

// The rows read from either source, before they become the series.
struct RAW_ROWS {
  std::string name;
  int32_t nb_columns = 0;
  int32_t n = 0;
  std::vector<DATE_TIME> dates;
  std::vector<double> values;  // row by row
};

void set_date_fields(DATE_TIME& date, const int64_t (&f)[6]) {
  date.day = static_cast<int8_t>(f[0]);
  date.month = static_cast<int8_t>(f[1]);
  date.year = static_cast<int16_t>(f[2]);
  date.hour = static_cast<int8_t>(f[3]);
  date.minute = static_cast<int8_t>(f[4]);
  date.second = static_cast<int8_t>(f[5]);
  date.compute_seconds_of_date();
}

RAW_ROWS read_text_rows(const std::string& path) {
  FreeFormatFile file(path);
  if (!file.is_open()) stop("Missing file : " + path);
  RAW_ROWS rows;
  int32_t total = 0;
  file.read_item(rows.name, "line 1 (the series name)");
  file.read_item(rows.nb_columns, "line 2 (the number of values)");
  file.read_item(total, "line 3 (the number of columns)");
  file.read_item(rows.n, "line 4 (the number of rows)");
  if (rows.nb_columns < 0 || rows.n < 0) file.fail("line 2 or 4", "a negative count");
  const int32_t nd = date_columns(total, rows.nb_columns);
  std::vector<double> row;
  for (int32_t i = 1; i <= rows.n; ++i) {
    const std::string what = "row " + std::to_string(i);
    row.clear();
    file.append_values(row, int64_t{nd} + rows.nb_columns, what);
    int64_t f[6] = {0, 0, 0, 0, 0, 0};
    for (int32_t k = 0; k < nd; ++k) {
      const double v = row[static_cast<size_t>(k)];
      const double limit = k == 2 ? 32767.0 : 127.0;  // a year of 2 bytes, the others of 1
      if (!(v == std::trunc(v) && std::fabs(v) <= limit))
        file.fail(what, "a date field out of its range");
      f[k] = static_cast<int64_t>(v);
    }
    DATE_TIME date;
    set_date_fields(date, f);
    rows.dates.push_back(date);
    rows.values.insert(rows.values.end(), row.begin() + nd, row.end());
  }
  return rows;
}

// The unformatted twin of the two hydrology libraries: the same items at fixed widths.
RAW_ROWS read_binary_rows(const std::string& path) {
  std::FILE* f = open_file(path, "rb");
  if (f == nullptr) stop("Missing file : " + path);
  const auto take = [&](void* into, size_t bytes, const std::string& what) {
    if (std::fread(into, 1, bytes, f) != bytes) {
      std::fclose(f);
      stop("Error reading " + path + ": the file ends at " + what);
    }
  };
  RAW_ROWS rows;
  int32_t head[4] = {0, 0, 0, 0};
  take(head, sizeof head, "the header");
  rows.name = std::to_string(head[0]);
  rows.nb_columns = head[1];
  rows.n = head[3];
  if (rows.nb_columns < 0 || rows.n < 0) {
    std::fclose(f);
    stop("Error reading " + path + ": a negative count at the header");
  }
  const int32_t nd = date_columns(head[2], rows.nb_columns);
  // Rows of 4 to 7 date bytes and 8-byte values: a count beyond the file stops before
  // anything is held for it.
  std::error_code error;
  const auto size = std::filesystem::file_size(file_system_path(path), error);
  const double needed = static_cast<double>(rows.n) * (nd + 1 + 8.0 * rows.nb_columns) + 16.0;
  if (error || needed > static_cast<double>(size)) {
    std::fclose(f);
    stop("Error reading " + path + ": the file ends before its " + std::to_string(rows.n) +
         " rows");
  }
  for (int32_t i = 1; i <= rows.n; ++i) {
    const std::string what = "row " + std::to_string(i);
    int8_t day = 0, month = 0;
    int16_t year = 0;
    int8_t time[3] = {0, 0, 0};
    take(&day, 1, what);
    take(&month, 1, what);
    take(&year, 2, what);
    take(time, static_cast<size_t>(nd - 3), what);
    const int64_t fields[6] = {day, month, year, time[0], time[1], time[2]};
    DATE_TIME date;
    set_date_fields(date, fields);
    rows.dates.push_back(date);
    std::vector<double> v(static_cast<size_t>(rows.nb_columns));
    if (!v.empty()) take(v.data(), v.size() * sizeof(double), what);
    rows.values.insert(rows.values.end(), v.begin(), v.end());
  }
  std::fclose(f);
  return rows;
}

std::string row_date_text(const DATE_TIME& d) {
  const auto two = [](int32_t v) { return (v < 10 && v >= 0 ? "0" : "") + std::to_string(v); };
  return std::to_string(d.day) + "/" + std::to_string(d.month) + "/" + std::to_string(d.year) +
         " " + two(d.hour) + ":" + two(d.minute) + ":" + two(d.second);
}

// Each row's date is one of the calendar (24:00:00 closes its day) and its time follows the
// row before by a step that 32 bits hold: a date the calendar lacks would read as another day
// (31 April as 1 May), a time that repeats or goes back would shift every day aggregated after
// it, and a longer step would wrap.
void check_row_times(const RAW_ROWS& rows, const std::string& path) {
  for (size_t i = 0; i < rows.dates.size(); ++i) {
    const DATE_TIME& d = rows.dates[i];
    const bool calendar = d.year >= 1 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
                          d.day <= days_in_month(d.month, d.year) && d.minute >= 0 &&
                          d.minute <= 59 && d.second >= 0 && d.second <= 59 && d.hour >= 0 &&
                          (d.hour <= 23 || (d.hour == 24 && d.minute == 0 && d.second == 0));
    const std::string row = "row " + std::to_string(i + 1);
    if (!calendar) {
      stop("Error reading " + path + ": the date " + row_date_text(d) +
           " is not one of the calendar at " + row);
    }
    if (i == 0) continue;
    const int64_t step = d.seconds_since_1970 - rows.dates[i - 1].seconds_since_1970;
    if (step <= 0 || step > std::numeric_limits<int32_t>::max()) {
      stop("Error reading " + path + ": the time of " + row + " (" + row_date_text(d) + ") " +
           (step <= 0 ? "does not follow" : "is more than 2147483647 s after") + " that of row " +
           std::to_string(i) + " (" + row_date_text(rows.dates[i - 1]) + ")");
    }
  }
}

// Every value of a row is a number: a NaN or an infinity would spread into every day, month
// and year aggregated over it (the file's no-data value is -9999).
void check_row_values(const RAW_ROWS& rows, const std::string& path) {
  const size_t columns = static_cast<size_t>(std::max(rows.nb_columns, 0));
  for (size_t k = 0; columns > 0 && k < rows.values.size(); ++k) {
    if (std::isfinite(rows.values[k])) continue;
    stop("Error reading " + path + ": the value " + format_shortest(rows.values[k]) +
         " of column " + std::to_string(k % columns + 1) + " at row " +
         std::to_string(k / columns + 1) + " (" + row_date_text(rows.dates[k / columns]) +
         ") is no number; no data is -9999");
  }
}

}  // namespace

void get_kind_columns(std::string_view extension, int32_t& nb_kind_columns,
                      Array1<int32_t>& columns, std::optional<int8_t> mode) {
  const std::string_view name = trim_trailing_blanks(extension);
  const int8_t m = mode.value_or(1);
  for (const KIND& kind : kinds()) {
    if (name != kind.extension) continue;
    nb_kind_columns = kind.nb_columns;
    if (m != 1 && m != 2) return;
    const std::vector<int32_t>& list = m == 1 ? kind.raw : kind.transformed;
    if (list.empty()) {
      write_list() << "Pas de donnée transformée pour ce type";
      return;
    }
    columns.allocate(static_cast<int64_t>(list.size()));
    std::copy(list.begin(), list.end(), columns.begin());
    return;
  }
}

Array1<int32_t> HISTOGRAPH::kind_columns(int8_t mode, int32_t& nb_kind_columns) const {
  Array1<int32_t> columns;
  get_kind_columns(extension, nb_kind_columns, columns, mode);
  return columns;
}

void HISTOGRAPH::read_histograph_file(std::string_view directory_in, std::string_view file_in) {
  const std::string folder(trim_trailing_blanks(directory_in));
  const std::string name(trim_trailing_blanks(file_in));
  const std::string path = folder + name;
  if (times.is_allocated()) stop("The series " + path + " was already read");
  const LibraryVariant variant = library_variant();
  const std::string twin = join_path(folder, name) + ".dat";
  const bool binary =
      (variant == LibraryVariant::nolt_hydrology || variant == LibraryVariant::nolt_dll) &&
      file_exists(twin);
  RAW_ROWS rows = binary ? read_binary_rows(twin) : read_text_rows(path);
  check_row_times(rows, binary ? twin : path);
  check_row_values(rows, binary ? twin : path);

  series_name = rows.name;
  directory = folder;
  file_name = name;
  const size_t dot = name.rfind('.');
  extension = dot == std::string::npos ? name : name.substr(dot + 1);
  nb_columns = rows.nb_columns;
  nb = rows.n;
  times.allocate(nb);
  flows.allocate(nb, nb_columns);
  for (int32_t i = 1; i <= nb; ++i) {
    times(i) = rows.dates[static_cast<size_t>(i - 1)].seconds_since_1970;
    for (int32_t j = 1; j <= nb_columns; ++j) {
      const double v = rows.values[static_cast<size_t>(i - 1) * static_cast<size_t>(nb_columns) +
                                   static_cast<size_t>(j - 1)];
      flows(i, j) = v == -9999.0 ? 0.0 : v;  // the file's no-data value reads as nothing
    }
  }
  if (nb > 0) {
    first_time = times(1);
    last_time = times(nb);
  }
  time_steps.allocate(std::max(nb - 1, 0));
  for (int32_t i = 1; i <= nb - 1; ++i)
    time_steps(i) = static_cast<int32_t>(times(i + 1) - times(i));
}

void HISTOGRAPH::process_histograph(std::optional<int32_t>) {}

void HISTOGRAPH::set_day_start_hour(int8_t hour) { day_start_hour = hour; }

void HISTOGRAPH::get_integer_parameter_address(int32_t*&, int32_t) {}
void HISTOGRAPH::get_real_parameter_address(double*&, int32_t) {}

void HIST_HYDRO::process_histograph(std::optional<int32_t> option) {
  separate_base_discharge(option);
}
void HIST_HYDRO::get_integer_parameter_address(int32_t*& address, int32_t code) {
  if (code == 2) address = &kSF;
}
void HIST_HYDRO::get_real_parameter_address(double*& address, int32_t code) {
  if (code == 1) address = &wSF;
}

void HIST_PIEZO::process_histograph(std::optional<int32_t>) { keep_measured_heads(); }
void HIST_HYETO::process_histograph(std::optional<int32_t>) { compute_cumulated_rains(); }

void HIST_TEMPERATURE::process_histograph(std::optional<int32_t> option) {
  compute_monthly_evapotranspiration(option);
}
void HIST_TEMPERATURE::get_integer_parameter_address(int32_t*& address, int32_t code) {
  if (code == 1) address = &etp_method;
}

void DYNAMIC_LIST_OF_HISTOGRAPHS::grow_histograph_list(int32_t n) {
  count += n;
  if (count <= capacity) return;
  capacity += std::max(n, increment);
  Array1<LIST_OF_HISTOGRAPHS> fresh(capacity);
  for (int32_t i = 1; i <= count - n; ++i) fresh(i) = cells(i);
  cells = std::move(fresh);
}

void DYNAMIC_LIST_OF_HISTOGRAPHS::append_histograph(HISTOGRAPH& series) {
  grow_histograph_list(1);
  cells(count).histograph = &series;
}

void DYNAMIC_LIST_OF_HISTOGRAPHS::init_list_of_histographs() {
  count = 0;
  capacity = 0;
  increment = 30;
  cells.allocate(1);
}

}  // namespace nolt
