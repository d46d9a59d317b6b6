// Linear lookup on a long irregular table (sequential abscissas, which use the incremental
// search, and random ones, beside std::upper_bound on the same abscissas), and the quicksort
// against std::sort.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/sorting/sorting.hpp"
#include "core/tables/tabular_values.hpp"

namespace {

constexpr int32_t rows = 100000;

nolt::TABULAR_VALUES long_table() {
  nolt::TABULAR_VALUES t;
  t.init_tabular_values();
  t.allocate_tabular_values(rows, 3);
  std::mt19937 gen(1);
  std::uniform_real_distribution<double> gap(0.5, 1.5);
  double x = 0.0;
  for (int32_t i = 1; i <= rows; ++i) {
    t.values(i, 1) = x;
    t.values(i, 2) = std::sin(x * 1e-3);
    t.values(i, 3) = x * 2.0;
    x += gap(gen);  // irregular: the search, not the direct row
  }
  t.select_tabular_abscissa_column(1);
  return t;
}

void BM_LookupSequential(benchmark::State& state) {
  nolt::TABULAR_VALUES t = long_table();
  const double span = t.max_abscissa - t.min_abscissa;
  const double dx = span / rows * 0.9;  // about one row per lookup, as a time loop
  double x = 0.0;
  for (auto _ : state) {
    t.interpolate_tabular_values(x);
    benchmark::DoNotOptimize(t.row(2));
    x += dx;
    if (x > t.max_abscissa) x = 0.0;
  }
}
BENCHMARK(BM_LookupSequential);

void BM_LookupRandom(benchmark::State& state) {
  nolt::TABULAR_VALUES t = long_table();
  std::mt19937 gen(2);
  std::uniform_real_distribution<double> at(t.min_abscissa, t.max_abscissa);
  std::vector<double> xs(4096);
  for (double& x : xs) x = at(gen);
  size_t k = 0;
  for (auto _ : state) {
    t.interpolate_tabular_values(xs[k]);
    benchmark::DoNotOptimize(t.row(2));
    k = (k + 1) & 4095;
  }
}
BENCHMARK(BM_LookupRandom)->Unit(benchmark::kMicrosecond);

// The same random abscissas searched with std::upper_bound on the abscissa column alone: what a
// plain search costs on this machine in this run.
void BM_UpperBoundRandom(benchmark::State& state) {
  nolt::TABULAR_VALUES t = long_table();
  std::mt19937 gen(2);
  std::uniform_real_distribution<double> at(t.min_abscissa, t.max_abscissa);
  std::vector<double> xs(4096);
  for (double& x : xs) x = at(gen);
  const double* column = &t.values(1, 1);
  size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::upper_bound(column, column + rows, xs[k]));
    k = (k + 1) & 4095;
  }
}
BENCHMARK(BM_UpperBoundRandom)->Unit(benchmark::kMicrosecond);

std::vector<double> random_doubles(size_t n) {
  std::mt19937_64 gen(3);
  std::uniform_real_distribution<double> d(-1e6, 1e6);
  std::vector<double> v(n);
  for (double& x : v) x = d(gen);
  return v;
}

void BM_QuicksortDoubles(benchmark::State& state) {
  const auto input = random_doubles(1000000);
  for (auto _ : state) {
    state.PauseTiming();
    auto v = input;
    state.ResumeTiming();
    nolt::quicksort_doubles(1, static_cast<int32_t>(v.size()), v.data(),
                            static_cast<int32_t>(v.size()));
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_QuicksortDoubles)->Unit(benchmark::kMillisecond);

void BM_QuicksortDoublesWithIntegers(benchmark::State& state) {
  const auto input = random_doubles(1000000);
  std::vector<int32_t> pos(input.size());
  for (auto _ : state) {
    state.PauseTiming();
    auto v = input;
    for (size_t i = 0; i < pos.size(); ++i) pos[i] = static_cast<int32_t>(i + 1);
    state.ResumeTiming();
    const auto n = static_cast<int32_t>(v.size());
    nolt::quicksort_doubles_with_integers(1, n, v.data(), pos.data(), n, n);
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_QuicksortDoublesWithIntegers)->Unit(benchmark::kMillisecond);

void BM_StdSortDoubles(benchmark::State& state) {
  const auto input = random_doubles(1000000);
  for (auto _ : state) {
    state.PauseTiming();
    auto v = input;
    state.ResumeTiming();
    std::sort(v.begin(), v.end());
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_StdSortDoubles)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
