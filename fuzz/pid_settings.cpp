// The settings file of a PID controller, read and then driven for a few calls (the windowed
// integral included), so that whatever the file holds the law runs on it.

#include <memory>

#include "fuzz/support/fuzz_support.hpp"
#include "numerics/control/pid_controller.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  PID_CONTROLLER controller;
  controller.file_name = write_scratch_file("gate.pid", bytes);
  controller.read_pid_controller();
  controller.last_time = std::make_shared<double>(0.0);
  PID_CONTROLLER copy = controller;
  for (int n = 0; n < 8; ++n) copy.compute_pid_output(0.5 * n, 0.25 * n);
}

std::vector<std::string> fuzz_seeds() {
  return {
      "2  regulated level\n101.5\n0.5\n0.01\n0\nF\n",
      "1\n\n5.0 set point\n1\n0.1\n2.5\n.true.\n3600\n",
      "0\n1\n1\n1\n1\nT\n-1\n",
  };
}

}  // namespace nolt::fuzz
