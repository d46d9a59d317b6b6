#pragma once
// Pieces shared by the benchmark programs: the fastest-repetition statistic, and one scratch
// folder per process under the system's temporary folder for programs that time files.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

// Two sides of a ratio timed in turns within one window: the machine's speed drifts by tens of
// per cent between rows run a minute apart (other loads on the host), so ratios of rows run one
// after another compare different machines. Each round runs `calls` calls of each side, after
// one untimed call of each, each call after its side's untimed `prepare`; `ratio` is the median
// over the rounds of ours / peer, and the mean times of one call are in milliseconds.
struct TURNS {
  double ratio = 0.0;
  double ours_ms = 0.0;
  double peer_ms = 0.0;
};

// Mean seconds of one of `calls` calls of f, after one untimed call, each call after its
// untimed `prepare`.
template <class Prepare, class F>
double mean_seconds(int calls, Prepare&& prepare, F&& f) {
  prepare();
  f();
  double total = 0.0;
  for (int k = 0; k < calls; ++k) {
    prepare();
    const auto t0 = std::chrono::steady_clock::now();
    f();
    benchmark::ClobberMemory();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  return total / calls;
}

inline double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

template <class PrepareOurs, class Ours, class PreparePeer, class Peer>
TURNS time_in_turns(int rounds, int calls, PrepareOurs&& prepare_ours, Ours&& ours,
                    PreparePeer&& prepare_peer, Peer&& peer) {
  std::vector<double> ratios;
  TURNS t;
  for (int r = 0; r < rounds; ++r) {
    const double a = mean_seconds(calls, prepare_ours, ours);
    const double b = mean_seconds(calls, prepare_peer, peer);
    ratios.push_back(a / b);
    t.ours_ms += 1e3 * a / rounds;
    t.peer_ms += 1e3 * b / rounds;
  }
  t.ratio = median_of(std::move(ratios));
  return t;
}

template <class Ours, class Peer>
TURNS time_in_turns(int rounds, int calls, Ours&& ours, Peer&& peer) {
  const auto nothing = [] {};
  return time_in_turns(rounds, calls, nothing, ours, nothing, peer);
}

// Runs the benchmarks that the command line selects, then removes `scratch` (when given).
// The rows that could not measure what they report, with why.
inline std::vector<std::string>& failed_rows() {
  static std::vector<std::string> rows;
  return rows;
}

// A row that cannot compute its figures: skipped with the reason, and the whole run ends
// with a failure that names it.
inline void fail_row(benchmark::State& state, const std::string& reason) {
  state.SkipWithError(reason.c_str());
  failed_rows().push_back(reason);
}

inline int run_benchmarks(int argc, char** argv, const std::filesystem::path* scratch = nullptr) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (scratch) {
    std::error_code ec;
    std::filesystem::remove_all(*scratch, ec);
  }
  for (const std::string& row : failed_rows()) std::fprintf(stderr, "FAILED %s\n", row.c_str());
  return failed_rows().empty() ? 0 : 1;
}

}  // namespace nolt::bench
