#include "hydrology/series/histograph.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/series/series_test_support.hpp"

namespace nolt {
namespace {

std::string stop_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const ProcessStop& s) {
    return s.message();
  }
  return "no stop";
}

std::string folder() { return test::temp_dir().string() + "/"; }

TEST(HistographFile, ReadsNamesDatesAndValues) {
  test::write_file(test::temp_dir() / "Ourthe.hyd",
                   "'Ourthe at Tabreux'  ignored\n2\n8\n3\n"
                   "1 3 2001 6 30 15  1.5 -9999\n"
                   "1,3,2001,7,30,15, 9999, -9998\n"
                   "1 3 2001 9 0 0\n 2.5 -9999.0\n");
  HIST_HYDRO h;
  h.read_histograph_file(folder(), "Ourthe.hyd  ");
  EXPECT_EQ(h.series_name, "Ourthe at Tabreux");
  EXPECT_EQ(h.directory, folder());
  EXPECT_EQ(h.file_name, "Ourthe.hyd");
  EXPECT_EQ(h.extension, "hyd");
  EXPECT_EQ(h.nb_columns, 2);
  ASSERT_EQ(h.nb, 3);
  const int64_t t0 = test::seconds_of(1, 3, 2001, 6) + 30 * 60 + 15;
  EXPECT_EQ(std::vector<int64_t>(h.times.begin(), h.times.end()),
            (std::vector<int64_t>{t0, t0 + 3600, test::seconds_of(1, 3, 2001, 9)}));
  // Only -9999 itself reads as nothing.
  EXPECT_EQ(std::vector<double>(h.flows.begin(), h.flows.end()),
            (std::vector<double>{1.5, 9999, 2.5, 0, -9998, 0}));
  EXPECT_EQ(h.first_time, t0);
  EXPECT_EQ(h.last_time, h.times(3));
  EXPECT_EQ(std::vector<int32_t>(h.time_steps.begin(), h.time_steps.end()),
            (std::vector<int32_t>{3600, 5400 - 15}));
}

TEST(HistographFile, DateColumnsFollowTheColumnCountsAndExtensionsTheLastDot) {
  const struct {
    std::string file;
    int total;
    std::string row;
    int64_t time;
    std::string extension;
  } cases[] = {
      {"a.hyeto", 5, "2 3 2001 7 4.5", test::seconds_of(2, 3, 2001, 7), "hyeto"},
      {"b.x.temp", 6, "2 3 2001 4.5", test::seconds_of(2, 3, 2001), "temp"},
      {"noext", 9, "2 3 2001 4.5", test::seconds_of(2, 3, 2001), "noext"},
  };
  for (const auto& c : cases) {
    test::write_file(test::temp_dir() / c.file,
                     "s\n1\n" + std::to_string(c.total) + "\n1\n" + c.row + "\n");
    HISTOGRAPH h;
    h.read_histograph_file(folder(), c.file);
    EXPECT_EQ(h.extension, c.extension) << c.file;
    ASSERT_EQ(h.nb, 1) << c.file;
    EXPECT_EQ(h.times(1), c.time) << c.file;
    EXPECT_EQ(h.flows(1, 1), 4.5) << c.file;
    EXPECT_EQ(h.first_time, h.last_time);
    EXPECT_EQ(h.time_steps.size(), 0);
  }
}

TEST(HistographFile, KindColumnsByExtensionAndMode) {
  const struct {
    std::string extension;
    int8_t mode;
    int32_t nb;
    std::vector<int32_t> columns;
    std::string console;
  } cases[] = {
      {"hyd", 1, 2, {1}, ""},    {"hyd", 2, 2, {2}, ""},
      {"piezo", 1, 1, {1}, ""},  {"piezo", 2, 1, {}, " Pas de donnée transformée pour ce type\n"},
      {"hyeto", 2, 2, {2}, ""},  {"temp", 1, 3, {1, 2}, ""},
      {"temp  ", 2, 3, {3}, ""}, {"HYD", 1, -1, {}, ""},
      {"hydro", 1, -1, {}, ""},  {"temp", 3, 3, {}, ""},
  };
  for (const auto& c : cases) {
    ConsoleCapture capture;
    int32_t nb = -1;
    Array1<int32_t> columns;
    get_kind_columns(c.extension, nb, columns, c.mode);
    EXPECT_EQ(nb, c.nb) << c.extension;
    EXPECT_EQ(std::vector<int32_t>(columns.begin(), columns.end()), c.columns) << c.extension;
    EXPECT_EQ(columns.is_allocated(), !c.columns.empty()) << c.extension;
    EXPECT_EQ(capture.text(), c.console) << c.extension;
  }
}

TEST(HistographFile, ListGrowsByItsIncrementAndHoldsTheSeriesThemselves) {
  std::vector<HIST_PIEZO> series(31);
  DYNAMIC_LIST_OF_HISTOGRAPHS list;
  list.init_list_of_histographs();
  list.append_histograph(series[0]);
  EXPECT_EQ(list.capacity, 30);
  for (size_t i = 1; i < 30; ++i) list.append_histograph(series[i]);
  EXPECT_EQ(list.capacity, 30);
  list.append_histograph(series[30]);
  EXPECT_EQ(list.capacity, 60);
  ASSERT_EQ(list.count, 31);
  for (int32_t i = 1; i <= 31; ++i)
    EXPECT_EQ(list.cells(i).histograph, &series[static_cast<size_t>(i - 1)]);
}

TEST(HistographFile, KindParametersAreReachedByTheirCodes) {
  HIST_HYDRO q;
  HIST_TEMPERATURE t;
  HISTOGRAPH plain;
  int32_t* integer = nullptr;
  double* real = nullptr;
  q.get_integer_parameter_address(integer, 2);
  EXPECT_EQ(integer, &q.kSF);
  q.get_real_parameter_address(real, 1);
  EXPECT_EQ(real, &q.wSF);
  t.get_integer_parameter_address(integer, 1);
  EXPECT_EQ(integer, &t.etp_method);
  int32_t* untouched = nullptr;
  t.get_integer_parameter_address(untouched, 2);
  plain.get_integer_parameter_address(untouched, 1);
  q.get_integer_parameter_address(untouched, 1);
  EXPECT_EQ(untouched, nullptr);
  EXPECT_EQ(q.kSF, -9999);
  EXPECT_EQ(q.wSF, -9999.0);
  EXPECT_EQ(t.etp_method, 1);
}

TEST(HistographFile, MissingShortOrRepeatedReadsStopNamingTheFile) {
  const std::string path = folder() + "s.hyd";
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"s\n1\n7\n2\n1 1 2001 0 0 0 5\n", "Error reading " + path + ": the file ends at row 2"},
      {"s\n1\n7\n1\n1 1 2001 0 0 0 x\n",
       "Error reading " + path + ": a value cannot be read at row 1"},
      {"s\n1\n7\n1\n1 1 2001 300 0 0 5\n",
       "Error reading " + path + ": a date field out of its range at row 1"},
      {"s\none\n",
       "Error reading " + path + ": a value cannot be read at line 2 (the number of values)"},
      {"s\n1\n7\n-2\n", "Error reading " + path + ": a negative count at line 2 or 4"},
  };
  for (const auto& c : cases) {
    test::write_file(test::temp_dir() / "s.hyd", c.text);
    HIST_HYDRO h;
    EXPECT_EQ(stop_of([&] { h.read_histograph_file(folder(), "s.hyd"); }), c.message);
  }
  HIST_HYDRO h;
  EXPECT_EQ(stop_of([&] { h.read_histograph_file(folder(), "none.hyd"); }),
            "Missing file : " + folder() + "none.hyd");
  test::write_file(test::temp_dir() / "s.hyd", "s\n1\n7\n1\n1 1 2001 0 0 0 5\n");
  h.read_histograph_file(folder(), "s.hyd");
  EXPECT_EQ(stop_of([&] { h.read_histograph_file(folder(), "s.hyd"); }),
            "The series " + path + " was already read");
}

// Rows whose date the calendar lacks, whose time does not follow the row before, or whose value
// is no number stop naming the file, the rows and their dates: 31 April would read as 1 May, a
// repeated hour would shift every day aggregated after it, and a NaN would spread into every
// aggregate over it. Leap days, irregular steps and 24:00:00 read.
TEST(HistographFile, RowsOutsideTheCalendarOrOutOfOrderStop) {
  const std::string path = folder() + "c.hyeto";
  const struct {
    const char* what;
    std::string rows;
    std::string message;  // empty: the file reads
  } cases[] = {
      {"leap day, irregular steps", "28 2 2024 23 0 0 1\n29 2 2024 0 0 0 2\n1 3 2024 6 30 0 3\n",
       ""},
      {"24:00:00 closes its day", "31 12 2023 23 0 0 1\n31 12 2023 24 0 0 2\n1 1 2024 1 0 0 3\n",
       ""},
      {"29 February of a common year", "28 2 2023 0 0 0 1\n29 2 2023 0 0 0 2\n2 3 2023 0 0 0 3\n",
       "the date 29/2/2023 00:00:00 is not one of the calendar at row 2"},
      {"31 April", "30 4 2001 0 0 0 1\n31 4 2001 0 0 0 2\n2 5 2001 0 0 0 3\n",
       "the date 31/4/2001 00:00:00 is not one of the calendar at row 2"},
      {"month 13", "1 12 2001 0 0 0 1\n1 13 2001 0 0 0 2\n1 2 2002 0 0 0 3\n",
       "the date 1/13/2001 00:00:00 is not one of the calendar at row 2"},
      {"day 0", "0 1 2001 0 0 0 1\n1 1 2001 0 0 0 2\n2 1 2001 0 0 0 3\n",
       "the date 0/1/2001 00:00:00 is not one of the calendar at row 1"},
      {"minute 60", "1 1 2001 0 0 0 1\n1 1 2001 0 60 0 2\n2 1 2001 0 0 0 3\n",
       "the date 1/1/2001 00:60:00 is not one of the calendar at row 2"},
      {"24:30", "1 1 2001 0 0 0 1\n1 1 2001 24 30 0 2\n3 1 2001 0 0 0 3\n",
       "the date 1/1/2001 24:30:00 is not one of the calendar at row 2"},
      {"a repeated hour", "1 1 2001 0 0 0 1\n1 1 2001 1 0 0 2\n1 1 2001 1 0 0 3\n",
       "the time of row 3 (1/1/2001 01:00:00) does not follow that of row 2 (1/1/2001 01:00:00)"},
      {"a row back in time", "1 1 2001 0 0 0 1\n3 1 2001 0 0 0 2\n2 1 2001 0 0 0 3\n",
       "the time of row 3 (2/1/2001 00:00:00) does not follow that of row 2 (3/1/2001 00:00:00)"},
      {"a value that is no number", "1 1 2001 0 0 0 1\n2 1 2001 0 0 0 nan\n3 1 2001 0 0 0 3\n",
       "the value nan of column 1 at row 2 (2/1/2001 00:00:00) is no number; no data is -9999"},
      {"an infinite value", "1 1 2001 0 0 0 1\n2 1 2001 0 0 0 2\n3 1 2001 0 0 0 -inf\n",
       "the value -inf of column 1 at row 3 (3/1/2001 00:00:00) is no number; no data is -9999"},
      {"a step past 32 bits", "1 1 1901 0 0 0 1\n1 1 1980 0 0 0 2\n2 1 1980 0 0 0 3\n",
       "the time of row 2 (1/1/1980 00:00:00) is more than 2147483647 s after that of row 1 "
       "(1/1/1901 00:00:00)"},
  };
  for (const auto& c : cases) {
    test::write_file(test::temp_dir() / "c.hyeto", "s\n1\n7\n3\n" + c.rows);
    HIST_HYETO h;
    if (c.message.empty()) {
      h.read_histograph_file(folder(), "c.hyeto");
      ASSERT_EQ(h.nb, 3) << c.what;
      for (int32_t i = 1; i <= 2; ++i) {
        EXPECT_EQ(h.time_steps(i), h.times(i + 1) - h.times(i)) << c.what;
        EXPECT_GT(h.time_steps(i), 0) << c.what;
      }
      continue;
    }
    EXPECT_EQ(stop_of([&] { h.read_histograph_file(folder(), "c.hyeto"); }),
              "Error reading " + path + ": " + c.message)
        << c.what;
  }
}

template <class T>
void put(std::string& bytes, T value) {
  const size_t at = bytes.size();
  bytes.resize(at + sizeof value);
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

TEST(HistographFile, HydrologyLibrariesReadTheUnformattedTwin) {
  std::string twin;
  for (const int32_t v : {4021, 1, 5, 2}) put(twin, v);  // code, values, columns, rows
  for (const int8_t day : {int8_t{3}, int8_t{4}}) {
    put(twin, day);
    put(twin, int8_t{3});
    put(twin, int16_t{2001});
    put(twin, int8_t{6});  // the hour: 4 date columns
    put(twin, day == 3 ? 1.25 : -9999.0);
  }
  test::write_file(test::temp_dir() / "s.temp.dat", twin);
  test::write_file(test::temp_dir() / "s.temp", "text\n1\n4\n1\n3 3 2001 7\n");
  for (const auto variant : {LibraryVariant::nolt_hydrology, LibraryVariant::nolt_dll}) {
    set_library_variant(variant);
    HIST_TEMPERATURE t;
    t.read_histograph_file(test::temp_dir().string(), "s.temp");
    set_library_variant(LibraryVariant::unset);
    EXPECT_EQ(t.series_name, "4021");
    ASSERT_EQ(t.nb, 2);
    EXPECT_EQ(t.times(2), test::seconds_of(4, 3, 2001, 6));
    EXPECT_EQ(t.flows(1, 1), 1.25);
    EXPECT_EQ(t.flows(2, 1), 0.0);
  }
  set_library_variant(LibraryVariant::nolt_tools);
  HIST_TEMPERATURE text;
  text.read_histograph_file(folder(), "s.temp");
  set_library_variant(LibraryVariant::unset);
  EXPECT_EQ(text.series_name, "text");
  EXPECT_EQ(text.nb, 1);
  test::write_file(test::temp_dir() / "s.temp.dat", twin.substr(0, twin.size() - 3));
  set_library_variant(LibraryVariant::nolt_hydrology);
  HIST_TEMPERATURE short_twin;
  const std::string message = stop_of([&] { short_twin.read_histograph_file(folder(), "s.temp"); });
  set_library_variant(LibraryVariant::unset);
  EXPECT_EQ(message, "Error reading " + folder() + "s.temp.dat: the file ends before its 2 rows");
}

}  // namespace
}  // namespace nolt
