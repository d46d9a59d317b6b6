// Resampling of a 4000 x 4000 real array by ratio 4 (group means into 32-bit and 64-bit
// targets, window averages, and replication onto the finer grid), and the aggregation of a
// 4000 x 4000 topography over every cell and every border of a 1000 x 1000 mesh, one method
// code at a time. The time_per_cell counters give the time per target cell or per border.

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>

#include "arrays/family/nolt_array.hpp"
#include "core/tables/tabular_values.hpp"

namespace {

using nolt::HEADER_NOLT_ARRAY;
using nolt::NOLT_DOUBLE_2D;
using nolt::NOLT_REAL_2D;

constexpr int32_t fine_cells = 4000;
constexpr int32_t mesh_cells = 1000;
constexpr int32_t ratio = fine_cells / mesh_cells;

// A rolling bed with small steps, so that level tables see several distinct values per cell.
std::unique_ptr<NOLT_REAL_2D> make_topography(int32_t n, double dx) {
  auto a = std::make_unique<NOLT_REAL_2D>();
  a->nbx = n;
  a->nby = n;
  a->dx = dx;
  a->dy = dx;
  a->allocate_real_2d();
  uint32_t state = 12345u;
  for (int32_t j = 1; j <= n; ++j) {
    for (int32_t i = 1; i <= n; ++i) {
      state = state * 1664525u + 1013904223u;
      const double bed = 10.0 + 2.0 * std::sin(i * 0.01) * std::cos(j * 0.013);
      a->values(i, j) =
          static_cast<float>(std::round((bed + (state >> 24) * 1e-3) * 100.0) / 100.0);
    }
  }
  a->allocate_mask();
  a->mask.fill(nolt::mask_true);
  return a;
}

NOLT_REAL_2D& topography() {
  static auto a = make_topography(fine_cells, 1.0);
  return *a;
}

void set_time_per(benchmark::State& state, double items) {
  // Seconds per item, shown with its SI prefix ("85.2n" is 85.2 ns).
  state.counters["time_per_cell"] = benchmark::Counter(
      items, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One resampling of `source` into a new TARGET of cell size `step` per iteration; `cells` is
// the number of target cells.
template <class TARGET>
void run_resampling(benchmark::State& state, NOLT_REAL_2D& source, double step, double cells) {
  for (auto _ : state) {
    TARGET target;
    if constexpr (std::is_same_v<TARGET, NOLT_DOUBLE_2D>) {
      target.resample_to_header_double_2d(source, step);
    } else {
      target.resample_to_header_real_2d(source, step);
    }
    benchmark::DoNotOptimize(target.values.data());
  }
  set_time_per(state, cells);
}

void BM_resample_group_means_real(benchmark::State& state) {
  NOLT_REAL_2D& source = topography();
  run_resampling<NOLT_REAL_2D>(state, source, ratio * source.dx, double{mesh_cells} * mesh_cells);
}
BENCHMARK(BM_resample_group_means_real)->Unit(benchmark::kMillisecond);

void BM_resample_group_means_double(benchmark::State& state) {
  NOLT_REAL_2D& source = topography();
  run_resampling<NOLT_DOUBLE_2D>(state, source, ratio * source.dx, double{mesh_cells} * mesh_cells);
}
BENCHMARK(BM_resample_group_means_double)->Unit(benchmark::kMillisecond);

// A target step a rounding error away from 4 source steps is not a whole multiple: the
// resampling takes the window-average path, one aggregation per target cell.
void BM_resample_window_averages(benchmark::State& state) {
  NOLT_REAL_2D& source = topography();
  run_resampling<NOLT_REAL_2D>(state, source, ratio * source.dx * (1.0 + 1e-12),
                               double{mesh_cells} * mesh_cells);
}
BENCHMARK(BM_resample_window_averages)->Unit(benchmark::kMillisecond);

void BM_resample_replication(benchmark::State& state) {
  static auto coarse = make_topography(mesh_cells, 4.0);
  run_resampling<NOLT_REAL_2D>(state, *coarse, 1.0, double{fine_cells} * fine_cells);
}
BENCHMARK(BM_resample_replication)->Unit(benchmark::kMillisecond);

// Every cell of the mesh, with one code (codes 1, 3, 4, 6, 7, 11).
void BM_tabulate_cells(benchmark::State& state) {
  NOLT_REAL_2D& source = topography();
  const std::array<int32_t, 2> method{static_cast<int32_t>(state.range(0)), ratio * ratio / 2};
  const double size = ratio * source.dx;
  HEADER_NOLT_ARRAY box;
  box.nbx = 1;
  box.nby = 1;
  box.dx = size;
  box.dy = size;
  nolt::TABULAR_VALUES table;
  nolt::TABULAR_VALUES* table_arg = method[0] == 7 ? &table : nullptr;
  double sink = 0.0;
  for (auto _ : state) {
    for (int32_t j = 0; j < mesh_cells; ++j) {
      for (int32_t i = 0; i < mesh_cells; ++i) {
        box.origx = i * size;
        box.origy = j * size;
        float r = 0.0f;
        source.tabulate_border_real_2d(box, method, &r, table_arg);
        sink += r;
      }
    }
  }
  benchmark::DoNotOptimize(sink);
  set_time_per(state, double{mesh_cells} * mesh_cells);
}
BENCHMARK(BM_tabulate_cells)
    ->Arg(1)
    ->Arg(3)
    ->Arg(4)
    ->Arg(6)
    ->Arg(7)
    ->Arg(11)
    ->Unit(benchmark::kMillisecond);

// Every border of the mesh (1001 x 1000 along y, 1000 x 1001 along x), with one of the border
// codes (8, 9, 16, 19): a box of the border's length and two source cells across it.
void BM_tabulate_borders(benchmark::State& state) {
  NOLT_REAL_2D& source = topography();
  const std::array<int32_t, 2> method{static_cast<int32_t>(state.range(0)), 0};
  const double size = ratio * source.dx;
  const double across = 2.0 * source.dx;
  nolt::TABULAR_VALUES table;
  const bool tables = method[0] == 8 || method[0] == 9;
  HEADER_NOLT_ARRAY box;
  box.nbx = 1;
  box.nby = 1;
  double sink = 0.0;
  // One family of borders: columns 0..last_i by rows 0..last_j, the box of border (i, j) put
  // at (i * size - shift_x, j * size - shift_y).
  auto sweep = [&](int32_t last_i, int32_t last_j, double shift_x, double shift_y,
                   int8_t orientation) {
    for (int32_t j = 0; j <= last_j; ++j) {
      for (int32_t i = 0; i <= last_i; ++i) {
        box.origx = i * size - shift_x;
        box.origy = j * size - shift_y;
        float r = 0.0f;
        source.tabulate_border_real_2d(box, method, &r, tables ? &table : nullptr, orientation);
        sink += r;
      }
    }
  };
  for (auto _ : state) {
    // Borders along y (constant x): measured along y, orientation 1.
    box.dx = across;
    box.dy = size;
    sweep(mesh_cells, mesh_cells - 1, across / 2, 0.0, int8_t{1});
    // Borders along x (constant y): orientation 3.
    box.dx = size;
    box.dy = across;
    sweep(mesh_cells - 1, mesh_cells, 0.0, across / 2, int8_t{3});
  }
  benchmark::DoNotOptimize(sink);
  set_time_per(state, 2.0 * mesh_cells * (mesh_cells + 1));
}
BENCHMARK(BM_tabulate_borders)->Arg(8)->Arg(9)->Arg(16)->Arg(19)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
