// Chaining the outside sides of noisy patches into zone outlines (about 1.6 x 10^4, 2.5 x 10^5
// and 10^6 cell sides on 500 x 500, 2000 x 2000 and 4000 x 4000 arrays), beside one std::sort
// of the same point records by x then y.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <tuple>
#include <vector>

#include "bench_support.hpp"
#include "vectors/polygons/zone_polygons.hpp"

namespace {

using namespace nolt;

// The rows handed to build_zone_polygons: a disc of cells over most of the array, its rim
// frayed over three cells, with one cell in forty left out as a hole. Every side facing a cell
// outside the patch is one segment, counter-clockwise around its cell.
struct PatchSides {
  Array2<double> points;
  Array2<int32_t> ends;
  int32_t n = 0;
};

const PatchSides& patch_sides(int32_t size) {
  static std::vector<std::pair<int32_t, PatchSides>> made;
  for (const auto& [s, p] : made) {
    if (s == size) return p;
  }
  std::mt19937 rng(static_cast<unsigned>(size));
  std::bernoulli_distribution hole(0.025), fray(0.5);
  std::vector<char> in(static_cast<size_t>(size) * size);
  const double c = 0.5 * size, r = 0.45 * size;
  for (int32_t j = 0; j < size; ++j) {
    for (int32_t i = 0; i < size; ++i) {
      const double d = std::hypot(i + 0.5 - c, j + 0.5 - c);
      const bool cell = d < r - 1.5 || (d < r + 1.5 && fray(rng));
      in[static_cast<size_t>(i) + static_cast<size_t>(size) * j] = cell && !hole(rng);
    }
  }
  auto inside = [&](int32_t i, int32_t j) {
    return i >= 0 && j >= 0 && i < size && j < size &&
           in[static_cast<size_t>(i) + static_cast<size_t>(size) * j];
  };
  std::vector<std::tuple<double, double, double, double>> sides;
  for (int32_t j = 0; j < size; ++j) {
    for (int32_t i = 0; i < size; ++i) {
      if (!inside(i, j)) continue;
      const double x = i, y = j;
      if (!inside(i, j - 1)) sides.emplace_back(x, y, x + 1, y);
      if (!inside(i + 1, j)) sides.emplace_back(x + 1, y, x + 1, y + 1);
      if (!inside(i, j + 1)) sides.emplace_back(x + 1, y + 1, x, y + 1);
      if (!inside(i - 1, j)) sides.emplace_back(x, y + 1, x, y);
    }
  }
  std::shuffle(sides.begin(), sides.end(), rng);
  made.emplace_back(size, PatchSides{});
  PatchSides& p = made.back().second;
  p.n = 2 * static_cast<int32_t>(sides.size());
  p.points.allocate(p.n, 2);
  p.ends.allocate(p.n, 2);
  for (int32_t s = 1; s <= p.n / 2; ++s) {
    const auto& [x0, y0, x1, y1] = sides[s - 1];
    p.points(2 * s - 1, 1) = x0, p.points(2 * s - 1, 2) = y0;
    p.points(2 * s, 1) = x1, p.points(2 * s, 2) = y1;
    p.ends(2 * s - 1, 1) = s, p.ends(2 * s - 1, 2) = 1;
    p.ends(2 * s, 1) = s, p.ends(2 * s, 2) = 2;
  }
  return p;
}

void BM_build_zone_polygons(benchmark::State& state) {
  const PatchSides& patch = patch_sides(static_cast<int32_t>(state.range(0)));
  Array2<double> points;
  Array2<int32_t> ends;
  int32_t rings = 0;
  for (auto _ : state) {
    state.PauseTiming();
    points = patch.points;
    ends = patch.ends;
    auto* zone = new ZONE;
    state.ResumeTiming();
    build_zone_polygons(*zone, points, ends, patch.n, 1e-8);
    state.PauseTiming();
    rings = zone->vectors.count;
    delete zone;
    state.ResumeTiming();
  }
  state.counters["sides"] = patch.n / 2;
  state.counters["rings"] = rings;
}
BENCHMARK(BM_build_zone_polygons)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(4000)
    ->Apply(nolt::bench::real_time_with_fastest);

// The reference: one std::sort of the same point records (x, y, segment, end) by x then y.
void BM_sort_point_records(benchmark::State& state) {
  const PatchSides& patch = patch_sides(static_cast<int32_t>(state.range(0)));
  struct Row {
    double x, y;
    int32_t segment, end;
  };
  std::vector<Row> source(patch.n), rows;
  for (int32_t i = 1; i <= patch.n; ++i) {
    source[i - 1] = {patch.points(i, 1), patch.points(i, 2), patch.ends(i, 1), patch.ends(i, 2)};
  }
  for (auto _ : state) {
    state.PauseTiming();
    rows = source;
    state.ResumeTiming();
    std::sort(rows.begin(), rows.end(),
              [](const Row& a, const Row& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["sides"] = patch.n / 2;
}
BENCHMARK(BM_sort_point_records)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(4000)
    ->Apply(nolt::bench::real_time_with_fastest);

}  // namespace

BENCHMARK_MAIN();
