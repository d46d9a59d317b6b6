// The header file of a 2D result set (G.HEAD): its general header, the stored-step count from
// its size and every stored step's records, as a reader following a run reads them.

#include <algorithm>
#include <cstdio>
#include <vector>
#include <string>

#include "fuzz/support/fuzz_support.hpp"
#include "results/set_2d/nolt_results.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  write_scratch_file("sim.HEAD", bytes);
  NOLT_RESULTS set;
  set.init_result_object(scratch_folder() + "sim", 1);
  const int32_t steps = set.count_result_steps();
  // The last steps as well as the first: a damaged record may sit anywhere.
  for (int32_t n = 1; n <= steps; n = n < 8 ? n + 1 : std::max(n + 1, steps - 8)) {
    set.read_result_step(n);
    for (const auto& block : set.current.blocks) block.get_block_array_header();
  }
}

namespace {

// A set of `steps` steps of one 4 x 3 block, in the writer's layout or a compact one (a
// header, step and block record of just the words written).
std::string header_of(int32_t steps, bool compact, int32_t precision) {
  const std::string name = scratch_folder() + "seed";
  NOLT_RESULTS set;
  set.init_result_object(name, 1, std::array<double, 2>{100.0, 200.0}, precision);
  if (compact) {
    set.header.header_words = 10;
    set.header.step_words = 3;
    set.header.block_words = 13;
    set.header.step_stride = 16;
  }
  set.allocate_result_blocks(16, 16);
  set.current.blocks(1).set_block_result_geometry(4, 3, 0.5f, 0.5f, 1.0f, 2.0f);
  set.write_result_header();
  set.create_result_files_2d();
  for (int32_t s = 1; s <= steps; ++s) {
    set.current.write_step_header_record(10 * s, 0.5 * s);
    set.current.blocks(1).write_block_header_record();
  }
  std::string bytes;
  std::FILE* f = std::fopen((name + ".HEAD").c_str(), "rb");
  for (int c; f && (c = std::fgetc(f)) != EOF;) bytes.push_back(char(c));
  if (f) std::fclose(f);
  clear_scratch_folder();
  return bytes;
}

}  // namespace

std::vector<std::string> fuzz_seeds() {
  return {header_of(0, false, 4), header_of(2, false, 8), header_of(3, true, 4),
          header_of(1, true, 0)};
}

}  // namespace nolt::fuzz
