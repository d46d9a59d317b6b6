// One time step of a river network of 10^6 pure-water nodes: a binary tree of 1023 reaches
// (512 source reaches joined two by two, three reach ends at every junction, down to one
// outlet reach) of 978 cells each, 10 m wide rectangular sections, Manning friction, two
// Runge-Kutta stages, every node wet; through the network's pure-water step. Against a plain
// first-order kernel of the same scheme (upwind discharge, downwind area and level, the
// pressure term on the mean border area, semi-implicit Manning friction, the Froude limit,
// Heun's stages) on flat arrays of one reach of 10^6 cells, in the same run.
//
// Counters: items_per_second is node updates per second; BM_StateDigest digests the state
// after ten steps. BM_StepRatios runs the reference and
// the network step in turns on 1 and 4 threads within one window and states
// `ratio_to_reference` (network node updates per second against the plain kernel's, one
// thread each; goal at least 0.5), `speedup_4_threads` (network on 4 threads against 1) and
// `reference_speedup_4_threads` (the same for the plain kernel; goal: the network's speed-up at
// least 0.8 times it). `bytes_per_node` is the heap the network holds per node, the mapped
// large blocks included (`mapped_bytes_per_node` of it; the plain kernel's arrays in
// `reference_bytes_per_node`).
//
// The thread setting: BM_SmallReachUnderLoad times a 200-node reach at the automatic setting
// against one thread with a spinning thread on every other core (`automatic_to_one`, goal at
// most 1.1; the 1-minute load average before and after in `load_before`, `load_after`);
// BM_ReachThreadSweep times single reaches of 1,024 to 262,144 nodes on 2 and 4 threads against
// 1, which places the automatic setting's nodes per thread.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "core/console/console.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/network/network_test_support.hpp"
#include "core/threads/thread_setting.hpp"

namespace nolt {
namespace {

constexpr double gravity = 9.81;
constexpr double manning = 0.03;
constexpr double width = 10.0;
constexpr double depth0 = 1.0;
constexpr double discharge0 = 2.0;
constexpr double step_length = 0.5;
constexpr int levels = 10;         // 2^10 - 1 = 1023 reaches
constexpr int cells_per_reach = 978;

// The threads of the network's step (the host's count of the thread setting) and of the plain
// kernel (OpenMP's count).
void use_threads(int n) {
  omp_set_num_threads(n);
  host_thread_setting() = n;
}

// The heap in use: the arena's chunks and the large blocks the allocator maps apart (the
// network's flat arrays are such blocks).
size_t heap_in_use() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}
size_t mapped_in_use() { return mallinfo2().hblkhd; }

// The tree: reach (l, j), l = 0 (outlet) .. levels - 1, runs from its upstream point to the
// junction it feeds; junction (l, j) at x = (l + 1) W, y = (j + 0.5) H / 2^l.
struct NetworkCase {
  // A tree of `tree_levels` levels of reaches of `cells` cells (one level: a single reach of
  // length `w`, m).
  explicit NetworkCase(int tree_levels = levels, int cells = cells_per_reach, double w = 10000.0) {
    const double h = 1.0e6;
    const auto point = [&](int l, int j) {
      return std::array<double, 3>{(l + 1) * w, (j + 0.5) * h / std::pow(2.0, l), 0.0};
    };
    std::vector<test::Reach> reaches;
    for (int l = 0; l < tree_levels; ++l) {
      for (int j = 0; j < (1 << l); ++j) {
        std::array<double, 3> up = point(l, j);
        std::array<double, 3> down = l == 0 ? std::array<double, 3>{0.0, h / 2, 0.0} : point(l - 1, j / 2);
        // Beds fall by 1e-4 per metre of x toward the outlet.
        up[2] = 1e-4 * up[0];
        down[2] = 1e-4 * down[0];
        test::Reach r;
        for (int k = 0; k <= cells; ++k) {
          const double s = static_cast<double>(k) / cells;
          r.push_back({up[0] + s * (down[0] - up[0]), up[1] + s * (down[1] - up[1]), up[2] + s * (down[2] - up[2])});
        }
        reaches.push_back(std::move(r));
      }
    }
    const size_t before = heap_in_use();
    const size_t mapped_before = mapped_in_use();
    network = std::make_unique<NETWORK_1D_FV_PW>();
    NETWORK_1D_FV_PW& n = *network;
    ConsoleCapture quiet;
    n.set_simulation_paths(bench::scratch_folder("fv1d_step").string() + "/", "tree");
    n.impose_model_parameters();
    n.rk_stage_count = 2;
    n.rk_coefficients.allocate(3);
    n.rk_coefficients(1) = n.rk_coefficients(2) = 0.5;
    n.rk_coefficients(3) = 0.0;
    n.friction_law = 3;
    n.max_froude = 20.0;
    n.reconstruction = 1;
    test::add_zone(n.skeleton, reaches);
    n.init_node_and_border_lists_1d_fv();
    n.mesh_network_1d_fv();
    n.link_all_node_section_references_1d();
    for (int32_t i = 1; i <= n.node_count; ++i) {
      NODE_1D_FV& node = *n.nodes(i);
      *node.section_values(4) = width;
      node.data_values(1) = manning;
      node.unknowns(2).start_value = width * depth0;
      node.unknowns(3).start_value = discharge0;
    }
    n.link_all_border_section_views_1d();
    // Sources take their discharge, the outlet its depth; the junction ends stay kind 100.
    for (int32_t b = n.nb_inner_borders + 1; b <= n.nb_borders; ++b) {
      BORDER_FV_1D& border = *n.borders(b);
      if (border.extra_values.size() < 2) border.allocate_border_extra_array_1d();
      NODE_1D_FV& node = *border.first_node;
      const bool upstream = node.first_border == &border;
      const bool at_junction = std::any_of(n.junctions.begin(), n.junctions.end(), [&](const auto& j) {
        for (int32_t k = 1; k <= j->nb_connected_borders; ++k)
          if (j->connected_borders(k) == &border) return true;
        return false;
      });
      if (at_junction) continue;
      if (upstream) {
        border.control_code = 3;
        border.extra_values(2) = discharge0;
      } else {
        border.control_code = 1;
        border.extra_values(1) = depth0;
      }
    }
    n.find_computed_nodes_and_borders_1d();
    n.initialise_firststep();
    n.time_step = step_length;
    bytes_per_node = static_cast<double>(heap_in_use() - before) / n.node_count;
    mapped_bytes_per_node = static_cast<double>(mapped_in_use() - mapped_before) / n.node_count;
  }
  void step() { network->iterate_onlyone_step_1d_pw(); }
  std::unique_ptr<NETWORK_1D_FV_PW> network;
  double bytes_per_node = 0.0;
  double mapped_bytes_per_node = 0.0;  // of which in mapped blocks
};

NetworkCase& network_case() {
  static NetworkCase c;
  return c;
}

// The plain kernel: one reach of n cells, flat arrays, borders 0..n. A stage takes the border
// fluxes of the stage state, then every cell's stage value from its step-start value, which
// becomes the next stage's state, and adds it with its weight to the step's sum.
struct Reference {
  explicit Reference(int64_t cells) : n(cells) {
    for (auto* v : {&a0, &q0, &a, &q, &as, &qs, &z, &h, &perimeter}) v->assign(n, 0.0);
    for (auto* v : {&f1, &f2, &f3, &f5}) v->assign(n + 1, 0.0);
    for (int64_t i = 0; i < n; ++i) {
      z[i] = 1e-4 * static_cast<double>(n - i) * dx;
      a0[i] = a[i] = width * depth0;
      q0[i] = q[i] = discharge0;
      h[i] = depth0;
      perimeter[i] = width + 2.0 * depth0;
    }
  }
  void stage(double w) {
    const int64_t cells = n;
    double* A = a.data();
    double* Q = q.data();
    double* H = h.data();
    double* P = perimeter.data();
    double* AS = as.data();
    double* QS = qs.data();
    const double* A0 = a0.data();
    const double* Q0 = q0.data();
    const double* Z = z.data();
    double* F1 = f1.data();
    double* F2 = f2.data();
    double* F3 = f3.data();
    double* F5 = f5.data();
#pragma omp parallel default(none) shared(A, Q, H, P, AS, QS, A0, Q0, Z, F1, F2, F3, F5, cells, w)
    {
#pragma omp for schedule(static)
      for (int64_t b = 0; b <= cells; ++b) {
        if (b == 0) {  // imposed inflow
          F1[0] = discharge0;
          F2[0] = discharge0 * discharge0 / A[0];
          F3[0] = A[0];
          F5[0] = Z[0] + H[0];
        } else if (b == cells) {  // imposed outlet depth
          F1[b] = Q[b - 1];
          F2[b] = Q[b - 1] * Q[b - 1] / A[b - 1];
          F3[b] = width * depth0;
          F5[b] = Z[b - 1] + depth0;
        } else {
          const bool right = Q[b - 1] + Q[b] >= 0.0;
          const int64_t up = right ? b - 1 : b;
          const int64_t down = right ? b : b - 1;
          F1[b] = Q[up];
          F2[b] = Q[up] * Q[up] / A[up];
          F3[b] = A[down];
          F5[b] = Z[down] + H[down];
        }
      }
#pragma omp for schedule(static)
      for (int64_t i = 0; i < cells; ++i) {
        const double area = A[i];
        const double u = std::fabs(Q[i]) / area;
        const double radius = area / P[i];
        const double k = gravity * manning * manning * u / std::pow(radius, 4.0 / 3.0);
        const double mass = -(F1[i + 1] - F1[i]) / dx;
        const double momentum =
            -((F2[i + 1] - F2[i]) + gravity * 0.5 * (F3[i + 1] + F3[i]) * (F5[i + 1] - F5[i])) / dx;
        const double an = A0[i] + step_length * mass;
        double qn = (Q0[i] + step_length * momentum) / (1.0 + step_length * k);
        const double hn = an / width;
        const double froude = std::fabs(qn) / an / std::sqrt(gravity * hn);
        if (froude > 20.0) qn *= 20.0 / froude;
        A[i] = an;
        Q[i] = qn;
        H[i] = hn;
        P[i] = width + 2.0 * hn;
        AS[i] += w * an;
        QS[i] += w * qn;
      }
    }
  }
  void step() {
    stage(0.5);
    stage(0.5);
    const int64_t cells = n;
    double* A = a.data();
    double* Q = q.data();
    double* H = h.data();
    double* P = perimeter.data();
    double* AS = as.data();
    double* QS = qs.data();
    double* A0 = a0.data();
    double* Q0 = q0.data();
#pragma omp parallel for default(none) shared(A, Q, H, P, AS, QS, A0, Q0, cells) schedule(static)
    for (int64_t i = 0; i < cells; ++i) {
      A0[i] = A[i] = AS[i];
      Q0[i] = Q[i] = QS[i];
      H[i] = A[i] / width;
      P[i] = width + 2.0 * H[i];
      AS[i] = QS[i] = 0.0;
    }
  }
  static constexpr double dx = 10.0;
  int64_t n;
  std::vector<double> a0, q0, a, q, as, qs, z, h, perimeter, f1, f2, f3, f5;
};

Reference& reference() {
  static Reference r(1'000'000);
  return r;
}

void BM_NetworkStep(benchmark::State& state) {
  NetworkCase& c = network_case();
  use_threads(static_cast<int>(state.range(0)));
  c.step();
  for (auto _ : state) c.step();
  state.SetItemsProcessed(state.iterations() * c.network->computed_nodes.count);
  state.counters["bytes_per_node"] = c.bytes_per_node;
  state.counters["computed_nodes"] = c.network->computed_nodes.count;
  state.counters["computed_borders"] = c.network->computed_borders.count;
}

void BM_ReferenceStep(benchmark::State& state) {
  Reference& r = reference();
  use_threads(static_cast<int>(state.range(0)));
  r.step();
  for (auto _ : state) r.step();
  state.SetItemsProcessed(state.iterations() * r.n);
}

// The state after the network's first ten steps on one thread, folded bit by bit into a
// 64-bit FNV-1a digest of every node's area and discharge (counters `digest_high` and
// `digest_low`, its two 32-bit halves, and in full as the label): two builds that step the network the same way give the
// same digest. It runs first, from the start state.
void BM_StateDigest(benchmark::State& state) {
  NetworkCase& c = network_case();
  use_threads(1);
  uint64_t digest = 14695981039346656037ull;
  for (auto _ : state) {
    for (int k = 0; k < 10; ++k) c.step();
    for (int32_t i = 1; i <= c.network->node_count; ++i) {
      const NODE_1D_FV& node = *c.network->nodes(i);
      for (double v : {node.unknowns(2).start_value, node.unknowns(3).start_value}) {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        for (int b = 0; b < 8; ++b) {
          digest ^= (bits >> (8 * b)) & 0xffu;
          digest *= 1099511628211ull;
        }
      }
    }
  }
  state.counters["digest_high"] = static_cast<double>(digest >> 32);
  state.counters["digest_low"] = static_cast<double>(digest & 0xffffffffu);
  char hex[19];
  std::snprintf(hex, sizeof hex, "0x%016llx", static_cast<unsigned long long>(digest));
  state.SetLabel(hex);
}

// The ratios of the goals, the two sides taking turns on 1 and on 4 threads.
void BM_StepRatios(benchmark::State& state) {
  NetworkCase& c = network_case();
  Reference& r = reference();
  const double nodes = c.network->computed_nodes.count;
  const double cells = static_cast<double>(r.n);
  bench::TURNS one, four;
  for (auto _ : state) {
    use_threads(1);
    one = bench::time_in_turns(5, 2, [&] { c.step(); }, [&] { r.step(); });
    use_threads(4);
    four = bench::time_in_turns(5, 2, [&] { c.step(); }, [&] { r.step(); });
  }
  // Node updates per second: nodes / time.
  state.counters["ratio_to_reference"] = (nodes / one.ours_ms) / (cells / one.peer_ms);
  state.counters["speedup_4_threads"] = one.ours_ms / four.ours_ms;
  state.counters["reference_speedup_4_threads"] = one.peer_ms / four.peer_ms;
  state.counters["network_ms_1"] = one.ours_ms;
  state.counters["network_ms_4"] = four.ours_ms;
  state.counters["reference_ms_1"] = one.peer_ms;
  state.counters["reference_ms_4"] = four.peer_ms;
  state.counters["bytes_per_node"] = c.bytes_per_node;
  state.counters["mapped_bytes_per_node"] = c.mapped_bytes_per_node;
  state.counters["reference_bytes_per_node"] = 13.0 * sizeof(double);
}

// The machine made busy for one row: a spinning thread on every core but one, stopped when the
// object goes.
struct SPINNING_LOAD {
  explicit SPINNING_LOAD(int threads) {
    for (int k = 0; k < threads; ++k)
      spinners.emplace_back([this] {
        volatile double x = 1.0;
        while (!done.load(std::memory_order_relaxed)) x = x * 1.0000001 + 1e-9;
      });
  }
  ~SPINNING_LOAD() {
    done = true;
    for (std::thread& t : spinners) t.join();
  }
  std::atomic<bool> done{false};
  std::vector<std::thread> spinners;
};

// The 1-minute load average of the machine, as uptime shows it.
double load_average() {
  double load[1] = {0.0};
  return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

// A 200-node reach on a machine whose other cores are busy: 100 steps at the automatic setting
// against 100 on one thread, in turns (`automatic_to_one`, goal at most 1.1), and, for scale, a
// few steps on every core scaled to 100 (`every_core_to_one`, what a step that takes every core
// costs there).
void BM_SmallReachUnderLoad(benchmark::State& state) {
  NetworkCase c(1, 200, 200 * 50.0);
  const int cores = available_cores();
  const double load_before = load_average();
  SPINNING_LOAD load(cores - 1);
  const auto steps = [&] {
    for (int k = 0; k < 100; ++k) c.step();
  };
  constexpr int few = 4;
  const auto few_steps = [&] {
    for (int k = 0; k < few; ++k) c.step();
  };
  bench::TURNS automatic;
  double every_core_ms = 0.0;
  int automatic_threads = 0;
  for (auto _ : state) {
    automatic = bench::time_in_turns(
        5, 3, [&] { use_threads(1); host_thread_setting() = 0; }, steps, [&] { use_threads(1); }, steps);
    host_thread_setting() = 0;
    automatic_threads = c.network->step_thread_count_1d();
    // Every core under the load is slow enough that a few steps tell (seconds for 100).
    use_threads(cores);
    every_core_ms = 1e3 * bench::mean_seconds(1, [] {}, few_steps) * (100.0 / few);
  }
  use_threads(1);
  state.counters["automatic_to_one"] = automatic.ratio;
  state.counters["automatic_ms_100_steps"] = automatic.ours_ms;
  state.counters["one_thread_ms_100_steps"] = automatic.peer_ms;
  state.counters["automatic_threads"] = automatic_threads;
  state.counters["every_core_to_one"] = every_core_ms / automatic.peer_ms;
  state.counters["every_core_ms_100_steps"] = every_core_ms;
  state.counters["nodes"] = c.network->computed_nodes.count;
  state.counters["spinning_threads"] = cores - 1;
  state.counters["load_before"] = load_before;
  state.counters["load_after"] = load_average();
}

// Where a second thread starts to pay on one reach: the step time of a reach of range(0) nodes
// on 2 and on 4 threads against 1, in turns (`two_to_one`, `four_to_one`; below 1 the threads
// gain), and at the automatic setting, which adds a thread per nodes_per_thread_1d nodes
// (`automatic_to_one`).
void BM_ReachThreadSweep(benchmark::State& state) {
  const int nodes = static_cast<int>(state.range(0));
  NetworkCase c(1, nodes, nodes * 50.0);
  const int repeat = std::max(1, 200000 / nodes);
  const auto steps = [&] {
    for (int k = 0; k < repeat; ++k) c.step();
  };
  bench::TURNS two, four, chosen;
  for (auto _ : state) {
    two = bench::time_in_turns(5, 2, [&] { use_threads(2); }, steps, [&] { use_threads(1); }, steps);
    four = bench::time_in_turns(5, 2, [&] { use_threads(4); }, steps, [&] { use_threads(1); }, steps);
    chosen = bench::time_in_turns(
        5, 2, [&] { use_threads(1); host_thread_setting() = 0; }, steps, [&] { use_threads(1); }, steps);
  }
  use_threads(1);
  state.counters["automatic_to_one"] = chosen.ratio;
  state.counters["two_to_one"] = two.ratio;
  state.counters["four_to_one"] = four.ratio;
  state.counters["one_thread_us_per_step"] = 1e3 * two.peer_ms / repeat;
  state.counters["automatic_threads"] = automatic_thread_count(nodes, nodes_per_thread_1d);
  state.counters["load"] = load_average();
}

BENCHMARK(BM_StateDigest)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NetworkStep)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReferenceStep)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StepRatios)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmallReachUnderLoad)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReachThreadSweep)
    ->Arg(1 << 10)
    ->Arg(1 << 12)
    ->Arg(1 << 14)
    ->Arg(1 << 16)
    ->Arg(1 << 17)
    ->Arg(1 << 18)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace nolt

int main(int argc, char** argv) {
  const std::filesystem::path scratch = nolt::bench::scratch_folder("fv1d_step");
  return nolt::bench::run_benchmarks(argc, argv, &scratch);
}
