// libFuzzer entry points and the private folder of the fuzz programs.

#include "fuzz_support.hpp"

#include <stdlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"

namespace nolt::fuzz {

namespace {

std::string& folder_path() {
  static std::string path;
  return path;
}

void remove_scratch_folder() {
  if (folder_path().empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(folder_path(), ec);
}

// Writes the file whole; a write that a signal interrupts (the fuzzer's timers) goes on.
void write_bytes(const std::string& path, std::string_view bytes) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  bool written = fd >= 0;
  while (written && !bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      written = false;
      break;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) written = false;
  if (!written) {
    std::fprintf(stderr, "fuzz: cannot write %s\n", path.c_str());
    std::abort();
  }
}

// NOLT_FUZZ_SEEDS=folder: the seeds are written as seed-1, seed-2, ... and the program ends.
void write_seeds_when_asked() {
  const char* folder = std::getenv("NOLT_FUZZ_SEEDS");
  if (folder == nullptr || *folder == '\0') return;
  std::filesystem::create_directories(folder);
  int k = 0;
  for (const std::string& seed : fuzz_seeds()) {
    write_bytes((std::filesystem::path(folder) / ("seed-" + std::to_string(++k))).string(), seed);
  }
  std::exit(0);
}

// Descriptors open in this process: a reader that stops must still close what it opened.
int open_descriptors() {
  std::error_code ec;
  int n = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    ++n;
  }
  return n;
}

}  // namespace

std::vector<std::string_view> split_parts(std::string_view bytes, size_t count) {
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < count) {
    const size_t at = bytes.find(part_separator);
    if (at == std::string_view::npos) break;
    parts.push_back(bytes.substr(0, at));
    bytes.remove_prefix(at + part_separator.size());
  }
  parts.push_back(bytes);
  parts.resize(count);
  return parts;
}

std::string join_parts(const std::vector<std::string>& parts) {
  std::string joined;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) joined += part_separator;
    joined += parts[k];
  }
  return joined;
}

const std::string& scratch_folder() {
  std::string& path = folder_path();
  if (path.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "nolt-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("fuzz: mkdtemp");
      std::abort();
    }
    path = pattern + "/";
    std::atexit(remove_scratch_folder);
  }
  return path;
}

std::string kept_in_folder(std::string_view text) {
  std::string kept(text);
  for (char& c : kept)
    if (c == '/' || c == '\\' || c == '~') c = '_';
  for (size_t at = kept.find(".."); at != std::string::npos; at = kept.find("..", at))
    kept[at + 1] = '_';
  return kept;
}

void work_in_scratch_folder() {
  static const bool in_folder = [] {
    std::filesystem::current_path(scratch_folder());
    return true;
  }();
  (void)in_folder;
}

std::string write_scratch_file(std::string_view name, std::string_view bytes) {
  const std::string path = scratch_folder() + std::string(name);
  write_bytes(path, bytes);
  return path;
}

void clear_scratch_folder() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(scratch_folder(), ec)) {
    std::filesystem::remove_all(entry.path(), ec);
  }
}

const std::string& template_file(const std::string& path) {
  static std::map<std::string, std::string> read;
  const auto found = read.find(path);
  if (found != read.end()) return found->second;
  std::string bytes;
  if (!read_whole_file(path, bytes)) {
    std::fprintf(stderr, "fuzz: cannot read the template %s\n", path.c_str());
    std::abort();
  }
  return read.emplace(path, std::move(bytes)).first->second;
}

}  // namespace nolt::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  nolt::set_pause_enabled(false);
  nolt::fuzz::write_seeds_when_asked();
  nolt::fuzz::scratch_folder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nolt::fuzz::clear_scratch_folder();
  const int descriptors = nolt::fuzz::open_descriptors();
  {
    // The readers print their messages and warnings: kept out of the fuzzer's output.
    nolt::ConsoleCapture quiet;
    try {
      nolt::fuzz::fuzz_one(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const nolt::ProcessStop&) {
      // A stop with its message is the sound answer to a bad file.
    }
  }
  // Leaks of memory are the leak detector's; files left open are counted here.
  if (nolt::fuzz::open_descriptors() > descriptors) {
    std::fprintf(stderr, "fuzz: the reader left a file open\n");
    std::abort();
  }
  return 0;
}
