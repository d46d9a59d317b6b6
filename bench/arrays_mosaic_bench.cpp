// Level 1 of the mosaic of an 8000 x 8000 single-precision array (256 MB), made from the whole
// array at once and in bands of 64 MB, against a raw fread of the same file. The files stay in
// the page cache of one scratch folder, so the three sides read the same way.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "bench_support.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int32_t side = 8000;
constexpr int64_t cells = static_cast<int64_t>(side) * side;
constexpr size_t bytes = static_cast<size_t>(cells) * sizeof(float);

const fs::path& scratch() { return nolt::bench::scratch_folder("mosaic"); }

// The input file, written once.
const std::string& dem() {
  static const std::string name = [] {
    const std::string n = (scratch() / "dem.bin").string();
    nolt::NOLT_REAL_2D g;
    g.init_header_values(1, side, side, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
    g.allocate();
    float* v = g.values.data();
    for (int64_t k = 0; k < cells; ++k) v[k] = static_cast<float>(k % 1000) * 0.5f;
    g.write_array_within_size(n);
    return n;
  }();
  return name;
}

// Level 1 with the given memory limit: 500 MB takes the whole array, 64 MB four bands.
void BM_MosaicLevel(benchmark::State& state) {
  const std::string& name = dem();
  const auto limit = static_cast<int32_t>(state.range(0));
  nolt::NOLT_REAL_2D level;
  for (auto _ : state) {
    std::string output;
    level.build_mosaic_step(name, output, 2, limit);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_ReadRaw(benchmark::State& state) {
  const std::string& name = dem();
  std::vector<float> v(static_cast<size_t>(cells));
  for (auto _ : state) {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    const size_t n = std::fread(v.data(), 1, bytes, f);
    std::fclose(f);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

BENCHMARK(BM_MosaicLevel)->Arg(500)->Arg(64)->Apply(nolt::bench::real_time_with_fastest);
BENCHMARK(BM_ReadRaw)->Apply(nolt::bench::real_time_with_fastest);

}  // namespace

int main(int argc, char** argv) { return nolt::bench::run_benchmarks(argc, argv, &scratch()); }
