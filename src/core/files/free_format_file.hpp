#pragma once
// Free-format reading of a text file, each read starting on a new line: values separated by
// blanks or commas (the list reader's rules), lines without a value passed over, what follows
// the last value a read needs on its line ignored. A file that ends early or a value that
// cannot be read stops with a message naming the file and the record.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/console/stop.hpp"
#include "core/files/open_file.hpp"
#include "core/text/list_reader.hpp"

namespace nolt {

class FreeFormatFile {
 public:
  // Opens the file; is_open() tells whether it could be.
  explicit FreeFormatFile(std::string name);
  ~FreeFormatFile();
  FreeFormatFile(const FreeFormatFile&) = delete;
  FreeFormatFile& operator=(const FreeFormatFile&) = delete;

  bool is_open() const { return file_ != nullptr; }
  const std::string& name() const { return name_; }

  // The first value of the next line that holds one; `what` names the record in messages.
  template <class T>
  void read_item(T& value, std::string_view what) {
    std::vector<T> one;
    append_values(one, 1, what);
    value = one[0];
  }

  // Appends n values read from the next lines that hold values. Values are held only once
  // read, so a count that the file does not hold stops at its end without a large allocation.
  template <class T>
  void append_values(std::vector<T>& values, int64_t n, std::string_view what) {
    int64_t filled = 0;
    std::string line;
    while (filled < n) {
      if (!read_line(file_, line)) fail(what, "the file ends");
      ListReader reader(line);
      while (filled < n) {
        T value{};  // a null value leaves it 0
        const ListStatus status = reader.read(value);
        if (status == ListStatus::end) break;
        if (status == ListStatus::error) fail(what, "a value cannot be read");
        values.push_back(value);
        ++filled;
      }
    }
  }

  // Passes over the next line that holds a non-blank character (a label).
  void skip_record(std::string_view what);

  // The next line as it stands (a formatted read of one record); stops at the end of the file.
  std::string read_record(std::string_view what);

  // Stops with "Error reading <file>: <why> at <what>".
  [[noreturn]] void fail(std::string_view what, std::string_view why) const;

 private:
  std::string name_;
  std::FILE* file_ = nullptr;
};

}  // namespace nolt
