#pragma once
// Answers to the questions of the console tools, read in free format from standard input or
// from a stream given in its place (a script of answers in tests and batch runs).
//
// Each question is written as one list-directed line; its answer is the first item of the next
// line that holds one: lines without any item are skipped and the answer still awaited. A
// one-character answer is the first character of that item; a numeric answer an item that reads
// as a number of the type asked, otherwise the item is dropped and the question asked again.
// Every ask returns nothing at the end of input, so that a dialogue can end there at once.

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace nolt {

class CONSOLE_ANSWERS {
 public:
  explicit CONSOLE_ANSWERS(std::istream& input) : input_(input) {}

  // The question, then the first character of the first item (a blank for a null item).
  std::optional<char> ask_character(std::string_view question);
  std::optional<int32_t> ask_integer(std::string_view question);
  std::optional<double> ask_real(std::string_view question);
  // The first item of the next line that holds one, without a question: a text ends at a
  // blank, a comma or a slash unless it is quoted, and its quotes are removed.
  std::optional<std::string> read_text();

 private:
  // The next line that holds an item; false at the end of input.
  bool next_answer_line(std::string& line);

  std::istream& input_;
};

}  // namespace nolt
