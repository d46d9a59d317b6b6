// One time step of a 2D block of 1000 x 1000 wet cells (model code 20, constant
// reconstruction, one stage, Manning friction, walls all round), meshed and filled as a run
// builds it, through the block's one-step operation; against a plain first-order HLL kernel
// on flat arrays with the same grid, friction and thread count, in the same run.
//
// Counters: items_per_second is cell updates per second. The ratios row (BM_StepRatios) runs
// the reference, the block step and the triad in turns on 1 and 4 threads within one window and
// states `ratio_to_reference` (block against reference, one thread each, so per core),
// `speedup_4_threads` (block on 4 threads against 1), and the same speedup of the reference
// and of the triad, the machine's own ceilings for a compute-bound and a streaming kernel. The
// object-path row runs the block's step with the flat kernels off and states `flat_speedup` (its
// step time over the flat one's, from each row's latest run); every step row takes one untimed
// step before its timing. `bytes_per_cell` is the heap each side holds per cell. The domain
// update and the time-step rule are timed per step on their own.
// The block's lists are its own computed domain, built by find_computed_nodes_and_borders
// (every cell wet, so every cell and border listed); `computed_cells` and `computed_borders`
// state what each step ran over.
// The folder row (BM_FolderRunStep) writes the same case as a simulation folder, makes its
// block by the road of a folder run (initialisation from the files, the driver's imposition of
// the parameters, the loop's preparation) and times its steps against the in-memory block in
// turns: `folder_to_block` is the median ratio of their step times (goal at most 1.05).
// The rows against the wet-and-dry plain kernel (BM_PlainKernelRatios) say what they state
// where they are defined.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "bench_support.hpp"
#include "fv2d_bench_folder.hpp"
#include "fv2d_hll_reference.hpp"
#include "fv2d_wetdry_plain.hpp"
#include "core/params/generic_parameters.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "fv2d/kernels/step_kernels.hpp"
#include "fv2d/kernels/step_plan.hpp"
#include "problem_block.hpp"

namespace nolt {
namespace {

constexpr int32_t side = 1000;
constexpr double cell_size = bench::reference_cell_size;
constexpr double manning = bench::reference_manning;
constexpr double step_length = 0.01;  // s: well inside the Courant limit of both sides
constexpr double g = bench::reference_gravity;
using bench::heap_in_use;

// Gentle bumps under a depth of about 1 with a mild current: every cell wet, every border
// carrying flow.
double bed_at(double x, double y) { return 0.01 * std::sin(0.1 * x) * std::cos(0.07 * y); }
double level_at(double x, double y) { return 1.0 + 0.1 * std::sin(0.05 * (x + y)); }

// ---- the block ----

struct BlockCase {
  BlockCase() {
    const double before = heap_in_use();
    problems::PROBLEM_SETUP s;
    s.folder = bench::scratch_folder("fv2d_step").string();
    s.nbx = s.nby = side;
    s.dx = s.dy = cell_size;
    s.model_code = 20;
    s.stages = 1;
    s.manning = manning;
    s.bed = bed_at;
    s.level = level_at;
    s.qx = [](double, double) { return 0.2; };
    s.qy = [](double, double) { return 0.1; };
    problem = std::make_unique<problems::PROBLEM>(s);
    problem->block->time_step = step_length;
    // Its steps stand for those of a run, which reads no border value after a stage.
    problem->block->storage.set_keeps_border_values(false);
    bytes_per_cell = (heap_in_use() - before) / (double(side) * side);
  }
  std::unique_ptr<problems::PROBLEM> problem;
  double bytes_per_cell = 0.0;
};

BlockCase& block_case() {
  static BlockCase c;
  return c;
}

// ---- the reference: first-order HLL on flat arrays (fv2d_hll_reference.hpp) ----

using Reference = bench::HLL_REFERENCE;

Reference& reference() {
  static Reference r(side, side, [](double x, double y) {
    const double z = bed_at(x, y);
    return bench::REFERENCE_CELL{z, level_at(x, y) - z, 0.2, 0.1};
  });
  return r;
}

// The mean step time of the latest run of a row, in seconds, by side (0 block, 1 reference, 2
// block on the object path, 3 the triad) and thread count; the object-path row states its
// `flat_speedup` from it. Google Benchmark calls a row first
// with a few iterations to size its run, and a short pilot can come out faster than the run it
// sizes: the latest run, the longest, is the one kept (with repetitions, the last repetition).
std::map<std::pair<int, int>, double>& latest_steps() {
  static std::map<std::pair<int, int>, double> m;
  return m;
}

template <class F>
void time_steps(benchmark::State& state, int kind, F&& one_step) {
  const int threads = static_cast<int>(state.range(0));
  // The block's step sets its own thread count from the module setting.
  block_step_thread_count() = threads;
  omp_set_num_threads(threads);
  // One step before the timing: the block's step plan is made and every run of values is
  // touched once, so that the timed steps are the steps of a run under way.
  one_step();
  double total = 0.0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    one_step();
    benchmark::ClobberMemory();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  const double mean = total / static_cast<double>(std::max<int64_t>(1, state.iterations()));
  auto& m = latest_steps();
  auto key = std::make_pair(kind, threads);
  m[key] = mean;
  state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
  state.counters["threads"] = threads;
}

void BM_ReferenceHllStep(benchmark::State& state) {
  Reference& r = reference();
  time_steps(state, 1, [&] { r.step(step_length); });
  state.counters["bytes_per_cell"] = r.bytes_per_cell;
}

void BM_BlockStep(benchmark::State& state) {
  BlockCase& c = block_case();
  MESH_2D_FV& b = *c.problem->block;
  b.time_step = step_length;
  time_steps(state, 0, [&] { b.iterate_onlyone_step_2d_fv(); });
  state.counters["bytes_per_cell"] = c.bytes_per_cell;
  state.counters["computed_cells"] = b.computed_nodes.count;
  state.counters["computed_borders"] = b.computed_borders.count;
}

// The machine's memory bandwidth on the same threads: a triad a = b + 3 c over three arrays of
// 4 x 10^6 doubles (96 MB, the size class of the block's value runs). A step whose passes stream
// their runs cannot scale past this row's speedup, whatever its threading.
struct Triad {
  Triad() : a(n, 1.0), b(n, 2.0), c(n, 3.0) {}
  void run() {
    double* const A = a.data();
    const double* const B = b.data();
    const double* const C = c.data();
    const int64_t size = n;
#pragma omp parallel for default(none) shared(A, B, C, size) schedule(static)
    for (int64_t i = 0; i < size; ++i) A[i] = B[i] + 3.0 * C[i];
  }
  static constexpr int64_t n = 4'000'000;
  std::vector<double> a, b, c;
};

Triad& triad() {
  static Triad t;
  return t;
}

void BM_Triad(benchmark::State& state) {
  Triad& t = triad();
  time_steps(state, 3, [&] { t.run(); });
  state.SetItemsProcessed(state.iterations() * Triad::n);
  state.SetBytesProcessed(state.iterations() * Triad::n * int64_t{3 * sizeof(double)});
}

// The ratios of the goals, measured in one window. The machine's speed drifts by tens of per
// cent between rows run a minute apart (other loads on the host), so ratios of rows run one
// after another compare different machines. Here the reference, the block step and the triad
// take turns on 1 and on 4 threads, a few steps each, for several rounds; each counter is the
// median over the rounds of that round's ratio, and the mean step times of the window are
// stated beside them (milliseconds).
void BM_StepRatios(benchmark::State& state) {
  Reference& r = reference();
  MESH_2D_FV& b = *block_case().problem->block;
  Triad& t = triad();
  b.time_step = step_length;
  constexpr int rounds = 7;
  constexpr int steps = 3;
  // Mean time of `steps` calls of one_step on `threads` threads, after one untimed call.
  auto turn = [&](int threads, auto&& one_step) {
    block_step_thread_count() = threads;
    omp_set_num_threads(threads);
    one_step();
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < steps; ++k) one_step();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / steps;
  };
  auto block_step = [&] { b.iterate_onlyone_step_2d_fv(); };
  auto reference_step = [&] { r.step(step_length); };
  auto triad_run = [&] { t.run(); };
  // Per round: reference, block and triad on 1 thread, then on 4.
  std::vector<double> per_core, speedup, reference_speedup, triad_speedup;
  double sums[3][2] = {};
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      double times[3][2];
      for (int k = 0; k < 2; ++k) {
        const int threads = k == 0 ? 1 : 4;
        times[0][k] = turn(threads, reference_step);
        times[1][k] = turn(threads, block_step);
        times[2][k] = turn(threads, triad_run);
        for (int side = 0; side < 3; ++side) sums[side][k] += times[side][k];
      }
      per_core.push_back(times[0][0] / times[1][0]);
      speedup.push_back(times[1][0] / times[1][1]);
      reference_speedup.push_back(times[0][0] / times[0][1]);
      triad_speedup.push_back(times[2][0] / times[2][1]);
    }
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  state.counters["ratio_to_reference"] = median(per_core);
  state.counters["speedup_4_threads"] = median(speedup);
  state.counters["reference_speedup_4_threads"] = median(reference_speedup);
  state.counters["triad_speedup_4_threads"] = median(triad_speedup);
  const double n = static_cast<double>(std::max<size_t>(1, per_core.size()));
  const char* names[3] = {"reference", "block", "triad"};
  for (int side = 0; side < 3; ++side)
    for (int k = 0; k < 2; ++k)
      state.counters[std::string(names[side]) + (k == 0 ? "_ms_1" : "_ms_4")] =
          1e3 * sums[side][k] / n;
}

// The same step with the flat kernels switched off: every cell and border through its own
// operations, as before the step plan.
void BM_BlockStepObjectPath(benchmark::State& state) {
  BlockCase& c = block_case();
  MESH_2D_FV& b = *c.problem->block;
  b.time_step = step_length;
  flat_step_kernels() = false;
  time_steps(state, 2, [&] { b.iterate_onlyone_step_2d_fv(); });
  flat_step_kernels() = true;
  const auto& m = latest_steps();
  auto it = m.find({2, static_cast<int>(state.range(0))});
  auto flat = m.find({0, static_cast<int>(state.range(0))});
  if (it != m.end() && flat != m.end()) state.counters["flat_speedup"] = it->second / flat->second;
}

// The rebuild of the computed domain that the time loop runs after every step (model code
// 20 updates every step), on the wet block.
void BM_DomainUpdate(benchmark::State& state) {
  MESH_2D_FV& b = *block_case().problem->block;
  omp_set_num_threads(static_cast<int>(state.range(0)));
  for (auto _ : state) b.build_block_lists();
  state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
}

// The update as the time loop runs it, right after a step of the block: with the cells the
// step marked dry (none on this wet block), the update works on the front alone. The steps
// are not timed; a few iterations suffice.
void BM_DomainUpdateAfterStep(benchmark::State& state) {
  MESH_2D_FV& b = *block_case().problem->block;
  const int threads = static_cast<int>(state.range(0));
  block_step_thread_count() = threads;
  omp_set_num_threads(threads);
  b.time_step = step_length;
  for (auto _ : state) {
    state.PauseTiming();
    b.iterate_onlyone_step_2d_fv();
    state.ResumeTiming();
    b.build_block_lists();
  }
  state.counters["computed_cells"] = b.computed_nodes.count;
  state.counters["front_borders"] = b.computed_borders.count - b.nb_internal_borders;
}

// The time-step rule: the largest wave speed over the wet cells, then the Courant step.
void BM_TimeStepRule(benchmark::State& state) {
  MESH_2D_FV& b = *block_case().problem->block;
  // The rule runs on the threads of the block's step.
  block_step_thread_count() = static_cast<int32_t>(state.range(0));
  omp_set_num_threads(static_cast<int>(state.range(0)));
  // One step before: the rule of a run under way reads the step plan that step made.
  b.time_step = step_length;
  b.iterate_onlyone_step_2d_fv();
  for (auto _ : state) {
    b.current_time = 0.0;
    b.evaluate_time_step();
    benchmark::DoNotOptimize(b.time_step);
  }
  b.time_step = step_length;
  state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
}

// The reference of the time-step rule: the same celerity of every cell as a plain max
// reduction over the reference's flat arrays.
double reference_largest_celerity(const Reference& r) {
  const double* const H = r.h.data();
  const double* const QX = r.qx.data();
  const double* const QY = r.qy.data();
  const int64_t n = static_cast<int64_t>(r.h.size());
  double largest = 0.0;
#pragma omp parallel for default(none) shared(H, QX, QY, n) reduction(max \
                                                                      : largest) schedule(static)
  for (int64_t c = 0; c < n; ++c) {
    const double speed = H[c] != 0.0 ? std::hypot(QX[c], QY[c]) / H[c] : 0.0;
    largest = std::max(largest, speed + std::sqrt(g * H[c]));
  }
  return largest;
}

void BM_ReferenceTimeStepRule(benchmark::State& state) {
  Reference& r = reference();
  const int threads = static_cast<int>(state.range(0));
  omp_set_num_threads(threads);
  for (auto _ : state) benchmark::DoNotOptimize(reference_largest_celerity(r));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(r.h.size()));
}

// ---- the folder run ----

// The block case as a simulation folder: the same grid with its inactive ring, bed, level,
// discharges and Manning coefficient, one stage, constant reconstruction.
struct FolderCase {
  FolderCase() {
    const std::string dir = (bench::scratch_folder("fv2d_step") / "folder").string() + "/";
    // Depth as the block case makes it, from the single-precision bed and level.
    bench::write_bench_folder(
        dir, side, bench::folder_keys(),
        [](double x, double y) {
          const float z = static_cast<float>(bed_at(x, y));
          return bench::REFERENCE_CELL{z, std::max(0.0f, static_cast<float>(level_at(x, y)) - z),
                                       0.2, 0.1};
        },
        true, true);
    block = initialise_simulation_folder(dir, "simul", block_type_wet_and_dry, 20);
    block->prepare_time_loop();
    block->time_step = step_length;
  }
  std::unique_ptr<BLOCKS_2D_FV_PW> block;
};

FolderCase& folder_case() {
  static FolderCase c;
  return c;
}

// The folder block and the in-memory block take turns, a few steps each, for several rounds;
// the ratio is the median over the rounds (the machine's speed drifts between rows).
void BM_FolderRunStep(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  MESH_2D_FV& folder = *folder_case().block;
  MESH_2D_FV& memory = *block_case().problem->block;
  folder.time_step = step_length;
  memory.time_step = step_length;
  block_step_thread_count() = threads;
  omp_set_num_threads(threads);
  constexpr int rounds = 7;
  constexpr int steps = 3;
  auto turn = [&](MESH_2D_FV& b) {
    b.iterate_onlyone_step_2d_fv();
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < steps; ++k) b.iterate_onlyone_step_2d_fv();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / steps;
  };
  std::vector<double> ratios;
  double sums[2] = {};
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      const double f = turn(folder);
      const double m = turn(memory);
      sums[0] += f;
      sums[1] += m;
      ratios.push_back(f / m);
    }
  }
  std::sort(ratios.begin(), ratios.end());
  const double n = static_cast<double>(std::max<size_t>(1, ratios.size()));
  state.counters["folder_to_block"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
  state.counters["folder_ms"] = 1e3 * sums[0] / n;
  state.counters["block_ms"] = 1e3 * sums[1] / n;
  state.counters["threads"] = threads;
  state.counters["folder_derivative_count"] = folder.derivative_count;
  state.counters["folder_computed_cells"] = folder.computed_nodes.count;
  state.counters["block_computed_cells"] = memory.computed_nodes.count;
}

// On 1, 2, 4 and 8 threads: `folder_ms` and `block_ms` give the step time at each count.
BENCHMARK(BM_FolderRunStep)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_ReferenceHllStep)->Arg(1)->Arg(4)->Apply(bench::real_time_with_fastest);
BENCHMARK(BM_BlockStep)->Arg(1)->Arg(4)->Apply(bench::real_time_with_fastest);
BENCHMARK(BM_Triad)->Arg(1)->Arg(4)->Apply(bench::real_time_with_fastest);
BENCHMARK(BM_StepRatios)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlockStepObjectPath)->Arg(1)->Arg(4)->Apply(bench::real_time_with_fastest);
BENCHMARK(BM_DomainUpdate)->Arg(1)->Arg(4)->Apply(bench::real_time_with_fastest);
BENCHMARK(BM_DomainUpdateAfterStep)
    ->Arg(1)
    ->Arg(4)
    ->Iterations(4)
    ->Apply(bench::real_time_with_fastest);
BENCHMARK(BM_TimeStepRule)->Arg(1)->Arg(4)->Apply(bench::real_time_with_fastest);
BENCHMARK(BM_ReferenceTimeStepRule)->Arg(1)->Arg(4)->Apply(bench::real_time_with_fastest);

// ---- the time-step rule against its flat reduction, in turns ----

// The block's time-step rule (its step's thread count) and the reference's flat reduction on as
// many threads, in turns within one window (bench::time_in_turns): `time_step_rule_ratio` is
// the rule's time over the reduction's.
void BM_TimeStepRuleRatio(benchmark::State& state) {
  MESH_2D_FV& b = *block_case().problem->block;
  Reference& r = reference();
  const int threads = static_cast<int>(state.range(0));
  block_step_thread_count() = threads;
  omp_set_num_threads(threads);
  // One step before: the rule of a run under way reads the step plan that step made.
  b.time_step = step_length;
  b.iterate_onlyone_step_2d_fv();
  bench::TURNS t;
  for (auto _ : state) {
    t = bench::time_in_turns(
        9, 5,
        [&] {
          b.current_time = 0.0;
          b.evaluate_time_step();
          benchmark::DoNotOptimize(b.time_step);
        },
        [&] { benchmark::DoNotOptimize(reference_largest_celerity(r)); });
  }
  b.time_step = step_length;
  state.counters["time_step_rule_ratio"] = t.ratio;
  state.counters["rule_ms"] = t.ours_ms;
  state.counters["reduction_ms"] = t.peer_ms;
  state.counters["threads"] = threads;
}
BENCHMARK(BM_TimeStepRuleRatio)
    ->Arg(1)
    ->Arg(4)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---- against the wet-and-dry plain kernel, by size, order and stages ----

// The cases of the ratios to the plain kernel (fv2d_wetdry_plain.hpp): at 10^6 cells the wet
// bumps above, every cell wet; at 118 x 118 = 13,924 cells (the size class of the main job) a
// dam break onto a dry bed, its front running over the block. Each is an in-memory block made
// as the problem cases make theirs, the same as a simulation folder with the block that the
// road of a folder run makes from it, and the plain kernel, all three with Manning friction,
// walls, the order (1 constant, 2 linear with the block's default limiter) and the stages of
// the row. A pass of a block is a pass of its time loop (compute_one_time_step: the time-step
// rule, the step and the update of the computed domain); a pass of the plain kernel its
// Courant step and its step.
constexpr int32_t large_side = 1000;
constexpr int32_t small_side = 118;

bench::REFERENCE_CELL ratio_case_cell(int32_t side, double x, double y) {
  if (side == large_side) {
    const double z = bed_at(x, y);
    return {z, level_at(x, y) - z, 0.2, 0.1};
  }
  // Still water on the left two fifths, a dry bed beyond.
  return {0.0, x < 0.4 * side ? 1.0 : 0.0, 0.0, 0.0};
}

struct PLAIN_RATIO_CASE {
  PLAIN_RATIO_CASE(int32_t side_of_case, int32_t order, int32_t stages)
      : side(side_of_case),
        plain(side, side, cell_size, manning, order, stages,
              [s = side](double x, double y) { return ratio_case_cell(s, x, y); }),
        plain_beside_folder(side, side, cell_size, manning, order, stages,
                            [s = side](double x, double y) { return ratio_case_cell(s, x, y); }) {
    const std::string base = (bench::scratch_folder("fv2d_step") /
                              ("plain_" + std::to_string(side) + "_" + std::to_string(order) +
                               "_" + std::to_string(stages)))
                                 .string();
    const int32_t n = side;
    auto in_memory = [&](int32_t order_of_block, const std::string& folder) {
      problems::PROBLEM_SETUP s;
      s.folder = folder;
      s.nbx = s.nby = n;
      s.dx = s.dy = cell_size;
      s.model_code = 20;
      s.stages = stages;
      s.reconstruction = order_of_block;
      s.manning = manning;
      s.bed = [n](double x, double y) { return ratio_case_cell(n, x, y).z; };
      s.level = [n](double x, double y) {
        const bench::REFERENCE_CELL c = ratio_case_cell(n, x, y);
        return c.z + c.h;
      };
      s.qx = [n](double x, double y) { return ratio_case_cell(n, x, y).qx; };
      s.qy = [n](double x, double y) { return ratio_case_cell(n, x, y).qy; };
      auto p = std::make_unique<problems::PROBLEM>(s);
      // Its passes stand for those of a run, which reads no border value after a stage.
      p->block->storage.set_keeps_border_values(false);
      return p;
    };
    memory = in_memory(order, base + "_memory");
    // At order 2, the same case at order 1 beside it, to time the two orders in turns.
    if (order == 2) first_order = in_memory(1, base + "_memory_first_order");
    const std::string dir = base + "_folder/";
    bench::write_bench_folder(
        dir, side,
        bench::folder_keys({{"Spatial scheme", "Reconstruction", double(order), true},
                            {"Temporal scheme", "RK model", double(stages), true},
                            {"Temporal scheme", "RK Coeff (2)", 0.5, false}}),
        [n](double x, double y) {
          const bench::REFERENCE_CELL c = ratio_case_cell(n, x, y);
          const float z = static_cast<float>(c.z);
          return bench::REFERENCE_CELL{z, std::max(0.0f, static_cast<float>(c.z + c.h) - z),
                                       c.qx, c.qy};
        },
        true, true);
    // The set-up of the folder road as a run makes it: the block from the files, then the
    // loop's preparation, on the default four threads.
    block_step_thread_count() = 4;
    omp_set_num_threads(4);
    const auto t0 = std::chrono::steady_clock::now();
    folder = initialise_simulation_folder(dir, "simul", block_type_wet_and_dry, 20);
    folder->prepare_time_loop();
    setup_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  int32_t side;
  // One plain kernel beside each block, from the same start: each block's passes are timed
  // against the plain kernel's at the same simulated times (the dam break's front, and with it
  // the work of a pass, grows as the run goes on).
  bench::WETDRY_PLAIN_KERNEL plain;
  bench::WETDRY_PLAIN_KERNEL plain_beside_folder;
  std::unique_ptr<problems::PROBLEM> memory;
  std::unique_ptr<problems::PROBLEM> first_order;  // rows of order 2 only
  std::unique_ptr<BLOCKS_2D_FV_PW> folder;
  double setup_seconds = 0.0;
};

double load_average() {
  double load[1] = {0.0};
  return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

// In one window, on 1 and on 4 threads: the in-memory block and the folder block each against
// a plain kernel of its own that started with it, in turns (bench::time_in_turns), each counter the median over the
// rounds. `ratio_to_plain_*` is the plain kernel's pass time over the block's (1: the block
// at the plain kernel's speed); `*_ms` the mean pass times; at 10^6 cells `setup_to_step_*`
// the folder road's set-up over its pass; in the rows of order 2 `second_to_first_order_*` the
// in-memory block's pass over the pass of an in-memory block of the same case at order 1
// (same size, stages and threads, made beside it from the same start), the two timed in
// turns in the same window (bench::time_in_turns, the median of the rounds' ratios) after the
// turns against the plain kernel and one untimed pass of the first-order block, with
// `first_order_ms_*` that block's mean pass time; `memory_speedup_4_threads` the in-memory
// block's mean pass time on 1 thread over its time on 4 (each from its own turns of the row);
// `load_1min` the machine's load average when the row ends; `plans_per_pass` the step plans
// the in-memory block made (built or brought up to date) per pass.
void BM_PlainKernelRatios(benchmark::State& state) {
  const auto side = static_cast<int32_t>(state.range(0));
  const auto order = static_cast<int32_t>(state.range(1));
  const auto stages = static_cast<int32_t>(state.range(2));
  auto c = std::make_unique<PLAIN_RATIO_CASE>(side, order, stages);
  const bool large = side == large_side;
  const int rounds = large ? 5 : 9;
  const int calls = large ? 2 : 20;
  MESH_2D_FV& memory = *c->memory->block;
  MESH_2D_FV& folder = *c->folder;
  bench::WETDRY_PLAIN_KERNEL& plain = c->plain;
  bench::WETDRY_PLAIN_KERNEL& plain_f = c->plain_beside_folder;
  auto plan_versions = [](MESH_2D_FV& b) {
    return b.step_plan ? double(b.step_plan->builds + b.step_plan->updates) : 0.0;
  };
  const double versions_before = plan_versions(memory);
  const int64_t iteration_before = memory.iteration;
  // The in-memory block's mean pass times on 1 and 4 threads (index 0 and 1).
  double memory_ms[2] = {0.0, 0.0};
  for (auto _ : state) {
    for (const int32_t threads : {1, 4}) {
      block_step_thread_count() = threads;
      omp_set_num_threads(threads);
      const std::string t = "_" + std::to_string(threads);
      auto plain_pass = [&] { plain.step(plain.courant_step()); };
      auto plain_pass_f = [&] { plain_f.step(plain_f.courant_step()); };
      const bench::TURNS m =
          bench::time_in_turns(rounds, calls, [&] { memory.compute_one_time_step(); }, plain_pass);
      const bench::TURNS f = bench::time_in_turns(
          rounds, calls, [&] { folder.compute_one_time_step(); }, plain_pass_f);
      state.counters["memory_ratio_to_plain" + t] = 1.0 / m.ratio;
      state.counters["folder_ratio_to_plain" + t] = 1.0 / f.ratio;
      state.counters["memory_ms" + t] = m.ours_ms;
      memory_ms[threads == 1 ? 0 : 1] = m.ours_ms;
      state.counters["folder_ms" + t] = f.ours_ms;
      state.counters["plain_ms" + t] = 0.5 * (m.peer_ms + f.peer_ms);
      if (large) state.counters["setup_to_step" + t] = 1e3 * c->setup_seconds / f.ours_ms;
      if (c->first_order) {
        MESH_2D_FV& first = *c->first_order->block;
        // One pass first, as the in-memory block had its own before: the block's plan is
        // made for the thread count and its runs are touched.
        first.compute_one_time_step();
        const bench::TURNS o = bench::time_in_turns(
            rounds, calls, [&] { memory.compute_one_time_step(); },
            [&] { first.compute_one_time_step(); });
        state.counters["second_to_first_order" + t] = o.ratio;
        state.counters["first_order_ms" + t] = o.peer_ms;
      }
    }
  }
  if (memory_ms[1] > 0.0)
    state.counters["memory_speedup_4_threads"] = memory_ms[0] / memory_ms[1];
  // The plans the in-memory block made per pass (0: its lists stayed as they were).
  const double passes = double(std::max<int64_t>(1, memory.iteration - iteration_before));
  state.counters["plans_per_pass"] = (plan_versions(memory) - versions_before) / passes;
  state.counters["setup_s"] = c->setup_seconds;
  state.counters["computed_cells"] = memory.computed_nodes.count;
  state.counters["load_1min"] = load_average();
}
BENCHMARK(BM_PlainKernelRatios)
    ->ArgsProduct({{small_side, large_side}, {1, 2}, {1, 2}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace nolt

int main(int argc, char** argv) {
  return nolt::bench::run_benchmarks(argc, argv, &nolt::bench::scratch_folder("fv2d_step"));
}
