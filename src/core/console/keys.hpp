#pragma once
// One keystroke from the console without waiting: what a running time loop polls once per
// iteration. Only a terminal is asked (non-canonical, no echo, restored at once), so a host
// that feeds standard input never has its input eaten. Tests feed keys through ConsoleKeyFeed.

#include <optional>
#include <string>

namespace nolt {

// The pending keystroke, consumed; none when no key waits or standard input is no terminal. A
// key that the terminal sends as an escape sequence (arrows, Home, End, function keys, Alt
// chords) is consumed whole and read as the escape byte.
std::optional<char> read_pending_key();

// While it lives, read_pending_key serves these keys, one per call (an escape sequence as one),
// then answers none (tests).
class ConsoleKeyFeed {
 public:
  explicit ConsoleKeyFeed(std::string keys);
  ConsoleKeyFeed(const ConsoleKeyFeed&) = delete;
  ConsoleKeyFeed& operator=(const ConsoleKeyFeed&) = delete;
  ~ConsoleKeyFeed();
  // Keys not served yet.
  const std::string& remaining() const { return keys_; }

 private:
  friend std::optional<char> read_pending_key();
  ConsoleKeyFeed* previous_;
  std::string keys_;
};

}  // namespace nolt
