#include "core/containers/text_table.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

const int32_t kWidths[] = {10, 5, 3};

std::vector<int32_t> offsets_of(const DYNAMIC_LIST_OF_CHARACTER& t) {
  return {t.column_offsets.begin(), t.column_offsets.end()};
}

std::vector<int32_t> widths_of(const DYNAMIC_LIST_OF_CHARACTER& t) {
  std::vector<int32_t> w;
  for (int32_t j = 1; j <= t.column_count; ++j) w.push_back(t.column_widths.values(j));
  return w;
}

std::vector<std::string> row_of(const DYNAMIC_LIST_OF_CHARACTER& t, int32_t r) {
  std::vector<std::string> row;
  for (int32_t j = 0; j <= t.column_count; ++j) row.push_back(t.cells(r, j).text);
  return row;
}

std::vector<std::string> column_of(const DYNAMIC_LIST_OF_CHARACTER& t, int32_t j) {
  std::vector<std::string> column;
  for (int32_t r = 1; r <= t.count; ++r) column.push_back(t.cells(r, j).text);
  return column;
}

TEST(TextTable, InitialisationLaysOutTheColumns) {
  DYNAMIC_LIST_OF_CHARACTER t;
  t.init_list_of_character(kWidths);
  EXPECT_EQ(t.column_count, 3);
  EXPECT_EQ(offsets_of(t), (std::vector<int32_t>{1, 11, 16, 19}));
  EXPECT_EQ(t.record_width, 18);
  EXPECT_EQ(t.count, 0);
  EXPECT_EQ(t.capacity, 0);
  EXPECT_EQ(t.increment, 1000);
  ASSERT_EQ(t.column_headers.size(), 3);
  for (int32_t j = 1; j <= 3; ++j) {
    EXPECT_EQ(t.column_headers(j).field_name, "") << j;
    EXPECT_EQ(t.column_headers(j).field_type, 'C') << j;
    EXPECT_EQ(t.column_headers(j).decimal_count, 0) << j;
  }
  // The one row slot outside the table already has its cells.
  EXPECT_EQ(row_of(t, 1), (std::vector<std::string>{" ", "          ", "     ", "   "}));
}

TEST(TextTable, InitialisationTakesNamesTypesDecimalsAndHeaders) {
  const std::string names[] = {"  ID  ", "NAME", "Z   "};
  DBF_FIELD_HEADER given;
  given.field_name = "FROMHEADER";
  given.field_type = 'N';
  given.decimal_count = 4;
  const DBF_FIELD_HEADER headers[] = {given, given};
  const char types[] = {'n', 'c', 'l'};
  const int16_t decimals[] = {2, 0, 7};
  DYNAMIC_LIST_OF_CHARACTER t;
  t.init_list_of_character(kWidths, names, {}, 5, types, decimals);
  EXPECT_EQ(t.increment, 5);
  EXPECT_EQ(t.column_headers(1).field_name, "  ID");  // leading blanks stay
  EXPECT_EQ(t.column_headers(2).field_name, "NAME");
  EXPECT_EQ(t.column_headers(1).field_type, 'N');
  EXPECT_EQ(t.column_headers(3).field_type, 'L');
  EXPECT_EQ(t.column_headers(3).decimal_count, 7);
  // A header's own type and decimals give way to the defaults when none are passed.
  DYNAMIC_LIST_OF_CHARACTER h;
  h.init_list_of_character(kWidths, {}, headers);
  EXPECT_EQ(h.column_headers(1).field_name, "FROMHEADER");
  EXPECT_EQ(h.column_headers(1).field_type, 'C');
  EXPECT_EQ(h.column_headers(1).decimal_count, 0);
  EXPECT_EQ(h.column_headers(3).field_name, "");
  h.reset_list_of_character();
  h.init_list_of_character(kWidths, {}, headers, std::nullopt, types, decimals);
  EXPECT_EQ(h.column_headers(2).field_name, "FROMHEADER");
  EXPECT_EQ(h.column_headers(2).field_type, 'C');
  EXPECT_EQ(h.column_headers(1).decimal_count, 2);
}

TEST(TextTable, TextsAreLaidOutByTheOffsets) {
  DYNAMIC_LIST_OF_CHARACTER t;
  t.init_list_of_character(kWidths);
  t.add_text_to_list_of_character("ABCDEFGHIJKLMNOPQRSTUV");
  t.add_text_to_list_of_character("ABC", '*');
  ASSERT_EQ(t.count, 2);
  EXPECT_EQ(row_of(t, 1), (std::vector<std::string>{" ", "ABCDEFGHIJ", "KLMNO", "PQR"}));
  EXPECT_EQ(row_of(t, 2), (std::vector<std::string>{"*", "ABC       ", "     ", "   "}));
  EXPECT_EQ(t.join_row_of_list_of_character(1), "ABCDEFGHIJKLMNOPQR");
  EXPECT_EQ(t.join_row_of_list_of_character(2), "ABC               ");
}

TEST(TextTable, RowsOfTextsKeepTheirTextsWholeAndJoinCutsThem) {
  DYNAMIC_LIST_OF_CHARACTER t;
  t.init_list_of_character(kWidths);
  const std::string long_text = "first column text that is much longer than ten";
  const std::string texts[] = {long_text, "ab", "xyz9"};
  t.add_row_to_list_of_character(texts);
  CHARACTER_FIELD cells[3];
  cells[0].text = "1234567890";
  cells[1].text = "";
  cells[2].text = "Q";
  t.add_row_of_cells_to_list_of_character(cells, 'D');
  EXPECT_EQ(row_of(t, 1), (std::vector<std::string>{" ", long_text, "ab", "xyz9"}));
  EXPECT_EQ(t.join_row_of_list_of_character(1), "first coluab   xyz");
  EXPECT_EQ(row_of(t, 2), (std::vector<std::string>{"D", "1234567890", "", "Q"}));
  EXPECT_EQ(t.join_row_of_list_of_character(2), "1234567890     Q  ");
  const std::string too_few[] = {"only", "two"};
  ConsoleCapture capture;
  EXPECT_THROW(t.add_row_to_list_of_character(too_few), ProcessStop);
  EXPECT_THROW(t.join_row_of_list_of_character(0), ProcessStop);
}

TEST(TextTable, GrowthFollowsTheIncrement) {
  struct Case {
    std::optional<int32_t> increment;
    std::vector<int32_t> steps;
    std::vector<int32_t> want_capacity;
  } cases[] = {
      {std::nullopt, {1}, {1000}},
      {std::nullopt, {1500}, {1500}},
      {std::nullopt, {999, 1, 1}, {1000, 1000, 2000}},
      {1, {1, 1, 3}, {1, 2, 5}},
  };
  for (const auto& c : cases) {
    DYNAMIC_LIST_OF_CHARACTER t;
    t.init_list_of_character(kWidths, {}, {}, c.increment);
    int32_t count = 0;
    for (size_t k = 0; k < c.steps.size(); ++k) {
      t.increase_list_of_character(c.steps[k]);
      count += c.steps[k];
      EXPECT_EQ(t.count, count);
      EXPECT_EQ(t.capacity, c.want_capacity[k]) << "step " << k;
      EXPECT_EQ(t.cells.size(1), c.want_capacity[k]) << "step " << k;
    }
  }
  // Rows in use survive a growth, deep-copied.
  DYNAMIC_LIST_OF_CHARACTER t;
  t.init_list_of_character(kWidths, {}, {}, 1);
  t.add_text_to_list_of_character("ABCDEFGHIJKLMNOPQRSTUV");
  t.add_text_to_list_of_character("second");
  EXPECT_EQ(t.capacity, 2);
  EXPECT_EQ(row_of(t, 1), (std::vector<std::string>{" ", "ABCDEFGHIJ", "KLMNO", "PQR"}));
  EXPECT_EQ(t.cells(2, 1).text, "second    ");
}

TEST(TextTable, ExchangingColumnsMovesWidthsHeadersAndTexts) {
  const std::string names[] = {"A", "B", "C"};
  DYNAMIC_LIST_OF_CHARACTER t;
  t.init_list_of_character(kWidths, names);
  t.add_text_to_list_of_character("ABCDEFGHIJKLMNOPQRSTUV");
  t.add_text_to_list_of_character("0123456789abcdexyz");
  t.move_column_of_list_of_character(1, 3);
  EXPECT_EQ(widths_of(t), (std::vector<int32_t>{3, 5, 10}));
  EXPECT_EQ(offsets_of(t), (std::vector<int32_t>{1, 4, 9, 19}));
  EXPECT_EQ(t.record_width, 18);
  EXPECT_EQ(t.column_headers(1).field_name, "C");
  EXPECT_EQ(t.column_headers(3).field_name, "A");
  EXPECT_EQ(row_of(t, 1), (std::vector<std::string>{" ", "PQR", "KLMNO", "ABCDEFGHIJ"}));
  EXPECT_EQ(row_of(t, 2), (std::vector<std::string>{" ", "xyz", "abcde", "0123456789"}));
  EXPECT_EQ(t.join_row_of_list_of_character(1), "PQRKLMNOABCDEFGHIJ");
}

TEST(TextTable, AddedColumnsGoLastOrTakeThePlaceOfAnother) {
  DYNAMIC_LIST_OF_CHARACTER t;
  t.init_list_of_character(kWidths);
  t.add_text_to_list_of_character("ABCDEFGHIJKLMNOPQRSTUV");
  t.add_column_to_list_of_character(4, "  NEW  ", std::nullopt, std::nullopt, 'n', 2);
  EXPECT_EQ(t.column_count, 4);
  EXPECT_EQ(widths_of(t), (std::vector<int32_t>{10, 5, 3, 4}));
  EXPECT_EQ(offsets_of(t), (std::vector<int32_t>{1, 11, 16, 19, 23}));
  EXPECT_EQ(t.record_width, 22);
  EXPECT_EQ(t.column_headers(4).field_name, "  NEW");
  EXPECT_EQ(t.column_headers(4).field_type, 'N');
  EXPECT_EQ(t.column_headers(4).decimal_count, 2);
  EXPECT_EQ(row_of(t, 1), (std::vector<std::string>{" ", "ABCDEFGHIJ", "KLMNO", "PQR", "    "}));
  t.cells(1, 4).text = "WXYZ";
  // At position 1 the new column changes place with the first, which goes to the end.
  DBF_FIELD_HEADER header;
  header.field_name = "H";
  header.field_type = 'D';
  header.decimal_count = 3;
  t.add_column_to_list_of_character(2, std::nullopt, header, 1, 'n', 9);
  EXPECT_EQ(widths_of(t), (std::vector<int32_t>{2, 5, 3, 4, 10}));
  EXPECT_EQ(offsets_of(t), (std::vector<int32_t>{1, 3, 8, 11, 15, 25}));
  EXPECT_EQ(t.column_headers(1).field_name, "H");
  EXPECT_EQ(t.column_headers(1).field_type, 'D');
  EXPECT_EQ(t.column_headers(1).decimal_count, 3);
  EXPECT_EQ(t.column_headers(5).field_name, "");
  EXPECT_EQ(row_of(t, 1),
            (std::vector<std::string>{" ", "  ", "KLMNO", "PQR", "WXYZ", "ABCDEFGHIJ"}));
  t.add_text_to_list_of_character("12KLMNOPQRWXYZABCDEFGHIJ");
  EXPECT_EQ(row_of(t, 2),
            (std::vector<std::string>{" ", "12", "KLMNO", "PQR", "WXYZ", "ABCDEFGHIJ"}));
}

TEST(TextTable, ResetKeepsTheDefinitionButNotTheRows) {
  DYNAMIC_LIST_OF_CHARACTER t;
  t.init_list_of_character(kWidths, {}, {}, 7);
  t.add_text_to_list_of_character("row");
  t.reset_list_of_character();
  EXPECT_EQ(t.count, 0);
  EXPECT_EQ(t.capacity, 0);
  EXPECT_FALSE(t.cells.is_allocated());
  EXPECT_FALSE(t.column_offsets.is_allocated());
  EXPECT_FALSE(t.column_headers.is_allocated());
  EXPECT_EQ(t.column_count, 3);
  EXPECT_EQ(t.record_width, 18);
  EXPECT_EQ(t.increment, 7);
  // A new definition after the reset takes its own widths.
  const int32_t widths[] = {4, 4};
  t.init_list_of_character(widths);
  EXPECT_EQ(widths_of(t), (std::vector<int32_t>{4, 4}));
  EXPECT_EQ(offsets_of(t), (std::vector<int32_t>{1, 5, 9}));
  t.add_text_to_list_of_character("abcdefgh");
  EXPECT_EQ(row_of(t, 1), (std::vector<std::string>{" ", "abcd", "efgh"}));
}

TEST(TextTable, FreedTableHoldsNoRows) {
  DYNAMIC_LIST_OF_CHARACTER t;
  t.init_list_of_character(kWidths, {}, {}, 7);
  t.add_text_to_list_of_character("row one");
  t.add_text_to_list_of_character("row two");
  free_list_of_character_storage(t);
  EXPECT_EQ(t.count, 0);
  EXPECT_EQ(t.capacity, 0);
  EXPECT_FALSE(t.cells.is_allocated());
  // Defined again, it takes rows afresh.
  t.init_list_of_character(kWidths);
  t.add_text_to_list_of_character("ABCDEFGHIJKLMNOPQR");
  EXPECT_EQ(t.count, 1);
  EXPECT_EQ(row_of(t, 1), (std::vector<std::string>{" ", "ABCDEFGHIJ", "KLMNO", "PQR"}));
}

void touch(const std::string& name) { test::write_file(name, "x\n"); }

TEST(TextTable, FolderListingKeepsTheFourKindsOnce) {
  std::filesystem::create_directory("sim");
  for (const char* name : {"sim/a.D", "sim/b.C", "sim/c.txt", "sim/a.S", "sim/d.I", "sim/e.d",
                           "sim/f.DD", "sim/.h.S", "sim/noext"}) {
    touch(name);
  }
  std::filesystem::create_directory("sim/sub.D");
  DYNAMIC_LIST_OF_CHARACTER names, types;
  ConsoleCapture capture;
  names.list_folder_files_into_list_of_character(types, "sim");
  // Sorted by name: a.D, a.S (a duplicate), b.C, c.txt, d.I, e.d, f.DD, noext.
  EXPECT_EQ(capture.text(), " Deux fichiers ont un nom identique, veuillez y remédier\n");
  ASSERT_EQ(names.count, 3);
  ASSERT_EQ(types.count, 3);
  const std::string pad(254, ' ');
  EXPECT_EQ(column_of(names, 1), (std::vector<std::string>{"a" + pad, "b" + pad, "d" + pad}));
  EXPECT_EQ(column_of(types, 1), (std::vector<std::string>{"D", "s", "I"}));
  EXPECT_EQ(column_of(names, 0), (std::vector<std::string>{" ", " ", " "}));
  EXPECT_EQ(names.record_width, 255);
  EXPECT_EQ(types.record_width, 1);
  EXPECT_EQ(names.increment, 1);
  EXPECT_EQ(names.capacity, 3);  // grown one row at a time

  // A second folder appends to the same pair; its own duplicates of earlier rows are skipped.
  std::filesystem::create_directory("more");
  touch("more/b.I");
  touch("more/g.S");
  capture.clear();
  names.list_folder_files_into_list_of_character(types, "more/");
  EXPECT_EQ(capture.text(), " Deux fichiers ont un nom identique, veuillez y remédier\n");
  EXPECT_EQ(names.count, 4);
  EXPECT_EQ(names.cells(4, 1).text, "g" + pad);
  EXPECT_EQ(types.cells(4, 1).text, "S");
}

TEST(TextTable, FolderListingFailureIsReported) {
  DYNAMIC_LIST_OF_CHARACTER names, types;
  ConsoleCapture capture;
  names.list_folder_files_into_list_of_character(types, "no_such_folder");
  EXPECT_EQ(capture.text(), " Erreur quant aux fichiers présents dans le dossier\n");
  EXPECT_EQ(names.count, 0);
  EXPECT_EQ(names.column_count, 1);
  EXPECT_EQ(types.record_width, 1);
}

TEST(TextTableSet, TablesAreAddedAsNameLists) {
  DYNAMIC_SET_OF_CHARACTER set;
  set.init_set_of_character();
  EXPECT_EQ(set.increment, 10);
  EXPECT_EQ(set.capacity, 0);
  set.add_table_to_set_of_character();
  set.add_table_to_set_of_character();
  EXPECT_EQ(set.count, 2);
  EXPECT_EQ(set.capacity, 10);
  for (int32_t m = 1; m <= 2; ++m) {
    const DYNAMIC_LIST_OF_CHARACTER& t = set.members(m);
    EXPECT_EQ(t.column_count, 1);
    EXPECT_EQ(t.record_width, 255);
    EXPECT_EQ(t.increment, 1);
    EXPECT_EQ(t.count, 0);
    EXPECT_EQ(t.column_headers(1).field_type, 'C');
  }
}

TEST(TextTableSet, GrowthCopiesMembersDeeply) {
  DYNAMIC_SET_OF_CHARACTER set;
  set.init_set_of_character(1);
  set.add_table_to_set_of_character();
  set.members(1).add_text_to_list_of_character("kept");
  set.add_table_to_set_of_character();  // grows: member 1 is copied into the new array
  EXPECT_EQ(set.capacity, 2);
  EXPECT_EQ(set.members(1).count, 1);
  EXPECT_EQ(set.members(1).cells(1, 1).text, "kept" + std::string(251, ' '));
  set.members(2).add_text_to_list_of_character("other");
  EXPECT_EQ(set.members(1).cells(1, 1).text.substr(0, 4), "kept");
  // A new initialisation empties the members but keeps them.
  set.init_set_of_character();
  EXPECT_EQ(set.count, 0);
  EXPECT_EQ(set.members(1).count, 0);
  EXPECT_EQ(set.capacity, 2);
  free_array_of_character_lists(set);
  EXPECT_FALSE(set.members.is_allocated());
}

}  // namespace
}  // namespace nolt
