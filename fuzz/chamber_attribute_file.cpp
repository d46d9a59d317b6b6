// An "AsgRsrv.I" attribute file of a node folder: a count line, then "chamber name,number"
// records, read into the junctions and the reservoirs of a small network.

#include "fuzz/support/fuzz_support.hpp"
#include "network/model/network.hpp"
#include "network/preparation/chamber_attribute_files.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  const std::string name = write_scratch_file("AsgRsrv.I", bytes);
  const std::string folder = name.substr(0, name.size() - std::string("AsgRsrv.I").size());
  NETWORK_BERNOULLI network;
  network.reset_network_lists();
  network.used_step_count = 2;
  network.allocate_network_elements(2, 0, 1, 0, 0, 0, 2);
  network.chamber(1).name = "R1";
  network.chamber(2).name = "R 2";
  network.chamber(3).name = "J1";
  network.chamber(4).name = "J1";
  read_reservoirs(network, 2, 1, folder);
  read_reservoirs(network, 1, 1, folder);
}

std::vector<std::string> fuzz_seeds() {
  return {"2\nJ1,1\nR1,3\n",
          "3\r\nR 2,2\r\nJ1\r\nJ1,,2\r\n",
          "1\nJ1,2.7\nJ1,1\n",
          "-4\nJ1,1\n",
          "x\n",
          ""};
}

}  // namespace nolt::fuzz
