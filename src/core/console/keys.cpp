#include "core/console/keys.hpp"

#include <termios.h>
#include <unistd.h>

namespace nolt {

namespace {
ConsoleKeyFeed*& active_feed() {
  static ConsoleKeyFeed* feed = nullptr;
  return feed;
}

constexpr char escape_byte = '\x1b';

// A terminal sends an arrow, Home, End, a function key or an Alt chord as an escape byte and
// more bytes: "ESC [" with parameters and one final byte, "ESC O" and one byte, or ESC and the
// chord's key. The whole sequence is one keystroke; its bytes read apart would be taken for
// letters (the right arrow ends in C, End in F) and open a console dialogue.
template <class NextByte>
void skip_escape_sequence(NextByte next) {
  const std::optional<char> lead = next();
  if (!lead) return;
  if (*lead == 'O') {
    next();
    return;
  }
  if (*lead != '[') return;
  for (std::optional<char> b = next(); b; b = next()) {
    const auto u = static_cast<unsigned char>(*b);
    if (u < 0x20 || u > 0x3F) return;  // the final byte (or a stray one) ends the sequence
  }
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
    std::string& keys = feed->keys_;
    size_t at = 0;
    const char c = keys[at++];
    if (c == escape_byte) {
      skip_escape_sequence([&]() -> std::optional<char> {
        if (at >= keys.size()) return std::nullopt;
        return keys[at++];
      });
    }
    keys.erase(0, at);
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
  if (n == 1 && c == escape_byte) {
    // The rest of the key's sequence is sent with it: wait for it at most a tenth of a second.
    raw.c_cc[VTIME] = 1;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
      skip_escape_sequence([]() -> std::optional<char> {
        char next = 0;
        if (read(STDIN_FILENO, &next, 1) != 1) return std::nullopt;
        return next;
      });
    }
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  if (n != 1) return std::nullopt;
  return c;
}

}  // namespace nolt
