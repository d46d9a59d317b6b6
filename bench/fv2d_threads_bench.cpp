// Where a second thread starts to pay on a 2D block: the step time of a block of side x side
// wet cells (model code 20, wet and dry, constant reconstruction, one stage, Manning friction,
// walls all round), meshed and filled as a run builds it, on 2 and 4 threads against 1, in
// turns within one window (`two_to_one`, `four_to_one`; below 1 the threads gain). The
// automatic thread setting adds a thread per cells_per_thread_2d computed cells
// (`automatic_threads` states what it picks for the block, `automatic_to_one` its step time
// against one thread's); `load` is the 1-minute load average.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

#include "bench_support.hpp"
#include "core/threads/thread_setting.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/kernels/step_kernels.hpp"
#include "problem_block.hpp"

namespace nolt {
namespace {

double load_average() {
  double load[1] = {0.0};
  return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

void use_threads(int n) {
  block_step_thread_count() = n;
  omp_set_num_threads(n);
}

void BM_BlockThreadSweep(benchmark::State& state) {
  const auto side = static_cast<int32_t>(state.range(0));
  problems::PROBLEM_SETUP s;
  s.folder = bench::scratch_folder("fv2d_threads").string() + "/" + std::to_string(side);
  s.nbx = s.nby = side;
  s.dx = s.dy = 1.0;
  s.model_code = 20;
  s.stages = 1;
  s.manning = 0.03;
  s.bed = [](double x, double y) { return 0.01 * std::sin(0.1 * x) * std::cos(0.07 * y); };
  s.level = [](double x, double y) { return 1.0 + 0.1 * std::sin(0.05 * (x + y)); };
  s.qx = [](double, double) { return 0.2; };
  s.qy = [](double, double) { return 0.1; };
  problems::PROBLEM p(s);
  BLOCKS_2D_FV_PW& b = *p.block;
  b.time_step = 0.01;
  b.storage.set_keeps_border_values(false);
  const int64_t cells = b.computed_nodes.count;
  const int repeat = static_cast<int>(std::max<int64_t>(1, 400000 / std::max<int64_t>(1, cells)));
  const auto steps = [&] {
    for (int k = 0; k < repeat; ++k) b.iterate_onlyone_step_2d_fv();
  };
  // The automatic count: no held count, the host's 0.
  const auto automatic = [] {
    use_threads(0);
    host_thread_setting() = 0;
  };
  bench::TURNS two, four, chosen;
  for (auto _ : state) {
    two = bench::time_in_turns(5, 2, [] { use_threads(2); }, steps, [] { use_threads(1); }, steps);
    four = bench::time_in_turns(5, 2, [] { use_threads(4); }, steps, [] { use_threads(1); }, steps);
    chosen = bench::time_in_turns(5, 2, automatic, steps, [] { use_threads(1); }, steps);
  }
  use_threads(0);
  host_thread_setting() = std::nullopt;
  state.counters["automatic_to_one"] = chosen.ratio;
  state.counters["cells"] = static_cast<double>(cells);
  state.counters["two_to_one"] = two.ratio;
  state.counters["four_to_one"] = four.ratio;
  state.counters["one_thread_us_per_step"] = 1e3 * two.peer_ms / repeat;
  state.counters["automatic_threads"] = automatic_thread_count(cells, cells_per_thread_2d);
  state.counters["load"] = load_average();
}

BENCHMARK(BM_BlockThreadSweep)
    ->Arg(32)
    ->Arg(64)
    ->Arg(128)
    ->Arg(256)
    ->Arg(362)
    ->Arg(512)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace nolt

int main(int argc, char** argv) {
  return nolt::bench::run_benchmarks(argc, argv, &nolt::bench::scratch_folder("fv2d_threads"));
}
