#include "core/files/paths.hpp"

#include <ctime>

#include "core/console/format.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// 0-based index of the extension's dot, or npos.
size_t extension_dot(std::string_view name) {
  for (size_t k = name.size(); k > 1; --k) {
    if (name[k - 1] == '.') return k - 1;
  }
  return std::string_view::npos;
}

size_t last_separator(std::string_view path) {
  for (size_t k = path.size(); k > 0; --k) {
    if (is_separator(path[k - 1])) return k - 1;
  }
  return std::string_view::npos;
}

}  // namespace

bool is_absolute_path(std::string_view path) {
  const std::string p = clean_text(path);
  if (p.size() >= 2 && is_separator(p[0]) && p[1] == p[0]) return true;
  if (!p.empty() && p[0] == '/') return true;
  return p.find(":\\") != std::string::npos || p.find(":/") != std::string::npos;
}

std::string get_file_extension(std::string_view name) {
  const std::string_view n = trim_trailing_blanks(name);
  const size_t k = extension_dot(n);
  if (k == std::string_view::npos) return {};
  return std::string(n.substr(k, 10));
}

std::string get_folder_of_path(std::string_view path) {
  const std::string_view p = trim_trailing_blanks(path);
  const size_t k = last_separator(p);
  if (k == std::string_view::npos) return {};
  return std::string(p.substr(0, k + 1));
}

std::string get_file_name_of_path(std::string_view path) {
  const std::string_view p = trim_trailing_blanks(path);
  const size_t k = last_separator(p);
  if (k == std::string_view::npos) return std::string(p);
  return std::string(p.substr(k + 1));
}

std::string get_base_name_of_path(std::string_view path) {
  return clean_text(get_file_name_of_path(path));
}

std::string remove_file_extension(std::string_view path) {
  const std::string_view p = trim_trailing_blanks(path);
  if (p.empty()) return {};
  const size_t k = extension_dot(p);
  if (k == std::string_view::npos) return clean_text(p);
  return clean_text(p.substr(0, k));
}

int32_t split_path(std::string_view path, std::vector<std::string>& parts) {
  std::string p = clean_text(path);
  if (!p.empty() && is_separator(p.back())) p.pop_back();
  parts.clear();
  size_t start = 0;
  for (size_t k = 0; k < p.size(); ++k) {
    if (is_separator(p[k])) {
      parts.emplace_back(p.substr(start, k - start));
      start = k + 1;
    }
  }
  parts.push_back(clean_text(std::string_view(p).substr(start)));
  return static_cast<int32_t>(parts.size());
}

bool begins_with_dot(std::string_view text) {
  const std::string t = clean_text(text);
  return !t.empty() && t[0] == '.';
}

std::string append_current_time_to_text(std::string_view text) {
  static const char* const weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  std::string s(trim_blanks(text));
  s += weekdays[t.tm_wday];
  s += ' ';
  s += months[t.tm_mon];
  s += ' ';
  s += format_integer(t.tm_mday, 2);
  s += ' ';
  s += format_integer(t.tm_hour, 2, 2) + "-" + format_integer(t.tm_min, 2, 2) + "-" +
       format_integer(t.tm_sec, 2, 2);
  s += ' ';
  s += format_integer(t.tm_year + 1900, 4);
  return s;
}

}  // namespace nolt
