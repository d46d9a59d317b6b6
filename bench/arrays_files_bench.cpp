// Writing and reading a single-precision array of 10^8 cells through the array files
// (write_array_within_size / read_array: header, then the values in one transfer) against raw
// fwrite / fread of the same bytes. The files go to one scratch folder under the system's
// temporary folder and stay in the page cache, so both sides measure the same path.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int32_t side = 10000;  // 10^8 cells, 400 MB
constexpr int64_t cells = static_cast<int64_t>(side) * side;
constexpr size_t bytes = static_cast<size_t>(cells) * sizeof(float);

const fs::path& scratch() {
  static const fs::path dir = [] {
    fs::path d =
        fs::temp_directory_path() / ("nolt_bench_arrays_files_" + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

std::string scratch_file(const char* name) { return (scratch() / name).string(); }

nolt::NOLT_REAL_2D& grid() {
  static nolt::NOLT_REAL_2D a = [] {
    nolt::NOLT_REAL_2D g;
    g.init_header_values(1, side, side, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
    g.allocate();
    float* v = g.values.data();
    for (int64_t k = 0; k < cells; ++k) v[k] = static_cast<float>(k % 1000) * 0.5f;
    return g;
  }();
  return a;
}

void BM_WriteArray(benchmark::State& state) {
  nolt::NOLT_REAL_2D& a = grid();
  const std::string name = scratch_file("array.bin");
  for (auto _ : state) a.write_array_within_size(name);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_WriteRaw(benchmark::State& state) {
  const float* v = grid().values.data();
  const std::string name = scratch_file("raw.bin");
  for (auto _ : state) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    std::fwrite(v, 1, bytes, f);
    std::fclose(f);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_ReadArray(benchmark::State& state) {
  const std::string name = scratch_file("array.bin");
  grid().write_array_within_size(name);
  nolt::NOLT_REAL_2D b;
  b.read_array(name);  // storage made once, as a caller re-reading a grid keeps it
  for (auto _ : state) {
    b.read_array(name);
    benchmark::DoNotOptimize(b.values.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_ReadRaw(benchmark::State& state) {
  const std::string name = scratch_file("raw.bin");
  {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    std::fwrite(grid().values.data(), 1, bytes, f);
    std::fclose(f);
  }
  std::vector<float> v(static_cast<size_t>(cells));
  for (auto _ : state) {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    const size_t n = std::fread(v.data(), 1, bytes, f);
    std::fclose(f);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// The least disturbed repetition: page-cache write-back of other work on the machine only ever
// adds time to a transfer.
double fastest(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

// The run time is left to the command line (--benchmark_min_time); repetitions with random
// interleaving (--benchmark_repetitions=12 --benchmark_enable_random_interleaving=true) spread
// the write-back of one side over both.
void transfer(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", fastest);
}

BENCHMARK(BM_WriteArray)->Apply(transfer);
BENCHMARK(BM_WriteRaw)->Apply(transfer);
BENCHMARK(BM_ReadArray)->Apply(transfer);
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
