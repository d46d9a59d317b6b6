#include "core/containers/text_table.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/containers/growth.hpp"
#include "core/files/folders.hpp"
#include "core/files/paths.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {

void check_width(int32_t width, const char* what) {
  if (width < 0) stop(std::string(what) + ": negative column width " + std::to_string(width));
}

}  // namespace

void DYNAMIC_LIST_OF_CHARACTER::check_row(int32_t r, const char* what) const {
  if (!cells.is_allocated() || r < 1 || r > cells.ubound(1)) {
    stop(std::string(what) + ": row " + std::to_string(r) + " is not in the table");
  }
}

void DYNAMIC_LIST_OF_CHARACTER::check_column(int32_t j, const char* what) const {
  if (j < 1 || j > column_count) {
    stop(std::string(what) + ": column " + std::to_string(j) + " is not in the table");
  }
}

void DYNAMIC_LIST_OF_CHARACTER::remake_cells(int64_t rows, int32_t columns, int32_t rows_kept) {
  Array2<CHARACTER_FIELD> fresh(Range{1, rows}, Range{0, columns});
  if (cells.is_allocated()) {
    const int64_t kept_rows = std::min<int64_t>({rows_kept, rows, cells.ubound(1)});
    const int64_t kept_columns = std::min<int64_t>(columns, cells.ubound(2));
    for (int64_t j = 0; j <= kept_columns; ++j) {
      for (int64_t r = 1; r <= kept_rows; ++r) fresh(r, j) = std::move(cells(r, j));
    }
  }
  cells = std::move(fresh);
}

void DYNAMIC_LIST_OF_CHARACTER::init_list_of_character(std::span<const int32_t> widths,
                                                       std::span<const std::string> names,
                                                       std::span<const DBF_FIELD_HEADER> headers,
                                                       std::optional<int32_t> increment_value,
                                                       std::span<const char> types,
                                                       std::span<const int16_t> decimals) {
  for (int32_t w : widths) check_width(w, "init_list_of_character");
  increment = increment_value.value_or(1000);
  column_count = static_cast<int32_t>(widths.size());
  count = 0;
  column_headers.deallocate();
  column_headers.allocate(column_count);
  // The widths of a new definition replace those of any former one, so that the offsets
  // follow the columns just defined.
  column_widths.count = 0;
  for (int32_t j = 1; j <= column_count; ++j) {
    DBF_FIELD_HEADER& h = column_headers(j);
    if (static_cast<size_t>(j) <= headers.size()) h = headers[j - 1];
    column_widths.add_to_list_of_integer(widths[j - 1]);
    if (static_cast<size_t>(j) <= names.size())
      h.field_name = std::string(trim_trailing_blanks(names[j - 1]));
    h.field_type = static_cast<size_t>(j) <= types.size() ? to_upper_character(types[j - 1]) : 'C';
    h.decimal_count = static_cast<size_t>(j) <= decimals.size() ? decimals[j - 1] : int16_t{0};
  }
  compute_column_offsets_of_list_of_character();
  if (!cells.is_allocated() || cells.ubound(2) != column_count) {
    // One row slot with its cells, outside the table (capacity 0): the first growth replaces it.
    cells.deallocate();
    cells.allocate(Range{1, 1}, Range{0, column_count});
    allocate_row_of_list_of_character(1);
    capacity = 0;
  }
}

void DYNAMIC_LIST_OF_CHARACTER::increase_list_of_character(int32_t n) {
  if (grow_counts(count, capacity, increment, n)) remake_cells(capacity, column_count, count - n);
}

void DYNAMIC_LIST_OF_CHARACTER::allocate_row_of_list_of_character(int32_t r) {
  check_row(r, "allocate_row_of_list_of_character");
  if (cells(r, 0).text.empty()) cells(r, 0).text = " ";
  for (int32_t j = 1; j <= column_count; ++j) {
    std::string& t = cells(r, j).text;
    if (t.empty()) t.assign(static_cast<size_t>(std::max(width(j), 0)), ' ');
  }
}

void DYNAMIC_LIST_OF_CHARACTER::start_row(std::optional<char> flag) {
  increase_list_of_character(1);
  const int32_t first = column_count >= 1 ? 1 : 0;
  if (cells(count, first).text.empty()) allocate_row_of_list_of_character(count);
  cells(count, 0).text.assign(1, flag.value_or(' '));
}

void DYNAMIC_LIST_OF_CHARACTER::add_text_to_list_of_character(std::string_view text,
                                                              std::optional<char> flag) {
  const std::string padded = fit_text(text, static_cast<size_t>(std::max(record_width, 0)));
  start_row(flag);
  for (int32_t j = 1; j <= column_count; ++j) {
    cells(count, j).text = padded.substr(static_cast<size_t>(column_offsets(j) - 1),
                                         static_cast<size_t>(std::max(width(j), 0)));
  }
}

void DYNAMIC_LIST_OF_CHARACTER::add_row_to_list_of_character(std::span<const std::string> texts,
                                                             std::optional<char> flag) {
  if (texts.size() < static_cast<size_t>(column_count)) {
    stop("add_row_to_list_of_character: " + std::to_string(texts.size()) + " texts for " +
         std::to_string(column_count) + " columns");
  }
  start_row(flag);
  for (int32_t j = 1; j <= column_count; ++j) cells(count, j).text = texts[j - 1];
}

void DYNAMIC_LIST_OF_CHARACTER::add_row_of_cells_to_list_of_character(
    std::span<const CHARACTER_FIELD> row, std::optional<char> flag) {
  if (row.size() < static_cast<size_t>(column_count)) {
    stop("add_row_of_cells_to_list_of_character: " + std::to_string(row.size()) + " cells for " +
         std::to_string(column_count) + " columns");
  }
  start_row(flag);
  for (int32_t j = 1; j <= column_count; ++j) cells(count, j).text = row[j - 1].text;
}

std::string DYNAMIC_LIST_OF_CHARACTER::join_row_of_list_of_character(int32_t r) const {
  check_row(r, "join_row_of_list_of_character");
  std::string joined(static_cast<size_t>(std::max(record_width, 0)), ' ');
  for (int32_t j = 1; j <= column_count; ++j) {
    const std::string& t = cells(r, j).text;
    const size_t n = std::min(t.size(), static_cast<size_t>(std::max(width(j), 0)));
    joined.replace(static_cast<size_t>(column_offsets(j) - 1), n, t, 0, n);
  }
  return joined;
}

void DYNAMIC_LIST_OF_CHARACTER::add_column_to_list_of_character(
    int32_t column_width, std::optional<std::string_view> name,
    std::optional<DBF_FIELD_HEADER> header, std::optional<int32_t> position,
    std::optional<char> type, std::optional<int16_t> decimals) {
  check_width(column_width, "add_column_to_list_of_character");
  column_widths.add_to_list_of_integer(column_width);
  column_count += 1;
  const int64_t rows = cells.is_allocated() ? cells.ubound(1) : std::max(capacity, 1);
  remake_cells(rows, column_count, static_cast<int32_t>(rows));
  for (int32_t r = 1; r <= count; ++r) {
    cells(r, column_count).text.assign(static_cast<size_t>(std::max(column_width, 0)), ' ');
  }
  // One header per column, so that exchanges of columns always find both headers.
  Array1<DBF_FIELD_HEADER> widened(column_count);
  for (int32_t j = 1; j < column_count && j <= column_headers.size(); ++j) {
    widened(j) = std::move(column_headers(j));
  }
  DBF_FIELD_HEADER& added = widened(column_count);
  if (header) {
    added = *header;
  } else {
    added.field_name = name ? std::string(trim_trailing_blanks(*name)) : std::string();
    added.field_type = type ? to_upper_character(*type) : 'C';
    added.decimal_count = decimals.value_or(0);
  }
  column_headers = std::move(widened);
  if (position) {
    move_column_of_list_of_character(column_count, *position);
  } else {
    compute_column_offsets_of_list_of_character();
  }
}

void DYNAMIC_LIST_OF_CHARACTER::move_column_of_list_of_character(int32_t a, int32_t b) {
  check_column(a, "move_column_of_list_of_character");
  check_column(b, "move_column_of_list_of_character");
  if (column_headers.size() >= std::max(a, b)) std::swap(column_headers(a), column_headers(b));
  std::swap(column_widths.values(a), column_widths.values(b));
  const int32_t rows = cells.is_allocated() ? std::min<int32_t>(count, cells.ubound(1)) : 0;
  for (int32_t r = 1; r <= rows; ++r) std::swap(cells(r, a).text, cells(r, b).text);
  compute_column_offsets_of_list_of_character();
}

void DYNAMIC_LIST_OF_CHARACTER::compute_column_offsets_of_list_of_character() {
  column_offsets.deallocate();
  column_offsets.allocate(static_cast<int64_t>(column_count) + 1);
  column_offsets(1) = 1;
  record_width = 0;
  for (int32_t j = 1; j <= column_count; ++j) {
    column_offsets(j + 1) = column_offsets(j) + width(j);
    record_width += width(j);
  }
}

void DYNAMIC_LIST_OF_CHARACTER::list_folder_files_into_list_of_character(
    DYNAMIC_LIST_OF_CHARACTER& types, std::string_view folder) {
  std::vector<std::string> names;
  if (list_folder_files(folder, names) != 0) {
    write_list() << "Erreur quant aux fichiers présents dans le dossier";
  }
  const int32_t name_width[] = {255};
  const int32_t letter_width[] = {1};
  if (count < 1) init_list_of_character(name_width, {}, {}, 1);
  if (types.count < 1) types.init_list_of_character(letter_width, {}, {}, 1);
  for (const std::string& name : names) {
    const std::string base = remove_file_extension(name);
    std::string letter(trim_trailing_blanks(get_file_extension(name)));
    if (!letter.empty()) letter.erase(0, 1);  // the dot
    bool listed = false;
    const std::string_view wanted = trim_trailing_blanks(base);
    for (int32_t r = 1; r <= count && !listed; ++r) {
      listed = trim_trailing_blanks(cells(r, 1).text) == wanted;
    }
    if (listed) {
      write_list() << "Deux fichiers ont un nom identique, veuillez y remédier";
      continue;
    }
    if (letter == "D" || letter == "S" || letter == "I" || letter == "C") {
      add_text_to_list_of_character(base);
      types.add_text_to_list_of_character(letter == "C" ? std::string_view("s")
                                                        : std::string_view(letter));
    }
  }
}

void DYNAMIC_LIST_OF_CHARACTER::reset_list_of_character() {
  cells.deallocate();
  column_offsets.deallocate();
  column_headers.deallocate();
  count = 0;
  capacity = 0;
}

void free_list_of_character_storage(DYNAMIC_LIST_OF_CHARACTER& table) {
  table.cells.deallocate();
  table.column_offsets.deallocate();
  table.column_headers.deallocate();
  // No rows remain: a count left behind would have the next append or join use cells that
  // are gone.
  table.count = 0;
  table.capacity = 0;
  table.column_widths.values.deallocate();
  table.column_widths.count = 0;
  table.column_widths.capacity = 0;
}

void DYNAMIC_SET_OF_CHARACTER::init_set_of_character(std::optional<int32_t> increment_value) {
  init_set_of_lists(*this, increment_value.value_or(10));
}

void DYNAMIC_SET_OF_CHARACTER::increase_set_of_character(int32_t n) {
  grow_list_storage(members, count, capacity, increment, n);
}

void DYNAMIC_SET_OF_CHARACTER::add_table_to_set_of_character() {
  increase_set_of_character(1);
  const int32_t widths[] = {255};
  members(count).init_list_of_character(widths, {}, {}, 1);
}

void free_array_of_character_lists(DYNAMIC_SET_OF_CHARACTER& set) {
  for (DYNAMIC_LIST_OF_CHARACTER& member : set.members) member.reset_list_of_character();
  set.members.deallocate();
  set.count = 0;
  set.capacity = 0;
}

}  // namespace nolt
