// Nearest-source assignment of a random looped network of 20,000 chambers (a random tree with
// as many more links closing loops; one link in ten a pump, one in ten a valve) from 3 sources,
// against a plain Dijkstra written here over an adjacency list built beforehand, one search
// per source on the graph without the other sources and the least length kept per chamber.
// ratio_shortest_paths is ours / reference, timed in turns (goal: below 1.5).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <utility>
#include <vector>

#include "bench_support.hpp"
#include "network/preparation/network_graph_fixture.hpp"
#include "network/preparation/shortest_paths.hpp"

namespace {

using namespace nolt;

constexpr int32_t chamber_count = 20000;

std::vector<test::GRAPH_LINK> random_links(int32_t n) {
  std::mt19937 rng(20261227);
  std::vector<test::GRAPH_LINK> links;
  const auto kind = [&] {
    const uint32_t r = rng() % 10;
    return r == 0 ? 'U' : (r == 1 ? 'V' : 'P');
  };
  for (int32_t k = 2; k <= n; ++k) {
    const int32_t to = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(k - 1));
    links.push_back({kind(), k, to, 1.0 + rng() % 100});
  }
  for (int32_t k = 0; k < n; ++k) {
    const int32_t a = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(n));
    const int32_t b = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(n));
    if (a != b) links.push_back({kind(), a, b, 1.0 + rng() % 100});
  }
  return links;
}

// The reference: adjacency lists of (neighbour, weight), a binary heap of (weight, chamber).
struct REFERENCE {
  std::vector<std::vector<std::pair<int32_t, double>>> adjacent;
  std::vector<double> best;
  std::vector<int32_t> owner;

  explicit REFERENCE(int32_t n, const std::vector<test::GRAPH_LINK>& links)
      : adjacent(static_cast<size_t>(n) + 1) {
    for (const test::GRAPH_LINK& l : links) {
      const double w = l.kind == 'U' ? 0.5 : l.length;
      adjacent[size_t(l.upstream)].emplace_back(l.downstream, w);
      adjacent[size_t(l.downstream)].emplace_back(l.upstream, w);
    }
  }

  void run(const std::vector<int32_t>& sources) {
    const size_t n = adjacent.size();
    best.assign(n, 1e41);
    owner.assign(n, 0);
    std::vector<bool> is_source(n, false);
    for (int32_t s : sources) is_source[size_t(s)] = true;
    std::vector<double> dist(n);
    using ITEM = std::pair<double, int32_t>;
    for (size_t k = 0; k < sources.size(); ++k) {
      std::fill(dist.begin(), dist.end(), 1e41);
      std::priority_queue<ITEM, std::vector<ITEM>, std::greater<ITEM>> heap;
      dist[size_t(sources[k])] = 0.0;
      heap.emplace(0.0, sources[k]);
      while (!heap.empty()) {
        const auto [d, c] = heap.top();
        heap.pop();
        if (d > dist[size_t(c)]) continue;
        if (!is_source[size_t(c)] && d < best[size_t(c)]) {
          best[size_t(c)] = d;
          owner[size_t(c)] = static_cast<int32_t>(k) + 1;
        }
        for (const auto& [m, w] : adjacent[size_t(c)]) {
          if (is_source[size_t(m)]) continue;
          if (d + w < dist[size_t(m)]) {
            dist[size_t(m)] = d + w;
            heap.emplace(d + w, m);
          }
        }
      }
    }
  }
};

void BM_ShortestPaths(benchmark::State& state) {
  const std::vector<test::GRAPH_LINK> links = random_links(chamber_count);
  NETWORK_BERNOULLI net;
  test::build_graph_network(net, chamber_count, links);
  REFERENCE reference(chamber_count, links);
  const std::vector<int32_t> source_positions{1, chamber_count / 2, chamber_count};
  DYNAMIC_LIST_OF_INTEGER sources;
  sources.init_list_of_integer(1);
  for (int32_t s : source_positions) sources.add_to_list_of_integer(s);

  // Both sides give every chamber the same source.
  compute_shortest_paths(net, sources, 1, 0);
  reference.run(source_positions);
  int64_t disagreements = 0;
  for (int32_t c = 1; c <= chamber_count; ++c) {
    const int32_t code = net.chamber(c).supply_source(1);
    const int32_t expected = reference.owner[size_t(c)];
    if (expected != 0 && code != expected) ++disagreements;
  }

  bench::TURNS turns;
  for (auto _ : state) {
    turns = bench::time_in_turns(
        5, 3, [&] { compute_shortest_paths(net, sources, 1, 0); },
        [&] { reference.run(source_positions); });
  }
  state.counters["ratio_shortest_paths"] = turns.ratio;
  state.counters["ours_ms"] = turns.ours_ms;
  state.counters["reference_ms"] = turns.peer_ms;
  state.counters["disagreements"] = static_cast<double>(disagreements);
}
BENCHMARK(BM_ShortestPaths)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return nolt::bench::run_benchmarks(argc, argv); }
