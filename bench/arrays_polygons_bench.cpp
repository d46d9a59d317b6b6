// The mask of a 2D mesher's computed cells filled from a smooth lobed polygon with sub-cell
// jitter (10^4 and 10^5 vertices) on grids of 1000^2, 2000^2 and 4000^2 cells: plain fill,
// fractional fill and mask selection, against gdal_rasterize burning the same polygon from a
// GeoJSON file onto the same grid (its run on a triangle, the cost of starting it and writing
// its file, is reported beside it to be taken off). The counters give the crossings of the
// row centre lines and the time per row plus crossing, which should stay flat across sizes.
// The cells that gdal_rasterize burns are compared with the plain fill once per size.
//
// BM_CellsInsidePolygonsAgainstGdal: the cells inside 1, 12 or 120 lobed polygons (3,000
// vertices in all) or 1,200 of 24 vertices, side by side over the grid, of a 4000 x 4000 real
// array, one plain fill per polygon into the same array, against GDAL's GDALRasterizeLayers
// burning the same polygons from an in-memory layer into an in-memory byte raster of the same
// grid, in turns within one window (bench::time_in_turns): `to_gdal` is the fills' time over
// GDAL's, `to_gdal_float32` the same against a raster of 32-bit reals (the array's element
// type, so the same bytes are written), `differences` the cells where the two disagree. Built without the GDAL side when its
// library is absent (scripts/install-deps.sh installs it).
#include <benchmark/benchmark.h>

#include <algorithm>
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

#ifdef NOLT_BENCH_GDAL
#include <cpl_error.h>
#include <gdal.h>
#include <gdal_alg.h>
#include <ogr_api.h>
#endif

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

// ---- many polygons on one grid, against GDAL in memory ----

constexpr int32_t burn_side = 4000;
constexpr int32_t burn_vertices = 3000;
constexpr int32_t fewest_vertices = 24;

// `count` lobed polygons of burn_vertices / count points each (at least fewest_vertices), one
// in each tile of a grid of tiles over the burn grid (1, 4 x 3, 12 x 10 or 40 x 30), each round
// its tile's centre.
std::vector<std::vector<std::pair<double, double>>> tiled_polygons(int32_t count) {
  const int32_t across = count == 1 ? 1 : (count == 12 ? 4 : (count == 120 ? 12 : 40));
  const int32_t down = count / across;
  const double w = double(burn_side) / across, h = double(burn_side) / down;
  const int32_t n = std::max(burn_vertices / count, fewest_vertices);
  std::mt19937 gen(static_cast<uint32_t>(count));
  std::uniform_real_distribution<double> jitter(-0.4, 0.4);
  std::vector<std::vector<std::pair<double, double>>> out;
  for (int32_t a = 0; a < across; ++a) {
    for (int32_t b = 0; b < down; ++b) {
      const double cx = (a + 0.5) * w, cy = (b + 0.5) * h, r = 0.33 * std::min(w, h);
      std::vector<std::pair<double, double>> p;
      for (int32_t k = 0; k < n; ++k) {
        const double t = 2.0 * std::numbers::pi * k / n;
        const double rk = r * (1.0 + 0.25 * std::sin(5.0 * t) + 0.1 * std::sin(13.0 * t));
        p.emplace_back(cx + rk * std::cos(t) + jitter(gen), cy + rk * std::sin(t) + jitter(gen));
      }
      out.push_back(std::move(p));
    }
  }
  return out;
}

#ifdef NOLT_BENCH_GDAL
// The polygons as one in-memory layer, and an in-memory byte raster of the burn grid (north
// up: raster row r holds the array's row burn_side - r).
struct GDAL_BURN {
  explicit GDAL_BURN(const std::vector<std::vector<std::pair<double, double>>>& polygons) {
    GDALAllRegister();
    // The layer and the raster have no spatial reference: the same frame, which GDAL warns of
    // at every call.
    CPLSetErrorHandler(CPLQuietErrorHandler);
    vectors = GDALCreate(GDALGetDriverByName("Memory"), "polygons", 0, 0, 0, GDT_Unknown, nullptr);
    layer = GDALDatasetCreateLayer(vectors, "polygons", nullptr, wkbPolygon, nullptr);
    for (const auto& points : polygons) {
      OGRGeometryH ring = OGR_G_CreateGeometry(wkbLinearRing);
      for (const auto& [x, y] : points) OGR_G_AddPoint_2D(ring, x, y);
      OGR_G_AddPoint_2D(ring, points.front().first, points.front().second);
      OGRGeometryH polygon = OGR_G_CreateGeometry(wkbPolygon);
      OGR_G_AddGeometryDirectly(polygon, ring);
      OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer));
      OGR_F_SetGeometryDirectly(f, polygon);
      complete = OGR_L_CreateFeature(layer, f) == OGRERR_NONE && complete;
      OGR_F_Destroy(f);
    }
    double transform[6] = {0.0, 1.0, 0.0, double(burn_side), 0.0, -1.0};
    for (GDALDatasetH* r : {&raster, &real_raster}) {
      *r = GDALCreate(GDALGetDriverByName("MEM"), "burn", burn_side, burn_side, 1,
                      r == &raster ? GDT_Byte : GDT_Float32, nullptr);
      GDALSetGeoTransform(*r, transform);
    }
  }
  ~GDAL_BURN() {
    GDALClose(raster);
    GDALClose(real_raster);
    GDALClose(vectors);
  }
  // Into the byte raster, or into the raster of 32-bit reals that holds what the array holds.
  bool burn(bool real = false) {
    int band = 1;
    double value = 1.0;
    OGRLayerH layers[1] = {layer};
    return GDALRasterizeLayers(real ? real_raster : raster, 1, &band, 1, layers, nullptr,
                               nullptr, &value, nullptr, nullptr, nullptr) == CE_None;
  }
  // Cells where the burnt raster and the array's fill disagree.
  int64_t differences(const nolt::NOLT_REAL_2D& a) {
    std::vector<uint8_t> burnt(size_t(burn_side) * burn_side);
    if (GDALRasterIO(GDALGetRasterBand(raster, 1), GF_Read, 0, 0, burn_side, burn_side,
                     burnt.data(), burn_side, burn_side, GDT_Byte, 0, 0) != CE_None)
      return -1;
    int64_t d = 0;
    for (int32_t j = 1; j <= burn_side; ++j) {
      const uint8_t* row = burnt.data() + size_t(burn_side - j) * burn_side;
      for (int32_t i = 1; i <= burn_side; ++i) d += (row[i - 1] != 0) != (a.values(i, j) > 0.0f);
    }
    return d;
  }
  GDALDatasetH vectors = nullptr;
  OGRLayerH layer = nullptr;
  bool complete = true;  // every polygon is in the layer
  GDALDatasetH raster = nullptr;
  GDALDatasetH real_raster = nullptr;
};
#endif

void BM_CellsInsidePolygonsAgainstGdal(benchmark::State& state) {
  const auto count = static_cast<int32_t>(state.range(0));
  const auto points = tiled_polygons(count);
  std::vector<std::unique_ptr<nolt::VECTOR>> polygons;
  for (const auto& p : points) polygons.push_back(polygon_of(p));
  nolt::NOLT_REAL_2D a;
  a.init_from_header(grid(burn_side));
  std::fill(a.values.begin(), a.values.end(), 0.0f);
  const auto fill = [&] {
    for (auto& p : polygons) {
      a.find_cells_in_vector_real_2d(*p, 0.0, 0.0, std::nullopt, true, false, false);
    }
  };
#ifdef NOLT_BENCH_GDAL
  GDAL_BURN gdal(points);
  bool burnt = gdal.complete;
  nolt::bench::TURNS t, real;
  for (auto _ : state) {
    t = nolt::bench::time_in_turns(7, 3, fill, [&] { burnt = gdal.burn() && burnt; });
    real = nolt::bench::time_in_turns(7, 3, fill, [&] { burnt = gdal.burn(true) && burnt; });
  }
  if (!burnt) {
    state.SkipWithError("GDALRasterizeLayers failed");
    return;
  }
  state.counters["to_gdal"] = t.ratio;
  state.counters["fill_ms"] = t.ours_ms;
  state.counters["gdal_ms"] = t.peer_ms;
  // The same against a GDAL raster of the array's element type: the same bytes written.
  state.counters["to_gdal_float32"] = real.ratio;
  state.counters["gdal_float32_ms"] = real.peer_ms;
  state.counters["differences"] = static_cast<double>(gdal.differences(a));
#else
  for (auto _ : state) fill();
#endif
  state.counters["polygons"] = count;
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
BENCHMARK(BM_CellsInsidePolygonsAgainstGdal)
    ->ArgNames({"polygons"})
    ->Arg(1)
    ->Arg(12)
    ->Arg(120)
    ->Arg(1200)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_GdalRasterize)
    ->ArgNames({"vertices", "side", "triangle"})
    ->Apply(nolt::bench::real_time_with_fastest)
    ->Apply([](benchmark::internal::Benchmark* b) { sizes(b, false); });

}  // namespace

int main(int argc, char** argv) { return nolt::bench::run_benchmarks(argc, argv, &scratch()); }
