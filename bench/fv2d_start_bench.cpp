// What a second simulation on one 2D block costs to start: prepare_simulation_start giving back
// the start it kept (after a few steps of a wet-bed dam break on side x side cells, model code
// 20), beside the peer a launcher would otherwise pay, a block initialised again from the
// simulation folder's files. `ratio` is the median over rounds of ours / peer, timed in turns;
// `start_bytes_per_cell` is the memory that the kept start holds (the resident size the first
// preparation adds) over the active cells.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "bench_support.hpp"
#include "core/console/console.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "fv2d_bench_folder.hpp"

namespace nolt {
namespace {

constexpr int32_t steps = 10;

// The resident size of this process in bytes (/proc/self/statm states pages).
double resident_bytes() {
  std::ifstream f("/proc/self/statm");
  double pages = 0.0, resident = 0.0;
  f >> pages >> resident;
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE));
}

std::string folder_of(int32_t side) {
  const std::string dir =
      (bench::scratch_folder("fv2d_start") / ("dam_" + std::to_string(side))).string() + "/";
  const double length = side * bench::reference_cell_size;
  bench::write_bench_folder(
      dir, side, bench::folder_keys({{"Time", "Maximum iteration", steps, true}}),
      [&](double x, double) {
        return bench::REFERENCE_CELL{0.0, x < 0.5 * length ? 1.0 : 0.1, 0.0, 0.0};
      },
      false, true);
  return dir;
}

void BM_SecondSimulationStart(benchmark::State& state) {
  const int32_t side = static_cast<int32_t>(state.range(0));
  const std::string dir = folder_of(side);
  ConsoleCapture quiet;
  const auto initialised = [&] {
    return initialise_simulation_folder(dir, "simul", block_type_wet_and_dry, 20);
  };
  std::unique_ptr<BLOCKS_2D_FV_PW> block = initialised();
  const double before = resident_bytes();
  block->prepare_simulation_start();
  const double kept = resident_bytes() - before;
  block->compute_model();
  std::unique_ptr<BLOCKS_2D_FV_PW> peer;
  bench::TURNS t;
  for (auto _ : state) {
    t = bench::time_in_turns(
        5, 3, [&] { block->prepare_simulation_start(); },
        [&] {
          peer.reset();
          peer = initialised();
        });
  }
  state.counters["ratio"] = t.ratio;
  state.counters["ours_ms"] = t.ours_ms;
  state.counters["peer_ms"] = t.peer_ms;
  state.counters["start_bytes_per_cell"] = kept / (double(side) * side);
  state.counters["cells"] = double(side) * side;
}
BENCHMARK(BM_SecondSimulationStart)->Arg(300)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace nolt

int main(int argc, char** argv) {
  return nolt::bench::run_benchmarks(argc, argv, &nolt::bench::scratch_folder("fv2d_start"));
}
