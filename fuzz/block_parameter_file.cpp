// Parameter files of a 2D block: the grouped layout with the block's vocabulary, or the
// positional layout of one value a line.

#include "fuzz/support/fuzz_support.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"

namespace nolt::fuzz {

namespace {

class FuzzBlock : public MESH_2D_FV {
 public:
  void build_block_lists() override {}
};

}  // namespace

void fuzz_one(std::string_view bytes) {
  write_scratch_file("case.param", bytes);
  FuzzBlock block;
  block.set_simulation_paths(scratch_folder(), "case");
  block.read_simulation_parameters();
}

std::vector<std::string> fuzz_seeds() {
  return {
      " Time :\nMaximum time\t3600\t\n Temporal scheme :\nRK model\t2\t\nRK Coeff (2)\t0.5\t\n",
      "100\n3600.\n10\n2\n0.5\n2\n1\n0.3\n25\n",
      "5\n60\n1\n1\n0\n1\n3\n0.4\n0.2\n0.5\n20\n2\n23\n4\n0.5\n1\n4\n0.2\n0.0\n1\n9\n",
      " Cutcell Method :\nCutcell node\t2\t\nFusion des mailles en cutcell\t1\t\n",
      " Temporal scheme :\nNumber of threads\t4\t\n",
  };
}

}  // namespace nolt::fuzz
