// The network's tabulated sections from its files (".gtv", ".ptv", the position-value files)
// and the imposed depths and levels made areas along the skeleton.
#include <gtest/gtest.h>

#include <filesystem>
#include <numbers>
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

// Zone 1 holds a reach of 3 segments and one of 2; the files lie in the test's folder `name`.
fs::path network_in(TestNetwork& network, const std::string& name) {
  network.verbose = true;  // the log's entries echoed on the console
  return test::network_in_folder(
      network, test::temp_dir() / name,
      {{{0, 0, 3}, {10, 0, 2}, {20, 0, 1}, {30, 0, 0}}, {{0, 50, 9}, {10, 50, 8}, {20, 50, 7}}});
}

NODE_1D_FV& node_at(TestNetwork& network, int32_t vector, int32_t position) {
  for (int32_t i = 1; i <= network.node_count; ++i) {
    NODE_1D_FV& node = *network.nodes(i);
    if (node.skeleton_vector == vector && node.skeleton_position == position) return node;
  }
  throw std::runtime_error("no node there");
}

TEST(NetworkSections, PositionValueFilesReadRecordsOverTheirLines) {
  TestNetwork network;
  const fs::path folder = network_in(network, "positions");
  test::write_file(folder / "river.len", "3\n1 1 2 12.5\n1 2\n 1 -3.0 extra\n1,1,3,4e1\n");
  Array2<int32_t> positions;
  Array1<double> values;
  network.read_position_value_file_1d(".len  ", positions, values);
  ASSERT_EQ(values.size(), 3);
  EXPECT_EQ(positions(2, 1), 1);
  EXPECT_EQ(positions(2, 2), 2);
  EXPECT_EQ(positions(2, 3), 1);
  EXPECT_EQ(values(2), -3.0);
  EXPECT_EQ(values(3), 40.0);
  test::write_file(folder / "river.len", "0\n");
  network.read_position_value_file_1d(".len", positions, values);
  EXPECT_EQ(values.size(), 0);
  EXPECT_EQ(positions.size(1), 0);
  // Records beyond the count are not read, and a WARNING says so.
  test::write_file(folder / "river.len", "1\n1 1 2 12.5\n1 1 3 4\n");
  {
    ConsoleCapture capture;
    network.read_position_value_file_1d(".len", positions, values);
    EXPECT_EQ(values.size(), 1);
    EXPECT_NE(capture.text().find("WARNING: the file " + (folder / "river.len").string() +
                                  " holds records beyond its count 1, which are not read (record 3 on)"),
              std::string::npos)
        << capture.text();
  }
  // A count beyond the records, or a value of the wrong form, stops naming file and record.
  for (const auto& [text, record] :
       {std::pair{"4\n1 1 1 1\n", "3, line 3"}, std::pair{"1\n1 x 1 1\n", "2, line 2"}}) {
    test::write_file(folder / "river.len", text);
    try {
      network.read_position_value_file_1d(".len", positions, values);
      ADD_FAILURE() << text;
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(), "Error reading the file " + (folder / "river.len").string() +
                                 " at record " + record);
    }
  }
}

// A row naming a zone or vector the skeleton does not hold, or a segment beyond its vector's
// last, stops at reading with the file, the record and the row's position; a segment of 1 or
// less is the vector's first.
TEST(NetworkSections, PositionRowsOffTheSkeletonStop) {
  TestNetwork network;
  const fs::path folder = network_in(network, "off_skeleton");
  const std::string path = (folder / "river.len").string();
  for (const auto& [text, message] : {
           std::pair{"2\n1 1 1 1\n2 1 1 1\n", "record 3 (zone 2, vector 1, segment 1) names a vector that is not in the skeleton"},
           std::pair{"1\n0 1 1 1\n", "record 2 (zone 0, vector 1, segment 1) names a vector that is not in the skeleton"},
           std::pair{"1\n1 3 1 1\n", "record 2 (zone 1, vector 3, segment 1) names a vector that is not in the skeleton"},
           std::pair{"1\n1 -1 1 1\n", "record 2 (zone 1, vector -1, segment 1) names a vector that is not in the skeleton"},
           std::pair{"2\n1 1 3 1\n1 1 4 1\n", "record 3 (zone 1, vector 1, segment 4) lies beyond the last segment 3 of its vector"},
           std::pair{"1\n1 2 3 1\n", "record 2 (zone 1, vector 2, segment 3) lies beyond the last segment 2 of its vector"},
       }) {
    SCOPED_TRACE(text);
    test::write_file(path, text);
    Array2<int32_t> positions;
    Array1<double> values;
    try {
      network.read_position_value_file_1d(".len", positions, values);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(), "Error in the file " + path + " : " + message);
    }
  }
  test::write_file(path, "3\n1 1 0 4\n1 2 -2 5\n1 2 2 6\n");
  Array2<int32_t> positions;
  Array1<double> values;
  network.read_position_value_file_1d(".len", positions, values);
  EXPECT_EQ(values.size(), 3);
}

// Three tables: 3 columns, 4 columns, 2 columns.
void write_tables(const fs::path& folder) {
  test::write_file(folder / "a.txt", "2\n0 0 1\n1 2 3\n");
  test::write_file(folder / "b.txt", "2\n0 0 1 2\n1 2 3 2\n");
  test::write_file(folder / "c.txt", "2\n0 0\n1 5\n");
}

TEST(NetworkSections, GenericTablesAttachedByTheirPositions) {
  TestNetwork network;
  const fs::path folder = network_in(network, "generic");
  write_tables(folder);
  // Records in any order; a quoted name.
  test::write_file(folder / "river.gtv", "3\n2 b.txt\n3 'c.txt'\n1 a.txt\n");
  test::write_file(folder / "river.ptv", "3\n1 1 2 2.9\n1 2 1 1\n1 1 3 3\n");
  node_at(network, 1, 3).section_kind = 4;
  ConsoleCapture capture;
  network.read_generic_tabular_values_1d();
  ASSERT_EQ(network.generic_tables.size(), 3);
  EXPECT_EQ(network.generic_tables(1)->column_count, 3);
  EXPECT_EQ(network.generic_tables(2)->column_count, 4);
  EXPECT_EQ(network.generic_tables(3)->column_count, 2);
  EXPECT_EQ(node_at(network, 1, 2).section_kind, 3);  // 2.9: table 2
  ASSERT_TRUE(node_at(network, 1, 2).relation);
  EXPECT_EQ(node_at(network, 1, 2).relation->values(2, 2), 2.0);
  EXPECT_EQ(node_at(network, 2, 1).section_kind, 2);
  EXPECT_EQ(node_at(network, 1, 3).section_kind, 4);  // two columns leave the kind
  EXPECT_EQ(node_at(network, 1, 1).section_kind, 1);
  EXPECT_FALSE(node_at(network, 1, 1).relation);
  // A private copy: the generic table may change.
  network.generic_tables(2)->values(2, 2) = 99.0;
  EXPECT_EQ(node_at(network, 1, 2).relation->values(2, 2), 2.0);
  const std::string text = capture.text();
  EXPECT_NE(text.find("Reading generic tabular values"), std::string::npos);
  EXPECT_NE(text.find("Reading position of tabular values"), std::string::npos);
  EXPECT_EQ(text.find("Missing file"), std::string::npos);
}

TEST(NetworkSections, MissingOrEmptyTableFiles) {
  {
    // No ".gtv": a warning, no tables, ".ptv" not read.
    TestNetwork network;
    const fs::path folder = network_in(network, "no_gtv");
    test::write_file(folder / "river.ptv", "1\n1 1 1 1\n");
    ConsoleCapture capture;
    network.read_generic_tabular_values_1d();
    EXPECT_NE(capture.text().find("Missing file : generic tabular values"), std::string::npos);
    EXPECT_EQ(capture.text().find("Reading position of tabular values"), std::string::npos);
    EXPECT_FALSE(node_at(network, 1, 1).relation);
  }
  {
    // N = 0: an empty set exists, so ".ptv" is still looked for.
    TestNetwork network;
    const fs::path folder = network_in(network, "empty_gtv");
    test::write_file(folder / "river.gtv", "0\n");
    ConsoleCapture capture;
    network.read_generic_tabular_values_1d();
    EXPECT_EQ(network.generic_tables.size(), 0);
    EXPECT_NE(capture.text().find("Reading position of tabular values"), std::string::npos);
    EXPECT_NE(capture.text().find("Missing file : position of tabular values"), std::string::npos);
  }
}

TEST(NetworkSections, TableFilesNamingNoTableStop) {
  struct Case {
    std::string gtv, ptv, message;
  };
  for (const Case& c :
       {Case{"2\n1 a.txt\n3 b.txt\n", "",
             ".gtv : the table index 3 of record 3 lies outside 1 to 2"},
        Case{"1\n0 a.txt\n", "", ".gtv : the table index 0 of record 2 lies outside 1 to 1"},
        Case{"1\n1 a.txt\n", "2\n1 1 1 1\n1 1 2 2\n",
             ".ptv : the value 2 of record 3 names none of the 1 generic tables"},
        Case{"1\n1 a.txt\n", "1\n1 1 1 0.5\n",
             ".ptv : the value 0.5 of record 2 names none of the 1 generic tables"}}) {
    TestNetwork network;
    const fs::path folder = network_in(network, "bad");
    write_tables(folder);
    test::write_file(folder / "river.gtv", c.gtv);
    fs::remove(folder / "river.ptv");
    if (!c.ptv.empty()) test::write_file(folder / "river.ptv", c.ptv);
    ConsoleCapture capture;
    try {
      network.read_generic_tabular_values_1d();
      ADD_FAILURE() << c.gtv << c.ptv;
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(), "Error in the file " + (folder / "river").string() + c.message);
    }
  }
}

// Two records of one table index: the later table replaces the earlier, with a WARNING naming
// both records, and the index no record gives holds no table, which a ".ptv" record naming it
// stops on (the node would lose its section unsaid); naming only the given tables reads.
TEST(NetworkSections, ATableIndexGivenTwiceIsSaidAndTheIndexItLeavesStops) {
  for (const bool names_the_left_index : {false, true}) {
    SCOPED_TRACE(names_the_left_index ? "naming the index left" : "naming the given index");
    TestNetwork network;
    const fs::path folder = network_in(network, "twice");
    write_tables(folder);
    const std::string stem = (folder / "river").string();
    test::write_file(folder / "river.gtv", "2\n1 a.txt\n1 b.txt\n");
    test::write_file(folder / "river.ptv", names_the_left_index ? "2\n1 1 1 1\n1 1 2 2\n" : "1\n1 1 1 1\n");
    ConsoleCapture capture;
    try {
      network.read_generic_tabular_values_1d();
      EXPECT_FALSE(names_the_left_index);
      EXPECT_EQ(node_at(network, 1, 1).relation->column_count, 4);  // b.txt, the later
    } catch (const ProcessStop& e) {
      EXPECT_TRUE(names_the_left_index);
      EXPECT_EQ(e.message(), "Error in the file " + stem + ".ptv : the value 2 of record 3 names the generic table 2, "
                             "which no record of " + stem + ".gtv gives");
    }
    EXPECT_NE(capture.text().find("WARNING: in the file " + stem +
                                  ".gtv, record 3 gives the table index 1 of record 2 again: its table replaces the "
                                  "earlier one"),
              std::string::npos)
        << capture.text();
  }
}

// A section table the laws cannot use stops at reading with its file, the list naming it, the
// row and the value: a table of one column or one row, a depth that is no number or does not
// rise (the slopes divide by the depth step), a negative area, perimeter or width, an area that
// does not rise (the depth is found from the area).
TEST(NetworkSections, SectionTablesTheLawsCannotUseStop) {
  struct Case {
    std::string table, message;
  };
  for (const Case& c : {
           Case{"2\n0 0 1\nnan 2 3\n", "row 2 (record 3), depth nan, which is no finite number"},
           Case{"2\n0 -1 1\n1 2 3\n", "row 1 (record 2), area -1 must not be below 0"},
           Case{"3\n0 0 1\n1 2 -3\n2 4 5\n", "row 2 (record 3), perimeter -3 must not be below 0"},
           Case{"2\n0 0 1 2\n1 2 3 -0.5\n", "row 2 (record 3), surface width -0.5 must not be below 0"},
           Case{"3\n0 0 1\n1 2 3\n2 2 5\n", "row 3 (record 4), area 2 must exceed the area 2 of the row before"},
           Case{"3\n0 0 1\n1 3 3\n2 2.5 5\n", "row 3 (record 4), area 2.5 must exceed the area 3 of the row before"},
           Case{"2\n0 0 1\n1 inf 3\n", "row 2 (record 3), area inf, which is no finite number"},
           Case{"3\n0 0 1\n1 2 3\n1 4 5\n", "row 3 (record 4), depth 1 must exceed the depth 1 of the row before"},
           Case{"3\n0 0 1\n2 2 3\n1 4 5 7\n", "row 3 (record 4), depth 1 must exceed the depth 2 of the row before"},
           Case{"1\n0 0 1 2\n", "1 row, where a section table holds two at least"},
           Case{"-3\n0 0 1 2\n", "-3 rows, where a section table holds two at least"},
           // A depth alone: no area to look the depth up from.
           Case{"3\n0\n1 116\n2\n",
                "1 column, where a section table holds the depth and the area at least"},
       }) {
    SCOPED_TRACE(c.table);
    TestNetwork network;
    const fs::path folder = network_in(network, "bad_table");
    write_tables(folder);
    test::write_file(folder / "d.txt", c.table);
    test::write_file(folder / "river.gtv", "2\n1 a.txt\n2 d.txt\n");
    ConsoleCapture capture;
    try {
      network.read_generic_tabular_values_1d();
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(), "Error in the file " + (folder / "d.txt").string() + " (table 2 of " +
                                 (folder / "river.gtv").string() + ") : " + c.message);
    }
  }
}

TEST(NetworkSections, ImposedDepthsAndLevelsBecomeAreas) {
  struct Case {
    int8_t kind, section_kind;
    double width, bed, value, area;
  };
  for (const Case& c :
       {Case{2, 1, 5.0, 10.0, 12.0, 10.0}, Case{1, 4, 1.0, 10.0, 0.5, std::numbers::pi / 8.0},
        Case{1, 1, 5.0, 10.0, 0.5, 2.5}, Case{3, 1, 5.0, 10.0, 0.5, 0.5},
        Case{1, 6, 5.0, 10.0, 0.5, 0.5}}) {
    TestNetwork network;
    network_in(network, "imposed");
    NODE_1D_FV& node = node_at(network, 1, 2);
    node.section_kind = c.section_kind;
    *node.section_values(4) = c.width;
    node.unknowns(1).start_value = c.bed;
    Array2<int32_t> positions(1, 3);
    Array1<double> values(1);
    positions(1, 1) = 1, positions(1, 2) = 1, positions(1, 3) = 2;
    values(1) = c.value;
    network.put_values_from_vector_by_kind_1d(positions, values, 2, 1);
    network.put_values_from_array_along_vector_1d(c.kind, positions, values);
    EXPECT_TRUE(test::close(node.unknowns(2).start_value, c.area, 1e-15, 1e-14))
        << int(c.kind) << " " << int(c.section_kind);
  }
  // A segment named by two rows (segment 0 is the first too) is made an area once, from the
  // value it holds: a second pass would read that area as a depth or a level.
  for (const Case& c : {Case{1, 1, 5.0, 10.0, 0.5, 2.5}, Case{2, 1, 5.0, 10.0, 12.0, 10.0}}) {
    TestNetwork network;
    network_in(network, "imposed_twice");
    for (int32_t position : {1, 2}) {
      NODE_1D_FV& node = node_at(network, 1, position);
      node.section_kind = c.section_kind;
      *node.section_values(4) = c.width;
      node.unknowns(1).start_value = c.bed;
    }
    Array2<int32_t> positions(4, 3);
    Array1<double> values(4);
    const int32_t segments[] = {2, 0, 2, 1};
    for (int32_t r = 1; r <= 4; ++r) {
      positions(r, 1) = 1, positions(r, 2) = 1, positions(r, 3) = segments[r - 1];
      values(r) = c.value;
    }
    network.put_values_from_vector_by_kind_1d(positions, values, 2, 1);
    network.put_values_from_array_along_vector_1d(c.kind, positions, values);
    for (int32_t position : {1, 2})
      EXPECT_TRUE(test::close(node_at(network, 1, position).unknowns(2).start_value, c.area, 1e-15, 1e-14))
          << int(c.kind) << " segment " << position;
  }
  // A tabulated node: the depth through its relation, which is left with the area abscissa.
  TestNetwork network;
  const fs::path folder = network_in(network, "imposed_table");
  write_tables(folder);
  test::write_file(folder / "river.gtv", "1\n1 a.txt\n");
  test::write_file(folder / "river.ptv", "1\n1 1 3 1\n");
  network.read_generic_tabular_values_1d();
  Array2<int32_t> positions(1, 3);
  Array1<double> values(1);
  positions(1, 1) = 1, positions(1, 2) = 1, positions(1, 3) = 3;
  values(1) = 0.25;
  network.put_values_from_vector_by_kind_1d(positions, values, 2, 1);
  network.put_values_from_array_along_vector_1d(1, positions, values);
  EXPECT_EQ(node_at(network, 1, 3).unknowns(2).start_value, 0.5);
  EXPECT_EQ(node_at(network, 1, 3).relation->abscissa_column, 2);
}

}  // namespace
}  // namespace nolt
