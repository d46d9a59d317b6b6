// Node correspondence files: "chamber name,corresponding name" lines, read back against a
// network of six chambers into the ascending chamber list and the names.

#include <string>

#include "fuzz/support/fuzz_support.hpp"
#include "network_studies/correspondence/node_correspondence.hpp"

namespace nolt::fuzz {

namespace {

NETWORK_BERNOULLI& six_chambers() {
  static NETWORK_BERNOULLI* network = [] {
    auto* n = new NETWORK_BERNOULLI();
    n->reset_network_lists();
    n->allocate_network_elements(2, 0, 0, 0, 0, 0, 4);
    const char* names[] = {"R1", "R2", "J1", "J2", "J 3", "Client,4"};
    for (int32_t k = 1; k <= n->chamber_count; ++k) n->chamber(k).name = names[k - 1];
    return n;
  }();
  return *network;
}

}  // namespace

void fuzz_one(std::string_view bytes) {
  const std::string suffix = "Node_Correspondance.txt";
  const std::string path = write_scratch_file("Net" + suffix, bytes);
  DYNAMIC_LIST_OF_INTEGER chambers;
  Array1<std::string> names;
  read_node_correspondence(six_chambers(), chambers, names,
                           path.substr(0, path.size() - suffix.size()));
  // Ascending, without repetition, within the network, the first three always in.
  for (int32_t i = 1; i <= chambers.count; ++i) {
    const int32_t k = chambers.values(i);
    if (k < 1 || k > 6 || (i > 1 && k <= chambers.values(i - 1))) __builtin_trap();
    if (names(k).size() > 255) __builtin_trap();
  }
  if (chambers.count < 3) __builtin_trap();
}

std::vector<std::string> fuzz_seeds() {
  return {
      "",
      " J1,Client 9\n",
      "J2 , K\r\nR2,Two\nnothing\nJ1,a,b\n,,J 3,,x\n",
      " Nowhere,N\n J1,First\n J1,Second\n",
  };
}

}  // namespace nolt::fuzz
