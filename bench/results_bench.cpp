// Reading one stored step of a 2D result set of 10^6 stored cells (one 1000 x 1000 block,
// every cell wet): the step and block records, the stored-cell structure and the depths
// spread over the block's dense array, against a raw read of the same bytes of the same files
// (page cache warm on both sides).

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench_support.hpp"
#include "results/set_2d/nolt_results.hpp"

namespace {

constexpr int32_t side = 1000;

const std::string& set_name() {
  static const std::string name = [] {
    const std::string n = (nolt::bench::scratch_folder("results") / "bloc1").string();
    nolt::NOLT_RESULTS set;
    set.init_result_object(n, 1);
    set.allocate_result_blocks(nolt::result_record_length, nolt::result_record_length);
    nolt::NOLT_RESULT_BLOCK& block = set.current.blocks(1);
    block.set_block_result_geometry(side, side, 1.0f, 1.0f, 0.0f, 0.0f);
    set.write_result_header();
    set.create_result_files_2d();
    const int32_t cells = side * side;
    std::vector<int32_t> rows(cells), starts(side + 1);
    std::vector<double> depth(cells);
    for (int32_t j = 0; j < side; ++j) {
      starts[j] = j * side + 1;
      for (int32_t i = 0; i < side; ++i) {
        rows[j * side + i] = i + 1;
        depth[j * side + i] = 0.001 * (i + j);
      }
    }
    starts[side] = cells + 1;
    set.current.write_step_header_record(1, 1.0);
    block.write_csr_structure(rows, starts, cells, side + 1);
    block.write_block_step_values(depth, cells, nolt::result_code_depth, true);
    block.write_block_header_record();
    return n;
  }();
  return name;
}

void BM_read_step_through_the_reader(benchmark::State& state) {
  const std::string& name = set_name();
  nolt::NOLT_RESULTS set;
  set.init_result_object(name, 1);
  double sum = 0.0;
  for (auto _ : state) {
    set.read_result_step(1);
    nolt::NOLT_RESULT_BLOCK& block = set.current.blocks(1);
    block.read_csr_structure();
    set.read_code = 1;
    block.read_block_step_values();
    sum += block.array_sng_1(side, side);
  }
  benchmark::DoNotOptimize(sum);
  state.SetBytesProcessed(state.iterations() * int64_t(side) * side * 8);
}

// The same bytes with plain open, pread and close: general header and records, row indices
// and column starts, the depths.
void BM_raw_read_of_the_same_bytes(benchmark::State& state) {
  const std::string& name = set_name();
  const int64_t cells = int64_t(side) * side;
  std::vector<char> header(40 + 12 + 52), rows(cells * 4), starts((side + 1) * 4), depth(cells * 4);
  const auto read = [](const std::string& file, std::vector<char>& to, int64_t offset) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t got = ::pread(fd, to.data(), to.size(), offset);
    ::close(fd);
    return got;
  };
  int64_t total = 0;
  for (auto _ : state) {
    total += read(name + ".HEAD", header, 0);
    total += read(name + ".RCSR", rows, 0);
    total += read(name + ".RCSR", starts, cells * 4);
    total += read(name + ".RH", depth, 0);
  }
  benchmark::DoNotOptimize(total);
  state.SetBytesProcessed(state.iterations() * cells * 8);
}

BENCHMARK(BM_read_step_through_the_reader)->Apply(nolt::bench::real_time_with_fastest);
BENCHMARK(BM_raw_read_of_the_same_bytes)->Apply(nolt::bench::real_time_with_fastest);

}  // namespace

int main(int argc, char** argv) {
  return nolt::bench::run_benchmarks(argc, argv, &nolt::bench::scratch_folder("results"));
}
