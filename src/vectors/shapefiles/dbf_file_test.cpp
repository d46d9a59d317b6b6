#include "vectors/shapefiles/dbf_file.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include <shapefil.h>

#include "core/process/run_command.hpp"
#include "vectors/shapefiles/shapefile_test_support.hpp"

namespace nolt {
namespace {

using test::byte_at;
using test::le16_at;
using test::le32_at;
using test::read_file;
using test::stop_message;
using test::write_file;

DBF_FILE two_column_table() {
  DBF_FILE t;
  const std::vector<int32_t> widths{5, 20};
  const std::vector<std::string> names{"id", "name"};
  const std::vector<char> kinds{'N', 'C'};
  const std::vector<int16_t> decimals{2, 0};
  t.init_list_of_character(widths, names, {}, 3, kinds, decimals);
  t.init_dbf_file();
  t.update_year = 25;
  t.update_month = 3;
  t.update_day = 7;
  t.add_row_of_cells_to_list_of_character(std::vector<CHARACTER_FIELD>{{"1.50"}, {"Liège"}});
  t.add_row_of_cells_to_list_of_character(std::vector<CHARACTER_FIELD>{{"123456"}, {"b"}});
  t.add_text_to_list_of_character("", '*');
  return t;
}

TEST(DbfFile, TwoColumnsAndThreeRowsLieWhereTheFormatPutsThem) {
  two_column_table().write_dbf_file("table   ");
  const std::string b = read_file("table.dbf");
  ASSERT_EQ(b.size(), 175u);
  EXPECT_EQ(byte_at(b, 0), 3);
  EXPECT_EQ(byte_at(b, 1), 25);
  EXPECT_EQ(byte_at(b, 2), 3);
  EXPECT_EQ(byte_at(b, 3), 7);
  EXPECT_EQ(le32_at(b, 4), 3);
  EXPECT_EQ(le16_at(b, 8), 97);
  EXPECT_EQ(le16_at(b, 10), 26);
  EXPECT_EQ(b.substr(12, 17), std::string(17, '\0'));
  EXPECT_EQ(b[29], 'W');
  EXPECT_EQ(b.substr(30, 2), std::string(2, '\0'));
  // Descriptors: name with zero bytes up to 11, type, four zero bytes, width, decimals, zeros.
  EXPECT_EQ(b.substr(32, 32),
            std::string("id\0\0\0\0\0\0\0\0\0N\0\0\0\0\x05\x02", 18) + std::string(14, '\0'));
  EXPECT_EQ(b.substr(64, 32),
            std::string("name\0\0\0\0\0\0\0C\0\0\0\0\x14\0", 18) + std::string(14, '\0'));
  EXPECT_EQ(byte_at(b, 96), 0x0D);
  // Texts go out as their bytes, cut or padded to the width; the flag cell comes first.
  EXPECT_EQ(b.substr(97, 26), " 1.50 Liège" + std::string(14, ' '));
  EXPECT_EQ(b.substr(123, 26), " 12345b" + std::string(19, ' '));
  EXPECT_EQ(b.substr(149, 26), "*" + std::string(25, ' '));
  EXPECT_EQ(read_file("table.cpg"), "UTF-8");
}

TEST(DbfFile, ReadsBackColumnsKindsDecimalsFlagsAndCells) {
  two_column_table().write_dbf_file("table");
  DBF_FILE t;
  t.read_dbf_file("table");
  EXPECT_EQ(t.version, 3);
  EXPECT_EQ(t.update_year, 25);
  EXPECT_EQ(t.update_month, 3);
  EXPECT_EQ(t.update_day, 7);
  ASSERT_EQ(t.column_count, 2);
  ASSERT_EQ(t.count, 3);
  EXPECT_EQ(t.column_headers(1).field_name, "id");
  EXPECT_EQ(t.column_headers(1).field_type, 'N');
  EXPECT_EQ(t.column_headers(1).decimal_count, 2);
  EXPECT_EQ(t.column_headers(2).field_name, "name");
  EXPECT_EQ(t.column_headers(2).field_type, 'C');
  EXPECT_EQ(t.column_widths.values(2), 20);
  EXPECT_EQ(t.cells(1, 1).text, "1.50 ");
  EXPECT_EQ(t.cells(1, 2).text, "Liège" + std::string(14, ' '));
  EXPECT_EQ(t.cells(2, 1).text, "12345");
  EXPECT_EQ(t.cells(3, 0).text, "*");
  EXPECT_EQ(t.cells(2, 0).text, " ");
}

TEST(DbfFile, ColumnNamesAreCutAtElevenBytesOrEndedByZeros) {
  struct Case {
    std::string name;
    std::string stored;  // bytes 0 to 10 of the descriptor
    std::string read_back;
  };
  const std::vector<Case> cases{
      {"abcdefghij", std::string("abcdefghij\0", 11), "abcdefghij"},
      {"abcdefghijkl", "abcdefghijk", "abcdefghijk"},
      {"ab   ", std::string("ab\0\0\0\0\0\0\0\0\0", 11), "ab"},
  };
  for (const Case& c : cases) {
    DBF_FILE t;
    const std::vector<int32_t> widths{4};
    const std::vector<std::string> names{c.name};
    t.init_list_of_character(widths, names);
    t.write_dbf_file("names");
    const std::string b = read_file("names.dbf");
    EXPECT_EQ(b.substr(32, 11), c.stored) << c.name;
    DBF_FILE r;
    r.read_dbf_file("names");
    EXPECT_EQ(r.column_headers(1).field_name, c.read_back) << c.name;
  }
}

TEST(DbfFile, TableWithoutColumnsOrRows) {
  DBF_FILE t;
  t.init_list_of_character({});
  t.add_text_to_list_of_character("ignored");
  t.add_text_to_list_of_character("");
  t.write_dbf_file("empty");
  const std::string b = read_file("empty.dbf");
  ASSERT_EQ(b.size(), 35u);
  EXPECT_EQ(le16_at(b, 8), 33);
  EXPECT_EQ(le16_at(b, 10), 1);
  EXPECT_EQ(byte_at(b, 32), 0x0D);
  EXPECT_EQ(b.substr(33), "  ");

  DBF_FILE columns_only;
  const std::vector<int32_t> widths{3, 4};
  columns_only.init_list_of_character(widths);
  columns_only.write_dbf_file("no_rows");
  DBF_FILE r;
  r.read_dbf_file("no_rows");
  EXPECT_EQ(r.column_count, 2);
  EXPECT_EQ(r.count, 0);
}

TEST(DbfFile, TodaysDateAndVersionThree) {
  DBF_FILE t;
  t.version = 0;
  t.init_dbf_file();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  EXPECT_EQ(t.version, 3);
  EXPECT_EQ(t.update_year, local.tm_year);  // dBASE counts the years from 1900
  EXPECT_EQ(t.update_month, local.tm_mon + 1);
  EXPECT_EQ(t.update_day, local.tm_mday);
  t.init_list_of_character({});
  t.write_dbf_file("today");
  EXPECT_EQ(byte_at(read_file("today.dbf"), 1), local.tm_year);

  // Other tools read the year from 1900: GDAL gives the date of the last update.
  if (!program_available("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed: date not checked";
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  std::string out;
  ASSERT_EQ(run_command_capture("ogrinfo", {"-ro", "-al", "-so", "./today.dbf"}, out), 0);
  EXPECT_NE(out.find(std::string("DBF_DATE_LAST_UPDATE=") + date), std::string::npos) << out;
  DBF_FILE stored = two_column_table();
  stored.update_year = 125;
  stored.write_dbf_file("stored");
  ASSERT_EQ(run_command_capture("ogrinfo", {"-ro", "-al", "-so", "./stored.dbf"}, out), 0);
  EXPECT_NE(out.find("DBF_DATE_LAST_UPDATE=2025-03-07"), std::string::npos) << out;
}

// A table of one field "v" of width 2 and the records " ab" and "*cd", whose header holds
// `extra` bytes after the terminator and says so in its length.
std::string one_field_table(int extra) {
  const int header_length = 65 + extra;
  std::string b(static_cast<size_t>(header_length), '\0');
  b[0] = 0x30;
  b[4] = 2;
  b[8] = static_cast<char>(header_length & 0xff);
  b[9] = static_cast<char>(header_length >> 8);
  b[10] = 3;
  b.replace(32, 1, "v");
  b[32 + 11] = 'C';
  b[32 + 16] = 2;
  b[64] = 0x0D;
  return b + " ab*cd";
}

TEST(DbfFile, RecordsStartAfterTheBacklinkOfFoxProTables) {
  // 263 bytes of backlink (a database path, zeros here) between the terminator and the records.
  write_file("foxpro.dbf", one_field_table(263));
  DBF_FILE t;
  t.read_dbf_file("foxpro");
  ASSERT_EQ(t.column_count, 1);  // the backlink holds no field
  EXPECT_EQ(t.column_headers(1).field_name, "v");
  ASSERT_EQ(t.count, 2);
  EXPECT_EQ(t.cells(1, 1).text, "ab");
  EXPECT_EQ(t.cells(2, 0).text, "*");
  EXPECT_EQ(t.cells(2, 1).text, "cd");
  // Written again, it is a plain table with the same cells.
  t.write_dbf_file("plain");
  EXPECT_EQ(le16_at(read_file("plain.dbf"), 8), 65);
  DBF_FILE back;
  back.read_dbf_file("plain");
  EXPECT_EQ(back.cells(2, 1).text, "cd");
}

TEST(DbfFile, HeaderLengthsBetweenFieldCountsGiveTheFieldsBeforeTheTerminator) {
  // One field; the stored header length runs past the terminator by 1, 31 or 32 bytes of
  // padding: the fields are those the length holds up to the terminator, the records start at
  // the stored length.
  for (const int pad : {1, 31, 32}) {
    write_file("padded.dbf", one_field_table(pad));
    DBF_FILE t;
    t.read_dbf_file("padded");
    ASSERT_EQ(t.column_count, 1) << pad;
    EXPECT_EQ(t.column_headers(1).field_name, "v") << pad;
    ASSERT_EQ(t.count, 2) << pad;
    EXPECT_EQ(t.cells(1, 0).text, " ") << pad;
    EXPECT_EQ(t.cells(1, 1).text, "ab") << pad;
    EXPECT_EQ(t.cells(2, 0).text, "*") << pad;
    EXPECT_EQ(t.cells(2, 1).text, "cd") << pad;
  }
}

TEST(DbfFile, DamagedFilesAndUnstorableTablesStopWithAMessage) {
  two_column_table().write_dbf_file("good");
  const std::string good = read_file("good.dbf");
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  std::string too_many_records = good;
  too_many_records[4] = 4;
  std::string short_records = good;
  short_records[10] = 20;
  std::string many_fields = good;
  many_fields[8] = static_cast<char>(0xff);
  many_fields[9] = 0x7f;
  std::vector<Case> cases{
      {"short header", good.substr(0, 11), "shorter than its 12-byte header"},
      {"records beyond the end", too_many_records, "announces 4 records"},
      {"record shorter than its fields", short_records, "record length 20"},
      {"descriptors beyond the end", many_fields, "fields, more than the file holds"},
  };
  // Header lengths no table has: below the 33 bytes of a table without fields.
  const std::vector<std::pair<int, const char*>> lengths{
      {20, "header length 20 is shorter than the 33 bytes"},
      {32, "header length 32 is shorter than the 33 bytes"}};
  for (const auto& [length, message] : lengths) {
    std::string b = one_field_table(0) + std::string(300, ' ');  // room for every such header
    b[8] = static_cast<char>(length & 0xff);
    b[9] = static_cast<char>(length >> 8);
    cases.push_back({message, b, message});
  }
  for (const Case& c : cases) {
    write_file("bad.dbf", c.bytes);
    DBF_FILE t;
    const std::string m = stop_message([&] { t.read_dbf_file("bad"); });
    EXPECT_NE(m.find("bad.dbf"), std::string::npos) << c.what << ": " << m;
    EXPECT_NE(m.find(c.message), std::string::npos) << c.what << ": " << m;
  }
  DBF_FILE t;
  EXPECT_NE(stop_message([&] { t.read_dbf_file("missing"); }).find("missing.dbf"),
            std::string::npos);

  write_file("wide.dbf", "kept");
  DBF_FILE wide;
  const std::vector<int32_t> widths{256};
  wide.init_list_of_character(widths);
  EXPECT_NE(stop_message([&] { wide.write_dbf_file("wide"); }).find("more than the 255"),
            std::string::npos);
  EXPECT_EQ(read_file("wide.dbf"), "kept");
}

TEST(DbfFile, RewriteOverALongerFileLeavesTheExactSize) {
  write_file("table.dbf", std::string(1000, 'x'));
  two_column_table().write_dbf_file("table");
  EXPECT_EQ(read_file("table.dbf").size(), 175u);
}

TEST(DbfFile, OgrinfoReadsTheTableWithItsAccentedText) {
  two_column_table().write_dbf_file("table");
  const std::string out = test::ogrinfo("table.dbf");
  EXPECT_NE(out.find("Feature Count: 3"), std::string::npos) << out;
  EXPECT_NE(out.find("name: String (20.0)"), std::string::npos) << out;
  EXPECT_NE(out.find("id: Real (5.2)"), std::string::npos) << out;
  EXPECT_NE(out.find("name (String) = Liège"), std::string::npos) << out;
}

// Tables of other tools hold every kind of field: ogr2ogr's integers, 64-bit integers, reals,
// texts, dates and booleans (with the stars and zeros it stores for absent values), and
// shapelib's logicals and floats. Every cell reads back as the bytes stored, every column with
// its kind, width and decimals.
TEST(DbfFile, TablesOfOtherToolsOfEveryFieldKindReadCellForCell) {
  write_file("f.geojson", R"({"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"i": 7, "big": 12345678901234, "r": 2.5, "s": "Étang",
  "d": "2020-02-29", "b": true}, "geometry": {"type": "Point", "coordinates": [1, 2]}},
 {"type": "Feature", "properties": {"i": -3, "big": -1, "r": -0.125, "s": "x", "d": "1999-12-31",
  "b": false}, "geometry": {"type": "Point", "coordinates": [3, 4]}},
 {"type": "Feature", "properties": {"i": null, "big": null, "r": null, "s": null, "d": null,
  "b": null}, "geometry": null}]})");
  ASSERT_EQ(run_command("ogr2ogr", {"-f", "ESRI Shapefile", "-lco", "ENCODING=UTF-8", "f.shp",
                                    "f.geojson"}),
            0);
  struct Column {
    const char* name;
    char kind;
    int32_t width, decimals;
    std::vector<std::string> cells;  // rows 1 to 3, without padding
  };
  const auto check = [](const DBF_FILE& t, const std::vector<Column>& columns, const char* what) {
    ASSERT_EQ(t.column_count, static_cast<int32_t>(columns.size())) << what;
    for (size_t c = 0; c < columns.size(); ++c) {
      const auto k = static_cast<int32_t>(c + 1);
      const Column& col = columns[c];
      EXPECT_EQ(t.column_headers(k).field_name, col.name) << what;
      EXPECT_EQ(t.column_headers(k).field_type, col.kind) << what << " " << col.name;
      EXPECT_EQ(t.column_widths.values(k), col.width) << what << " " << col.name;
      EXPECT_EQ(t.column_headers(k).decimal_count, col.decimals) << what << " " << col.name;
      ASSERT_EQ(t.count, static_cast<int32_t>(col.cells.size())) << what;
      for (int32_t r = 1; r <= t.count; ++r) {
        std::string cell = t.cells(r, k).text;
        EXPECT_EQ(static_cast<int32_t>(cell.size()), col.width) << what << " " << col.name;
        cell.erase(0, cell.find_first_not_of(' '));
        cell.erase(cell.find_last_not_of(' ') + 1);
        EXPECT_EQ(cell, col.cells[static_cast<size_t>(r - 1)]) << what << " " << col.name << r;
      }
    }
  };
  DBF_FILE ogr;
  ogr.read_dbf_file("f");
  check(ogr,
        {{"i", 'N', 9, 0, {"7", "-3", "*********"}},
         {"big", 'N', 18, 0, {"12345678901234", "-1", std::string(18, '*')}},
         {"r", 'N', 24, 15, {"2.500000000000000", "-0.125000000000000", std::string(24, '*')}},
         {"s", 'C', 80, 0, {"Étang", "x", ""}},
         {"d", 'D', 8, 0, {"20200229", "19991231", "00000000"}},
         {"b", 'N', 1, 0, {"1", "0", "*"}}},
        "ogr2ogr");

  DBFHandle d = DBFCreate("lib");
  DBFAddField(d, "ok", FTLogical, 1, 0);
  DBFAddNativeFieldType(d, "f", 'F', 12, 3);
  DBFAddNativeFieldType(d, "day", 'D', 8, 0);
  const std::vector<std::vector<const char*>> rows = {
      {"T", "1.250", "20240229"}, {"F", "-1e+05", "19000101"}, {"?", "", ""}};
  // The bytes as given, padded by shapelib to the field's width.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) DBFWriteAttributeDirectly(d, r, c, const_cast<char*>(rows[r][c]));
  }
  DBFClose(d);
  DBF_FILE lib;
  lib.read_dbf_file("lib");
  check(lib,
        {{"ok", 'L', 1, 0, {"T", "F", "?"}},
         {"f", 'F', 12, 3, {"1.250", "-1e+05", ""}},
         {"day", 'D', 8, 0, {"20240229", "19000101", ""}}},
        "shapelib");
}

// Our tables of every kind of field read by OGR with the kinds and values stored (OGR takes a
// logical field as a text of one character).
TEST(DbfFile, OgrReadsOurTablesOfEveryFieldKind) {
  DBF_FILE t;
  t.init_list_of_character(std::vector<int32_t>{6, 10, 12, 8, 1, 6},
                           std::vector<std::string>{"n", "x", "f", "day", "ok", "s"}, {}, 3,
                           std::vector<char>{'N', 'N', 'F', 'D', 'L', 'C'},
                           std::vector<int16_t>{0, 3, 2, 0, 0, 0});
  t.init_dbf_file();
  t.add_row_of_cells_to_list_of_character(
      std::vector<CHARACTER_FIELD>{{"    42"}, {"   -12.125"}, {"     1.50"}, {"20200229"}, {"T"},
                                   {"Liège"}});
  t.add_row_of_cells_to_list_of_character(
      std::vector<CHARACTER_FIELD>{{"-7"}, {"0.001"}, {"-3.25"}, {"19991231"}, {"F"}, {"b"}});
  t.write_dbf_file("every");
  const std::string out = test::ogrinfo("every.dbf");
  for (const char* part :
       {"n: Integer (6.0)", "x: Real (10.3)", "f: Real (12.2)", "day: Date (10.0)",
        "ok: String (1.0)", "s: String (6.0)", "n (Integer) = 42", "x (Real) = -12.125",
        "f (Real) = 1.50", "day (Date) = 2020/02/29", "ok (String) = T", "s (String) = Liège",
        "n (Integer) = -7", "x (Real) = 0.001", "f (Real) = -3.25", "day (Date) = 1999/12/31",
        "ok (String) = F"}) {
    EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
  }
}

}  // namespace
}  // namespace nolt
