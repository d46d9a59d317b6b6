#include "arrays/files/pixmap.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "arrays/family/nolt_array.hpp"
#include "arrays/files/grid_value_files.hpp"
#include "core/console/stop.hpp"
#include "core/files/open_file.hpp"
#include "core/process/run_command.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Skips white space and comments (from "#" to the end of the line).
void skip_separators(std::string_view b, size_t& p) {
  while (p < b.size()) {
    if (is_space(b[p])) {
      ++p;
    } else if (b[p] == '#') {
      while (p < b.size() && b[p] != '\n' && b[p] != '\r') ++p;
    } else {
      break;
    }
  }
}

// A header number: decimal digits; -1 when there are none or it passes 32 bits.
int64_t header_number(std::string_view b, size_t& p) {
  skip_separators(b, p);
  int64_t v = 0;
  const size_t start = p;
  while (p < b.size() && b[p] >= '0' && b[p] <= '9') {
    v = v * 10 + (b[p] - '0');
    if (v > INT32_MAX) return -1;
    ++p;
  }
  return p == start ? -1 : v;
}

struct ConverterSetting {
  std::mutex lock;
  std::optional<std::string> set;    // the program set by the caller
  std::optional<std::string> found;  // the program the search found
  bool searched = false;
};

ConverterSetting& converter_setting() {
  static ConverterSetting setting;
  return setting;
}

bool names_imagemagick(const std::string& program) {
  std::string out;
  return run_command_capture(program, {"-version"}, out) == 0 &&
         out.find("ImageMagick") != std::string::npos;
}

std::optional<std::string> search_converter() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  const std::string_view p(path);
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string_view::npos) end = p.size();
    std::string folder(p.substr(start, end - start));
    if (folder.empty()) folder = ".";
    for (const char* name : {"magick", "convert"}) {
      const std::string full = folder + "/" + name;
      struct stat st {};
      if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          ::access(full.c_str(), X_OK) == 0 && names_imagemagick(full)) {
        return full;
      }
    }
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace

std::string pixmap_header(int32_t width, int32_t height) {
  return "P6\n" + integer_to_text(width) + "\t" + integer_to_text(height) + "\n255\n";
}

PIXMAP parse_pixmap(std::string_view b, std::string_view name) {
  const std::string file(name);
  if (b.size() < 2 || b[0] != 'P' || b[1] != '6') stop("Not a binary pixmap (P6): " + file);
  size_t p = 2;
  const int64_t width = header_number(b, p);
  const int64_t height = header_number(b, p);
  const int64_t maximum = header_number(b, p);
  if (width < 1 || height < 1) stop("Pixmap without a valid width and height: " + file);
  if (maximum != 255) stop("Pixmap samples are not 8-bit (maximum value 255): " + file);
  // Exactly one white-space byte ends the header.
  if (p >= b.size() || !is_space(b[p])) stop("Pixmap header not ended: " + file);
  ++p;
  const int64_t bytes = storage_bytes({width, height}, 3);
  if (bytes < 0 || bytes > int64_t(b.size() - p)) stop("Pixmap shorter than its size: " + file);
  PIXMAP image;
  image.width = static_cast<int32_t>(width);
  image.height = static_cast<int32_t>(height);
  image.pixels.assign(b.begin() + static_cast<std::ptrdiff_t>(p),
                      b.begin() + static_cast<std::ptrdiff_t>(p + bytes));
  return image;
}

PIXMAP read_pixmap_file(std::string_view name) {
  std::FILE* f = open_file(name, "rb");
  if (f == nullptr) stop("Error opening file: " + std::string(name));
  std::string bytes;
  char buffer[1 << 16];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) stop("Error reading file: " + std::string(name));
  return parse_pixmap(bytes, name);
}

void set_image_converter(std::optional<std::string> program) {
  ConverterSetting& s = converter_setting();
  std::lock_guard<std::mutex> guard(s.lock);
  s.set = std::move(program);
  s.found.reset();
  s.searched = false;
}

std::string image_converter() {
  ConverterSetting& s = converter_setting();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.set) return *s.set;
  if (!s.searched) {
    s.found = search_converter();
    s.searched = true;
  }
  if (!s.found) {
    stop("The image converter of ImageMagick (magick or convert) was not found on PATH");
  }
  return *s.found;
}

void run_image_converter(const std::string& input, const std::vector<std::string>& options,
                         const std::string& output) {
  const std::string program = image_converter();
  std::vector<std::string> arguments{input};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back(output);
  const int status = run_command(program, arguments);
  if (status != 0) {
    stop("The image converter " + program + " failed (status " + integer_to_text(status) + ") on " +
         input);
  }
}

std::string reserve_unique_file(std::string_view stem, std::string_view suffix) {
  static std::atomic<unsigned> counter{0};
  const std::string base = trimmed_name(stem) + "_tmp" + std::to_string(::getpid()) + "_";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = base + std::to_string(++counter) + std::string(suffix);
    const int fd =
        ::open(file_system_path(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    if (errno != EEXIST) break;
  }
  stop("Error writing file: " + trimmed_name(stem) + std::string(suffix));
}

bool move_file_over(std::string_view from, std::string_view to) {
  const std::string source = file_system_path(from).string();
  const std::string target = file_system_path(to).string();
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    ::chmod(source.c_str(), st.st_mode & 07777);
  }
  return std::rename(source.c_str(), target.c_str()) == 0;
}

}  // namespace nolt
