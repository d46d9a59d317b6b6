#include <gtest/gtest.h>

#include <fstream>

#include "core/console/console.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/basin/basin_test_support.hpp"

namespace nolt {
namespace {

using test::node_at;
using test::ScratchFolder;

// 8 x 6 cells of 25 m at (1000, 2000), every cell active but the outer ring.
void small_basin(DRAINAGE_BASIN& basin) {
  ConsoleCapture quiet;
  test::make_basin(basin, 8, 6, 25.0, [](int32_t i, int32_t j) { return test::inner_cells(i, j, 8, 6); },
                   {}, 1000.0, 2000.0);
}

std::string pair_file(const ScratchFolder& folder, const std::string& text) {
  const std::string name = folder.file("Coupled_pairs.txt");
  std::ofstream(name) << text;
  return name;
}

TEST(ForcedExchanges, AListWithoutFileLocatesNothing) {
  DRAINAGE_BASIN basin;
  small_basin(basin);
  LIST_FORCED_EXCHANGE list;
  list.locate_forced_exchange_nodes(basin);
  EXPECT_EQ(list.count, 0);
  ASSERT_EQ(list.cell_map.size(1), 8);
  for (int32_t v : list.cell_map) EXPECT_EQ(v, 0);
}

TEST(ForcedExchanges, IndexAndCoordinateFiles) {
  ScratchFolder folder;
  struct Case {
    const char* text;
    bool with_type;
    std::array<int32_t, 2> first, second;
    int8_t type;
  };
  const Case cases[] = {
      {"INDEX\n2 3 5 4\n", false, {2, 3}, {5, 4}, 0},
      {"index\n2 3 5 4 1\n", false, {2, 3}, {5, 4}, 0},  // a fifth value is ignored
      {"Index\n2,3,5,4,1\n", true, {2, 3}, {5, 4}, 1},
      {"' coordinates '\n1037.5 2062.5 1112.4 2087.6\n", false, {2, 3}, {5, 4}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DRAINAGE_BASIN basin;
    small_basin(basin);
    LIST_FORCED_EXCHANGE list;
    list.with_type = c.with_type;
    list.locate_forced_exchange_nodes(basin, pair_file(folder, c.text));
    ASSERT_GE(list.count, 1);
    const FORCED_EXCHANGE& p = list.pairs(1);
    EXPECT_EQ(p.first_cell, c.first);
    EXPECT_EQ(p.second_cell, c.second);
    EXPECT_EQ(p.exchange_type, c.type);
    EXPECT_EQ(p.first_node, node_at(basin, 2, 3));
    EXPECT_EQ(p.second_node, node_at(basin, 5, 4));
    EXPECT_EQ(p.first_node->kind(), 100);
    EXPECT_EQ(p.second_node->kind(), 156);
    EXPECT_EQ(p.first_node->downstream, p.second_node);
    EXPECT_EQ(list.cell_map(2, 3), 1);
    EXPECT_EQ(list.cell_map(5, 4), -1);
  }
}

TEST(ForcedExchanges, CellCentresOfIndicesAndSharedCells) {
  ScratchFolder folder;
  DRAINAGE_BASIN basin;
  small_basin(basin);
  LIST_FORCED_EXCHANGE list;
  list.locate_forced_exchange_nodes(basin, pair_file(folder, "INDEX\n2 2 3 3\n4 4 3 3\n"));
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.pairs(1).first_point.x, 1037.5);
  EXPECT_EQ(list.pairs(1).first_point.y, 2037.5);
  EXPECT_EQ(list.cell_map(3, 3), -2);  // the later pair's mark
  EXPECT_EQ(list.cell_map(2, 2), 1);
}

TEST(ForcedExchanges, ASlashEndsTheRecordAndTheRestKeepTheirDefaults) {
  // The first record stops before its type, which stays 0; the second record is the next line.
  ScratchFolder folder;
  DRAINAGE_BASIN basin;
  small_basin(basin);
  LIST_FORCED_EXCHANGE list;
  list.with_type = true;
  list.locate_forced_exchange_nodes(basin, pair_file(folder, "INDEX\n2 3 5 4 / 1\n2 2 3 3 1\n"));
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.pairs(1).exchange_type, 0);
  EXPECT_EQ(list.pairs(2).first_cell, (std::array<int32_t, 2>{2, 2}));
  EXPECT_EQ(list.pairs(2).second_cell, (std::array<int32_t, 2>{3, 3}));
  EXPECT_EQ(list.pairs(2).exchange_type, 1);
}

// A type other than 0 (a reservoir) and 1 (the drop between the cells) sets no slope: the pair
// is kept with its type, and a WARNING names it, its type and its record.
TEST(ForcedExchanges, ATypeNoExchangeTakesIsTold) {
  ScratchFolder folder;
  DRAINAGE_BASIN basin;
  small_basin(basin);
  LIST_FORCED_EXCHANGE list;
  list.with_type = true;
  ConsoleCapture output;
  list.locate_forced_exchange_nodes(basin, pair_file(folder, "INDEX\n2 3 5 4 1\n2 2 3 3 2\n"));
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.pairs(2).exchange_type, 2);
  EXPECT_EQ(output.text(), " WARNING: forced exchange 2 (" + folder.file("Coupled_pairs.txt") +
                               "): exchange type 2, which no exchange takes (0 a reservoir, 1 "
                               "the drop between its cells): the slope of its first cell is not "
                               "set, record 3\n");
}

TEST(ForcedExchanges, PairsOutsideTheGridOrWithoutNodeStop) {
  ScratchFolder folder;
  for (const auto& [text, expected] :
       {std::pair<std::string, std::string>{"INDEX\n2 2 9 3\n",
                                            "cell (9, 3) outside the basin grid"},
        {"INDEX\n2 2 1 3\n", "cell (1, 3) without a basin node"},
        {"INDEX\n2 2 3 3\n\n",
         "Forced exchange 2 (" + folder.file("Coupled_pairs.txt") + "): cell (0, 0)"},
        // Four values where five are read: the type is the first value of the next record,
        // which still counts as a pair of its own.
        {"INDEX\n2 3 5 4\n1\n",
         "Forced exchange 2 (" + folder.file("Coupled_pairs.txt") + "): cell (0, 0)"},
        // A type that one byte cannot hold (257 would read as type 1).
        {"INDEX\n2 2 3 3 0\n2 3 5 4 257\n",
         "Forced exchange 2 (" + folder.file("Coupled_pairs.txt") +
             "): exchange type 257 beyond one byte (-128 to 127), record 3"}}) {
    DRAINAGE_BASIN basin;
    small_basin(basin);
    LIST_FORCED_EXCHANGE list;
    list.with_type = true;
    const std::string message =
        test::stop_message([&] { list.locate_forced_exchange_nodes(basin, pair_file(folder, text)); });
    EXPECT_NE(message.find(expected), std::string::npos) << message;
  }
}

// On a grid that holds the point (0, 0), a coordinate the record does not give (cut short by
// the end of the file, a slash or a text that is no number) or that is no number would place
// the pair on the cell of (0, 0), which the file never names: the reading stops instead.
TEST(ForcedExchanges, ACoordinateTheRecordDoesNotGiveStops) {
  ScratchFolder folder;
  const std::string file = folder.file("Coupled_pairs.txt");
  for (const auto& [text, expected] :
       {std::pair<std::string, std::string>{
            "COORDINATES\n-62.5 -37.5\n",
            "Forced exchange 1 (" + file + "): no x of the second cell, the record ends at the end of the file, record 2"},
        {"COORDINATES\n-62.5 -37.5 12.5 /\n",
         "Forced exchange 1 (" + file + "): no y of the second cell, the record ends at a slash, record 2"},
        {"COORDINATES\n-62.5 -37.5 12.5 12.5\n-62.5 x 12.5 12.5\n",
         "Forced exchange 2 (" + file + "): no y of the first cell, the record ends at \"x\", record 3"},
        // The type of a record of four coordinates is the next record's first value, and that
        // record still counts as a pair of its own.
        {"COORDINATES\n-62.5 -37.5 12.5 12.5\n1\n",
         "Forced exchange 2 (" + file + "): no x of the first cell, the record ends at the end of the file, record 3"},
        {"COORDINATES\n-62.5 -37.5 nan 12.5\n",
         "Forced exchange 1 (" + file + "): x of the second cell nan is not a coordinate, record 2"}}) {
    SCOPED_TRACE(text);
    DRAINAGE_BASIN basin;
    {
      ConsoleCapture quiet;
      test::make_basin(basin, 8, 6, 25.0, [](int32_t i, int32_t j) { return test::inner_cells(i, j, 8, 6); },
                       {}, -100.0, -100.0);
    }
    LIST_FORCED_EXCHANGE list;
    list.with_type = text.find("\n1\n") != std::string::npos;
    const std::string message =
        test::stop_message([&] { list.locate_forced_exchange_nodes(basin, pair_file(folder, text)); });
    EXPECT_EQ(message, expected);
    // Nothing was placed on the cell of (0, 0).
    EXPECT_NE(node_at(basin, 5, 5)->kind(), 156);
  }
}

TEST(ForcedExchanges, AWrongKeywordIsReportedThenReadAsCoordinatesInNoltTools) {
  ScratchFolder folder;
  const std::string name = pair_file(folder, "CELLS\n1037.5 2062.5 1112.5 2087.5\n");
  for (const LibraryVariant variant : {LibraryVariant::nolt_tools, LibraryVariant::nolt_hydrology}) {
    set_library_variant(variant);
    DRAINAGE_BASIN basin;
    small_basin(basin);
    LIST_FORCED_EXCHANGE list;
    ConsoleCapture output;
    list.locate_forced_exchange_nodes(basin, name);
    EXPECT_NE(output.text().find(
                  "Error: type of data in the Coupled_pairs.txt file is wrong! Please check this file."),
              std::string::npos);
    EXPECT_EQ(list.count, variant == LibraryVariant::nolt_tools ? 1 : 0);
  }
  set_library_variant(LibraryVariant::unset);
}

}  // namespace
}  // namespace nolt
