#include "core/files/units.hpp"

#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>

#include "core/files/open_file.hpp"

namespace nolt {

namespace {

struct UnitEntry {
  std::FILE* file = nullptr;  // nullptr: claimed, nothing open yet
  std::string name;
  std::filesystem::path system_path;
};

struct UnitTable {
  std::mutex mutex;
  std::map<int32_t, UnitEntry> units;
};

UnitTable& table() {
  static UnitTable t;
  return t;
}

// Two paths name the same file when the file system says so, else when their absolute
// normalised forms are equal (a file that does not exist any more).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  if (std::filesystem::equivalent(a, b, ec) && !ec) return true;
  const auto na = std::filesystem::absolute(a, ec).lexically_normal();
  const auto nb = std::filesystem::absolute(b, ec).lexically_normal();
  return na == nb;
}

}  // namespace

int32_t get_free_unit() {
  UnitTable& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  int32_t u = 501;
  for (const auto& [unit, entry] : t.units) {
    if (unit < u) continue;
    if (unit > u) break;
    ++u;
  }
  t.units[u] = UnitEntry{};
  return u;
}

bool open_unit(int32_t unit, std::string_view path, const char* mode) {
  std::FILE* previous = nullptr;
  {
    UnitTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.units.find(unit);
    if (it != t.units.end()) {
      previous = it->second.file;
      it->second.file = nullptr;
    } else {
      t.units[unit] = UnitEntry{};  // claim it while the file opens
    }
  }
  if (previous) std::fclose(previous);
  std::FILE* f = open_file(path, mode);
  UnitTable& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (!f) {
    t.units.erase(unit);
    return false;
  }
  UnitEntry& e = t.units[unit];
  e.file = f;
  e.name = std::string(path);
  // Kept absolute, so that the inquiry by name still holds after a change of folder.
  std::error_code ec;
  e.system_path = std::filesystem::absolute(file_system_path(path), ec).lexically_normal();
  return true;
}

std::FILE* unit_file(int32_t unit) {
  UnitTable& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.units.find(unit);
  return it == t.units.end() ? nullptr : it->second.file;
}

bool unit_is_open(int32_t unit) { return unit_file(unit) != nullptr; }

int64_t unit_file_size(int32_t unit) {
  std::FILE* f = unit_file(unit);
  if (!f) return -1;
  std::fflush(f);
  std::filesystem::path p;
  {
    UnitTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    p = t.units[unit].system_path;
  }
  std::error_code ec;
  const auto size = std::filesystem::file_size(p, ec);
  return ec ? -1 : static_cast<int64_t>(size);
}

std::string unit_file_name(int32_t unit) {
  UnitTable& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.units.find(unit);
  return it == t.units.end() || !it->second.file ? std::string() : it->second.name;
}

int32_t close_unit(int32_t unit, bool delete_file) {
  UnitEntry entry;
  {
    UnitTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.units.find(unit);
    if (it == t.units.end()) return 0;
    entry = std::move(it->second);
    t.units.erase(it);
  }
  if (!entry.file) return 0;
  int32_t status = std::fclose(entry.file) == 0 ? 0 : (errno != 0 ? errno : EIO);
  if (delete_file) {
    std::error_code ec;
    std::filesystem::remove(entry.system_path, ec);
    if (ec && status == 0) status = ec.value();
  }
  return status;
}

void release_unit(int32_t unit) {
  UnitTable& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.units.find(unit);
  if (it != t.units.end() && !it->second.file) t.units.erase(it);
}

bool file_is_open(std::string_view path) {
  if (path.empty()) return false;
  const std::filesystem::path p = file_system_path(path);
  UnitTable& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  for (const auto& [unit, entry] : t.units) {
    if (entry.file && same_file(entry.system_path, p)) return true;
  }
  return false;
}

}  // namespace nolt
