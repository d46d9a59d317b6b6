// Writing and reading a single-precision array of 10^8 cells through the array files
// (write_array_within_size / read_array: header, then the values in one transfer) against raw
// fwrite / fread of the same bytes. The files go to one scratch folder under the system's
// temporary folder and stay in the page cache, so both sides measure the same path.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "bench_support.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int32_t side = 10000;  // 10^8 cells, 400 MB
constexpr int64_t cells = static_cast<int64_t>(side) * side;
constexpr size_t bytes = static_cast<size_t>(cells) * sizeof(float);

const fs::path& scratch() { return nolt::bench::scratch_folder("arrays_files"); }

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

// Page-cache write-back of other work only ever adds time to a transfer: the fastest
// repetition is reported beside the mean.
BENCHMARK(BM_WriteArray)->Apply(nolt::bench::real_time_with_fastest);
BENCHMARK(BM_WriteRaw)->Apply(nolt::bench::real_time_with_fastest);
BENCHMARK(BM_ReadArray)->Apply(nolt::bench::real_time_with_fastest);
BENCHMARK(BM_ReadRaw)->Apply(nolt::bench::real_time_with_fastest);

}  // namespace

int main(int argc, char** argv) { return nolt::bench::run_benchmarks(argc, argv, &scratch()); }
