#include "core/files/list_record_file.hpp"

#include <limits>

#include "core/console/stop.hpp"
#include "core/files/open_file.hpp"
#include "core/text/list_reader.hpp"

namespace nolt {

namespace {

ListStatus read_item(ListReader& reader, int32_t* target) { return reader.read(*target); }
ListStatus read_item(ListReader& reader, double* target) { return reader.read(*target); }
ListStatus read_item(ListReader& reader, std::string* target) { return reader.read(*target); }
ListStatus read_item(ListReader& reader, int8_t* target) {
  int32_t value = *target;
  const ListStatus status = reader.read(value);
  if (status != ListStatus::ok) return status;
  if (value < std::numeric_limits<int8_t>::min() || value > std::numeric_limits<int8_t>::max())
    return ListStatus::error;
  *target = static_cast<int8_t>(value);
  return status;
}

}  // namespace

ListRecordFile::ListRecordFile(std::string_view path) : path_(path) {
  file_ = open_file(path, "r");
  if (file_ == nullptr) stop("Error opening the file " + path_);
}

ListRecordFile::~ListRecordFile() { std::fclose(file_); }

void ListRecordFile::read(std::initializer_list<Item> items, std::string_view context) {
  read(std::span<const Item>(items.begin(), items.size()), context);
}

void ListRecordFile::read(std::span<const Item> items, std::string_view context) {
  ++record_;
  bool line_read = false;
  ListReader reader{std::string_view{}};
  for (const Item& item : items) {
    for (;;) {
      if (!line_read) {
        if (!read_line(file_, line_)) fail(context);
        reader = ListReader(line_);
        line_read = true;
      }
      const ListStatus status =
          std::visit([&](auto* target) { return read_item(reader, target); }, item);
      if (status == ListStatus::error) fail(context);
      if (status != ListStatus::end) break;
      line_read = false;  // the record goes on over the next line
    }
  }
}

void ListRecordFile::fail(std::string_view context) const {
  std::string message = "Error reading the file " + path_ + " at record " + std::to_string(record_);
  if (!context.empty()) message += " (" + std::string(context) + ")";
  stop(message);
}

}  // namespace nolt
