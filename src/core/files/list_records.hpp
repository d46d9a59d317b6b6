#pragma once
// Positional text files read value by value, list-directed: every read starts on a new line,
// takes the values it needs (going on over the next lines when a line holds too few, so that a
// line without any value is passed over) and ignores the rest of its last line.

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace nolt {

class ListRecordFile {
 public:
  // Stops with "Error opening the file " and the name when the file cannot be opened.
  explicit ListRecordFile(std::string_view path);
  ListRecordFile(const ListRecordFile&) = delete;
  ListRecordFile& operator=(const ListRecordFile&) = delete;
  ~ListRecordFile();

  using Item = std::variant<int32_t*, int64_t*, int8_t*, double*>;

  // Fills the items in order from the next record; a null value leaves its item as it is. A
  // value of the wrong form, or the end of the file before the last item, stops with "Error
  // reading the file " and the name, the record and the line.
  void read(std::initializer_list<Item> items);
  // The same, but false when the end of the file comes before the last item.
  bool try_read(std::initializer_list<Item> items);
  // `n` reals from the next record, which takes at least its first line even when n is 0.
  void read_values(double* values, int64_t n);
  // Back to the first line.
  void rewind();

  const std::string& name() const { return path_; }

 private:
  [[noreturn]] void fail() const;
  // Reads the next record's n values through read(reader, k); false at the end of the file.
  template <class Read>
  bool read_record(int64_t n, bool take_a_line, Read read);

  std::string path_;
  std::FILE* file_ = nullptr;
  std::string line_;
  int64_t record_ = 0;
  int64_t line_number_ = 0;
};

}  // namespace nolt
