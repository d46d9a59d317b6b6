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
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "bench_support.hpp"
#include "core/params/generic_parameters.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "fv2d/kernels/step_kernels.hpp"
#include "problem_block.hpp"

namespace nolt {
namespace {

constexpr int32_t side = 1000;
constexpr double cell_size = 1.0;
constexpr double manning = 0.03;
constexpr double step_length = 0.01;  // s: well inside the Courant limit of both sides
constexpr double g = 9.81;

double heap_in_use() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd);
}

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
    bytes_per_cell = (heap_in_use() - before) / (double(side) * side);
  }
  std::unique_ptr<problems::PROBLEM> problem;
  double bytes_per_cell = 0.0;
};

BlockCase& block_case() {
  static BlockCase c;
  return c;
}

// ---- the reference: first-order HLL on flat arrays ----

// Cells i + nx j (i fastest); x faces i + (nx + 1) j between cells i - 1 and i, y faces
// i + nx j between cells j - 1 and j. Walls mirror the cell with the normal discharge
// reversed. Bed slope by centred differences, Manning friction semi-implicit.
struct Reference {
  Reference() : nx(side), ny(side) {
    const double before = heap_in_use();
    const size_t cells = size_t(nx) * ny;
    h.resize(cells);
    qx.resize(cells);
    qy.resize(cells);
    z.resize(cells);
    fx.resize(3 * size_t(nx + 1) * ny);
    fy.resize(3 * size_t(nx) * (ny + 1));
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const double x = (i + 0.5) * cell_size, y = (j + 0.5) * cell_size;
        const size_t c = size_t(i) + size_t(nx) * j;
        z[c] = bed_at(x, y);
        h[c] = level_at(x, y) - z[c];
        qx[c] = 0.2;
        qy[c] = 0.1;
      }
    bytes_per_cell = (heap_in_use() - before) / double(cells);
  }

  // HLL flux of the normal discharge qn, tangential qt across a face.
  static void hll(double hl, double ql, double tl, double hr, double qr, double tr, double* f) {
    const double ul = hl > 1e-10 ? ql / hl : 0.0, ur = hr > 1e-10 ? qr / hr : 0.0;
    const double cl = std::sqrt(g * hl), cr = std::sqrt(g * hr);
    const double sl = std::min(ul - cl, ur - cr), sr = std::max(ul + cl, ur + cr);
    const double fl[3] = {ql, ql * ul + 0.5 * g * hl * hl, tl * ul};
    const double fr[3] = {qr, qr * ur + 0.5 * g * hr * hr, tr * ur};
    if (sl >= 0.0) {
      for (int k = 0; k < 3; ++k) f[k] = fl[k];
    } else if (sr <= 0.0) {
      for (int k = 0; k < 3; ++k) f[k] = fr[k];
    } else {
      const double ul3[3] = {hl, ql, tl}, ur3[3] = {hr, qr, tr};
      const double d = 1.0 / (sr - sl);
      for (int k = 0; k < 3; ++k)
        f[k] = (sr * fl[k] - sl * fr[k] + sl * sr * (ur3[k] - ul3[k])) * d;
    }
  }

  void step(double dt) {
    const int nx_ = nx, ny_ = ny;
    double* const H = h.data();
    double* const QX = qx.data();
    double* const QY = qy.data();
    const double* const Z = z.data();
    double* const FX = fx.data();
    double* const FY = fy.data();
#pragma omp parallel default(none) shared(H, QX, QY, Z, FX, FY, nx_, ny_, dt)
    {
#pragma omp for schedule(static)
      for (int j = 0; j < ny_; ++j)
        for (int i = 0; i <= nx_; ++i) {
          const size_t l = size_t(i == 0 ? 0 : i - 1) + size_t(nx_) * j;
          const size_t r = size_t(i == nx_ ? nx_ - 1 : i) + size_t(nx_) * j;
          double* f = FX + 3 * (size_t(i) + size_t(nx_ + 1) * j);
          if (i == 0)
            hll(H[r], -QX[r], QY[r], H[r], QX[r], QY[r], f);
          else if (i == nx_)
            hll(H[l], QX[l], QY[l], H[l], -QX[l], QY[l], f);
          else
            hll(H[l], QX[l], QY[l], H[r], QX[r], QY[r], f);
        }
#pragma omp for schedule(static)
      for (int j = 0; j <= ny_; ++j)
        for (int i = 0; i < nx_; ++i) {
          const size_t d = size_t(i) + size_t(nx_) * (j == 0 ? 0 : j - 1);
          const size_t u = size_t(i) + size_t(nx_) * (j == ny_ ? ny_ - 1 : j);
          double* f = FY + 3 * (size_t(i) + size_t(nx_) * j);
          if (j == 0)
            hll(H[u], -QY[u], QX[u], H[u], QY[u], QX[u], f);
          else if (j == ny_)
            hll(H[d], QY[d], QX[d], H[d], -QY[d], QX[d], f);
          else
            hll(H[d], QY[d], QX[d], H[u], QY[u], QX[u], f);
        }
#pragma omp for schedule(static)
      for (int j = 0; j < ny_; ++j)
        for (int i = 0; i < nx_; ++i) {
          const size_t c = size_t(i) + size_t(nx_) * j;
          const double* w = FX + 3 * (size_t(i) + size_t(nx_ + 1) * j);
          const double* e = w + 3;
          const double* s = FY + 3 * c;
          const double* n = FY + 3 * (c + nx_);
          const double a = dt / cell_size;
          const size_t il = i == 0 ? c : c - 1, ir = i == nx_ - 1 ? c : c + 1;
          const size_t jd = j == 0 ? c : c - nx_, ju = j == ny_ - 1 ? c : c + nx_;
          const double hc = H[c];
          const double hn = hc - a * (e[0] - w[0] + n[0] - s[0]);
          double px = QX[c] - a * (e[1] - w[1] + n[2] - s[2]) -
                      dt * g * hc * (Z[ir] - Z[il]) / (2.0 * cell_size);
          double py = QY[c] - a * (e[2] - w[2] + n[1] - s[1]) -
                      dt * g * hc * (Z[ju] - Z[jd]) / (2.0 * cell_size);
          const double qm = std::hypot(QX[c], QY[c]);
          const double k = hn > 1e-10 ? manning * manning * qm / std::pow(hn, 7.0 / 3.0) / hn : 0.0;
          const double r = 1.0 / (1.0 + dt * g * k);
          H[c] = std::max(hn, 0.0);
          QX[c] = px * r;
          QY[c] = py * r;
        }
    }
  }

  int nx, ny;
  std::vector<double> h, qx, qy, z, fx, fy;
  double bytes_per_cell = 0.0;
};

Reference& reference() {
  static Reference r;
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
    std::filesystem::create_directories(dir);
    DYNAMIC_LIST_OF_GROUP p;
    p.init_parameter_groups();
    const auto integer = [&](const char* group, const char* key, int32_t v) {
      p.add_group(group);
      p.add_integer_parameter(v, key);
    };
    const auto real = [&](const char* group, const char* key, double v) {
      p.add_group(group);
      p.add_double_parameter(v, key);
    };
    integer("Time", "Maximum iteration", 1 << 30);
    real("Time", "Maximum time", 1e30);
    integer("Time", "Variable time step", 1);
    real("Results", "Write frequency", 1e30);
    integer("Results", "Write type", 2);
    integer("Results", "Write last result", 0);
    integer("Temporal scheme", "RK model", 1);
    real("Temporal scheme", "Courant Number", 0.25);
    integer("Spatial scheme", "Reconstruction", 1);
    integer("Source Terms", "Friction Law", 3);
    integer("Verbosity", "Code Verbosity", 0);
    integer("Verbosity", "Use time counter", 0);
    p.write_parameters_to_file(dir + "simul.param");
    // Mask cell (i, j) is active cell (i - 1, j - 1) of the block case.
    const int32_t n = side + 2;
    HEADER_NOLT_ARRAY h;
    h.nbx = h.nby = n;
    h.dx = h.dy = cell_size;
    h.origx = h.origy = -cell_size;
    const auto write = [&](const char* extension, auto&& value) {
      NOLT_REAL_2D a;
      a.init_from_header_real_2d(h);
      for (int32_t j = 1; j <= n; ++j)
        for (int32_t i = 1; i <= n; ++i)
          a.values(i, j) =
              static_cast<float>(value(i, j, (i - 1.5) * cell_size, (j - 1.5) * cell_size));
      a.write_array_within_size(dir + "simul" + extension);
    };
    write(".nap", [&](int32_t i, int32_t j, double, double) {
      return i > 1 && i < n && j > 1 && j < n ? 1.0 : 0.0;
    });
    write(".top", [](int32_t, int32_t, double x, double y) { return bed_at(x, y); });
    // Depth as the block case makes it, from the single-precision bed and level.
    write(".hbin", [](int32_t, int32_t, double x, double y) {
      return std::max(0.0f, static_cast<float>(level_at(x, y)) - static_cast<float>(bed_at(x, y)));
    });
    write(".qxbin", [](int32_t, int32_t, double, double) { return 0.2; });
    write(".qybin", [](int32_t, int32_t, double, double) { return 0.1; });
    write(".frot", [](int32_t, int32_t, double, double) { return manning; });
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

}  // namespace
}  // namespace nolt

int main(int argc, char** argv) {
  return nolt::bench::run_benchmarks(argc, argv, &nolt::bench::scratch_folder("fv2d_step"));
}
