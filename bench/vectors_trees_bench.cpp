// Building the tree network of a binary tree of branches (10^4 and 10^5 branches), beside a
// plain sort of the same number of end coordinates; simplifying a pipe lattice beside building
// its trees.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "vectors/trees/zone_trees.hpp"

namespace {

using namespace nolt;

// Branch i joins point parent(i) = i / 2 to point i; points lie on a 1000-wide lattice and rise
// with their depth, so the outlet is point 1.
void fill_network(TREE_ZONES& set, int32_t branches) {
  set.zones.add_zone_to_list(new ZONE);
  auto at = [](int32_t p, double& x, double& y, double& z) {
    x = p % 1000;
    y = p / 1000;
    z = 0.0;
    for (int32_t q = p; q > 1; q /= 2) z += 1.0;
  };
  for (int32_t i = 2; i <= branches + 1; ++i) {
    double x0, y0, z0, x1, y1, z1;
    at(i / 2, x0, y0, z0);
    at(i, x1, y1, z1);
    auto* v = new VECTOR;
    v->add_point_to_vector(x0, y0, z0);
    v->add_point_to_vector(0.5 * (x0 + x1) + 0.25, 0.5 * (y0 + y1), 0.5 * (z0 + z1));
    v->add_point_to_vector(x1, y1, z1);
    set.zones.zone(1).vectors.add_vector_to_list(v);
  }
}

void BM_build_tree_network(benchmark::State& state) {
  TREE_ZONES set;
  fill_network(set, static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    set.build_tree_network();
    benchmark::DoNotOptimize(set.nb_trees);
  }
  state.counters["trees"] = set.nb_trees;
}
BENCHMARK(BM_build_tree_network)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The reference: one std::sort of the 2 x branches end abscissas.
void BM_sort_end_coordinates(benchmark::State& state) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> u(0.0, 1000.0);
  std::vector<double> ends(2 * state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    for (double& e : ends) e = u(rng);
    state.ResumeTiming();
    std::sort(ends.begin(), ends.end());
    benchmark::DoNotOptimize(ends.data());
  }
}
BENCHMARK(BM_sort_end_coordinates)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Simplification of a pipe lattice (a trunk along x = 0, one row of pipes per lattice row), each
// pipe ending 0.01 short of the next so that every end is snapped and many are cut: about 10^4
// and 10^5 pipes, beside one build of the trees of the same set.
void fill_lattice(TREE_ZONES& set, int32_t side) {
  set.zones.add_zone_to_list(new ZONE);
  auto pipe = [&set](double x0, double y0, double x1, double y1) {
    auto* v = new VECTOR;
    v->add_point_to_vector(x0, y0);
    v->add_point_to_vector(x1 + 0.01, y1);
    set.zones.zone(1).vectors.add_vector_to_list(v);
  };
  for (int32_t j = 0; j < side; ++j) {
    if (j + 1 < side) pipe(0.0, 10.0 * j, 0.0, 10.0 * (j + 1));
    for (int32_t i = 0; i + 1 < side; ++i) pipe(10.0 * i, 10.0 * j, 10.0 * (i + 1), 10.0 * j);
  }
}

void BM_simplify_tree_network(benchmark::State& state) {
  TREE_ZONES set;
  fill_lattice(set, static_cast<int32_t>(state.range(0)));
  int32_t reaches = 0;
  for (auto _ : state) {
    std::unique_ptr<ZONES> out(set.simplify_tree_network(0.05));
    reaches = out->zones.count;
  }
  state.counters["pipes"] = set.zones.zone(1).vectors.count;
  state.counters["reaches"] = reaches;
}
BENCHMARK(BM_simplify_tree_network)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);

void BM_build_lattice_trees(benchmark::State& state) {
  TREE_ZONES set;
  fill_lattice(set, static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    set.build_tree_network();
    benchmark::DoNotOptimize(set.nb_trees);
  }
  state.counters["pipes"] = set.zones.zone(1).vectors.count;
}
BENCHMARK(BM_build_lattice_trees)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
