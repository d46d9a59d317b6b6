#pragma once
// Exported C entry points of the three libraries.
//
//   NOLT_EXPORT int32_t r2D_nbblocks() { return nolt::run_entry([&] { ... }, int32_t(-1)); }
//   NOLT_EXPORT void write_default_parameters() { nolt::run_entry([&] { ... }); }
//
// Everything else stays hidden (-fvisibility=hidden and each library's export list). A fatal
// stop met inside an entry point never ends the host that loaded the library: the stop has
// printed its message, the entry keeps it (entry_error_message) and returns its failure value
// to the host, which goes on. No C++ exception ever crosses into the host.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <type_traits>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"

#define NOLT_EXPORT extern "C" __attribute__((visibility("default")))

namespace nolt {

// A text that a host hands with its length: at most `length` bytes and `width`, never beyond a
// terminating zero (a C host may count it; these texts become file names, and a name that held a
// zero byte would end there when its file is opened, losing whatever was joined after it);
// nothing is read for a length of 0 or less (the pointer may then be null).
// A caller that cleans the text before cutting it passes the length as the width, so that a
// leading blank or quote does not take the place of a character that the cut would keep.
inline std::string host_text(const char* text, int32_t length, int32_t width = 255) {
  const size_t most = static_cast<size_t>(std::clamp<int32_t>(length, 0, std::max(width, 0)));
  if (text == nullptr) return {};
  size_t n = 0;
  while (n < most && text[n] != '\0') ++n;
  return std::string(text, n);
}

// The message of the stop that ended this library's last entry call, empty when that call ran
// to its end. Each library holds its own (the entry points are compiled into each one).
inline std::string& entry_error_message() {
  static std::string message;
  return message;
}

// Runs an entry's body: true when it ran to its end; false after a stop (its message already
// printed) or another error (printed here as an "ERROR : " line), whose message is kept.
template <class F>
bool run_entry_body(F&& body) noexcept {
  try {
    entry_error_message().clear();
    body();
    return true;
  } catch (const ProcessStop& s) {
    entry_error_message() = s.message().empty() ? std::string("The run stopped") : s.message();
  } catch (const std::exception& e) {
    write_list() << "ERROR : " << e.what();
    entry_error_message() = std::string("ERROR : ") + e.what();
  } catch (...) {
    entry_error_message() = "ERROR : an unknown failure";
  }
  std::fflush(stdout);
  return false;
}

// The entry of a body that returns nothing: true when it ran to its end, false after a stop.
template <class F>
requires std::is_void_v<std::invoke_result_t<F&>>
bool run_entry(F&& body) noexcept { return run_entry_body(body); }

// The entry of a body that returns a value: that value, or `failed` after a stop.
template <class F, class R = std::invoke_result_t<F&>>
requires(!std::is_void_v<R>) R run_entry(F&& body, std::type_identity_t<R> failed)
noexcept {
  R result = failed;
  if (!run_entry_body([&] { result = body(); })) return failed;
  return result;
}

// The status of an entry whose body returns nothing: 0, or -1 after a stop.
template <class F>
int32_t entry_status(F&& body) noexcept {
  return run_entry(body) ? 0 : -1;
}

}  // namespace nolt
