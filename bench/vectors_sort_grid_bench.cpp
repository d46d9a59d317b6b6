// Nearest-segment search in a zone set's sort grid beside a scan of every segment, over 10^5
// segments of random short polylines.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "vectors/model/vector_model.hpp"
#include "vectors/sort_grid/sort_grid.hpp"

namespace {

using namespace nolt;

struct Network {
  ZONES set;
  std::vector<std::pair<double, double>> queries;
};

// 25000 vectors of 4 segments each in a 1000 x 1000 square.
Network& network() {
  static std::unique_ptr<Network> n = [] {
    auto net = std::make_unique<Network>();
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(0.0, 1000.0), step(-3.0, 3.0);
    auto* zone = new ZONE;
    net->set.zones.add_zone_to_list(zone);
    for (int32_t k = 0; k < 25000; ++k) {
      auto* v = new VECTOR;
      double x = u(rng), y = u(rng);
      for (int32_t p = 0; p < 5; ++p, x += step(rng), y += step(rng)) v->add_point_to_vector(x, y);
      zone->vectors.add_vector_to_list(v);
    }
    sort_zone_vertices_into_grid(net->set, nullptr, 5.0);
    for (int32_t q = 0; q < 1024; ++q) net->queries.emplace_back(u(rng), u(rng));
    return net;
  }();
  return *n;
}

void BM_find_in_sort_grid(benchmark::State& state) {
  Network& net = network();
  size_t q = 0;
  for (auto _ : state) {
    const auto& [x, y] = net.queries[q++ % net.queries.size()];
    benchmark::DoNotOptimize(net.set.sort_grid->find_in_sort_grid(x, y, 8));
  }
}
BENCHMARK(BM_find_in_sort_grid);

// The reference: every segment of the set measured the same way.
void BM_brute_force_nearest_segment(benchmark::State& state) {
  Network& net = network();
  ZONE& zone = net.set.zones.zone(1);
  size_t q = 0;
  for (auto _ : state) {
    const auto& [x, y] = net.queries[q++ % net.queries.size()];
    VERTEX p;
    p.set_vertex(x, y);
    SEGMENT_PTR* best = nullptr;
    double best_d = 1e100;
    for (int32_t k = 1; k <= zone.vectors.count; ++k) {
      for (SEGMENT_PTR* r = zone.vectors.vector(k).first_segment; r != nullptr && r->next != nullptr;
           r = r->next) {
        bool within = false;
        const double d = distance_to_segment(p, *r, nullptr, 1, &within);
        if (within && d < best_d) {
          best_d = d;
          best = r;
        }
      }
    }
    benchmark::DoNotOptimize(best);
  }
}
BENCHMARK(BM_brute_force_nearest_segment);

}  // namespace

BENCHMARK_MAIN();
