// Quadtree queries against a brute-force scan over the same 10^5 points: both return the
// vertices that lie in the finest quadrant of the query point.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/console/console.hpp"
#include "core/numerics/quadtree.hpp"

namespace {

constexpr int32_t kPoints = 100000;
constexpr double kExtent = 10000.0;  // m
constexpr double kFinest = 200.0;    // m: 2500 leaves of about 40 points

struct Fixture {
  nolt::Array1<nolt::VERTEX> points{kPoints};
  std::vector<nolt::VERTEX> queries;
  nolt::QUADTREE tree;

  Fixture() {
    std::mt19937_64 gen(11);
    std::uniform_real_distribution<double> u(0.0, kExtent);
    for (int32_t j = 1; j <= kPoints; ++j) points(j).set_vertex(u(gen), u(gen));
    tree.finest_size = kFinest;
    tree.init_quadtree_from_points(points, kPoints);
    tree.build_quadtree(points, kPoints);
    for (int k = 0; k < 1024; ++k) {
      nolt::VERTEX q;
      q.set_vertex(u(gen), u(gen));
      queries.push_back(q);
    }
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_QuadtreeBuild(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    nolt::QUADTREE tree;
    tree.finest_size = kFinest;
    tree.init_quadtree_from_points(f.points, kPoints);
    tree.build_quadtree(f.points, kPoints);
    benchmark::DoNotOptimize(tree.root.get());
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_QuadtreeBuild)->Unit(benchmark::kMillisecond);

void BM_QuadtreeQuery(benchmark::State& state) {
  Fixture& f = fixture();
  nolt::ConsoleCapture quiet;  // empty quadrants would print their message
  nolt::VERTEX corner;
  nolt::Array1<nolt::VERTEX> found;
  size_t k = 0;
  for (auto _ : state) {
    f.tree.root->find_points_in_quadrant(f.queries[k++ & 1023], corner, found);
    benchmark::DoNotOptimize(found.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QuadtreeQuery);

// The same answer by scanning every point: those whose finest cell is the query's.
void BM_BruteForceQuery(benchmark::State& state) {
  Fixture& f = fixture();
  const double ox = f.tree.origin.x, oy = f.tree.origin.y;
  std::vector<const nolt::VERTEX*> found;
  found.reserve(256);
  size_t k = 0;
  for (auto _ : state) {
    const nolt::VERTEX& q = f.queries[k++ & 1023];
    const double cx = std::floor((q.x - ox) / kFinest), cy = std::floor((q.y - oy) / kFinest);
    found.clear();
    for (const nolt::VERTEX& v : f.points) {
      if (std::floor((v.x - ox) / kFinest) == cx && std::floor((v.y - oy) / kFinest) == cy) {
        found.push_back(&v);
      }
    }
    benchmark::DoNotOptimize(found.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BruteForceQuery);

}  // namespace

BENCHMARK_MAIN();
