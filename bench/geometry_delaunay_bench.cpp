// The Delaunay triangulation of uniform random points given as three arrays, into a SURFACE,
// against CGAL's Delaunay_triangulation_2 (exact predicates) building the triangulation of the
// same points and listing its triangles, in the same program and run.
//
// BM_DelaunayRatio/N runs both sides in turns, five rounds per iteration, and states
// `ratio_to_cgal`: the median of our time over CGAL's time of the same round (the goal is at
// most 2 for 10^6 points), with `ours_s` and `cgal_s`, the median times in seconds, and
// `bytes_per_triangle`, the surface's storage (triangles, their list and the vertices) over its
// triangle count. BM_Delaunay/N and BM_Cgal/N time each side alone.

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "geometry/delaunay/delaunay.hpp"
#include "geometry/triangles/triangles.hpp"

namespace {

using KERNEL = CGAL::Exact_predicates_inexact_constructions_kernel;
using CGAL_DELAUNAY = CGAL::Delaunay_triangulation_2<KERNEL>;

struct POINTS {
  std::vector<double> x, y, z;
};

const POINTS& points(int64_t n) {
  static std::vector<std::pair<int64_t, POINTS>> made;
  for (const auto& [count, p] : made) {
    if (count == n) return p;
  }
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  POINTS p;
  for (int64_t k = 0; k < n; ++k) {
    p.x.push_back(u(random));
    p.y.push_back(u(random));
    p.z.push_back(u(random));
  }
  made.emplace_back(n, std::move(p));
  return made.back().second;
}

// Our side: the surface of the points; its triangle count.
int64_t ours(const POINTS& p) {
  nolt::SURFACE surface;
  nolt::DELAUNAY_TRIANGULATION d;
  d.init_delaunay_from_arrays(p.x, p.y, p.z, false, surface);
  benchmark::DoNotOptimize(surface.triangles.nb);
  return surface.triangles.nb;
}

// CGAL's side: the triangulation and the list of its triangles as vertex triples.
int64_t cgal(const POINTS& p) {
  std::vector<KERNEL::Point_2> pts;
  pts.reserve(p.x.size());
  for (size_t k = 0; k < p.x.size(); ++k) pts.emplace_back(p.x[k], p.y[k]);
  CGAL_DELAUNAY dt(pts.begin(), pts.end());
  std::vector<std::array<const void*, 3>> triangles;
  triangles.reserve(2 * pts.size());
  for (auto f = dt.finite_faces_begin(); f != dt.finite_faces_end(); ++f) {
    triangles.push_back({&*f->vertex(0), &*f->vertex(1), &*f->vertex(2)});
  }
  benchmark::DoNotOptimize(triangles.data());
  return static_cast<int64_t>(triangles.size());
}

double seconds(int64_t (*side)(const POINTS&), const POINTS& p) {
  const auto t0 = std::chrono::steady_clock::now();
  side(p);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// The bytes a surface of the points holds: triangles, their references, the vertices and
// their references.
double bytes_per_triangle(const POINTS& p) {
  nolt::SURFACE surface;
  nolt::DELAUNAY_TRIANGULATION d;
  d.init_delaunay_from_arrays(p.x, p.y, p.z, false, surface);
  const double t = surface.triangles.nb;
  const double bytes = t * (sizeof(nolt::TRIANGLE) + sizeof(nolt::LIST_OF_TRIANGLES)) +
                       surface.vertices.count * (sizeof(nolt::VERTEX) + sizeof(nolt::VERTEX*));
  return t > 0 ? bytes / t : 0.0;
}

void BM_DelaunayRatio(benchmark::State& state) {
  const POINTS& p = points(state.range(0));
  std::vector<double> ratio, mine, theirs;
  for (auto _ : state) {
    for (int round = 0; round < 5; ++round) {
      const double a = seconds(ours, p);
      const double b = seconds(cgal, p);
      mine.push_back(a);
      theirs.push_back(b);
      ratio.push_back(a / b);
    }
  }
  state.counters["ratio_to_cgal"] = median(ratio);
  state.counters["ours_s"] = median(mine);
  state.counters["cgal_s"] = median(theirs);
  state.counters["bytes_per_triangle"] = bytes_per_triangle(p);
}
BENCHMARK(BM_DelaunayRatio)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Delaunay(benchmark::State& state) {
  const POINTS& p = points(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(ours(p));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Delaunay)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Cgal(benchmark::State& state) {
  const POINTS& p = points(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(cgal(p));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Cgal)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
