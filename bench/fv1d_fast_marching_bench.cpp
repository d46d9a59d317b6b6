// Fast marching from a point seed on a 2000 x 2000 grid against a Dijkstra march on the same
// four-neighbour graph (binary heap with positions on flat arrays): counter ratio_to_dijkstra is
// the reference's march time over ours. The set-up (grid, nodes, links) is timed once apart,
// and the bytes per node are the heap growth of the set-up over the node count.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "bench_support.hpp"
#include "fv1d/fast_marching/fast_marching.hpp"

namespace {

using namespace nolt;

constexpr int32_t cells = 2000;
constexpr double h = 1.0;

// Dijkstra on the grid graph: cell (i, j) at i + j n, edges of length h to the four neighbours.
class DIJKSTRA_REFERENCE {
 public:
  explicit DIJKSTRA_REFERENCE(int32_t n)
      : n_(n), dist_(static_cast<size_t>(n) * n), pos_(dist_.size()), heap_(dist_.size()) {}

  void march(int32_t seed) {
    std::fill(dist_.begin(), dist_.end(), std::numeric_limits<double>::infinity());
    std::fill(pos_.begin(), pos_.end(), -1);  // -1 never inserted, -2 settled
    count_ = 0;
    dist_[static_cast<size_t>(seed)] = 0.0;
    push(seed);
    while (count_ > 0) {
      const int32_t c = pop();
      const int32_t i = c % n_;
      const int32_t j = c / n_;
      const double d = dist_[static_cast<size_t>(c)] + h;
      if (i > 0) relax(c - 1, d);
      if (i + 1 < n_) relax(c + 1, d);
      if (j > 0) relax(c - n_, d);
      if (j + 1 < n_) relax(c + n_, d);
    }
  }
  double distance(int32_t c) const { return dist_[static_cast<size_t>(c)]; }

 private:
  void relax(int32_t c, double d) {
    const int32_t p = pos_[static_cast<size_t>(c)];
    if (p == -2 || d >= dist_[static_cast<size_t>(c)]) return;
    dist_[static_cast<size_t>(c)] = d;
    if (p == -1) {
      push(c);
    } else {
      up(p);
    }
  }
  void push(int32_t c) {
    heap_[static_cast<size_t>(count_)] = c;
    pos_[static_cast<size_t>(c)] = count_;
    up(count_++);
  }
  int32_t pop() {
    const int32_t top = heap_[0];
    pos_[static_cast<size_t>(top)] = -2;
    if (--count_ > 0) {
      heap_[0] = heap_[static_cast<size_t>(count_)];
      pos_[static_cast<size_t>(heap_[0])] = 0;
      down(0);
    }
    return top;
  }
  double key(int32_t p) const { return dist_[static_cast<size_t>(heap_[static_cast<size_t>(p)])]; }
  void place(int32_t p, int32_t c) {
    heap_[static_cast<size_t>(p)] = c;
    pos_[static_cast<size_t>(c)] = p;
  }
  void up(int32_t p) {
    const int32_t c = heap_[static_cast<size_t>(p)];
    const double k = dist_[static_cast<size_t>(c)];
    while (p > 0 && key((p - 1) / 2) > k) {
      place(p, heap_[static_cast<size_t>((p - 1) / 2)]);
      p = (p - 1) / 2;
    }
    place(p, c);
  }
  void down(int32_t p) {
    const int32_t c = heap_[static_cast<size_t>(p)];
    const double k = dist_[static_cast<size_t>(c)];
    while (2 * p + 1 < count_) {
      int32_t child = 2 * p + 1;
      if (child + 1 < count_ && key(child + 1) < key(child)) ++child;
      if (k <= key(child)) break;
      place(p, heap_[static_cast<size_t>(child)]);
      p = child;
    }
    place(p, c);
  }

  int32_t n_;
  std::vector<double> dist_;
  std::vector<int32_t> pos_;
  std::vector<int32_t> heap_;
  int32_t count_ = 0;
};

void BM_PointSeedMarch(benchmark::State& state) {
  NOLT_REAL_2D mask;
  HEADER_NOLT_ARRAY header;
  header.nbx = cells;
  header.nby = cells;
  header.dx = h;
  header.dy = h;
  mask.init_from_header_real_2d(header);
  mask.values.fill(1.0f);

  const size_t heap_before = mallinfo2().uordblks + mallinfo2().hblkhd;
  const auto t0 = std::chrono::steady_clock::now();
  auto grid = std::make_unique<FAST_MARCHING>();
  grid->initialise_fast_marching(mask);
  grid->create_links();
  const double setup = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double bytes = static_cast<double>(mallinfo2().uordblks + mallinfo2().hblkhd - heap_before) / grid->nb_nodes;

  Array2<double> point(2, 1);
  point(1, 1) = (cells / 2 - 0.5) * h;
  point(2, 1) = (cells / 2 - 0.5) * h;
  DIJKSTRA_REFERENCE reference(cells);
  const int32_t seed = (cells / 2 - 1) + (cells / 2 - 1) * cells;

  double ratio = 0.0;
  double ours_ms = 0.0;
  double peer_ms = 0.0;
  for (auto _ : state) {
    const bench::TURNS t = bench::time_in_turns(
        3, 1,
        [&] {
          grid->set_fmm_seeds_from_points(point);
          grid->run_fast_marching();
        },
        [&] { reference.march(seed); });
    ratio = 1.0 / t.ratio;  // reference time over ours
    ours_ms = t.ours_ms;
    peer_ms = t.peer_ms;
    state.SetIterationTime(t.ours_ms / 1e3);
  }
  benchmark::DoNotOptimize(reference.distance(0));
  state.counters["ratio_to_dijkstra"] = ratio;
  state.counters["march_ms"] = ours_ms;
  state.counters["dijkstra_ms"] = peer_ms;
  state.counters["setup_s"] = setup;
  state.counters["bytes_per_node"] = bytes;
}
BENCHMARK(BM_PointSeedMarch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return nolt::bench::run_benchmarks(argc, argv); }
