// Zones built from a netCDF grid of latitude and longitude axes of n x n nodes: the time, and
// the heap each cell takes, both at the peak of the call (the node and corner coordinates are
// alive while the zones are made) and after it (the zones and their number list). The heap is
// counted from operator new/delete with the allocator's usable size and chunk header, so that it
// is what the machine gives, not what the code asks; `peak_bytes_per_cell` is the figure the
// zone building's storage check uses.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <netcdf.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "core/console/console.hpp"
#include "core/containers/lists.hpp"
#include "vectors/model/vector_model.hpp"

namespace {

std::atomic<size_t> heap_now{0}, heap_peak{0};

size_t chunk_bytes(void* p) { return malloc_usable_size(p) + sizeof(size_t); }

void* counted_alloc(size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  const size_t now = heap_now += chunk_bytes(p);
  size_t peak = heap_peak.load();
  while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void counted_free(void* p) {
  if (p == nullptr) return;
  heap_now -= chunk_bytes(p);
  std::free(p);
}

const std::string& axes_file(int n) {
  static std::vector<std::string> names(8);
  const size_t slot = static_cast<size_t>(n == 100 ? 0 : n == 300 ? 1 : 2);
  if (!names[slot].empty()) return names[slot];
  const auto& folder = nolt::bench::scratch_folder("netcdf_zones");
  const std::string path = (folder / ("axes" + std::to_string(n) + ".nc")).string();
  int id = 0, lon_dim = 0, lat_dim = 0, lon = 0, lat = 0;
  if (nc_create(path.c_str(), NC_CLOBBER, &id) != NC_NOERR) std::abort();
  nc_def_dim(id, "lon", static_cast<size_t>(n), &lon_dim);
  nc_def_dim(id, "lat", static_cast<size_t>(n), &lat_dim);
  nc_def_var(id, "lon", NC_FLOAT, 1, &lon_dim, &lon);
  nc_def_var(id, "lat", NC_FLOAT, 1, &lat_dim, &lat);
  nc_enddef(id);
  std::vector<float> lons(static_cast<size_t>(n)), lats(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    lons[static_cast<size_t>(k)] = 2.5f + 0.01f * static_cast<float>(k);
    lats[static_cast<size_t>(k)] = 49.5f + 0.01f * static_cast<float>(k);
  }
  nc_put_var_float(id, lon, lons.data());
  nc_put_var_float(id, lat, lats.data());
  nc_close(id);
  names[slot] = path;
  return names[slot];
}

void BM_read_zones_from_netcdf_grid(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string& file = axes_file(n);
  nolt::ConsoleCapture console;
  double peak = 0.0, kept = 0.0;
  for (auto _ : state) {
    const size_t before = heap_now.load();
    heap_peak = before;
    auto* zones = new nolt::ZONES;
    auto* numbers = new nolt::DYNAMIC_LIST_OF_INTEGER;
    zones->read_zones_from_netcdf_grid(file, *numbers);
    peak = static_cast<double>(heap_peak.load() - before);
    kept = static_cast<double>(heap_now.load() - before);
    state.PauseTiming();
    delete zones;
    delete numbers;
    console.clear();
    state.ResumeTiming();
  }
  const double cells = static_cast<double>(n) * n;
  state.counters["peak_bytes_per_cell"] = peak / cells;
  state.counters["kept_bytes_per_cell"] = kept / cells;
}
BENCHMARK(BM_read_zones_from_netcdf_grid)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

void* operator new(size_t n) { return counted_alloc(n); }
void* operator new[](size_t n) { return counted_alloc(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return counted_alloc(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  try {
    return counted_alloc(n);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, size_t) noexcept { counted_free(p); }
void operator delete[](void* p, size_t) noexcept { counted_free(p); }

BENCHMARK_MAIN();
