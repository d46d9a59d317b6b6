#include "core/dates/date_time.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/open_file.hpp"
#include "core/files/whole_file.hpp"
#include "core/files/units.hpp"
#include "core/text/list_reader.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {

// Days from 0000-01-01 to 1970-01-01, in seconds, in the two forms of the conversions.
constexpr int64_t seconds_to_1970 = 62167219200;     // 719,528 days
constexpr int64_t seconds_from_day_0 = 62167132800;  // 719,527 days

constexpr int32_t month_lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int64_t month_length(int64_t year, int32_t month) {
  if (month == 2 && is_leap_year(static_cast<int16_t>(year))) return 29;
  return month_lengths[month - 1];
}

// Sum of the lengths of the months before `month` (1 to 13) in `year`.
int64_t days_before_month(int64_t year, int32_t month) {
  int64_t c = 0;
  for (int32_t m = 1; m < month; ++m) c += month_length(year, m);
  return c;
}

int64_t days_before_year(int64_t y) {
  return 365 * y + (y - 1) / 4 - (y - 1) / 100 + (y - 1) / 400;
}

int64_t floor_div(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

int64_t floor_mod(int64_t a, int64_t b) { return a - floor_div(a, b) * b; }

std::tm local_now() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

std::string two_digits(int64_t v) { return format_integer(v, 2, 2); }

std::string date_file_name(std::string_view folder, std::string_view file) {
  // The file's own name followed by ".date", in the folder: joined as a further path part, the
  // ".date" would be a hidden file in a folder named after the file, which nothing makes.
  return join_path(folder, file) + ".date";
}

[[noreturn]] void read_error(const std::string& name) { stop("Error reading date file: " + name); }

}  // namespace

bool is_leap_year(int16_t year) { return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0); }

void DATE_TIME::compute_seconds_of_date() {
  const int64_t y = year;
  const int32_t m = std::clamp<int32_t>(month, 1, 12);
  const int64_t days = days_before_year(y) + days_before_month(y, m) + day;
  seconds_since_1970 =
      days * 86400 + int64_t{hour} * 3600 + int64_t{minute} * 60 + second - seconds_to_1970;
}

void DATE_TIME::compute_date_of_seconds() {
  const int64_t u = seconds_since_1970 + seconds_from_day_0;
  second = static_cast<int8_t>(floor_mod(u, 60));
  minute = static_cast<int8_t>(floor_mod(floor_div(u, 60), 60));
  hour = static_cast<int8_t>(floor_mod(floor_div(u, 3600), 24));
  const int64_t n = floor_div(u, 86400);  // whole days since 0000-01-01
  int64_t y = n / 366 - 1;
  while (n >= 365 * (y + 1) + y / 4 - y / 100 + y / 400) ++y;
  const int64_t r = n - days_before_year(y);  // day of the year from 0
  int32_t m = 1;
  while (m < 12 && days_before_month(y, m + 1) <= r) ++m;
  year = static_cast<int16_t>(y);
  month = static_cast<int8_t>(m);
  day = static_cast<int8_t>(r - days_before_month(y, m) + 1);
}

void DATE_TIME::set_date_from_text(std::string_view date_text,
                                   std::optional<std::string_view> time_text, bool year_first) {
  int32_t f = 0;
  int32_t g = 0;
  const int32_t kind = classify_separators(date_text, f, g);
  if (kind == 2) {
    const int32_t a = text_to_integer(date_text.substr(0, f - 1));
    const int32_t b = text_to_integer(date_text.substr(f, g - f - 1));
    const int32_t c = text_to_integer(date_text.substr(g));
    if (year_first) {
      year = static_cast<int16_t>(a), month = static_cast<int8_t>(b), day = static_cast<int8_t>(c);
    } else {
      day = static_cast<int8_t>(a), month = static_cast<int8_t>(b), year = static_cast<int16_t>(c);
    }
  } else if (kind == 1) {
    const int32_t a = text_to_integer(date_text.substr(0, f - 1));
    const int32_t b = text_to_integer(date_text.substr(f));
    if (year_first) {
      year = static_cast<int16_t>(a), month = static_cast<int8_t>(b);
    } else {
      month = static_cast<int8_t>(a), year = static_cast<int16_t>(b);
    }
    day = 1;
  }
  if (time_text) {
    const int32_t tkind = classify_separators(*time_text, f, g);
    if (tkind == 2) {
      hour = static_cast<int8_t>(text_to_integer(time_text->substr(0, f - 1)));
      minute = static_cast<int8_t>(text_to_integer(time_text->substr(f, g - f - 1)));
      second = static_cast<int8_t>(text_to_integer(time_text->substr(g)));
    } else if (tkind == 1) {
      hour = static_cast<int8_t>(text_to_integer(time_text->substr(0, f - 1)));
      minute = static_cast<int8_t>(text_to_integer(time_text->substr(f)));
      second = 0;
    }
  } else {
    hour = 0;
    minute = 0;
    second = 0;
  }
  compute_seconds_of_date();
}

void DATE_TIME::copy_date(const DATE_TIME& source) {
  hour = source.hour;
  minute = source.minute;
  second = source.second;
  day = source.day;
  month = source.month;
  year = source.year;
  seconds_since_1970 = source.seconds_since_1970;
}

void DATE_TIME::add_seconds_to_date(int64_t n) {
  seconds_since_1970 += n;
  compute_date_of_seconds();
}

void DATE_TIME::add_steps_to_date(int32_t count, int32_t step) {
  add_seconds_to_date(int64_t{count} * step);
}

void DATE_TIME::compute_day_of_year() {
  const int32_t m = std::clamp<int32_t>(month, 1, 12);
  day_of_year = static_cast<int16_t>(day + days_before_month(year, m));
}

std::string DATE_TIME::format_date(bool with_time, char separator, bool compact) const {
  std::string s;
  if (compact) {
    s = integer_to_text(year) + two_digits(month) + two_digits(day);
    if (with_time) s += two_digits(hour) + two_digits(minute) + two_digits(second);
  } else {
    const std::string sep(1, separator);
    s = integer_to_text(day) + sep + integer_to_text(month) + sep + integer_to_text(year);
    if (with_time) {
      s += "_" + integer_to_text(hour) + sep + integer_to_text(minute) + sep +
           integer_to_text(second);
    }
  }
  if (s.size() > 21) s.resize(21);
  return s;
}

void DATE_TIME::write_date_file(std::optional<std::string_view> folder,
                                std::optional<std::string_view> file,
                                std::optional<int32_t> unit) const {
  const std::string text = " " + fit_text(format_date(true, '-', true), 21) + "\n" +
                           format_integer(year, 7) + "\n" + format_integer(month, 5) + "\n" +
                           format_integer(day, 5) + "\n" + format_integer(hour, 5) + "\n" +
                           format_integer(minute, 5) + "\n" + format_integer(second, 5) + "\n";
  if (unit) {
    std::FILE* f = unit_file(*unit);
    if (!f) stop("Error writing date file: unit " + integer_to_text(*unit) + " is not open");
    std::fwrite(text.data(), 1, text.size(), f);
    return;
  }
  if (!folder || !file) return;
  const std::string name = date_file_name(*folder, *file);
  if (!write_whole_file(name, text)) stop("Error opening file: " + name);
}

void DATE_TIME::read_date_file(std::optional<std::string_view> folder,
                               std::optional<std::string_view> file, std::optional<int32_t> unit) {
  std::FILE* f = nullptr;
  std::string name;
  if (unit) {
    f = unit_file(*unit);
    name = "unit " + integer_to_text(*unit);
    if (!f) read_error(name);
  } else {
    if (!folder || !file) return;
    name = date_file_name(*folder, *file);
    f = open_file(name, "r");
    if (!f) read_error(name);
  }
  static const char* const field_names[6] = {"year", "month", "day", "hour", "minute", "second"};
  int32_t fields[6] = {0, 0, 0, 0, 0, 0};
  std::string line;
  std::string failure;
  bool ok = read_line(f, line);  // the compact date of line 1 is not used
  if (!ok) failure = ", line 1: end of file";
  for (int k = 0; ok && k < 6; ++k) {
    ok = read_line(f, line);
    if (ok) {
      ListReader r(line);
      ok = r.read(fields[k]) == ListStatus::ok;
      if (!ok) {
        failure = ", line " + integer_to_text(k + 2) + " (" + field_names[k] + "): '" + line + "'";
      }
    } else {
      failure = ", line " + integer_to_text(k + 2) + " (" + field_names[k] + "): end of file";
    }
  }
  if (!unit) std::fclose(f);
  if (!ok) read_error(name + failure);
  year = static_cast<int16_t>(fields[0]);
  month = static_cast<int8_t>(fields[1]);
  day = static_cast<int8_t>(fields[2]);
  hour = static_cast<int8_t>(fields[3]);
  minute = static_cast<int8_t>(fields[4]);
  second = static_cast<int8_t>(fields[5]);
  compute_seconds_of_date();
}

int64_t count_steps_between_dates(const DATE_TIME& first, const DATE_TIME& second, int32_t step) {
  // The difference in 64 bits: in 32 it wraps for dates 68 years apart, and a count of
  // steps of a long series would come out negative.
  if (step == 0) stop("ERROR : a step of 0 s between two dates");
  return (second.seconds_since_1970 - first.seconds_since_1970) / step + 1;
}

int32_t count_steps_between(int32_t a, int32_t b, int32_t step) {
  if (step == 0) stop("ERROR : a step of 0 between two times");
  return static_cast<int32_t>((int64_t{b} - a) / step + 1);
}

int32_t count_steps_between_times(int32_t a, int32_t b, int32_t step) {
  return count_steps_between(a, b, step);
}

std::string current_date_text() {
  const std::tm t = local_now();
  return integer_to_text(t.tm_year + 1900) + integer_to_text(t.tm_mon + 1) +
         integer_to_text(t.tm_mday) + "-" + integer_to_text(t.tm_hour) + integer_to_text(t.tm_min) +
         integer_to_text(t.tm_sec);
}

DATE_TIME current_date_time() {
  const std::tm t = local_now();
  DATE_TIME d;
  d.year = static_cast<int16_t>(t.tm_year + 1900);
  d.month = static_cast<int8_t>(t.tm_mon + 1);
  d.day = static_cast<int8_t>(t.tm_mday);
  d.hour = static_cast<int8_t>(t.tm_hour);
  d.minute = static_cast<int8_t>(t.tm_min);
  d.second = static_cast<int8_t>(std::min(t.tm_sec, 59));  // a leap second counts as :59
  d.compute_seconds_of_date();
  return d;
}

int64_t current_time_seconds() { return current_date_time().seconds_since_1970; }

int32_t classify_separators(std::string_view text, int32_t& first, int32_t& last) {
  for (const char sep : {'/', '-', ':'}) {
    const size_t f = text.find(sep);
    if (f == std::string_view::npos) continue;
    const size_t g = text.rfind(sep);
    first = static_cast<int32_t>(f + 1);
    last = static_cast<int32_t>(g + 1);
    return f == g ? 1 : 2;
  }
  first = 0;
  last = 0;
  return 0;
}

std::string make_daily_identifier(int32_t a, int32_t b) {
  const std::tm t = local_now();
  return "KRV" + format_integer(t.tm_year + 1900, 4, 4) + two_digits(t.tm_mon + 1) +
         two_digits(t.tm_mday) + two_digits(a) + two_digits(b);
}

std::string make_monthly_identifier(int32_t a, int32_t b, int32_t c) {
  const std::tm t = local_now();
  return "KRV" + format_integer(t.tm_year + 1900, 4, 4) + two_digits(t.tm_mon + 1) + two_digits(a) +
         two_digits(b) + two_digits(c);
}

}  // namespace nolt
