#include "vectors/netcdf/netcdf_time.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/process/run_command.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// The dates that ncdump -t gives the values of a time variable: "2000-01-01", "2000-01-01 06",
// "2000-01-01 06:30" or "2000-01-01 06:30:15.5", as fields with the seconds as a real.
struct DumpedDate {
  long long year = 0;
  int month = 0, day = 0, hour = 0, minute = 0;
  double second = 0.0;
};
std::vector<DumpedDate> ncdump_dates(const std::string& file) {
  std::string out;
  EXPECT_EQ(run_command_capture("ncdump", {"-t", "-v", "time", file}, out), 0);
  std::vector<DumpedDate> dates;
  const size_t from = out.find("time = \"", out.find("data:"));
  const size_t to = out.find(';', from);
  for (size_t p = out.find('"', from); p < to; p = out.find('"', p + 1)) {
    const size_t end = out.find('"', p + 1);
    DumpedDate d;
    std::sscanf(out.substr(p + 1, end - p - 1).c_str(), "%lld-%d-%d %d:%d:%lf", &d.year, &d.month,
                &d.day, &d.hour, &d.minute, &d.second);
    dates.push_back(d);
    p = end;
  }
  return dates;
}

// A file of one time variable of these units, calendar and values, made by ncgen.
std::string time_file(const std::string& name, const std::string& units,
                      const std::string& calendar, const std::vector<double>& values) {
  std::string cdl = "netcdf t {\ndimensions:\n  time = " + std::to_string(values.size()) +
                    " ;\nvariables:\n  double time(time) ;\n    time:units = \"" + units + "\" ;\n";
  if (!calendar.empty()) cdl += "    time:calendar = \"" + calendar + "\" ;\n";
  cdl += "data:\n  time = ";
  for (size_t k = 0; k < values.size(); ++k) {
    char v[40];
    std::snprintf(v, sizeof v, "%.17g", values[k]);
    cdl += std::string(k ? ", " : "") + v;
  }
  cdl += " ;\n}\n";
  test::write_file(name + ".cdl", cdl);
  EXPECT_EQ(run_command("ncgen", {"-o", name, name + ".cdl"}), 0) << cdl;
  return name;
}

// The dates of every calendar of climate files, checked against those ncdump -t gives: odd
// origins (no clock, an hour alone, a T and a Z, one-digit fields, year 1, a leap day, a 30
// February), fractional and negative values, and spans over leap days and over years that the
// calendars count apart (1900 is a Julian leap year only).
TEST(NetcdfTimeUnits, DatesOfEveryCalendarAsNcdumpGivesThem) {
  struct Case {
    const char* units;
    const char* calendar;
    std::vector<double> values;
  };
  const std::vector<Case> cases = {
      {"days since 1949-12-01 00:00:00", "360_day", {0, 29.5, 30, 89.25, 359.75, 360, 18262.5}},
      {"hours since 2000-1-1 6", "noleap", {0, 1416, 1417.5, 8759, 8760, -1, 35040}},
      {"days since 2000-02-30", "360_day", {-1, 0, 1, 330, 1e4}},
      {"hours since 2004-01-01", "365_day", {1415, 1416, 1440, 8760, 8784}},
      {"days since 2001-01-01", "all_leap", {58, 59, 60, 365, 366, 731}},
      {"days since 1899-03-01", "366_day", {0, 365, 366, 367}},
      {"seconds since 1850-01-01T00:00:00Z", "julian", {0, 86400, 4733510400, -86400, 5e9}},
      {"days since 1899-12-31", "julian", {0, 59, 60, 366, 36890}},
      {"days since 1899-12-31", "proleptic_gregorian", {0, 59, 60, 366, 36890}},
      {"days since 0001-01-01", "proleptic_gregorian", {0, 365, 577736.5, 730119}},
      {"days since 1-1-1", "noleap", {0, 364, 365, 730000}},
      {"minutes since 2000-02-29 23:59", "standard", {0, 1, 60, 525600}},
      {"hours since 1970-01-01 00:00:00.0", "gregorian", {0, 0.5, 438288, 438288.25, -24}},
      {"days since 2020-01-01", "", {0, 0.041666666666666664, 59, 60, 365.999988425926}},
      {"days since 1500-03-01", "standard", {0, 30, 365, 20000}},
      {"seconds since 1970-1-1", "", {0, 1, 1e9, -1e9}},
      {"days since 2000-01-01 12:00:00 +06:00", "", {0, 1, 0.25, -0.5, 366}},
  };
  int32_t n = 0;
  for (const Case& c : cases) {
    const std::string file =
        time_file("t" + std::to_string(++n) + ".nc", c.units, c.calendar, c.values);
    const std::vector<DumpedDate> dumped = ncdump_dates(file);
    ASSERT_EQ(dumped.size(), c.values.size()) << c.units << " " << c.calendar;
    const NETCDF_TIME_UNITS units(c.units, c.calendar);
    ASSERT_EQ(units.error(), "") << c.units << " " << c.calendar;
    for (size_t k = 0; k < c.values.size(); ++k) {
      const auto date = units.date_of(c.values[k]);
      ASSERT_TRUE(date.has_value()) << c.units << " " << c.values[k];
      const DumpedDate& d = dumped[k];
      const std::string what = std::string(c.units) + " (" + c.calendar + ") " +
                               std::to_string(c.values[k]) + ": " + netcdf_date_text(*date);
      EXPECT_EQ(date->year, d.year) << what;
      EXPECT_EQ(date->month, d.month) << what;
      EXPECT_EQ(date->day, d.day) << what;
      // Ours rounds to the second.
      const double ours = date->hour * 3600.0 + date->minute * 60.0 + date->second;
      const double theirs = d.hour * 3600.0 + d.minute * 60.0 + d.second;
      EXPECT_LE(std::abs(ours - theirs), 0.5) << what;
    }
  }
}

// The origin's zone, which dates without zone leave aside as ncdump does; the ten days of
// October 1582 that the standard calendar lacks, which ncdump counts; calendar names in
// capitals; and the label of a date, the same fields on the civil calendar.
TEST(NetcdfTimeUnits, ZonesTheGregorianReformAndLabels) {
  struct Case {
    const char* units;
    const char* calendar;
    double value;
    const char* date;
  };
  const std::vector<Case> cases = {
      {"days since 2000-01-01 12:00:00 +06:00", "", 0.0, "2000-01-01 12:00:00"},
      {"seconds since 1992-10-8 15:15:42.5 -6:00", "", 0.0, "1992-10-08 15:15:43"},
      {"hours since 2000-01-01 UTC", "Gregorian", 1.0, "2000-01-01 01:00:00"},
      {"days since 1582-10-01", "standard", 4.0, "1582-10-15 00:00:00"},
      {"days since 1582-10-15", "standard", -1.0, "1582-10-04 00:00:00"},
      {"days since 1582-10-01", "proleptic_gregorian", 4.0, "1582-10-05 00:00:00"},
      {"Days since 2001-01-01", "NOLEAP", 59.0, "2001-03-01 00:00:00"},
  };
  for (const Case& c : cases) {
    const NETCDF_TIME_UNITS units(c.units, c.calendar);
    ASSERT_EQ(units.error(), "") << c.units;
    const auto date = units.date_of(c.value);
    ASSERT_TRUE(date.has_value()) << c.units;
    EXPECT_EQ(netcdf_date_text(*date), c.date) << c.units << " " << c.value;
  }
  // Labels: 30 February of a 360-day year is the civil 1 March of a leap year, and a date of
  // the civil calendar keeps its seconds since 1970.
  EXPECT_EQ(netcdf_date_label({2000, 2, 30, 0, 0, 0}), 951868800);
  EXPECT_EQ(netcdf_date_label({2020, 1, 1, 6, 0, 0}), 1577858400);
  EXPECT_EQ(netcdf_date_label({1969, 12, 31, 23, 59, 59}), -1);
  EXPECT_EQ(netcdf_label_text(1577858400), "2020-01-01 06:00:00");
  EXPECT_EQ(netcdf_label_text(-1), "1969-12-31 23:59:59");
}

// Units and calendars that give no dates say why; values that are no times give none.
TEST(NetcdfTimeUnits, UnitsAndCalendarsThatGiveNoDates) {
  struct Case {
    const char* units;
    const char* calendar;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"days since 2000-01-01", "none", "its calendar \"none\" gives its times no date"},
      {"days since 2000-01-01", "lunar", "its calendar \"lunar\" is none of standard"},
      {"months since 2000-01-01", "360_day",
       "its units \"months since 2000-01-01\" count months, which have no fixed length"},
      {"years since 1850-1-1", "", "count years, which have no fixed length"},
      {"days after 2000-01-01", "", "are not days, hours, minutes or seconds since a date"},
      {"days", "", "give no date of its calendar"},
      {"days since 2000-02-30", "noleap", "give no date of its calendar"},
      {"days since 2001-02-29", "", "give no date of its calendar"},
      {"days since 1582-10-10", "standard", "give no date of its calendar"},
      {"days since 2000-13-01", "360_day", "give no date of its calendar"},
      {"hours since 2000-01-01 25:00", "", "give no date of its calendar"},
      {"hours since 2000-01-01 00:00 +15:00", "", "give no date of its calendar"},
      {"hours since 2000-01-01 in the morning", "", "give no date of its calendar"},
      {"hours since yesterday", "", "give no date of its calendar"},
  };
  for (const Case& c : cases) {
    const NETCDF_TIME_UNITS units(c.units, c.calendar);
    EXPECT_NE(units.error().find(c.error), std::string::npos)
        << c.units << " (" << c.calendar << "): " << units.error();
    EXPECT_FALSE(units.date_of(0.0).has_value()) << c.units;
  }
  const NETCDF_TIME_UNITS days("days since 2000-01-01", "");
  for (const double v : {double(NAN), double(INFINITY), 9.969209968386869e36, 1.2e9}) {
    EXPECT_FALSE(days.date_of(v).has_value()) << v;
  }
}

}  // namespace
}  // namespace nolt
