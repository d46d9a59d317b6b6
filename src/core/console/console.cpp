#include "core/console/console.hpp"

#include <charconv>
#include <cstdio>
#include <mutex>

#include <unistd.h>

#include "core/console/format.hpp"

namespace nolt {

namespace {

struct ConsoleState {
  std::mutex mutex;
  std::string* capture = nullptr;
};

ConsoleState& state() {
  static ConsoleState s;
  return s;
}

void emit(std::string_view text, bool newline) {
  ConsoleState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.capture) {
    s.capture->append(text);
    if (newline) s.capture->push_back('\n');
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (newline) std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

ListLine::~ListLine() { emit(line_, true); }

ListLine& ListLine::operator<<(std::string_view text) {
  if (line_.empty()) line_.push_back(' ');
  line_.append(text);
  return *this;
}

ListLine& ListLine::operator<<(int32_t value) {
  line_ += format_integer(value, 12);
  return *this;
}

ListLine& ListLine::operator<<(int64_t value) {
  line_ += format_integer(value, 22);
  return *this;
}

ListLine& ListLine::operator<<(int16_t value) {
  line_ += format_integer(value, 7);
  return *this;
}

ListLine& ListLine::operator<<(int8_t value) {
  line_ += format_integer(value, 5);
  return *this;
}

ListLine& ListLine::operator<<(double value) {
  line_ += list_directed_double(value);
  return *this;
}

ListLine& ListLine::operator<<(float value) {
  line_ += list_directed_float(value);
  return *this;
}

ListLine& ListLine::operator<<(bool value) {
  line_ += value ? " T" : " F";
  return *this;
}

std::string list_directed_double(double value) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return " " + std::string(buf, r.ptr);
}

std::string list_directed_float(float value) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return " " + std::string(buf, r.ptr);
}

void write_line(std::string_view text) { emit(text, true); }

bool console_is_terminal() {
  ConsoleState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.capture == nullptr && isatty(STDOUT_FILENO) != 0;
}

void write_text(std::string_view text) { emit(text, false); }

ConsoleCapture::ConsoleCapture() {
  ConsoleState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  previous_ = s.capture;
  s.capture = &buffer_;
}

ConsoleCapture::~ConsoleCapture() {
  ConsoleState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.capture = previous_;
}

std::string ConsoleCapture::text() const {
  ConsoleState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return buffer_;
}

void ConsoleCapture::clear() {
  ConsoleState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  buffer_.clear();
}

}  // namespace nolt
