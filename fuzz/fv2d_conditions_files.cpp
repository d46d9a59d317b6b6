// Boundary-condition files of a 2D block: the weak conditions (".cl") and the strong ones
// (".clf"), one input cut into the two files.

#include "fuzz/support/fuzz_support.hpp"
#include "fv2d/conditions/condition_files.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const std::vector<std::string_view> parts = split_parts(bytes, 2);
  read_weak_condition_file(write_scratch_file("case.cl", parts[0]));
  read_strong_condition_file(write_scratch_file("case.clf", parts[1]));
}

std::vector<std::string> fuzz_seeds() {
  return {
      join_parts(
          {"3\n2 3 1 31 0.5\n4 5\n 2 32 -1.25E1\n1,1,2,5,,\n", "2\n7 8 21 10.5\n7,8,\n-3 2.0\n"}),
      join_parts({"0\n", "1\n1 1 2 1.0D0\n"}),
      join_parts({"2\r\n1 1 1 1 0.5\r\n2 1 2 12 3*1.0\r\n", ""}),
  };
}

}  // namespace nolt::fuzz
