// The memory a 2D run holds per cell: a wet-bed dam break (depth 1 against 0.1 on a flat bed,
// model code 20, Manning 0.03, walls all round, 10 steps, results stored at steps 0 and 10),
// written as a simulation folder and run through run_simulation_folder, on side x side cells.
//
// Each run is made in a child process of its own (this program started again with run_command),
// so that its peak is its own. The child reads its resident size just before the run and its
// peak resident size (VmHWM) after it; `bytes_per_cell` is their difference over the active
// cells. In a child of its own too, the plain HLL kernel of the step benchmark
// (fv2d_hll_reference.hpp) runs the same grid for as many steps and states
// `reference_bytes_per_cell` the same way. `peak_resident_mb` is the child's whole peak.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "core/console/console.hpp"
#include "core/process/run_command.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "fv2d_bench_folder.hpp"
#include "fv2d_hll_reference.hpp"

namespace nolt {
namespace {

constexpr int32_t steps = 10;

// The dam break: depth 1 for x below the middle of the square, 0.1 beyond; at rest.
bench::REFERENCE_CELL dam_break_cell(double x, double side_length) {
  return {0.0, x < 0.5 * side_length ? 1.0 : 0.1, 0.0, 0.0};
}

// A field of this process's /proc/self/status in bytes (the file states kB).
double status_bytes(const char* field) {
  std::ifstream f("/proc/self/status");
  const std::string key = std::string(field) + ":";
  for (std::string line; std::getline(f, line);) {
    if (line.compare(0, key.size(), key) != 0) continue;
    std::istringstream in(line.substr(key.size()));
    double kb = 0.0;
    in >> kb;
    return kb * 1024.0;
  }
  return 0.0;
}

std::string folder_of(int32_t side) {
  return (bench::scratch_folder("fv2d_run_memory") / ("dam_" + std::to_string(side))).string() +
         "/";
}

// ---- the children: each runs its side and prints "<resident before> <peak>" in bytes ----

int child_run(const std::string& dir) {
  const double before = status_bytes("VmRSS");
  {
    ConsoleCapture quiet;
    run_simulation_folder(dir, "simul", block_type_wet_and_dry, 20);
  }
  std::printf("%.0f %.0f\n", before, status_bytes("VmHWM"));
  return 0;
}

int child_reference(int32_t side) {
  const double before = status_bytes("VmRSS");
  const double length = side * bench::reference_cell_size;
  bench::HLL_REFERENCE r(side, side, [&](double x, double) { return dam_break_cell(x, length); });
  for (int32_t k = 0; k < steps; ++k) r.step(0.01);
  benchmark::DoNotOptimize(r.h.data());
  std::printf("%.0f %.0f\n", before, status_bytes("VmHWM"));
  return 0;
}

// ---- the rows ----

std::string& program_path() {
  static std::string p;
  return p;
}

struct CHILD_PEAK {
  double bytes_per_cell = 0.0;
  double peak = 0.0;
};

CHILD_PEAK run_child(const std::vector<std::string>& arguments, int32_t side,
                     benchmark::State& state) {
  std::string output;
  const int status = run_command_capture(program_path(), arguments, output);
  double before = 0.0, peak = 0.0;
  if (status != 0 || std::sscanf(output.c_str(), "%lf %lf", &before, &peak) != 2) {
    state.SkipWithError(("child " + arguments.front() + " " + arguments.back() + " failed").c_str());
    return {};
  }
  return {(peak - before) / (double(side) * side), peak};
}

void BM_RunPeakMemory(benchmark::State& state) {
  const int32_t side = static_cast<int32_t>(state.range(0));
  const std::string dir = folder_of(side);
  const double length = side * bench::reference_cell_size;
  bench::write_bench_folder(
      dir, side,
      bench::folder_keys({{"Time", "Maximum iteration", steps, true},
                          {"Results", "Write type", 1, true},  // by iterations
                          {"Results", "Write frequency", steps, false},
                          {"Results", "Precision", 4, true}}),
      [&](double x, double) { return dam_break_cell(x, length); }, false, true);
  CHILD_PEAK run, reference;
  for (auto _ : state) {
    run = run_child({"--child-run", dir}, side, state);
    reference = run_child({"--child-reference", std::to_string(side)}, side, state);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  state.counters["bytes_per_cell"] = run.bytes_per_cell;
  state.counters["reference_bytes_per_cell"] = reference.bytes_per_cell;
  state.counters["peak_resident_mb"] = run.peak / 1048576.0;
  state.counters["cells"] = double(side) * side;
}
void configure(benchmark::internal::Benchmark* b) {
  b->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_RunPeakMemory)->Arg(1000)->Arg(2000)->Apply(configure);

}  // namespace
}  // namespace nolt

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--child-run") return nolt::child_run(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--child-reference")
    return nolt::child_reference(std::atoi(argv[2]));
  nolt::program_path() = std::filesystem::read_symlink("/proc/self/exe").string();
  // --side=N adds the row of N x N cells (3163 for 10^7 cells, on a machine with the memory
  // free for it).
  std::vector<char*> rest;
  for (int k = 0; k < argc; ++k) {
    const std::string a = argv[k];
    if (a.rfind("--side=", 0) == 0)
      benchmark::RegisterBenchmark("BM_RunPeakMemory", nolt::BM_RunPeakMemory)
          ->Arg(std::atoi(a.c_str() + 7))
          ->Apply(nolt::configure);
    else
      rest.push_back(argv[k]);
  }
  argc = static_cast<int>(rest.size());
  argv = rest.data();
  return nolt::bench::run_benchmarks(argc, argv, &nolt::bench::scratch_folder("fv2d_run_memory"));
}
