// The watched cells of a block: the node file, the watched values, their history file, and the
// global and local sets built from points, polygons and the global convergence file.
#include "fv2d/convergence/convergence_nodes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fv2d/convergence/convergence_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using convergence_test::points_vector;
using convergence_test::rectangles_zone;
using convergence_test::WATCHED_BLOCK;
using test::read_file;
using test::write_file;

// 4 x 3 cells (columns 2 to 5, rows 2 to 4 of the grid) inside the inactive ring.
const std::vector<std::string> rows = {
    "......",
    ".1111.",
    ".1111.",
    ".1111.",
    "......",
};

TEST(ConvergenceNodes, NodeFileWatchedValuesAndTheirHistory) {
  WATCHED_BLOCK w(rows);
  // Cell (3, 3) watches its level, (5, 4) its discharge norm, (2, 2) a code without value;
  // commas and blanks both separate.
  write_file(w.file(".cvgn"), "3\n2.5 2.5 1\n4.5, 3.5, 2\n1.5 1.5 3\n");
  w.set(3, 3, 1, 1.25);
  w.set(3, 3, 2, 0.5);
  w.set(5, 4, 3, 3.0);
  w.set(5, 4, 4, -4.0);
  w.set(2, 2, 2, 7.0);
  CONVERGENCE_NODES_2D& set = w.b.watched_nodes;
  set.read_nodes(w.file(".cvgn"), w.b);
  ASSERT_EQ(set.node_count, 3);
  EXPECT_EQ(set.cells(1), &w.cell(3, 3));
  EXPECT_EQ(set.cells(2), &w.cell(5, 4));
  EXPECT_EQ(set.variable_codes(2), 2);

  // A recording at time 0 replaces the initial record; a dry cell watched for its level
  // records its bed.
  set.record_values(0.0);
  w.set(3, 3, 2, 0.0);
  set.record_values(10.0);
  w.set(5, 4, 3, -6.0);
  w.set(5, 4, 4, 8.0);
  set.record_values(20.0);
  set.write_history(w.file(".histn"));
  EXPECT_EQ(read_file(w.file(".histn")),
            "        0.00\t    1.750000\t    5.000000\t    0.000000\t\n"
            "       10.00\t    1.250000\t    5.000000\t    0.000000\t\n"
            "       20.00\t    1.250000\t   10.000000\t    0.000000\t\n");
  // Writing leaves the histories as they were: a second file is the same.
  set.write_history(w.file(".histn2"));
  EXPECT_EQ(read_file(w.file(".histn2")), read_file(w.file(".histn")));

  // Two recordings at one time keep one record, of the second value; a value too wide for its
  // field is written as asterisks.
  w.set(3, 3, 1, 12345678.0);
  set.record_values(20.0);
  set.write_history(w.file(".histn"));
  // Each line holds 12 + 1 + 3 x 13 characters and its end; the third is replaced.
  const std::string history = read_file(w.file(".histn"));
  ASSERT_EQ(history.size(), 3u * 53);
  EXPECT_EQ(history.substr(2 * 53),
            "       20.00\t************\t   10.000000\t    0.000000\t\n");

  // Reading the file again gives the same cells with only their initial records.
  set.read_nodes(w.file(".cvgn"), w.b);
  ASSERT_EQ(set.node_count, 3);
  EXPECT_EQ(set.cells(3), &w.cell(2, 2));
  for (const STACK& h : set.histories) EXPECT_EQ(h.count, 1);
  set.write_history(w.file(".histn"));
  EXPECT_EQ(read_file(w.file(".histn")),
            "        0.00\t    0.000000\t    0.000000\t    0.000000\t\n");
}

// A block whose run starts at t0 (its current time when the node file is read) records at the
// start of each of its steps as a block that starts at 0: its history file holds the same lines
// with the times moved by t0, and no line of zeros at a time before its start.
TEST(ConvergenceNodes, HistoryOfALaterStartIsThatOfAStartAtZeroMoved) {
  std::vector<std::string> lines_at_zero;
  for (const double start : {0.0, 3600.0, 86400.5, -500.0}) {
    SCOPED_TRACE(start);
    WATCHED_BLOCK w(rows);
    write_file(w.file(".cvgn"), "1\n2.5 2.5 1\n");
    w.set(3, 3, 1, 1.25);
    w.set(3, 3, 2, 0.5);
    w.b.current_time = start;
    CONVERGENCE_NODES_2D& set = w.b.watched_nodes;
    set.read_nodes(w.file(".cvgn"), w.b);
    set.record_values(start);
    w.set(3, 3, 2, 0.25);
    set.record_values(start + 10.0);
    ASSERT_EQ(set.histories(1).count, 2);
    EXPECT_EQ(set.histories(1).top->next->time, start);  // the oldest record
    set.write_history(w.file(".histn"));
    std::vector<std::string> lines;
    std::string text = read_file(w.file(".histn"));
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n')) {
      // The time field (12 characters) is left out: the values follow the tab after it.
      lines.push_back(text.substr(13, end - 13));
      text.erase(0, end + 1);
    }
    ASSERT_EQ(lines.size(), 2u);
    if (lines_at_zero.empty()) lines_at_zero = lines;
    EXPECT_EQ(lines, lines_at_zero);
    EXPECT_EQ(lines[0], "    1.750000\t");
  }
}

// The unit-discharge norm is the square root of qx^2 + qy^2 to the last bit, as the local and
// global tests compare it: a correctly rounded hypotenuse differs in the last place here.
TEST(ConvergenceNodes, DischargeNormIsTheRootOfTheSumOfSquares) {
  struct CASE {
    double qx, qy, norm;
  };
  const CASE cases[] = {
      {0.1, -0.1, 0.14142135623730953},   // hypot: 0.1414213562373095
      {-0.1, 0.04, 0.1077032961426901},   // hypot: 0.10770329614269009
      {0.1, 0.25, 0.26925824035672524},   // hypot: 0.26925824035672519
      {3.0, -4.0, 5.0},
      {0.0, 0.0, 0.0},
  };
  WATCHED_BLOCK w(rows);
  write_file(w.file(".cvgn"), "1\n2.5 2.5 2\n");
  CONVERGENCE_NODES_2D& set = w.b.watched_nodes;
  set.read_nodes(w.file(".cvgn"), w.b);
  for (const CASE& c : cases) {
    w.set(3, 3, 3, c.qx);
    w.set(3, 3, 4, c.qy);
    EXPECT_EQ(set.node_value(1), c.norm) << c.qx << ", " << c.qy;
  }
}

// A cell watched with a code outside the table records 0 at every step: the reading says so,
// naming the file, the cell and the code.
TEST(ConvergenceNodes, ACodeThatWatchesNothingIsTold) {
  WATCHED_BLOCK w(rows);
  write_file(w.file(".cvgn"), "3\n2.5 2.5 1\n4.5 3.5 2\n1.5 1.5 3\n");
  ConsoleCapture console;
  w.b.watched_nodes.read_nodes(w.file(".cvgn"), w.b);
  EXPECT_EQ(console.text(), " WARNING: the watched cell 3 of " + w.file(".cvgn") +
                                " has the code 3, which watches nothing (1 the water level, 2 "
                                "the unit-discharge norm): it records 0\n");
}

TEST(ConvergenceNodes, NoCellRecordsNothingAndWritesAnEmptyHistory) {
  WATCHED_BLOCK w(rows);
  write_file(w.file(".cvgn"), "0\n");
  CONVERGENCE_NODES_2D& set = w.b.watched_nodes;
  set.read_nodes(w.file(".cvgn"), w.b);
  EXPECT_EQ(set.node_count, 0);
  set.record_values(5.0);
  set.write_history(w.file(".histn"));
  EXPECT_EQ(read_file(w.file(".histn")), "");
}

TEST(ConvergenceNodes, BadNodeFilesStopNamingTheFile) {
  struct CASE {
    const char* text;
    const char* why;
    const char* value = nullptr;  // a value the message names
  };
  const CASE cases[] = {
      {"2\n2.5 2.5 1\n", "the file ends before the second cell"},
      {"1\n2.5 abc 1\n", "y is not a number"},
      {"x\n", "the count is not a number"},
      {"1\n0.5 0.5 1\n", "the point lies in the inactive ring"},
      {"1\n100 2.5 1\n", "the point lies outside the grid"},
      {"2\n2.5 2.5 1\n3.5 2.5 -99999\n", "a code wider than its byte", "code -99999 of the watched cell 2"},
      {"1\n2.5 2.5 258\n", "a code that one byte would keep as 2", "code 258"},
  };
  for (const CASE& c : cases) {
    WATCHED_BLOCK w(rows);
    write_file(w.file(".cvgn"), c.text);
    ConsoleCapture quiet;
    try {
      w.b.watched_nodes.read_nodes(w.file(".cvgn"), w.b);
      ADD_FAILURE() << c.why << ": no stop";
    } catch (const ProcessStop& e) {
      EXPECT_NE(e.message().find(w.file(".cvgn")), std::string::npos) << c.why << ": " << e.message();
      if (c.value != nullptr) {
        EXPECT_NE(e.message().find(c.value), std::string::npos) << c.why << ": " << e.message();
      }
    }
  }
}

TEST(ConvergenceNodes, PolygonsTakeTheCellsWhoseCentresTheyHold) {
  WATCHED_BLOCK w(rows);
  struct CASE {
    std::vector<std::array<double, 4>> polygons;
    std::vector<std::array<int32_t, 2>> cells;  // expected, in order
    const char* why;
  };
  const CASE cases[] = {
      // The left edge passes 1e-9 right of the centres of column 3, the right edge 1e-9 left
      // of those of column 4: both columns are taken.
      {{{2.5 + 1e-9, 2.2, 3.5 - 1e-9, 2.8}}, {{3, 3}, {4, 3}}, "edges within 1e-8 of centres"},
      // 1e-7 inside the centres leaves them out.
      {{{2.5 + 1e-7, 2.2, 3.5 - 1e-7, 2.8}}, {}, "edges beyond 1e-8 of centres"},
      // Reaching over the grid's left side and below it: columns from 1 only (column 1, the
      // ring, has no cell), rows from 1 only (row 1 has no cell either).
      {{{-5.0, -5.0, 2.0, 2.0}}, {{2, 2}}, "a polygon partly off the grid"},
      // Two overlapping polygons take their common cell twice, by polygon, row and column.
      {{{1.0, 1.0, 3.0, 2.0}, {2.0, 1.0, 3.0, 3.0}}, {{2, 2}, {3, 2}, {3, 2}, {3, 3}},
       "overlapping polygons"},
  };
  for (const CASE& c : cases) {
    CONVERGENCE_NODES_GLOBAL_2D set;
    set.zone_source = rectangles_zone(c.polygons);
    set.initialise_nodes(30.0, 2, 1e-3, w.b);
    ASSERT_EQ(set.node_count, static_cast<int32_t>(c.cells.size())) << c.why;
    for (size_t k = 0; k < c.cells.size(); ++k) {
      EXPECT_EQ(set.cells(static_cast<int64_t>(k) + 1), &w.cell(c.cells[k][0], c.cells[k][1]))
          << c.why << ", cell " << k + 1;
    }
    EXPECT_EQ(set.histories.size(), set.node_count);
    EXPECT_EQ(set.record_interval, 30.0);
    EXPECT_EQ(set.next_record_time, 30.0);
    EXPECT_FALSE(set.converged);
    EXPECT_EQ(w.b.measured_change, -1.0);
  }
  // The same polygon drawn anticlockwise and clockwise takes the same cells in the same order.
  for (const bool clockwise : {false, true}) {
    std::vector<std::array<double, 2>> outline = {{2.0, 1.0}, {3.0, 1.0}, {3.0, 3.0}, {2.0, 3.0}};
    if (clockwise) std::reverse(outline.begin(), outline.end());
    outline.push_back(outline.front());
    CONVERGENCE_NODES_GLOBAL_2D set;
    set.zone_source = std::make_unique<ZONE>();
    set.zone_source->vectors.add_vector_to_list(points_vector(outline).release());
    set.initialise_nodes(30.0, 2, 1e-3, w.b);
    ASSERT_EQ(set.node_count, 2) << clockwise;
    EXPECT_EQ(set.cells(1), &w.cell(3, 2)) << clockwise;
    EXPECT_EQ(set.cells(2), &w.cell(3, 3)) << clockwise;
  }
}

TEST(ConvergenceNodes, LocalSetsTakeTheCodesOfTheirPolygonsOrPoints) {
  WATCHED_BLOCK w(rows);
  w.set(3, 2, 3, 0.6);
  w.set(3, 2, 4, 0.8);
  w.set(3, 2, 1, 2.0);
  {
    // Overlapping polygons: the common cell (3, 2) once with each polygon's code and threshold.
    CONVERGENCE_NODES_LOCAL_2D set;
    set.zone_source = rectangles_zone({{1.0, 1.0, 3.0, 2.0}, {2.0, 1.0, 3.0, 3.0}});
    const std::vector<int32_t> codes = {1, 2, 0, 0};
    const std::vector<double> limits = {0.1, 0.2, 0.3, 0.4};
    // Codes are read per polygon but counted against the cells found (four).
    set.initialise_nodes(5.0, codes, limits, 3, w.b);
    ASSERT_EQ(set.node_count, 4);
    EXPECT_EQ(set.cells(2), &w.cell(3, 2));
    EXPECT_EQ(set.cells(3), &w.cell(3, 2));
    EXPECT_EQ(set.variable_codes(2), 1);
    EXPECT_EQ(set.variable_codes(3), 2);
    EXPECT_EQ(set.thresholds(3), 0.2);
    EXPECT_DOUBLE_EQ(set.node_value(2), 2.0);
    EXPECT_DOUBLE_EQ(set.node_value(3), 1.0);
    EXPECT_EQ(set.test_period, 3);
    EXPECT_EQ(set.records_since_test, 0);
    EXPECT_EQ(set.mean_histories.size(), 4);
    for (bool c : set.node_converged) EXPECT_FALSE(c);
  }
  {
    // Points: one cell per vertex with its own code.
    CONVERGENCE_NODES_LOCAL_2D set;
    set.point_source = points_vector({{2.6, 1.4}, {4.5, 3.5}});
    const std::vector<int32_t> codes = {2, 1};
    const std::vector<double> limits = {1e-3, 1e-4};
    set.initialise_nodes(5.0, codes, limits, 2, w.b);
    ASSERT_EQ(set.node_count, 2);
    EXPECT_EQ(set.cells(1), &w.cell(3, 2));
    EXPECT_EQ(set.cells(2), &w.cell(5, 4));
    EXPECT_DOUBLE_EQ(set.node_value(1), 1.0);
    set.record_values(6.0);
    EXPECT_EQ(set.records_since_test, 1);
  }
  {
    // A global set uses its one code for every cell.
    CONVERGENCE_NODES_GLOBAL_2D set;
    set.point_source = points_vector({{2.6, 1.4}, {2.4, 1.6}});
    set.initialise_nodes(5.0, 2, 1e-3, w.b);
    ASSERT_EQ(set.node_count, 2);
    EXPECT_DOUBLE_EQ(set.node_value(2), 1.0);
  }
}

TEST(ConvergenceNodes, InconsistentSourcesStopOrKeepTheCells) {
  WATCHED_BLOCK w(rows);
  ConsoleCapture console;
  {
    CONVERGENCE_NODES_LOCAL_2D set;
    set.zone_source = rectangles_zone({{1.0, 1.0, 3.0, 2.0}});  // two cells
    const std::vector<int32_t> codes = {1};
    const std::vector<double> limits = {0.1};
    try {
      set.initialise_nodes(5.0, codes, limits, 3, w.b);
      ADD_FAILURE() << "one code for two cells";
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(),
                "Non consistence dans l initialisation des noeuds de convergence locale (zone)");
    }
  }
  {
    CONVERGENCE_NODES_LOCAL_2D set;
    set.point_source = points_vector({{2.5, 2.5}});
    const std::vector<int32_t> codes = {1, 2};
    const std::vector<double> limits = {0.1, 0.1};
    EXPECT_THROW(set.initialise_nodes(5.0, codes, limits, 3, w.b), ProcessStop);
  }
  {
    // A vertex in no cell stops, naming the set and the point.
    CONVERGENCE_NODES_GLOBAL_2D set;
    set.point_source = points_vector({{0.5, 0.5}});
    try {
      set.initialise_nodes(5.0, 1, 0.1, w.b);
      ADD_FAILURE() << "a vertex in the ring";
    } catch (const ProcessStop& e) {
      EXPECT_NE(e.message().find("global convergence set"), std::string::npos) << e.message();
      EXPECT_NE(e.message().find("(0.500, 0.500)"), std::string::npos) << e.message();
    }
  }
  {
    // Both sources: a console line, and the set keeps the cells it had (none).
    console.clear();
    CONVERGENCE_NODES_GLOBAL_2D set;
    set.point_source = points_vector({{2.5, 2.5}});
    set.zone_source = rectangles_zone({{1.0, 1.0, 3.0, 2.0}});
    set.initialise_nodes(5.0, 1, 0.1, w.b);
    EXPECT_EQ(set.node_count, 0);
    EXPECT_EQ(console.text(), " double source pour l initialisation de noeuds de convergence globale\n");
    EXPECT_EQ(set.next_record_time, 5.0);
  }
}

TEST(ConvergenceNodes, GlobalConvergenceFileMakesTheGlobalSet) {
  WATCHED_BLOCK w(rows);
  // The vector file's first zone holds two polygons; the second zone is not read. The name
  // is taken from the current folder.
  {
    ZONES vectors;
    vectors.zones.add_zone_to_list(rectangles_zone({{1.0, 1.0, 3.0, 2.0}, {4.0, 3.0, 5.0, 4.0}}).release());
    vectors.zones.add_zone_to_list(rectangles_zone({{1.0, 1.0, 6.0, 5.0}}).release());
    vectors.write_zones_file("watched.vec");
  }
  write_file(w.file(".convg"), "watched.vec\n15.0\n1\n1e-6\n");
  w.b.stop_test = 0;
  w.b.read_global_convergence_nodes_init(w.file(".convg"));
  ASSERT_TRUE(w.b.global_convergence_nodes);
  const CONVERGENCE_NODES_GLOBAL_2D& g = *w.b.global_convergence_nodes;
  EXPECT_EQ(w.b.stop_test, 3);
  EXPECT_EQ(w.b.measured_change, -1.0);
  ASSERT_EQ(g.node_count, 3);
  EXPECT_EQ(g.cells(1), &w.cell(2, 2));
  EXPECT_EQ(g.cells(2), &w.cell(3, 2));
  EXPECT_EQ(g.cells(3), &w.cell(5, 4));
  EXPECT_EQ(g.variable_codes(1), 1);
  EXPECT_EQ(g.threshold, 1e-6);
  EXPECT_EQ(g.record_interval, 15.0);
  EXPECT_EQ(g.next_record_time, 15.0);

  // A file that ends early, a vector file that is missing or a variable code that watches
  // nothing (its values would all be 0 and the run would end as converged at its first
  // record) stops naming the file and the value.
  struct CASE {
    const char* convg;
    const char* named;
    const char* value;
  };
  const CASE cases[] = {
      {"watched.vec\n15.0\n1\n", ".convg", ""},
      {"watched.vec\n15.0\none\n1e-6\n", ".convg", ""},
      {"missing.vec\n15.0\n1\n1e-6\n", "missing.vec", ""},
      {"watched.vec\n15.0\n3\n1e-6\n", ".convg", "code 3"},
      {"watched.vec\n15.0\n0\n1e-6\n", ".convg", "code 0"},
      {"watched.vec\n15.0\n257\n1e-6\n", ".convg", "code 257"},
  };
  for (const CASE& c : cases) {
    write_file(w.file(".convg"), c.convg);
    ConsoleCapture quiet;
    try {
      w.b.read_global_convergence_nodes_init(w.file(".convg"));
      ADD_FAILURE() << c.convg;
    } catch (const ProcessStop& e) {
      EXPECT_NE(e.message().find(c.named), std::string::npos) << e.message();
      EXPECT_NE(e.message().find(c.value), std::string::npos) << e.message();
    }
  }
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

TEST(ConvergenceNodes, DataFilesReadTheWatchedCellsSectionsAndGlobalSet) {
  WATCHED_BLOCK w(rows);
  write_file(w.file(".cvg"), "1\n1\n3 2 2\n");
  write_file(w.file(".cvgn"), "2\n2.5 2.5 1\n3.5 3.5 2\n");
  {
    ZONES vectors;
    vectors.zones.add_zone_to_list(rectangles_zone({{1.0, 1.0, 5.0, 4.0}}).release());
    vectors.write_zones_file("global.vec");
  }
  write_file(w.file(".convg"), "global.vec\n20\n2\n1e-6\n");
  {
    ConsoleCapture quiet;
    w.b.read_block_data_files();
  }
  EXPECT_EQ(w.b.watched_borders.section_count, 1);
  EXPECT_EQ(&w.b.watched_borders.sections(1).borders.at(1), w.cell(3, 2).left_border());
  EXPECT_EQ(w.b.watched_nodes.node_count, 2);
  EXPECT_EQ(w.b.watched_nodes.cells(2), &w.cell(4, 4));
  ASSERT_TRUE(w.b.global_convergence_nodes);
  EXPECT_EQ(w.b.global_convergence_nodes->node_count, 12);
  EXPECT_EQ(w.b.stop_test, 3);

  // A bad watched-cell file stops naming the file, the record and the input.
  write_file(w.file(".cvgn"), "2\n2.5 2.5 1\n3.5 3.5\n");
  ConsoleCapture quiet;
  try {
    w.b.read_block_data_files();
    ADD_FAILURE() << "a short record";
  } catch (const ProcessStop& e) {
    EXPECT_NE(e.message().find("Error reading the file " + w.file(".cvgn")), std::string::npos)
        << e.message();
    EXPECT_NE(e.message().find("watched cell 2"), std::string::npos) << e.message();
    EXPECT_NE(e.message().find("Reading convergence nodes"), std::string::npos) << e.message();
  }
}

}  // namespace
}  // namespace nolt
