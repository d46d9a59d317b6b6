// The watched sections of a block: the sides of the convergence-border file attached to the
// block's borders, and the history table in its two forms.
#include "fv2d/convergence/convergence_borders.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fv2d/convergence/convergence_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using convergence_test::WATCHED_BLOCK;
using test::read_file;
using test::write_file;

// 4 x 2 cells: columns 2 to 5, rows 2 and 3.
const std::vector<std::string> rows = {
    "......",
    ".1111.",
    ".1111.",
    "......",
};

// A side beyond the grid of 6 x 4 cells (one column or row past the last for its own
// orientation) is misplaced: the reading stops naming the file, the side and its values.
TEST(ConvergenceBorders, SidesOutsideTheGridStopNamingFileSideAndCell) {
  struct Row {
    const char* side;
    const char* said;
  };
  const Row cases[] = {
      {"0 2 2", "gives cell (0, 2), orientation 2"},
      {"8 2 2", "gives cell (8, 2), orientation 2"},
      {"2 5 2", "gives cell (2, 5), orientation 2"},
      {"7 2 1", "gives cell (7, 2), orientation 1"},
      {"2 0 1", "gives cell (2, 0), orientation 1"},
      {"2 6 7", "gives cell (2, 6), orientation 7"},
      {"-2147483648 2 2", "gives cell (-2147483648, 2), orientation 2"},
      {"2 2147483647 1", "gives cell (2, 2147483647), orientation 1"},
  };
  for (const Row& r : cases) {
    SCOPED_TRACE(r.side);
    WATCHED_BLOCK w(rows);
    write_file(w.file(".cvg"), std::string("1\n2\n3 2 1\n") + r.side + "\n");
    try {
      w.b.watched_borders.read_convergence_borders_2d(w.file(".cvg"), w.b);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& s) {
      EXPECT_EQ(s.message(), "The side 2 of section 1 of " + w.file(".cvg") + " " + r.said +
                                 ": the side lies outside the block of 6 x 4 cells");
    }
  }
}

TEST(ConvergenceBorders, SidesAttachToTheBordersOfTheirExistingCell) {
  WATCHED_BLOCK w(rows);
  write_file(w.file(".cvg"),
             "2\n"
             "3\n"
             "2 2 2\n"   // the first column's left side: left border of (2, 2)
             "6 3 2\n"   // one past the last column: right border of (5, 3)
             "1 1 2\n"   // no cell on either side
             "2\n"
             "3 2 1\n"   // down border of (3, 2)
             "3 4 7\n");  // above the last row, any orientation but 2: up border of (3, 3)
  CONVERGENCE_BORDERS_2D& set = w.b.watched_borders;
  ConsoleCapture console;
  set.read_convergence_borders_2d(w.file(".cvg") + "   ", w.b);
  EXPECT_EQ(console.text(),
            " Un bord de convergence n est pas attribue\n"
            " WARNING: the side 3 of section 1 of " +
                w.file(".cvg") +
                " gives cell (1, 1), orientation 2, between two cells out of "
                "the mesh: it is not watched\n");
  ASSERT_EQ(set.section_count, 2);
  const CONVERGENCE_BORDER_2D& first = set.sections(1);
  ASSERT_EQ(first.borders.count, 2);
  EXPECT_EQ(&first.borders.at(1), w.cell(2, 2).left_border());
  EXPECT_EQ(&first.borders.at(2), w.cell(5, 3).right_border());
  ASSERT_EQ(first.border_signs.count, 2);
  EXPECT_EQ(first.border_signs.values(1), 1);
  EXPECT_EQ(first.border_signs.values(2), 1);
  EXPECT_EQ(first.borders.increment, 50);
  EXPECT_EQ(first.border_signs.increment, 50);
  const CONVERGENCE_BORDER_2D& second = set.sections(2);
  ASSERT_EQ(second.borders.count, 2);
  EXPECT_EQ(&second.borders.at(1), w.cell(3, 2).down_border());
  EXPECT_EQ(&second.borders.at(2), w.cell(3, 3).up_border());
  EXPECT_NE(w.cell(3, 3).up_border(), nullptr);

  // A history without push is its initial record; reading another file replaces the sections.
  set.write_convergence_borders_2d(w.file(".hist"));
  EXPECT_EQ(read_file(w.file(".hist")), "    0.000000\t    0.000000\t\n");
  write_file(w.file(".cvg"), "1\n0\n");
  set.read_convergence_borders_2d(w.file(".cvg"), w.b);
  ASSERT_EQ(set.section_count, 1);
  EXPECT_EQ(set.sections.size(), 1);
  EXPECT_EQ(set.sections(1).borders.count, 0);
}

TEST(ConvergenceBorders, HistoryTableWithAndWithoutTime) {
  WATCHED_BLOCK w(rows);
  CONVERGENCE_BORDERS_2D set;
  // Never read: no section, an empty file.
  set.write_convergence_borders_2d(w.file(".hist"));
  EXPECT_EQ(read_file(w.file(".hist")), "");

  write_file(w.file(".cvg"), "2\n1\n3 2 2\n0\n");
  set.read_convergence_borders_2d(w.file(".cvg"), w.b);
  set.sections(1).history.push_stack_value(1.5, 0.0);
  set.sections(2).history.push_stack_value(-2.0, 0.0);
  set.write_convergence_borders_2d(w.file(".hist"));
  EXPECT_EQ(read_file(w.file(".hist")), "    1.500000\t   -2.000000\t\n");
  set.write_convergence_borders_2d(w.file(".hist"), true);
  EXPECT_EQ(read_file(w.file(".hist")), "       0.000000\t 1.5000000E+00\t-2.0000000E+00\t\n");

  // Two pushes 3 s apart leave one record of the later time and value; one 10 s later opens a
  // new record. The lines follow the first section, whose second holds one record only.
  set.sections(1).history.push_stack_value(2.5, 3.0);
  set.sections(1).history.push_stack_value(12345678.25, 13.0);
  set.write_convergence_borders_2d(w.file(".hist"), true);
  EXPECT_EQ(read_file(w.file(".hist")),
            "       3.000000\t 2.5000000E+00\t-2.0000000E+00\t\n"
            "      13.000000\t 1.2345678E+07\t-2.0000000E+00\t\n");
  set.write_convergence_borders_2d(w.file(".hist"));
  EXPECT_EQ(read_file(w.file(".hist")),
            "    2.500000\t   -2.000000\t\n"
            "************\t   -2.000000\t\n");
  // Writing leaves the histories: a second file is the same.
  set.write_convergence_borders_2d(w.file(".hist2"));
  EXPECT_EQ(read_file(w.file(".hist2")), read_file(w.file(".hist")));

  // Released histories give no line; the sections stay.
  set.free_convergence_borders_2d();
  set.write_convergence_borders_2d(w.file(".hist"));
  EXPECT_EQ(read_file(w.file(".hist")), "");
  EXPECT_EQ(set.sections(1).borders.count, 1);
}

// A block whose run starts at t0 records its sections as a block from 0 does, with the times
// moved by t0: the first recording, at the start, takes the place of the first record (no
// record of 0 at a time before the start, 0 s or 100 s before it, is kept or written).
TEST(ConvergenceBorders, HistoryOfALaterStartIsThatOfAStartAtZeroMoved) {
  for (const double start : {0.0, 100.0, 3600.0, 86400.5, -500.0}) {
    SCOPED_TRACE(start);
    WATCHED_BLOCK w(rows);
    write_file(w.file(".cvg"), "1\n1\n3 2 2\n");
    w.b.current_time = start;
    CONVERGENCE_BORDERS_2D& set = w.b.watched_borders;
    set.read_convergence_borders_2d(w.file(".cvg"), w.b);
    STACK& history = set.sections(1).history;
    history.push_stack_value(1.5, start);
    history.push_stack_value(2.5, start + 10.0);
    ASSERT_EQ(history.count, 2);
    EXPECT_EQ(history.top->next->time, start);
    set.write_convergence_borders_2d(w.file(".hist"));
    EXPECT_EQ(read_file(w.file(".hist")), "    1.500000\t\n    2.500000\t\n");
  }
}

TEST(ConvergenceBorders, BadFilesStopNamingTheFile) {
  for (const char* text : {"2\n1\n2 2 2\n", "1\n1\n2 x 2\n", "1\n2.5\n"}) {
    WATCHED_BLOCK w(rows);
    write_file(w.file(".cvg"), text);
    ConsoleCapture quiet;
    try {
      w.b.watched_borders.read_convergence_borders_2d(w.file(".cvg"), w.b);
      ADD_FAILURE() << text;
    } catch (const ProcessStop& e) {
      EXPECT_NE(e.message().find(w.file(".cvg")), std::string::npos) << e.message();
    }
  }
}

}  // namespace
}  // namespace nolt
