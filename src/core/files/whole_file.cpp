#include "core/files/whole_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/console/stop.hpp"
#include "core/files/open_file.hpp"

namespace nolt {

namespace {

namespace fs = std::filesystem;

std::string& write_device() {
  static std::string device;
  return device;
}

// Temporary names stay within the 255 bytes a folder entry may hold.
constexpr size_t kMaxStemBytes = 200;

// "<folder>/.<name>.tmp<pid>_<count>": in the target's folder, so that the rename never
// crosses file systems.
std::string temporary_name(const fs::path& target, unsigned count) {
  std::string name = target.filename().string();
  if (name.size() > kMaxStemBytes) name.resize(kMaxStemBytes);
  name = "." + name + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(count);
  return (target.parent_path() / name).string();
}

// Creates the temporary exclusively; -1 when it cannot be made.
int create_temporary(const fs::path& target, std::string& name) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = temporary_name(target, ++counter);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

void redirect_whole_file_writes(std::string_view device) { write_device() = std::string(device); }

WholeFile::~WholeFile() { discard(); }

bool WholeFile::open(std::string_view target) {
  discard();
  if (target.empty()) return false;
  fs::path path = file_system_path(target);
  // One look at the target: a link is written through to the file it names, and a file that
  // is there keeps its permissions.
  struct stat st {};
  bool present = ::lstat(path.c_str(), &st) == 0;
  if (present && S_ISLNK(st.st_mode)) {
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(path, ec);
    if (!ec) path = real;
    present = ::stat(path.c_str(), &st) == 0;
  }
  // A target name that is a folder (".", "dir/") has no file name to write.
  if (path.filename().empty() || path.filename() == "." || path.filename() == "..") return false;

  std::string temporary;
  int fd = create_temporary(path, temporary);
  if (fd < 0) return false;

  if (present && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);

  if (!write_device().empty()) {
    const int device = ::open(write_device().c_str(), O_WRONLY | O_CLOEXEC);
    if (device >= 0) {
      ::dup3(device, fd, O_CLOEXEC);
      ::close(device);
    }
  }

  std::FILE* file = ::fdopen(fd, "w");
  if (file == nullptr) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return false;
  }
  file_ = file;
  target_ = std::string(target);
  final_ = path.string();
  temporary_ = std::move(temporary);
  return true;
}

void WholeFile::write(std::string_view bytes) { write(bytes.data(), bytes.size()); }

void WholeFile::write(const void* data, size_t bytes) {
  if (file_ == nullptr || bytes == 0) return;
  errno = 0;
  if (std::fwrite(data, 1, bytes, file_) != bytes) fail();
}

bool WholeFile::finish() {
  if (file_ == nullptr) return true;
  // A buffered write that failed earlier left its reason in errno, which later successful
  // calls keep.
  const bool written = std::ferror(file_) == 0 && std::fflush(file_) == 0;
  const int write_reason = errno;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (written && closed && std::rename(temporary_.c_str(), final_.c_str()) == 0) {
    temporary_.clear();
    return true;
  }
  // A write whose error showed only in the stream's state gave its reason then.
  int reason = errno;
  if (!written && write_reason != 0) reason = write_reason;
  ::unlink(temporary_.c_str());
  temporary_.clear();
  errno = reason;
  return false;
}

void WholeFile::commit() {
  if (!finish()) fail();
}

void WholeFile::discard() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

void WholeFile::fail() {
  // The system's reason (no space left, a read-only file system, ...) before the clean-up
  // can change it.
  const int reason = errno;
  discard();
  std::string message = "Error writing file: " + target_;
  if (reason != 0) message += std::string(" (") + std::strerror(reason) + ")";
  stop(message);
}

WholeFileStream::WholeFileStream() : std::ostream(nullptr) { rdbuf(&buffer_); }

bool WholeFileStream::open(std::string_view target) {
  clear();
  return file_.open(target);
}

void WholeFileStream::close() { file_.commit(); }

// A failed fwrite marks the C stream, which the commit finds.
WholeFileStream::Buffer::int_type WholeFileStream::Buffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  std::FILE* f = file_.stream();
  if (f == nullptr || std::fputc(c, f) == EOF) return traits_type::eof();
  return c;
}

std::streamsize WholeFileStream::Buffer::xsputn(const char* s, std::streamsize n) {
  std::FILE* f = file_.stream();
  if (f == nullptr || n <= 0) return 0;
  return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<size_t>(n), f));
}

bool read_whole_file(std::string_view path, std::string& contents) {
  contents.clear();
  const std::string name(path);
  int fd = -1;
  do {
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int reason = errno;
      ::close(fd);
      contents.clear();
      errno = reason;
      return false;
    }
    if (n == 0) break;
    contents.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

std::error_code copy_whole_file(std::string_view from, std::string_view to) {
  const auto error = [](int reason) {
    return std::error_code(reason != 0 ? reason : EIO, std::generic_category());
  };
  int in = -1;
  do {
    in = ::open(std::string(from).c_str(), O_RDONLY | O_CLOEXEC);
  } while (in < 0 && errno == EINTR);
  if (in < 0) return error(errno);
  struct stat st {};
  // The copy goes into a temporary beside the target, so that a copy cut short (a full disk)
  // leaves the previous target whole; it takes the permissions of the file copied.
  WholeFile out;
  if (::fstat(in, &st) != 0 || !out.open(to)) {
    const int reason = errno;
    ::close(in);
    return error(reason);
  }
  const int fd = ::fileno(out.stream());
  ::fchmod(fd, st.st_mode & 07777);
  char buffer[65536];
  // Reads and writes that a signal interrupts (EINTR) are taken up again, never reported.
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) break;
    bool failed = n < 0;
    for (ssize_t done = 0; !failed && done < n;) {
      const ssize_t w = ::write(fd, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      failed = w <= 0;
      if (!failed) done += w;
    }
    if (failed) {
      const int reason = errno;
      ::close(in);
      return error(reason);
    }
  }
  ::close(in);
  if (!out.finish()) return error(errno);
  return {};
}

bool write_whole_file(std::string_view target, std::string_view contents) {
  WholeFile file;
  if (!file.open(target)) return false;
  file.write(contents);
  file.commit();
  return true;
}

}  // namespace nolt
