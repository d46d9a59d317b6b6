// The comparison definitions in both forms, their default file, the reference blocks of a
// study read one after the other, the date texts of the periods and the parameter positions.

#include "python_api/comparison/comparison_definitions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/list_record_file.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

const fs::path answers = fs::path(NOLT_COMPARISON_ANSWERS) / "answers";

std::string base() { return (test::temp_dir() / "compare.how").string(); }

std::vector<int32_t> factors_of(const COMPARISON_METHOD& m, int32_t i) {
  std::vector<int32_t> v;
  for (int32_t k = 1; k <= m.factors(i).count; ++k) v.push_back(m.factors(i).values(k));
  return v;
}

struct PERIOD {
  int64_t begin, end;
  bool operator==(const PERIOD&) const = default;
};

std::vector<PERIOD> periods_of(const COMPARISON_METHOD& m, int32_t i) {
  std::vector<PERIOD> v;
  for (int32_t k = 1; k <= m.intervals(i).count; ++k) {
    v.push_back({m.intervals(i).intervals(k).begin.seconds_since_1970,
                 m.intervals(i).intervals(k).end.seconds_since_1970});
  }
  return v;
}

const std::string grouped_two =
    " Comparison global characteristics :\nnb\t2\n"
    " Comparison 1 :\ntype\t1\nmesh\t3\nfile\t5\nnb factors\t2\nnb intervals\t2\n"
    "factor 1\t1\nfactor 2\t3\ndate begin 1\t19700102-000000\ndate end 1\t19700103-120000\n"
    "date begin 2\t19700104-000000\ndate end 2\t\nstation measures\tanything\n"
    " Comparison 2 :\ntype\t2\nmesh\t4\nfile\t6\nnb factors\t0\nnb intervals\t0\n";

TEST(ComparisonDefinitions, TheDefaultFileIsWrittenAtEveryReadByteForByte) {
  ConsoleCapture console;
  test::write_file(base() + ".param", grouped_two);
  COMPARISON_METHOD m;
  m.read_comparison_method(base());
  EXPECT_EQ(test::read_file(base() + ".param.default"),
            test::read_file(answers / "compare.how.param.default"));
  // Written again, not kept, at the next read.
  test::write_file(base() + ".param.default", "old");
  m.read_comparison_method(base());
  EXPECT_EQ(test::read_file(base() + ".param.default"),
            test::read_file(answers / "compare.how.param.default"));
}

// The grouped and the positional forms of the same definitions; the positional one has no
// periods and is not opened while the grouped one exists.
TEST(ComparisonDefinitions, GroupedAndPositionalFormsGiveTheSameDefinitions) {
  ConsoleCapture console;
  const std::string positional = "2\n1 3 5 2\n1 3\n2 4 6 0\n\n";
  test::write_file(base(), "not a positional file\n");
  test::write_file(base() + ".param", grouped_two);
  COMPARISON_METHOD grouped;
  grouped.read_comparison_method(base());
  fs::remove(base() + ".param");
  test::write_file(base(), positional);
  COMPARISON_METHOD plain;
  plain.read_comparison_method(base());
  for (const COMPARISON_METHOD* m : {&grouped, &plain}) {
    ASSERT_EQ(m->nb_comparisons, 2);
    EXPECT_EQ(m->comparison_type(1), 1);
    EXPECT_EQ(m->mesh_index(1), 3);
    EXPECT_EQ(m->file_index(1), 5);
    EXPECT_EQ(m->nb_factors(1), 2);
    EXPECT_EQ(factors_of(*m, 1), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(m->comparison_type(2), 2);
    EXPECT_EQ(m->mesh_index(2), 4);
    EXPECT_EQ(m->file_index(2), 6);
    EXPECT_TRUE(factors_of(*m, 2).empty());
  }
  // One day, then 2.5 days after 1970-01-01; the second period has a blank end and is skipped.
  EXPECT_EQ(periods_of(grouped, 1), (std::vector<PERIOD>{{86400, 216000}}));
  EXPECT_EQ(plain.intervals(1).count, 0);
  EXPECT_EQ(plain.intervals(2).count, 0);
}

TEST(ComparisonDefinitions, CountsAndRereads) {
  ConsoleCapture console;
  COMPARISON_METHOD m;
  // Absent "nb": one comparison.
  test::write_file(base() + ".param",
                   " Comparison 1 :\ntype\t2\nmesh\t1\nfile\t1\nnb factors\t1\nnb intervals\t1\n"
                   "factor 1\t4\ndate begin 1\t19700101-000000\ndate end 1\t19710101-000000\n");
  m.read_comparison_method(base());
  ASSERT_EQ(m.nb_comparisons, 1);
  EXPECT_EQ(factors_of(m, 1), (std::vector<int32_t>{4}));
  EXPECT_EQ(periods_of(m, 1), (std::vector<PERIOD>{{0, 31536000}}));
  // The factor list grows by the comparison's factor count: five thousand numbers (one
  // repeated record) take one allocation.
  std::filesystem::remove(base() + ".param");
  test::write_file(base(), "1\n1 1 1 5000\n5000*7\n");
  m.read_comparison_method(base());
  ASSERT_EQ(m.nb_comparisons, 1);
  EXPECT_EQ(factors_of(m, 1), std::vector<int32_t>(5000, 7));
  EXPECT_EQ(m.factors(1).increment, 5000);
  EXPECT_EQ(m.factors(1).capacity, 5000);
  // A second read keeps only its own definitions; "nb" 0 reads no group.
  test::write_file(base() + ".param", " Comparison global characteristics :\nnb\t0\n");
  m.read_comparison_method(base());
  EXPECT_EQ(m.nb_comparisons, 0);
  EXPECT_EQ(m.factors.size(), 0);
}

TEST(ComparisonDefinitions, DateTexts) {
  const struct {
    const char* text;
    int64_t seconds;
  } cases[] = {
      {"19700101-000000", 0},
      {"19710101-000000", 31536000},
      {"20240229-123456", 1709210096},
      {"20240229", 1709164800},             // no time: midnight
      {"2024 229-12 3 6", 1709164800 + 43200 + 180 + 6},  // blanks inside fields skipped
      {"19700101x000001trailing", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_comparison_date(c.text).seconds_since_1970, c.seconds) << c.text;
  }
  EXPECT_THROW(decode_comparison_date("1970O101-000000"), ProcessStop);
}

TEST(ComparisonDefinitions, IncompleteGroupsAndMissingFilesStop) {
  ConsoleCapture console;
  const std::string full = "type\t1\nmesh\t1\nfile\t1\nnb factors\t2\nnb intervals\t0\n";
  const struct {
    const char* what;
    std::string group;
    const char* message;
  } cases[] = {
      {"a count above the groups", full + "factor 1\t1\nfactor 2\t1\n", "\"Comparison 2\""},
      {"a factor key missing", full + "factor 1\t1\n", "\"factor 2\""},
      {"a period key missing", "type\t1\nmesh\t1\nfile\t1\nnb factors\t0\nnb intervals\t1\n",
       "\"date begin 1\""},
      {"no type", "mesh\t1\nfile\t1\nnb factors\t0\nnb intervals\t0\n", "\"type\""},
      // A date that is no date names its key, its group and the file.
      {"a date that is no date",
       "type\t1\nmesh\t1\nfile\t1\nnb factors\t0\nnb intervals\t1\n"
       "date begin 1\t19700101-000000\ndate end 1\t1971O101-000000\n",
       "\"1971O101-000000\" of a comparison period (\"date end 1\" in the group \"Comparison 1\" "
       "of "},
  };
  for (const auto& c : cases) {
    test::write_file(base() + ".param",
                     " Comparison global characteristics :\nnb\t2\n Comparison 1 :\n" + c.group);
    COMPARISON_METHOD m;
    try {
      m.read_comparison_method(base());
      ADD_FAILURE() << c.what;
    } catch (const ProcessStop& s) {
      EXPECT_NE(std::string(s.what()).find(c.message), std::string::npos) << c.what << s.what();
    }
  }
  fs::remove(base() + ".param");
  COMPARISON_METHOD m;
  EXPECT_THROW(m.read_comparison_method(base()), ProcessStop);  // neither form
  test::write_file(base(), "2\n1 1 1 1\n1\n");                  // ends inside comparison 2
  EXPECT_THROW(m.read_comparison_method(base()), ProcessStop);
}

// A slash ends a read of the positional file early: the numbers after it are not read and the
// next comparison starts on the following line, not on the lines the short read did not need.
TEST(ComparisonDefinitions, ASlashEndsAPositionalReadEarly) {
  ConsoleCapture console;
  fs::remove(base() + ".param");
  test::write_file(base(), "2 /\n1 3 5 2\n4 / 7\n2 4 6 1 /\n9\n");
  COMPARISON_METHOD m;
  m.read_comparison_method(base());
  ASSERT_EQ(m.nb_comparisons, 2);
  EXPECT_EQ(m.nb_factors(1), 2);
  EXPECT_EQ(factors_of(m, 1), (std::vector<int32_t>{4, 0}));
  EXPECT_EQ(m.comparison_type(2), 2);
  EXPECT_EQ(m.file_index(2), 6);
  EXPECT_EQ(factors_of(m, 2), (std::vector<int32_t>{9}));
}

// The blocks of two cases one after the other in one file, rows spread over lines and followed
// by text that the read skips.
TEST(ComparisonDefinitions, ReferenceBlocksFollowOneAnother) {
  ConsoleCapture console;
  const fs::path file = test::temp_dir() / "compare.txt";
  test::write_file(file, "3, 2\n0.9 10\n1.7, 11 ignored\n36.2\n12\n1 4\n5 6 7 8\n");
  ListRecordFile unit(file.string());
  COMPARISON_DATA first;
  COMPARISON_DATA second;
  first.read_comparison_data(unit);
  second.read_comparison_data(unit);
  ASSERT_EQ(first.nb_rows, 3);
  ASSERT_EQ(first.nb_columns, 2);
  EXPECT_EQ(first.values(1, 1), 0.9);
  EXPECT_EQ(first.values(2, 2), 11.0);
  EXPECT_EQ(first.values(3, 1), 36.2);
  EXPECT_EQ(first.values(3, 2), 12.0);
  ASSERT_EQ(second.nb_rows, 1);
  ASSERT_EQ(second.nb_columns, 4);
  EXPECT_EQ(second.values(1, 4), 8.0);
  COMPARISON_DATA third;
  EXPECT_THROW(third.read_comparison_data(unit), ProcessStop);
  test::write_file(file, "1000000000 2\n1 2\n");
  ListRecordFile short_file(file.string());
  EXPECT_THROW(third.read_comparison_data(short_file), ProcessStop);
}

// A blank reference value (two commas in a row, a leading comma, a null "1*") is no number: it
// stops with the file, the record, the row and the column, and never takes the value of the
// row before.
TEST(ComparisonDefinitions, BlankReferenceValuesStopNamingTheRowAndTheColumn) {
  ConsoleCapture console;
  const fs::path file = test::temp_dir() / "blank_compare.txt";
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"2 2\n0 10\n60,,\n", "at record 3, line 3 (the reference value of row 2, column 2"},
      {"2 2\n0 10\n,11\n", "at record 3, line 3 (the reference value of row 2, column 1"},
      {"2 2\n0,,\n60 11\n", "at record 2, line 2 (the reference value of row 1, column 2"},
      {"2 2\n0 10\n2*\n", "at record 3, line 3 (the reference value of row 2, column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    test::write_file(file, c.text);
    ListRecordFile unit(file.string());
    COMPARISON_DATA data;
    try {
      data.read_comparison_data(unit);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      EXPECT_NE(e.message().find("Error reading the file " + file.string() + " " + c.message),
                std::string::npos)
          << e.message();
    }
  }
}

TEST(ComparisonDefinitions, ParameterPositions) {
  Array2<double> matrix(2, 5);
  const double rows[2][5] = {{1.0, 2.0, 3.0, 1.4, 2.6}, {4.0, 5.0, 6.0, 3.0, -0.6}};
  for (int32_t i = 1; i <= 2; ++i) {
    for (int32_t j = 1; j <= 5; ++j) matrix(i, j) = rows[i - 1][j - 1];
  }
  PARAMETERS_POSITION p;
  p.set_parameters_position(matrix, 2, 2);
  EXPECT_EQ(p.nb_positions, 2);
  EXPECT_EQ(p.nb_indices, 2);
  EXPECT_EQ(p.vertices(2).z, 6.0);
  EXPECT_EQ(p.vertices(1).nb_coords, 3);
  EXPECT_EQ(p.parameter_indices(1, 1), 1);
  EXPECT_EQ(p.parameter_indices(1, 2), 3);
  EXPECT_EQ(p.parameter_indices(2, 2), -1);
  EXPECT_THROW(p.set_parameters_position(matrix, 2, 2), ProcessStop);
  // A parameter number past 32 bits, or no number, would wrap onto another parameter.
  for (const double number : {4294967297.0, -4294967295.0, std::nan("")}) {
    matrix(2, 5) = number;
    PARAMETERS_POSITION wrapped;
    EXPECT_THROW(wrapped.set_parameters_position(matrix, 2, 2), ProcessStop) << number;
  }
}

}  // namespace
}  // namespace nolt
