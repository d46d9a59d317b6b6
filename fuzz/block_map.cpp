// The block maps of 2D simulations: the translation (G.trl), the global grid of the parameters
// (G.par) and the block map (G.mnap), one part of the input each, read as one array; a map that
// reads is written back and read again.

#include <string>

#include "arrays/family/nolt_array.hpp"
#include "fuzz/support/fuzz_support.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const auto parts = split_parts(bytes, 3);
  write_scratch_file("sim.trl", parts[0]);
  write_scratch_file("sim.par", parts[1]);
  write_scratch_file("sim.mnap", parts[2]);
  const std::string name = scratch_folder() + "sim";
  NOLT_INTEGER_MNAP_2D map;
  map.read_array(name);
  map.write_array_within_size(name + ".mnap");
  NOLT_INTEGER_MNAP_2D again;
  again.read_array(name);
}

std::vector<std::string> fuzz_seeds() {
  const std::string par = "1\n2\n3\n4\n5\n6\n7\n2.0\n2.0\n10\n10\n100.0\n200.0\n";
  return {
      join_parts({"t\n10.5\n-3\n", par,
                  "  1\n 2 2\n 100 108\n 200 204\n 4 2\n1\t1\t0\t1\t\n0\t1\t1\t1\t\n0\n"}),
      join_parts({"", par,
                  "2\n1.0,1.0\n0 2\n0 1\n2 1\n1 1\n2\n0 0\n1 1\n"
                  "0.5 0.5\n1 2\n1\n2\n2 2\n1 0 rest\n0 1\n3*1\n0\n"}),
      join_parts({"a\n1\n2\nb\n3\n", par, "1\n1 1\n0 1\n0 1\n1 1\n5\n1\n0.5 0.5\n"}),
  };
}

}  // namespace nolt::fuzz
