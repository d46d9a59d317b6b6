#include "core/tables/tabular_values.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/variant/library_variant.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using nolt::test::close;
using nolt::test::read_file;
using nolt::test::write_file;
using Rows = std::vector<std::vector<double>>;

// A table set to defaults and filled in memory, abscissa column 1, bounds from its rows.
TABULAR_VALUES table_of(const Rows& rows, int32_t abscissa = 1) {
  TABULAR_VALUES t;
  t.init_tabular_values();
  t.allocate_tabular_values(static_cast<int32_t>(rows.size()),
                            static_cast<int32_t>(rows.front().size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    for (size_t j = 0; j < rows[i].size(); ++j) t.values(i + 1, j + 1) = rows[i][j];
  }
  t.select_tabular_abscissa_column(abscissa);
  return t;
}

Rows rows_of(const TABULAR_VALUES& t) {
  Rows out;
  for (int32_t i = 1; i <= t.row_count; ++i) {
    std::vector<double> r;
    for (int32_t j = 1; j <= t.column_count; ++j) r.push_back(t.values(i, j));
    out.push_back(r);
  }
  return out;
}

std::vector<double> row_of(const TABULAR_VALUES& t) { return {t.row.begin(), t.row.end()}; }

// --- defaults, storage -------------------------------------------------------------------------

TEST(TabularValues, CreationAndInitDefaults) {
  TABULAR_VALUES t;
  EXPECT_EQ(t.row_count, 0);
  EXPECT_EQ(t.column_count, 0);
  EXPECT_EQ(t.growth_factor, 0);
  EXPECT_EQ(t.current_row, 1);
  EXPECT_EQ(t.min_abscissa, 1.0);
  EXPECT_EQ(t.step, 0.0);
  EXPECT_TRUE(t.extrapolate);
  EXPECT_TRUE(t.enabled);
  EXPECT_EQ(t.modulation_factor, nullptr);

  t.file_name = "keep.txt";
  t.range_status = 99999;
  t.init_tabular_values();
  EXPECT_EQ(t.row_count, 1);
  EXPECT_EQ(t.column_count, -1);
  EXPECT_EQ(t.abscissa_column, 1);
  EXPECT_EQ(t.step, 1.0);
  EXPECT_EQ(t.min_abscissa, 1e200);
  EXPECT_EQ(t.max_abscissa, -1e200);
  EXPECT_FALSE(t.regular_step);
  EXPECT_TRUE(t.extrapolate);
  EXPECT_TRUE(t.enabled);
  EXPECT_EQ(t.name, "XXX");
  EXPECT_EQ(t.current_row, -1);
  EXPECT_EQ(t.growth_factor, 2);
  EXPECT_EQ(t.last_abscissa, 0.0);
  EXPECT_EQ(t.file_name, "keep.txt");
  EXPECT_EQ(t.range_status, 99999);
}

TEST(TabularValues, AllocateClearResize) {
  TABULAR_VALUES t;
  t.init_tabular_values();
  t.allocate_tabular_values(3, 2);
  EXPECT_EQ(t.values.size(1), 3);
  EXPECT_EQ(t.values.size(2), 2);
  EXPECT_EQ(t.row.size(), 2);
  EXPECT_EQ(t.column_fill.size(), 2);
  t.values(2, 2) = 7.0;
  t.values(3, 1) = 4.0;
  t.resize_tabular_rows(2);
  EXPECT_EQ(rows_of(t), (Rows{{0, 0}, {0, 7}}));
  t.resize_tabular_rows(4);
  EXPECT_EQ(rows_of(t), (Rows{{0, 0}, {0, 7}, {0, 0}, {0, 0}}));
  t.clear_tabular_values();
  EXPECT_EQ(rows_of(t), (Rows{{0, 0}, {0, 0}, {0, 0}, {0, 0}}));
  t.allocate_tabular_values(-1, 2);
  EXPECT_EQ(t.values.size(1), 0);
  EXPECT_EQ(t.row.size(), 2);
  free_tabular_values_storage(t);
  EXPECT_FALSE(t.values.is_allocated());
  EXPECT_FALSE(t.row.is_allocated());
  EXPECT_FALSE(t.column_fill.is_allocated());
}

// --- the table file ----------------------------------------------------------------------------

TEST(TabularValues, ReadDetectsColumnsAndRegularStep) {
  struct Case {
    std::string file;
    Rows rows;
  };
  const std::vector<Case> cases = {
      {"3\n0 1 2\n1 3 4\n2 5 6\n", {{0, 1, 2}, {1, 3, 4}, {2, 5, 6}}},
      // a fourth number on the first row: 10 numbers / 3 rows still gives 3; the 7 is not read
      {"3 rows\n0 1 2 7\n1 3 4\n2 5 6\n", {{0, 1, 2}, {1, 3, 4}, {2, 5, 6}}},
      // CRLF endings, commas, tabs and D exponents
      {"3\r\n0,1.0D0,2\r\n1\t3 4\r\n2 0.5D+01 6E0\r\n", {{0, 1, 2}, {1, 3, 4}, {2, 5, 6}}},
      // the UTF-8 byte-order mark that a spreadsheet writes before the first line
      {"\xEF\xBB\xBF" "3\r\n0 1 2\r\n1 3 4\r\n2 5 6\r\n", {{0, 1, 2}, {1, 3, 4}, {2, 5, 6}}},
  };
  for (const auto& c : cases) {
    write_file("table.txt", c.file);
    TABULAR_VALUES t;
    t.set_tabular_file("table.txt");
    EXPECT_EQ(t.column_count, 3) << c.file;
    EXPECT_EQ(t.row_count, 3);
    EXPECT_EQ(rows_of(t), c.rows) << c.file;
    EXPECT_EQ(t.min_abscissa, 0.0);
    EXPECT_EQ(t.max_abscissa, 2.0);
    EXPECT_TRUE(t.regular_step);
    EXPECT_EQ(t.step, 1.0);
    EXPECT_EQ(t.file_name, "table.txt");
  }
}

// The column count is the count of numbers up to the end of the file or the first blank
// field: a value of -9999999, which some series write for a gap, is a number of its row and
// keeps the table's columns.
TEST(TabularValues, ColumnsCountEveryNumberUpToABlankField) {
  const struct {
    const char* file;
    int32_t columns;
  } cases[] = {
      {"3\n0 -9999999\n1 2\n2 3\n", 2},
      {"2\n-9999999 -9999999 -9999999\n1 2 3\n", 3},
      {"2\n0 1 2\n1,,3\n", 2},  // 4 numbers before the blank field, 2 rows
  };
  for (const auto& c : cases) {
    write_file("gap.txt", c.file);
    TABULAR_VALUES t;
    t.file_name = "gap.txt";
    std::FILE* f = std::fopen("gap.txt", "r");
    ASSERT_NE(f, nullptr);
    t.detect_tabular_column_count(f);
    std::fclose(f);
    EXPECT_EQ(t.column_count, c.columns) << c.file;
  }
  write_file("gap.txt", "3\n0 -9999999\n1 2\n2 3\n");
  TABULAR_VALUES t;
  t.set_tabular_file("gap.txt");
  EXPECT_EQ(rows_of(t), (Rows{{0, -9999999}, {1, 2}, {2, 3}}));
}

TEST(TabularValues, RowsMayContinueOnFollowingLines) {
  write_file("split.txt", "2\n0 1\n2\n3 4 5 99\n");
  TABULAR_VALUES t;
  t.set_tabular_file("split.txt", int8_t{3});
  EXPECT_EQ(rows_of(t), (Rows{{0, 1, 2}, {3, 4, 5}}));
  // fewer columns read than the table has: the rest stay zero
  write_file("two.txt", "2\n0 1 8\n3 4 9\n");
  TABULAR_VALUES u;
  u.set_tabular_file("two.txt", int8_t{3}, 2);
  EXPECT_EQ(rows_of(u), (Rows{{0, 1, 0}, {3, 4, 0}}));
}

TEST(TabularValues, ShortFilesKeepTheStepAndBoundsStartFromTheirValues) {
  write_file("short.txt", "2\n0 1\n5 2\n");
  TABULAR_VALUES t;
  t.init_tabular_values();
  t.regular_step = true;
  t.step = 3.0;
  t.file_name = "short.txt";
  t.read_tabular_values();
  EXPECT_TRUE(t.regular_step);
  EXPECT_EQ(t.step, 3.0);
  EXPECT_EQ(t.column_count, 2);
  t.min_abscissa = -4.0;  // the read takes the bounds from what they hold
  t.read_tabular_values();
  EXPECT_EQ(t.min_abscissa, -4.0);
  EXPECT_EQ(t.max_abscissa, 5.0);
}

TEST(TabularValues, RegularStepTolerance) {
  struct Case {
    double third;
    bool regular;
  };
  // An abscissa that is no number (a NaN, a blank field read as one) leaves no equal step:
  // its differences must not drop out of the spread.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const Case& c :
       std::vector<Case>{{2.0 + 1e-9, true}, {2.1, false}, {nan, false}, {inf, false}}) {
    TABULAR_VALUES t = table_of({{0, 1}, {1, 1}, {c.third, 1}});
    t.step = 5.0;
    t.detect_regular_step();
    EXPECT_EQ(t.regular_step, c.regular) << c.third;
    EXPECT_EQ(t.step, c.regular ? 1.0 : 5.0);
  }
}

// Equal abscissas everywhere would give a regular step of 0, and every lookup inf or NaN.
TEST(TabularValues, AllAbscissasEqualStopNamingTheTable) {
  {
    TABULAR_VALUES t = table_of({{2, 1}, {2, 5}, {2, 7}});
    t.name = "depths";
    ConsoleCapture cap;
    EXPECT_THROW(t.detect_regular_step(), ProcessStop);
    EXPECT_NE(cap.text().find("depths"), std::string::npos) << cap.text();
    EXPECT_NE(cap.text().find("equal to 2 "), std::string::npos) << cap.text();
  }
  {
    TABULAR_VALUES t = table_of({{0, 1}, {2, 5}});
    t.values(2, 1) = 0.0;
    ConsoleCapture cap;
    EXPECT_THROW(t.select_tabular_abscissa_column(1, true), ProcessStop);
  }
  write_file("flat.txt", "3\n4 1\n4 2\n4 3\n");
  {
    ConsoleCapture cap;
    TABULAR_VALUES t;
    EXPECT_THROW(t.set_tabular_file("flat.txt", 2), ProcessStop);
    EXPECT_NE(cap.text().find("flat.txt"), std::string::npos) << cap.text();
    EXPECT_NE(cap.text().find("equal to 4 "), std::string::npos) << cap.text();
  }
  // Equal neighbours are no regular step, and stay a table.
  TABULAR_VALUES t = table_of({{0, 1}, {0, 2}, {1, 3}});
  t.detect_regular_step();
  EXPECT_FALSE(t.regular_step);
}

TEST(TabularValues, BrokenFilesStopWithAMessage) {
  write_file("eof.txt", "4\n0 1\n1 2\n");
  write_file("bad.txt", "2\n0 1\n1 x\n");
  write_file("huge.txt", "2000000000\n0 1\n1 2\n");
  // rows but not one whole column: blank lines, null values, fewer numbers than rows
  write_file("blank_rows.txt", "2\n\n\n");
  write_file("null_rows.txt", "2\n,,\n1 2\n");
  write_file("few_numbers.txt", "3\n1\n\n\n");
  // a row count whose detection only repeat counts could feed: counted up to the file's size
  write_file("repeated_values.txt",
             "/82147\r\n483647\n0\t0\t1.7\n0\t0\t1.7\n214748364750*002\n"
             "005*099999999999\t9993*99999999991.0-");
  struct Case {
    const char* name;
    std::optional<int8_t> columns;
  };
  for (const Case& c : std::vector<Case>{{"missing.txt", 2},
                                         {"eof.txt", 2},
                                         {"bad.txt", 2},
                                         {"huge.txt", 2},
                                         {"blank_rows.txt", std::nullopt},
                                         {"null_rows.txt", std::nullopt},
                                         {"few_numbers.txt", std::nullopt},
                                         {"repeated_values.txt", std::nullopt}}) {
    ConsoleCapture cap;
    TABULAR_VALUES t;
    EXPECT_THROW(t.set_tabular_file(c.name, c.columns), ProcessStop) << c.name;
    EXPECT_NE(cap.text().find(c.name), std::string::npos) << cap.text();
  }
}

// A blank field of a row (two commas in a row, a leading comma, a repeated null "1*") is no
// number: it stops with the file, the row and the column, and never takes the value of the row
// before. A comma between two values is a separator.
TEST(TabularValues, BlankFieldsOfARowStopNamingTheRowAndTheColumn) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<int8_t> columns;
    const char* message;  // empty: read
  };
  for (const Case& c : std::vector<Case>{
           {"blank_last.txt", "2\n0 1\n3600,,\n", int8_t{2}, "gives in row 2, column 2 no value"},
           {"blank_first.txt", "2\n0 1\n,5\n", int8_t{2}, "gives in row 2, column 1 no value"},
           {"blank_middle.txt", "2\n0 1 2\n3600,,7\n", std::nullopt,
            "gives in row 2, column 2 no value"},
           {"repeated_null.txt", "3\n0 1\n1 2\n2 1*\n", int8_t{2},
            "gives in row 3, column 2 no value"},
           {"commas.txt", "2\n0, 1\n3600 ,2\n", int8_t{2}, ""},
       }) {
    SCOPED_TRACE(c.name);
    write_file(c.name, c.text);
    ConsoleCapture cap;
    TABULAR_VALUES t;
    if (*c.message == '\0') {
      t.set_tabular_file(c.name, c.columns);
      EXPECT_EQ(rows_of(t), (Rows{{0, 1}, {3600, 2}}));
      continue;
    }
    try {
      t.set_tabular_file(c.name, c.columns);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      EXPECT_NE(e.message().find(std::string("The table file ") + c.name), std::string::npos)
          << e.message();
      EXPECT_NE(e.message().find(c.message), std::string::npos) << e.message();
    }
  }
}

// Rows no lookup can use stop the check of a table file with the file, the row and the value:
// abscissas that go back, numbers that are none, a negative row count, two rows of one
// abscissa. Equal abscissas inside a longer table are a step of the values and pass, as do
// tables of one row or none.
TEST(TabularValues, RowsNoLookupCanUseStopNamingTheFileTheRowAndTheValue) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<int8_t> columns;
    const char* message;
  };
  for (const Case& c : std::vector<Case>{
           {"falling.txt", "3\n0 1\n10 2\n5 3\n", std::nullopt,
            "gives in row 3 the abscissa 5, below the abscissa 10 of the row before"},
           {"falling_wide.txt", "3\n0 1 7\n-1 2 8\n5 3 9\n", int8_t{3},
            "gives in row 2 the abscissa -1, below the abscissa 0 of the row before"},
           {"nan_value.txt", "3\n0 1\n1 nan\n2 3\n", std::nullopt,
            "gives in row 2, column 2 the value nan, which is no finite number"},
           {"inf_abscissa.txt", "2\n0 1\ninf 2\n", int8_t{2},
            "gives in row 2, column 1 the value inf, which is no finite number"},
           {"negative_rows.txt", "-3\n0 1\n", int8_t{2}, "gives the row count -3"},
           {"two_equal.txt", "2\n4 1\n4 2\n", int8_t{2},
            "gives both its rows the abscissa 4"},
       }) {
    write_file(c.name, c.text);
    ConsoleCapture cap;
    TABULAR_VALUES t;
    t.set_tabular_file(c.name, c.columns);
    try {
      check_tabular_file_rows(t);
      ADD_FAILURE() << "no stop for " << c.name;
    } catch (const ProcessStop& e) {
      EXPECT_NE(e.message().find(std::string("The table file ") + c.name), std::string::npos)
          << e.message();
      EXPECT_NE(e.message().find(c.message), std::string::npos) << e.message();
    }
  }
  // What is read: a step inside the table, one row, no row.
  write_file("step.txt", "4\n0 1\n10 1\n10 2\n20 2\n");
  write_file("one_row.txt", "1\n3 7\n");
  write_file("no_row.txt", "0\n");
  TABULAR_VALUES step;
  step.set_tabular_file("step.txt");
  check_tabular_file_rows(step);
  EXPECT_EQ(rows_of(step), (Rows{{0, 1}, {10, 1}, {10, 2}, {20, 2}}));
  EXPECT_FALSE(step.regular_step);
  TABULAR_VALUES one;
  one.set_tabular_file("one_row.txt", int8_t{2});
  check_tabular_file_rows(one);
  one.interpolate_tabular_values(3.0);
  EXPECT_EQ(row_of(one), (std::vector<double>{3, 7}));
  EXPECT_EQ(one.range_status, tabular_inside);
  one.interpolate_tabular_values(4.0);
  EXPECT_EQ(one.range_status, tabular_out_of_range);
  TABULAR_VALUES none;
  none.set_tabular_file("no_row.txt", int8_t{2});
  check_tabular_file_rows(none);
  EXPECT_EQ(none.row_count, 0);
  none.interpolate_tabular_values(1.0);
  EXPECT_EQ(none.range_status, tabular_out_of_range);
}

TEST(TabularValues, WriteLayoutIsExact) {
  TABULAR_VALUES t = table_of({{1, 12.5}, {2, 0}, {3, -0.001}});
  t.write_tabular_values("  'out.txt'", 2, 3);
  EXPECT_EQ(t.file_name, "out.txt");
  EXPECT_EQ(read_file("out.txt"),
            "           2\n"
            " 0.200000000D+01\t 0.000000000D+00\t\n"
            " 0.300000000D+01\t-0.100000000D-02\t\n");
  t.write_tabular_values(std::nullopt, 1, 1, true);
  EXPECT_EQ(read_file("out.txt"),
            "           1\n"
            "1.0000000000000000E+00  \t1.2500000000000000E+01  \t\n");
  t.write_tabular_values("empty.txt", 3, 2);
  EXPECT_EQ(read_file("empty.txt"), "           0\n");
  ConsoleCapture cap;
  EXPECT_THROW(t.write_tabular_values("beyond.txt", 2, 4), ProcessStop);
}

TEST(TabularValues, WriteThenReadRoundTrip) {
  TABULAR_VALUES t = table_of({{0, 1.0 / 3.0, -2e-5}, {60, 2.5e7, 4}, {120, 3, 5}, {180, 7, 1}});
  t.write_tabular_values("round.txt");
  TABULAR_VALUES u;
  u.set_tabular_file("round.txt");
  ASSERT_EQ(u.column_count, 3);
  ASSERT_EQ(u.row_count, 4);
  for (int32_t i = 1; i <= 4; ++i) {
    for (int32_t j = 1; j <= 3; ++j) {
      EXPECT_TRUE(close(u.values(i, j), t.values(i, j), 0, 5e-9)) << i << " " << j;
    }
  }
  EXPECT_TRUE(u.regular_step);
  EXPECT_EQ(u.step, 60.0);
  // the as-text form keeps every bit
  t.write_tabular_values("exact.txt", 1, std::nullopt, true);
  TABULAR_VALUES v;
  v.set_tabular_file("exact.txt");
  EXPECT_EQ(rows_of(v), rows_of(t));
}

TEST(TabularValues, IndexPatternRoundTrip) {
  INDEX_PATTERN p;
  p.count = 2;
  p.starts.allocate(3);
  p.starts(1) = 1;
  p.starts(2) = 3;
  p.starts(3) = 4;
  p.indices.allocate(3);
  p.indices(1) = 7;
  p.indices(2) = 9;
  p.indices(3) = 2;
  write_index_pattern_file(p, "pattern.txt");
  EXPECT_EQ(read_file("pattern.txt"),
            "           2\n           1           3           4\n"
            "           7           9           2\n");
  write_file("spread.txt", "2\n1\n3 4\n7 9\n2 99\n");
  INDEX_PATTERN q;
  read_index_pattern_file(q, "spread.txt");
  EXPECT_EQ(q.count, 2);
  EXPECT_EQ((std::vector<int32_t>{q.starts.begin(), q.starts.end()}),
            (std::vector<int32_t>{1, 3, 4}));
  EXPECT_EQ((std::vector<int32_t>{q.indices.begin(), q.indices.end()}),
            (std::vector<int32_t>{7, 9, 2}));
  write_file("short_pattern.txt", "2\n1 3 40\n9\n");
  ConsoleCapture cap;
  INDEX_PATTERN r;
  EXPECT_THROW(read_index_pattern_file(r, "short_pattern.txt"), ProcessStop);
}

// Counts that only repeat counts could back stop before any work or storage is made for them;
// a file that repeats values within what its size backs reads as before.
TEST(TabularValues, IndexPatternCountsBeyondTheFileStop) {
  const std::string cases[] = {
      "2000000000\n2000000001*1\n",
      "1\n1 2000000000\n1999999999*5\n",
      "3*2 2 2 \n410 03*7483620 30\n0\n3* 22 \n2 32147483647*7483620 30\n2620 30\n0\n3\t 22 \n"
      "2 3*730\n00 03*7483620 30\n0\n 3*22 \n2 3*730\n0\n3*4\n 3*22 \n2 3*730\n0\n"
      "3*434678 22 \n\n3*483646 22 \n\n\n\n",
  };
  for (const std::string& c : cases) {
    write_file("repeated_pattern.txt", c);
    ConsoleCapture cap;
    INDEX_PATTERN p;
    EXPECT_THROW(read_index_pattern_file(p, "repeated_pattern.txt"), ProcessStop) << c;
    EXPECT_NE(cap.text().find("End of file while reading the index pattern file"),
              std::string::npos)
        << cap.text();
  }
  // Counts no pattern can have stop naming the file and the value.
  const struct {
    const char* text;
    const char* message;
  } unusable[] = {
      {"-2\n1\n", "Negative group count -2 in the index pattern file unusable_pattern.txt"},
      {"1\n1 -4\n", "the index pattern file unusable_pattern.txt: the last one is -4, below 1"},
  };
  for (const auto& u : unusable) {
    write_file("unusable_pattern.txt", u.text);
    ConsoleCapture cap;
    INDEX_PATTERN p;
    EXPECT_THROW(read_index_pattern_file(p, "unusable_pattern.txt"), ProcessStop) << u.text;
    EXPECT_NE(cap.text().find(u.message), std::string::npos) << cap.text();
  }
  write_file("backed_pattern.txt", "2\n1 2*3\n4*7\n");
  INDEX_PATTERN q;
  read_index_pattern_file(q, "backed_pattern.txt");
  EXPECT_EQ((std::vector<int32_t>{q.starts.begin(), q.starts.end()}),
            (std::vector<int32_t>{1, 3, 3}));
  EXPECT_EQ((std::vector<int32_t>{q.indices.begin(), q.indices.end()}),
            (std::vector<int32_t>{7, 7}));
}

// --- building in memory ------------------------------------------------------------------------

TEST(TabularValues, AppendGrowsEachColumnGeometrically) {
  TABULAR_VALUES t;
  t.init_tabular_values();
  t.column_count = 2;
  std::vector<int32_t> capacities;
  for (int k = 1; k <= 5; ++k) {
    t.append_value_to_tabular_column(k * 1.5, 1);
    capacities.push_back(t.row_capacity);
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{1, 3, 3, 9, 9}));
  EXPECT_EQ(t.row_count, 5);
  EXPECT_EQ(t.column_fill(1), 5);
  EXPECT_EQ(t.column_fill(2), 0);
  EXPECT_EQ(t.values.size(1), 9);
  EXPECT_EQ(rows_of(t), (Rows{{1.5, 0}, {3, 0}, {4.5, 0}, {6, 0}, {7.5, 0}}));
  t.append_value_to_tabular_column(-1, 2);
  EXPECT_EQ(t.values(1, 2), -1.0);
  EXPECT_EQ(t.row_count, 5);
}

TEST(TabularValues, AddAppendsRowsOfTablesWithEqualColumns) {
  TABULAR_VALUES a = table_of({{0, 1, 2}, {1, 3, 4}});
  TABULAR_VALUES b = table_of({{0, 1}, {1, 2}});
  {
    ConsoleCapture cap;
    a.add_tabular_values(b);
    EXPECT_EQ(cap.text(),
              " The table cannot be added because they do not have the same number of columns\n");
  }
  EXPECT_EQ(rows_of(a), (Rows{{0, 1, 2}, {1, 3, 4}}));
  TABULAR_VALUES c = table_of({{2, 5, 6}});
  a.add_tabular_values(c);
  EXPECT_EQ(rows_of(a), (Rows{{0, 1, 2}, {1, 3, 4}, {2, 5, 6}}));
  EXPECT_EQ(a.max_abscissa, 1.0);  // bounds are not updated by the addition
  TABULAR_VALUES empty;
  empty.init_tabular_values();
  empty.row_count = 0;
  empty.column_count = 3;
  empty.add_tabular_values(c);
  EXPECT_EQ(rows_of(empty), (Rows{{2, 5, 6}}));
}

TEST(TabularValues, CopyIsDeepAndLeavesOutTheFileName) {
  double factor = 0.5;
  TABULAR_VALUES src = table_of({{0, 1}, {1, 2}});
  src.name = "inflow";
  src.file_name = "inflow.txt";
  src.tag = 4;
  src.user_code = 9;
  src.modulation_factor = &factor;
  TABULAR_VALUES dst;
  dst.file_name = "own.txt";
  dst.copy_tabular_values(src);
  EXPECT_EQ(dst.name, "inflow");
  EXPECT_EQ(dst.file_name, "own.txt");
  EXPECT_EQ(dst.tag, 4);
  EXPECT_EQ(dst.user_code, 0);
  EXPECT_EQ(dst.modulation_factor, &factor);
  EXPECT_EQ(rows_of(dst), rows_of(src));
  dst.values(1, 2) = 50;
  EXPECT_EQ(src.values(1, 2), 1.0);
  TABULAR_VALUES bare;
  dst.copy_tabular_values(bare);
  EXPECT_FALSE(dst.values.is_allocated());
  EXPECT_FALSE(dst.row.is_allocated());
}

TEST(TabularValues, ModulationScalesTheResultRow) {
  double factor = 0.0;
  TABULAR_VALUES t = table_of({{0, 10, 2}, {1, 20, 4}});
  t.modulation_factor = &factor;
  t.interpolate_tabular_values(0.5);
  EXPECT_EQ(row_of(t), (std::vector<double>{0.5, 15, 3}));
  t.modulate_tabular_column(2, 3);
  EXPECT_EQ(row_of(t), (std::vector<double>{0.5, 15, 3}));
  factor = 0.5;
  t.modulate_tabular_column(2, 3);  // 15 (1 + 0.5 x 3 / 4)
  EXPECT_TRUE(close(t.row(2), 20.625, 1e-12, 0));
}

TEST(TabularValues, SortAndSelectTheAbscissaColumn) {
  TABULAR_VALUES t = table_of({{2, 20, 9}, {0, 0, 8}, {1, 10, 7}});
  t.sort_tabular_values();
  EXPECT_EQ(rows_of(t), (Rows{{0, 0, 8}, {1, 10, 7}, {2, 20, 9}}));
  EXPECT_EQ(t.min_abscissa, 0.0);
  EXPECT_EQ(t.max_abscissa, 2.0);
  t.select_tabular_abscissa_column(3, true);
  EXPECT_EQ(t.min_abscissa, 8.0);
  EXPECT_EQ(t.max_abscissa, 9.0);
  EXPECT_FALSE(t.regular_step);
  t.select_tabular_abscissa_column(2, true);
  EXPECT_TRUE(t.regular_step);
  EXPECT_EQ(t.step, 10.0);
  // appended tables have more storage rows than rows: only rows 1..row_count move
  TABULAR_VALUES a;
  a.init_tabular_values();
  a.column_count = 2;
  for (double v : {3.0, 1.0, 2.0, 0.5}) a.append_value_to_tabular_column(v, 1);
  for (double v : {30.0, 10.0, 20.0, 5.0}) a.append_value_to_tabular_column(v, 2);
  a.sort_tabular_values();
  EXPECT_EQ(rows_of(a), (Rows{{0.5, 5}, {1, 10}, {2, 20}, {3, 30}}));
}

// --- lookups -----------------------------------------------------------------------------------

TEST(TabularLookup, LinearInsideAndBeyondAnIrregularTable) {
  struct Case {
    double x;
    bool hold_last;
    double value;
    int32_t current_row;
  };
  const std::vector<Case> cases = {
      {1.5, false, 30, 2}, {1.0, false, 20, 1}, {3.0, false, 60, 3},
      {3.0, true, 40, 3},  {-1.0, false, 0, 1}, {0.0, false, 10, 1},
  };
  for (const auto& c : cases) {
    TABULAR_VALUES t = table_of({{0, 10}, {1, 20}, {2, 40}});
    t.range_status = 5;
    t.interpolate_tabular_values(c.x, false, c.hold_last);
    EXPECT_EQ(t.row(2), c.value) << c.x;
    EXPECT_EQ(t.current_row, c.current_row) << c.x;
    EXPECT_EQ(t.last_abscissa, c.x);
    // inside sets 0; an extrapolated lookup keeps the status it found
    const bool inside = c.x >= 0 && c.x <= 2;
    EXPECT_EQ(t.range_status, inside ? 0 : 5) << c.x;
    if (c.hold_last) {
      EXPECT_EQ(t.row(1), 3.0);
    }
  }
}

// A series that begins or ends on a step (two rows of one abscissa) has no slope to carry on
// beyond it: the lookups beyond hold the row at that end, where they divided by a zero width.
// Inside, the step gives the value of the side the search comes from, never a mix.
TEST(TabularLookup, StepsAtTheEndsHoldTheirRowBeyondTheTable) {
  TABULAR_VALUES t = table_of({{0, 1}, {0, 3}, {10, 5}, {20, 6}, {20, 9}});
  t.interpolate_tabular_values(25.0);
  EXPECT_EQ(row_of(t), (std::vector<double>{25, 9}));
  EXPECT_EQ(t.range_status, tabular_inside);
  t.interpolate_tabular_values(-5.0);
  EXPECT_EQ(row_of(t), (std::vector<double>{-5, 1}));
  for (double x : {0.0, 5.0, 10.0, 20.0}) {
    t.interpolate_tabular_values(x);
    EXPECT_TRUE(std::isfinite(t.row(2))) << x;
  }
  t.interpolate_tabular_values(5.0);
  EXPECT_EQ(t.row(2), 4.0);
  // The same ends in the cumulative lookup, below its first row.
  TABULAR_VALUES c = table_of({{0, 0, 0, 1}, {0, 0, 0, 1}, {1, 2, 2, 3}});
  c.interpolate_tabular_values_cumulative(-1.0);
  EXPECT_EQ(row_of(c), (std::vector<double>{-1, 0, 0, 1}));
  // A table whose ends slope keeps its extrapolation.
  TABULAR_VALUES s = table_of({{0, 10}, {1, 20}, {2, 40}});
  s.interpolate_tabular_values(3.0);
  EXPECT_EQ(s.row(2), 60.0);
}

TEST(TabularLookup, NoExtrapolationReportsOutOfRange) {
  TABULAR_VALUES t = table_of({{0, 10}, {1, 20}, {2, 40}});
  t.extrapolate = false;
  t.interpolate_tabular_values(0.5);
  t.interpolate_tabular_values(3.0);
  EXPECT_EQ(t.range_status, 99999);
  EXPECT_EQ(t.row(2), 15.0);
  EXPECT_EQ(t.current_row, 1);
  // fewer than two rows: out of range even with extrapolation
  TABULAR_VALUES one = table_of({{0, 10}});
  one.interpolate_tabular_values(1.0);
  EXPECT_EQ(one.range_status, 99999);
  one.interpolate_tabular_values(0.0);  // its only abscissa gives its only row
  EXPECT_EQ(one.range_status, 0);
  EXPECT_EQ(one.row(2), 10.0);
}

TEST(TabularLookup, RegularShortcut) {
  TABULAR_VALUES t = table_of({{0, 10}, {1, 20}, {2, 40}});
  t.detect_regular_step();
  ASSERT_TRUE(t.regular_step);
  t.interpolate_tabular_values(2.0);  // the last abscissa counts as beyond (r = 3)
  EXPECT_EQ(t.row(2), 40.0);
  EXPECT_EQ(t.current_row, 3);
  t.extrapolate = false;
  t.range_status = 0;
  t.interpolate_tabular_values(2.0);
  EXPECT_EQ(t.range_status, 99999);
  t.extrapolate = true;
  t.current_row = -1;
  t.interpolate_tabular_values(-0.5, true);  // less than a step below: r = 1, inside
  EXPECT_EQ(t.row(2), 5.0);
  EXPECT_EQ(t.range_status, 0);
  t.interpolate_tabular_values(-1.5, true);  // held first row
  EXPECT_EQ(row_of(t), (std::vector<double>{-1.5, 10}));
  t.interpolate_tabular_values(1.25);
  EXPECT_EQ(t.row(2), 25.0);
  EXPECT_EQ(t.current_row, 2);
  // an abscissa without value finds no row: it counts as below the table
  t.interpolate_tabular_values(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(t.current_row, 1);
  EXPECT_TRUE(std::isnan(t.row(2)));
  // an abscissa some 1e10 steps beyond: the last row, held
  t.interpolate_tabular_values(1e10, false, true);
  EXPECT_EQ(row_of(t), (std::vector<double>{1e10, 40}));
  EXPECT_EQ(t.current_row, 3);
}

TEST(TabularLookup, SkippedRowsAndBackwardSearch) {
  TABULAR_VALUES t = table_of({{0, 0}, {1, 10}, {2, 20}, {3, 30}});
  t.interpolate_tabular_values(0.5);
  EXPECT_EQ(t.current_row, 1);
  EXPECT_EQ(t.range_status, 0);
  t.interpolate_tabular_values(2.5);
  EXPECT_EQ(t.current_row, 3);
  EXPECT_EQ(t.range_status, 99998);
  EXPECT_EQ(t.row(2), 25.0);
  t.interpolate_tabular_values(1.5);  // back one row: no skip
  EXPECT_EQ(t.current_row, 2);
  EXPECT_EQ(t.range_status, 0);
  t.interpolate_tabular_values(0.25);  // walk down over one more row
  EXPECT_EQ(t.current_row, 1);
  EXPECT_EQ(t.row(2), 2.5);
  t.interpolate_tabular_values(5.0);  // beyond: current row moves to the last, skipping rows
  EXPECT_EQ(t.current_row, 4);
  EXPECT_EQ(t.range_status, 99998);
  EXPECT_EQ(t.row(2), 50.0);
}

// The interval search, reached from the tests.
struct SearchedTable : TABULAR_VALUES {
  using TABULAR_VALUES::find_interval;
};

// The row-by-row walk from the previous interval: the row the search must give.
int32_t walked_interval(const TABULAR_VALUES& t, double x) {
  const auto at = [&](int32_t i) { return t.values(i, t.abscissa_column); };
  const int32_t n = t.row_count;
  int32_t lo = 1;
  int32_t hi = n;
  const int32_t r = t.current_row;
  if (r >= 1 && r <= n) {
    if (x <= at(r)) {
      lo = std::max(r - 1, 1);
      hi = lo + 1;
      while (x < at(lo)) {
        hi = lo;
        if (lo == 1) break;
        lo = lo - 1;
      }
    } else {
      hi = std::min(r + 1, n);
      if (x <= at(hi)) {
        lo = r;
      } else {
        do {
          lo = hi;
          hi = std::min(hi + 1, n);
        } while (!(x <= at(hi)) && lo < n);
      }
    }
  }
  while (hi - lo != 1 && lo + 1 <= n) {
    if (at(lo + 1) < x && lo + 1 < n) {
      ++lo;
    } else {
      hi = lo + 1;
    }
  }
  return std::clamp(lo, 1, std::max(n - 1, 1));
}

// Every previous row (none, out of the table, each row) and every abscissa that matters (each
// tabulated one, between them, beyond both ends, infinities, NaN) on tables with ties.
TEST(TabularLookup, SearchGivesTheRowOfTheRowByRowWalk) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::vector<double>> tables = {
      {0},
      {0, 1},
      {1, 1},
      {0, 1, 2},
      {0, 0, 1, 1, 1, 2, 3, 3},
      {-5, -5, -5, 0, 0.5, 0.5, 7, 7, 7, 7, 9, 10, 10},
      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24},
  };
  for (const auto& abscissas : tables) {
    Rows rows;
    for (double a : abscissas) rows.push_back({a, 2 * a});
    SearchedTable t;
    static_cast<TABULAR_VALUES&>(t) = table_of(rows);
    std::vector<double> xs = {nan, inf, -inf};
    for (double a : abscissas) {
      for (double d : {-1.0, -0.25, 0.0, 0.25, 1.0}) xs.push_back(a + d);
    }
    const int32_t n = t.row_count;
    for (int32_t r = -1; r <= n + 1; ++r) {
      for (double x : xs) {
        t.current_row = r;
        EXPECT_EQ(t.find_interval(x), walked_interval(t, x))
            << abscissas.size() << " rows, previous row " << r << ", x " << x;
      }
    }
  }
  // A long table with runs of equal abscissas, searched from wherever the last search ended.
  std::mt19937 gen(7);
  Rows rows;
  double a = 0.0;
  for (int32_t i = 0; i < 3000; ++i) {
    rows.push_back({a, 0.0});
    if (gen() % 4 != 0) a += (gen() % 3) * 0.5;
  }
  SearchedTable t;
  static_cast<TABULAR_VALUES&>(t) = table_of(rows);
  std::uniform_real_distribution<double> at(-10.0, a + 10.0);
  for (int32_t k = 0; k < 20000; ++k) {
    const double x = k % 3 == 0 ? std::round(at(gen) * 2.0) / 2.0 : at(gen);
    const int32_t expected = walked_interval(t, x);
    ASSERT_EQ(t.find_interval(x), expected) << "previous row " << t.current_row << ", x " << x;
    t.current_row = k % 5 == 0 ? static_cast<int32_t>(gen() % 3000) + 1 : expected;
  }
}

TEST(TabularLookup, DisabledTablesChangeNothing) {
  TABULAR_VALUES t = table_of({{0, 10}, {1, 20}});
  t.enabled = false;
  t.interpolate_tabular_values(0.5);
  t.interpolate_tabular_values_cumulative(0.5);
  t.interpolate_tabular_values_quadratic(0.5);
  t.average_tabular_values_over_window(0.5);
  EXPECT_EQ(row_of(t), (std::vector<double>{0, 0}));
  EXPECT_EQ(t.current_row, -1);
  EXPECT_EQ(t.last_abscissa, 0.0);
}

TEST(TabularLookup, CumulativeSections) {
  const Rows rows = {{0, 0, 0, 1}, {1, 2, 2, 3}};
  TABULAR_VALUES t = table_of(rows);
  t.interpolate_tabular_values_cumulative(0.5);
  EXPECT_EQ(t.row(4), 2.0);
  EXPECT_EQ(t.row(2), 0.75);  // trapezoid, not the linear 1
  EXPECT_EQ(t.row(3), 1.0);
  t.interpolate_tabular_values_cumulative(2.0);  // above: integral and width extended
  EXPECT_EQ(row_of(t), (std::vector<double>{2, 2 + 3 * 1.0, 2 + 2 * 1.0, 3}));

  TABULAR_VALUES by_area = table_of(rows, 2);
  by_area.interpolate_tabular_values_cumulative(0.75);
  EXPECT_TRUE(close(by_area.row(1), 0.5, 1e-12, 0));
  EXPECT_EQ(by_area.row(2), 0.75);
  by_area.interpolate_tabular_values_cumulative(5.0);  // D = (5 - 2) / 3
  EXPECT_TRUE(close(by_area.row(1), 2.0, 1e-12, 0));
  EXPECT_TRUE(close(by_area.row(3), 4.0, 1e-12, 0));
  // constant column 4: weight from the integral column
  TABULAR_VALUES flat = table_of({{0, 0, 0, 2}, {1, 2, 2, 2}}, 2);
  flat.interpolate_tabular_values_cumulative(0.5);
  EXPECT_EQ(flat.row(1), 0.25);
  // another abscissa column leaves the row in range
  TABULAR_VALUES other = table_of(rows, 3);
  other.interpolate_tabular_values_cumulative(1.0);
  EXPECT_EQ(row_of(other), (std::vector<double>{0, 0, 0, 0}));
  EXPECT_EQ(other.current_row, 1);
}

TEST(TabularLookup, QuadraticOnRowTriples) {
  TABULAR_VALUES t = table_of({{0, 0}, {1, 1}, {2, 4}});
  t.range_status = 7;
  t.interpolate_tabular_values_quadratic(1.5);
  EXPECT_TRUE(close(t.row(2), 2.25, 1e-12, 0));
  EXPECT_EQ(t.current_row, 2);
  t.interpolate_tabular_values_quadratic(-1.0);
  EXPECT_EQ(row_of(t), (std::vector<double>{-1, 0}));
  EXPECT_EQ(t.current_row, 1);
  t.interpolate_tabular_values_quadratic(3.0);
  EXPECT_TRUE(close(t.row(2), 9.0, 1e-12, 0));
  EXPECT_EQ(t.range_status, 7);  // left alone
  t.interpolate_tabular_values_quadratic(1.0);
  EXPECT_EQ(t.row(2), 1.0);
  // triples (1,2,3) and (3,4,5): x^2 on the first, x^3-like values on the second
  TABULAR_VALUES u = table_of({{0, 0}, {1, 1}, {2, 4}, {3, 10}, {4, 20}});
  u.interpolate_tabular_values_quadratic(3.5);  // lo = 4, even: rows 3, 4, 5
  // through (2,4), (3,10), (4,20): 2x^2 - 4x + 4 ... value at 3.5 = 14.5
  EXPECT_TRUE(close(u.row(2), 14.5, 1e-12, 0));
  // even row count, last interval: rows n-2..n
  TABULAR_VALUES v = table_of({{0, 0}, {1, 1}, {2, 4}, {3, 9}});
  v.interpolate_tabular_values_quadratic(2.5);
  EXPECT_TRUE(close(v.row(2), 6.25, 1e-12, 0));
}

TEST(TabularLookup, WindowMean) {
  TABULAR_VALUES t = table_of({{0, 1}, {10, 3}, {20, 5}});
  t.detect_regular_step();
  ASSERT_TRUE(t.regular_step);
  struct Case {
    double x;
    double value;
  };
  for (const Case& c : std::vector<Case>{{5, 1}, {9, 1.5}, {1, 1}, {11, 2.5}}) {
    t.average_tabular_values_over_window(c.x, std::nullopt, 2.0);
    EXPECT_TRUE(close(t.row(2), c.value, 1e-12, 0)) << c.x;
    EXPECT_EQ(t.row(1), c.x);
  }
  t.average_tabular_values_over_window(5.0);  // no half-width: the step's value
  EXPECT_EQ(t.row(2), 1.0);
  t.average_tabular_values_over_window(5.0, 1.0);  // one step later
  EXPECT_EQ(t.row(2), 3.0);
  EXPECT_EQ(t.window_offset, 1.0);
  t.average_tabular_values_over_window(25.0);  // beyond: last row held
  EXPECT_EQ(row_of(t), (std::vector<double>{25, 5}));
  EXPECT_EQ(t.window_offset, 0.0);
  t.extrapolate = false;
  t.average_tabular_values_over_window(-5.0);
  EXPECT_EQ(t.range_status, 99999);
  // an absent offset keeps the last one in the DLL variant
  const LibraryVariant before = library_variant();
  set_library_variant(LibraryVariant::nolt_dll);
  t.window_offset = 1.0;
  t.extrapolate = true;
  t.average_tabular_values_over_window(5.0);
  EXPECT_EQ(t.window_offset, 1.0);
  EXPECT_EQ(t.row(2), 3.0);
  set_library_variant(before);
  // irregular table: offsets beyond half a step move one row on
  TABULAR_VALUES irr = table_of({{0, 1}, {10, 3}, {25, 5}});
  irr.average_tabular_values_over_window(5.0, 0.75);
  EXPECT_EQ(irr.row(2), 3.0);
  // an abscissa without value, or a decreasing step, takes row 1 instead of a row before it
  t.average_tabular_values_over_window(std::numeric_limits<double>::quiet_NaN(), 0.0, 2.0);
  EXPECT_TRUE(std::isnan(t.row(2)));
  EXPECT_EQ(t.current_row, 1);
  write_file("down.txt", "3\n20 5\n10 3\n0 1\n");
  TABULAR_VALUES down;
  down.set_tabular_file("down.txt");
  ASSERT_TRUE(down.regular_step);
  ASSERT_EQ(down.step, -10.0);
  down.average_tabular_values_over_window(15.0, 0.0);
  EXPECT_EQ(row_of(down), (std::vector<double>{15, 5}));
  EXPECT_EQ(down.current_row, 1);
  // one row: beyond it on either side the row holds, with the abscissa asked, and the status
  // of the lookup before stays
  TABULAR_VALUES one = table_of({{4, 7}});
  for (const double x : {1.0, 9.0}) {
    one.range_status = 0;
    one.average_tabular_values_over_window(x, std::nullopt, 2.0);
    EXPECT_EQ(row_of(one), (std::vector<double>{x, 7})) << x;
    EXPECT_EQ(one.range_status, 0) << x;
    EXPECT_EQ(one.current_row, 1) << x;
  }
  one.extrapolate = false;
  one.average_tabular_values_over_window(9.0);
  EXPECT_EQ(one.range_status, 99999);
  // Negative values absent: a window over a datum and a marker (or no number) gives the datum;
  // over two data it blends as before.
  for (const double marker : {-0.2777775, std::numeric_limits<double>::quiet_NaN()}) {
    TABULAR_VALUES gap = table_of({{0, marker}, {10, 3}, {20, 5}, {30, marker}});
    gap.negative_values_absent = true;
    struct Window {
      double x;
      double value;
    };
    for (const Window& w : std::vector<Window>{{9, 3}, {11, 3}, {19, 3.5}, {21, 4.5}, {29, 5}}) {
      gap.average_tabular_values_over_window(w.x, std::nullopt, 2.0);
      EXPECT_EQ(gap.row(2), w.value) << w.x << " " << marker;
    }
  }
}

TEST(TabularLookup, SlopeIntegralAndResampling) {
  TABULAR_VALUES t = table_of({{0, 10}, {1, 20}, {2, 40}});
  EXPECT_EQ(t.get_tabular_slope(2), 0.0);
  t.interpolate_tabular_values(1.5);
  EXPECT_EQ(t.get_tabular_slope(2), 20.0);
  t.interpolate_tabular_values(0.5);
  EXPECT_EQ(t.get_tabular_slope(2), 10.0);
  t.interpolate_tabular_values(7.0);  // current row = last: the last interval
  EXPECT_EQ(t.get_tabular_slope(2), 20.0);

  const Array1<double> integral = t.integrate_tabular_values();
  EXPECT_EQ((std::vector<double>{integral.begin(), integral.end()}), (std::vector<double>{2, 45}));
  TABULAR_VALUES one = table_of({{0, 10}});
  const Array1<double> zero = one.integrate_tabular_values();
  EXPECT_EQ((std::vector<double>{zero.begin(), zero.end()}), (std::vector<double>{0, 0}));

  TABULAR_VALUES r = table_of({{0, 10}, {1, 20}, {2, 40}});
  r.resample_tabular_at_regular_step(4, 1, 0.5);
  EXPECT_EQ(rows_of(r), (Rows{{0.5, 15}, {1, 20}, {1.5, 30}, {2, 40}}));
  EXPECT_EQ(r.row_count, 4);
  EXPECT_EQ(r.min_abscissa, 0.0);  // bounds not updated
}

// An extension that replaces the linear lookup: the resampling must use it.
class DOUBLED_TABLE : public TABULAR_VALUES {
 public:
  int inits = 0;
  void init_tabular_values() override {
    ++inits;
    TABULAR_VALUES::init_tabular_values();
  }
  void interpolate_tabular_values(double x, bool hold_first, bool hold_last) override {
    TABULAR_VALUES::interpolate_tabular_values(x, hold_first, hold_last);
    for (double& v : row) v *= 2.0;
  }
};

TEST(TabularValues, OperationsCallOneAnotherThroughTheSlots) {
  DOUBLED_TABLE t;
  t.init_tabular_values();
  t.allocate_tabular_values(2, 2);
  t.values(1, 1) = 0;
  t.values(2, 1) = 1;
  t.values(1, 2) = 10;
  t.values(2, 2) = 20;
  t.select_tabular_abscissa_column(1);
  t.resample_tabular_at_regular_step(2, 1, 0.5);
  EXPECT_EQ(rows_of(t), (Rows{{0.5, 30}, {1, 40}}));
  write_file("t.txt", "1\n0 1\n");
  t.set_tabular_file("t.txt");
  EXPECT_EQ(t.inits, 2);
}

// --- building from another table ---------------------------------------------------------------

TEST(TabularBuild, NearestRowPerGridInstant) {
  struct Case {
    Rows source;
    Rows built;
  };
  const std::vector<Case> cases = {
      {{{0.4, 7}}, {{0, 7}}},
      {{{0.0, 1}, {0.2, 2}, {1.1, 3}, {2.0, 4}}, {{0, 1}, {1, 3}, {2, 4}, {0, 0}}},
      {{{0.0, 1}, {0.9, 2}, {1.0, 3}}, {{0, 1}, {1, 2}, {1, 3}}},
      {{{1.5, 1}, {3.0, 2}}, {{1, 1}, {3, 2}}},
      {{{2.0, 3}, {0.0, 1}, {1.0, 2}}, {{0, 1}, {1, 2}, {2, 3}}},
      // group {0.6, 0.9, 1.2} at instant 1: 0.9 is nearest
      {{{0.6, 1}, {0.9, 2}, {1.2, 3}, {5.0, 4}}, {{1, 2}, {5, 4}, {0, 0}, {0, 0}}},
  };
  for (const auto& c : cases) {
    TABULAR_VALUES src = table_of(c.source);
    TABULAR_VALUES out;
    out.build_tabular_from_other(src, 1, 1.0);
    EXPECT_EQ(rows_of(out), c.built);
    EXPECT_EQ(out.name, "XXX");
  }
  // the source comes out sorted in every column
  TABULAR_VALUES src = table_of({{2.0, 3, 30}, {0.0, 1, 10}, {1.0, 2, 20}});
  TABULAR_VALUES out;
  out.build_tabular_from_other(src, 1, 1.0);
  EXPECT_EQ(rows_of(src), (Rows{{0, 1, 10}, {1, 2, 20}, {2, 3, 30}}));
  // abscissa in column 2
  TABULAR_VALUES src2 = table_of({{5, 0.1}, {6, 2.2}});
  TABULAR_VALUES out2;
  out2.build_tabular_from_other(src2, 2, 1.0);
  EXPECT_EQ(rows_of(out2), (Rows{{5, 0}, {6, 2}}));
}

TEST(TabularBuild, ShapeTwoAndNoFill) {
  struct Case {
    double largest;
    std::optional<double> grid_end;
    int32_t rows;
  };
  for (const Case& c : std::vector<Case>{{10, std::nullopt, 4}, {9, std::nullopt, 3}, {9, 12, 4}}) {
    TABULAR_VALUES src = table_of({{0, 1}, {c.largest, 2}});
    TABULAR_VALUES out;
    out.build_tabular_from_other(src, 1, 3.0, 0, 2, c.grid_end);
    EXPECT_EQ(out.row_count, c.rows) << c.largest;
    EXPECT_EQ(out.column_count, 2);
  }
  // fill code other than 1: shaped, zero, source untouched
  TABULAR_VALUES src = table_of({{2, 1}, {0, 2}});
  TABULAR_VALUES out;
  out.build_tabular_from_other(src, 1, 1.0, 5);
  EXPECT_EQ(rows_of(out), (Rows{{0, 0}, {0, 0}}));
  EXPECT_EQ(rows_of(src), (Rows{{2, 1}, {0, 2}}));
  // shape 2 holds each sampled value up to its instant, the last to the end
  TABULAR_VALUES s2 = table_of({{0.1, 1}, {2.1, 2}, {3.0, 3}});
  TABULAR_VALUES o2;
  o2.build_tabular_from_other(s2, 1, 1.0, 1, 2, 5.0);
  ASSERT_EQ(o2.row_count, 5);
  std::vector<double> held;
  for (int32_t i = 1; i <= 5; ++i) held.push_back(o2.values(i, 2));
  EXPECT_EQ(held, (std::vector<double>{2, 2, 3, 3, 3}));
}

// Abscissas before 0 go to their nearest instant as those after it do: the grid index is the
// instant below plus one when the remainder is over half a step, never the instant toward 0.
TEST(TabularBuild, AbscissasBeforeZeroGoToTheirNearestInstant) {
  struct Case {
    Rows source;
    double step;
    Rows built;
  };
  const std::vector<Case> cases = {
      // -0.6 nearest -1; -0.3 and 0.2 share instant 0 (0.2 nearer); 0.9 last, alone
      {{{-0.6, 1}, {-0.3, 2}, {0.2, 3}, {0.9, 4}}, 1.0, {{-1, 1}, {0, 3}, {1, 4}, {0, 0}}},
      // exactly half a step below -1 goes down to -2
      {{{-1.5, 1}, {-0.8, 2}, {3.0, 3}}, 1.0, {{-2, 1}, {-1, 2}, {3, 3}}},
      // a series that starts before 0, step 2: -3.1 -> -2, -2.2 -> -1, 1.0 -> 0, 1.1 -> 1
      {{{-3.1, 1}, {-2.2, 2}, {1.0, 3}, {1.1, 4}}, 2.0, {{-2, 1}, {-1, 2}, {0, 3}, {1, 4}}},
  };
  for (const auto& c : cases) {
    TABULAR_VALUES src = table_of(c.source);
    TABULAR_VALUES out;
    out.build_tabular_from_other(src, 1, c.step);
    EXPECT_EQ(rows_of(out), c.built) << c.source.front().front();
  }
}

TEST(TabularBuild, StepNotPositiveStopsAndAnEmptyGridHasNoRow) {
  for (const double step : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
    for (const int32_t shape : {1, 2}) {
      TABULAR_VALUES src = table_of({{0.0, 1}, {2.0, 2}});
      TABULAR_VALUES out;
      ConsoleCapture cap;
      EXPECT_THROW(out.build_tabular_from_other(src, 1, step, 1, shape, 4.0), ProcessStop)
          << step << " shape " << shape;
      EXPECT_NE(cap.text().find("cannot be rebuilt on a regular grid of step"), std::string::npos);
    }
  }
  // more grid instants than a table can hold
  TABULAR_VALUES big = table_of({{0.0, 1}, {1e12, 2}});
  TABULAR_VALUES out;
  ConsoleCapture cap;
  EXPECT_THROW(out.build_tabular_from_other(big, 1, 1.0, 0, 2), ProcessStop);
  // a source without rows and no grid end: a table of no row, not a negative count
  TABULAR_VALUES empty = table_of({{0.0, 1}});
  empty.allocate_tabular_values(0, 2);
  TABULAR_VALUES none;
  none.build_tabular_from_other(empty, 1, 1.0, 1, 2);
  EXPECT_EQ(none.row_count, 0);
  EXPECT_EQ(none.column_count, 2);
}

// A series of one record (a constant condition written as one line) holds that record before
// it, at it and after it, after any earlier lookup; a longer series is looked up as the linear
// lookup does, and without extrapolation the lookup's 99999 stands with `row` unchanged.
TEST(TabularSeries, OneRecordHoldsAtEveryTime) {
  struct Case {
    Rows rows;
    bool extrapolate;
    double t, value;
    int32_t status;
  };
  for (const Case& c : {
           Case{{{10.0, 2.5}}, true, 0.0, 2.5, 0},    // the run starts before the record
           Case{{{10.0, 2.5}}, true, 10.0, 2.5, 0},   // at the record
           Case{{{10.0, 2.5}}, true, 1e6, 2.5, 0},    // long after it
           Case{{{10.0, 2.5}}, false, 20.0, -7.0, 99999},
           Case{{{0.0, 1.0}, {10.0, 3.0}}, true, 15.0, 4.0, 0},  // extrapolated as before
           Case{{{0.0, 1.0}, {10.0, 3.0}, {20.0, 4.0}}, true, 12.0, 3.2, 0},
       }) {
    SCOPED_TRACE(c.t);
    TABULAR_VALUES series = table_of(c.rows);
    series.extrapolate = c.extrapolate;
    series.range_status = 0;
    series.row(2) = -7.0;  // what an earlier caller left in the result row
    interpolate_series_at_time(series, c.t);
    EXPECT_NEAR(series.row(2), c.value, 1e-12);
    EXPECT_EQ(series.range_status, c.status);
    if (c.status == 0) {
      EXPECT_EQ(series.row(1), c.t);
      EXPECT_TRUE(std::isfinite(series.row(2)));
    }
  }
}

// The network's series (exchanges, pump patterns, held volumes) hold their end rows outside
// their records: a falling series is never carried below its last value, one starting later
// gives its first value before it, and a series of one record gives it at every time.
TEST(TabularSeries, HoldingEndsGivesNoValueBeyondTheRecords) {
  struct Case {
    Rows rows;
    double t, value;
  };
  for (const Case& c : {
           Case{{{0.0, 3.0}, {100.0, 1.0}}, 250.0, 1.0},   // past the last: not -2
           Case{{{600.0, 2.0}, {1200.0, 5.0}}, 0.0, 2.0},  // before the first: not -1
           Case{{{0.0, 3.0}, {100.0, 1.0}}, 50.0, 2.0},    // inside: the linear lookup
           Case{{{10.0, 2.5}}, 1e6, 2.5},                  // one record
       }) {
    SCOPED_TRACE(c.t);
    TABULAR_VALUES series = table_of(c.rows);
    series.extrapolate = true;
    interpolate_series_holding_ends(series, c.t);
    EXPECT_NEAR(series.row(2), c.value, 1e-12);
  }
}

}  // namespace
}  // namespace nolt
