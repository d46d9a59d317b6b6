#include "core/files/units.hpp"

#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <unordered_map>

#include "core/files/open_file.hpp"

namespace nolt {

namespace {

struct UnitEntry {
  std::FILE* file = nullptr;  // nullptr: claimed, nothing open yet
  std::string name;
  std::filesystem::path system_path;
  std::string resolved;  // key of the open file in the table of paths
};

struct UnitTable {
  std::mutex mutex;
  std::map<int32_t, UnitEntry> units;
  // Resolved paths of the open files, with the number of units open on each, so that the
  // inquiry by name is one look-up whatever the number of open files.
  std::unordered_map<std::string, int32_t> open_paths;
};

UnitTable& table() {
  static UnitTable t;
  return t;
}

// The path a file is known by: absolute, with the links and dot components of its existing
// folders resolved (two spellings of one file give one text); the absolute normalised form
// when the file system cannot say more. The folder's resolution is kept for the next call,
// since files are mostly asked for folder by folder; a file that is itself a link is resolved
// whole.
std::string resolved_path(const std::filesystem::path& p) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path a = fs::absolute(p, ec);
  if (ec) return p.lexically_normal().string();
  const fs::path n = a.lexically_normal();
  if (n.has_filename() && !fs::is_symlink(n, ec)) {
    thread_local fs::path folder, resolved_folder;
    const fs::path parent = n.parent_path();
    if (parent == folder) return (resolved_folder / n.filename()).string();
    fs::path r = fs::weakly_canonical(parent, ec);
    if (ec) r = parent;
    // Only a folder that exists is kept: one made later may be a link.
    if (fs::is_directory(r, ec)) folder = parent, resolved_folder = r;
    return (r / n.filename()).string();
  }
  fs::path r = fs::weakly_canonical(a, ec);
  if (ec) r = n;
  return r.string();
}

// The table's account of the paths: a unit's file given up (caller holds the lock).
void forget_path(UnitTable& t, const std::string& resolved) {
  const auto it = t.open_paths.find(resolved);
  if (it != t.open_paths.end() && --it->second <= 0) t.open_paths.erase(it);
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
      if (previous) forget_path(t, it->second.resolved);
      it->second.file = nullptr;
    } else {
      t.units[unit] = UnitEntry{};  // claim it while the file opens
    }
  }
  if (previous) std::fclose(previous);
  std::FILE* f = open_file(path, mode);
  // Resolved once the file exists, outside the lock (it asks the file system).
  const std::string resolved = f ? resolved_path(file_system_path(path)) : std::string();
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
  e.resolved = resolved;
  ++t.open_paths[resolved];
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
    if (entry.file) forget_path(t, entry.resolved);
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
  UnitTable& t = table();
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    if (t.open_paths.empty()) return false;
  }
  const std::string resolved = resolved_path(file_system_path(path));
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.open_paths.count(resolved) > 0;
}

}  // namespace nolt
