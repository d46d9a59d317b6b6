// The mask of a 2D mesher's computed cells filled from a smooth lobed polygon with sub-cell
// jitter (10^4 and 10^5 vertices) on grids of 1000^2, 2000^2 and 4000^2 cells: plain fill,
// fractional fill and mask selection, against gdal_rasterize burning the same polygon from a
// GeoJSON file onto the same grid (its run on a triangle, the cost of starting it and writing
// its file, is reported beside it to be taken off). The counters give the crossings of the
// row centre lines and the time per row plus crossing, which should stay flat across sizes.
// The cells that gdal_rasterize burns are compared with the plain fill once per size.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "bench_support.hpp"
#include "core/process/run_command.hpp"
#include "vectors/grid/vectors_on_grids.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path& scratch() { return nolt::bench::scratch_folder("polygons"); }

// n points of r(t) = R (1 + 0.25 sin 5t + 0.1 sin 13t) round the grid's centre, each moved by
// up to 0.4 cell in x and y.
std::vector<std::pair<double, double>> lobed(int32_t n, int32_t side) {
  std::mt19937 gen(static_cast<uint32_t>(n + side));
  std::uniform_real_distribution<double> jitter(-0.4, 0.4);
  std::vector<std::pair<double, double>> p;
  const double c = side / 2.0, r = 0.33 * side;
  for (int32_t k = 0; k < n; ++k) {
    const double t = 2.0 * std::numbers::pi * k / n;
    const double rk = r * (1.0 + 0.25 * std::sin(5.0 * t) + 0.1 * std::sin(13.0 * t));
    p.emplace_back(c + rk * std::cos(t) + jitter(gen), c + rk * std::sin(t) + jitter(gen));
  }
  return p;
}

std::unique_ptr<nolt::VECTOR> polygon_of(const std::vector<std::pair<double, double>>& points) {
  auto v = std::make_unique<nolt::VECTOR>();
  for (const auto& [x, y] : points) v->add_point_to_vector(x, y);
  v->close_vector();
  return v;
}

nolt::HEADER_NOLT_ARRAY grid(int32_t side) {
  nolt::HEADER_NOLT_ARRAY g;
  g.nbx = side;
  g.nby = side;
  g.dx = 1.0;
  g.dy = 1.0;
  return g;
}

// Crossings of the row centre lines, as the scan pairs them.
int64_t row_crossings(const nolt::VECTOR& p, int32_t side) {
  std::vector<nolt::VECTOR> rows, columns;
  p.intersect_vectors(grid(side), rows, columns, true, false);
  int64_t n = 0;
  for (const nolt::VECTOR& r : rows) n += r.nb_vertices;
  return n;
}

enum Mode { plain = 0, fractional = 1, mask = 2 };

void BM_FillFromPolygon(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  const auto side = static_cast<int32_t>(state.range(1));
  const auto mode = static_cast<Mode>(state.range(2));
  auto p = polygon_of(lobed(n, side));
  nolt::NOLT_REAL_2D a;
  a.init_from_header(grid(side));
  for (auto _ : state) {
    if (mode == mask) {
      a.mask_cells_inside_vector(*p);
    } else {
      a.find_cells_in_vector_real_2d(*p, 0.0, 0.0, std::nullopt, true, mode == fractional);
    }
    benchmark::ClobberMemory();
  }
  const int64_t crossings = row_crossings(*p, side);
  state.counters["crossings"] = static_cast<double>(crossings);
  state.counters["ns_per_row_plus_crossing"] = benchmark::Counter(
      static_cast<double>(side + crossings) * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The polygon as a GeoJSON file of one feature.
std::string write_geojson(const std::vector<std::pair<double, double>>& points,
                          const std::string& name) {
  const std::string path = (scratch() / name).string();
  std::ofstream out(path);
  out.precision(17);
  out << "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{},"
         "\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[";
  for (const auto& [x, y] : points) out << '[' << x << ',' << y << "],";
  out << '[' << points.front().first << ',' << points.front().second << "]]]}}]}\n";
  return path;
}

int rasterize(const std::string& geojson, int32_t side, const std::string& output) {
  const std::string s = std::to_string(side);
  return nolt::run_command("gdal_rasterize", {"-q", "-burn", "1", "-te", "0", "0", s, s, "-ts", s,
                                              s, "-of", "EHdr", "-ot", "Byte", geojson, output});
}

// Cells where gdal_rasterize's burn (rows north first) and the plain fill disagree.
int64_t differences(const std::string& raster, const nolt::VECTOR& p, int32_t side) {
  nolt::NOLT_REAL_2D a;
  a.init_from_header(grid(side));
  a.find_cells_in_vector_real_2d(const_cast<nolt::VECTOR&>(p));
  std::vector<unsigned char> burnt(static_cast<size_t>(side) * side);
  std::FILE* f = std::fopen(raster.c_str(), "rb");
  if (f == nullptr) return -1;
  const size_t got = std::fread(burnt.data(), 1, burnt.size(), f);
  std::fclose(f);
  if (got != burnt.size()) return -1;
  int64_t d = 0;
  for (int32_t j = 1; j <= side; ++j) {
    const unsigned char* row = burnt.data() + static_cast<size_t>(side - j) * side;
    for (int32_t i = 1; i <= side; ++i) d += (row[i - 1] != 0) != (a.values(i, j) > 0.0f);
  }
  return d;
}

// gdal_rasterize on the lobed polygon (triangle false) or on a triangle of the same grid.
void BM_GdalRasterize(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  const auto side = static_cast<int32_t>(state.range(1));
  const bool triangle = state.range(2) != 0;
  const auto points =
      triangle ? std::vector<std::pair<double, double>>{{10.5, 10.5}, {20.5, 10.5}, {10.5, 20.5}}
               : lobed(n, side);
  const std::string tag = std::to_string(n) + "_" + std::to_string(side) + (triangle ? "_t" : "");
  const std::string geojson = write_geojson(points, "polygon_" + tag + ".geojson");
  const std::string raster = (scratch() / ("burn_" + tag + ".bil")).string();
  for (auto _ : state) {
    if (rasterize(geojson, side, raster) != 0) {
      state.SkipWithError("gdal_rasterize failed");
      return;
    }
  }
  if (!triangle) {
    auto p = polygon_of(points);
    state.counters["differences"] = static_cast<double>(differences(raster, *p, side));
  }
}

void sizes(benchmark::internal::Benchmark* b, bool with_mode) {
  for (int64_t n : {10000, 100000}) {
    for (int64_t side : {1000, 2000, 4000}) {
      if (with_mode) {
        for (int64_t mode : {plain, fractional, mask}) {
          if (side != 4000 && mode != plain) continue;
          b->Args({n, side, mode});
        }
      } else {
        b->Args({n, side, 0});
        b->Args({n, side, 1});
      }
    }
  }
}

BENCHMARK(BM_FillFromPolygon)
    ->ArgNames({"vertices", "side", "mode"})
    ->Apply(nolt::bench::real_time_with_fastest)
    ->Apply([](benchmark::internal::Benchmark* b) { sizes(b, true); });
BENCHMARK(BM_GdalRasterize)
    ->ArgNames({"vertices", "side", "triangle"})
    ->Apply(nolt::bench::real_time_with_fastest)
    ->Apply([](benchmark::internal::Benchmark* b) { sizes(b, false); });

}  // namespace

int main(int argc, char** argv) { return nolt::bench::run_benchmarks(argc, argv, &scratch()); }
