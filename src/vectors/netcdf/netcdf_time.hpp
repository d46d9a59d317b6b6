#pragma once
// Times of a netCDF time axis: the "units" text ("<unit> since <origin>") and the "calendar" of
// its coordinate variable, and the calendar date and clock time that a stored value stands for.
//
// Climate model output counts its days on calendars other than the civil one: years of 365 days
// ("noleap", "365_day"), of 366 ("all_leap", "366_day"), of twelve months of 30 days ("360_day"),
// the Julian calendar ("julian"), the Gregorian one extended back before 1582
// ("proleptic_gregorian") and the mixed Julian-Gregorian "standard" ("gregorian"), which is also
// that of an axis without calendar. A date is kept as it stands in its calendar: its label is the
// seconds since 1970 that the same year, month, day and clock time take on the proleptic
// Gregorian calendar of DATE_TIME, so that a date of a 365-day year labels the civil day of the
// same name. Dates have no time zone, as those of DATE_TIME: the zone of an origin is left aside.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nolt {

enum class NETCDF_CALENDAR { standard, proleptic_gregorian, julian, noleap, all_leap, day_360 };

// A date and clock time of a netCDF calendar.
struct NETCDF_DATE {
  int64_t year = 0;
  int32_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

class NETCDF_TIME_UNITS {
 public:
  // The units and calendar texts as read; `error` tells why they cannot be used, empty when
  // they can: a calendar of no known name (or "none"), a unit of no fixed length ("months",
  // "years"), no "since", or an origin that is no date of the calendar.
  NETCDF_TIME_UNITS(std::string_view units, std::string_view calendar);

  const std::string& error() const { return error_; }
  NETCDF_CALENDAR calendar() const { return calendar_; }

  // The date that a stored value stands for, rounded to the nearest second; none for a value
  // that is not finite or lies more than 10^14 s (3 million years) from the origin.
  std::optional<NETCDF_DATE> date_of(double value) const;

 private:
  std::string error_;
  NETCDF_CALENDAR calendar_ = NETCDF_CALENDAR::standard;
  double unit_seconds_ = 0.0;
  int64_t origin_seconds_ = 0;    // seconds of the origin on the calendar's own day count
  double origin_fraction_ = 0.0;  // and the fraction of a second it gives beyond them
};

// The seconds since 1970 of the date's year, month, day and clock time on the proleptic
// Gregorian calendar (a 30 February of a 360-day year becomes 2 March).
int64_t netcdf_date_label(const NETCDF_DATE& date);

// "2020-02-29 06:00:00".
std::string netcdf_date_text(const NETCDF_DATE& date);
// The civil date and time of seconds since 1970, in the same form.
std::string netcdf_label_text(int64_t seconds);

}  // namespace nolt
