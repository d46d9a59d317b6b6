// The table files of the study: 24-character fields each followed by a tab, rows wrapped at
// the line's field count, numbered names, the parameter-set file and the one-item lines.

#include "network_studies/sensitivity/sensitivity_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/console/stop.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// The field of a value as the table files write it, from its scientific text.
std::string field(const std::string& text) {
  return text + std::string(24 - text.size(), ' ') + "\t";
}

// Value (i, j) = i + 10 j + 0.5, so that every cell is told apart.
Array2<double> table2(int64_t m, int64_t n, double offset = 0.0) {
  Array2<double> a(m, n);
  for (int64_t i = 1; i <= m; ++i)
    for (int64_t j = 1; j <= n; ++j) a(i, j) = offset + static_cast<double>(i + 10 * j) + 0.5;
  return a;
}

std::string text_of(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.16E", v);
  return buffer;  // two exponent digits below 1e100
}

// The lines of the table, each column of m values cut every per_line values.
std::string expected_table(const Array2<double>& a, int64_t per_line) {
  std::string out;
  for (int64_t j = 1; j <= a.size(2); ++j) {
    std::string line;
    if (a.size(1) == 0) out += "\n";
    for (int64_t i = 1; i <= a.size(1); ++i) {
      line += field(text_of(a(i, j)));
      if (i % per_line == 0 || i == a.size(1)) out += line + "\n", line.clear();
    }
  }
  return out;
}

TEST(SensitivityFiles, ValueTablesWrapTheirRowsAtTheColumnCount) {
  struct CASE {
    int64_t m, n;
    int lines;
  };
  // Square; more rows than columns (3 lines per column: 2, 2 and 1 fields); fewer rows; no
  // rows (2n empty lines); no columns (an empty file).
  const CASE cases[] = {{2, 2, 4}, {5, 2, 12}, {1, 3, 6}, {0, 2, 4}, {3, 0, 0}};
  for (const CASE& c : cases) {
    const Array2<double> first = table2(c.m, c.n), second = table2(c.m, c.n, 100.0);
    write_value_tables("Param_", 3, 7, first, second);
    const std::string got = test::read_file("Param_3_7.txt");
    EXPECT_EQ(got, expected_table(first, c.n) + expected_table(second, c.n)) << c.m << "x" << c.n;
    EXPECT_EQ(std::count(got.begin(), got.end(), '\n'), c.lines) << c.m << "x" << c.n;
  }
}

TEST(SensitivityFiles, FieldsOfNegativeAndLargeExponentValues) {
  Array2<double> first(3, 1), second(3, 1);
  first(1, 1) = -2.0;
  first(2, 1) = 1.5e-120;
  first(3, 1) = 1.5;
  second.fill(0.0);
  write_value_tables("Signs_", 0, -1, first, second);
  // Beyond two exponent digits the letter E gives way to the third digit.
  std::string tiny = text_of(1.5e-120);
  ASSERT_EQ(tiny.substr(18), "E-120");
  tiny.erase(18, 1);
  EXPECT_EQ(
      test::read_file("Signs_0_-1.txt"),
      "-2.0000000000000000E+00 \t\n" + tiny +
          "  \t\n1.5000000000000000E+00  \t\n"
          "0.0000000000000000E+00  \t\n0.0000000000000000E+00  \t\n0.0000000000000000E+00  \t\n");
}

TEST(SensitivityFiles, ParameterSetFileListsEveryColumnByName) {
  const Array2<double> first = table2(2, 2), second = table2(2, 2);
  // Three rows of values over three columns: only the table's two columns are written.
  Array2<double> values(2, 3);
  values(1, 1) = 1.5, values(2, 1) = -2.0, values(1, 2) = 0.25, values(2, 2) = 4.0;
  values(1, 3) = 9.0, values(2, 3) = 9.0;
  Array1<std::string> names(2);
  names(1) = "N1   ";
  names(2) = "Pipe 2";
  write_value_tables("Param_Pressure_", 3, 7, first, second, &values, &names);
  EXPECT_EQ(test::read_file("Param_Pressure__Values_3_7.vpar"),
            " New_Param\n N1,1.5000000000000000E+00\n Pipe 2,-2.0000000000000000E+00\n"
            " New_Param\n N1,2.5000000000000000E-01\n Pipe 2,4.0000000000000000E+00\n");
  Array2<double> no_columns(2, 0);
  write_value_tables("Empty_", 1, 1, no_columns, no_columns, &values, &names);
  EXPECT_EQ(test::read_file("Empty__Values_1_1.vpar"), "");
  EXPECT_THROW(write_value_tables("Bad_", 1, 1, first, second, &values, nullptr), ProcessStop);
}

TEST(SensitivityFiles, ThreeIndexTablesLineByMiddleAndLastIndex) {
  struct CASE {
    int64_t e1, e2, e3;
    int lines;
  };
  const CASE cases[] = {{3, 2, 3, 6}, {4, 2, 3, 12}, {4, 3, 2, 12},
                        {2, 2, 3, 6}, {0, 2, 3, 6},  {2, 0, 3, 0}};
  for (const CASE& c : cases) {
    Array3<double> t(c.e1, c.e2, c.e3);
    std::string expected;
    for (int64_t i = 1; i <= c.e2; ++i) {
      for (int64_t j = 1; j <= c.e3; ++j) {
        std::string line;
        if (c.e1 == 0) expected += "\n";
        for (int64_t h = 1; h <= c.e1; ++h) {
          t(h, i, j) =
              static_cast<double>(h) + 0.1 * static_cast<double>(i) + 0.01 * static_cast<double>(j);
          line += field(text_of(t(h, i, j)));
          if (h % c.e3 == 0 || h == c.e1) expected += line + "\n", line.clear();
        }
      }
    }
    write_three_index_table("Param_CoPres_", 3, 12, t);
    const std::string got = test::read_file("Param_CoPres_3_12.txt");
    EXPECT_EQ(got, expected) << c.e1 << c.e2 << c.e3;
    EXPECT_EQ(std::count(got.begin(), got.end(), '\n'), c.lines) << c.e1 << c.e2 << c.e3;
  }
}

TEST(SensitivityFiles, FileInAMissingFolderStopsNamingIt) {
  try {
    write_item_lines("no_such_folder/list.txt", {"1"});
    FAIL() << "no stop";
  } catch (const ProcessStop& e) {
    EXPECT_NE(std::string(e.what()).find("Error opening file: no_such_folder/list.txt"),
              std::string::npos)
        << e.what();
  }
  write_item_lines("list.txt", {"12   ", "a b", ""});
  EXPECT_EQ(test::read_file("list.txt"), " 12\n a b\n \n");
}

}  // namespace
}  // namespace nolt
