// A block imposing the weak conditions of its ".cl" file straight on their borders.
#include "fv2d/conditions/fixed_kind_conditions.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fv2d/conditions/conditions_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::ConditionBlock;

// The block reads "direct.cl" of the test folder, written with the text (none when empty);
// returns the console.
std::string read_direct(ConditionBlock& block, const std::string& text) {
  block.set_simulation_paths(test::temp_dir().string(), "direct");
  const auto path = test::temp_dir() / "direct.cl";
  std::filesystem::remove(path);
  if (!text.empty()) test::write_file(path, text);
  ConsoleCapture console;
  read_boundary_conditions_file(block);
  return console.text();
}

std::vector<double> values_of(const BORDER_PURE_WATER& b) {
  return b.bc_values().is_allocated()
             ? std::vector<double>(b.bc_values().begin(), b.bc_values().end())
             : std::vector<double>{};
}

// Row 1: (1, 1), (2, 1) and (3, 1); row 2: (1, 2) and (2, 2); (3, 2) has no node.
ConditionBlock corner_block() { return ConditionBlock({"##.", "###"}, 2.0, 3.0); }

TEST(DirectBoundaryFile, KindsSidesAndStatus) {
  struct CASE {
    std::string record;  // i j side kind value
    int32_t i, j, d;     // the border that receives it (ConditionBlock::side)
    int32_t type_of_bc;
    std::vector<double> values;
  };
  // Each record on its own border; the borders start with type of bc 0 and no values.
  const std::vector<CASE> cases{
      {"2 1 1 1 0.5", 2, 1, 1, 1, {0.5, 0, 0, 0}},       // side 1: left side of (2, 1)
      {"2 2 2 2 1.5", 2, 2, 2, 2, {1.5, 0, 0, 0}},       // side 2: down side of (2, 2)
      {"1 2 0 3 -2.5", 1, 2, 2, 3, {0, -2.5, 0, 0}},     // any side but 1 is the down side
      {"1 3 0 2 4.5", 1, 3, 2, 2, {4.5, 0, 0, 0}},       // side 0 above the last row: up side of (1, 2)
      {"3 2 1 4 0.8", 3, 2, 1, 4, {0.8, 0, 0, 0}},       // no node: right side of (2, 2)
      {"3 2 -7 31 1.25", 3, 2, 2, 3, {0, 1.25, 0, 0}},   // no node: up side of (3, 1)
      {"1 1 1 32 -0.75", 1, 1, 1, 3, {0, 0, -0.75, 0}},  // along the border: value 3
      {"2 3 2 127 9.0", 2, 3, 2, 127, {0, 0, 0, 0}},     // the value read is not used
      {"4 1 1 12 6.0", 4, 1, 1, 0, {0, 0, 0, 0}},        // outside the table: kept
      {"1 1 2 5 6.0", 1, 1, 2, 0, {0, 0, 0, 0}},
  };
  for (const CASE& c : cases) {
    ConditionBlock block = corner_block();
    BORDER_PURE_WATER& border = *block.side(c.i, c.j, c.d);
    const std::type_info& before = typeid(border);
    EXPECT_EQ(read_direct(block, "1\n" + c.record + "\n"), "") << c.record;
    EXPECT_EQ(border.status, 6) << c.record;
    EXPECT_EQ(typeid(border), before) << c.record;
    EXPECT_EQ(border.type_of_bc, c.type_of_bc) << c.record;
    EXPECT_EQ(values_of(border), c.values) << c.record;
  }
  // A later kind outside the table keeps what an earlier one stored; a later kind of the table
  // keeps the other values.
  ConditionBlock block = corner_block();
  EXPECT_EQ(read_direct(block, "4\n2 1 1 2 3.5\n2 1 1 12 6.0\n1 2 1 31 0.5\n1 2 1 32 -0.5\n"), "");
  EXPECT_EQ(block.side(2, 1, 1)->type_of_bc, 2);
  EXPECT_EQ(values_of(*block.side(2, 1, 1)), (std::vector<double>{3.5, 0, 0, 0}));
  EXPECT_EQ(block.side(1, 2, 1)->type_of_bc, 3);
  EXPECT_EQ(values_of(*block.side(1, 2, 1)), (std::vector<double>{0, 0.5, -0.5, 0}));
}

TEST(DirectBoundaryFile, AConditionWithoutBorderIsReportedAndPassedOver) {
  ConditionBlock block = corner_block();
  const std::string console = read_direct(block,
                                          "3\n"
                                          "1 1 1 1 0.5\n"
                                          "3 3 2 1 0.5\n"  // (3, 3) and (3, 2): no node
                                          "2 2 1 2 1.5\n");
  EXPECT_EQ(console,
            " Une condition limite est sans bord\n"
            " WARNING: no border at side 2 of cell (3, 3): its boundary condition is not imposed\n");
  EXPECT_EQ(block.side(1, 1, 1)->type_of_bc, 1);
  EXPECT_EQ(block.side(2, 2, 1)->type_of_bc, 2);
  EXPECT_EQ(values_of(*block.side(2, 2, 1)), (std::vector<double>{1.5, 0, 0, 0}));
}

TEST(DirectBoundaryFile, EmptyMissingAndMalformedFiles) {
  // n = 0: nothing changes.
  {
    ConditionBlock block = corner_block();
    EXPECT_EQ(read_direct(block, "0\n"), "");
    for (int32_t k = 1; k <= block.nb_borders; ++k) {
      const auto& b = static_cast<const BORDER_PURE_WATER&>(*block.block_borders(k));
      EXPECT_EQ(b.type_of_bc, 0);
      EXPECT_FALSE(b.bc_values().is_allocated());
      EXPECT_EQ(b.status, b.type_code == 1 ? 1 : 6) << k;
    }
  }
  // A stop names the file and, for a record that does not parse, the record; the conditions
  // of the file are not imposed.
  struct CASE {
    std::string text;
    std::string message;
  };
  const std::vector<CASE> cases{
      {"", "Error opening the file"},
      {"2\n1 1 1 1 0.5\n2 1 1 x 0.5\n", "at record 3"},
      {"2\n1 1 1 1 0.5\n", "at record 3"},    // short of its count
      {"1\n1 1 1 300 0.5\n", "at record 2"},  // a kind beyond one byte
      {"1\n1 1 1 1\n", "at record 2"},        // a short record
      // An imposed Froude number of 0: the outflow side's depth would be infinite.
      {"1\n1 1 1 4 0\n", "condition 1 of " + (test::temp_dir() / "direct.cl").string() +
                             " gives the code 4 with the value 0, a Froude number, which must "
                             "be above 0"},
  };
  for (const CASE& c : cases) {
    ConditionBlock block = corner_block();
    try {
      read_direct(block, c.text);
      ADD_FAILURE() << "no stop for " << c.text;
    } catch (const ProcessStop& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find("direct.cl"), std::string::npos) << message;
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
    EXPECT_EQ(block.side(1, 1, 1)->type_of_bc, 0) << c.text;
  }
}

}  // namespace
}  // namespace nolt
