// A 100 x 100 lattice of junctions between two reservoirs, with demands and Hazen-Williams
// pipes, brought to its steady state by the network's Newton loop with the sparse system and
// the direct solver. In the same run a plain sparse Newton solves the same heads and flows
// with one compressed-row matrix and the same direct solver, and, when node and epanet-js are
// present, EPANET solves the same network (its solve alone timed by its script).
// Counters: newton_iterations, ratio_to_plain_newton (plain time / our time, goal at least
// 0.5), ratio_to_epanet (EPANET's solve time / ours), max_head_difference (m, ours against
// the plain Newton's).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "network/run/network_run.hpp"
#include "network/run/run_fixtures.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "numerics/sparse/sparse_solvers.hpp"

namespace {

using namespace nolt;
using Clock = std::chrono::steady_clock;

constexpr int32_t side = 100;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// The plain Newton: unknowns the pipe discharges 1..P, then the junction heads; rows the
// pipes' loss K Q |Q|^0.852 - (H_up - H_down) and the junctions' balance.
struct PLAIN_NEWTON {
  const test::NETWORK_CASE& c;
  int32_t p = 0, j = 0, s = 0;
  SPARSE_CSR_MATRIX a;
  std::vector<int32_t> pipe_entry;  // position of (pipe row, own column)
  std::vector<double> k;
  std::vector<std::vector<int32_t>> node_links;
  Array1<double> q_and_h, rhs, dx;
  int32_t iterations = 0;

  explicit PLAIN_NEWTON(const test::NETWORK_CASE& cs) : c(cs) {
    p = static_cast<int32_t>(c.links.size());
    j = static_cast<int32_t>(c.junctions.size());
    s = test::store_count(c);
    node_links.resize(static_cast<size_t>(s + j) + 1);
    for (int32_t i = 1; i <= p; ++i) {
      const auto& l = c.links[size_t(i - 1)];
      node_links[l.from].push_back(-i);
      node_links[l.to].push_back(i);
      k.push_back(10.67 * l.length / (std::pow(l.roughness, 1.852) * std::pow(l.diameter, 4.8704)));
    }
    const int32_t n = p + j;
    std::vector<int32_t> rows{1}, cols;
    for (int32_t i = 1; i <= p; ++i) {
      const auto& l = c.links[size_t(i - 1)];
      std::vector<int32_t> r{i};
      for (const int32_t node : {l.from, l.to}) {
        if (node > s) r.push_back(p + node - s);
      }
      std::sort(r.begin(), r.end());
      cols.insert(cols.end(), r.begin(), r.end());
      rows.push_back(static_cast<int32_t>(cols.size()) + 1);
    }
    for (int32_t m = 1; m <= j; ++m) {
      std::vector<int32_t> r;
      for (const int32_t e : node_links[size_t(s + m)]) r.push_back(std::abs(e));
      std::sort(r.begin(), r.end());
      cols.insert(cols.end(), r.begin(), r.end());
      rows.push_back(static_cast<int32_t>(cols.size()) + 1);
    }
    a.init_sparse_matrix();
    a.n = n;
    a.nnz = static_cast<int32_t>(cols.size());
    a.rows.allocate(n + 1);
    for (int32_t i = 1; i <= n + 1; ++i) a.rows(i) = rows[size_t(i - 1)];
    a.columns.allocate(a.nnz);
    for (int32_t i = 1; i <= a.nnz; ++i) a.columns(i) = cols[size_t(i - 1)];
    a.values.allocate(a.nnz);
    q_and_h.allocate(n);
    rhs.allocate(n);
    dx.allocate(n);
  }

  double& at(int32_t r, int32_t col) {
    for (int32_t e = a.rows(r); e < a.rows(r + 1); ++e) {
      if (a.columns(e) == col) return a.values(e);
    }
    return a.values(a.rows(r));  // not reached: every entry is in the pattern
  }
  double head(int32_t node) const {
    return node <= s ? c.stores[size_t(node - 1)].bottom + c.stores[size_t(node - 1)].height
                     : q_and_h(p + node - s);
  }

  void solve() {
    for (int32_t i = 1; i <= p; ++i) q_and_h(i) = c.links[size_t(i - 1)].discharge;
    for (int32_t m = 1; m <= j; ++m) q_and_h(p + m) = c.junctions[size_t(m - 1)].head;
    PARDISO_NOLT direct;
    iterations = 0;
    for (double err = 1.0; err > 1e-10 && iterations < 100;) {
      ++iterations;
      a.values.fill(0.0);
      for (int32_t i = 1; i <= p; ++i) {
        const auto& l = c.links[size_t(i - 1)];
        const double q = q_and_h(i);
        const double aq = std::max(std::fabs(q), 1e-12);
        at(i, i) = 1.852 * k[size_t(i - 1)] * std::pow(aq, 0.852);
        rhs(i) = -(k[size_t(i - 1)] * q * std::pow(aq, 0.852) - (head(l.from) - head(l.to)));
        if (l.from > s) at(i, p + l.from - s) = -1.0;
        if (l.to > s) at(i, p + l.to - s) = 1.0;
      }
      for (int32_t m = 1; m <= j; ++m) {
        double r = -c.junctions[size_t(m - 1)].demand;
        for (const int32_t e : node_links[size_t(s + m)]) {
          const double sign = e > 0 ? 1.0 : -1.0;
          at(p + m, std::abs(e)) = sign;
          r += sign * q_and_h(std::abs(e));
        }
        rhs(p + m) = -r;
      }
      dx.fill(0.0);
      direct.solve_system_pardiso_full(a, dx, rhs, a.n);
      err = 0.0;
      for (int32_t i = 1; i <= a.n; ++i) {
        q_and_h(i) += dx(i);
        err = std::max(err, std::fabs(dx(i)));
      }
    }
  }
};

void BM_NetworkSteadyLattice(benchmark::State& state) {
  install_network_run_operations();
  const test::NETWORK_CASE c = test::lattice_case(side, side);
  double ours = 0.0, plain = 0.0, head_difference = 0.0;
  int32_t iterations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    test::NETWORK_HOLDER h;
    test::build_case(h, c);
    h.net.use_sparse_solver = true;
    h.net.use_direct_sparse_solver = true;
    h.net.end_time = 0.5;  // one step: the steady state, no inertia
    state.ResumeTiming();
    const Clock::time_point t0 = Clock::now();
    iterate_network_time_steps(h.net);
    ours += seconds_since(t0);
    state.PauseTiming();
    iterations = h.net.last_step_increments.count;
    PLAIN_NEWTON reference(c);
    const Clock::time_point t1 = Clock::now();
    reference.solve();
    plain += seconds_since(t1);
    for (int32_t m = 1; m <= reference.j; ++m) {
      head_difference = std::max(
          head_difference, std::fabs(h.net.chamber(reference.s + m).head(1) -
                                     test::atmospheric_head - reference.head(reference.s + m)));
    }
    state.ResumeTiming();
  }
  state.counters["newton_iterations"] = iterations;
  state.counters["ratio_to_plain_newton"] = plain / ours;
  state.counters["max_head_difference"] = head_difference;
  if (test::epanet_unavailable().empty()) {
    test::EPANET_RESULT r;
    if (test::run_epanet(test::epanet_input(c), bench::scratch_folder("network").string(), r)) {
      state.counters["ratio_to_epanet"] = r.solve_seconds / (ours / state.iterations());
    }
  }
}
BENCHMARK(BM_NetworkSteadyLattice)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The Newton loop's steady state on a lattice by its dense system, its sparse one (direct
// solver) and the form the loop chooses by itself, at about 10, 100, 1,000 and 10,000 unknowns.
// Counters: unknowns (count_network_unknowns), dense_ms, sparse_ms, default_ms,
// dense_to_sparse (dense time / sparse time: above 1 the sparse system is the faster),
// default_to_best (the chosen form's time / the faster form's, goal at most 1.05). Each pair is
// timed in turns within one window, the median ratio of 5 rounds (11 for the chosen form).
enum class ROAD { dense, sparse, chosen };

// With `one_iteration` a run is its first Newton iteration alone (the cap of the step's
// iterations stops it there): every form takes the same iterations to the same state, so the
// ratio of one iteration is the ratio of the solves, and the dense system of 10,000 unknowns,
// minutes a solve, is timed in one of its iterations.
struct LATTICE_RUN {
  test::NETWORK_CASE c;
  std::unique_ptr<test::NETWORK_HOLDER> h;
  bool one_iteration = false;
  void prepare(ROAD road) {
    h = std::make_unique<test::NETWORK_HOLDER>();
    test::build_case(*h, c);
    NETWORK_BERNOULLI& net = h->net;
    net.end_time = 0.5;  // one step: the steady state, no inertia
    if (road == ROAD::dense) net.sparse_from_unknowns = 0;
    if (road == ROAD::sparse) net.use_sparse_solver = net.use_direct_sparse_solver = true;
    if (one_iteration) net.step_iteration_cap = 1;
  }
  void run() {
    ConsoleCapture quiet;
    try {
      iterate_network_time_steps(h->net);
    } catch (const ProcessStop&) {
      if (!one_iteration) throw;
    }
  }
};

// Mean seconds of one of `calls` runs of a road, each after its untimed preparation; a warm-up
// run first where the runs are short.
double seconds_of(LATTICE_RUN& r, ROAD road, int calls, bool warm) {
  if (warm) {
    r.prepare(road);
    r.run();
  }
  double total = 0.0;
  for (int k = 0; k < calls; ++k) {
    r.prepare(road);
    const Clock::time_point t0 = Clock::now();
    r.run();
    total += seconds_since(t0);
  }
  return total / calls;
}

// Median over the rounds of time(first) / time(second), the two timed in turns; the mean times
// in milliseconds.
bench::TURNS roads_in_turns(LATTICE_RUN& r, ROAD first, ROAD second, int rounds, int calls,
                            bool warm) {
  bench::TURNS t;
  std::vector<double> ratios;
  for (int k = 0; k < rounds; ++k) {
    const double x = seconds_of(r, first, calls, warm);
    const double y = seconds_of(r, second, calls, warm);
    ratios.push_back(x / y);
    t.ours_ms += 1e3 * x / rounds;
    t.peer_ms += 1e3 * y / rounds;
  }
  t.ratio = bench::median_of(std::move(ratios));
  return t;
}

void BM_DenseToSparse(benchmark::State& state) {
  install_network_run_operations();
  LATTICE_RUN r;
  r.c = test::lattice_case(static_cast<int32_t>(state.range(0)),
                           static_cast<int32_t>(state.range(1)));
  r.prepare(ROAD::chosen);
  const int32_t unknowns = count_network_unknowns(r.h->net);
  // The big dense system takes minutes a solve: one iteration, one run a round, no warm-up.
  const bool big = unknowns > 3000;
  r.one_iteration = big;
  const int calls = big ? 1 : unknowns > 300 ? 3 : 50;
  const int rounds = big ? 1 : 5;
  bench::TURNS forms, chosen;
  for (auto _ : state) {
    forms = roads_in_turns(r, ROAD::dense, ROAD::sparse, rounds, calls, !big);
    const ROAD best = forms.ratio > 1.0 ? ROAD::sparse : ROAD::dense;
    // The chosen form against the faster, in turns (the same road twice when it is that one:
    // the ratio then shows the timing's own spread); the big case reuses its one pair.
    if (big) {
      const bool sparse_chosen = unknowns >= r.h->net.sparse_from_unknowns;
      chosen.ours_ms = sparse_chosen ? forms.peer_ms : forms.ours_ms;
      chosen.ratio = chosen.ours_ms / std::min(forms.ours_ms, forms.peer_ms);
    } else {
      chosen = roads_in_turns(r, ROAD::chosen, best, 11, calls, true);
    }
  }
  state.counters["unknowns"] = unknowns;
  state.counters["dense_ms"] = forms.ours_ms;
  state.counters["sparse_ms"] = forms.peer_ms;
  state.counters["default_ms"] = chosen.ours_ms;
  state.counters["dense_to_sparse"] = forms.ratio;
  state.counters["default_to_best"] = chosen.ratio;
}
BENCHMARK(BM_DenseToSparse)
    ->Args({1, 3})
    ->Args({6, 6})
    ->Args({19, 18})
    ->Args({58, 58})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// A network of the size and kind of the field's third standard example: 92 junctions on a
// 23 x 4 lattice with loops, two reservoirs lifted by a pump each into the lattice, two tanks
// that float on it, daily demand patterns, 168 hourly periods.
test::NETWORK_CASE net3_sized_case() {
  test::NETWORK_CASE c;
  constexpr int32_t nx = 23, ny = 4;
  // Reservoirs R1, R2 held at 10 m; tanks R3, R4 on the lattice (bottom, water, area, roof).
  c.stores = {{0.0, 10.0}, {0.0, 10.0}, {50.0, 6.0, 800.0, 12.0, false},
              {50.0, 6.0, 800.0, 12.0, false}};
  const int32_t s = store_count(c);
  std::vector<double> pattern;
  for (int h = 0; h < 24; ++h) pattern.push_back(1.0 + 0.4 * std::sin(2.0 * M_PI * (h - 6) / 24.0));
  for (int32_t k = 1; k <= nx * ny; ++k) {
    const double elevation = 5.0 + (k * 7) % 20;
    c.junctions.push_back({elevation, (1.0 + 0.5 * (k % 5)) * 1e-3, 55.0, pattern});
  }
  const auto j = [s](int32_t i, int32_t jj) { return s + nx * (jj - 1) + i; };
  for (int32_t jj = 1; jj <= ny; ++jj) {
    for (int32_t i = 1; i <= nx; ++i) {
      if (i < nx) c.links.push_back({j(i, jj), j(i + 1, jj), i % 4 == 1 ? 0.3 : 0.2, 300.0,
                                     120.0, 8, 1e-3});
      if (jj < ny && i % 2 == 0) {
        c.links.push_back({j(i, jj), j(i, jj + 1), 0.2, 250.0, 110.0, 8, 1e-3});
      }
    }
  }
  c.links.push_back({3, j(8, 2), 0.3, 200.0, 130.0, 8, 0.0});
  c.links.push_back({4, j(16, 3), 0.3, 200.0, 130.0, 8, 0.0});
  c.pumps = {{1, j(1, 1), 50.0, 0.12, 0.1}, {2, j(nx, ny), 50.0, 0.12, 0.1}};
  c.time_step = 3600.0;
  c.periods = 168;
  return c;
}

// The whole run of the Net3-sized network (its static start, then 168 hourly periods) against
// EPANET's run of the same network, same periods (its hydraulic solve of the whole duration,
// timed by its script), when node and epanet-js are present. The machine's speed drifts by tens
// of per cent within seconds, so the two are timed in turns: each round builds the network
// (untimed), times one whole run of ours, then one EPANET run; both sides take the same
// statistic, the median over the rounds.
// Counters: ours_ms, reference_ms (the medians of the rounds), to_reference (the median of the
// rounds' ours / EPANET's, goal at most 1.0), max_head_difference (m, at the last period, over
// every node; the two tools integrate the tanks' levels over a period differently).
void BM_Net3SizedRun(benchmark::State& state) {
  install_network_run_operations();
  const test::NETWORK_CASE c = net3_sized_case();
  constexpr int rounds = 15;
  const bool reference = test::epanet_unavailable().empty();
  const std::string input = test::epanet_input(c);
  std::vector<double> ours_runs, reference_runs, ratios;
  double head_difference = 0.0;
  std::unique_ptr<test::NETWORK_HOLDER> last;
  test::EPANET_RESULT r;
  bool reference_failed = false;
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      auto h = std::make_unique<test::NETWORK_HOLDER>();
      test::build_case(*h, c);
      h->net.end_time = c.periods * c.time_step;
      double ours = 0.0;
      {
        ConsoleCapture quiet;
        const Clock::time_point t0 = Clock::now();
        start_network_computation(h->net);
        iterate_network_time_steps(h->net);
        ours = seconds_since(t0);
      }
      ours_runs.push_back(ours);
      last = std::move(h);
      if (!reference || reference_failed) continue;
      r = test::EPANET_RESULT();
      if (!test::run_epanet(input, bench::scratch_folder("network").string(), r)) {
        reference_failed = true;
        continue;
      }
      reference_runs.push_back(r.solve_seconds);
      ratios.push_back(ours / r.solve_seconds);
    }
    state.SetIterationTime(bench::median_of(ours_runs));
  }
  state.counters["ours_ms"] = 1e3 * bench::median_of(ours_runs);
  if (!reference) return;
  if (reference_failed) {
    bench::fail_row(state, "EPANET did not run on the Net3-sized network");
    return;
  }
  for (int32_t k = 1; k <= last->net.chamber_count; ++k) {
    const auto it = r.heads.find(test::epanet_node(c, k));
    if (it == r.heads.end()) continue;
    head_difference = std::max(
        head_difference,
        std::fabs(last->net.chamber(k).head(last->net.chamber(k).head.size()) -
                  test::atmospheric_head - it->second));
  }
  state.counters["reference_ms"] = 1e3 * bench::median_of(reference_runs);
  state.counters["to_reference"] = bench::median_of(ratios);
  state.counters["max_head_difference"] = head_difference;
}
BENCHMARK(BM_Net3SizedRun)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return nolt::bench::run_benchmarks(argc, argv); }
