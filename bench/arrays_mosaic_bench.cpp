// Level 1 of the mosaic of an 8000 x 8000 single-precision array (256 MB), made from the whole
// array at once and in bands of 64 MB, against a raw fread of the same file. The files stay in
// the page cache of one scratch folder, so the three sides read the same way.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int32_t side = 8000;
constexpr int64_t cells = static_cast<int64_t>(side) * side;
constexpr size_t bytes = static_cast<size_t>(cells) * sizeof(float);

const fs::path& scratch() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("nolt_bench_mosaic_" + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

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

double fastest(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

void transfer(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", fastest);
}

BENCHMARK(BM_MosaicLevel)->Arg(500)->Arg(64)->Apply(transfer);
BENCHMARK(BM_ReadRaw)->Apply(transfer);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(scratch(), ec);
  return 0;
}
