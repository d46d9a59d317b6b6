// The weak conditions of a 2D block's ".cl" file imposed straight on their borders, read by a
// small block of five cells.

#include "fuzz/support/fuzz_support.hpp"
#include "fv2d/conditions/conditions_test_support.hpp"
#include "fv2d/conditions/fixed_kind_conditions.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  write_scratch_file("case.cl", bytes);
  test::ConditionBlock block({"##.", "###", ".#."}, 2.0, 3.0);
  block.set_simulation_paths(scratch_folder(), "case");
  read_boundary_conditions_file(block);
}

std::vector<std::string> fuzz_seeds() {
  return {
      "4\n2 3 1 31 0.5\n4 5\n 2 32 -1.25E1\n1,1,2,127,,\n3 1 2 4 1.0D0\n",
      "0\n",
      "3\r\n1 1 1 1 0.5\r\n2 1 2 2 3*1.0\r\n9 9 1 3 2.0\r\n",
      "2\n-2147483648 1 1 1 0.5\n2 -2147483648 2 3 1.0\n",
  };
}

}  // namespace nolt::fuzz
