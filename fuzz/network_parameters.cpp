// Parameter files of a 1D network: the grouped form with the network's vocabulary, or the
// positional form of one value a line.

#include "fuzz/support/fuzz_support.hpp"
#include "fv1d/network/network_test_support.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  write_scratch_file("case.param", bytes);
  test::TestNetwork network;
  network.set_simulation_paths(scratch_folder(), "case");
  network.read_simulation_parameters_1d();
}

std::vector<std::string> fuzz_seeds() {
  return {
      " Time :\nMaximum iteration\t10\t\nMaximum time\t3600\t\n Temporal scheme :\n"
      "RK model\t3\t\nRK Coeff (2)\t0.3\t\nRK Coeff (3)\t0.2\t\n",
      " Results :\nWrite type\t2\t\n Verbosity :\nCode Verbosity\t0\t\n Initialisation :\n"
      "Steady_state\t1\t\n",
      "100\n3600.\n10\n2\n0.5\n2\n1\n0.3\n25\n",
      "5\n60\n1\n1\n0\n1\n3\n0.4\n0.2\n0.5\n20\n",
      " Temporal scheme :\nRK model\t2\t\nNumber of threads\t0\t\n",
  };
}

}  // namespace nolt::fuzz
