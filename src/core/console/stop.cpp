#include "core/console/stop.hpp"

#include <atomic>
#include <cstdio>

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
  std::fflush(stdout);
  int c;
  while ((c = std::getchar()) != EOF && c != '\n') {
  }
}

void stop(std::string_view message, StopLog* log, bool pause) {
  if (!message.empty()) write_list() << message;
  if (log) log->write_stop_block(message);
  if (pause) wait_for_enter();
  throw ProcessStop(std::string(message));
}

}  // namespace nolt
