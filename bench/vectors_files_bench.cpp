// Vector files of 10^6 vertices written and read beside raw fprintf / strtod of the same
// numbers, and the inclusion test on a 10^5-vertex polygon beside a plain crossing-number loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace {

constexpr int kVertices = 1000000;
constexpr int kPolygon = 100000;

std::string scratch(const char* name) {
  const auto& folder = nolt::bench::scratch_folder("vectors");
  return (folder / name).string();
}

struct Files {
  nolt::ZONES set;
  std::vector<double> xy;
  Files() {
    std::mt19937_64 gen(19);
    std::uniform_real_distribution<double> u(0.0, 1.0e5);
    auto* zone = new nolt::ZONE;
    set.zones.add_zone_to_list(zone);
    auto* v = new nolt::VECTOR;
    for (int k = 0; k < kVertices; ++k) {
      const double x = u(gen), y = u(gen);
      v->add_point_to_vector(x, y);
      xy.push_back(x);
      xy.push_back(y);
    }
    zone->vectors.add_vector_to_list(v);
    set.write_zones_file(scratch("big.vec"));
  }
};

Files& files() {
  static Files f;
  return f;
}

void BM_WriteZonesFile(benchmark::State& state) {
  Files& f = files();
  for (auto _ : state) f.set.write_zones_file(scratch("out.vec"));
  state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_WriteZonesFile)->Unit(benchmark::kMillisecond);

void BM_RawFprintf(benchmark::State& state) {
  Files& f = files();
  for (auto _ : state) {
    std::FILE* out = std::fopen(scratch("raw.txt").c_str(), "w");
    for (size_t k = 0; k < f.xy.size(); k += 2)
      std::fprintf(out, "%15.6f%15.6f\n", f.xy[k], f.xy[k + 1]);
    std::fclose(out);
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_RawFprintf)->Unit(benchmark::kMillisecond);

void BM_ReadZonesFile(benchmark::State& state) {
  files();
  for (auto _ : state) {
    nolt::ZONES set;
    set.read_zones_file(scratch("big.vec"));
    benchmark::DoNotOptimize(set.zones.count);
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_ReadZonesFile)->Unit(benchmark::kMillisecond);

void BM_RawStrtod(benchmark::State& state) {
  files();
  for (auto _ : state) {
    std::FILE* in = std::fopen(scratch("big.vec").c_str(), "r");
    char line[256];
    double sum = 0.0;
    while (std::fgets(line, sizeof line, in) != nullptr) {
      char* end = line;
      sum += std::strtod(end, &end);
      sum += std::strtod(end, &end);
    }
    std::fclose(in);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_RawStrtod)->Unit(benchmark::kMillisecond);

struct Polygon {
  nolt::VECTOR v;
  std::vector<double> x, y;
  std::vector<nolt::VERTEX> points;
  Polygon() {
    std::mt19937_64 gen(20);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int k = 0; k < kPolygon; ++k) {
      const double angle = 2 * M_PI * (k + 0.5 * u(gen)) / kPolygon;
      const double radius = 0.5 + 0.5 * u(gen);
      x.push_back(radius * std::cos(angle));
      y.push_back(radius * std::sin(angle));
      v.add_point_to_vector(x.back(), y.back());
    }
    v.close_vector();
    v.compute_area_and_orientation();
    for (int k = 0; k < 256; ++k) {
      nolt::VERTEX p;
      p.set_vertex(2 * u(gen) - 1, 2 * u(gen) - 1);
      points.push_back(p);
    }
  }
};

Polygon& polygon() {
  static Polygon p;
  return p;
}

void BM_IsVertexInsideVector(benchmark::State& state) {
  Polygon& p = polygon();
  size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(nolt::is_vertex_inside_vector(p.points[k++ % p.points.size()], p.v));
  }
}
BENCHMARK(BM_IsVertexInsideVector)->Unit(benchmark::kMicrosecond);

void BM_CrossingNumberLoop(benchmark::State& state) {
  Polygon& p = polygon();
  size_t k = 0;
  for (auto _ : state) {
    const nolt::VERTEX& q = p.points[k++ % p.points.size()];
    bool inside = false;
    const size_t n = p.x.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
      if ((p.y[i] > q.y) != (p.y[j] > q.y) &&
          q.x < (p.x[j] - p.x[i]) * (q.y - p.y[i]) / (p.y[j] - p.y[i]) + p.x[i]) {
        inside = !inside;
      }
    }
    benchmark::DoNotOptimize(inside);
  }
}
BENCHMARK(BM_CrossingNumberLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
