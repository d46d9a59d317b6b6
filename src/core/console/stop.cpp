#include "core/console/stop.hpp"

#include <atomic>
#include <cstdio>
#include <iostream>

#include <unistd.h>

#include "core/console/console.hpp"

namespace nolt {

namespace {
// The buffer of the process's own standard input, before any caller gives std::cin another.
std::streambuf* const standard_input_buffer = std::cin.rdbuf();

std::atomic<bool>& pause_flag() {
  static std::atomic<bool> flag{true};
  return flag;
}
}  // namespace

void set_pause_enabled(bool enabled) { pause_flag().store(enabled); }

bool pause_enabled() { return pause_flag().load(); }

void wait_for_enter() {
  if (!pause_enabled()) return;
  // Nobody can answer a standard input that is no terminal (a pipe, a file, a service): the
  // prompt written before stays as the message, and the library goes on to its stop.
  if (std::cin.rdbuf() == standard_input_buffer && !isatty(STDIN_FILENO)) return;
  std::string line;
  read_console_line(std::cin, line);
}

bool read_console_line(std::istream& input, std::string& line) {
  // Every question is written before its answer is awaited.
  std::fflush(stdout);
  line.clear();
  if (!std::getline(input, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

void stop(std::string_view message, StopLog* log, bool pause) {
  if (!message.empty()) write_list() << message;
  if (log) log->write_stop_block(message);
  if (pause) wait_for_enter();
  throw ProcessStop(std::string(message));
}

}  // namespace nolt
