// The two parallel loops of the progressive-statistics study, each on 1 and on 4 threads in
// turns: the standard resolution of 16 configurations of the two-reservoir fixture network
// (resolution_speedup_4 = time on 1 thread / time on 4; goal 0.95 while the optimiser's solves
// are serialised process-wide, 2.0 once they are not), and the progressive deviations of 3
// chambers over N = 2 x 10^4 configurations at every 10th (progressive_speedup_4, goal 2.0).

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_support.hpp"
#include "core/console/console.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/nlp/network_nlp.hpp"
#include "network/nlp/nlp_values.hpp"
#include "network/run/network_run.hpp"
#include "network_studies/statistics/progressive_means.hpp"
#include "network_studies/statistics/standard_resolution.hpp"
#include "numerics/optimisation/problem_list.hpp"

namespace {

using namespace nolt;
namespace fs = std::filesystem;

// T copies of the fixture network, imported from a scratch copy of its folder.
struct COPIES {
  STUDY_NETWORK_COPIES copies;
  SAMPLE points, weights;
  Array1<double> pipe_starts, node_starts, first_states;

  COPIES(int32_t threads, int32_t n) {
    const fs::path dir = bench::scratch_folder("network_studies") / "two_reservoirs";
    if (!fs::exists(dir)) {
      fs::copy(std::string(NOLT_NETWORK_FIXTURE) + "two_reservoirs", dir,
               fs::copy_options::recursive);
    }
    ConsoleCapture quiet;
    for (int32_t i = 1; i <= threads; ++i) {
      copies.networks.push_back(std::make_unique<NETWORK_BERNOULLI>());
      copies.entries.emplace_back();
      std::string d = dir.string() + "/";
      import_pipe_network(copies.copy(i), d);
    }
    NETWORK_BERNOULLI& first = copies.copy(1);
    first_states.allocate(first.plain_chamber_count);
    for (int32_t q = 1; q <= first.plain_chamber_count; ++q) {
      first_states(q) = first.chamber(q).volume_start(1);
    }
    node_starts.allocate(first.chamber_count);
    for (int32_t j = 1; j <= first.chamber_count; ++j) node_starts(j) = first.chamber(j).head(1);
    pipe_starts.allocate(first.pipe_count);
    pipe_starts.fill(0.0);
    int32_t count = n;
    STUDY_INDEX_ARRAY index{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    set_site_pattern_shares(first, copies.entries[0], count, points, weights, true, index, 1,
                            0.5);
  }

  void solve(int32_t threads, int32_t n) {
    STUDY_INDEX_ARRAY index{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    Array2<double> results, values;
    ConsoleCapture quiet;
    standard_resolution(copies, threads, n, points, weights, index, pipe_starts, node_starts,
                        first_states, {}, values, "mumps", results, 1, 0);
    benchmark::DoNotOptimize(results.data());
  }
};

void BM_StandardResolution(benchmark::State& state) {
  install_network_run_operations();
  install_network_nlp();
  install_network_nlp_values();
  problem_list().init_list_of_problems();
  constexpr int32_t n = 16;
  COPIES one(1, n), four(4, n);
  bench::TURNS t;
  for (auto _ : state) {
    t = bench::time_in_turns(
        1, 1, [] {}, [&] { one.solve(1, n); }, [] {}, [&] { four.solve(4, n); });
  }
  state.counters["resolution_speedup_4"] = t.ratio;
  state.counters["one_thread_ms"] = t.ours_ms;
  state.counters["four_threads_ms"] = t.peer_ms;
}
BENCHMARK(BM_StandardResolution)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ProgressiveDeviations(benchmark::State& state) {
  constexpr int32_t m = 3, n = 20000, step = 10;
  Array2<double> x(m, n), means, deviations;
  for (int32_t k = 1; k <= n; ++k) {
    for (int32_t q = 1; q <= m; ++q) x(q, k) = 10.0 + std::sin(0.37 * k * q) + 0.001 * q;
  }
  compute_running_means(x, m, n, means);
  Array1<int32_t> over;
  const auto run = [&](int32_t threads) {
    ConsoleCapture quiet;
    compute_progressive_deviations(x, means, m, n, threads, step, 1e9, deviations, over);
    benchmark::DoNotOptimize(deviations.data());
  };
  bench::TURNS t;
  for (auto _ : state) {
    t = bench::time_in_turns(
        3, 2, [] {}, [&] { run(1); }, [] {}, [&] { run(4); });
  }
  state.counters["progressive_speedup_4"] = t.ratio;
  state.counters["one_thread_ms"] = t.ours_ms;
  state.counters["four_threads_ms"] = t.peer_ms;
}
BENCHMARK(BM_ProgressiveDeviations)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
