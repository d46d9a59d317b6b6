// The sparse Newton structure of a network time step on square lattices of chambers joined by
// pipes, built once per run: its time should grow as n log n at most (a counting sort by row
// and short sorts within rows). newton_structure_nlogn_growth compares the time per n log n at
// 10^5 chambers with that at 10^3 (goal: at most 2).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "bench_support.hpp"
#include "network/numbering/network_fixtures.hpp"
#include "network/numbering/newton_structure.hpp"

namespace {

using namespace nolt;

void put(NETWORK_EQUATION_ROW& row, int32_t c) {
  ++row.count;
  row.columns(row.count) = c;
  row.coefficients(row.count) = 1.0;
}

// Rows with the columns of the element equations: a chamber on itself and its pipes, a pipe
// on itself and its two chambers.
void install_rows() {
  NETWORK_EQUATIONS& eq = network_equations();
  eq.chamber_equation = [](CHAMBER& c, NETWORK_EQUATION_ROW& row, double, int32_t) {
    put(row, c.unknown_number);
    for (int32_t s = 1; s <= c.link_count; ++s) put(row, c.pipes(s)->unknown_number);
  };
  eq.air_mass_equation = [](CHAMBER& c, NETWORK_EQUATION_ROW& row, double, int32_t) {
    put(row, c.air_unknown_number);
    put(row, c.unknown_number);
  };
  eq.pipe_equation = [](PIPE& p, NETWORK_EQUATION_ROW& row, double, int32_t) {
    put(row, p.unknown_number);
    put(row, p.upstream_chamber->unknown_number);
    put(row, p.downstream_chamber->unknown_number);
  };
}

// The lattice with about n chambers, sparse solver and dry-chamber rows.
NETWORK_BERNOULLI& lattice(int64_t n) {
  static std::vector<std::pair<int64_t, std::unique_ptr<NETWORK_BERNOULLI>>> made;
  for (auto& [size, net] : made) {
    if (size == n) return *net;
  }
  const int32_t side = static_cast<int32_t>(std::lround(std::sqrt(static_cast<double>(n))));
  auto net = std::make_unique<NETWORK_BERNOULLI>();
  test::build_network(*net, side * side, 0, test::lattice_links(side, side));
  net->use_sparse_solver = true;
  net->add_dry_chamber_rows = true;
  made.emplace_back(n, std::move(net));
  return *made.back().second;
}

double build_seconds(NETWORK_BERNOULLI& net) {
  SPARSE_CSR_MATRIX matrix;
  Array1<int32_t> positions, starts;
  int32_t equations = 0;
  const auto t0 = std::chrono::steady_clock::now();
  build_newton_structure(net, matrix, positions, starts, equations);
  benchmark::DoNotOptimize(matrix.nnz);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_NewtonStructure(benchmark::State& state) {
  install_rows();
  NETWORK_BERNOULLI& net = lattice(state.range(0));
  for (auto _ : state) {
    SPARSE_CSR_MATRIX matrix;
    Array1<int32_t> positions, starts;
    int32_t equations = 0;
    build_newton_structure(net, matrix, positions, starts, equations);
    benchmark::DoNotOptimize(matrix.nnz);
    state.counters["stored_entries"] = matrix.nnz;
  }
  state.SetItemsProcessed(state.iterations() * net.chamber_count);
}
BENCHMARK(BM_NewtonStructure)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Fastest of repeated builds at 10^3 and 10^5, timed in alternation so that a change of the
// machine's speed touches both sizes.
void BM_NewtonStructureGrowth(benchmark::State& state) {
  install_rows();
  NETWORK_BERNOULLI& small = lattice(1000);
  NETWORK_BERNOULLI& large = lattice(100000);
  std::vector<double> t_small, t_large;
  for (auto _ : state) {
    for (int round = 0; round < 7; ++round) {
      for (int k = 0; k < 20; ++k) t_small.push_back(build_seconds(small));
      t_large.push_back(build_seconds(large));
    }
  }
  const auto per_nlogn = [](double t, double n) { return t / (n * std::log(n)); };
  const double n_small = small.chamber_count, n_large = large.chamber_count;
  const double a = bench::fastest(t_small), b = bench::fastest(t_large);
  state.counters["newton_structure_nlogn_growth"] = per_nlogn(b, n_large) / per_nlogn(a, n_small);
  state.counters["small_ms"] = 1e3 * a;
  state.counters["large_ms"] = 1e3 * b;
}
BENCHMARK(BM_NewtonStructureGrowth)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return nolt::bench::run_benchmarks(argc, argv); }
