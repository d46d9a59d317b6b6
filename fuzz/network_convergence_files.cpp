// The watched borders and nodes of a network: one input cut into the ".cvg" and ".cvgn" files,
// read by a small network of two zones and three reaches, then recorded and written back.

#include "fuzz/support/fuzz_support.hpp"
#include "fv1d/convergence/convergence_1d.hpp"
#include "fv1d/network/network_test_support.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  const std::vector<std::string_view> parts = split_parts(bytes, 2);
  const char* names[] = {"case.cvg", "case.cvgn"};
  for (size_t k = 0; k < 2; ++k) write_scratch_file(names[k], parts[k]);
  test::TestNetwork network;
  test::small_network(network, scratch_folder(), "case");
  network.end_time = 10.0;
  CONVERGENCE_BORDERS_1D borders;
  CONVERGENCE_NODES_1D nodes;
  const std::string folder = scratch_folder();
  borders.read_convergence_borders_1d(folder + "case.cvg", network);
  nodes.read_convergence_nodes_1d(folder + "case.cvgn", network);
  // Recording and writing touch every watched item once.
  for (double t : {1.0, 2.0}) {
    borders.record_convergence_border_values_1d(t);
    nodes.record_convergence_node_values_1d(t);
  }
  if (borders.border_count > 0) borders.write_convergence_borders_1d(folder + "case.hist");
  if (nodes.node_count > 0) nodes.write_convergence_nodes_1d(folder + "case.histn");
}

std::vector<std::string> fuzz_seeds() {
  return {
      join_parts({"2\n1 1 1\n1 2 3\n", "2\n1 1 2 1\n2 1 3 2\n"}),
      join_parts({"1\n2,1,1\n", "0\n"}),
      join_parts({"3\n1 1 4\n1 1 4\n2 1 1\n", "1\n1 2 1 1\n"}),
      join_parts({"0\n", "1\n1 1 3 1\n"}),
  };
}

}  // namespace nolt::fuzz
