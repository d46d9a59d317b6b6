// A float variable of 1000 x 100 x 100 values read whole by read_netcdf_data beside
// nc_get_vara_float of the same values into a plain buffer.
#include <benchmark/benchmark.h>
#include <netcdf.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "core/console/console.hpp"
#include "vectors/netcdf/netcdf_files.hpp"

namespace {

constexpr int kTimes = 1000, kRows = 100, kColumns = 100;

const std::string& grid_file() {
  static const std::string name = [] {
    const auto& folder = nolt::bench::scratch_folder("netcdf");
    const std::string path = (folder / "grid.nc").string();
    int id = 0, dims[3] = {}, var = 0;
    if (nc_create(path.c_str(), NC_CLOBBER | NC_64BIT_OFFSET, &id) != NC_NOERR) std::abort();
    nc_def_dim(id, "time", kTimes, &dims[0]);
    nc_def_dim(id, "y", kRows, &dims[1]);
    nc_def_dim(id, "x", kColumns, &dims[2]);
    nc_def_var(id, "rain", NC_FLOAT, 3, dims, &var);
    nc_enddef(id);
    std::vector<float> values(static_cast<size_t>(kTimes) * kRows * kColumns);
    for (size_t k = 0; k < values.size(); ++k) values[k] = static_cast<float>(k % 9973) * 0.1f;
    if (nc_put_var_float(id, var, values.data()) != NC_NOERR) std::abort();
    nc_close(id);
    return path;
  }();
  return name;
}

void BM_read_netcdf_data(benchmark::State& state) {
  nolt::ConsoleCapture console;
  nolt::NETCDF_DATA data;
  data.inquire_netcdf_variable("rain", grid_file());
  data.set_netcdf_read_window({1, 1, 1, 1}, {kColumns, kRows, kTimes, 1}, {1, 1, 1, 1},
                              {1, kColumns, kColumns * kRows, 0});
  for (auto _ : state) {
    data.read_netcdf_data(grid_file());
    benchmark::DoNotOptimize(data.values.data());
    console.clear();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{4} * kTimes * kRows * kColumns);
}
BENCHMARK(BM_read_netcdf_data)->Unit(benchmark::kMillisecond);

void BM_nc_get_vara_float(benchmark::State& state) {
  std::vector<float> buffer(static_cast<size_t>(kTimes) * kRows * kColumns);
  const size_t start[3] = {0, 0, 0}, count[3] = {kTimes, kRows, kColumns};
  for (auto _ : state) {
    int id = 0, var = 0;
    nc_open(grid_file().c_str(), NC_NOWRITE, &id);
    nc_inq_varid(id, "rain", &var);
    nc_get_vara_float(id, var, start, count, buffer.data());
    nc_close(id);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t{4} * kTimes * kRows * kColumns);
}
BENCHMARK(BM_nc_get_vara_float)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
