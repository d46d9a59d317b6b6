#pragma once
// Reading of the launcher's small text files (zone lists, zone data, zone geometry) record by
// record: the file is read whole first, so that a stop leaves no file open.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/console/stop.hpp"
#include "core/files/open_file.hpp"
#include "core/text/list_reader.hpp"
#include "core/text/text.hpp"

namespace nolt {

// The records of a text file, read whole; each read stops, naming the file and the record,
// when the record is missing or does not hold what is asked.
class TextRecords {
 public:
  explicit TextRecords(std::string path) : path_(std::move(path)) {
    std::FILE* file = open_file(path_, "r");
    if (!file) stop("Error opening file: " + path_);
    std::string line;
    while (read_line(file, line)) lines_.push_back(line);
    std::fclose(file);
  }
  size_t remaining() const { return lines_.size() - next_; }
  // The first list-directed value of the next record that holds one: as list-directed input,
  // records holding no value are passed over; the rest of the record is skipped.
  template <class T>
  T first_value() {
    T value{};
    ListStatus status = ListStatus::end;
    while (status == ListStatus::end) status = ListReader(next()).read(value);
    if (status != ListStatus::ok) bad();
    return value;
  }
  // The next record read with the integer edit descriptor: blanks alone read as 0.
  int32_t integer() {
    const std::string_view text = trim_blanks(next());
    if (text.empty()) return 0;
    int64_t value = 0;
    if (!parse_list_integer(text, value) || value < INT32_MIN || value > INT32_MAX) bad();
    return static_cast<int32_t>(value);
  }
  // The first 255 characters of the next record, without trailing blanks.
  std::string name() {
    return std::string(trim_trailing_blanks(std::string_view(next()).substr(0, 255)));
  }
  // The list-directed values of the next records until `count` are read; the rest of the
  // record holding the last one is skipped.
  template <class T>
  void values(T* out, int32_t count) {
    int32_t got = 0;
    while (got < count) {
      ListReader reader(next());
      while (got < count) {
        const ListStatus status = reader.read(out[got]);
        if (status == ListStatus::end) break;
        if (status != ListStatus::ok) bad();
        ++got;
      }
    }
  }
  [[noreturn]] void bad() const {
    stop("Error reading " + path_ + " at record " + integer_to_text(static_cast<int32_t>(next_)));
  }

 private:
  const std::string& next() {
    if (next_ >= lines_.size()) {
      stop("End of file in " + path_ + " at record " + integer_to_text(static_cast<int32_t>(next_ + 1)));
    }
    return lines_[next_++];
  }
  std::string path_;
  std::vector<std::string> lines_;
  size_t next_ = 0;
};

}  // namespace nolt
