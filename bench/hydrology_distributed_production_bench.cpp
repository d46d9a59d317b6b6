// Years of hourly steps of the distributed production module of a time-area sub-basin (8 x 8
// cells, constant runoff coefficients, no soil time span, so that its ring of soil inputs holds
// the whole run): counters ms_per_model_year and, on the five-year run, growth_over_one_year,
// the time per model year over that of a one-year run (1 when a step costs the same whatever
// the length of the run). Measured here: 8.4 ms a model year and a growth of 0.99, where summing
// the whole ring at every step took 132 ms for a one-year run and 985 ms a year for five.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "bench_support.hpp"
#include "core/console/console.hpp"
#include "hydrology/models/distributed/distributed_production.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"

namespace {

using namespace nolt;

// Seconds per model year of a run of `years` hourly years.
double seconds_per_year(int32_t years) {
  const int32_t steps = years * 8760;
  const double dt = 3600.0;
  ConsoleCapture quiet;  // the modules' release lines
  HYDRO_MODEL basin;
  basin.rain_grid = Array2<double>(8, 8);
  basin.evaporation_grid = Array2<double>(8, 8);
  basin.evaporation_grid.fill(0.0);
  basin.runoff_coefficients = Array2<float>(8, 8);
  basin.runoff_coefficients.fill(0.6f);
  basin.subbasin_area = 64 * 625.0;
  const std::string path = (bench::scratch_folder("distributed_production") / "sb_soil").string();
  std::ofstream(path + ".param") << " Distributed production model parameters :\n"
                                    "Type of infiltration\t1\t\n";
  DISTRIBUTED_PRODUCTION_MODEL production;
  production.model_code = 3;
  production.time_step = dt;
  production.simulation_end = static_cast<int64_t>((steps - 1) * dt);
  production.cell_measure = 625.0;
  production.simulation_path = path;
  production.initialise_model();
  for (int32_t kind : {2, 4, 17, 18}) production.connect(basin, kind);
  production.set_initial_conditions_distributed_production();
  const auto start = std::chrono::steady_clock::now();
  for (int32_t k = 1; k <= steps; ++k) {
    basin.rain_grid.fill(k % 6 == 0 ? 2e-6 : 0.0);
    production.current_step = k;
    production.current_time = (k - 1) * dt;
    production.compute_one_time_step();
  }
  const auto end = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(production.first_work_matrix.data());
  return std::chrono::duration<double>(end - start).count() / years;
}

void BM_distributed_production_years(benchmark::State& state) {
  const auto years = static_cast<int32_t>(state.range(0));
  double seconds = 0.0;
  for (auto _ : state) seconds = seconds_per_year(years);
  state.counters["ms_per_model_year"] = 1e3 * seconds;
  if (years > 1) state.counters["growth_over_one_year"] = seconds / seconds_per_year(1);
}

}  // namespace

BENCHMARK(BM_distributed_production_years)
    ->Arg(1)
    ->Arg(5)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return nolt::bench::run_benchmarks(argc, argv); }
