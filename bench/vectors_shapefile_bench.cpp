// Shapefiles of 10^6 PointZ points and of 10^5 ten-vertex polylines, exported and imported,
// beside the raw write and read of the same bytes (the three files whole) and beside shapelib
// writing and reading the same records.
#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <random>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "core/files/whole_file.hpp"
#include "vectors/model/vector_model.hpp"
#include "vectors/shapefiles/byte_image.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"
#include "vectors/vertex_lists/vertex_lists.hpp"

namespace {

using namespace nolt;

constexpr int kPoints = 1000000;
constexpr int kLines = 100000;
constexpr int kLineVertices = 10;

std::string scratch(const char* name) {
  return (nolt::bench::scratch_folder("vectors_shapefile") / name).string();
}

struct PointSet {
  std::vector<VERTEX> vertices;
  std::vector<VERTEX_WITH_VALUES> items;
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES list;
  PointSet() : vertices(kPoints), items(kPoints) {
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> u(0.0, 1.0e5);
    for (int k = 0; k < kPoints; ++k) {
      vertices[size_t(k)].set_vertex(u(gen), u(gen), u(gen) / 100.0);
      items[size_t(k)].init_vertex_with_values(&vertices[size_t(k)], true);
      list.add_vertex_with_values_to_list(&items[size_t(k)]);
    }
    export_vertices_with_values_to_shapefile_z(list, scratch("points"));
  }
};

PointSet& points() {
  static PointSet p;
  return p;
}

struct LineSet {
  ZONES zones;
  LineSet() {
    std::mt19937_64 gen(11);
    std::uniform_real_distribution<double> u(0.0, 1.0e5);
    for (int k = 0; k < kLines; ++k) {
      auto* z = new ZONE;
      auto* v = new VECTOR;
      for (int j = 0; j < kLineVertices; ++j) v->add_point_to_vector(u(gen), u(gen));
      z->name = "zone";
      z->vectors.add_vector_to_list(v);
      zones.zones.add_zone_to_list(z);
    }
    export_zones_to_shapefile(zones, scratch("lines"));
  }
};

LineSet& lines() {
  static LineSet l;
  return l;
}

// The three files of a shapefile, loaded once.
struct Bytes {
  std::string shp, shx, dbf;
  explicit Bytes(const std::string& base) {
    shapefile_bytes::read_file_bytes(base + ".shp", shp);
    shapefile_bytes::read_file_bytes(base + ".shx", shx);
    shapefile_bytes::read_file_bytes(base + ".dbf", dbf);
  }
  size_t size() const { return shp.size() + shx.size() + dbf.size(); }
};

void raw_write(benchmark::State& state, const Bytes& b, const std::string& base, int64_t items) {
  for (auto _ : state) {
    if (!write_whole_file(base + ".shp", b.shp) || !write_whole_file(base + ".shx", b.shx) ||
        !write_whole_file(base + ".dbf", b.dbf)) {
      state.SkipWithError("cannot write the shapefile");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * items);
  state.SetBytesProcessed(state.iterations() * int64_t(b.size()));
}

void raw_read(benchmark::State& state, const std::string& base, int64_t items) {
  for (auto _ : state) {
    std::string shp, shx, dbf;
    shapefile_bytes::read_file_bytes(base + ".shp", shp);
    shapefile_bytes::read_file_bytes(base + ".shx", shx);
    shapefile_bytes::read_file_bytes(base + ".dbf", dbf);
    benchmark::DoNotOptimize(shp.data());
  }
  state.SetItemsProcessed(state.iterations() * items);
}

// ---- PointZ -----------------------------------------------------------------------------------

void BM_ExportPointsZ(benchmark::State& state) {
  PointSet& p = points();
  for (auto _ : state) export_vertices_with_values_to_shapefile_z(p.list, scratch("points_out"));
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ExportPointsZ)->Apply(nolt::bench::real_time_with_fastest);

void BM_RawWritePointsZ(benchmark::State& state) {
  points();
  static const Bytes b(scratch("points"));
  raw_write(state, b, scratch("points_raw"), kPoints);
}
BENCHMARK(BM_RawWritePointsZ)->Apply(nolt::bench::real_time_with_fastest);

void BM_ShapelibWritePointsZ(benchmark::State& state) {
  PointSet& p = points();
  for (auto _ : state) {
    SHPHandle h = SHPCreate(scratch("points_shapelib").c_str(), SHPT_POINTZ);
    DBFHandle d = DBFCreate(scratch("points_shapelib").c_str());
    DBFAddField(d, "n", FTString, 1, 0);
    for (int k = 0; k < kPoints; ++k) {
      const VERTEX& v = p.vertices[size_t(k)];
      const double m = 0.0;
      SHPObject* o = SHPCreateObject(SHPT_POINTZ, -1, 0, nullptr, nullptr, 1, &v.x, &v.y, &v.z, &m);
      SHPWriteObject(h, -1, o);
      SHPDestroyObject(o);
      DBFWriteNULLAttribute(d, k, 0);
    }
    SHPClose(h);
    DBFClose(d);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ShapelibWritePointsZ)->Apply(nolt::bench::real_time_with_fastest);

void BM_ReadPointsZ(benchmark::State& state) {
  points();
  for (auto _ : state) {
    DYNAMIC_LIST_OF_VERTEX list;
    read_vertices_from_shapefile(list, scratch("points"));
    benchmark::DoNotOptimize(list.count);
    release_listed_vertices(list);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ReadPointsZ)->Apply(nolt::bench::real_time_with_fastest);

void BM_RawReadPointsZ(benchmark::State& state) {
  points();
  raw_read(state, scratch("points"), kPoints);
}
BENCHMARK(BM_RawReadPointsZ)->Apply(nolt::bench::real_time_with_fastest);

void BM_ShapelibReadPointsZ(benchmark::State& state) {
  points();
  for (auto _ : state) {
    SHPHandle h = SHPOpen(scratch("points").c_str(), "rb");
    int n = 0, type = 0;
    SHPGetInfo(h, &n, &type, nullptr, nullptr);
    double sum = 0.0;
    for (int k = 0; k < n; ++k) {
      SHPObject* o = SHPReadObject(h, k);
      sum += o->padfZ[0];
      SHPDestroyObject(o);
    }
    SHPClose(h);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ShapelibReadPointsZ)->Apply(nolt::bench::real_time_with_fastest);

// ---- PolyLine zones ---------------------------------------------------------------------------

void BM_ExportZones(benchmark::State& state) {
  LineSet& l = lines();
  for (auto _ : state) export_zones_to_shapefile(l.zones, scratch("lines_out"));
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ExportZones)->Apply(nolt::bench::real_time_with_fastest);

void BM_RawWriteZones(benchmark::State& state) {
  lines();
  static const Bytes b(scratch("lines"));
  raw_write(state, b, scratch("lines_raw"), kLines);
}
BENCHMARK(BM_RawWriteZones)->Apply(nolt::bench::real_time_with_fastest);

void BM_ShapelibWriteZones(benchmark::State& state) {
  LineSet& l = lines();
  std::vector<double> x(kLineVertices), y(kLineVertices);
  for (auto _ : state) {
    SHPHandle h = SHPCreate(scratch("lines_shapelib").c_str(), SHPT_ARC);
    DBFHandle d = DBFCreate(scratch("lines_shapelib").c_str());
    DBFAddField(d, "data", FTString, 4, 0);
    for (int k = 1; k <= kLines; ++k) {
      const VECTOR& v = l.zones.zones.zone(k).vectors.vector(1);
      const SEGMENT_PTR* s = v.first_segment;
      for (int j = 0; j < kLineVertices; ++j, s = s->next) {
        x[size_t(j)] = s->vertex->x;
        y[size_t(j)] = s->vertex->y;
      }
      SHPObject* o = SHPCreateSimpleObject(SHPT_ARC, kLineVertices, x.data(), y.data(), nullptr);
      SHPWriteObject(h, -1, o);
      SHPDestroyObject(o);
      DBFWriteStringAttribute(d, k - 1, 0, "zone");
    }
    SHPClose(h);
    DBFClose(d);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ShapelibWriteZones)->Apply(nolt::bench::real_time_with_fastest);

void BM_ReadZones(benchmark::State& state) {
  lines();
  for (auto _ : state) {
    ZONES zones;
    read_zones_from_shapefile(zones, scratch("lines"));
    benchmark::DoNotOptimize(zones.zones.count);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ReadZones)->Apply(nolt::bench::real_time_with_fastest);

void BM_RawReadZones(benchmark::State& state) {
  lines();
  raw_read(state, scratch("lines"), kLines);
}
BENCHMARK(BM_RawReadZones)->Apply(nolt::bench::real_time_with_fastest);

void BM_ShapelibReadZones(benchmark::State& state) {
  lines();
  for (auto _ : state) {
    SHPHandle h = SHPOpen(scratch("lines").c_str(), "rb");
    int n = 0, type = 0;
    SHPGetInfo(h, &n, &type, nullptr, nullptr);
    double sum = 0.0;
    for (int k = 0; k < n; ++k) {
      SHPObject* o = SHPReadObject(h, k);
      sum += o->padfX[0];
      SHPDestroyObject(o);
    }
    SHPClose(h);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ShapelibReadZones)->Apply(nolt::bench::real_time_with_fastest);

}  // namespace

int main(int argc, char** argv) {
  return nolt::bench::run_benchmarks(argc, argv, &nolt::bench::scratch_folder("vectors_shapefile"));
}
