// One model-year at 1 h steps of the storage sub-basins (HBV, SAC-SMA, NAM) under a two-stage
// scheme, stepped by the sub-basin's stage driver; counter ms_per_model_year.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>

#include "bench_support.hpp"
#include "core/console/console.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"
#include "hydrology/models/subbasin/subbasin_module_factory.hpp"
#include "hydrology_models/factory/subbasin_module_factory.hpp"

namespace {

constexpr int32_t hours = 365 * 24;

// A sub-basin of `type` with its default module files, set up and in its initial state, with a
// rain of 2 mm/h one hour in ten and a daily evaporation cycle.
void build(nolt::HYDRO_MODEL& s, int32_t type) {
  const std::filesystem::path dir = nolt::bench::scratch_folder("subbasin");
  if (type == 11) {
    nolt::ConsoleCapture quiet;
    std::FILE* f = std::fopen((dir / "simul_IF.param").c_str(), "w");
    std::fputs(" NAM parameters :\nLagtime\t3\t\n", f);
    std::fclose(f);
  }
  s.set_simulation_paths(dir.string() + "/", "simul");
  s.model_code = type;
  s.time_step = 3600.0;
  s.simulation_start = 0;
  s.simulation_end = static_cast<int64_t>(hours - 1) * 3600;
  s.rk_stage_count = 2;
  s.rk_coefficients.allocate(2);
  s.rk_coefficients(1) = 0.5;
  s.rk_coefficients(2) = 0.5;
  s.nb_time_steps = hours;
  s.lumped_rain.allocate(hours);
  s.lumped_evaporation.allocate(hours);
  for (int32_t k = 1; k <= hours; ++k) {
    s.lumped_rain(k) = k % 10 == 0 ? 2.0 : 0.0;
    s.lumped_evaporation(k) = 0.1 * (1.0 + std::sin(6.283185307179586 * k / 24.0));
  }
  s.initialise_model();
}

void run_year(benchmark::State& state, int32_t type) {
  nolt::set_library_variant(nolt::LibraryVariant::nolt_hydrology);
  nolt::install_subbasin_module_factory();
  nolt::ConsoleCapture quiet;
  nolt::HYDRO_MODEL s;
  build(s, type);
  double total = 0.0;
  double seconds = 0.0;
  int64_t years = 0;
  for (auto _ : state) {
    s.set_initial_conditions_subbasin();
    const auto start = std::chrono::steady_clock::now();
    for (int32_t k = 1; k <= hours; ++k) {
      s.current_step = k;
      s.current_time = (k - 1) * 3600.0;
      s.iterate_one_step_subbasin();
      total += *s.output_references(1);
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++years;
    benchmark::DoNotOptimize(total);
  }
  state.counters["ms_per_model_year"] = 1000.0 * seconds / static_cast<double>(years);
}

void BM_subbasin_year_HBV(benchmark::State& state) { run_year(state, 9); }
void BM_subbasin_year_SAC_SMA(benchmark::State& state) { run_year(state, 10); }
void BM_subbasin_year_NAM(benchmark::State& state) { run_year(state, 11); }

BENCHMARK(BM_subbasin_year_HBV)->Apply(nolt::bench::real_time_with_fastest);
BENCHMARK(BM_subbasin_year_SAC_SMA)->Apply(nolt::bench::real_time_with_fastest);
BENCHMARK(BM_subbasin_year_NAM)->Apply(nolt::bench::real_time_with_fastest);

}  // namespace

BENCHMARK_MAIN();
