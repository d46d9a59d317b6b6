#include "core/dates/date_time.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/units.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace chr = std::chrono;

DATE_TIME make_date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  DATE_TIME t;
  t.year = static_cast<int16_t>(y);
  t.month = static_cast<int8_t>(mo);
  t.day = static_cast<int8_t>(d);
  t.hour = static_cast<int8_t>(h);
  t.minute = static_cast<int8_t>(mi);
  t.second = static_cast<int8_t>(s);
  return t;
}

// Seconds since 1970 by the standard library's calendar.
int64_t chrono_seconds(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  const chr::sys_days day{chr::year{y} / chr::month{static_cast<unsigned>(mo)} /
                          chr::day{static_cast<unsigned>(d)}};
  return (day + chr::hours{h} + chr::minutes{mi} + chr::seconds{s}).time_since_epoch().count();
}

void expect_fields(const DATE_TIME& t, int y, int mo, int d, int h, int mi, int s) {
  EXPECT_EQ(t.year, y);
  EXPECT_EQ(t.month, mo);
  EXPECT_EQ(t.day, d);
  EXPECT_EQ(t.hour, h);
  EXPECT_EQ(t.minute, mi);
  EXPECT_EQ(t.second, s);
}

TEST(DateTime, SecondsOfKnownDates) {
  struct Case {
    int y, mo, d, h, mi, s;
    int64_t seconds;
  };
  const Case cases[] = {
      {1970, 1, 1, 0, 0, 0, 0},
      {2000, 2, 29, 12, 0, 0, 951825600},
      {2000, 3, 1, 0, 0, 0, 951868800},
      {1900, 3, 1, 0, 0, 0, -2203891200},  // 1900 is not a leap year
      {2024, 12, 31, 23, 59, 59, 1735689599},
      {1, 1, 1, 0, 0, 0, -62135596800},
      {1969, 12, 31, 23, 59, 59, -1},
  };
  for (const Case& c : cases) {
    DATE_TIME t = make_date(c.y, c.mo, c.d, c.h, c.mi, c.s);
    t.compute_seconds_of_date();
    EXPECT_EQ(t.seconds_since_1970, c.seconds) << c.y << "-" << c.mo << "-" << c.d;
    DATE_TIME back;
    back.seconds_since_1970 = c.seconds;
    back.compute_date_of_seconds();
    expect_fields(back, c.y, c.mo, c.d, c.h, c.mi, c.s);
  }
}

TEST(DateTime, ConversionsAgreeWithTheStandardCalendar) {
  // Every day from 1895 to 2105 (leap years, 1900, 2000, 2100 and 1970 included), at a
  // time of day that changes with the day, then a few far years.
  const chr::sys_days from{chr::year{1895} / 1 / 1};
  const chr::sys_days to{chr::year{2105} / 12 / 31};
  int k = 0;
  for (chr::sys_days day = from; day <= to; day += chr::days{1}, ++k) {
    const chr::year_month_day ymd{day};
    const int y = static_cast<int>(ymd.year());
    const int mo = static_cast<int>(static_cast<unsigned>(ymd.month()));
    const int d = static_cast<int>(static_cast<unsigned>(ymd.day()));
    const int h = k % 24;
    const int mi = (k * 7) % 60;
    const int s = (k * 13) % 60;
    DATE_TIME t = make_date(y, mo, d, h, mi, s);
    t.compute_seconds_of_date();
    const int64_t expected = chrono_seconds(y, mo, d, h, mi, s);
    ASSERT_EQ(t.seconds_since_1970, expected) << y << "-" << mo << "-" << d;
    DATE_TIME back;
    back.seconds_since_1970 = expected;
    back.compute_date_of_seconds();
    ASSERT_EQ(back.year, y);
    ASSERT_EQ(back.month, mo);
    ASSERT_EQ(back.day, d);
    ASSERT_EQ(back.hour, h);
    ASSERT_EQ(back.minute, mi);
    ASSERT_EQ(back.second, s);
    t.compute_day_of_year();
    const int64_t day_of_year = (day - chr::sys_days{ymd.year() / 1 / 1}).count() + 1;
    ASSERT_EQ(t.day_of_year, day_of_year) << y << "-" << mo << "-" << d;
  }
  for (const int y : {1, 4, 100, 400, 1600, 1601, 9999, 32767}) {
    for (const auto& [mo, d] :
         {std::pair{1, 1}, std::pair{2, 28}, std::pair{3, 1}, std::pair{12, 31}}) {
      DATE_TIME t = make_date(y, mo, d, 23, 59, 59);
      t.compute_seconds_of_date();
      EXPECT_EQ(t.seconds_since_1970, chrono_seconds(y, mo, d, 23, 59, 59)) << y;
      DATE_TIME back;
      back.seconds_since_1970 = t.seconds_since_1970;
      back.compute_date_of_seconds();
      expect_fields(back, y, mo, d, 23, 59, 59);
    }
  }
}

TEST(DateTime, LeapYears) {
  for (int y = 1; y <= 2400; ++y) {
    ASSERT_EQ(is_leap_year(static_cast<int16_t>(y)), chr::year{y}.is_leap()) << y;
  }
}

TEST(DateTime, DayOfYear) {
  struct Case {
    int y, mo, d, day_of_year;
  };
  const Case cases[] = {{2024, 12, 31, 366},
                        {2023, 12, 31, 365},
                        {2100, 3, 1, 60},
                        {2000, 3, 1, 61},
                        {2024, 1, 1, 1}};
  for (const Case& c : cases) {
    DATE_TIME t = make_date(c.y, c.mo, c.d);
    t.compute_day_of_year();
    EXPECT_EQ(t.day_of_year, c.day_of_year) << c.y;
  }
}

TEST(DateTime, DatesFromTexts) {
  struct Case {
    const char* date;
    std::optional<const char*> time;
    bool year_first;
    int y, mo, d, h, mi, s;
  };
  const Case cases[] = {
      {"05/2024", std::nullopt, false, 2024, 5, 1, 0, 0, 0},
      {"17/05/2024", "8:15:30", false, 2024, 5, 17, 8, 15, 30},
      {"2024-05-17", "12:30", true, 2024, 5, 17, 12, 30, 0},
      {"2024-05", std::nullopt, true, 2024, 5, 1, 0, 0, 0},
      {"'3-1-1999'", "23-59-58", false, 1999, 1, 3, 23, 59, 58},
      {"1:2:2003", "7", false, 2003, 2, 1, 10, 11, 12},  // a time without separator stays
  };
  for (const Case& c : cases) {
    DATE_TIME t = make_date(1, 1, 1, 10, 11, 12);
    if (c.time) {
      t.set_date_from_text(c.date, std::string_view(*c.time), c.year_first);
    } else {
      t.set_date_from_text(c.date, std::nullopt, c.year_first);
    }
    expect_fields(t, c.y, c.mo, c.d, c.h, c.mi, c.s);
    EXPECT_EQ(t.seconds_since_1970, chrono_seconds(c.y, c.mo, c.d, c.h, c.mi, c.s)) << c.date;
  }
  // A date text without separator leaves the date but the seconds are computed again.
  DATE_TIME t = make_date(2020, 6, 15, 1, 2, 3);
  t.seconds_since_1970 = 42;
  t.set_date_from_text("20200615", "04:05:06");
  expect_fields(t, 2020, 6, 15, 4, 5, 6);
  EXPECT_EQ(t.seconds_since_1970, chrono_seconds(2020, 6, 15, 4, 5, 6));

  ConsoleCapture cap;
  EXPECT_THROW(t.set_date_from_text("ab/cd/efgh"), ProcessStop);
}

TEST(DateTime, SeparatorsAreClassified) {
  struct Case {
    const char* text;
    int32_t kind, first, last;
  };
  const Case cases[] = {{"17/05/2024", 2, 3, 6},
                        {"05/2024", 1, 3, 3},
                        {"2024-05-17", 2, 5, 8},
                        {"12:30", 1, 3, 3},
                        {"1/2-3", 1, 2, 2},
                        {"20240517", 0, 0, 0},
                        {"", 0, 0, 0}};
  for (const Case& c : cases) {
    int32_t f = -1;
    int32_t g = -1;
    EXPECT_EQ(classify_separators(c.text, f, g), c.kind) << c.text;
    EXPECT_EQ(f, c.first) << c.text;
    EXPECT_EQ(g, c.last) << c.text;
  }
}

TEST(DateTime, CopyKeepsTheTargetsDayOfYear) {
  DATE_TIME source = make_date(2024, 3, 1, 6, 7, 8);
  source.compute_seconds_of_date();
  source.compute_day_of_year();
  DATE_TIME target;
  target.day_of_year = 200;
  target.copy_date(source);
  expect_fields(target, 2024, 3, 1, 6, 7, 8);
  EXPECT_EQ(target.seconds_since_1970, source.seconds_since_1970);
  EXPECT_EQ(target.day_of_year, 200);
  DATE_TIME assigned;
  assigned.day_of_year = 7;
  assigned = source;
  EXPECT_EQ(assigned.day_of_year, 7);
  const DATE_TIME constructed(source);
  EXPECT_EQ(constructed.day_of_year, 0);
  EXPECT_EQ(constructed.seconds_since_1970, source.seconds_since_1970);
}

TEST(DateTime, AddingSecondsAndSteps) {
  DATE_TIME t = make_date(2000, 1, 1);
  t.compute_seconds_of_date();
  t.add_steps_to_date(100000, 86400);  // 8,640,000,000 s: beyond 32 bits
  EXPECT_EQ(t.seconds_since_1970, chrono_seconds(2000, 1, 1) + 8640000000LL);
  const chr::year_month_day ymd{chr::sys_days{chr::year{2000} / 1 / 1} + chr::days{100000}};
  expect_fields(t, static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()), 0, 0, 0);
  t.add_seconds_to_date(-1);
  EXPECT_EQ(t.hour, 23);
  EXPECT_EQ(t.minute, 59);
  EXPECT_EQ(t.second, 59);
}

TEST(DateTime, StepCounts) {
  EXPECT_EQ(count_steps_between(0, 3600, 600), 7);
  EXPECT_EQ(count_steps_between(0, 3599, 600), 6);
  EXPECT_EQ(count_steps_between_times(600, 0, 600), 0);
  DATE_TIME a = make_date(1900, 1, 1);
  DATE_TIME b = make_date(2100, 1, 1);
  a.compute_seconds_of_date();
  b.compute_seconds_of_date();
  // 200 years of seconds do not fit in 32 bits.
  EXPECT_EQ(count_steps_between_dates(a, b, 1),
            chrono_seconds(2100, 1, 1) - chrono_seconds(1900, 1, 1) + 1);
  EXPECT_EQ(count_steps_between_dates(a, b, 86400), 73049 + 1);
  ConsoleCapture cap;
  EXPECT_THROW(count_steps_between(0, 10, 0), ProcessStop);
  EXPECT_THROW(count_steps_between_dates(a, b, 0), ProcessStop);
}

TEST(DateTime, FormattedDates) {
  const DATE_TIME t = make_date(2026, 1, 5, 3, 4, 5);
  EXPECT_EQ(t.format_date(true), "5-1-2026_3-4-5");
  EXPECT_EQ(t.format_date(false), "5-1-2026");
  EXPECT_EQ(t.format_date(true, '-', true), "20260105030405");
  EXPECT_EQ(t.format_date(false, '/', true), "20260105");
  EXPECT_EQ(make_date(2026, 12, 31, 23, 59, 59).format_date(true, ':'), "31:12:2026_23:59:59");
  EXPECT_EQ(make_date(-32000, -12, -31, -23, -59, -59).format_date(true).size(), 21u);
}

TEST(DateTime, DateFileRoundTrip) {
  std::filesystem::create_directory("sim");
  DATE_TIME t = make_date(2026, 12, 17, 5, 7, 9);
  t.compute_seconds_of_date();
  t.write_date_file("sim", "run");
  const std::string expected =
      " 20261217050709       \n   2026\n   12\n   17\n    5\n    7\n    9\n";
  EXPECT_EQ(test::read_file("sim/run.date"), expected);

  DATE_TIME r;
  r.read_date_file("sim", "run");
  expect_fields(r, 2026, 12, 17, 5, 7, 9);
  EXPECT_EQ(r.seconds_since_1970, chrono_seconds(2026, 12, 17, 5, 7, 9));

  // The seconds always come from the calendar lines, never from line 1.
  test::write_file("sim/edit.date", " 19990101000000\r\n 2000 \n 2\n29\n 12\n0\n  1\n");
  r.read_date_file("sim/", "edit");
  expect_fields(r, 2000, 2, 29, 12, 0, 1);
  EXPECT_EQ(r.seconds_since_1970, 951825601);

  // On open units.
  const int32_t u = get_free_unit();
  ASSERT_TRUE(open_unit(u, "unit.date", "w"));
  t.write_date_file(std::nullopt, std::nullopt, u);
  close_unit(u);
  EXPECT_EQ(test::read_file("unit.date"), expected);
  const int32_t v = get_free_unit();
  ASSERT_TRUE(open_unit(v, "unit.date", "r"));
  DATE_TIME ru;
  ru.read_date_file(std::nullopt, std::nullopt, v);
  EXPECT_TRUE(unit_is_open(v));  // a unit given by the caller stays open
  close_unit(v);
  EXPECT_EQ(ru.seconds_since_1970, t.seconds_since_1970);

  // Without folder and file nothing is written or read.
  t.write_date_file("sim", std::nullopt);
  DATE_TIME untouched = make_date(1, 2, 3);
  untouched.read_date_file(std::nullopt, "run");
  expect_fields(untouched, 1, 2, 3, 0, 0, 0);
}

TEST(DateTime, MissingOrShortDateFileStops) {
  ConsoleCapture cap;
  DATE_TIME t;
  EXPECT_THROW(t.read_date_file(".", "missing"), ProcessStop);
  EXPECT_FALSE(std::filesystem::exists("missing.date"));
  // The stop names the file, the line and what stands on it.
  const auto message_of = [&t](const char* file) {
    try {
      t.read_date_file(".", file);
    } catch (const ProcessStop& e) {
      return e.message();
    }
    return std::string("no stop");
  };
  test::write_file("short.date", " 20260101000000\n   2026\n    1\n");
  EXPECT_EQ(message_of("short"), "Error reading date file: ./short.date, line 4 (day): end of file");
  test::write_file("bad.date", " x\n   2026\n    1\n    1\n   aa\n    0\n    0\n");
  EXPECT_EQ(message_of("bad"), "Error reading date file: ./bad.date, line 5 (hour): '   aa'");
  test::write_file("empty.date", "");
  EXPECT_EQ(message_of("empty"), "Error reading date file: ./empty.date, line 1: end of file");
  EXPECT_THROW(t.write_date_file("no/such", "run"), ProcessStop);
}

TEST(DateTime, CurrentDateAndIdentifiers) {
  const std::time_t before = std::time(nullptr);
  const DATE_TIME now = current_date_time();
  const int64_t seconds = current_time_seconds();
  const std::string text = current_date_text();
  const std::string daily = make_daily_identifier(3, 12);
  const std::string monthly = make_monthly_identifier(1, 2, 3);
  const std::time_t after = std::time(nullptr);
  std::tm lb{};
  std::tm la{};
  localtime_r(&before, &lb);
  localtime_r(&after, &la);
  EXPECT_EQ(now.day_of_year, 0);
  EXPECT_GE(now.year, lb.tm_year + 1900);
  EXPECT_LE(now.year, la.tm_year + 1900);
  // The local seconds of the date agree with its calendar fields.
  DATE_TIME check = now;
  check.compute_seconds_of_date();
  EXPECT_EQ(check.seconds_since_1970, now.seconds_since_1970);
  EXPECT_GE(seconds, now.seconds_since_1970);
  EXPECT_LE(seconds - now.seconds_since_1970, after - before + 1);
  // Year, month and day without leading zeros, '-', then 1 to 6 digits.
  const size_t dash = text.find('-');
  ASSERT_NE(dash, std::string::npos) << text;
  const std::string date = text.substr(0, dash);
  const std::string rest = text.substr(dash + 1);
  EXPECT_TRUE(date.size() >= 6 && date.size() <= 8 && date[4] != '0' &&
              test::fits_layout(date, std::string(date.size(), '#')))
      << text;
  EXPECT_TRUE(!rest.empty() && rest.size() <= 6 &&
              test::fits_layout(rest, std::string(rest.size(), '#')))
      << text;
  EXPECT_TRUE(test::fits_layout(daily, "KRV########0312"));
  EXPECT_TRUE(test::fits_layout(monthly, "KRV######010203"));
  EXPECT_EQ(daily.substr(3, 4), std::to_string(now.year));
}

TEST(DateTime, MonthOutsideTheYearIsClamped) {
  DATE_TIME low = make_date(2024, 0, 10);
  DATE_TIME jan = make_date(2024, 1, 10);
  DATE_TIME high = make_date(2024, 13, 10);
  DATE_TIME dec = make_date(2024, 12, 10);
  for (DATE_TIME* t : {&low, &jan, &high, &dec}) {
    t->compute_seconds_of_date();
    t->compute_day_of_year();
  }
  EXPECT_EQ(low.seconds_since_1970, jan.seconds_since_1970);
  EXPECT_EQ(high.seconds_since_1970, dec.seconds_since_1970);
  EXPECT_EQ(high.day_of_year, dec.day_of_year);
}

}  // namespace
}  // namespace nolt
