#pragma once
// Growable tables of text cells. Every row holds one flag cell (column 0, one character)
// followed by one cell per column; the columns carry a width, a start offset inside a joined
// row and a dBASE-style header. The same type serves as a plain list of texts (one column of
// 255), as a folder listing of files with one-letter extensions, and as the record store of
// dBASE tables (a record is the flag followed by the joined row).
//
// Callers read the fields directly (count, cells(r, j).text, the headers). Rows are appended
// at the end only; growth follows the rule of the number lists (count rises by the request,
// the storage grows by max(request, increment) only when count exceeds capacity, and a fresh
// table holds one row slot with capacity 0). A cell's length is whatever was last stored in
// it: a row laid out from one text holds cells of exactly their column widths, a row of texts
// keeps each text whole. A cell without storage is an empty text.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/containers/lists.hpp"

namespace nolt {

struct CHARACTER_FIELD {
  std::string text;
};

struct DBF_FIELD_HEADER {
  std::string field_name;  // without trailing blanks; empty when no name is given
  char field_type = ' ';   // dBASE field type, upper case; "C" unless a type is given
  int16_t decimal_count = 0;
};

class DYNAMIC_LIST_OF_CHARACTER {
 public:
  virtual ~DYNAMIC_LIST_OF_CHARACTER() = default;

  // Defines the columns (one per width) and empties the table. The optional arrays give a
  // value per column; a column beyond the end of one takes the default (no name, a copy of no
  // header, type "C", decimal count 0). A passed header's type and decimal count survive only
  // when types and decimals are passed too. Increment 1000 when absent.
  virtual void init_list_of_character(std::span<const int32_t> widths,
                                      std::span<const std::string> names = {},
                                      std::span<const DBF_FIELD_HEADER> headers = {},
                                      std::optional<int32_t> increment = std::nullopt,
                                      std::span<const char> types = {},
                                      std::span<const int16_t> decimals = {});
  // Raises count by n, growing the storage by max(n, increment) rows when count exceeds
  // capacity (rows in use copied, new rows without cells). A negative n only lowers count.
  virtual void increase_list_of_character(int32_t n);
  // Gives the flag cell of row r one blank and each data cell without storage its column
  // width of blanks; cells that hold a text stay as they are.
  virtual void allocate_row_of_list_of_character(int32_t r);
  // Appends a row laid out from one text: the text cut or blank-padded to record_width, column
  // j taking the characters offset(j) .. offset(j+1) - 1. The flag is a blank when absent.
  virtual void add_text_to_list_of_character(std::string_view text,
                                             std::optional<char> flag = std::nullopt);
  // Appends a row whose cell j receives texts[j - 1] whole (at least column_count texts).
  virtual void add_row_to_list_of_character(std::span<const std::string> texts,
                                            std::optional<char> flag = std::nullopt);
  // The same from cells.
  virtual void add_row_of_cells_to_list_of_character(std::span<const CHARACTER_FIELD> row,
                                                     std::optional<char> flag = std::nullopt);
  // Row r as one text of record_width characters: each cell cut or blank-padded to its
  // column width at its offset; the flag is not part of it.
  virtual std::string join_row_of_list_of_character(int32_t r) const;
  // Adds a column of the given width at the end, or, with a position, exchanges it with the
  // column at that position (which thereby moves to the end). A header, when given, is copied
  // whole; otherwise the name, type and decimals make the new header.
  virtual void add_column_to_list_of_character(
      int32_t width, std::optional<std::string_view> name = std::nullopt,
      std::optional<DBF_FIELD_HEADER> header = std::nullopt,
      std::optional<int32_t> position = std::nullopt, std::optional<char> type = std::nullopt,
      std::optional<int16_t> decimals = std::nullopt);
  // Exchanges columns a and b: headers, widths and every row's two texts.
  virtual void move_column_of_list_of_character(int32_t a, int32_t b);
  // offset(1) = 1, offset(j + 1) = offset(j) + width(j); record_width the sum of the widths.
  virtual void compute_column_offsets_of_list_of_character();
  // Appends the files of the folder whose extension is D, S, I or C (one letter, case
  // sensitive): the name without extension to this table, the letter to `types` ("s" for C),
  // each table initialised first (one column of 255, resp. 1, increment 1) when it holds no
  // row. A name already in the table is reported and skipped.
  virtual void list_folder_files_into_list_of_character(DYNAMIC_LIST_OF_CHARACTER& types,
                                                        std::string_view folder);
  // Releases the rows, offsets and headers; count and capacity 0. The column count, record
  // width, increment and widths stay.
  virtual void reset_list_of_character();

  Array2<CHARACTER_FIELD> cells;  // rows 1..capacity, columns 0 (flag) .. column_count
  int32_t increment = 0;
  int32_t count = 0;
  int32_t capacity = 0;
  int32_t column_count = 0;
  int32_t record_width = 0;        // sum of the column widths, flag excluded
  Array1<int32_t> column_offsets;  // 1..column_count + 1, 1-based positions in a joined row
  DYNAMIC_LIST_OF_INTEGER column_widths;
  Array1<DBF_FIELD_HEADER> column_headers;  // 1..column_count

 private:
  int32_t width(int32_t j) const { return column_widths.values(j); }
  void check_row(int32_t r, const char* what) const;
  void check_column(int32_t j, const char* what) const;
  void start_row(std::optional<char> flag);
  void remake_cells(int64_t rows, int32_t columns, int32_t rows_kept);
};

// Releases the cells, offsets, headers and widths of a table.
void free_list_of_character_storage(DYNAMIC_LIST_OF_CHARACTER& table);

// Growable list of text tables; it owns them and copies them deeply when it grows.
class DYNAMIC_SET_OF_CHARACTER {
 public:
  virtual ~DYNAMIC_SET_OF_CHARACTER() = default;

  // Increment 10 when absent. Members in use are emptied (count 0) and keep their storage; a
  // set without members gets one default slot with capacity 0.
  virtual void init_set_of_character(std::optional<int32_t> increment = std::nullopt);
  virtual void increase_set_of_character(int32_t n);
  // Appends a member initialised as one column of 255, type "C", increment 1.
  virtual void add_table_to_set_of_character();

  Array1<DYNAMIC_LIST_OF_CHARACTER> members;  // 1..capacity
  int32_t increment = 0;
  int32_t count = 0;
  int32_t capacity = 0;
};

// Releases every allocated member's cells, offsets and headers, then the member array.
void free_array_of_character_lists(DYNAMIC_SET_OF_CHARACTER& set);

}  // namespace nolt
