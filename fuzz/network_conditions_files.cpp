// The boundary conditions of a network: one input cut into the ".cl" file and its ".evolcl"
// series, read by a small network of two zones and three reaches.

#include "fuzz/support/fuzz_support.hpp"
#include "fv1d/network/network_test_support.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  const std::vector<std::string_view> parts = split_parts(bytes, 2);
  const char* names[] = {"case.cl", "case.evolcl"};
  for (size_t k = 0; k < 2; ++k) {
    if (!parts[k].empty()) write_scratch_file(names[k], parts[k]);
  }
  test::TestNetwork network;
  test::small_network(network, scratch_folder(), "case");
  network.read_boundary_conditions_1d();
}

std::vector<std::string> fuzz_seeds() {
  return {
      join_parts({"3\n1 1 1 11 0\n1 2 -1 51 0\n1.5 0.2 0.6\n2 1 1 31 2.5\n",
                  "3\n0 1.0\n60 2.0\n120 1.5\n"}),
      join_parts({"2\n1 1 -1 99 0\n2,1,-1,127,,\n", ""}),
      join_parts({"4\n1 1 1 1 2.5\n1 1 -1 2 101\n1 2 1 4\n 0.5\n1 2 -1 6 0\n", ""}),
      join_parts({"1\n1 1 1 21 0\n", "2\n0 5\n10 6\n"}),
  };
}

}  // namespace nolt::fuzz
