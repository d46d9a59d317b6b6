#include "core/console/keys.hpp"

#include <termios.h>
#include <unistd.h>

namespace nolt {

namespace {
ConsoleKeyFeed*& active_feed() {
  static ConsoleKeyFeed* feed = nullptr;
  return feed;
}
}  // namespace

ConsoleKeyFeed::ConsoleKeyFeed(std::string keys)
    : previous_(active_feed()), keys_(std::move(keys)) {
  active_feed() = this;
}

ConsoleKeyFeed::~ConsoleKeyFeed() { active_feed() = previous_; }

std::optional<char> read_pending_key() {
  if (ConsoleKeyFeed* feed = active_feed()) {
    if (feed->keys_.empty()) return std::nullopt;
    const char c = feed->keys_.front();
    feed->keys_.erase(0, 1);
    return c;
  }
  if (!isatty(STDIN_FILENO)) return std::nullopt;
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return std::nullopt;
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // A read that returns at once, with one byte or none.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return std::nullopt;
  char c = 0;
  const ssize_t n = read(STDIN_FILENO, &c, 1);
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  if (n != 1) return std::nullopt;
  return c;
}

}  // namespace nolt
