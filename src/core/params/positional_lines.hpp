#pragma once
// The older positional form of the models' parameter files: one value a line, read from the
// start of each line in a fixed order. Each model words its own failure message; a file that
// ends early or a line whose first item is not of the field's form closes the file and stops.

#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>

#include "core/text/list_reader.hpp"

namespace nolt {

class PositionalLines {
 public:
  enum class Failure {
    ended,    // the file ends before the line asked for
    bad_form  // the line's first item is not of the field's form (or out of its range)
  };
  // The stop message of a failure at a line (1-based) of the file at path.
  using FailureText = std::string (*)(Failure failure, const std::string& path, int32_t line);

  // Takes the open file over: it is closed by close(), a failure or the destructor.
  PositionalLines(std::FILE* file, std::string path, FailureText text)
      : file_(file), path_(std::move(path)), text_(text) {}
  PositionalLines(const PositionalLines&) = delete;
  PositionalLines& operator=(const PositionalLines&) = delete;
  ~PositionalLines() { close(); }

  // The next line's first item into value (a one-byte integer is read as an integer and must
  // fit in -128..127).
  template <class T>
  void read(T& value) {
    std::string line;
    if (!next_line(line)) fail(Failure::ended);
    ListReader reader(line);
    if constexpr (std::is_same_v<T, int8_t>) {
      int32_t v = 0;
      if (reader.read(v) != ListStatus::ok || v < -128 || v > 127) fail(Failure::bad_form);
      value = static_cast<int8_t>(v);
    } else {
      if (reader.read(value) != ListStatus::ok) fail(Failure::bad_form);
    }
  }

  // Lines read so far.
  int32_t line_number() const { return line_number_; }
  void close();

 private:
  bool next_line(std::string& line);
  [[noreturn]] void fail(Failure failure);

  std::FILE* file_;
  std::string path_;
  FailureText text_;
  int32_t line_number_ = 0;
};

}  // namespace nolt
