// The two parallel loops of the progressive-statistics study, each on 1 and on 4 threads in
// turns: the standard resolution of 16 configurations of the two-reservoir fixture network
// (resolution_speedup_4 = time on 1 thread / time on 4; goal 0.95 while the optimiser's solves
// are serialised process-wide, 2.0 once they are not), and the progressive deviations of 3
// chambers over N = 2 x 10^4 configurations at every 10th (progressive_speedup_4, goal 2.0);
// one robustness case of 16 configurations of the same network, 24 hourly steps
// (robustness_speedup_4, goal 0.95 while the solves are serialised); the sample loop of the
// large synthetic network test, and the days analysis of its special-chamber export (below).

#include <benchmark/benchmark.h>

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "bench_support.hpp"
#include "core/console/console.hpp"
#include "network_studies/robustness/robustness.hpp"
#include "network_studies/robustness/robustness_fixture.hpp"
#include "network_studies/statistics/progressive_means.hpp"
#include "network_studies/statistics/study_fixture.hpp"
#include "network_studies/synthetic_tests/big_network_fixture.hpp"
#include "network_studies/synthetic_tests/sample_count_sufficiency.hpp"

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

// The sample loop of the large synthetic network test on 2,500 junctions: a 50 x 50 comb
// (a header row of wide pipes, a column of narrow pipes hanging from each of its junctions)
// fed by "Orlhain", and one junction each below "Brindel" and "Vossdal"; 64 samples solved by
// the Newton run. speedup_4_threads = time on 1 thread / time on 4 (goal 3);
// draw_to_solve_ratio = time of one sample on 1 thread / one run_network_simulation of the
// same copy (goal 1.3); beside them the loop's two references on the same threads and rounds
// (below). In a case of its own, so that the Newton-path cases run and profile
// alone: speedup_4_threads_optimiser = the same ratio as speedup_4_threads on the optimiser
// path, each sample's day one program of 24 steps (reported: the solver's one process-wide
// lock serialises the solves), over 8 samples, a few seconds each.
test::NETWORK_CASE big_grid_case() {
  constexpr int32_t side = 50;
  constexpr double q = 1e-4;  // m3/s at every junction
  test::NETWORK_CASE c;
  c.stores = {{0.0, 60.0, 1e4, 100.0, true}, {0.0, 58.0, 1e4, 100.0, true},
              {0.0, 56.0, 1e4, 100.0, true}};
  const auto node = [&](int32_t i, int32_t j) { return 3 + (j - 1) * side + i; };
  for (int32_t k = 1; k <= side * side - 2; ++k) c.junctions.push_back({0.0, q, 45.0});
  // The last two grid places are the junctions below Brindel and Vossdal.
  c.junctions.push_back({0.0, 5e-3, 45.0});
  c.junctions.push_back({0.0, 5e-3, 45.0});
  const int32_t grid = side * side - 2;
  const auto in_grid = [&](int32_t i, int32_t j) { return (j - 1) * side + i <= grid; };
  for (int32_t i = 1; i < side; ++i) {
    c.links.push_back({node(i, 1), node(i + 1, 1), 0.6, 100.0, 120.0, 8, q * side * (side - i)});
  }
  for (int32_t i = 1; i <= side; ++i) {
    for (int32_t j = 1; j < side && in_grid(i, j + 1); ++j) {
      c.links.push_back({node(i, j), node(i, j + 1), 0.15, 100.0, 120.0, 8, q * (side - j)});
    }
  }
  c.links.push_back({1, node(1, 1), 0.8, 50.0, 120.0, 8, q * grid});
  c.links.push_back({2, 3 + grid + 1, 0.2, 200.0, 120.0, 8, 5e-3});
  c.links.push_back({3, 3 + grid + 2, 0.2, 200.0, 120.0, 8, 5e-3});
  c.periods = 24;
  c.time_step = 3600.0;
  return c;
}

// The machine's memory bandwidth on the cores the loop runs on: a triad a = b + 3 c over three
// arrays of 4 x 10^6 doubles (96 MB, beyond the shared cache, as the four copies of the grid
// are: some 30 MB each), ten passes a call.
struct BIG_LOOP_TRIAD {
  static constexpr int64_t n = 4'000'000;
  std::vector<double> a = std::vector<double>(n, 1.0), b = std::vector<double>(n, 2.0),
                      c = std::vector<double>(n, 3.0);
  void run(int32_t threads) {
    double* const x = a.data();
    const double* const y = b.data();
    const double* const z = c.data();
    const int64_t size = n;
    for (int pass = 0; pass < 10; ++pass) {
#pragma omp parallel for default(none) shared(x, y, z, size) num_threads(threads) schedule(static)
      for (int64_t i = 0; i < size; ++i) x[i] = y[i] + 3.0 * z[i];
    }
    benchmark::DoNotOptimize(x);
  }
};

// The cores' own speed-up on work that touches no memory: pow(x, 1.852), the loop's costliest
// call, over 2 x 10^7 arguments cut into equal static shares, as the loop cuts its samples.
// On cores of equal, steady speed it is 4; on cores that a host shares it is the ceiling of
// any computation whose threads wait for one another.
struct BIG_LOOP_COMPUTE {
  static constexpr int64_t n = 20'000'000;
  double run(int32_t threads) const {
    double sum = 0.0;
    const int64_t size = n;
#pragma omp parallel for default(none) shared(size) num_threads(threads) schedule(static) \
    reduction(+ : sum)
    for (int64_t i = 0; i < size; ++i) {
      sum += std::pow(1.0 + static_cast<double>(i & 1023) * 1e-4, 1.852);
    }
    benchmark::DoNotOptimize(sum);
    return sum;
  }
};

// Newton runs of the grid copies with no barrier between them: every thread solves its own copy
// `runs / threads` times from the loop's start values. This is the solver's own speed-up on these
// cores; the loop, whose five barriers a sample hold every thread to the slowest, stays below it.
void run_copies_freely(test::BIG_NETWORK_COPIES& copies, int32_t threads, int32_t runs) {
  BIG_NETWORK_SAMPLE_LOOP& loop = copies.loop;
  ConsoleCapture quiet;
#pragma omp parallel default(none) shared(loop, threads, runs) num_threads(threads)
  {
    NETWORK_BERNOULLI& w = *loop.copies(omp_get_thread_num() + 1);
    for (int32_t r = 0; r < runs / threads; ++r) {
      for (int32_t m = 1; m <= w.pipe_count; ++m)
        w.pipes(m).discharge.fill(loop.pipe_start_discharges(m));
      for (int32_t m = 1; m <= w.chamber_count; ++m)
        w.chamber(m).head.fill(loop.chamber_start_heads(m));
      w.end_time = w.used_step_count * w.time_step - 1.0;
      w.current_time = 0.0;
      w.current_step_index = 0;
      run_network_simulation(w);
    }
  }
}

// The loop on 1 and on 4 threads, and its three references on the same threads in the same
// rounds: the triad (triad_speedup_4_threads, the bandwidth ceiling), the plain compute kernel
// (compute_speedup_4_threads, the cores' ceiling) and the free runs of the copies
// (free_runs_speedup_4_threads, 16 runs a side); each counter is the median over the rounds of
// that round's ratio.
void BM_BigNetworkSampleLoop(benchmark::State& state) {
  constexpr int32_t samples = 64, rounds = 5, free_runs = 16;
  const test::NETWORK_CASE grid = big_grid_case();
  std::unique_ptr<test::BIG_NETWORK_COPIES> one, four;
  const auto fresh = [&](std::unique_ptr<test::BIG_NETWORK_COPIES>& c, int32_t threads) {
    c.reset();
    c = std::make_unique<test::BIG_NETWORK_COPIES>(grid, threads, samples, 1.0, 2.0, 17, false);
  };
  BIG_LOOP_TRIAD triad;
  const BIG_LOOP_COMPUTE compute;
  test::BIG_NETWORK_COPIES free_copies(grid, 4, 1, 1.0, 2.0, 17, false);
  const auto nothing = [] {};
  std::vector<double> speedups, triad_speedups, free_speedups, compute_speedups;
  double loop_ms[2] = {}, triad_ms[2] = {}, free_ms[2] = {}, compute_ms[2] = {};
  bench::TURNS draw;
  for (auto _ : state) {
    for (int r = 0; r < rounds; ++r) {
      const double l1 = bench::mean_seconds(
          1, [&] { fresh(one, 1); }, [&] { one->run(); });
      const double l4 = bench::mean_seconds(
          1, [&] { fresh(four, 4); }, [&] { four->run(); });
      const double t1 = bench::mean_seconds(3, nothing, [&] { triad.run(1); });
      const double t4 = bench::mean_seconds(3, nothing, [&] { triad.run(4); });
      const double c1 = bench::mean_seconds(1, nothing, [&] { compute.run(1); });
      const double c4 = bench::mean_seconds(1, nothing, [&] { compute.run(4); });
      const double f1 =
          bench::mean_seconds(1, nothing, [&] { run_copies_freely(free_copies, 1, free_runs); });
      const double f4 =
          bench::mean_seconds(1, nothing, [&] { run_copies_freely(free_copies, 4, free_runs); });
      speedups.push_back(l1 / l4);
      triad_speedups.push_back(t1 / t4);
      free_speedups.push_back(f1 / f4);
      compute_speedups.push_back(c1 / c4);
      for (auto [sum, a, b] : {std::tuple{loop_ms, l1, l4}, std::tuple{triad_ms, t1, t4},
                               std::tuple{free_ms, f1, f4}, std::tuple{compute_ms, c1, c4}}) {
        sum[0] += 1e3 * a / rounds;
        sum[1] += 1e3 * b / rounds;
      }
    }
    // One sample of the loop on one thread against one run of the same copy.
    std::unique_ptr<test::BIG_NETWORK_COPIES> single;
    NETWORK_BERNOULLI* copy = nullptr;
    draw = bench::time_in_turns(
        3, 1,
        [&] {
          one.reset();
          one = std::make_unique<test::BIG_NETWORK_COPIES>(grid, 1, 1, 1.0, 2.0, 17, false);
        },
        [&] { one->run(); },
        [&] {
          single.reset();
          single = std::make_unique<test::BIG_NETWORK_COPIES>(grid, 1, 1, 1.0, 2.0, 17, false);
          copy = single->loop.copies(1);
          copy->end_time = copy->used_step_count * copy->time_step - 1.0;
          copy->current_time = 0.0;
          copy->current_step_index = 0;
        },
        [&] {
          ConsoleCapture quiet;
          run_network_simulation(*copy);
        });
    single.reset();
  }
  state.counters["speedup_4_threads"] = bench::median_of(speedups);
  state.counters["one_thread_ms"] = loop_ms[0];
  state.counters["four_threads_ms"] = loop_ms[1];
  state.counters["triad_speedup_4_threads"] = bench::median_of(triad_speedups);
  state.counters["triad_ms_1"] = triad_ms[0];
  state.counters["triad_ms_4"] = triad_ms[1];
  state.counters["compute_speedup_4_threads"] = bench::median_of(compute_speedups);
  state.counters["compute_ms_1"] = compute_ms[0];
  state.counters["compute_ms_4"] = compute_ms[1];
  state.counters["free_runs_speedup_4_threads"] = bench::median_of(free_speedups);
  state.counters["free_runs_ms_1"] = free_ms[0];
  state.counters["free_runs_ms_4"] = free_ms[1];
  state.counters["draw_to_solve_ratio"] = draw.ratio;
  state.counters["sample_ms"] = draw.ours_ms;
  state.counters["run_ms"] = draw.peer_ms;
}
BENCHMARK(BM_BigNetworkSampleLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_BigNetworkSampleLoopOptimiser(benchmark::State& state) {
  const test::NETWORK_CASE grid = big_grid_case();
  std::unique_ptr<test::BIG_NETWORK_COPIES> one, four;
  constexpr int32_t optimiser_samples = 8;
  const auto fresh_optimiser = [&](std::unique_ptr<test::BIG_NETWORK_COPIES>& c, int32_t threads) {
    c.reset();
    c = std::make_unique<test::BIG_NETWORK_COPIES>(grid, threads, optimiser_samples, 1.0, 2.0, 17,
                                                   false);
    c->loop.newton_raphson = 0;
  };
  bench::TURNS optimiser;
  for (auto _ : state) {
    optimiser = bench::time_in_turns(
        1, 1, [&] { fresh_optimiser(one, 1); }, [&] { one->run(); },
        [&] { fresh_optimiser(four, 4); }, [&] { four->run(); });
  }
  state.counters["speedup_4_threads_optimiser"] = optimiser.ratio;
  state.counters["optimiser_one_thread_ms"] = optimiser.ours_ms;
  state.counters["optimiser_four_threads_ms"] = optimiser.peer_ms;
}
BENCHMARK(BM_BigNetworkSampleLoopOptimiser)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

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

// The days analysis of the special-chamber export on NC = 200 chambers and N = 4000 samples,
// shown every 10th, one set: special_days_speedup_4_threads = time on 1 thread / time on 4
// (goal 3).
void BM_SpecialChamberDays(benchmark::State& state) {
  constexpr int32_t nc = 200, n = 4000, interval = 10;
  Array2<double> day_std(nc, n);
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t c = 1; c <= nc; ++c) day_std(c, i) = 1.0 + 0.5 * std::sin(0.7 * i * c + c);
  Array2<int32_t> permutations(n, 1);
  for (int32_t i = 1; i <= n; ++i) permutations(i, 1) = (i * 7919) % n + 1;
  const auto run = [&](int32_t threads) {
    SPECIAL_DAYS_ANALYSIS a;
    a.day_std = &day_std;
    a.set_permutations = &permutations;
    a.shown_counts = Array1<int32_t>(n / interval);
    for (int32_t k = 1; k <= n / interval; ++k) a.shown_counts(k) = k * interval;
    a.special_samples = Array1<int32_t>(1);
    a.special_samples(1) = 1;
    a.threshold = 1e9;
    a.thread_count = threads;
    run_special_days_analysis(a);
    benchmark::DoNotOptimize(a.envelope.data());
  };
  bench::TURNS t;
  for (auto _ : state) {
    t = bench::time_in_turns(
        2, 1, [] {}, [&] { run(1); }, [] {}, [&] { run(4); });
  }
  state.counters["special_days_speedup_4_threads"] = t.ratio;
  state.counters["one_thread_ms"] = t.ours_ms;
  state.counters["four_threads_ms"] = t.peer_ms;
}
BENCHMARK(BM_SpecialChamberDays)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
