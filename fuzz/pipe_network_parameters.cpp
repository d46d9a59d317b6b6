// The parameter file of a pipe network, "General_Network.param", read from a network folder
// into the network's run settings as a network initialised from its directory reads it.

#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "network/parameters/network_parameters.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  write_scratch_file("General_Network.param", bytes);
  NETWORK_BERNOULLI network;
  initialise_network_from_directory(network, scratch_folder());
}

std::vector<std::string> fuzz_seeds() {
  return {
      "Time :\n"
      "Maximum time\t86400\tEnd of the run (double, s)\n"
      "Time step\t3600\t\n"
      "Maximum time step allowed\t3600\t\n"
      "Time between each saved configuration\t3600\t\n"
      "Type of time network evaluation\t1\t\n"
      "Number of time used steps\t24\t\n"
      "Saved time steps\t0\t\n"
      "Simulation Parameters :\n"
      "Number Iterations\t200\t\n"
      "Print convergence Information\t1\t\n",
      "Time :\nStart Time\t30\t\nSimulation Parameters :\nNumber Iterations\t5\t\n",
      "no group at all\n",
  };
}

}  // namespace nolt::fuzz
