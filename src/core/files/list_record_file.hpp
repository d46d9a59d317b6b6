#pragma once
// Reading a list-directed text file record by record: each record starts on a new line and
// goes on over the next lines until its items are filled (the rest of its last line is
// skipped). A file that cannot be opened, ends within a record or holds an item of the wrong
// form stops, naming the file and the record.

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nolt {

class ListRecordFile {
 public:
  explicit ListRecordFile(std::string_view path);
  ListRecordFile(const ListRecordFile&) = delete;
  ListRecordFile& operator=(const ListRecordFile&) = delete;
  ~ListRecordFile();

  // A one-byte item takes -128 to 127.
  using Item = std::variant<int32_t*, int8_t*, double*, std::string*>;

  // Fills the items in order from the next record; a null value leaves its item as it is. A
  // failure's message ends with the context, when one is given (" (condition 3)").
  void read(std::initializer_list<Item> items, std::string_view context = {});
  void read(std::span<const Item> items, std::string_view context = {});
  // Records read so far.
  int64_t record_number() const { return record_; }
  const std::string& path() const { return path_; }

 private:
  [[noreturn]] void fail(std::string_view context) const;

  std::string path_;
  std::FILE* file_ = nullptr;
  std::string line_;
  int64_t record_ = 0;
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
