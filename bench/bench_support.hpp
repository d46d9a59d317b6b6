#pragma once
// Pieces shared by the benchmark programs: the fastest-repetition statistic, and one scratch
// folder per process under the system's temporary folder for programs that time files.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace nolt::bench {

// The least disturbed repetition: other work on the machine (page-cache write-back, other
// jobs) only ever adds time.
inline double fastest(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

// Real time in milliseconds, the fastest repetition reported as "min" beside the mean. The run
// time and the repetitions are left to the command line (--benchmark_repetitions=12
// --benchmark_enable_random_interleaving=true spreads a disturbance over both sides).
inline void real_time_with_fastest(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", fastest);
}

// The scratch folder of this process, made at the first call; `area` names the program.
inline const std::filesystem::path& scratch_folder(const char* area) {
  static const std::filesystem::path dir = [area] {
    std::filesystem::path d = std::filesystem::temp_directory_path() /
                              (std::string("nolt_bench_") + area + "_" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// Runs the benchmarks that the command line selects, then removes `scratch` (when given).
inline int run_benchmarks(int argc, char** argv, const std::filesystem::path* scratch = nullptr) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (scratch) {
    std::error_code ec;
    std::filesystem::remove_all(*scratch, ec);
  }
  return 0;
}

}  // namespace nolt::bench
