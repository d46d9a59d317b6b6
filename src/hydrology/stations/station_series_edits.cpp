// Edits of a station series, their history files and the import of provider files and lines.

#include <cmath>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/files/folders.hpp"
#include "core/files/open_file.hpp"
#include "core/files/units.hpp"
#include "core/text/list_reader.hpp"
#include "core/text/text.hpp"
#include "hydrology/stations/forecast_records.hpp"
#include "hydrology/stations/station_series.hpp"

namespace nolt {

namespace {

// Walks a provider line field by field: each read consumes its field and its separator.
class Fields {
 public:
  explicit Fields(std::string_view line) : line_(line.substr(0, std::min<size_t>(line.size(), 512))) {}
  // Up to the next separator (the rest of the line when there is none).
  std::string_view until(char separator) {
    const size_t at = line_.find(separator, pos_);
    const size_t end = at == std::string_view::npos ? line_.size() : at;
    const std::string_view field = line_.substr(pos_, end - pos_);
    pos_ = at == std::string_view::npos ? line_.size() : at + 1;
    return field;
  }
  std::string_view take(size_t n) {
    const std::string_view field = line_.substr(std::min(pos_, line_.size()), n);
    pos_ = std::min(pos_ + n, line_.size());
    return field;
  }
  void skip(size_t n) { pos_ = std::min(pos_ + n, line_.size()); }
  void skip_fields(int count, char separator) {
    for (int k = 0; k < count; ++k) until(separator);
  }
  std::string_view rest() { return take(line_.size()); }
  size_t find(char c) const { return line_.find(c, pos_); }
  size_t position() const { return pos_; }
  void move_to(size_t p) { pos_ = std::min(p, line_.size()); }
  std::string_view line() const { return line_; }

 private:
  std::string_view line_;
  size_t pos_ = 0;
};

bool read_integer(std::string_view text, int32_t& value) {
  int64_t v = 0;
  const std::string_view t = trim_blanks(text);
  if (!parse_list_integer(t, v) || v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

// A value field: the first "," as a decimal point unless commas separate the fields, then
// its first free-form value (a blank, a tab or a comma ends it, so units or further fields
// after the number are passed over); what cannot be read is missing, and so is a NaN or an
// infinity, which providers write for a gap and no measure can be.
double read_value(std::string_view text, bool decimal_comma = true) {
  std::string t(trim_blanks(text));
  const size_t comma = t.find(',');
  if (decimal_comma && comma != std::string::npos) t[comma] = '.';
  t = t.substr(0, t.find_first_of(" \t,"));
  double v = 0.0;
  if (t.empty() || !parse_list_real(t, v) || !std::isfinite(v)) return station_missing_value;
  return v;
}

// The date of the fields read, at 0 seconds; false when they make no date.
bool make_date(DATE_TIME& date, std::string_view day, std::string_view month,
               std::string_view year, std::string_view hour, std::string_view minute) {
  int32_t d = 0, m = 0, y = 0, h = 0, mi = 0;
  if (!read_integer(day, d) || !read_integer(month, m) || !read_integer(year, y) ||
      !read_integer(hour, h) || !read_integer(minute, mi)) {
    return false;
  }
  if (d < 1 || d > 31 || m < 1 || m > 12 || y < -32768 || y > 32767 || h < 0 || h > 24 ||
      mi < 0 || mi > 59) {
    return false;
  }
  date.day = static_cast<int8_t>(d);
  date.month = static_cast<int8_t>(m);
  date.year = static_cast<int16_t>(y);
  date.hour = static_cast<int8_t>(h);
  date.minute = static_cast<int8_t>(mi);
  date.second = 0;
  date.compute_seconds_of_date();
  return true;
}

// Year-first date of a forecast line: year-month-dd?hh:mm and nine characters after the ':'.
bool forecast_date(Fields& f, DATE_TIME& date) {
  const std::string_view year = f.until('-');
  const std::string_view month = f.until('-');
  const std::string_view day = f.take(2);
  f.skip(1);
  const std::string_view hour = f.until(':');
  const size_t after_colon = f.position();
  const std::string_view minute = f.take(2);
  f.move_to(after_colon + 9);
  return make_date(date, day, month, year, hour, minute);
}

void warn_unread_date(int32_t line_number) {
  write_list() << "WARNING : date not readable, line skipped : " << line_number;
}

}  // namespace

void HOURLY_VALUES::set_value_at_date_station_series(DATE_TIME& date, double value,
                                                     int8_t status) {
  date.compute_seconds_of_date();
  set_value_at_time_station_series(date.seconds_since_1970, value, status);
}

void HOURLY_VALUES::set_value_at_time_station_series(int64_t t, double value, int8_t status) {
  const int64_t i = step_of_time(t);
  // A time outside the series must not wrap into it.
  set_value_at_index_station_series(i >= 1 && i <= step_count ? static_cast<int32_t>(i) : 0,
                                    value, status);
}

void HOURLY_VALUES::set_value_at_index_station_series(int32_t i, double value, int8_t status) {
  if (i >= 1 && i <= step_count) {
    const float v = static_cast<float>(value);
    if (statuses(i) == station_status_locked) {
      if (status == station_status_forced) {
        if (history_unit != 0) {
          write_history_line(i, values(i), statuses(i), v, status);
          ++history_count;
        }
        values(i) = v;
      }
    } else {
      if (history_unit != 0 && (!(values(i) == v) || statuses(i) != status)) {
        write_history_line(i, values(i), statuses(i), v, status);
        ++history_count;
      }
      values(i) = v;
      statuses(i) = status;
    }
  }
  modified = true;
}

void HOURLY_VALUES::write_history_line(int32_t i, float old_value, int8_t old_status,
                                       float new_value, int8_t new_status) {
  std::FILE* f = unit_file(history_unit);
  if (f == nullptr) return;
  const std::string line = format_integer(i, 12) + "\t" + list_directed_float(old_value) + "\t" +
                           format_integer(old_status, 5) + "\t" +
                           list_directed_float(new_value) + "\t" +
                           format_integer(new_status, 5) + "\n";
  std::fputs(line.c_str(), f);
}

void HOURLY_VALUES::open_station_series_history() {
  if (!history_file.empty()) return;
  history_count = 0;
  const std::string restore = join_path(folder, "restore");
  folder_exists_or_create(restore);
  const std::string stem =
      join_path(restore, current_date_text() + "-" + integer_to_text(station_code));
  std::string name = stem + ".txt";
  for (int32_t k = 1; file_exists(name); ++k) name = stem + "_" + integer_to_text(k) + ".txt";
  const int32_t unit = get_free_unit();
  if (!open_unit(unit, name, "w")) {
    note("Missing file : " + name);
    return;
  }
  history_file = name;
  history_unit = unit;
  std::FILE* f = unit_file(unit);
  std::fputs((format_integer(start, 22) + "\n").c_str(), f);
  std::fputs(" index\told_value\told_status\tnew_value\tnew_status\n", f);
}

void HOURLY_VALUES::close_station_series_history() {
  if (history_unit != 0) close_unit(history_unit, history_count < 1);
  history_file.clear();
  history_unit = 0;
  history_count = 0;
}

void HOURLY_VALUES::interpolate_station_series_gap(int64_t later, int64_t earlier) {
  const int64_t il = step_of_time(later);
  const int64_t ie = step_of_time(earlier);
  // Ends outside the series give nothing to interpolate between.
  if (il < 1 || il > step_count || ie < 1 || ie > step_count) return;
  const float vl = values(il);
  const float ve = values(ie);
  if (il - 1 <= ie) return;
  // A missing end is no value to draw a line from: the gap stays missing.
  if (vl == station_missing_value || ve == station_missing_value) return;
  for (int64_t e = ie + 1; e <= il - 1; ++e) {
    const float f = static_cast<float>(e - ie) / static_cast<float>(il - ie);
    set_value_at_index_station_series(static_cast<int32_t>(e), (1.0f - f) * ve + f * vl,
                                      station_status_interpolated);
  }
}

void HOURLY_VALUES::import_station_series_file(int32_t format_code, std::string_view file_name,
                                               int8_t status, std::string_view line) {
  if (format_code >= -1 && format_code <= 1) {
    import_text_file(format_code, file_name, status);
    return;
  }
  if (format_code == 3) {
    import_forecast_line(line);
    return;
  }
  if (format_code != 2 && format_code != 4) return;
  Fields f(line);
  DATE_TIME date;
  int32_t flag = 0;
  bool dated = false;
  if (format_code == 2) {
    f.skip_fields(3, ';');
    const std::string_view day = f.until('/');
    const std::string_view month = f.until('/');
    const std::string_view year = f.take(4);
    f.skip(1);
    dated = make_date(date, day, month, year, "0", "0") && read_integer(f.until(';'), flag);
  } else {
    f.skip_fields(1, ';');
    const std::string_view year = f.until('/');
    const std::string_view month = f.until('/');
    const std::string_view day = f.take(2);
    f.skip(1);
    const std::string_view hour = f.take(2);
    f.skip(1);
    dated = make_date(date, day, month, year, hour, "0") && read_integer(f.until(';'), flag);
  }
  if (!dated) {
    write_list() << "WARNING : date not readable, line skipped";
    return;
  }
  const int8_t line_status = static_cast<int8_t>(flag & 0xff) == 0 ? station_status_observed
                                                                   : station_status_locked;
  const int32_t n = format_code == 2 ? 24 : 12;
  const int64_t base = date.seconds_since_1970;
  for (int32_t k = 0; k < n; ++k) {
    const double v = read_value(f.until(';'));
    if (v == static_cast<double>(station_missing_value)) continue;
    // Hour k + 1 of the day (hour 24 is the next midnight), or minute 5k of the hour.
    const int64_t t = format_code == 2 ? base + int64_t{k + 1} * 3600 : base + int64_t{k} * 300;
    set_value_at_time_station_series(t, v, line_status);
  }
}

void HOURLY_VALUES::import_text_file(int32_t format_code, std::string_view file_name,
                                     int8_t status) {
  const std::string name(trim_blanks(file_name));
  note("Importation du fichier " + name);
  std::FILE* file = open_file(name, "r");
  if (file == nullptr) {
    write_list() << "Missing file : " << name;
    return;
  }
  open_station_series_history();
  std::string line;
  int32_t number = 1;
  read_line(file, line);  // the heading line
  DATE_TIME date;
  while (read_line(file, line)) {
    ++number;
    Fields f(line);
    bool dated = false;
    double value = station_missing_value;
    if (format_code == 1) {
      const std::string day = clean_text(f.until('/'));
      const std::string_view month = f.until('/');
      const std::string_view year = f.take(4);
      f.skip(2);
      const std::string_view hour = f.until(',');
      dated = make_date(date, day, month, year, hour, "0");
      value = read_value(f.rest(), false);
    } else {
      const std::string_view day = f.until('/');
      const std::string_view month = f.until('/');
      const size_t p = f.find(':');
      if (p != std::string_view::npos && p >= f.position() + 3) {
        const std::string_view all = f.line();
        const std::string_view year = all.substr(f.position(), p - 3 - f.position());
        const std::string_view hour = all.substr(p - 2, 2);
        const std::string_view minute = all.substr(p + 1, 2);
        dated = make_date(date, day, month, year, hour, minute);
        f.move_to(p + 3);
        f.until(';');
        if (format_code == -1) f.until(';');
        const std::string_view field = format_code == 0 ? f.until(';') : f.rest();
        value = read_value(field.substr(0, 20));
      }
    }
    if (!dated) {
      warn_unread_date(number);
      continue;
    }
    set_value_at_date_station_series(
        date, value,
        value == static_cast<double>(station_missing_value) ? station_missing_status : status);
  }
  std::fclose(file);
  close_station_series_history();
}

void HOURLY_VALUES::import_forecast_line(std::string_view line) {
  const std::string name = std::string(trim_blanks(folder)) + integer_to_text(station_code) +
                           "_prev.bin";
  std::FILE* file = open_file(name, "ab");
  if (file == nullptr) write_list() << "Missing file : " << name;
  Fields f(line);
  f.skip_fields(2, ';');
  DATE_TIME date;
  if (!forecast_date(f, date)) {
    write_list() << "WARNING : date not readable, line skipped";
  } else {
    const double value = read_value(f.until(';'));
    f.skip_fields(2, ';');
    std::string code(f.until(';').substr(0, 2));
    code.resize(2, ' ');
    const int64_t t = date.seconds_since_1970;
    // A line without a value is stored as missing, as the file imports store it: under the
    // status of an observation or a forecast the marker would be taken as a measure. It gives
    // the forecast file no record.
    const bool missing = value == static_cast<double>(station_missing_value);
    if (code == "O ") {
      set_value_at_date_station_series(date, value,
                                       missing ? station_missing_status : station_status_observed);
      last_observation_time() = t;
    } else if (code == "FF" || code == "FO") {
      const int8_t kind = code == "FF" ? station_status_forecast_ff : station_status_forecast_fo;
      set_value_at_time_station_series(t, value, missing ? station_missing_status : kind);
      interpolate_station_series_gap(t, last_observation_time());
      last_observation_time() = t;
      DATE_TIME second;
      const int64_t t2 = forecast_date(f, second) ? second.seconds_since_1970 : 0;
      if (file != nullptr && !missing) {
        write_forecast_record(file, {t, static_cast<float>(value), kind, t2});
      }
    }
  }
  if (file != nullptr) std::fclose(file);
}

}  // namespace nolt
