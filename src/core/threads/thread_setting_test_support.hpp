#pragma once
// For tests: OMP_NUM_THREADS and the host's count as they were when the guard was made, put back
// when it goes, whatever the test set in between.

#include <cstdlib>
#include <optional>
#include <string>

#include "core/threads/thread_setting.hpp"

namespace nolt::test {

struct THREAD_SETTING_GUARD {
  THREAD_SETTING_GUARD() : host(host_thread_setting()) {
    if (const char* was = std::getenv("OMP_NUM_THREADS")) variable = was;
  }
  ~THREAD_SETTING_GUARD() {
    host_thread_setting() = host;
    if (variable) {
      setenv("OMP_NUM_THREADS", variable->c_str(), 1);
    } else {
      unsetenv("OMP_NUM_THREADS");
    }
  }
  THREAD_SETTING_GUARD(const THREAD_SETTING_GUARD&) = delete;
  THREAD_SETTING_GUARD& operator=(const THREAD_SETTING_GUARD&) = delete;
  // Sets the host's count (-1: none) and the variable (null: unset).
  static void set(int32_t host_count, const char* variable_text) {
    host_thread_setting() =
        host_count >= 0 ? std::optional<int32_t>(host_count) : std::nullopt;
    if (variable_text) {
      setenv("OMP_NUM_THREADS", variable_text, 1);
    } else {
      unsetenv("OMP_NUM_THREADS");
    }
  }

  std::optional<int32_t> host;
  std::optional<std::string> variable;
};

}  // namespace nolt::test
