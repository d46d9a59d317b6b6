// The set-up of a network's nonlinear program (counts, numbering, positions, bounds, start
// point, Jacobian and Hessian structures) on square lattices of chambers joined by pipes, over
// a horizon of 4 steps. Its time should grow as P log P at most, P the produced Hessian
// entries (one sort of their keys, linear passes otherwise): nlp_structure_nlogn_growth
// compares the time per P log P at 10^5 chambers with that at 10^3 (goal: at most 2).
// produced_per_unknown reports the produced Hessian entries per unknown of the program.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "bench_support.hpp"
#include "network/equations/equations.hpp"
#include "network/nlp/network_nlp.hpp"
#include "network/numbering/network_fixtures.hpp"

namespace {

using namespace nolt;

constexpr int32_t horizon_steps = 4;

// The lattice with about n chambers, its chambers in the program, one step of 60 s under way.
NETWORK_BERNOULLI& lattice(int64_t n) {
  static std::vector<std::pair<int64_t, std::unique_ptr<NETWORK_BERNOULLI>>> made;
  for (auto& [size, net] : made) {
    if (size == n) return *net;
  }
  install_network_equations();
  const int32_t side = static_cast<int32_t>(std::lround(std::sqrt(static_cast<double>(n))));
  auto net = std::make_unique<NETWORK_BERNOULLI>();
  test::build_network(*net, side * side, 0, test::lattice_links(side, side), 0, horizon_steps);
  net->time_step = 60.0;
  net->current_time = 60.0;
  net->end_time = 60.0 * (horizon_steps + 1);
  net->equation_mode = 2;
  net->outflow_limiting_steps.allocate(horizon_steps);
  net->outflow_limiting_steps.fill(false);
  for (int32_t k = 1; k <= net->chamber_count; ++k) net->chamber(k).air_rows_in_program = true;
  net->create_model_optimisation_problem(1);
  // The supply areas are taken as walked (a one-place slot list marks a chamber walked): each
  // walk of the partition resets every element, quadratic on a lattice of plain chambers.
  for (int32_t k = 1; k <= net->plain_chamber_count; ++k) {
    net->chamber(k).supply_slots.allocate(1);
    net->chamber(k).supply_slots(1) = k;
  }
  made.emplace_back(n, std::move(net));
  return *made.back().second;
}

double build_seconds(NETWORK_BERNOULLI& net) {
  const auto t0 = std::chrono::steady_clock::now();
  build_network_nlp(net);
  benchmark::DoNotOptimize(net.optimisation_problem->nele_hess);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_NetworkNlpStructure(benchmark::State& state) {
  NETWORK_BERNOULLI& net = lattice(state.range(0));
  for (auto _ : state) build_network_nlp(net);
  const IPOPT_PROBLEM& p = *net.optimisation_problem;
  state.counters["unknowns"] = p.n;
  state.counters["produced_hessian_entries"] = p.n_hess_entries;
  state.counters["produced_per_unknown"] = static_cast<double>(p.n_hess_entries) / p.n;
  state.counters["jacobian_entries"] = p.nele_jac;
  state.SetItemsProcessed(state.iterations() * p.n_hess_entries);
}
BENCHMARK(BM_NetworkNlpStructure)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Fastest of repeated set-ups at 10^3 and 10^5, timed in alternation so that a change of the
// machine's speed touches both sizes.
void BM_NetworkNlpStructureGrowth(benchmark::State& state) {
  NETWORK_BERNOULLI& small = lattice(1000);
  NETWORK_BERNOULLI& large = lattice(100000);
  std::vector<double> t_small, t_large;
  for (auto _ : state) {
    for (int round = 0; round < 5; ++round) {
      for (int k = 0; k < 20; ++k) t_small.push_back(build_seconds(small));
      t_large.push_back(build_seconds(large));
    }
  }
  const auto per_plogp = [](double t, double p) { return t / (p * std::log(p)); };
  const double p_small = small.optimisation_problem->n_hess_entries;
  const double p_large = large.optimisation_problem->n_hess_entries;
  const double a = bench::fastest(t_small), b = bench::fastest(t_large);
  state.counters["nlp_structure_nlogn_growth"] = per_plogp(b, p_large) / per_plogp(a, p_small);
  state.counters["produced_per_unknown"] = p_large / large.optimisation_problem->n;
  state.counters["small_ms"] = 1e3 * a;
  state.counters["large_ms"] = 1e3 * b;
}
BENCHMARK(BM_NetworkNlpStructureGrowth)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return nolt::bench::run_benchmarks(argc, argv); }
