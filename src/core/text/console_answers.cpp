#include "core/text/console_answers.hpp"

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/list_reader.hpp"

namespace nolt {

namespace {

// Whether the line holds nothing but blanks (a tab or a carriage return counts as one).
bool holds_no_item(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

// The numeric asks: the question again after every line whose first item is no number.
template <class T>
std::optional<T> ask_number(std::string_view question, auto&& next_line) {
  std::string line;
  for (;;) {
    write_list() << question;
    if (!next_line(line)) return std::nullopt;
    T value{};
    if (ListReader(line).read(value) == ListStatus::ok) return value;
  }
}

}  // namespace

bool CONSOLE_ANSWERS::next_answer_line(std::string& line) {
  while (read_console_line(input_, line)) {
    if (!holds_no_item(line)) return true;
  }
  return false;
}

std::optional<char> CONSOLE_ANSWERS::ask_character(std::string_view question) {
  write_list() << question;
  const std::optional<std::string> item = read_text();
  if (!item) return std::nullopt;
  return item->empty() ? ' ' : item->front();
}

std::optional<int32_t> CONSOLE_ANSWERS::ask_integer(std::string_view question) {
  return ask_number<int32_t>(question, [this](std::string& l) { return next_answer_line(l); });
}

std::optional<double> CONSOLE_ANSWERS::ask_real(std::string_view question) {
  return ask_number<double>(question, [this](std::string& l) { return next_answer_line(l); });
}

std::optional<std::string> CONSOLE_ANSWERS::read_text() {
  std::string line;
  if (!next_answer_line(line)) return std::nullopt;
  // A null item (a leading comma) or a line ended by a slash leaves the text empty.
  std::string item;
  if (ListReader(line).read(item) != ListStatus::ok) item.clear();
  return item;
}

}  // namespace nolt
