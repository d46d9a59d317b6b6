// The generic tabulated values of a network: one input cut into the ".gtv" list, the ".ptv"
// positions and one table file ("t.txt", which the list may name), read by a small network of
// two zones and three reaches whose nodes then evaluate their sections.

#include "fuzz/support/fuzz_support.hpp"
#include "fv1d/network/network_test_support.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  const std::vector<std::string_view> parts = split_parts(bytes, 3);
  const char* names[] = {"case.gtv", "case.ptv", "t.txt"};
  for (size_t k = 0; k < 3; ++k) {
    if (!parts[k].empty()) write_scratch_file(names[k], parts[k]);
  }
  test::TestNetwork network;
  test::small_network(network, scratch_folder(), "case");
  network.read_generic_tabular_values_1d();
  network.link_all_node_section_references_1d();
  for (int32_t i = 1; i <= network.node_count; ++i) {
    NODE_1D_FV& node = *network.nodes(i);
    node.evaluate_section_relation_by_kind_1d(2, 0.5 * i, 2);
    node.update_section_geometry_1d(2);
  }
}

std::vector<std::string> fuzz_seeds() {
  return {
      join_parts({"1\n1 t.txt\n", "2\n1 1 2 1.0\n2 1 1 1.9\n", "3\n0 0 1\n1 2 3\n2 5 6\n"}),
      join_parts({"2\n2 't.txt'\n1 t.txt\n", "1\n1 2 1 2\n", "2\n0 0 1 2\n1 2 3 2\n"}),
      join_parts({"0\n", "1\n1 1 1 1\n", ""}),
      join_parts({"1\n1 missing.txt\n", "", ""}),
  };
}

}  // namespace nolt::fuzz
