// Scattered point files: one x y z point per record in free format, read for the grid of their
// lattice and into the cells of a small array under each operator.

#include "arrays/family/nolt_array.hpp"
#include "arrays/files/xyz_points.hpp"
#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const std::string name = write_scratch_file("pts.xyz", bytes);
  // A lattice of more cells than a grid may have stops; the reads into a fixed grid still run.
  try {
    NOLT_REAL_2D{}.header_from_xyz_file(name);
  } catch (const ProcessStop&) {
  }
  // A fixed grid: the lattice of an input may ask for more cells than a run should allocate.
  for (const int32_t code : {20, 1, 4, 3}) {
    NOLT_REAL_2D b;
    b.init_header_values(1, 8, 8, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
    b.allocate();
    b.read_xyz_file_real_2d(name, code);
  }
}

std::vector<std::string> fuzz_seeds() {
  return {
      "0.5 0.5 1\n1.5 0.5 2\n0.5 1.5 3\n1.5 1.5 4\n",
      "x y z\r\n2.5,3.5,-1.25\r\n2*4.5 7\r\n1 2/\r\n",
      "1.0D0 2.0 3.0 extra values\n\n,1 2 3\n1,,2,3\n'1' 2 3\n7.5 7.5 9",
      "\xEF\xBB\xBF" "10 20 1\r\n12 20 2\r\n10 22 3",
      "0.5 0.5 nan\nnan 1.5 2\n0.5 0.5 4\n1.5 0.5 -inf\n",
  };
}

}  // namespace nolt::fuzz
