// The set-up of a network's nonlinear program (counts, numbering, positions, bounds, start
// point, Jacobian and Hessian structures) on square lattices of chambers joined by pipes, over
// a horizon of 4 steps. Its time should grow as P log P at most, P the produced Hessian
// entries (one sort of their keys, linear passes otherwise): nlp_structure_nlogn_growth
// compares the time per P log P at 10^5 chambers with that at 10^3 (goal: at most 2).
// produced_per_unknown reports the produced Hessian entries per unknown of the program.
//
// The solve: a 32 x 32 lattice of junctions between two reservoirs, with demands and
// Hazen-Williams pipes, solved once as a one-step program by the optimiser and, in the same
// program, by the network's sparse Newton time loop for the same step (its steady state).
// nlp_to_newton_ratio is the program's solve time over the Newton loop's (goal: at most 30);
// ipopt_iterations (the optimiser's own count) and ipopt_point_evaluations (iterations and
// line-search trials) are reported, max_head_difference (m) shows both reach one state.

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
#include "network/run/network_run.hpp"
#include "network/run/run_fixtures.hpp"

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

int32_t evaluations = 0;

void BM_NetworkNlpSolve(benchmark::State& state) {
  install_network_run_operations();
  const test::NETWORK_CASE c = test::lattice_case(32, 32);
  double program = 0.0, newton = 0.0, difference = 0.0;
  int32_t iterations = 0, ipopt_iterations = 0;
  for (auto _ : state) {
    // The wrapper evaluates once per new point of the optimiser: its iterations and trials.
    install_network_nlp_values();
    network_program_evaluator() = [](NETWORK_BERNOULLI& net) {
      ++evaluations;
      evaluate_network_nlp_values(net);
    };
    test::NETWORK_HOLDER a, b;
    test::build_case(a, c);
    test::build_case(b, c);
    b.net.use_sparse_solver = true;
    b.net.use_direct_sparse_solver = true;
    const auto t0 = std::chrono::steady_clock::now();
    test::solve_case_as_program(a);
    iterations = evaluations;
    ipopt_iterations = a.net.optimisation_problem->iteration_count;
    evaluations = 0;
    const auto t1 = std::chrono::steady_clock::now();
    start_network_computation(b.net);
    const auto t2 = std::chrono::steady_clock::now();
    program += std::chrono::duration<double>(t1 - t0).count();
    newton += std::chrono::duration<double>(t2 - t1).count();
    for (int32_t k = 3; k <= a.net.chamber_count; ++k) {
      difference =
          std::max(difference, std::abs(a.net.chamber(k).head(1) - b.net.chamber(k).head(1)));
    }
  }
  state.counters["nlp_to_newton_ratio"] = program / newton;
  state.counters["ipopt_iterations"] = ipopt_iterations;
  state.counters["ipopt_point_evaluations"] = iterations;
  state.counters["max_head_difference"] = difference;
  state.counters["program_ms"] = 1e3 * program / state.iterations();
  state.counters["newton_ms"] = 1e3 * newton / state.iterations();
}
BENCHMARK(BM_NetworkNlpSolve)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return nolt::bench::run_benchmarks(argc, argv); }
