#include "core/files/open_file.hpp"

#include <fcntl.h>

#include <sys/types.h>

#include <cstdio>
#include <cstdlib>

#include "core/text/text.hpp"

namespace nolt {

std::filesystem::path file_system_path(std::string_view path) {
  // A path that begins with a single backslash is relative to the working folder (a folder
  // left blank and joined to a name gives one): turned into a slash it would name the root.
  // Two backslashes begin a network path, which stays absolute.
  if (path.size() >= 1 && path[0] == '\\' && (path.size() == 1 || path[1] != '\\')) {
    path.remove_prefix(1);
  }
  std::string s(path);
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  return std::filesystem::path(std::move(s));
}

std::FILE* open_file(std::string_view path, const char* mode) {
  if (path.empty()) return nullptr;
  // "e": close-on-exec, so that child processes inherit none of our files.
  std::string m(mode);
  if (m.find('e') == std::string::npos) m.push_back('e');
  return std::fopen(file_system_path(path).c_str(), m.c_str());
}

bool open_file(std::fstream& stream, std::string_view path, std::ios::openmode mode) {
  if (path.empty()) return false;
  stream.open(file_system_path(path), mode);
  return stream.is_open();
}

bool open_file(std::ifstream& stream, std::string_view path, std::ios::openmode mode) {
  if (path.empty()) return false;
  stream.open(file_system_path(path), mode);
  return stream.is_open();
}

bool open_file(std::ofstream& stream, std::string_view path, std::ios::openmode mode) {
  if (path.empty()) return false;
  stream.open(file_system_path(path), mode);
  return stream.is_open();
}

int open_file_descriptor(std::string_view path, int flags, int permissions) {
  if (path.empty()) return -1;
  return ::open(file_system_path(path).c_str(), flags | O_CLOEXEC, permissions);
}

bool read_line(std::FILE* file, std::string& line) {
  line.clear();
  if (!file) return false;
  // getline keeps bytes as they are (a NUL byte included).
  char* buf = nullptr;
  size_t cap = 0;
  const ssize_t n = ::getline(&buf, &cap, file);
  if (n < 0) {
    std::free(buf);
    return false;
  }
  line.assign(buf, static_cast<size_t>(n));
  std::free(buf);
  // The UTF-8 byte-order mark that some editors and spreadsheets put before the first line is
  // no part of its text: left in, it spoils the line's first number or key. Only the first
  // line of the file carries one (a line of n bytes that ends at byte n).
  if (line.size() >= 3 && line.compare(0, 3, "\xEF\xBB\xBF") == 0 && std::ftell(file) == n) {
    line.erase(0, 3);
  }
  if (!line.empty() && line.back() == '\n') line.pop_back();
  line.resize(drop_carriage_return(line).size());
  return true;
}

bool skip_byte_order_mark(std::istream& stream) {
  // Only a stream that begins with the mark's first byte asks where it stands.
  if (stream.peek() != 0xEF || stream.tellg() != std::streampos(0)) return false;
  char mark[3] = {};
  stream.read(mark, 3);
  if (stream.gcount() == 3 && std::string_view(mark, 3) == "\xEF\xBB\xBF") return true;
  stream.clear();
  stream.seekg(0);
  return false;
}

bool read_line(std::istream& stream, std::string& line) {
  const bool marked = skip_byte_order_mark(stream);
  line.clear();
  // A file of the mark alone holds one empty line, as the C reader gives it.
  if (!std::getline(stream, line)) return marked;
  line.resize(drop_carriage_return(line).size());
  return true;
}

}  // namespace nolt
