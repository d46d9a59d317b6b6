#pragma once
// Positional text files read record by record, list-directed: every record starts on a new line,
// takes the items it needs (going on over the next lines when a line holds too few, so that a
// line without any value is passed over) and ignores the rest of its last line. A file that
// cannot be opened, ends within a record or holds an item of the wrong form stops, naming the
// file, the record and the line.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nolt {

class ListRecordFile {
 public:
  // Stops with "Error opening the file " and the name when the file cannot be opened.
  explicit ListRecordFile(std::string_view path);
  ListRecordFile(const ListRecordFile&) = delete;
  ListRecordFile& operator=(const ListRecordFile&) = delete;
  ~ListRecordFile();

  // A one-byte item takes -128 to 127.
  using Item = std::variant<int32_t*, int64_t*, int8_t*, double*, std::string*>;

  // Fills the items in order from the next record; a null value leaves its item as it is, and
  // a slash ends the record there, leaving the items after it as they are. A
  // value of the wrong form, or the end of the file before the last item, stops with "Error
  // reading the file " and the name, the record and the line, then the context in brackets
  // when one is given (" (condition 3)").
  void read(std::initializer_list<Item> items, std::string_view context = {});
  void read(std::span<const Item> items, std::string_view context = {});
  // The same, but false when the end of the file comes before the last item.
  bool try_read(std::initializer_list<Item> items);
  bool try_read(std::span<const Item> items, std::string_view context);
  // `n` reals from the next record, which takes at least its first line even when n is 0.
  void read_values(double* values, int64_t n);
  // The same, where every value must be given: a null value, or a slash before the last value,
  // stops as a value of the wrong form does, with the context "<field(k)> is blank" (k = 1 to
  // n, its place in the record).
  void read_given_values(double* values, int64_t n,
                         const std::function<std::string(int64_t)>& field);
  // Back to the first line.
  void rewind();

  const std::string& name() const { return path_; }
  const std::string& path() const { return path_; }
  // Records read so far.
  int64_t record_number() const { return record_; }
  // Lines read so far.
  int64_t line_number() const { return line_number_; }

 private:
  [[noreturn]] void fail(std::string_view context = {}) const;
  // Reads the next record's n values through read(reader, k); false at the end of the file.
  template <class Read>
  bool read_record(int64_t n, bool take_a_line, std::string_view context, Read read);

  std::string path_;
  std::FILE* file_ = nullptr;
  std::string line_;
  int64_t record_ = 0;
  int64_t line_number_ = 0;
};

// A count, then that many records of T, each filled by `read_one`; grown record by record,
// since the count may announce more than the file holds.
template <class T, class Read>
std::vector<T> read_counted_records(std::string_view path, Read read_one) {
  ListRecordFile file(path);
  int32_t n = 0;
  file.read({&n});
  std::vector<T> records;
  for (int32_t k = 1; k <= n; ++k) read_one(file, records.emplace_back());
  return records;
}

}  // namespace nolt
