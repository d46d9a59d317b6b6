// A whole 2D result set: the header file, the stored-cell structure (".RCSR") and the value
// files of depth, unit discharges, turbulence and the read-only ".RHC" and ".BRD", one part of
// the input each; every stored step and block is read through each read code, densely and in
// compressed form.

#include <algorithm>
#include <cstdio>
#include <vector>
#include <string>

#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "results/set_2d/nolt_results.hpp"

namespace nolt::fuzz {

namespace {
const char* const suffixes[] = {".HEAD", ".RCSR", ".RH",  ".RUH", ".RVH",
                                ".RTK",  ".RTE",  ".RHC", ".BRD"};
constexpr size_t parts = sizeof suffixes / sizeof suffixes[0];
}  // namespace

void fuzz_one(std::string_view bytes) {
  const auto files = split_parts(bytes, parts);
  for (size_t k = 0; k < parts; ++k) write_scratch_file(std::string("sim") + suffixes[k], files[k]);
  NOLT_RESULTS set;
  set.init_result_object(scratch_folder() + "sim", 1);
  const int32_t steps = std::min(set.count_result_steps(), 4);
  for (int32_t n = 1; n <= steps; ++n) {
    set.read_result_step(n);
    const auto blocks = std::min<int64_t>(set.current.blocks.size(), 4);
    for (int32_t b = 1; b <= blocks; ++b) {
      NOLT_RESULT_BLOCK& block = set.current.blocks(b);
      // Dense arrays of a block are as large as its grid: keep within the fuzzer's memory.
      if (int64_t(std::max(block.nx, 0)) * std::max(block.ny, 0) > 100000) continue;
      block.read_csr_structure();
      for (const int32_t code : {1, 2, 3, 9, 10, 11, 12, 13, 14}) {
        set.read_code = code;
        try {
          block.read_block_step_values();
          block.read_block_values_by_code();
        } catch (const ProcessStop&) {
          // A missing or short file of one code; the next code may still read.
        }
      }
    }
  }
}

namespace {

std::string file_bytes(const std::string& name) {
  std::string bytes;
  std::FILE* f = std::fopen(name.c_str(), "rb");
  for (int c; f && (c = std::fgetc(f)) != EOF;) bytes.push_back(char(c));
  if (f) std::fclose(f);
  return bytes;
}

// One 3 x 2 block, two steps (one wet cell, then two), records of 16 bytes, a compact header.
std::string set_of(int32_t precision, bool dry_step) {
  const std::string name = scratch_folder() + "seed";
  NOLT_RESULTS set;
  set.init_result_object(name, 1, std::nullopt, precision, 1);
  set.header.header_words = 10;
  set.header.step_words = 3;
  set.header.block_words = 13;
  set.header.step_stride = 16;
  set.allocate_result_blocks(16, 16);
  NOLT_RESULT_BLOCK& block = set.current.blocks(1);
  block.set_block_result_geometry(3, 2, 1.0f, 1.0f, 0.0f, 0.0f);
  set.write_result_header();
  set.create_result_files_2d();
  const std::vector<int32_t> rows[2] = {{2}, {1, 3}};
  const std::vector<int32_t> starts[2] = {{1, 2, 2}, {1, 2, 3}};
  for (int32_t s = 0; s < 2; ++s) {
    set.current.write_step_header_record(s + 1, double(s));
    const auto n = dry_step && s == 0 ? 0 : int32_t(rows[s].size());
    const std::vector<int32_t> none = {1, 1, 1};
    block.write_csr_structure(rows[s], n == 0 ? none : starts[s], n, 3);
    const std::vector<double> v = {0.5, 2.0};
    block.write_block_step_values(v, n, 1, false);
    block.write_block_header_record();
    for (const int32_t code : {2, 3, 10}) block.write_block_step_values(v, n, code, false);
    block.write_block_step_values(v, n, 9, true);
  }
  std::vector<std::string> files;
  for (const char* suffix : suffixes) files.push_back(file_bytes(name + suffix));
  files[7] = files[2];                    // ".RHC" laid out as any value file
  files[8] = std::string(6 * 4, '\x3f');  // ".BRD": one limiting depth per cell
  clear_scratch_folder();
  return join_parts(files);
}

}  // namespace

std::vector<std::string> fuzz_seeds() {
  return {set_of(4, false), set_of(8, false), set_of(4, true)};
}

}  // namespace nolt::fuzz
