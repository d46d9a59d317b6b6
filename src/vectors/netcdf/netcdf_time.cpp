#include "vectors/netcdf/netcdf_time.hpp"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace nolt {
namespace {

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (blank(text.back()) || text.back() == '\0')) text.remove_suffix(1);
  return text;
}

// Days before each month in a year of 365 days.
constexpr std::array<int32_t, 13> days_before = {0,   31,  59,  90,  120, 151, 181,
                                                 212, 243, 273, 304, 334, 365};

// Julian day number of the day (the day that begins at noon of 1 January 4713 BC, Julian, is 0).
// Both counts run in cycles from 1 March, so that the leap day ends its year.
int64_t gregorian_day_number(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = floor_div(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe + 1721120;
}
int64_t julian_day_number(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = floor_div(y, 4);
  const int64_t yoe = y - era * 4;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  return era * 1461 + yoe * 365 + doy + 1721118;
}
// Month and day from a day of a year that begins on 1 March (0 to 365).
void march_year_day(int64_t doy, int64_t& m, int64_t& d) {
  const int64_t mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
}
void gregorian_date(int64_t n, NETCDF_DATE& date) {
  const int64_t z = n - 1721120;
  const int64_t era = floor_div(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t m = 0, d = 0;
  march_year_day(doe - (365 * yoe + yoe / 4 - yoe / 100), m, d);
  date.year = yoe + era * 400 + (m <= 2);
  date.month = static_cast<int32_t>(m);
  date.day = static_cast<int32_t>(d);
}
void julian_date(int64_t n, NETCDF_DATE& date) {
  const int64_t z = n - 1721118;
  const int64_t era = floor_div(z, 1461);
  const int64_t doe = z - era * 1461;
  const int64_t yoe = (doe - doe / 1460) / 365;
  int64_t m = 0, d = 0;
  march_year_day(doe - 365 * yoe, m, d);
  date.year = yoe + era * 4 + (m <= 2);
  date.month = static_cast<int32_t>(m);
  date.day = static_cast<int32_t>(d);
}

// The first day of the Gregorian part of the standard calendar, 15 October 1582.
constexpr int64_t gregorian_reform = 2299161;

bool leap_gregorian(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
bool leap_julian(int64_t y) { return y % 4 == 0; }

int32_t month_length(NETCDF_CALENDAR c, int64_t y, int32_t m) {
  if (c == NETCDF_CALENDAR::day_360) return 30;
  const int32_t base = days_before[m] - days_before[m - 1];
  if (m != 2) return base;
  switch (c) {
    case NETCDF_CALENDAR::noleap:
      return 28;
    case NETCDF_CALENDAR::all_leap:
      return 29;
    case NETCDF_CALENDAR::julian:
      return leap_julian(y) ? 29 : 28;
    case NETCDF_CALENDAR::standard:
      return (y < 1582 ? leap_julian(y) : leap_gregorian(y)) ? 29 : 28;
    default:
      return leap_gregorian(y) ? 29 : 28;
  }
}

// The calendar's own count of days; the three of the civil kind count Julian day numbers.
int64_t day_number(NETCDF_CALENDAR c, int64_t y, int32_t m, int32_t d) {
  switch (c) {
    case NETCDF_CALENDAR::proleptic_gregorian:
      return gregorian_day_number(y, m, d);
    case NETCDF_CALENDAR::julian:
      return julian_day_number(y, m, d);
    case NETCDF_CALENDAR::standard: {
      const int64_t g = gregorian_day_number(y, m, d);
      return g >= gregorian_reform ? g : julian_day_number(y, m, d);
    }
    case NETCDF_CALENDAR::noleap:
      return y * 365 + days_before[m - 1] + d - 1;
    case NETCDF_CALENDAR::all_leap:
      return y * 366 + days_before[m - 1] + (m > 2) + d - 1;
    case NETCDF_CALENDAR::day_360:
      return y * 360 + (m - 1) * 30 + d - 1;
  }
  return 0;
}

void date_of_day(NETCDF_CALENDAR c, int64_t n, NETCDF_DATE& date) {
  const auto within_year = [&](int64_t length, bool leap) {
    date.year = floor_div(n, length);
    const int64_t doy = n - date.year * length;
    int32_t m = 1;
    while (m < 12 && doy >= days_before[m] + (leap && m >= 2)) ++m;
    date.month = m;
    date.day = static_cast<int32_t>(doy - days_before[m - 1] - (leap && m > 2) + 1);
  };
  switch (c) {
    case NETCDF_CALENDAR::proleptic_gregorian:
      return gregorian_date(n, date);
    case NETCDF_CALENDAR::julian:
      return julian_date(n, date);
    case NETCDF_CALENDAR::standard:
      return n >= gregorian_reform ? gregorian_date(n, date) : julian_date(n, date);
    case NETCDF_CALENDAR::noleap:
      return within_year(365, false);
    case NETCDF_CALENDAR::all_leap:
      return within_year(366, true);
    case NETCDF_CALENDAR::day_360:
      date.year = floor_div(n, 360);
      date.month = static_cast<int32_t>((n - date.year * 360) / 30 + 1);
      date.day = static_cast<int32_t>(n - date.year * 360 - (date.month - 1) * 30 + 1);
      return;
  }
}

// Reads an unsigned number of at most `most` digits; false when there is none.
bool digits(std::string_view& text, int64_t& value, size_t most = 18) {
  size_t k = 0;
  value = 0;
  while (k < text.size() && k < most && std::isdigit(static_cast<unsigned char>(text[k]))) {
    value = value * 10 + (text[k] - '0');
    ++k;
  }
  text.remove_prefix(k);
  return k > 0;
}
bool take(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

NETCDF_TIME_UNITS::NETCDF_TIME_UNITS(std::string_view units, std::string_view calendar) {
  const std::string name = lower(trimmed(calendar));
  if (name.empty() || name == "standard" || name == "gregorian") {
    calendar_ = NETCDF_CALENDAR::standard;
  } else if (name == "proleptic_gregorian") {
    calendar_ = NETCDF_CALENDAR::proleptic_gregorian;
  } else if (name == "julian") {
    calendar_ = NETCDF_CALENDAR::julian;
  } else if (name == "noleap" || name == "365_day") {
    calendar_ = NETCDF_CALENDAR::noleap;
  } else if (name == "all_leap" || name == "366_day") {
    calendar_ = NETCDF_CALENDAR::all_leap;
  } else if (name == "360_day") {
    calendar_ = NETCDF_CALENDAR::day_360;
  } else if (name == "none") {
    error_ = "its calendar \"none\" gives its times no date";
    return;
  } else {
    error_ = "its calendar \"" + std::string(trimmed(calendar)) +
             "\" is none of standard, "
             "gregorian, proleptic_gregorian, julian, noleap, 365_day, all_leap, 366_day, 360_day";
    return;
  }

  const std::string text = lower(trimmed(units));
  const size_t since = text.find(" since ");
  const std::string unit(trimmed(std::string_view(text).substr(0, since)));
  if (unit == "days" || unit == "day" || unit == "d") {
    unit_seconds_ = 86400.0;
  } else if (unit == "hours" || unit == "hour" || unit == "hr" || unit == "hrs" || unit == "h") {
    unit_seconds_ = 3600.0;
  } else if (unit == "minutes" || unit == "minute" || unit == "min" || unit == "mins") {
    unit_seconds_ = 60.0;
  } else if (unit == "seconds" || unit == "second" || unit == "sec" || unit == "secs" ||
             unit == "s") {
    unit_seconds_ = 1.0;
  } else if (unit == "months" || unit == "month" || unit == "years" || unit == "year" ||
             unit == "yr" || unit == "common_years" || unit == "common_year") {
    error_ = "its units \"" + std::string(trimmed(units)) + "\" count " + unit +
             ", which have no fixed length";
    return;
  } else {
    error_ = "its units \"" + std::string(trimmed(units)) +
             "\" are not days, hours, minutes or seconds since a date";
    return;
  }
  const auto bad_origin = [&] {
    error_ = "its units \"" + std::string(trimmed(units)) + "\" give no date of its calendar";
  };
  if (since == std::string::npos) {
    bad_origin();
    return;
  }

  // Origin: [-]Y-M-D, then optionally h[:m[:s[.f]]] after a blank or a T, then a zone: Z, UTC,
  // GMT or an offset of hours [and minutes] from universal time. Dates have no zone here: the
  // origin's clock is taken as it stands, whatever its zone, as ncdump gives it.
  std::string_view o = trimmed(std::string_view(text).substr(since + 7));
  const bool negative = take(o, '-');
  int64_t y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0;
  if (!digits(o, y, 9) || !take(o, '-') || !digits(o, m, 2) || !take(o, '-') || !digits(o, d, 2)) {
    bad_origin();
    return;
  }
  if (negative) y = -y;
  double fraction = 0.0;
  if (take(o, 't') || take(o, ' ')) {
    o = trimmed(o);
    if (digits(o, h, 2)) {
      if (take(o, ':')) {
        if (!digits(o, mi, 2)) {
          bad_origin();
          return;
        }
        if (take(o, ':')) {
          if (!digits(o, s, 2)) {
            bad_origin();
            return;
          }
          if (take(o, '.')) {
            double scale = 0.1;
            while (!o.empty() && std::isdigit(static_cast<unsigned char>(o.front()))) {
              fraction += scale * (o.front() - '0');
              scale /= 10.0;
              o.remove_prefix(1);
            }
          }
        }
      }
    }
  }
  o = trimmed(o);
  if (o == "z" || o == "utc" || o == "gmt") {
    o = {};
  } else if (!o.empty() && (o.front() == '+' || o.front() == '-')) {
    o.remove_prefix(1);
    int64_t zh = 0, zm = 0;
    if (!digits(o, zh, 2)) {
      bad_origin();
      return;
    }
    if (take(o, ':') && !digits(o, zm, 2)) {
      bad_origin();
      return;
    }
    if (zh > 14 || zm > 59) {
      bad_origin();
      return;
    }
  }
  if (!o.empty()) {
    bad_origin();
    return;
  }
  if (m < 1 || m > 12 || d < 1 || d > month_length(calendar_, y, static_cast<int32_t>(m)) ||
      h > 23 || mi > 59 || s > 59) {
    bad_origin();
    return;
  }
  const auto n = day_number(calendar_, y, static_cast<int32_t>(m), static_cast<int32_t>(d));
  // The ten days that the reform of 1582 left out are no dates of the standard calendar.
  if (calendar_ == NETCDF_CALENDAR::standard && y == 1582 && m == 10 && d > 4 && d < 15) {
    bad_origin();
    return;
  }
  origin_seconds_ = n * 86400 + h * 3600 + mi * 60 + s;
  origin_fraction_ = fraction;
}

std::optional<NETCDF_DATE> NETCDF_TIME_UNITS::date_of(double value) const {
  if (!error_.empty()) return std::nullopt;
  const double offset = value * unit_seconds_ + origin_fraction_;
  if (!std::isfinite(offset) || std::abs(offset) > 1e14) return std::nullopt;
  const int64_t t = origin_seconds_ + std::llround(offset);
  const int64_t n = floor_div(t, 86400);
  const int64_t clock = t - n * 86400;
  NETCDF_DATE date;
  date_of_day(calendar_, n, date);
  date.hour = static_cast<int32_t>(clock / 3600);
  date.minute = static_cast<int32_t>(clock / 60 % 60);
  date.second = static_cast<int32_t>(clock % 60);
  return date;
}

int64_t netcdf_date_label(const NETCDF_DATE& date) {
  // 2440588: the Julian day number of 1970-01-01. Days past the month's end run on.
  const int64_t n = gregorian_day_number(date.year, date.month, 1) + date.day - 1 - 2440588;
  return n * 86400 + date.hour * 3600 + date.minute * 60 + date.second;
}

std::string netcdf_label_text(int64_t seconds) {
  const int64_t n = floor_div(seconds, 86400);
  const int64_t clock = seconds - n * 86400;
  NETCDF_DATE date;
  gregorian_date(n + 2440588, date);
  date.hour = static_cast<int32_t>(clock / 3600);
  date.minute = static_cast<int32_t>(clock / 60 % 60);
  date.second = static_cast<int32_t>(clock % 60);
  return netcdf_date_text(date);
}

std::string netcdf_date_text(const NETCDF_DATE& date) {
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02d:%02d:%02d",
                static_cast<long long>(date.year), date.month, date.day, date.hour, date.minute,
                date.second);
  return text;
}

}  // namespace nolt
