#pragma once
// Fatal stops and waits for a line on standard input.

#include <exception>
#include <istream>
#include <string>
#include <string_view>

namespace nolt {

// Thrown by stop(); exported C entry points catch it and return an error to their host
// (run_entry), keeping its message; a program's main ends with its status.
class ProcessStop : public std::exception {
 public:
  explicit ProcessStop(std::string message, int status = 1)
      : message_(std::move(message)), status_(status) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const { return message_; }
  int status() const { return status_; }

 private:
  std::string message_;
  int status_;
};

// A log that can receive the stop block of a fatal condition (the model's log file).
class StopLog {
 public:
  virtual ~StopLog() = default;
  virtual void write_stop_block(std::string_view message) = 0;
};

// Prints the message as a list-directed line (nothing when empty), writes the stop block into
// `log` when one is given, waits for one line when `pause` is true, then throws ProcessStop.
[[noreturn]] void stop(std::string_view message, StopLog* log = nullptr, bool pause = false);

// The one wait for a line on standard input. Returns at once while pauses are switched off
// (the test main does this), when the process's standard input is no terminal, and at the end
// of input.
void wait_for_enter();

// The one read of a line of console input, from standard input or from a stream that a caller
// gives in its place (a script of answers): the next line without its line feed, and without a
// carriage return before it. False at the end of input when nothing was read.
bool read_console_line(std::istream& input, std::string& line);

void set_pause_enabled(bool enabled);
bool pause_enabled();

}  // namespace nolt
