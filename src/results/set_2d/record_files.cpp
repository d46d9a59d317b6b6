#include "results/set_2d/record_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/open_file.hpp"
#include "core/files/paths.hpp"

namespace nolt {

std::string system_reason(int error) {
  return error != 0 ? std::string(" (") + std::strerror(error) + ")" : std::string();
}

namespace {

bool same_in_any_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    if (lower(a[k]) != lower(b[k])) return false;
  }
  return true;
}

}  // namespace

std::string find_file_any_case(std::string_view path) {
  if (path.empty()) return {};
  if (file_exists(path)) return std::string(path);
  const std::string folder = get_folder_of_path(path);
  const std::string file = get_file_name_of_path(path);
  if (file.empty()) return {};
  std::error_code error;
  std::vector<std::string> matches;
  std::filesystem::directory_iterator it(file_system_path(folder.empty() ? "." : folder), error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::string entry = it->path().filename().string();
    if (same_in_any_case(entry, file) && !it->is_directory(error)) matches.push_back(entry);
  }
  if (matches.empty()) return {};
  // Several spellings of one name: the same one every time.
  return folder + *std::min_element(matches.begin(), matches.end());
}

bool result_file_exists(std::string_view path) { return !find_file_any_case(path).empty(); }

int64_t result_file_size(std::string_view path) {
  const std::string found = find_file_any_case(path);
  if (found.empty()) return -1;
  std::error_code error;
  const auto size = std::filesystem::file_size(file_system_path(found), error);
  return error ? -1 : static_cast<int64_t>(size);
}

int32_t next_record_after(int32_t record, int64_t bytes, int32_t length) {
  if (bytes <= 0 || length <= 0) return record;
  const int64_t next = record + bytes / length + (bytes % length > 0 ? 1 : 0);
  return static_cast<int32_t>(std::min<int64_t>(next, std::numeric_limits<int32_t>::max()));
}

RecordFile::~RecordFile() { close(); }

void RecordFile::open_for_reading(std::string_view path) {
  close();
  const std::string found = find_file_any_case(path);
  name_ = found.empty() ? std::string(path) : found;
  if (!found.empty()) descriptor_ = open_file_descriptor(found, O_RDONLY);
  if (descriptor_ < 0) stop("Error opening file: " + name_);
}

void RecordFile::open_for_writing(std::string_view path) {
  close();
  name_ = std::string(path);
  descriptor_ = open_file_descriptor(path, O_WRONLY);
  if (descriptor_ < 0) stop("Error opening file: " + name_ + system_reason(errno));
}

void RecordFile::close() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

int64_t RecordFile::size() const {
  const off_t end = ::lseek(descriptor_, 0, SEEK_END);
  return end < 0 ? 0 : static_cast<int64_t>(end);
}

void RecordFile::end_of_file() const { stop("End of file while reading " + name_); }

void RecordFile::read_at(int64_t offset, void* data, int64_t bytes) const {
  if (offset < 0) end_of_file();
  auto* p = static_cast<char*>(data);
  while (bytes > 0) {
    const ssize_t got = ::pread(descriptor_, p, static_cast<size_t>(bytes), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) end_of_file();
    p += got;
    offset += got;
    bytes -= got;
  }
}

void RecordFile::write_at(int64_t offset, const void* data, int64_t bytes) const {
  const auto* p = static_cast<const char*>(data);
  while (bytes > 0) {
    const ssize_t put =
        offset < 0 ? -1 : ::pwrite(descriptor_, p, static_cast<size_t>(bytes), offset);
    if (put < 0 && errno == EINTR) continue;
    // A write of nothing is a full device too.
    if (put <= 0) stop("Error writing file: " + name_ + system_reason(put < 0 ? errno : ENOSPC));
    p += put;
    offset += put;
    bytes -= put;
  }
}

int64_t RecordFile::record_offset(int32_t record, int32_t length) const {
  if (record < 1 || length < 1) end_of_file();
  return (static_cast<int64_t>(record) - 1) * length;
}

void RecordFile::require_items(int32_t record, int32_t length, int64_t count, int64_t width,
                               std::string_view what) const {
  if (count <= 0) return;
  const int64_t offset = record < 1 || length < 1 ? -1 : (int64_t(record) - 1) * length;
  if (offset < 0 || count > (std::numeric_limits<int64_t>::max() - offset) / width ||
      offset + count * width > size()) {
    stop("The result file " + name_ + " does not hold " + std::string(what) + " from record " +
         std::to_string(record) + " of " + std::to_string(length) + " bytes");
  }
}

}  // namespace nolt
