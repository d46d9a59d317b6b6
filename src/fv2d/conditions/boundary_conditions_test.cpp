// A block reading its boundary conditions from its ".cl", ".clf" and ".par" files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fv2d/conditions/boundary_conditions.hpp"
#include "fv2d/conditions/conditions_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::ConditionBlock;

// The block reads its conditions from files named "bc" in the test folder; each text given
// is written (an empty text removes the file). Returns the console, where the log entries are
// echoed, and tells whether the reading stopped.
std::string read_conditions(ConditionBlock& block, const std::string& weak,
                            const std::string& strong, const std::string& previous = "",
                            bool* stopped = nullptr) {
  block.verbose = true;
  block.set_simulation_paths(test::temp_dir().string(), "bc");
  const auto place = [](const char* extension, const std::string& text) {
    const auto path = test::temp_dir() / (std::string("bc") + extension);
    std::filesystem::remove(path);
    if (!text.empty()) test::write_file(path, text);
  };
  place(".cl", weak);
  place(".clf", strong);
  place(".par", previous);
  ConsoleCapture console;
  try {
    read_boundary_conditions_2d_fv(block);
    if (stopped != nullptr) *stopped = false;
  } catch (const ProcessStop&) {
    if (stopped == nullptr) throw;
    *stopped = true;
  }
  return console.text();
}

constexpr const char* read_entries =
    " Read Boundary condition from file...\n Read Weak Boundary Conditions from file...\n";

std::vector<double> values_of(const BORDER_PURE_WATER& b) {
  return b.bc_values().is_allocated() ? std::vector<double>(b.bc_values().begin(), b.bc_values().end())
                                    : std::vector<double>{};
}

TEST(BoundaryConditionFiles, WeakConditionsLandOnTheBordersTheyName) {
  // Row 1: (1, 1) and (2, 1); row 2: (1, 2) only, so (2, 2) has no node. Every record names a
  // side of the block's outline: a side between two computed cells, or between two cells out
  // of the mask, stops (FolderInputs.RecordsThatActOnNothingStop).
  ConditionBlock block({"#.", "##"}, 2.0, 3.0);
  const std::string console = read_conditions(block,
                                              "5\n"
                                              "2 2 2 1 0.75\n"   // on the up border of (2, 1)
                                              "1 1 1 31 1.5\n"   // normal discharge ...
                                              "1 1 1 32 -0.5\n"  // ... then the one along
                                              "3 1 1 5 9.0\n"    // a kind without value
                                              "1 3 2 17 4.0\n",  // not a code
                                              "");
  // The code outside the table changes nothing on its border, and a WARNING names it.
  EXPECT_EQ(console, std::string(read_entries) + " WARNING: the boundary condition 5 of " +
                         (test::temp_dir() / "bc.cl").string() +
                         " gives the code 17, which no border takes: it is read and ignored\n");
  BORDER_PURE_WATER* up = static_cast<BORDER_PURE_WATER*>(block.at(2, 1)->up_border());
  EXPECT_EQ(up->type_of_bc, 1);
  EXPECT_EQ(values_of(*up), (std::vector<double>{0.75, 0.0, 0.0, 0.0}));
  EXPECT_EQ(block.side(1, 1, 1)->type_of_bc, 3);
  EXPECT_EQ(values_of(*block.side(1, 1, 1)), (std::vector<double>{0.0, 1.5, -0.5, 0.0}));
  EXPECT_EQ(block.side(3, 1, 1)->type_of_bc, 5);
  EXPECT_TRUE(values_of(*block.side(3, 1, 1)).empty());
  EXPECT_EQ(block.side(1, 3, 2)->type_of_bc, 0);
  EXPECT_TRUE(values_of(*block.side(1, 3, 2)).empty());
  EXPECT_EQ(block.strong_bc_nodes.count, 0);
}

TEST(BoundaryConditionFiles, StrongConditionsListTheirCellsOncePerCondition) {
  ConditionBlock block({"#.", "##"}, 2.0, 3.0);
  // No weak condition at all: the strong file is still read.
  const std::string console =
      read_conditions(block, "0\n", "4\n1 1 2 10.5\n2 2 1 0.5\n2 1 11 0.25\n1 1 -3 7.0\n");
  EXPECT_EQ(console, std::string(read_entries) +
                         " Read Srtong Boundary Conditions from file...\n"
                         " Une condition limite forte est sans noeud\n"
                         " WARNING: the strong boundary condition 2 of " +
                         (test::temp_dir() / "bc.clf").string() +
                         " names cell (2, 2), which is not computed: it is not imposed\n"
                         " WARNING: the strong boundary condition 4 of " +
                         (test::temp_dir() / "bc.clf").string() +
                         " gives the type -3, which no cell takes: it is read and ignored\n");
  ASSERT_EQ(block.strong_bc_nodes.count, 3);
  EXPECT_EQ(&block.strong_bc_nodes.at(1), block.at(1, 1));
  EXPECT_EQ(&block.strong_bc_nodes.at(2), block.at(2, 1));
  EXPECT_EQ(&block.strong_bc_nodes.at(3), block.at(1, 1));
  // The last condition on a cell wins; the type is kept as read.
  EXPECT_EQ(static_cast<int8_t>(block.at(1, 1)->strong_bc_type), -3);
  EXPECT_EQ(block.at(1, 1)->side_values().strong_bc_value, 7.0);
  EXPECT_EQ(block.at(2, 1)->strong_bc_type, 11);
  EXPECT_EQ(block.at(2, 1)->side_values().strong_bc_value, 0.25);
  EXPECT_EQ(block.at(1, 2)->strong_bc_type, 0);
}

TEST(BoundaryConditionFiles, WithoutWeakFileNothingIsReadButThePreviousLayout) {
  ConditionBlock block({"##"}, 2.0, 3.0);
  // The strong file is not read without a weak file, and a WARNING says so.
  const std::string base = (test::temp_dir() / "bc").string();
  const std::string not_read = " WARNING: " + base + ".clf is not read: its strong conditions "
                               "are read only with the weak conditions of " + base +
                               ".cl, which is missing\n";
  EXPECT_EQ(read_conditions(block, "", "1\n1 1 1 0.5\n"),
            " Read Boundary condition from file...\n"
            " >>>> warning\n Missing file : .cl\n <<<< warning\n" + not_read);
  EXPECT_EQ(block.at(1, 1)->strong_bc_type, 0);
  EXPECT_EQ(block.strong_bc_nodes.count, 0);

  // A previous-layout file is announced and its second and third lists imposed: on borders
  // of direction 1, then of direction 2. The first list is not used.
  const auto par = [](const std::string& lists, int32_t n1, int32_t n2, int32_t n3) {
    std::string s;
    for (int32_t k = 1; k <= 36; ++k) {
      const int32_t v = k == 14 ? n1 : (k == 15 ? n2 : (k == 16 ? n3 : (k == 36 ? 0 : 1)));
      s += std::to_string(v) + "  line " + std::to_string(k) + "\n";
    }
    s += lists;
    for (int32_t k = 1; k <= 60; ++k) s += "0.0\n";
    return s;
  };
  // Nor beside a previous-layout file, whose conditions are still imposed.
  ConditionBlock beside({"##"}, 2.0, 3.0);
  EXPECT_EQ(read_conditions(beside, "", "1\n1 1 1 0.5\n", par("1 1 1 0.4\n", 0, 1, 0)),
            " Read Boundary condition from file...\n"
            " >>>> warning\n Missing file : .cl\n <<<< warning\n" + not_read +
                " >>>> warning\n Read prev CL : .par\n <<<< warning\n");
  EXPECT_EQ(beside.strong_bc_nodes.count, 0);
  EXPECT_EQ(beside.side(1, 1, 1)->type_of_bc, 1);
  ConditionBlock two({"##", "##"}, 2.0, 3.0);
  const std::string console =
      read_conditions(two, "", "", par("2 1 1 0.7\n1 1 1 0.4\n3 2 2 0.9\n1 3 3 -0.2\n", 1, 2, 1));
  EXPECT_EQ(console, " Read Boundary condition from file...\n"
                     " >>>> warning\n Missing file : .cl\n <<<< warning\n"
                     " >>>> warning\n Read prev CL : .par\n <<<< warning\n");
  EXPECT_EQ(two.side(1, 1, 1)->type_of_bc, 1);
  EXPECT_EQ(values_of(*two.side(1, 1, 1)), (std::vector<double>{0.4, 0.0, 0.0, 0.0}));
  EXPECT_EQ(two.side(3, 2, 1)->type_of_bc, 3);  // the right side of cell (2, 2)
  EXPECT_EQ(values_of(*two.side(3, 2, 1)), (std::vector<double>{0.0, 0.9, 0.0, 0.0}));
  EXPECT_EQ(two.side(1, 3, 2)->type_of_bc, 3);  // the upper side of cell (1, 2)
  EXPECT_EQ(values_of(*two.side(1, 3, 2)), (std::vector<double>{0.0, 0.0, -0.2, 0.0}));
  EXPECT_EQ(two.side(2, 1, 1)->type_of_bc, 0);  // the first list's record

  // A condition of a cell beyond the block, or of a value no border can take, stops naming the
  // file, the list, the entry and the value (the first was skipped, the others set the border).
  const struct {
    std::string lists;
    int32_t n2, n3;
    std::string said;
  } bad[] = {
      {"1 1 1 0.4\n4 1 1 0.5\n", 2, 0,
       "The boundary condition 2 of list 2 of @ names side 1 of cell (4, 1), outside the block "
       "of 2 x 2 cells"},
      {"1 4 1 0.5\n", 0, 1, "The boundary condition 1 of list 3 of @ names side 2 of cell (1, 4)"},
      {"0 1 1 0.5\n", 1, 0, "The boundary condition 1 of list 2 of @ names side 1 of cell (0, 1)"},
      {"1 1 1 nan\n", 1, 0, "The boundary condition 1 of list 2 of @ gives the code 1 with the "
                             "value nan, which is no finite number"},
      {"1 1 1 -0.5\n", 1, 0, "gives the code 1 with the value -0.5, a water depth below 0"},
      {"2 2 3 inf\n", 0, 1, "list 3 of @ gives the code 3 with the value inf, which is no finite"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.lists);
    ConditionBlock block({"##", "##"}, 2.0, 3.0);
    bool stopped = false;
    const std::string text = read_conditions(block, "", "", par("0 0 0 0\n" + b.lists, 1, b.n2, b.n3),
                                             &stopped);
    EXPECT_TRUE(stopped);
    std::string said = b.said;
    if (said.find('@') != std::string::npos) {
      said.replace(said.find('@'), 1, block.simulation_path + ".par");
    }
    EXPECT_NE(text.find(said), std::string::npos) << said << "\n" << text;
  }
  // A depth of 0, or a code that stores nothing whatever its value, is taken; the code that
  // acts on nothing is told (the previous code is its low byte: 258 is 2).
  ConditionBlock taken({"##", "##"}, 2.0, 3.0);
  bool stopped = false;
  const std::string taken_console = read_conditions(
      taken, "", "", par("0 0 0 0\n1 1 1 0.0\n3 1 9 nan\n1 3 258 0.5\n", 1, 2, 1), &stopped);
  EXPECT_FALSE(stopped);
  EXPECT_EQ(taken_console, " Read Boundary condition from file...\n"
                           " >>>> warning\n Missing file : .cl\n <<<< warning\n"
                           " >>>> warning\n Read prev CL : .par\n <<<< warning\n"
                           " WARNING: the boundary condition 2 of list 2 of " +
                               taken.simulation_path +
                               ".par gives the code 9, which no border takes: it is read and "
                               "ignored\n");
  EXPECT_EQ(taken.side(1, 1, 1)->type_of_bc, 1);
  EXPECT_EQ(taken.side(1, 3, 2)->type_of_bc, 3);  // the upper side of cell (1, 2)

  // A parameter file cut short stops, naming it.
  stopped = false;
  ConditionBlock cut({"##"}, 2.0, 3.0);
  const std::string cut_console = read_conditions(cut, "", "", par("1 1 1 0.4\n", 0, 2, 0), &stopped);
  EXPECT_TRUE(stopped);
  EXPECT_NE(cut_console.find("Error reading the file "), std::string::npos) << cut_console;
  EXPECT_NE(cut_console.find("bc.par"), std::string::npos) << cut_console;
}

TEST(BoundaryConditionFiles, AWeakRecordOnASideOfNoBoundaryStopsNamingItsRecord) {
  // Row 1: (1, 1) to (3, 1); row 2: (1, 2) and (3, 2), (2, 2) out of the mask.
  const struct {
    const char* weak;
    const char* message;  // empty: imposed
  } cases[] = {
      {"2\n2 2 1 3 0.5\n2 1 1 1 0.25\n",
       "The boundary condition 2 of @ names side 1 of cell (2, 1) with the code 1 and the value "
       "0.25, a side between the computed cells (1, 1) and (2, 1), inside the domain"},
      {"1\n2 3 2 5 0\n",
       "The boundary condition 1 of @ names side 2 of cell (2, 3) with the code 5 and the value 0, "
       "a side of no computed cell: cell (2, 2) is out of the mask and cell (2, 3) is out of the "
       "mask; the condition acts on nothing"},
      // Between a computed cell and the hole: the right border of (1, 2).
      {"1\n2 2 1 3 0.5\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.weak);
    ConditionBlock block({"#.#", "###"}, 2.0, 3.0);
    bool stopped = false;
    const std::string text = read_conditions(block, c.weak, "", "", &stopped);
    std::string expected = c.message;
    if (const size_t at = expected.find('@'); at != std::string::npos)
      expected.replace(at, 1, block.simulation_path + ".cl");
    EXPECT_EQ(stopped, !expected.empty()) << text;
    if (!expected.empty()) { EXPECT_NE(text.find(expected), std::string::npos) << text; }
    // The record before the stop was imposed, as the file is read in order.
    EXPECT_EQ(static_cast<BORDER_PURE_WATER*>(block.at(1, 2)->right_border())->type_of_bc,
              std::string(c.weak).find("2 2 1 3") != std::string::npos ? 3 : 0);
  }
}

TEST(BoundaryConditionFiles, PreviousLayoutListsAreToldInTheirFileOrder) {
  // A previous-layout file whose second and third lists each hold one entry (the first list
  // one unused entry): what is told of them follows the file, the second list first.
  const auto par = [](const std::string& second, const std::string& third) {
    std::string s;
    for (int32_t k = 1; k <= 36; ++k) s += (k == 36 ? "0" : "1") + std::string("\n");
    s += "0 0 0 0\n" + second + third;
    for (int32_t k = 1; k <= 60; ++k) s += "0.0\n";
    return s;
  };
  const struct {
    std::string second, third;
    bool stops;
    std::string first_told, then_told;  // "" when nothing follows
    std::string never_told;             // "" when not checked
  } cases[] = {
      {"1 1 9 0.5\n", "1 1 8 0.5\n", false,
       "boundary condition 1 of list 2 of @ gives the code 9",
       "boundary condition 1 of list 3 of @ gives the code 8", ""},
      // The stop names the second list's entry; the third list is not reached.
      {"1 1 1 nan\n", "1 1 1 -1.0\n", true,
       "boundary condition 1 of list 2 of @ gives the code 1 with the value nan", "", "list 3"},
      {"1 1 1 0.5\n", "1 1 2 inf\n", true,
       "boundary condition 1 of list 3 of @ gives the code 2 with the value inf", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second + c.third);
    ConditionBlock block({"##", "##"}, 2.0, 3.0);
    bool stopped = false;
    const std::string text = read_conditions(block, "", "", par(c.second, c.third), &stopped);
    EXPECT_EQ(stopped, c.stops);
    const auto named = [&](std::string s) {
      if (s.find('@') != std::string::npos) s.replace(s.find('@'), 1, block.simulation_path + ".par");
      return s;
    };
    const size_t first = text.find(named(c.first_told));
    ASSERT_NE(first, std::string::npos) << text;
    if (!c.then_told.empty()) { EXPECT_NE(text.find(named(c.then_told), first), std::string::npos) << text; }
    if (!c.never_told.empty()) { EXPECT_EQ(text.find(c.never_told), std::string::npos) << text; }
  }
}

TEST(BoundaryConditionFiles, APreviousLayoutEntryInsideTheDomainStopsNamingItsEntry) {
  // Row 1: (1, 1) to (3, 1); row 2: (1, 2) and (3, 2), (2, 2) out of the mask. The second list
  // holds conditions on sides normal to x, the third on sides normal to y.
  const auto par = [](const std::string& second, const std::string& third, int32_t n2,
                      int32_t n3) {
    std::string s;
    for (int32_t k = 1; k <= 36; ++k) {
      const int32_t v = k == 14 ? 0 : (k == 15 ? n2 : (k == 16 ? n3 : (k == 36 ? 0 : 1)));
      s += std::to_string(v) + "\n";
    }
    s += second + third;
    for (int32_t k = 1; k <= 60; ++k) s += "0.0\n";
    return s;
  };
  const struct {
    std::string second, third;
    int32_t n2, n3;
    std::string message;  // empty: read without a stop
  } cases[] = {
      {"2 1 2 0.9\n", "", 1, 0,
       "The boundary condition 1 of list 2 of @ names side 1 of cell (2, 1) with the code 2 and "
       "the value 0.9, a side between the computed cells (1, 1) and (2, 1), inside the domain"},
      {"", "1 2 1 0.5\n", 0, 1,
       "The boundary condition 1 of list 3 of @ names side 2 of cell (1, 2) with the code 1 and "
       "the value 0.5, a side between the computed cells (1, 1) and (1, 2), inside the domain"},
      // Beside the hole, on the outline and beyond the mask: imposed, or skipped without a
      // border; an entry of no valued code inside the domain changes no kind and is told.
      {"2 2 2 0.9\n4 1 3 0.1\n", "2 2 1 0.5\n2 3 1 0.5\n", 2, 2, ""},
      {"2 1 9 0.9\n", "", 1, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second + c.third);
    ConditionBlock block({"#.#", "###"}, 2.0, 3.0);
    bool stopped = false;
    const std::string text = read_conditions(block, "", "", par(c.second, c.third, c.n2, c.n3),
                                             &stopped);
    std::string expected = c.message;
    if (const size_t at = expected.find('@'); at != std::string::npos)
      expected.replace(at, 1, block.simulation_path + ".par");
    EXPECT_EQ(stopped, !expected.empty()) << text;
    if (!expected.empty()) {
      EXPECT_NE(text.find(expected), std::string::npos) << text;
      // Nothing of the file is imposed before the stop.
      EXPECT_EQ(block.side(2, 1, 1)->type_of_bc, 0);
      EXPECT_EQ(block.side(1, 2, 2)->type_of_bc, 0);
    }
  }
  ConditionBlock block({"#.#", "###"}, 2.0, 3.0);
  read_conditions(block, "", "", par("2 2 2 0.9\n4 1 3 0.1\n", "2 2 1 0.5\n2 3 1 0.5\n", 2, 2));
  EXPECT_EQ(block.side(2, 2, 1)->type_of_bc, 3);  // the right side of (1, 2), beside the hole
  EXPECT_EQ(block.side(4, 1, 1)->type_of_bc, 3);  // the east end of row 1
  EXPECT_EQ(block.side(2, 2, 2)->type_of_bc, 1);  // the upper side of (2, 1), under the hole
}

TEST(BoundaryConditionFiles, ARecordOutsideTheBlockStopsWithItsNumberAndCell) {
  // A 2 x 2 block: low-x sides of cells 1 to 3, low-y sides of rows 1 to 3.
  struct CASE {
    const char* weak;
    const char* strong;
    const char* message;  // empty: read without a stop
  };
  const std::string cl = (test::temp_dir() / "bc.cl").string();
  const std::string clf = (test::temp_dir() / "bc.clf").string();
  const CASE cases[] = {
      {"2\n3 2 1 1 1.0\n2 3 2 1 1.0\n", "", ""},
      // Side 0 is a low-y side like 2: row 3 is the top edge; row 4 lies beyond it.
      {"2\n2 3 0 1 1.0\n1 3 -4 2 5.0\n", "", ""},
      {"1\n1 4 0 1 1.0\n", "", "The boundary condition 1 of bc.cl names side 2 of cell (1, 4), "
                              "outside the block of 2 x 2 cells"},
      {"2\n1 1 1 1 1.0\n500 500 7 1 1.0\n", "",
       "The boundary condition 2 of bc.cl names side 7 of cell (500, 500), outside the block of "
       "2 x 2 cells"},
      {"1\n3 1 2 1 1.0\n", "", "The boundary condition 1 of bc.cl names side 2 of cell (3, 1), "
                              "outside the block of 2 x 2 cells"},
      {"1\n1 0 1 1 1.0\n", "", "The boundary condition 1 of bc.cl names side 1 of cell (1, 0), "
                              "outside the block of 2 x 2 cells"},
      {"0\n", "2\n1 1 2 0.5\n1 3 2 0.5\n",
       "The boundary condition 2 of bc.clf names cell (1, 3), outside the block of 2 x 2 cells"},
  };
  for (const CASE& c : cases) {
    ConditionBlock block({"##", "##"}, 2.0, 3.0);
    bool stopped = false;
    const std::string console = read_conditions(block, c.weak, c.strong, "", &stopped);
    std::string expected = c.message;
    for (const auto& [name, path] : {std::pair<std::string, std::string>{"bc.clf", clf},
                                     std::pair<std::string, std::string>{"bc.cl ", cl + " "}}) {
      if (const size_t at = expected.find(name); at != std::string::npos) {
        expected.replace(at, name.size(), path);
      }
    }
    EXPECT_EQ(stopped, !expected.empty()) << c.weak << console;
    if (!expected.empty()) {
      EXPECT_NE(console.find(" " + expected + "\n"), std::string::npos) << console;
    }
  }
  // The record of side 0 above the top row lands on the upper border of the cell below.
  ConditionBlock block({"##", "##"}, 2.0, 3.0);
  read_conditions(block, "1\n2 3 0 1 1.0\n", "");
  EXPECT_EQ(static_cast<BORDER_PURE_WATER*>(block.at(2, 2)->up_border())->type_of_bc, 1);
}

// A value that no border or cell can take stops with the file, the record, the code and the
// value; codes that take no value (5, and those outside the tables) take any. Before the check
// a depth of no number reached the cells' state at the first step, and a concentration (code
// 7) on a block of four unknowns was written past the border's states.
TEST(BoundaryConditionFiles, ValuesNoConditionCanTakeStopNamingRecordCodeAndValue) {
  struct CASE {
    const char* weak;
    const char* strong;
    const char* message;  // empty: read without a stop; "@" the file's name
  };
  const CASE cases[] = {
      {"2\n1 1 1 5 0.0\n1 1 2 1 nan\n", "",
       "The boundary condition 2 of @.cl gives the code 1 with the value nan, which is no finite "
       "number"},
      {"1\n1 1 1 2 inf\n", "",
       "The boundary condition 1 of @.cl gives the code 2 with the value inf, which is no finite "
       "number"},
      {"1\n1 1 1 31 -inf\n", "",
       "The boundary condition 1 of @.cl gives the code 31 with the value -inf, which is no "
       "finite number"},
      {"1\n1 1 1 62 nan\n", "",
       "The boundary condition 1 of @.cl gives the code 62 with the value nan, which is no finite "
       "number"},
      {"1\n1 1 1 1 -0.5\n", "",
       "The boundary condition 1 of @.cl gives the code 1 with the value -0.5, a water depth "
       "below 0"},
      {"1\n1 1 1 7 1.0\n", "",
       "The boundary condition 1 of @.cl gives the code 7 with the value 1, a concentration, "
       "which the cells of this block (4 unknowns) do not carry"},
      {"1\n1 1 1 71 0.5\n", "",
       "The boundary condition 1 of @.cl gives the code 71 with the value 0.5, a concentration, "
       "which the cells of this block (4 unknowns) do not carry"},
      // An imposed Froude number of 0 gave an outflow side an infinite depth; one below 0 is
      // no Froude number.
      {"2\n1 1 1 4 0.5\n1 1 2 4 0\n", "",
       "The boundary condition 2 of @.cl gives the code 4 with the value 0, a Froude number, "
       "which must be above 0"},
      {"1\n1 1 1 4 -0.5\n", "",
       "The boundary condition 1 of @.cl gives the code 4 with the value -0.5, a Froude number, "
       "which must be above 0"},
      {"1\n1 1 1 4 nan\n", "",
       "The boundary condition 1 of @.cl gives the code 4 with the value nan, which is no finite "
       "number"},
      {"0\n", "2\n1 1 2 0.5\n2 2 1 nan\n",
       "The boundary condition 2 of @.clf gives the type 1 with the value nan, which is no finite "
       "number"},
      {"0\n", "1\n1 1 11 -1\n",
       "The boundary condition 1 of @.clf gives the type 11 with the value -1, a water depth "
       "below 0"},
      {"0\n", "1\n1 1 4 inf\n",
       "The boundary condition 1 of @.clf gives the type 4 with the value inf, which is no finite "
       "number"},
      {"0\n", "1\n2 1 3 1.0\n",
       "The boundary condition 1 of @.clf gives the type 3 with the value 1, which imposes unknown "
       "5, which the cells of this block (4 unknowns) do not carry"},
      {"0\n", "1\n2 1 5 0.5\n",
       "The boundary condition 1 of @.clf gives the type 5 with the value 0.5, which imposes "
       "unknown 6, which the cells of this block (4 unknowns) do not carry"},
      // Values these codes never read, a negative level and discharge, and a depth of 0.
      {"4\n1 1 1 5 nan\n1 1 2 99 inf\n1 2 1 2 -3.0\n2 1 2 3 -1.5\n", "", ""},
      {"1\n1 1 1 1 0.0\n", "2\n1 1 9 nan\n2 2 2 -4.0\n", ""},
  };
  const std::string base = (test::temp_dir() / "bc").string();
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(c.weak) + " / " + c.strong);
    ConditionBlock block({"##", "##"}, 2.0, 3.0);
    bool stopped = false;
    const std::string console = read_conditions(block, c.weak, c.strong, "", &stopped);
    std::string expected = c.message;
    if (const size_t at = expected.find('@'); at != std::string::npos) {
      expected.replace(at, 1, base);
    }
    EXPECT_EQ(stopped, !expected.empty()) << console;
    if (!expected.empty()) {
      EXPECT_NE(console.find(" " + expected + "\n"), std::string::npos) << console;
    }
  }
}

TEST(BoundaryConditionFiles, PreviousLayoutCodesOnBordersOfBothDirections) {
  ConditionBlock block({"##", "##"}, 2.0, 3.0);
  block.verbose = true;
  ConsoleCapture console;
  impose_previous_conditions(block, {{1, 1, 1, 0.4}, {2, 2, 2, 0.9}, {3, 1, 7, 5.0}},
                             {{1, 2, 3, -0.2}, {2, 3, 2, 1.1}, {3, 3, 1, 1.0}});
  EXPECT_EQ(console.text(),
            " Une condition limite est sans bord\n"
            " WARNING: no border at side 2 of cell (3, 3): its boundary condition is not imposed\n");
  EXPECT_EQ(block.side(1, 1, 1)->type_of_bc, 1);
  EXPECT_EQ(values_of(*block.side(1, 1, 1)), (std::vector<double>{0.4, 0.0, 0.0, 0.0}));
  EXPECT_EQ(block.side(2, 2, 1)->type_of_bc, 3);
  EXPECT_EQ(values_of(*block.side(2, 2, 1)), (std::vector<double>{0.0, 0.9, 0.0, 0.0}));
  // Another code: the border is prepared and keeps its kind.
  EXPECT_EQ(block.side(3, 1, 1)->type_of_bc, 0);
  EXPECT_EQ(values_of(*block.side(3, 1, 1)), (std::vector<double>{0.0, 0.0, 0.0, 0.0}));
  EXPECT_EQ(block.side(1, 2, 2)->type_of_bc, 3);
  EXPECT_EQ(values_of(*block.side(1, 2, 2)), (std::vector<double>{0.0, 0.0, -0.2, 0.0}));
  EXPECT_EQ(block.side(2, 3, 2)->type_of_bc, 3);
  EXPECT_EQ(values_of(*block.side(2, 3, 2))[1], 1.1);
}

// Three cells along x, 1 m deep, 0.3 m2/s flowing towards +x, their borders linked to them.
void make_flowing_channel(ConditionBlock& block) {
  block.reconstruction = 1;
  for (int32_t k = 1; k <= block.nb_borders; ++k) {
    static_cast<BORDER_PURE_WATER*>(block.block_borders(k))
        ->link_border_to_node_unknowns(true, true);
  }
  for (int32_t i = 1; i <= 3; ++i) {
    block.at(i, 1)->values().estimation(2) = 1.0;
    block.at(i, 1)->values().estimation(3) = 0.3;
  }
}

TEST(BoundaryConditionFiles, ChannelEndsGiveTheOuterBorderStates) {
  // Three cells along x, 1 m deep, 0.3 m2/s flowing towards +x; a depth of 0.5 imposed on the
  // east end and a unit discharge of 0.2 on the west end.
  ConditionBlock block({"###"}, 2.0, 1.0);
  make_flowing_channel(block);
  read_conditions(block, "2\n4 1 1 1 0.5\n1 1 1 31 0.2\n", "");
  auto* east = dynamic_cast<BORDER_OUTER_BC_PURE_WATER*>(block.at(3, 1)->right_border());
  auto* west = dynamic_cast<BORDER_OUTER_BC_PURE_WATER*>(block.at(1, 1)->left_border());
  ASSERT_NE(east, nullptr);
  ASSERT_NE(west, nullptr);
  east->compute_border_upwind_states(1);
  west->compute_border_upwind_states(1);
  EXPECT_EQ(east->state(2).value, 0.5);   // the imposed depth on the outflow end
  EXPECT_EQ(east->coefficients()(1), 1.0);  // velocities from the cell's own depth
  EXPECT_EQ(east->normal_state()->value, 0.3);
  EXPECT_EQ(west->normal_state()->value, 0.2);  // the imposed inflow
  EXPECT_EQ(west->state(2).value, 1.0);
}

TEST(BoundaryConditionFiles, AnImposedFroudeNumberGivesTheOutflowEndAFiniteDepth) {
  // The channel of ChannelEndsGiveTheOuterBorderStates, a Froude number of 0.5 on its east
  // end: the end's depth is (q / h / Fr)^2 / g = (0.3 / 1 / 0.5)^2 / 9.81 = 0.0366972... m,
  // its mass flux the cell's 0.3 m2/s over the 1 m side.
  ConditionBlock block({"###"}, 2.0, 1.0);
  make_flowing_channel(block);
  read_conditions(block, "1\n4 1 1 4 0.5\n", "");
  auto* east = dynamic_cast<BORDER_OUTER_BC_PURE_WATER*>(block.at(3, 1)->right_border());
  ASSERT_NE(east, nullptr);
  east->compute_border_upwind_states(1);
  east->compute_border_mass_flux();
  east->compute_border_flux_components();
  // Two divisions and a product: a few units of the last place.
  EXPECT_TRUE(test::close(east->state(2).value, 0.36 / 9.81, 0.0, 1e-14));
  EXPECT_EQ(east->coefficients()(1), 1.0);
  EXPECT_TRUE(test::close(east->flux_values()(1), 0.3, 0.0, 1e-14));
  for (int32_t k = 1; k <= 6; ++k) {
    EXPECT_TRUE(std::isfinite(east->flux_values()(k))) << "flux " << k;
  }
}

}  // namespace
}  // namespace nolt
