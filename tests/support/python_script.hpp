#pragma once
// Python scripts the tests run as an independent reference (numpy, scipy, shapely).

#include <string>

#include "core/process/run_command.hpp"

namespace nolt::test {

// Runs `script` by `python3 -c`; its exit status, its standard output in `output`. The Debian
// python3 holds numpy, scipy and shapely and another python3 may come first on PATH, so
// /usr/bin/python3 is tried first, the one on PATH when that fails.
inline int run_python_script(const std::string& script, std::string& output) {
  int status = -1;
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    output.clear();
    status = run_command_capture(python, {"-c", script}, output);
    if (status == 0) break;
  }
  return status;
}

}  // namespace nolt::test
