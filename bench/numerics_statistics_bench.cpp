// Random draws into a sample (numbers per second per law) and one fit of each law that is
// nonlinear in its parameters.

#include <benchmark/benchmark.h>

#include <cmath>

#include "numerics/statistics/fit_points.hpp"
#include "numerics/statistics/sample.hpp"

namespace {

constexpr int32_t draw_count = 100000;

void BM_draw_gaussian(benchmark::State& state) {
  nolt::SAMPLE s;
  for (auto _ : state) {
    s.draw_gaussian_sample(0.0, 1.0, draw_count);
    benchmark::DoNotOptimize(s.sample_values(1));
  }
  state.SetItemsProcessed(state.iterations() * draw_count);
}
BENCHMARK(BM_draw_gaussian);

void BM_draw_gamma(benchmark::State& state) {
  // Shape below 1 takes one more uniform per number.
  const double shape = state.range(0) / 10.0;
  nolt::SAMPLE s;
  for (auto _ : state) {
    s.draw_gamma_sample(shape, 2.0, 0.0, draw_count);
    benchmark::DoNotOptimize(s.sample_values(1));
  }
  state.SetItemsProcessed(state.iterations() * draw_count);
}
BENCHMARK(BM_draw_gamma)->Arg(5)->Arg(25);

void BM_draw_uniform(benchmark::State& state) {
  nolt::SAMPLE s;
  for (auto _ : state) {
    s.draw_uniform_sample({2.0, 5.0}, draw_count);
    benchmark::DoNotOptimize(s.sample_values(1));
  }
  state.SetItemsProcessed(state.iterations() * draw_count);
}
BENCHMARK(BM_draw_uniform);

void BM_draw_beta(benchmark::State& state) {
  // Arguments in tenths: (2, 3) runs Cheng's BB, (0.5, 3) his BC.
  const double p = state.range(0) / 10.0;
  const double q = state.range(1) / 10.0;
  nolt::SAMPLE s;
  for (auto _ : state) {
    s.draw_beta_sample(p, q, 0.0, 1.0, draw_count);
    benchmark::DoNotOptimize(s.sample_values(1));
  }
  state.SetItemsProcessed(state.iterations() * draw_count);
}
BENCHMARK(BM_draw_beta)->Args({20, 30})->Args({5, 30});

// Points on [1, 4] (or a 10 x 10 grid for law 7) and the noise-free values of a law.
struct FitData {
  nolt::Array2<double> points;
  nolt::Array1<double> values;
  nolt::Array1<double> start;
};

FitData make_data(int32_t kind) {
  FitData d;
  if (kind == 7) {
    d.points.allocate(100, 2);
    d.values.allocate(100);
    for (int i = 0; i < 100; ++i) {
      const double a = -1.0 + 0.35 * (i % 10);
      const double b = -1.0 + 0.35 * (i / 10);
      d.points(i + 1, 1) = a;
      d.points(i + 1, 2) = b;
      d.values(i + 1) = (a * a + 0.5 * a + 2) * (0.3 * b * b - b + 4);
    }
    d.start.allocate(6);
    const double s[6] = {1.2, 0.4, 2.2, 0.25, -0.9, 3.6};
    for (int k = 0; k < 6; ++k) d.start(k + 1) = s[k];
    return d;
  }
  const int n = 50;
  d.points.allocate(n, 1);
  d.values.allocate(n);
  for (int i = 0; i < n; ++i) {
    const double x = 1.0 + 3.0 * i / (n - 1);
    d.points(i + 1, 1) = x;
    d.values(i + 1) = kind == 4 ? std::pow(x, 1.7) : 10.0 - 2.0 * std::pow(x, 1.5);
  }
  d.start.allocate(kind == 4 ? 1 : 3);
  d.start.fill(1.0);
  if (kind == 11) {
    d.start(1) = 1.2;
    d.start(2) = 1.5;
    d.start(3) = 9.0;
  }
  return d;
}

void BM_fit(benchmark::State& state) {
  const auto kind = static_cast<int32_t>(state.range(0));
  const FitData d = make_data(kind);
  int32_t iterations = 0;
  for (auto _ : state) {
    nolt::FIT_POINTS f;
    f.fit_model_to_points(kind, d.points, d.values, false, std::nullopt, &d.start);
    iterations = f.iteration_count;
    benchmark::DoNotOptimize(f.params(1));
  }
  state.counters["iterations"] = iterations;
}
BENCHMARK(BM_fit)->Arg(4)->Arg(7)->Arg(11);

}  // namespace

BENCHMARK_MAIN();
