// The PID controllers of a network: one input cut into the ".PIDs" file, one controller's
// settings file and a ".cl" whose kind-8 conditions take copies of the controllers, read by a
// small network of two zones and three reaches. A "@" in the ".PIDs" part stands for the
// private folder, so that its names can reach the settings file.

#include <string>

#include "fuzz/support/fuzz_support.hpp"
#include "fv1d/network/network_test_support.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  const std::vector<std::string_view> parts = split_parts(bytes, 3);
  std::string pids;
  for (const char c : parts[0]) {
    if (c == '@') {
      pids += scratch_folder();
    } else {
      pids += c;
    }
  }
  const std::string pids_path = write_scratch_file("case.PIDs", pids);
  if (!parts[1].empty()) write_scratch_file("gate.pid", parts[1]);
  if (!parts[2].empty()) write_scratch_file("case.cl", parts[2]);
  test::TestNetwork network;
  test::small_network(network, scratch_folder(), "case");
  network.read_pid_controllers_file_1d(pids_path);
  network.read_boundary_conditions_1d();
  for (int32_t b = 1; b <= network.borders.size(); ++b)
    if (network.borders(b) && network.borders(b)->control_code == 8)
      network.borders(b)->controller.compute_pid_output(1.0, 2.0);
}

std::vector<std::string> fuzz_seeds() {
  return {
      join_parts({"2\n3 '@gate.pid'\n-4 '@gate.pid'\n", "2 level\n101.5\n0.5\n0.01\n0\nT\n60\n",
                  "3\n1 1 1 8 3\n1 2 -1 8 -4.5\n2 1 -1 8 9\n"}),
      join_parts({"1\n1,\"@gate.pid\"\n", "1\n3.0\n1.5\n0\n2\nF\n", "1\n1 1 -1 8 1\n"}),
      join_parts({"0\n", "", "1\n1 1 1 8 0\n"}),
  };
}

}  // namespace nolt::fuzz
