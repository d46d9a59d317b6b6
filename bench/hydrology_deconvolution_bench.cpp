// The normal matrix of the rain deconvolution built by column profiles against the full
// product HtH of BLAS (dgemm), on the convolution matrix of a 12-ordinate unit hydrograph.
// The profile product works on the band only: its cost grows as n^2 L, dgemm's as n^3.

#include <benchmark/benchmark.h>

#include "hydrology/deconvolution/dense_matrices.hpp"

extern "C" void dgemm_(const char* ta, const char* tb, const int* m, const int* n, const int* k,
                       const double* alpha, const double* a, const int* lda, const double* b,
                       const int* ldb, const double* beta, double* c, const int* ldc);

namespace {

nolt::Array2<double> convolution_matrix(int n) {
  nolt::Array2<double> h(n, n);
  h.fill(0.0);
  for (int c = 1; c <= n; ++c) {
    for (int k = 1; k <= 12 && c + k - 1 <= n; ++k) h(c + k - 1, c) = 1.0 / (k + 1);
  }
  return h;
}

void BM_ProfileProduct(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const nolt::Array2<double> h = convolution_matrix(n);
  nolt::Array2<double> normal;
  for (auto _ : state) {
    nolt::multiply_square_matrices_by_profile(normal, h, n);
    benchmark::DoNotOptimize(normal.data());
  }
}

void BM_BlasProduct(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const nolt::Array2<double> h = convolution_matrix(n);
  nolt::Array2<double> normal(n, n);
  const double one = 1.0, zero = 0.0;
  for (auto _ : state) {
    dgemm_("T", "N", &n, &n, &n, &one, h.data(), &n, h.data(), &n, &zero, normal.data(), &n);
    benchmark::DoNotOptimize(normal.data());
  }
}

}  // namespace

BENCHMARK(BM_ProfileProduct)->Arg(240)->Arg(960)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlasProduct)->Arg(240)->Arg(960)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
