#include "network/input/line_splitter.hpp"

#include <array>
#include <cmath>
#include <algorithm>
#include <limits>
#include <utility>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/open_file.hpp"
#include "core/text/list_reader.hpp"
#include "core/text/text.hpp"

namespace nolt {

void parse_line_into_words(std::string& line, char separator, DYNAMIC_LIST_OF_CHARACTER& table) {
  // Left adjustment: leading blanks move to the end, so the width is kept.
  const size_t lead = line.find_first_not_of(' ');
  if (lead == std::string::npos) {
    line.assign(line.size(), ' ');
  } else if (lead > 0) {
    line = line.substr(lead) + std::string(lead, ' ');
  }
  if (table.count <= 0) {
    const std::array<int32_t, 1> widths{static_cast<int32_t>(network_line_width)};
    table.init_list_of_character(widths, {}, {}, 1);
  }
  const int32_t before = table.count;
  // A shorter line is its text followed by blanks up to column 255; a longer one is taken whole
  // so that its last word is not cut.
  const size_t width = std::max(line.size(), network_line_width);
  const auto at = [&](size_t i) { return i < line.size() ? line[i] : ' '; };
  const auto append = [&](size_t from, size_t to) {  // columns from..to - 1, 0-based
    // The columns of the line, the blanks that fill it to its width, then the cell's width.
    std::string word;
    word.reserve(std::max(to - from, network_line_width));
    if (from < line.size()) word.append(line, from, std::min(to, line.size()) - from);
    word.resize(to - from, ' ');
    if (word.size() < network_line_width) word.resize(network_line_width, ' ');
    const std::array<std::string, 1> row{std::move(word)};
    table.add_row_to_list_of_character(row);
  };
  size_t s = 0;
  for (size_t i = 0; i < width; ++i) {
    if (at(i) == separator) {
      if (i > s) append(s, i);
      s = i + 1;
    } else if (i + 1 == width && s < width) {
      // The run to the last column is a word unless it is only the blanks that fill the line
      // after a final separator (",1,,2," gives two words; a blank line still gives one).
      bool blank = true;
      for (size_t k = s; k < width && blank; ++k) blank = at(k) == ' ';
      if (!blank || table.count == before) append(s, width);
    }
  }
}

std::string word_of(const DYNAMIC_LIST_OF_CHARACTER& table, int32_t row) {
  return std::string(trim_trailing_blanks(table.cells(row, 1).text));
}

void clear_words(DYNAMIC_LIST_OF_CHARACTER& table) {
  if (table.count > 0 || table.capacity > 0) table.reset_list_of_character();
  table.count = 0;
}

NETWORK_TEXT_FILE::NETWORK_TEXT_FILE(std::string_view path)
    : path_(trim_trailing_blanks(path)) {
  file_ = open_file(path_, "rb");
}

NETWORK_TEXT_FILE::~NETWORK_TEXT_FILE() {
  if (file_ != nullptr) std::fclose(file_);
}

bool NETWORK_TEXT_FILE::read_line(std::string& line) {
  if (file_ == nullptr || !nolt::read_line(file_, line)) return false;
  ++line_number_;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > network_line_width) {
    warn("a line longer than 255 characters is read whole");
  }
  return true;
}

void NETWORK_TEXT_FILE::warn(std::string_view message) const {
  write_list() << "WARNING: " << message << " (file " << path_ << ", line "
               << std::to_string(line_number_) << ")";
}

double word_to_double(std::string_view word, bool* ok) {
  if (ok != nullptr) *ok = true;
  const std::string_view text = trim_blanks(word);
  if (text.empty()) return empty_text_real;
  ListReader reader(text);
  double value = 0.0;
  if (reader.read(value) == ListStatus::ok) return value;
  if (ok != nullptr) *ok = false;
  return empty_text_real;
}

int32_t word_to_integer(std::string_view word, bool* ok) {
  if (ok != nullptr) *ok = true;
  // As text_to_integer: cleaned, cut at the first blank and before the first decimal point.
  std::string field = clean_text(word);
  field = field.substr(0, field.find(' '));
  field = field.substr(0, field.find('.'));
  if (field.empty()) return 0;
  int64_t value = 0;
  if (parse_list_integer(field, value) && value >= std::numeric_limits<int32_t>::min() &&
      value <= std::numeric_limits<int32_t>::max()) {
    return static_cast<int32_t>(value);
  }
  if (ok != nullptr) *ok = false;
  return 0;
}

double NETWORK_TEXT_FILE::to_double(std::string_view word, bool* ok) const {
  bool good = true;
  const double value = word_to_double(word, &good);
  if (ok != nullptr) *ok = good;
  if (!good) warn("\"" + std::string(trim_blanks(word)) + "\" is not a number");
  return value;
}

int32_t NETWORK_TEXT_FILE::to_integer(std::string_view word, bool* ok) const {
  bool good = true;
  const int32_t value = word_to_integer(word, &good);
  if (ok != nullptr) *ok = good;
  if (!good) warn("\"" + std::string(trim_blanks(word)) + "\" is not an integer");
  return value;
}

double NETWORK_TEXT_FILE::value_double(std::string_view word) const {
  bool good = true;
  const double value = word_to_double(word, &good);
  if (!good || !std::isfinite(value)) {
    stop("The file " + path_ + " holds at line " + std::to_string(line_number_) + " the value \"" +
         std::string(trim_blanks(word)) + "\", not a finite number");
  }
  return value;
}

int32_t NETWORK_TEXT_FILE::value_integer(std::string_view word) const {
  bool good = true;
  const int32_t value = word_to_integer(word, &good);
  if (!good) {
    stop("The file " + path_ + " holds at line " + std::to_string(line_number_) + " the value \"" +
         std::string(trim_blanks(word)) + "\", not an integer");
  }
  return value;
}

void init_name_table(DYNAMIC_LIST_OF_CHARACTER& table) {
  const std::array<int32_t, 1> widths{static_cast<int32_t>(network_line_width)};
  table.init_list_of_character(widths, {}, {}, 1);
}

void append_file_lines(DYNAMIC_LIST_OF_CHARACTER& table, std::string_view file_name) {
  NETWORK_TEXT_FILE file(file_name);
  if (!file.is_open()) {
    write_list() << "Missing file : " << std::string(trim_trailing_blanks(file_name));
    return;
  }
  std::string line;
  while (file.read_line(line)) table.add_text_to_list_of_character(line);
}

void warn_count_beyond_end(const NETWORK_TEXT_FILE& file, int64_t promised, int64_t found) {
  write_list() << "WARNING: the file " << file.path() << " announces "
               << std::to_string(promised) << " rows and ends after " << std::to_string(found);
}

}  // namespace nolt
