// The Delaunay triangulation of three point sets given as three arrays, into a SURFACE, against
// CGAL's Delaunay_triangulation_2 (exact predicates) building the triangulation of the same
// points and listing its triangles, in the same program and run. The sets: uniform random
// points in the unit square; scan lines (100 nearly parallel lines of n / 100 points each, a
// lidar strip of 1 km by 1 km in map coordinates); a square lattice turned by 30 degrees, whose
// points lie on many circles four at a time.
//
// BM_DelaunayRatio/set/N runs both sides in turns, five rounds per iteration, and states
// `to_cgal`: the median of our time over CGAL's time of the same round (the goal is at
// most 1.5 for 10^6 points of every set), with `ours_s` and `cgal_s`, the median times in
// seconds, and `bytes_per_triangle`, the surface's storage (triangles, their list and the
// vertices) over its triangle count. BM_Delaunay/N and BM_Cgal/N time each side alone on the
// random set.

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "geometry/delaunay/delaunay.hpp"
#include "geometry/triangles/triangles.hpp"

namespace {

using KERNEL = CGAL::Exact_predicates_inexact_constructions_kernel;
using CGAL_DELAUNAY = CGAL::Delaunay_triangulation_2<KERNEL>;

struct POINTS {
  std::vector<double> x, y, z;
};

enum SET : int64_t { random_set = 0, scan_line_set = 1, lattice_set = 2 };

const char* set_name(int64_t set) {
  return set == scan_line_set ? "scan lines" : set == lattice_set ? "turned lattice" : "random";
}

POINTS make_points(int64_t set, int64_t n) {
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  POINTS p;
  const auto add = [&p](double x, double y, double z) {
    p.x.push_back(x);
    p.y.push_back(y);
    p.z.push_back(z);
  };
  if (set == scan_line_set) {
    // 100 lines 10 m apart, rising 1 m over the strip, each point within 1 mm of its line.
    const int64_t per_line = n / 100;
    for (int64_t l = 0; l < 100; ++l) {
      for (int64_t k = 0; k < per_line; ++k) {
        const double x = 1000.0 * static_cast<double>(k) / static_cast<double>(per_line);
        add(612000.0 + x, 5412000.0 + 10.0 * l + 0.001 * x + 0.001 * (u(random) - 0.5), u(random));
      }
    }
  } else if (set == lattice_set) {
    const auto side = static_cast<int64_t>(std::sqrt(static_cast<double>(n)) + 0.5);
    const double c = std::cos(std::numbers::pi / 6.0), s = std::sin(std::numbers::pi / 6.0);
    for (int64_t j = 0; j < side; ++j) {
      for (int64_t i = 0; i < side; ++i) add(i * c - j * s, i * s + j * c, u(random));
    }
  } else {
    for (int64_t k = 0; k < n; ++k) add(u(random), u(random), u(random));
  }
  return p;
}

const POINTS& points(int64_t set, int64_t n) {
  static std::vector<std::pair<std::pair<int64_t, int64_t>, POINTS>> made;
  for (const auto& [key, p] : made) {
    if (key == std::pair{set, n}) return p;
  }
  made.emplace_back(std::pair{set, n}, make_points(set, n));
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
  const POINTS& p = points(state.range(0), state.range(1));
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
  state.SetLabel(set_name(state.range(0)));
  state.counters["to_cgal"] = median(ratio);
  state.counters["ours_s"] = median(mine);
  state.counters["cgal_s"] = median(theirs);
  state.counters["bytes_per_triangle"] = bytes_per_triangle(p);
}
BENCHMARK(BM_DelaunayRatio)
    ->ArgNames({"set", "n"})
    ->Args({random_set, 100000})
    ->Args({random_set, 1000000})
    ->Args({scan_line_set, 1000000})
    ->Args({lattice_set, 1000000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Delaunay(benchmark::State& state) {
  const POINTS& p = points(random_set, state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(ours(p));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Delaunay)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Cgal(benchmark::State& state) {
  const POINTS& p = points(random_set, state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(cgal(p));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Cgal)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
