// Nearest-node search of 20,000 random points among the 50,000 junctions of a random network
// on a 10 km square (radius 100 m, as the meter and node-point matches use it far below their
// own radii): the sorted-x sweep against two references written here, a search of every
// node and a search of the 3 x 3 cells of a uniform grid of radius-sized cells built
// beforehand. ratio_brute_force is ours / every node (goal: below 0.05); ratio_grid is ours
// / grid (goal: below 10, the sweep visiting a band of the square where the grid visits nine
// cells). Timed in turns.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "bench_support.hpp"
#include "network_studies/client_shapefiles/node_search.hpp"

namespace {

using namespace nolt;

constexpr int32_t junctions = 50000;
constexpr int32_t queries = 20000;
constexpr double side = 10000.0;
constexpr double radius = 100.0;

struct POINT {
  double x, y;
};

// Cells of `radius` on the square; a point's nearest node within the radius lies in its own
// cell or one of the eight around it.
struct GRID {
  int32_t n = static_cast<int32_t>(side / radius) + 1;
  std::vector<std::vector<int32_t>> cells;
  const std::vector<POINT>* nodes = nullptr;
  explicit GRID(const std::vector<POINT>& p) : cells(size_t(n) * size_t(n)), nodes(&p) {
    for (size_t k = 0; k < p.size(); ++k) cells[cell(p[k].x, p[k].y)].push_back(int32_t(k));
  }
  int32_t index(double v) const {
    return std::clamp(static_cast<int32_t>(std::floor(v / radius)), 0, n - 1);
  }
  size_t cell(double x, double y) const { return size_t(index(x)) * size_t(n) + size_t(index(y)); }
  int32_t nearest(double x, double y) const {
    int32_t best = -1;
    double d = radius;
    const int32_t i = index(x), j = index(y);
    for (int32_t a = std::max(i - 1, 0); a <= std::min(i + 1, n - 1); ++a) {
      for (int32_t b = std::max(j - 1, 0); b <= std::min(j + 1, n - 1); ++b) {
        for (const int32_t k : cells[size_t(a) * size_t(n) + size_t(b)]) {
          const double e = std::hypot((*nodes)[size_t(k)].x - x, (*nodes)[size_t(k)].y - y);
          if (e < d) best = k, d = e;
        }
      }
    }
    return best;
  }
};

int32_t every_node(const std::vector<POINT>& nodes, double x, double y) {
  int32_t best = -1;
  double d = radius;
  for (size_t k = 0; k < nodes.size(); ++k) {
    const double e = std::hypot(nodes[k].x - x, nodes[k].y - y);
    if (e < d) best = int32_t(k), d = e;
  }
  return best;
}

void BM_NearestNode(benchmark::State& state) {
  std::mt19937_64 random(113);
  std::uniform_real_distribution<double> u(0.0, side);
  NETWORK_BERNOULLI net;
  net.reset_network_lists();
  net.allocate_network_elements(0, 0, 0, 0, 0, 0, junctions);
  std::vector<POINT> nodes;
  for (int32_t k = 1; k <= junctions; ++k) {
    nodes.push_back({u(random), u(random)});
    net.chamber(k).position.set_vertex(nodes.back().x, nodes.back().y);
  }
  std::vector<VERTEX> points(queries);
  for (VERTEX& p : points) p.set_vertex(u(random), u(random));
  const NODE_COORDINATE_TABLES tables(net);
  const GRID grid(nodes);
  std::vector<int32_t> ours(queries), theirs(queries);
  const auto sweep = [&] {
    double d = 0.0;
    for (int32_t q = 0; q < queries; ++q)
      ours[size_t(q)] = tables.nearest_other_node(points[size_t(q)], radius, d);
  };
  const auto cells = [&] {
    for (int32_t q = 0; q < queries; ++q)
      theirs[size_t(q)] = grid.nearest(points[size_t(q)].x, points[size_t(q)].y);
  };
  const auto all = [&] {
    for (int32_t q = 0; q < queries; q += 10)
      theirs[size_t(q)] = every_node(nodes, points[size_t(q)].x, points[size_t(q)].y);
  };
  // Both sides find the same node (chamber k is node k - 1 of the references).
  sweep();
  cells();
  int64_t disagreements = 0, found = 0;
  for (int32_t q = 0; q < queries; ++q) {
    disagreements += ours[size_t(q)] != (theirs[size_t(q)] < 0 ? -1 : theirs[size_t(q)] + 1);
    found += ours[size_t(q)] > 0;
  }
  bench::TURNS grid_turns, brute_turns;
  for (auto _ : state) {
    grid_turns = bench::time_in_turns(5, 3, sweep, cells);
    // The search of every node runs one query in ten: its time is scaled to all of them.
    brute_turns = bench::time_in_turns(3, 1, sweep, all);
  }
  state.counters["ratio_grid"] = grid_turns.ratio;
  state.counters["ratio_brute_force"] = brute_turns.ratio / 10.0;
  state.counters["ours_ms"] = grid_turns.ours_ms;
  state.counters["grid_ms"] = grid_turns.peer_ms;
  state.counters["brute_force_ms"] = brute_turns.peer_ms * 10.0;
  state.counters["found"] = static_cast<double>(found);
  state.counters["disagreements"] = static_cast<double>(disagreements);
}
BENCHMARK(BM_NearestNode)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return nolt::bench::run_benchmarks(argc, argv); }
