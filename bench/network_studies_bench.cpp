// The two parallel loops of the progressive-statistics study, each on 1 and on 4 threads in
// turns: the standard resolution of 16 configurations of the two-reservoir fixture network
// (resolution_speedup_4 = time on 1 thread / time on 4; goal 0.95 while the optimiser's solves
// are serialised process-wide, 2.0 once they are not), and the progressive deviations of 3
// chambers over N = 2 x 10^4 configurations at every 10th (progressive_speedup_4, goal 2.0);
// and one robustness case of 16 configurations of the same network, 24 hourly steps
// (robustness_speedup_4, goal 0.95 while the solves are serialised).

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_support.hpp"
#include "core/console/console.hpp"
#include "network_studies/robustness/robustness.hpp"
#include "network_studies/robustness/robustness_fixture.hpp"
#include "network_studies/statistics/progressive_means.hpp"
#include "network_studies/statistics/study_fixture.hpp"

namespace {

using namespace nolt;
namespace fs = std::filesystem;

void BM_StandardResolution(benchmark::State& state) {
  constexpr int32_t n = 16;
  const fs::path scratch = bench::scratch_folder("network_studies");
  test::STUDY_FIXTURE one(scratch / "one", 1, n), four(scratch / "four", 4, n);
  STUDY_INDEX_ARRAY index;
  const auto solve = [&](test::STUDY_FIXTURE& f, int32_t threads) {
    index = test::STUDY_FIXTURE::start_index();
    benchmark::DoNotOptimize(f.solve(threads, n, index, 0).data());
  };
  bench::TURNS t;
  for (auto _ : state) {
    t = bench::time_in_turns(
        1, 1, [] {}, [&] { solve(one, 1); }, [] {}, [&] { solve(four, 4); });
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

void BM_RobustnessCase(benchmark::State& state) {
  const fs::path scratch = bench::scratch_folder("network_studies") / "robustness";
  fs::create_directories(scratch);
  const fs::path home = fs::current_path();
  fs::current_path(scratch);
  test::prepare_type_six_study_folder();
  Array1<double> lengths(1);
  lengths(1) = 3600.0;
  Array1<int32_t> steps(1);
  steps(1) = 24;
  const auto run = [&](int32_t threads) {
    ConsoleCapture quiet;
    ROBUSTNESS_RESULTS results;
    test_robustness_network(6, 16, 1, threads, lengths, steps, 0, "mumps", "mumps", 1.0, 0,
                            {0.5, 1.5}, 20, 1, &results);
    benchmark::DoNotOptimize(results.maximum_deviation.data());
  };
  bench::TURNS t;
  for (auto _ : state) {
    t = bench::time_in_turns(
        3, 1, [] {}, [&] { run(1); }, [] {}, [&] { run(4); });
  }
  fs::current_path(home);
  fs::remove_all(scratch);
  state.counters["robustness_speedup_4"] = t.ratio;
  state.counters["one_thread_ms"] = t.ours_ms;
  state.counters["four_threads_ms"] = t.peer_ms;
}
BENCHMARK(BM_RobustnessCase)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
