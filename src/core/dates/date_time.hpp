#pragma once
// Calendar date and time (proleptic Gregorian, no time zone) with, beside the calendar fields,
// the seconds since 1970-01-01 00:00:00, so that series can be stepped, compared and subtracted
// in whole seconds. The two views are kept in step only by the operations that say so.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nolt {

class DATE_TIME {
 public:
  int8_t hour = 0;
  int8_t minute = 0;
  int8_t second = 0;
  int8_t day = 0;
  int8_t month = 0;
  int16_t year = 0;
  int64_t seconds_since_1970 = 0;  // negative before 1970
  int16_t day_of_year = 0;         // set only by compute_day_of_year

  DATE_TIME() = default;
  // Copies and assignments are copy_date: the target keeps its own day_of_year (a new date
  // starts with 0).
  DATE_TIME(const DATE_TIME& other) { copy_date(other); }
  DATE_TIME& operator=(const DATE_TIME& other) {
    copy_date(other);
    return *this;
  }

  // seconds_since_1970 from the calendar fields. A month outside 1 to 12 is clamped to it
  // where the month lengths are looked up.
  void compute_seconds_of_date();
  // The calendar fields from seconds_since_1970 (day_of_year is left alone).
  void compute_date_of_seconds();
  // Day first ("17/05/2024", "05/2024" for the 1st) or year first ("2024-05-17"); the time
  // "12:30:15" or "12:30". A date text without separator leaves the date; without a time text
  // the time is 00:00:00. Then compute_seconds_of_date.
  void set_date_from_text(std::string_view date_text,
                          std::optional<std::string_view> time_text = std::nullopt,
                          bool year_first = false);
  void copy_date(const DATE_TIME& source);
  void add_seconds_to_date(int64_t n);
  // count x step seconds, the product in 64 bits.
  void add_steps_to_date(int32_t count, int32_t step);
  void compute_day_of_year();
  // "5-1-2026_3-4-5" (normal form) or "20260105030405" (compact form), at most 21 characters.
  std::string format_date(bool with_time, char separator = '-', bool compact = false) const;
  // The seven lines of a date file, on the open unit when one is given, else into the file
  // named folder/file.date (replaced); with neither, nothing happens.
  void write_date_file(std::optional<std::string_view> folder = std::nullopt,
                       std::optional<std::string_view> file = std::nullopt,
                       std::optional<int32_t> unit = std::nullopt) const;
  // Reads the calendar fields of a date file written by write_date_file and computes the
  // seconds from them. A missing or short file stops the process.
  void read_date_file(std::optional<std::string_view> folder = std::nullopt,
                      std::optional<std::string_view> file = std::nullopt,
                      std::optional<int32_t> unit = std::nullopt);
};

// Divisible by 400, or by 4 and not by 100.
bool is_leap_year(int16_t year);

// (second's seconds - first's seconds) / step + 1, in 64 bits: the instants from the first
// date to the second at that step. A step of 0 stops the process.
int64_t count_steps_between_dates(const DATE_TIME& first, const DATE_TIME& second, int32_t step);
// (b - a) / step + 1.
int32_t count_steps_between(int32_t a, int32_t b, int32_t step);
int32_t count_steps_between_times(int32_t a, int32_t b, int32_t step);

// The current local year, month, day, "-", hour, minute, second, without leading zeros:
// "202615-345" on 5 January 2026 at 03:04:05.
std::string current_date_text();
// Seconds since 1970 of the current local date and time.
int64_t current_time_seconds();
// The current local date and time with its seconds; day_of_year 0.
DATE_TIME current_date_time();

// The separator of a date or time text: '/', else '-', else ':'. Its first and last 1-based
// positions are returned (0 when absent); the result is 0 (none), 1 (once) or 2 (more).
int32_t classify_separators(std::string_view text, int32_t& first, int32_t& last);

// "KRV", the current year (4 digits), month and day, then a and b, in 2 digits each.
std::string make_daily_identifier(int32_t a, int32_t b);
// "KRV", the current year (4 digits) and month, then a, b and c, in 2 digits each.
std::string make_monthly_identifier(int32_t a, int32_t b, int32_t c);

}  // namespace nolt
