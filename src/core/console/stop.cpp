#include "core/console/stop.hpp"

#include <atomic>
#include <cstdio>
#include <iostream>

#include "core/console/console.hpp"

namespace nolt {

namespace {
std::atomic<bool>& pause_flag() {
  static std::atomic<bool> flag{true};
  return flag;
}
}  // namespace

void set_pause_enabled(bool enabled) { pause_flag().store(enabled); }

bool pause_enabled() { return pause_flag().load(); }

void wait_for_enter() {
  if (!pause_enabled()) return;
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
