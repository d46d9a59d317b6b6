#include "core/files/list_record_file.hpp"

#include <limits>

#include "core/console/stop.hpp"
#include "core/files/open_file.hpp"
#include "core/text/list_reader.hpp"

namespace nolt {

namespace {

ListStatus read_item(ListReader& reader, int32_t* target) { return reader.read(*target); }
ListStatus read_item(ListReader& reader, int64_t* target) { return reader.read(*target); }
ListStatus read_item(ListReader& reader, double* target) { return reader.read(*target); }
ListStatus read_item(ListReader& reader, std::string* target) { return reader.read(*target); }
ListStatus read_item(ListReader& reader, int8_t* target) {
  int32_t value = *target;
  const ListStatus status = reader.read(value);
  if (status != ListStatus::ok) return status;
  if (value < std::numeric_limits<int8_t>::min() || value > std::numeric_limits<int8_t>::max()) {
    return ListStatus::error;
  }
  *target = static_cast<int8_t>(value);
  return status;
}

}  // namespace

ListRecordFile::ListRecordFile(std::string_view path) : path_(path) {
  file_ = open_file(path, "r");
  if (file_ == nullptr) stop("Error opening the file " + path_);
}

ListRecordFile::~ListRecordFile() {
  if (file_ != nullptr) std::fclose(file_);
}

template <class Read>
bool ListRecordFile::read_record(int64_t n, bool take_a_line, std::string_view context,
                                 Read read) {
  ++record_;
  bool line_read = false;
  ListReader reader{std::string_view{}};
  const auto next_line = [&] {
    ++line_number_;
    if (!read_line(file_, line_)) return false;
    reader = ListReader(line_);
    line_read = true;
    return true;
  };
  if (take_a_line && !next_line()) return false;
  for (int64_t k = 0; k < n; ++k) {
    for (;;) {
      if (!line_read && !next_line()) return false;
      const ListStatus status = read(reader, k);
      if (status == ListStatus::error) fail(context);
      if (status != ListStatus::end) break;
      // A slash ends the record early: the items not yet read keep their values.
      if (reader.ended_by_slash()) return true;
      line_read = false;  // the record goes on over the next line
    }
  }
  return true;
}

void ListRecordFile::read(std::initializer_list<Item> items, std::string_view context) {
  read(std::span<const Item>(items.begin(), items.size()), context);
}

void ListRecordFile::read(std::span<const Item> items, std::string_view context) {
  const bool whole =
      read_record(static_cast<int64_t>(items.size()), false, context,
                  [&](ListReader& reader, int64_t k) {
                    return std::visit([&](auto* target) { return read_item(reader, target); },
                                      items[static_cast<size_t>(k)]);
                  });
  if (!whole) fail(context);
}

bool ListRecordFile::try_read(std::initializer_list<Item> items) {
  return read_record(static_cast<int64_t>(items.size()), false, {},
                     [&](ListReader& reader, int64_t k) {
                       return std::visit(
                           [&](auto* target) { return read_item(reader, target); },
                           items.begin()[k]);
                     });
}

bool ListRecordFile::try_read(std::span<const Item> items, std::string_view context) {
  return read_record(static_cast<int64_t>(items.size()), false, context,
                     [&](ListReader& reader, int64_t k) {
                       return std::visit([&](auto* target) { return read_item(reader, target); },
                                         items[static_cast<size_t>(k)]);
                     });
}

void ListRecordFile::read_values(double* values, int64_t n) {
  if (!read_record(n, true, {},
                   [&](ListReader& reader, int64_t k) { return reader.read(values[k]); })) {
    fail();
  }
}

void ListRecordFile::read_given_values(double* values, int64_t n,
                                       const std::function<std::string(int64_t)>& field) {
  int64_t given = 0;
  const auto read = [&](ListReader& reader, int64_t k) {
    const ListStatus status = reader.read(values[k]);
    if (status == ListStatus::null_value) fail(field(k + 1) + " is blank");
    if (status == ListStatus::ok) ++given;
    return status;
  };
  if (!read_record(n, true, {}, read)) fail();
  // A slash before the last value would leave the values after it as they were.
  if (given < n) fail(field(given + 1) + " is blank");
}

void ListRecordFile::rewind() {
  std::rewind(file_);
  record_ = 0;
  line_number_ = 0;
}

void ListRecordFile::fail(std::string_view context) const {
  std::string message = "Error reading the file " + path_ + " at record " +
                        std::to_string(record_) + ", line " + std::to_string(line_number_);
  if (!context.empty()) message += " (" + std::string(context) + ")";
  stop(message);
}

}  // namespace nolt
