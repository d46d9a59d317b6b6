#include "core/files/folders.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/open_file.hpp"
#include "core/files/paths.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "core/variant/library_variant.hpp"

namespace nolt {

namespace fs = std::filesystem;

namespace {

// The system's codes for the failures of the platform's file services.
constexpr int32_t file_not_found = 2;
constexpr int32_t path_not_found = 3;
constexpr int32_t access_denied = 5;
constexpr int32_t general_failure = 31;
constexpr int32_t sharing_violation = 32;

int32_t system_code(const std::error_code& ec) {
  switch (ec.value()) {
    case ENOENT:
      return file_not_found;
    case ENOTDIR:
      return path_not_found;
    case EACCES:
    case EPERM:
      return access_denied;
    case EBUSY:
    case ETXTBSY:
      return sharing_violation;
    case ENOSPC:
      return 112;  // disk full
    case EEXIST:
      return 183;  // already exists
    case ENOTEMPTY:
      return 145;  // folder not empty
    case ENAMETOOLONG:
      return 206;  // name too long
    case EROFS:
      return 19;  // write protected
    default:
      return general_failure;
  }
}

fs::path system_path_of(std::string_view text) {
  return file_system_path(trim_trailing_blanks(text));
}

// The search for the folder itself: 0 when it is a folder; 3 when it is something else or its
// parent is missing; 2 when the parent exists and the folder does not.
int32_t find_folder(const fs::path& folder) {
  if (folder.empty()) return path_not_found;
  std::error_code ec;
  const fs::file_status st = fs::status(folder, ec);
  if (ec && ec.value() != ENOENT) return system_code(ec);
  if (!fs::exists(st)) {
    const fs::path parent = folder.parent_path();
    std::error_code pec;
    const bool parent_ok = parent.empty() || fs::is_directory(parent, pec);
    return parent_ok ? file_not_found : path_not_found;
  }
  return fs::is_directory(st) ? 0 : path_not_found;
}

struct Entry {
  std::string name;
  bool folder = false;  // a folder, or a link to one
  bool link = false;    // a symbolic link (never walked into)
};

// The entries of a folder not beginning with '.', sorted by name; 0, or the code of the
// failing search (3 for a folder that is missing or not a folder).
int32_t search_entries(const fs::path& folder, std::vector<Entry>& entries) {
  entries.clear();
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return ec.value() == ENOENT ? path_not_found : system_code(ec);
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return system_code(ec);
    std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    Entry e;
    e.name = std::move(name);
    std::error_code sec;
    e.link = it->is_symlink(sec);
    e.folder = it->is_directory(sec);
    entries.push_back(std::move(e));
  }
  if (ec) return system_code(ec);
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return 0;
}

// The "normal" attributes of a copied file: writable by its owner.
void set_normal_attributes(const fs::path& p) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(p, ec);
  if (ec || !fs::is_regular_file(st)) return;
  fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
}

int32_t copy_tree(const fs::path& source, const fs::path& target) {
  if (const int32_t s = find_folder(source); s != 0) return s;
  std::error_code ec;
  fs::create_directory(target, ec);  // an existing target is fine
  std::vector<Entry> entries;
  if (const int32_t s = search_entries(source, entries); s != 0) return s;
  for (const Entry& e : entries) {
    const fs::path from = source / e.name;
    const fs::path to = target / e.name;
    if (e.folder && !e.link) {
      if (const int32_t s = copy_tree(from, to); s != 0) return s;
      continue;
    }
    if (e.folder && e.link) {
      // A link to a folder is copied as a link, never followed.
      std::error_code lec;
      if (fs::is_symlink(fs::symlink_status(to, lec))) fs::remove(to, lec);
      fs::copy_symlink(from, to, lec);
      if (lec) return system_code(lec);
      continue;
    }
    set_normal_attributes(to);
    const std::error_code cec = copy_whole_file(from.string(), to.string());
    if (cec) {
      int32_t code = system_code(cec);
      if (code == sharing_violation) continue;  // a file in use is skipped
      // The source was found, so a missing entry here is the target's folder, which could not
      // be made: path not found, never the "nothing found" that callers take for success.
      std::error_code tec;
      if (code == file_not_found && !fs::is_directory(target, tec)) code = path_not_found;
      return code;
    }
    set_normal_attributes(to);
  }
  return 0;
}

int32_t list_entries(std::string_view folder, std::vector<std::string>& names, bool folders) {
  const fs::path p = system_path_of(folder);
  if (const int32_t s = find_folder(p); s != 0) return s;
  std::vector<Entry> entries;
  if (const int32_t s = search_entries(p, entries); s != 0) return s;
  std::vector<std::string> kept;
  for (const Entry& e : entries) {
    if (e.folder == folders) kept.push_back(e.name.substr(0, fixed_text_length));
  }
  if (kept.empty()) return 0;
  names = std::move(kept);
  return 0;
}

void delete_if_file(const fs::path& p) {
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(p, ec))) return;
  fs::remove(p, ec);
}

int32_t delete_two_files(const fs::path& folder, const fs::path& first, const fs::path& second) {
  delete_if_file(folder / first);
  delete_if_file(folder / second);
  std::vector<Entry> entries;
  if (const int32_t s = search_entries(folder, entries); s != 0) return s;
  for (const Entry& e : entries) {
    if (e.folder && !e.link) delete_two_files(folder / e.name, first, second);
  }
  return 0;
}

[[noreturn]] void cannot_open(std::string_view name) {
  stop("Error opening file: " + std::string(trim_trailing_blanks(name)));
}

}  // namespace

bool file_exists(std::string_view name) {
  const fs::path p = system_path_of(name);
  if (p.empty()) return false;
  std::error_code ec;
  const fs::file_status st = fs::status(p, ec);
  return fs::exists(st) && !fs::is_directory(st);
}

bool folder_exists(std::string_view folder) {
  const fs::path p = system_path_of(folder);
  if (p.empty()) return false;
  std::error_code ec;
  return fs::is_directory(p, ec);
}

bool folder_exists_or_create(std::string_view folder) {
  if (folder_exists(folder)) return true;
  const fs::path p = system_path_of(folder);
  if (p.empty()) return false;
  std::error_code ec;
  return fs::create_directory(p, ec) && !ec;
}

int32_t delete_file(std::string_view name) {
  const fs::path p = system_path_of(name);
  if (p.empty()) return ENOENT;
  std::error_code ec;
  const fs::file_status st = fs::status(p, ec);
  if (!fs::exists(st)) return ENOENT;
  if (fs::is_directory(st)) return EISDIR;
  fs::remove(p, ec);
  return ec ? ec.value() : 0;
}

int32_t delete_listed_files(std::span<const std::string> names) {
  int32_t sum = 0;
  for (const std::string& n : names) sum += delete_file(n);
  return sum;
}

namespace {

// A file opened as a byte stream for a comparison. A folder opens here as a stream that reads
// nothing, so that two folders would compare equal: it is a file that cannot be opened.
std::FILE* open_to_compare(std::string_view name) {
  const std::string_view path = trim_trailing_blanks(name);
  std::error_code ec;
  if (path.empty() || fs::is_directory(file_system_path(path), ec)) return nullptr;
  return open_file(path, "rb");
}

}  // namespace

bool files_are_identical(std::string_view first, std::string_view second) {
  std::FILE* a = open_to_compare(first);
  if (!a) cannot_open(first);
  std::FILE* b = open_to_compare(second);
  if (!b) {
    std::fclose(a);
    cannot_open(second);
  }
  bool same = true;
  std::fseek(a, 0, SEEK_END);
  std::fseek(b, 0, SEEK_END);
  if (std::ftell(a) != std::ftell(b)) {
    same = false;
  } else {
    std::rewind(a);
    std::rewind(b);
    char ba[65536];
    char bb[65536];
    for (;;) {
      const size_t na = std::fread(ba, 1, sizeof ba, a);
      const size_t nb = std::fread(bb, 1, sizeof bb, b);
      if (na != nb || !std::equal(ba, ba + na, bb)) {
        same = false;
        break;
      }
      if (na == 0) break;
    }
  }
  // Bytes that could not be read were not compared: no answer may rest on them.
  const bool unread = std::ferror(a) != 0 || std::ferror(b) != 0;
  const std::string unread_name(trim_trailing_blanks(std::ferror(a) != 0 ? first : second));
  std::fclose(a);
  std::fclose(b);
  if (unread) stop("Error reading file: " + unread_name);
  return same;
}

void write_matrix_to_text_file(std::string_view name, std::span<const double> values, int32_t rows,
                               int32_t columns) {
  if (rows < 0 || columns < 0 ||
      static_cast<int64_t>(rows) * columns > static_cast<int64_t>(values.size())) {
    stop("ERROR : the matrix holds fewer values than its rows and columns");
  }
  WholeFile f;
  if (!f.open(trim_trailing_blanks(name))) cannot_open(name);
  std::string line;
  for (int32_t i = 0; i < rows; ++i) {
    line.clear();
    for (int32_t j = 0; j < columns; ++j) {
      // Records hold at most 10000 values; a longer row goes on over further lines.
      if (j > 0 && j % 10000 == 0) line.push_back('\n');
      line += format_exponent(values[static_cast<size_t>(j) * rows + i], 15, 6);
      line.push_back('\t');
    }
    line.push_back('\n');
    f.write(line);
  }
  f.commit();
}

void write_vector_to_text_file(std::string_view name, std::span<const double> values) {
  WholeFile f;
  if (!f.open(trim_trailing_blanks(name))) cannot_open(name);
  for (const double v : values) f.write(format_exponent(v, 15, 6) + "\n");
  f.commit();
}

int32_t make_folder_tree(std::string& path, bool create, bool remove_existing, bool part_by_part) {
  strip_quotes_and_tabs(path);
  if (part_by_part) {
    std::vector<std::string> parts;
    if (split_path(path, parts) > 1) {
      std::string current = parts[0];
      // An absolute path begins with a separator: its first folder is the root, not a name
      // relative to the current folder.
      if (current.empty()) {
        const std::string cleaned = clean_text(path);
        if (!cleaned.empty()) current = cleaned.substr(0, 1);
      }
      int32_t status = make_folder_tree(current, create, false, false);
      for (size_t k = 1; k < parts.size(); ++k) {
        current = join_path(current, parts[k]);
        std::string step = current;
        status = make_folder_tree(step, create, false, false);
      }
      return status;
    }
  }
  const fs::path p = system_path_of(path);
  std::error_code ec;
  int32_t status;
  if (!p.empty() && fs::is_directory(p, ec)) {
    status = 0;
    if (remove_existing) status = fs::remove(p, ec) && !ec ? 3 : -3;
    if (create && !fs::is_directory(p, ec)) status = fs::create_directory(p, ec) && !ec ? 2 : -1;
  } else {
    status = 1;
    if (create) status = !p.empty() && fs::create_directory(p, ec) && !ec ? 2 : -1;
  }
  return status;
}

int32_t copy_folder_tree(std::string_view source, std::string_view target) {
  return copy_tree(system_path_of(source), system_path_of(target));
}

int32_t count_folder_entries(std::string_view folder, int32_t& folders, int32_t& files) {
  folders = 0;
  files = 0;
  const fs::path p = system_path_of(folder);
  if (const int32_t s = find_folder(p); s != 0) return s;
  std::vector<Entry> entries;
  if (const int32_t s = search_entries(p, entries); s != 0) return s;
  for (const Entry& e : entries) {
    if (e.folder) {
      ++folders;
    } else {
      ++files;
    }
  }
  return 0;
}

int32_t list_sub_folders(std::string_view folder, std::vector<std::string>& names) {
  return list_entries(folder, names, true);
}

int32_t list_folder_files(std::string_view folder, std::vector<std::string>& names) {
  return list_entries(folder, names, false);
}

int32_t delete_two_files_in_folder_tree(std::string_view folder, std::string_view first,
                                        std::string_view second) {
  return delete_two_files(system_path_of(folder), system_path_of(first), system_path_of(second));
}

int8_t make_path_absolute(std::string& path, std::optional<std::string_view> prefix,
                          bool use_current_folder) {
  std::string base;
  int8_t status = 0;
  const auto current_folder = [&] {
    std::error_code ec;
    const fs::path c = fs::current_path(ec);
    if (ec) {
      status = static_cast<int8_t>(std::clamp(ec.value(), 1, 127));
    } else {
      base = c.string();
    }
  };
  if (prefix && !trim_blanks(*prefix).empty()) {
    base = std::string(*prefix);
  } else if (use_current_folder) {
    current_folder();
  } else if (!prefix) {
    write_list() << "ERROR : the path is relative but no prefix is given";
    status = -1;
  }
  if (!begins_with_dot(path)) {
    write_list() << "This path is not initially a relative path!";
    return 1;
  }
  path = join_path(clean_text(base), trim_blanks(path));
  return status;
}

int8_t resolve_existing_path(std::string& path, std::optional<std::string_view> prefix,
                             bool use_current_folder) {
  const int8_t r = make_path_absolute(path, prefix, use_current_folder);
  if (r < 0) return -2;
  const bool accepted =
      file_exists(path) || folder_exists(path) || folder_exists(get_folder_of_path(path));
  if (!accepted) {
    write_list() << "ERROR : this file or directory does not exist";
    write_list() << std::string(trim_trailing_blanks(path));
    return -1;
  }
  const LibraryVariant v = library_variant();
  if (v == LibraryVariant::nolt_dll || v == LibraryVariant::nolt_hydrology) {
    std::error_code ec;
    const fs::path full = fs::absolute(system_path_of(path), ec);
    path = ec ? std::string() : full.lexically_normal().generic_string();
  }
  return r;
}

}  // namespace nolt
