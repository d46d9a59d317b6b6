#pragma once
// Binary files of a 2D result set, addressed by byte or by fixed-length record.
//
// Each access opens its file, transfers and closes it again, so that a reader follows a result
// set that a model is still writing and a writer leaves every piece whole on disk when it
// returns. Readers find a file whatever the letter case of its name (a set written elsewhere
// as "bloc1.head" reads as "bloc1.HEAD"). A file that cannot be opened, or a read beyond its
// end, stops the process naming the file.

#include <cstdint>
#include <string>
#include <string_view>

namespace nolt {

// " (the system's text for `error`)", the reason of a failed open or write; empty for 0.
std::string system_reason(int error);

// The existing file that `path` names, its file name matched in any letter case within its
// folder (the spelling given is tried first); "" when there is none.
std::string find_file_any_case(std::string_view path);
// Whether such a file exists.
bool result_file_exists(std::string_view path);
// Size in bytes of that file; -1 when there is none.
int64_t result_file_size(std::string_view path);

// First record (counted from 1) after a piece of `bytes` bytes that starts at `record` in
// records of `length` bytes: record + ceil(bytes / length).
int32_t next_record_after(int32_t record, int64_t bytes, int32_t length);

class RecordFile {
 public:
  RecordFile() = default;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile();

  // An existing file for reading, found in any letter case; stops when there is none.
  void open_for_reading(std::string_view path);
  // An existing file for writing in place (nothing is truncated); stops when there is none.
  void open_for_writing(std::string_view path);
  void close();

  int64_t size() const;
  const std::string& name() const { return name_; }

  // Exactly `bytes` bytes at `offset`; a read beyond the end stops.
  void read_at(int64_t offset, void* data, int64_t bytes) const;
  void write_at(int64_t offset, const void* data, int64_t bytes) const;

  // Byte offset of record `record` in records of `length` bytes; a record below 1 or a length
  // below 1 stops as a read outside the file.
  int64_t record_offset(int32_t record, int32_t length) const;
  // `count` items of `width` bytes at the record; stops before anything is allocated by the
  // caller when the file does not hold them, naming the file and `what` it does not hold ("the
  // 12 stored cells of block 1").
  void require_items(int32_t record, int32_t length, int64_t count, int64_t width,
                     std::string_view what) const;

 private:
  [[noreturn]] void end_of_file() const;
  int descriptor_ = -1;
  std::string name_;
};

}  // namespace nolt
