// The boundary conditions of a network read from ".cl" (and ".evolcl"), and read back from the
// file the network writes for a follow-up run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fv1d/network/network_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::add_zone;
using test::TestNetwork;
namespace fs = std::filesystem;

// Five separate reaches of zone 1, so ten reach ends; files in the test's folder `name`.
fs::path network_in(TestNetwork& network, const std::string& name) {
  std::vector<test::Reach> reaches;
  for (int r = 0; r < 5; ++r)
    reaches.push_back({{0, 10.0 * r, 3}, {10, 10.0 * r, 2}, {20, 10.0 * r, 1}});
  return test::network_in_folder(network, test::temp_dir() / name, reaches);
}

BORDER_FV_1D& end_of(TestNetwork& network, int32_t vector, int32_t end) {
  const VECTOR& v = *network.skeleton.zones.zone(1).vectors.items(vector);
  return *network.border_at_vertex(*(end == 1 ? v.first_segment : v.last_segment)->vertex);
}

std::string read(TestNetwork& network) {
  ConsoleCapture capture;
  network.read_boundary_conditions_1d();
  return capture.text();
}

int32_t count_of(const std::string& text, const std::string& line) {
  int32_t n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

// The WARNING of each reach end that is open because no record names it.
const std::string open_end_warning = "no condition names the end";

TEST(NetworkConditions, KindsStoreTheirCodesAndValues) {
  TestNetwork network;
  const fs::path folder = network_in(network, "kinds");
  end_of(network, 1, 1).extra_values(1) = 7.0;
  test::write_file(folder / "river.cl",
                   "7\n"
                   "1 1 1 31 2.5\n"
                   "1 1 -1 99 5.0\n"
                   "1 2 1 127 4.0 trailing words\n"
                   "1,2,-1,51,9.0\n"
                   "1.5 0.2\n0.6\n"
                   "1 3 1 6 9.0\n"
                   "1 3 -1\n 4 3.25\n"
                   "1 1 1 1 8.0\n");
  const std::string console = read(network);
  EXPECT_EQ(network.nb_boundary_conditions, 7);
  // The type 6 of condition 5 is read and ignored, and a WARNING says so.
  EXPECT_NE(console.find("WARNING: in the file " + (folder / "river.cl").string() +
                         ", condition 5 has the type 6, which no reach end takes: it is read and ignored"),
            std::string::npos)
      << console;
  EXPECT_EQ(console.find("condition 1 has the type"), std::string::npos);
  // Two conditions on one end: the second kind wins, the first's value 2 stays.
  EXPECT_EQ(end_of(network, 1, 1).control_code, 1);
  EXPECT_EQ(end_of(network, 1, 1).extra_values(1), 8.0);
  EXPECT_EQ(end_of(network, 1, 1).extra_values(2), 2.5);
  EXPECT_EQ(end_of(network, 1, -1).control_code, 99);
  EXPECT_EQ(end_of(network, 1, -1).extra_values(2), 0.0);
  EXPECT_EQ(end_of(network, 2, 1).control_code, 127);
  EXPECT_EQ(end_of(network, 2, 1).extra_values(1), 0.0);
  const BORDER_FV_1D& rated = end_of(network, 2, -1);
  EXPECT_EQ(rated.control_code, 51);
  EXPECT_EQ(rated.extra_values(1), 0.0);
  ASSERT_EQ(rated.rating_coefficients.size(), 3);
  EXPECT_EQ(rated.rating_coefficients(1), 1.5);
  EXPECT_EQ(rated.rating_coefficients(3), 0.6);
  EXPECT_EQ(end_of(network, 3, 1).control_code, 100);  // kind 6 is read and ignored
  EXPECT_EQ(end_of(network, 3, 1).extra_values(1), 0.0);
  EXPECT_EQ(end_of(network, 3, -1).control_code, 4);  // a record over two lines
  EXPECT_EQ(end_of(network, 3, -1).extra_values(1), 3.25);
}

// The coefficients of a rating law are read as one record of the network's coefficient count,
// and the next condition starts on the line after it. The law h0 + (Q/a)^(1/b) takes a, h0 and b
// from coefficients 1 to 3: a network that reads fewer stops at the condition, naming the file,
// the condition and the count, before the end's law can step without them.
// Two conditions on one end both apply, in file order: the second's kind wins, so the first no
// longer acts there, and a WARNING names both. Conditions on different ends are not named.
TEST(NetworkConditions, ASecondConditionOnOneEndIsSaid) {
  TestNetwork network;
  const fs::path folder = network_in(network, "twice");
  test::write_file(folder / "river.cl", "4\n1 1 1 3 2.5\n1 1 -1 1 1.0\n1 2 1 1 1.0\n1 1 1 1 8.0\n");
  const std::string console = read(network);
  EXPECT_NE(console.find("WARNING: in the file " + (folder / "river.cl").string() +
                         ", condition 4 names the end 1 of the reach 1, 1 again, after condition 1: its type 1 "
                         "wins, and values that only the earlier one set stay"),
            std::string::npos)
      << console;
  EXPECT_EQ(count_of(console, " again, after condition "), 1) << console;
  EXPECT_EQ(end_of(network, 1, 1).control_code, 1);
  EXPECT_EQ(end_of(network, 1, 1).extra_values(1), 8.0);
  EXPECT_EQ(end_of(network, 1, 1).extra_values(2), 2.5);
}

TEST(NetworkConditions, RatingCoefficientsTakeTheirLineAndALawNeedsThree) {
  for (const int8_t nc : {int8_t{0}, int8_t{1}, int8_t{2}, int8_t{3}, int8_t{4}}) {
    SCOPED_TRACE(int(nc));
    TestNetwork network;
    const fs::path folder = network_in(network, "rating_count");
    network.rating_coefficient_count = nc;
    test::write_file(folder / "river.cl", "2\n1 2 -1 51 0\n2.0 0.5 1.5 9.0\n1 1 1 3 2.5\n");
    if (nc < 3) {
      try {
        read(network);
        ADD_FAILURE() << "no stop";
      } catch (const ProcessStop& e) {
        EXPECT_EQ(e.message(), "Error in the file " + (folder / "river.cl").string() +
                                   " : condition 1 is a rating law, which needs 3 coefficients, "
                                   "but the network reads " +
                                   std::to_string(nc) + " (its rating coefficient count)");
      }
      continue;
    }
    read(network);
    const BORDER_FV_1D& rated = end_of(network, 2, -1);
    EXPECT_EQ(rated.control_code, 51);
    EXPECT_EQ(rated.extra_values(1), 0.0);
    const std::vector<double> line{2.0, 0.5, 1.5, 9.0};
    EXPECT_EQ(std::vector<double>(rated.rating_coefficients.begin(), rated.rating_coefficients.end()),
              std::vector<double>(line.begin(), line.begin() + nc));
    EXPECT_EQ(end_of(network, 1, 1).control_code, 3);
    EXPECT_EQ(end_of(network, 1, 1).extra_values(2), 2.5);
  }
}

TEST(NetworkConditions, SeriesOfTimeVaryingKindsAreSeparateCopies) {
  TestNetwork network;
  const fs::path folder = network_in(network, "series");
  test::write_file(folder / "river.cl", "2\n1 1 1 11 0\n1 2 -1 21 0\n");
  test::write_file(folder / "river.evolcl", "3\n0 1.0\n60 2.0\n120 1.5\n");
  read(network);
  BORDER_FV_1D& a = end_of(network, 1, 1);
  BORDER_FV_1D& b = end_of(network, 2, -1);
  ASSERT_TRUE(a.evolution_series && b.evolution_series);
  EXPECT_NE(a.evolution_series.get(), b.evolution_series.get());
  EXPECT_EQ(a.evolution_series->column_count, 2);
  EXPECT_EQ(a.evolution_series->abscissa_column, 1);
  a.evolution_series->interpolate_tabular_values(90.0);
  b.evolution_series->interpolate_tabular_values(30.0);
  EXPECT_EQ(a.evolution_series->row(2), 1.75);
  EXPECT_EQ(b.evolution_series->row(2), 1.5);
  // A second read reuses each series and replaces its contents.
  const TABULAR_VALUES* kept = a.evolution_series.get();
  test::write_file(folder / "river.evolcl", "2\n0 4.0\n10 4.0\n");
  read(network);
  EXPECT_EQ(a.evolution_series.get(), kept);
  EXPECT_EQ(a.evolution_series->row_count, 2);
}

TEST(NetworkConditions, TheWrittenFileReadsBack) {
  TestNetwork network;
  const fs::path folder = network_in(network, "written");
  network.output_path = (folder / "river").string();
  struct Set {
    int32_t vector, end;
    int8_t kind;
    double value1, value2;
  };
  const Set sets[] = {{1, 1, 1, 2.5, 0},   {1, -1, 2, 101.25, 0}, {2, 1, 3, 0, -4.5},
                      {2, -1, 4, 0.75, 0}, {3, 1, 5, 0, 0},       {3, -1, 11, 1.0, 0},
                      {4, 1, 21, 99.5, 0}, {4, -1, 99, 0, 0},     {5, 1, 127, 0, 0},
                      {5, -1, 51, 0, 0}};
  for (const Set& s : sets) {
    BORDER_FV_1D& b = end_of(network, s.vector, s.end);
    b.control_code = s.kind;
    b.extra_values(1) = s.value1;
    b.extra_values(2) = s.value2;
  }
  BORDER_FV_1D& rated = end_of(network, 5, -1);
  rated.rating_coefficients.allocate(3);
  rated.rating_coefficients(1) = 2.0, rated.rating_coefficients(2) = 0.125;
  rated.rating_coefficients(3) = 1.5;
  network.nb_boundary_conditions = 10;
  network.write_boundary_conditions_file_1d();
  test::write_file(folder / "river.evolcl", "2\n0 1\n1 1\n");

  TestNetwork again;
  network_in(again, "written");
  read(again);
  EXPECT_EQ(again.nb_boundary_conditions, 10);
  for (const Set& s : sets) {
    const BORDER_FV_1D& b = end_of(again, s.vector, s.end);
    EXPECT_EQ(b.control_code, s.kind) << s.vector << " " << s.end;
    EXPECT_EQ(b.extra_values(1), s.value1) << int(s.kind);
    EXPECT_EQ(b.extra_values(2), s.value2) << int(s.kind);
  }
  const BORDER_FV_1D& back = end_of(again, 5, -1);
  ASSERT_EQ(back.rating_coefficients.size(), 3);
  EXPECT_EQ(back.rating_coefficients(2), 0.125);
  EXPECT_EQ(back.rating_coefficients(3), 1.5);
}

// Conditions that leave no line of their own (a second one on the same end, a junction, a kind
// no end takes) are not counted in the written file: its count is that of its lines, and it
// reads back with the conditions the ends hold.
TEST(NetworkConditions, TheWrittenFileCountsItsLines) {
  TestNetwork network;
  const fs::path folder = network_in(network, "written_count");
  network.output_path = (folder / "again").string();
  test::write_file(folder / "river.cl",
                   "5\n1 1 1 1 2.0\n1 1 1 2 5.0\n1 2 -1 100 0\n1 3 1 6 1.0\n1 4 -1 3 -1.5\n");
  read(network);
  ASSERT_EQ(network.nb_boundary_conditions, 5);
  network.write_boundary_conditions_file_1d();
  const std::string written = test::read_file((folder / "again.cl").string());
  EXPECT_EQ(written.substr(0, written.find('\n')), "           2");

  TestNetwork again;
  network_in(again, "written_count");
  again.set_simulation_paths(folder.string() + "/", "again");
  const std::string console = read(again);
  // No WARNING but those of the eight ends that the file names not, which stay open.
  EXPECT_EQ(count_of(console, "WARNING"), 8) << console;
  EXPECT_EQ(count_of(console, open_end_warning), 8) << console;
  EXPECT_EQ(again.nb_boundary_conditions, 2);
  EXPECT_EQ(end_of(again, 1, 1).control_code, 2);
  EXPECT_EQ(end_of(again, 1, 1).extra_values(1), 5.0);
  EXPECT_EQ(end_of(again, 4, -1).control_code, 3);
  EXPECT_EQ(end_of(again, 4, -1).extra_values(2), -1.5);
  EXPECT_EQ(end_of(again, 2, -1).control_code, end_of(network, 2, -1).control_code);
}

TEST(NetworkConditions, AbsentEmptyAndBadFiles) {
  {
    // Without the file no reach end would be told what it holds: the reading stops, naming it.
    TestNetwork network;
    const fs::path folder = network_in(network, "absent");
    network.nb_boundary_conditions = 4;
    try {
      read(network);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(), "Missing file : " + (folder / "river.cl").string() + ", the conditions at the reach ends");
    }
    EXPECT_EQ(network.nb_boundary_conditions, 4);
  }
  {
    TestNetwork network;
    const fs::path folder = network_in(network, "empty");
    network.nb_boundary_conditions = 4;
    test::write_file(folder / "river.cl", "0\n");
    // No WARNING but those of the ten reach ends, all open.
    const std::string console = read(network);
    EXPECT_EQ(count_of(console, "WARNING"), 10) << console;
    EXPECT_EQ(count_of(console, open_end_warning), 10) << console;
    EXPECT_EQ(network.nb_boundary_conditions, 0);
    // A condition beyond the count is not read, and a WARNING says so.
    test::write_file(folder / "river.cl", "1\n1 1 1 1 2.0\n1 1 -1 99 0\n");
    EXPECT_NE(read(network).find("WARNING: the file " + (folder / "river.cl").string() +
                                 " holds records beyond its count 1, which are not read (record 3 on)"),
              std::string::npos);
    EXPECT_EQ(end_of(network, 1, 1).control_code, 1);
    EXPECT_NE(end_of(network, 1, -1).control_code, 99);
  }
  struct Case {
    std::string text, message;
  };
  for (const Case& c :
       {Case{"1\n1 1 2 1 1.0\n", " : condition 1 names the end 2, not 1 or -1"},
        Case{"2\n1 1 1 1 1.0\n1 6 1 1 1.0\n",
             " : condition 2 names the reach 1, 6, which is not in the skeleton"},
        Case{"1\n3 1 1 1 1.0\n",
             " : condition 1 names the reach 3, 1, which is not in the skeleton"},
        Case{"1\n1 1 1 11 1.0\n", " : condition 1 needs the missing file "},
        Case{"1\n1 1 1 1,,\n", " : condition 1 has no value"},
        Case{"-2\n1 1 1 1 1.0\n", " : the condition count -2 must not be below 0"}}) {
    TestNetwork network;
    const fs::path folder = network_in(network, "bad");
    fs::remove(folder / "river.evolcl");
    test::write_file(folder / "river.cl", c.text);
    const std::string path = (folder / "river.cl").string();
    try {
      read(network);
      ADD_FAILURE() << c.text;
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message().rfind("Error in the file " + path + c.message, 0), 0u) << e.message();
    }
  }
  // Items that cannot be read stop naming the file, the record and the condition.
  for (const auto& [text, record] :
       {std::pair{"2\n1 1 1 1 1.0\n1 1 x 1 1.0\n", "3, line 3 (condition 2)"},
        std::pair{"2\n1 1 1 1 1.0\n", "3, line 3 (condition 2)"},
        std::pair{"1\n1 2 -1 51 0\n1 2\n", "3, line 4 (condition 1 coefficients)"}}) {
    TestNetwork network;
    const fs::path folder = network_in(network, "unreadable");
    test::write_file(folder / "river.cl", text);
    try {
      read(network);
      ADD_FAILURE() << text;
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(), "Error reading the file " + (folder / "river.cl").string() +
                                 " at record " + record);
    }
  }
}

// Rows of ".evolcl" past its row count are not read (the series is held at its last row read):
// a WARNING names the file and the first record not read, once for every end that reads it.
TEST(NetworkConditions, SeriesRowsBeyondTheirCountAreSaid) {
  TestNetwork network;
  const fs::path folder = network_in(network, "series_beyond");
  test::write_file(folder / "river.cl", "2\n1 1 1 21 0\n1 2 1 21 0\n");
  test::write_file(folder / "river.evolcl", "2\n0 1.5\n100 1.5\n200 3.0\n");
  const std::string console = read(network);
  EXPECT_EQ(end_of(network, 1, 1).evolution_series->row_count, 2);
  EXPECT_EQ(count_of(console, "WARNING: the file " + (folder / "river.evolcl").string() +
                                  " holds records beyond its count 2, which are not read (record 4 on)"),
            1)
      << console;
}

// A series file the table reader cannot fill (empty, short of a column or of rows) stops naming
// it; a series of one row is read and gives its value.
TEST(NetworkConditions, SeriesFilesShortOfValuesStopAndOneRowIsRead) {
  for (const char* text : {"", "3\n0\n1\n2\n", "2\n0 1\n"}) {
    SCOPED_TRACE(text);
    TestNetwork network;
    const fs::path folder = network_in(network, "short_series");
    test::write_file(folder / "river.cl", "1\n1 1 1 21 0\n");
    test::write_file(folder / "river.evolcl", text);
    try {
      read(network);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      EXPECT_NE(e.message().find("End of file while reading the table file " +
                                 (folder / "river.evolcl").string()),
                std::string::npos)
          << e.message();
    }
  }
  TestNetwork network;
  const fs::path folder = network_in(network, "one_row_series");
  test::write_file(folder / "river.cl", "1\n1 1 1 21 0\n");
  test::write_file(folder / "river.evolcl", "1\n0 2.5\n");
  read(network);
  TABULAR_VALUES& series = *end_of(network, 1, 1).evolution_series;
  series.interpolate_tabular_values(0.0);
  EXPECT_EQ(series.row(2), 2.5);
}

// Values no border can impose stop at reading with the file, the condition or the series row
// and the value: a value that is not finite, a depth below 0, rating coefficients the law
// divides by when 0, below 0 or that are not finite, a Froude number not above 0, and a series
// of no row, with a time that is not finite or does not rise (the value is interpolated between
// two times), a value that is not finite or a depth below 0.
TEST(NetworkConditions, ValuesNoBorderCanImposeStop) {
  struct Case {
    std::string conditions, series, file, message;
  };
  const std::string rated = "1\n1 2 -1 51 0\n";
  for (const Case& c : {
           Case{"1\n1 1 1 2 inf\n", "", ".cl", "condition 1 has the value inf, which is no finite number"},
           Case{"1\n1 1 1 3 -inf\n", "", ".cl", "condition 1 has the value -inf, which is no finite number"},
           Case{"1\n1 1 1 1 -0.5\n", "", ".cl", "condition 1 has the depth -0.5, which must not be below 0"},
           Case{"1\n1 1 1 11 -2\n", "2\n0 1\n10 1\n", ".cl", "condition 1 has the depth -2, which must not be below 0"},
           Case{rated + "0 1 1.5\n", "", ".cl", "condition 1 has the rating coefficient 1 0, where the law divides by it"},
           Case{rated + "2 1 0\n", "", ".cl", "condition 1 has the rating coefficient 3 0, where the law divides by it"},
           Case{rated + "2 nan 1.5\n", "", ".cl", "condition 1 has the rating coefficient 2 nan, which is no finite number"},
           Case{rated + "-2 0.5 1.5\n", "", ".cl", "condition 1 has the rating coefficient 1 -2, which must be above 0"},
           Case{rated + "2 0.5 -1.5\n", "", ".cl", "condition 1 has the rating coefficient 3 -1.5, which must be above 0"},
           Case{"1\n1 1 1 4 -0.5\n", "", ".cl", "condition 1 has the Froude number -0.5, which must be above 0"},
           Case{"1\n1 1 1 4 0\n", "", ".cl", "condition 1 has the Froude number 0, which must be above 0"},
           Case{"1\n1 1 1 21 0\n", "3\n0 1\n20 2\n10 3\n", ".evolcl",
                "row 3 (record 4), the time 10 must exceed the time 20 of the row before"},
           Case{"1\n1 1 1 21 0\n", "2\n0 1\n0 2\n", ".evolcl",
                "row 2 (record 3), the time 0 must exceed the time 0 of the row before"},
           Case{"1\n1 1 1 21 0\n", "2\n0 1\ninf 2\n", ".evolcl", "row 2 (record 3), the time inf is no finite number"},
           Case{"1\n1 1 1 21 0\n", "2\n0 1\n10 nan\n", ".evolcl", "row 2 (record 3), the value nan is no finite number"},
           Case{"1\n1 1 1 21 0\n", "0\n", ".evolcl", "no row, where a condition series holds one at least"},
           Case{"1\n1 1 1 21 0\n", "-3\n0 1\n", ".evolcl",
                "the row count -3, where a condition series holds one row at least"},
           Case{"1\n1 1 1 11 0\n", "2\n0 1\n10 -1\n", ".evolcl", "row 2 (record 3), the depth -1 must not be below 0"},
       }) {
    SCOPED_TRACE(c.conditions + c.series);
    TestNetwork network;
    const fs::path folder = network_in(network, "unusable");
    test::write_file(folder / "river.cl", c.conditions);
    if (c.series.empty()) fs::remove(folder / "river.evolcl");
    else test::write_file(folder / "river.evolcl", c.series);
    try {
      read(network);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(), "Error in the file " + (folder / ("river" + c.file)).string() + " : " + c.message);
    }
  }
}

// A reach end where reaches meet is no boundary: the junction sets its discharge and level at
// every step, so a condition there would be fought by it. Such a record stops naming the file,
// the condition, the reach and the end; the junction record (kind 100) and the free ends pass.
TEST(NetworkConditions, AConditionAtAJunctionStops) {
  const auto joined = [](TestNetwork& network, const std::string& name) {
    // Reach 1 ends where reach 2 starts, at (20, 0).
    return test::network_in_folder(
        network, test::temp_dir() / name,
        {{{0, 0, 3}, {10, 0, 2}, {20, 0, 1}}, {{20, 0, 1}, {30, 0, 0.5}, {40, 0, 0}}});
  };
  struct Case {
    std::string record;
    int32_t vector, end;
  };
  for (const Case& c : {Case{"1 1 -1 3 5.0", 1, -1}, Case{"1 2 1 1 1.5", 2, 1},
                        Case{"1 1 -1 99 0", 1, -1}, Case{"1 2 1 8 1", 2, 1}}) {
    SCOPED_TRACE(c.record);
    TestNetwork network;
    const fs::path folder = joined(network, "at_junction");
    ASSERT_EQ(network.nb_junctions, 1);
    test::write_file(folder / "river.cl", "2\n1 1 1 3 2.0\n" + c.record + "\n");
    const int8_t before = end_of(network, c.vector, c.end).control_code;
    try {
      read(network);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(), "Error in the file " + (folder / "river.cl").string() +
                                 " : condition 2 names the end " + std::to_string(c.end) +
                                 " of the reach 1, " + std::to_string(c.vector) +
                                 ", which meets 1 other reach at a junction: the junction sets "
                                 "its discharge and level, and no condition acts there");
    }
    EXPECT_EQ(end_of(network, c.vector, c.end).control_code, before);
  }
  TestNetwork network;
  const fs::path folder = joined(network, "junction_record");
  test::write_file(folder / "river.cl", "3\n1 1 1 3 2.0\n1 1 -1 100 0\n1 2 -1 1 0.5\n");
  EXPECT_EQ(read(network).find("WARNING"), std::string::npos);
  EXPECT_EQ(end_of(network, 1, 1).control_code, 3);
  EXPECT_EQ(end_of(network, 1, -1).control_code, 100);
  EXPECT_EQ(end_of(network, 2, -1).control_code, 1);
}

// A reach end that meets no other reach and that no condition names is open: its border takes
// the discharge of its node, in or out, and water crossed it unsaid (a stem laid on an inner
// vertex of another reach, meant to join it, let its water out there and took other water in).
// Each such end is named once; the ends that meet at a junction, the ends under a condition, an
// end left open on purpose by a record of kind 100 and one whose record of a kind no end takes
// has its own WARNING are not.
TEST(NetworkConditions, OpenReachEndsAreNamed) {
  const auto open_end = [](const fs::path& folder, int32_t vector, int32_t end) {
    return "WARNING: in the file " + (folder / "river.cl").string() + ", no condition names the end " +
           std::to_string(end) + " of the reach 1, " + std::to_string(vector) +
           ", which meets no other reach: the end is open and passes the discharge of its node, in or out";
  };
  {
    TestNetwork network;
    const fs::path folder = network_in(network, "open_ends");
    test::write_file(folder / "river.cl", "4\n1 1 1 3 2.0\n1 1 -1 99 0\n1 2 1 6 1.0\n1 3 -1 100 0\n");
    const std::string console = read(network);
    EXPECT_EQ(count_of(console, open_end_warning), 6) << console;
    for (int32_t vector = 1; vector <= 5; ++vector)
      for (int32_t end : {1, -1}) {
        const bool named = vector == 1 || (vector == 2 && end == 1) || (vector == 3 && end == -1);
        EXPECT_EQ(count_of(console, open_end(folder, vector, end)), named ? 0 : 1) << vector << " " << end;
      }
  }
  {
    // The stem ends on the inner vertex (20, 0) of the main reach: no junction there.
    TestNetwork network;
    const fs::path folder = test::network_in_folder(
        network, test::temp_dir() / "open_stem",
        {{{0, 0, 3}, {10, 0, 2}, {20, 0, 1.5}, {30, 0, 1}, {40, 0, 0}}, {{20, 20, 3}, {20, 10, 2}, {20, 0, 1.5}}});
    ASSERT_EQ(network.nb_junctions, 0);
    test::write_file(folder / "river.cl", "3\n1 1 1 3 2.0\n1 1 -1 1 0.5\n1 2 1 99 0\n");
    const std::string console = read(network);
    EXPECT_EQ(count_of(console, open_end_warning), 1) << console;
    EXPECT_EQ(count_of(console, open_end(folder, 2, -1)), 1) << console;
  }
  {
    // Reach 1 ends where reach 2 starts: both free ends under a condition, nothing named.
    TestNetwork network;
    const fs::path folder = test::network_in_folder(
        network, test::temp_dir() / "open_joined",
        {{{0, 0, 3}, {10, 0, 2}, {20, 0, 1}}, {{20, 0, 1}, {30, 0, 0.5}, {40, 0, 0}}});
    ASSERT_EQ(network.nb_junctions, 1);
    test::write_file(folder / "river.cl", "2\n1 1 1 3 2.0\n1 2 -1 1 0.5\n");
    EXPECT_EQ(read(network).find("WARNING"), std::string::npos);
  }
}

}  // namespace
}  // namespace nolt
