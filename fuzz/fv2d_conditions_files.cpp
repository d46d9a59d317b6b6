// Boundary-condition files of a 2D block: the weak conditions (".cl"), the strong ones (".clf")
// and the previous-layout parameter file (".par"), one input cut into the three files (an empty
// part leaves its file out), read by a small block of five cells.

#include "fuzz/support/fuzz_support.hpp"
#include "fv2d/conditions/boundary_conditions.hpp"
#include "fv2d/conditions/conditions_test_support.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const std::vector<std::string_view> parts = split_parts(bytes, 3);
  const char* extensions[] = {".cl", ".clf", ".par"};
  for (size_t k = 0; k < 3; ++k) {
    if (!parts[k].empty()) write_scratch_file(std::string("case") + extensions[k], parts[k]);
  }
  test::ConditionBlock block({"##.", "###", ".#."}, 2.0, 3.0);
  block.set_simulation_paths(scratch_folder(), "case");
  read_boundary_conditions_2d_fv(block);
}

std::vector<std::string> fuzz_seeds() {
  return {
      join_parts({"3\n2 3 1 31 0.5\n4 5\n 2 32 -1.25E1\n1,1,2,5,,\n",
                  "2\n2 2 21 10.5\n7,8,\n-3 2.0\n", ""}),
      join_parts({"0\n", "1\n1 1 2 1.0D0\n", ""}),
      join_parts({"2\r\n1 1 1 1 0.5\r\n2 1 2 12 3*1.0\r\n", "", ""}),
      join_parts({"", "1\n1 1 1 1.0\n", "1\n"}),
  };
}

}  // namespace nolt::fuzz
