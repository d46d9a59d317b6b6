#pragma once
// The one console writer. Two entries:
//  - list-directed lines: `write_list() << "Missing file : " << name;` A line that begins
//    with a text begins with one blank; texts are joined to their neighbours with nothing
//    between; 32-bit integers are right-aligned in 12 characters, 16-bit in 7, 8-bit in 5;
//    logicals are " T" / " F"; reals are a blank followed by the shortest text that reads
//    back to the same value.
//  - formatted output: `write_line(text)` writes the text exactly and ends the line;
//    `write_text(text)` writes it without ending the line (progress displays).
// Output goes to standard output and is flushed after every call, unless a ConsoleCapture
// is active, in which case it goes into the capture's buffer.

#include <cstdint>
#include <string>
#include <string_view>

namespace nolt {

class ListLine {
 public:
  ListLine() = default;
  ListLine(const ListLine&) = delete;
  ListLine& operator=(const ListLine&) = delete;
  ~ListLine();

  ListLine& operator<<(std::string_view text);
  ListLine& operator<<(const char* text) { return *this << std::string_view(text); }
  ListLine& operator<<(const std::string& text) { return *this << std::string_view(text); }
  ListLine& operator<<(char c) { return *this << std::string_view(&c, 1); }
  ListLine& operator<<(int32_t value);
  ListLine& operator<<(int64_t value);
  ListLine& operator<<(int16_t value);
  ListLine& operator<<(int8_t value);
  ListLine& operator<<(uint32_t value) { return *this << static_cast<int64_t>(value); }
  ListLine& operator<<(double value);
  ListLine& operator<<(float value);
  ListLine& operator<<(bool value);

  // The line as built so far.
  const std::string& text() const { return line_; }

 private:
  std::string line_;
};

// Starts a list-directed line; it is written when the returned object goes out of scope.
inline ListLine write_list() { return {}; }

// Formats one list-directed line without writing it.
std::string list_directed_double(double value);
std::string list_directed_float(float value);

// Writes `text` exactly, followed by a line feed.
void write_line(std::string_view text);
// Writes `text` exactly, without ending the line.
void write_text(std::string_view text);

// True when console output goes to a terminal (standard output is one and no capture is
// active): only there is a line redrawn in place.
bool console_is_terminal();

// Redirects all console output into a buffer while it lives (tests). Captures nest.
class ConsoleCapture {
 public:
  ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;
  ~ConsoleCapture();
  // Everything written since the capture started.
  std::string text() const;
  void clear();

 private:
  std::string* previous_;
  std::string buffer_;
};

}  // namespace nolt
