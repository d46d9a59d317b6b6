#include "fv2d/conditions/condition_files.hpp"

#include <cstdio>
#include <limits>
#include <string>
#include <variant>

#include "core/console/stop.hpp"
#include "core/files/open_file.hpp"
#include "core/text/list_reader.hpp"

namespace nolt {

namespace {

// Reads the records of one list-directed file, each starting on a new line.
class RecordFile {
 public:
  explicit RecordFile(std::string_view path) : path_(path) {
    file_ = open_file(path, "r");
    if (file_ == nullptr) stop("Error opening the file " + path_);
  }
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile() { std::fclose(file_); }

  using Item = std::variant<int32_t*, int8_t*, double*>;

  // Fills the items in order from the next record; a null value leaves its item as it is.
  void read(std::initializer_list<Item> items) {
    ++record_;
    bool line_read = false;
    ListReader reader{std::string_view{}};
    for (const Item& item : items) {
      for (;;) {
        if (!line_read) {
          if (!read_line(file_, line_)) fail();
          reader = ListReader(line_);
          line_read = true;
        }
        const ListStatus status =
            std::visit([&](auto* target) { return read_item(reader, target); }, item);
        if (status == ListStatus::error) fail();
        if (status != ListStatus::end) break;
        line_read = false;  // the record goes on over the next line
      }
    }
  }

 private:
  static ListStatus read_item(ListReader& reader, int32_t* target) { return reader.read(*target); }
  static ListStatus read_item(ListReader& reader, double* target) { return reader.read(*target); }
  // A one-byte item takes -128 to 127.
  static ListStatus read_item(ListReader& reader, int8_t* target) {
    int32_t value = *target;
    const ListStatus status = reader.read(value);
    if (status != ListStatus::ok) return status;
    if (value < std::numeric_limits<int8_t>::min() || value > std::numeric_limits<int8_t>::max()) {
      return ListStatus::error;
    }
    *target = static_cast<int8_t>(value);
    return status;
  }

  [[noreturn]] void fail() const {
    stop("Error reading the file " + path_ + " at record " + std::to_string(record_));
  }

  std::string path_;
  std::FILE* file_ = nullptr;
  std::string line_;
  int64_t record_ = 0;
};

// A count, then that many records of T, each filled by `read_one`.
template <class T, class Read>
std::vector<T> read_counted_records(std::string_view path, Read read_one) {
  RecordFile file(path);
  int32_t n = 0;
  file.read({&n});
  std::vector<T> records;
  // Grown record by record: the count may announce more than the file holds.
  for (int32_t k = 1; k <= n; ++k) read_one(file, records.emplace_back());
  return records;
}

}  // namespace

std::vector<WeakCondition> read_weak_condition_file(std::string_view path) {
  return read_counted_records<WeakCondition>(path, [](RecordFile& file, WeakCondition& c) {
    file.read({&c.i, &c.j, &c.d, &c.code, &c.value});
  });
}

std::vector<StrongCondition> read_strong_condition_file(std::string_view path) {
  return read_counted_records<StrongCondition>(path, [](RecordFile& file, StrongCondition& c) {
    file.read({&c.i, &c.j, &c.type, &c.value});
  });
}

}  // namespace nolt
