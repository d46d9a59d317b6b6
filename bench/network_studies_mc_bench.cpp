// The Monte Carlo test on a synthetic network of 50 junctions fed by one reservoir, each
// through its own pipe, over a horizon of 24 hourly steps: 200 samples of the test (each with
// its draw, start state, solve, carry-over, problem renewal, folding and storage in the
// spilling result lists) against, in the same program, 200 plain solves of the network's
// program (a fresh problem solved from the samples' start state each time).
// sample_overhead_ratio is the time per sample over the time per plain solve (goal: at most
// 1.5); sample_ms and solve_ms are the times of one of each.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "bench_support.hpp"
#include "core/console/console.hpp"
#include "network_studies/common/study_files.hpp"
#include "network_studies/monte_carlo/mc_network_fixture.hpp"
#include "network_studies/monte_carlo/monte_carlo_support.hpp"

namespace {

using namespace nolt;

constexpr int32_t samples = 200;

void BM_MonteCarloSamples(benchmark::State& state) {
  const test::MC_CASE c = test::star_case(50);
  const std::filesystem::path root = bench::scratch_folder("network_studies_mc");
  std::filesystem::create_directories(root / "pipes");
  std::filesystem::create_directories(root / "nodes");
  bench::TURNS t;
  for (auto _ : state) {
    test::MC_COPIES copies(c, 1);
    NETWORK_BERNOULLI& w = copies.first();
    std::optional<test::MC_RUN> run;
    ConsoleCapture quiet;
    t = bench::time_in_turns(
        3, 1, [&] { run.emplace(copies, samples, root.string() + "/"); },
        [&] { run_monte_carlo_samples(run->context); }, [] {},
        [&] {
          const SYNTHETIC_SAMPLE_CONTEXT& x = run->context;
          for (int32_t k = 1; k <= samples; ++k) {
            for (int32_t p = 1; p <= w.pipe_count; ++p) {
              w.pipes(p).discharge.fill(x.initial_pipe_discharges(p));
            }
            for (int32_t j = 1; j <= w.chamber_count; ++j) {
              w.chamber(j).head.fill(x.initial_node_pressures(j));
            }
            release_copy_problem(w);
            create_copy_problem(w);
            configure_network_solver_options(*w.optimisation_problem, "ma57");
            solve_copy_problem(w, false);
          }
        });
  }
  state.counters["sample_overhead_ratio"] = t.ratio;
  state.counters["sample_ms"] = t.ours_ms / samples;
  state.counters["solve_ms"] = t.peer_ms / samples;
}
BENCHMARK(BM_MonteCarloSamples)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return nolt::bench::run_benchmarks(argc, argv, &nolt::bench::scratch_folder("network_studies_mc"));
}
