#pragma once
// Exported C entry points of the three libraries.
//
//   NOLT_EXPORT void r2D_init(...) { nolt::run_entry([&] { ... }); }
//
// Everything else stays hidden (-fvisibility=hidden and each library's export list). A fatal
// stop met inside an entry point ends the process with exit status 1, as a host expects of
// these libraries; no C++ exception ever crosses into the host.

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"

#define NOLT_EXPORT extern "C" __attribute__((visibility("default")))

namespace nolt {

// A text that a host hands with its length: at most `length` bytes and 255, never beyond a
// terminating zero; nothing is read for a length of 0 or less (the pointer may then be null).
inline std::string host_text(const char* text, int32_t length) {
  const size_t most = static_cast<size_t>(std::clamp<int32_t>(length, 0, 255));
  if (text == nullptr) return {};
  size_t n = 0;
  while (n < most && text[n] != '\0') ++n;
  return std::string(text, n);
}

template <class F>
auto run_entry(F&& body) noexcept -> decltype(body()) {
  try {
    return body();
  } catch (const ProcessStop& s) {
    std::fflush(stdout);
    std::exit(s.status());
  } catch (const std::exception& e) {
    write_list() << "ERROR : " << e.what();
    std::fflush(stdout);
    std::exit(1);
  } catch (...) {
    std::fflush(stdout);
    std::exit(1);
  }
}

}  // namespace nolt
