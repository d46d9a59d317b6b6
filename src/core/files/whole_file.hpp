#pragma once
// Whole files written so that they are never left half-written.
//
// The content goes into a temporary file in the target's own folder (a name beginning with
// '.', so that folder searches skip it), which is renamed over the target only once it is
// complete and closed. A stop, a full disk or a crash before that leaves the previous file
// whole. A write, close or rename failure stops with "Error writing file: " and the target's
// name, after removing the temporary.

#include <cstddef>
#include <cstdio>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <system_error>

namespace nolt {

class WholeFile {
 public:
  WholeFile() = default;
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;
  // A file that was not committed is dropped: its temporary is removed, the target untouched.
  ~WholeFile();

  // Makes the temporary beside `target`; false when it cannot be made (no such folder, a
  // folder that cannot be written, ...), with nothing left on disk. An existing target keeps
  // its permissions; a symbolic link is written through to the file it points at.
  [[nodiscard]] bool open(std::string_view target);
  bool is_open() const { return file_ != nullptr; }

  // The stream of the temporary for formatted writes; errors show at commit.
  std::FILE* stream() const { return file_; }
  // Writes bytes to the temporary; a short write stops.
  void write(std::string_view bytes);
  void write(const void* data, size_t bytes);

  // Flushes and closes the temporary, then renames it over the target; a failure stops.
  void commit();
  // The same for callers that report failures themselves: false (errno giving the reason,
  // the temporary removed, the target untouched) where commit() stops.
  [[nodiscard]] bool finish();
  // Drops the temporary and leaves the target as it was.
  void discard();

  const std::string& target() const { return target_; }

 private:
  [[noreturn]] void fail();

  std::FILE* file_ = nullptr;
  std::string target_;     // the name as given, for messages
  std::string final_;      // the file system path the temporary is renamed to
  std::string temporary_;  // the file system path of the temporary
};

// A WholeFile as a C++ output stream, for writers that format with <<: close() commits.
class WholeFileStream : public std::ostream {
 public:
  WholeFileStream();
  [[nodiscard]] bool open(std::string_view target);
  bool is_open() const { return file_.is_open(); }
  // Commits the file; a write, close or rename failure stops.
  void close();
  void discard() { file_.discard(); }

 private:
  // Hands every character on to the WholeFile's buffered C stream.
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(const WholeFile& file) : file_(file) {}

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

   private:
    const WholeFile& file_;
  };

  WholeFile file_;
  Buffer buffer_{file_};
};

// Writes `contents` as the whole file `target`. False when the temporary cannot be made (the
// target is untouched); a write or rename failure stops.
[[nodiscard]] bool write_whole_file(std::string_view target, std::string_view contents);

// Reads the whole file `path` into `contents`; false (with errno set) when it cannot be opened
// or read. A read that a signal interrupts (EINTR) is taken up again, never reported.
bool read_whole_file(std::string_view path, std::string& contents);

// Copies the file `from` over `to` (replacing it whole, through a temporary beside it) and
// returns the error, empty on success: a failed copy leaves the previous `to` as it was. Reads
// and writes that a signal interrupts are taken up again, never reported.
std::error_code copy_whole_file(std::string_view from, std::string_view to);

// For tests: every temporary made after this call writes into `device` instead (/dev/full
// shows a full disk); the temporary itself is still made and removed as usual. An empty text
// switches the redirection off.
void redirect_whole_file_writes(std::string_view device);

}  // namespace nolt
