// The chamber values file of the client network's studies: a count line, then "name,volume"
// lines, read into the starting volumes of the storage chambers of a small network.

#include <string>

#include "fuzz/support/fuzz_support.hpp"
#include "network/model/network.hpp"
#include "network_studies/synthetic_tests/pattern_builders.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  write_scratch_file("volumes.txt", bytes);
  NETWORK_BERNOULLI network;
  network.reset_network_lists();
  network.used_step_count = 3;
  network.allocate_network_elements(2, 0, 0, 0, 0, 0, 1);
  const char* names[] = {"Orlhain", "Brindel", "J1"};
  for (int32_t k = 1; k <= 3; ++k) {
    CHAMBER& c = network.chamber(k);
    c.chamber_number = k;
    c.initialise_chamber(4, VERTEX{0.0, 0.0, 100.0}, false, 0.0, std::nullopt, std::nullopt,
                         std::nullopt, names[k - 1]);
    if (k <= 2) {
      c.build_chamber_volume_relation(10.0, 20.0);
      c.load_chamber_initial_state(1.0);
    }
  }
  read_chamber_values_file(network, scratch_folder() + "volumes.txt");
}

std::vector<std::string> fuzz_seeds() {
  return {"2\nOrlhain,50\nBrindel,12.5,ignored\n", "3\nBrindel,1e3\nno comma\nJ1,4\n",
          "1\nOrlhain,\nOrlhain,7\n", "x\n,,\n"};
}

}  // namespace nolt::fuzz
