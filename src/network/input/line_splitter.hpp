#pragma once
// The one rule by which the comma-separated lines of the network files are cut into words, and
// the line source that every network reader takes its lines from.
//
// A line holds 255 columns: it is left-adjusted and cut into words at the separator; empty
// fields are dropped, blanks belong to the words and the last word runs to column 255 (stored
// blank-filled, like every cell of the word table). A line longer than 255 columns is not cut:
// it is taken whole, and the reader says so with a WARNING naming the file and the line.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/containers/text_table.hpp"

namespace nolt {

// Width of a line and of a word of the network files.
inline constexpr size_t network_line_width = 255;

// Left-adjusts `line` in place and appends its words, in order, to `table` (a one-column list
// of 255-character cells, created with increment 1 when it has no row). The table is never
// cleared here: the words of this line are the rows after the count it had before the call.
void parse_line_into_words(std::string& line, char separator, DYNAMIC_LIST_OF_CHARACTER& table);

// The words of one line as texts: cell texts of `table` from row `first` on, without their
// trailing blanks.
std::string word_of(const DYNAMIC_LIST_OF_CHARACTER& table, int32_t row);

// Empties a word table for the next line (rows released, count 0).
void clear_words(DYNAMIC_LIST_OF_CHARACTER& table);

// The lines of one text file as the network readers see them: carriage returns dropped, the
// 1-based number of the line last read, and a WARNING (once per line) when a line is longer
// than 255 columns. The file is closed when the object goes.
class NETWORK_TEXT_FILE {
 public:
  explicit NETWORK_TEXT_FILE(std::string_view path);
  ~NETWORK_TEXT_FILE();
  NETWORK_TEXT_FILE(const NETWORK_TEXT_FILE&) = delete;
  NETWORK_TEXT_FILE& operator=(const NETWORK_TEXT_FILE&) = delete;

  bool is_open() const { return file_ != nullptr; }
  // The next line; false at the end of the file (or when the file could not be opened).
  bool read_line(std::string& line);
  int64_t line_number() const { return line_number_; }
  const std::string& path() const { return path_; }

  // Conversions of a word of the current line. A blank word gives the system's sentinels
  // (-99999.0 for a real, 0 for an integer, as the text converters do); a word that holds no
  // number prints a WARNING naming the file and the line and gives the same sentinel, with
  // `ok` cleared, instead of stopping the run.
  double to_double(std::string_view word, bool* ok = nullptr) const;
  int32_t to_integer(std::string_view word, bool* ok = nullptr) const;
  // A value that a model takes: a blank word gives the same sentinels; a word that holds no
  // number, or (for a real) a number that is not finite, stops naming the file, the line and
  // the word.
  double value_double(std::string_view word) const;
  int32_t value_integer(std::string_view word) const;
  // The WARNING line that names the file and the current line, after `message`.
  void warn(std::string_view message) const;

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  int64_t line_number_ = 0;
};

// An empty one-column table of 255-character cells, growing by one row.
void init_name_table(DYNAMIC_LIST_OF_CHARACTER& table);
// Appends every line of the file, cut or filled to 255 characters, one row each (a blank line
// gives a blank row). A file that cannot be opened prints "Missing file : " and its name.
void append_file_lines(DYNAMIC_LIST_OF_CHARACTER& table, std::string_view file_name);

// The conversions of a word without a file: the same sentinels, `ok` cleared on a word that
// holds no number, nothing printed.
double word_to_double(std::string_view word, bool* ok = nullptr);
int32_t word_to_integer(std::string_view word, bool* ok = nullptr);

// Reports, on a count line that promised more rows than the file holds, that reading stopped
// at the end of the file.
void warn_count_beyond_end(const NETWORK_TEXT_FILE& file, int64_t promised, int64_t found);

}  // namespace nolt
