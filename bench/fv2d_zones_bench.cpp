// A rain zone over 10^6 cells: the zone set's update and distribution of one step (the series
// looked up at the step's start and end, every linked source cleared, the zone's share added)
// against a plain loop that clears and scatters weight x Q through the same references. The
// zone's cells come from a polygon over the whole grid, as a rain zone of a block's ".inf.vec".
// Counter `ratio_to_plain_scatter`: zone time over plain time, both measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>

#include "mesh/root/infiltration_zones.hpp"
#include "mesh/root/zone_test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace {

using clock_type = std::chrono::steady_clock;

void BM_RainZone(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  nolt::test::GridModel model(n, n, 1.0);
  nolt::ZONES polygons;
  auto zone = std::make_unique<nolt::ZONE>();
  auto square = nolt::test::rectangle(0.0, 0.0, n, n);
  zone->vectors.add_vector_to_list(square.release());
  polygons.zones.add_zone_to_list(zone.release());
  nolt::INFILTRATION_ZONES rain;
  rain.create_infiltration_zone_from_vectors(2.0, polygons, model, 1);
  nolt::INFILTRATION_ZONE& z = rain.zones(1);
  // A varying total: a table of hourly values over a day.
  z.allocate_tabular_values(25, 2);
  for (int32_t r = 1; r <= 25; ++r) {
    z.values(r, 1) = 3600.0 * (r - 1);
    z.values(r, 2) = 1.0 + 0.5 * (r % 3);
  }
  z.select_tabular_abscissa_column(1, true);
  model.time_step = 10.0;
  double zone_seconds = 0.0;
  double plain_seconds = 0.0;
  for (auto _ : state) {
    model.current_time += model.time_step;
    const auto a = clock_type::now();
    rain.update_infiltration_discharges();
    rain.distribute_infiltration_to_cells(1);
    const auto b = clock_type::now();
    const double q = *z.discharge_start;
    double* const* refs = z.cell_values.data();
    const double* w = z.cell_weights.data();
    const int32_t cells = z.nb_cells;
    for (int32_t e = 0; e < cells; ++e) *refs[e] = 0.0;
    for (int32_t e = 0; e < cells; ++e) *refs[e] += w[e] * q;
    const auto c = clock_type::now();
    benchmark::DoNotOptimize(model.source(1, 1));
    zone_seconds += std::chrono::duration<double>(b - a).count();
    plain_seconds += std::chrono::duration<double>(c - b).count();
  }
  const double steps = static_cast<double>(state.iterations());
  state.counters["cells"] = z.nb_cells;
  state.counters["zone_ms"] = 1e3 * zone_seconds / steps;
  state.counters["plain_ms"] = 1e3 * plain_seconds / steps;
  state.counters["ratio_to_plain_scatter"] = plain_seconds > 0.0 ? zone_seconds / plain_seconds : 0.0;
}
BENCHMARK(BM_RainZone)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
