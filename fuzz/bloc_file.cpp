// Block files: the general polygon, the blocks' outlines, extents and cell sizes; a file that
// reads gives its grids, and when they stay small its masks are computed.

#include <string>

#include "fuzz/support/fuzz_support.hpp"
#include "results/blocks/bloc_file.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const std::string name = write_scratch_file("case.bloc", bytes);
  BLOC_FILE f;
  f.read_bloc_file(name);
  const HEADER_NOLT_ARRAY g = f.get_bloc_file_header();
  int64_t cells = int64_t(g.nbx) * g.nby;
  for (int32_t i = 1; i <= f.blocks.size(); ++i) {
    const HEADER_NOLT_ARRAY b = f.block(i).compute_bloc_extent_header();
    if (b.nbx < 0 || b.nby < 0) return;
    cells += int64_t(b.nbx) * b.nby;
  }
  // Masks only for grids a test case would hold.
  if (g.nbx < 0 || g.nby < 0 || cells > 100000) return;
  f.allocate_bloc_masks();
  f.compute_bloc_masks();
}

std::vector<std::string> fuzz_seeds() {
  return {
      "2 0\n4\n0 0\n100 0\n100 100\n0 100\n4\n0 0\n100 0\n100 50\n0 50\n0 100\n0 50\n"
      "4\n0 50\n100 50\n100 100\n0 100\n0 100\n50 100\n5 5\n1 1\n",
      "0 0\n-4\n0 0 0\n1 0 1\n1 1 0\n0 1 2\n",
      "1 0\n3\n0 0\n10 0\n0 10\n3\n0 0\n10 0\n0 10\n0, 10.5\n0 10\n0.5 0.5\n",
  };
}

}  // namespace nolt::fuzz
