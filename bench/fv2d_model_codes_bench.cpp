// The plain cells of model code 20 beside the macro cells of model code 21 on the same folder
// run: a reservoir over side / 4 columns at a level of 2 m, on a floor falling 0.5 % along x,
// walls all round, side x side cells of 1 m, run from its files by the road of a folder run on
// the wet-and-dry block for `simulated` seconds, on 1 and on 4 threads.
//
// Each row (BM_FolderRun/<code>/<side>/<threads>) times whole runs (set-up untimed) and states
// `steps` (the time steps a run takes), `ms_per_step` and `mean_dt`. BM_FolderRunObjectPath runs
// code 20 with the flat kernels off, every cell and border through its own operations, the only
// path the macro cells have: code 20's flat row over it is what the flat kernels give, it over
// code 21's row what the macro scheme costs. BM_FolderRunRatios runs both codes in turns within
// one window and states `run_ratio` (21 over 20, whole runs), `step_ratio` (the same per step)
// and `steps_ratio`, so that the cost of a step and the number of steps are told apart.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>

#include "bench_support.hpp"
#include "core/console/console.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/kernels/step_kernels.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "fv2d_bench_folder.hpp"

namespace nolt {
namespace {

constexpr double simulated = 20.0;  // s

std::string folder_of(int32_t side, int32_t threads) {
  const std::string dir = (bench::scratch_folder("fv2d_model_codes") /
                           ("valley_" + std::to_string(side) + "_" + std::to_string(threads)))
                              .string() +
                          "/";
  const double length = side * bench::reference_cell_size;
  bench::write_bench_folder(
      dir, side,
      bench::folder_keys({{"Time", "Maximum time", simulated, false},
                          {"Temporal scheme", "RK model", 2, true},
                          {"Temporal scheme", "Number of threads", double(threads), true}}),
      [&](double x, double) {
        // On a grid of 2^-10 m, so that a level less the bed is exact in single precision.
        const double z = std::round(0.005 * (length - x) * 1024.0) / 1024.0;
        return bench::REFERENCE_CELL{z, x < 0.25 * length ? 2.0 - z : 0.0, 0.0, 0.0};
      },
      false, true);
  return dir;
}

struct RUN_FIGURES {
  double seconds = 0.0;
  int32_t steps = 0;
  double time = 0.0;
};

// One whole run of the folder by the code, its set-up untimed.
RUN_FIGURES run_once(const std::string& dir, int32_t code) {
  ConsoleCapture quiet;
  std::unique_ptr<BLOCKS_2D_FV_PW> block =
      initialise_simulation_folder(dir, "simul", block_type_wet_and_dry, code);
  const auto t0 = std::chrono::steady_clock::now();
  block->compute_model();
  RUN_FIGURES f;
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  f.steps = block->iteration;
  f.time = block->current_time;
  return f;
}

void BM_FolderRun(benchmark::State& state) {
  const auto code = static_cast<int32_t>(state.range(0));
  const auto side = static_cast<int32_t>(state.range(1));
  const auto threads = static_cast<int32_t>(state.range(2));
  const std::string dir = folder_of(side, threads);
  RUN_FIGURES last;
  double total = 0.0;
  for (auto _ : state) {
    last = run_once(dir, code);
    state.SetIterationTime(last.seconds);
    total += last.seconds;
  }
  const double runs = static_cast<double>(std::max<int64_t>(1, state.iterations()));
  state.counters["steps"] = last.steps;
  state.counters["ms_per_step"] = 1e3 * total / runs / std::max(1, last.steps);
  state.counters["mean_dt"] = last.time / std::max(1, last.steps);
  state.SetItemsProcessed(state.iterations() * int64_t(side) * side * last.steps);
}

// Code 20 with the flat kernels off: every cell and border through its own operations, the
// path that the macro cells of code 21 always take.
void BM_FolderRunObjectPath(benchmark::State& state) {
  flat_step_kernels() = false;
  BM_FolderRun(state);
  flat_step_kernels() = true;
}

void BM_FolderRunRatios(benchmark::State& state) {
  const auto side = static_cast<int32_t>(state.range(0));
  const auto threads = static_cast<int32_t>(state.range(1));
  const std::string dir = folder_of(side, threads);
  RUN_FIGURES plain, macro;
  for (auto _ : state) {
    const bench::TURNS t = bench::time_in_turns(
        3, 1, [&] { macro = run_once(dir, 21); }, [&] { plain = run_once(dir, 20); });
    state.counters["run_ratio"] = t.ratio;
    state.counters["ms_21"] = t.ours_ms;
    state.counters["ms_20"] = t.peer_ms;
  }
  state.counters["steps_20"] = plain.steps;
  state.counters["steps_21"] = macro.steps;
  state.counters["steps_ratio"] = double(macro.steps) / std::max(1, plain.steps);
  state.counters["step_ratio"] =
      (state.counters["ms_21"] / std::max(1, macro.steps)) /
      (state.counters["ms_20"] / std::max(1, plain.steps));
}

BENCHMARK(BM_FolderRun)
    ->ArgsProduct({{20, 21}, {40, 100}, {1, 4}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FolderRunObjectPath)
    ->ArgsProduct({{20}, {40, 100}, {1, 4}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FolderRunRatios)
    ->ArgsProduct({{40}, {1, 4}})
    ->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace nolt

int main(int argc, char** argv) {
  return nolt::bench::run_benchmarks(argc, argv, &nolt::bench::scratch_folder("fv2d_model_codes"));
}
