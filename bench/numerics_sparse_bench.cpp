// Sparse kernels and solvers on the five-point Poisson matrix.
//
// - CSR matrix-vector product (4e6 unknowns) as achieved memory bandwidth, beside a STREAM-like
//   triad in the same program: the triad moves 24 bytes per element and gives the bandwidth
//   one thread can reach (the product runs in one thread), the threaded triad the machine's.
//   Bytes of the product: values and column numbers (12 per entry), row starts (4 per row),
//   x read once and y written once (16 per row).
// - GMRES with ILUT (the solver object's defaults: drop tolerance 1e-3, fill limit 75, restart
//   50, relative tolerance 1e-6) and the direct solver on 1e4, 1e5 and 1e6 unknowns.
// - The direct solver's refactorisation of new values on its held pivots (phase 22) and its
//   substitution (phase 33), the pair a Newton iteration of a pipe network repeats, on small
//   grids: 64 and 144 unknowns (about 2,100 and 8,200 updates, which the compiled elimination
//   list takes) and 225 (beyond the list: the work vector): the time of each, per call.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/containers/array.hpp"
#include "numerics/sparse/ilut_gmres.hpp"
#include "numerics/sparse/sparse_matrix.hpp"
#include "numerics/sparse/sparse_solvers.hpp"
#include "platform/pardiso/pardiso.hpp"

namespace {

using nolt::Array1;
using nolt::SPARSE_CSR_MATRIX;

// Five-point Laplacian on an m by m grid, rows sorted by column.
SPARSE_CSR_MATRIX poisson(int32_t m) {
  const int32_t n = m * m;
  SPARSE_CSR_MATRIX a;
  a.n = n;
  a.rows.allocate(n + 1);
  a.columns.allocate(5 * static_cast<int64_t>(n));
  a.values.allocate(5 * static_cast<int64_t>(n));
  int32_t next = 1;
  for (int32_t jy = 1; jy <= m; ++jy) {
    for (int32_t ix = 1; ix <= m; ++ix) {
      const int32_t k = ix + (jy - 1) * m;
      a.rows(k) = next;
      auto put = [&](int32_t col, double v) {
        a.columns(next) = col;
        a.values(next) = v;
        ++next;
      };
      if (jy > 1) put(k - m, -1.0);
      if (ix > 1) put(k - 1, -1.0);
      put(k, 4.0);
      if (ix < m) put(k + 1, -1.0);
      if (jy < m) put(k + m, -1.0);
    }
  }
  a.rows(n + 1) = next;
  a.nnz = next - 1;
  return a;
}

void BM_CsrProduct(benchmark::State& state) {
  const SPARSE_CSR_MATRIX a = poisson(static_cast<int32_t>(state.range(0)));
  std::vector<double> x(a.n), y(a.n);
  for (int32_t i = 0; i < a.n; ++i) x[i] = 1.0 + 1e-3 * (i % 7);
  for (auto _ : state) {
    nolt::mkl_dcsrgemv('N', a.n, a.values.data(), a.rows.data(), a.columns.data(), x.data(),
                       y.data());
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  const int64_t bytes = 12LL * a.nnz + 4LL * (a.n + 1) + 16LL * a.n;
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["unknowns"] = a.n;
  state.counters["nnz"] = a.nnz;
}
BENCHMARK(BM_CsrProduct)->Arg(2000)->Unit(benchmark::kMillisecond);

void triad(benchmark::State& state, bool threaded) {
  const int64_t n = state.range(0);
  std::vector<double> a(n), b(n, 1.0), c(n, 2.0);
  const double s = 3.0;
  double* pa = a.data();
  const double* pb = b.data();
  const double* pc = c.data();
  for (auto _ : state) {
    if (threaded) {
#pragma omp parallel for default(none) shared(pa, pb, pc, n, s) schedule(static)
      for (int64_t i = 0; i < n; ++i) pa[i] = pb[i] + s * pc[i];
    } else {
      for (int64_t i = 0; i < n; ++i) pa[i] = pb[i] + s * pc[i];
    }
    benchmark::DoNotOptimize(pa);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 24 * n);
}
void BM_TriadOneThread(benchmark::State& state) { triad(state, false); }
void BM_TriadAllThreads(benchmark::State& state) { triad(state, true); }
BENCHMARK(BM_TriadOneThread)->Arg(20'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriadAllThreads)->Arg(20'000'000)->Unit(benchmark::kMillisecond);

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// ILUT factorisation and GMRES solve, timed apart; the iteration counter is the number of
// Arnoldi steps (one product with A and two preconditioner solves each).
void BM_GmresIlut(benchmark::State& state) {
  const SPARSE_CSR_MATRIX a = poisson(static_cast<int32_t>(state.range(0)));
  double factor_time = 0.0, solve_time = 0.0;
  int32_t steps = 0, status = 0, factor_entries = 0;
  for (auto _ : state) {
    nolt::GMRES_NOLT s;
    s.init_gmres_solver(a.n, false);
    auto t0 = std::chrono::steady_clock::now();
    s.build_ilut_preconditioner(a);
    factor_time = seconds_since(t0);
    factor_entries = s.lu_index(a.n + 1) - (a.n + 2);
    Array1<double> x(a.n);
    Array1<double> b(a.n);
    b.fill(1.0);
    Array1<double> basis(static_cast<int64_t>(a.n) * (s.krylov_dimension + 1));
    t0 = std::chrono::steady_clock::now();
    nolt::run_restarted_gmres(a.n, s.krylov_dimension, b.data(), x.data(), basis.data(),
                              s.tolerance, s.iteration_limit, 0, a.values.data(), a.columns.data(),
                              a.rows.data(), s.lu_values.data(), s.lu_index.data(),
                              s.upper_start.data(), status, &steps);
    solve_time = seconds_since(t0);
    benchmark::DoNotOptimize(x.data());
  }
  state.counters["unknowns"] = a.n;
  state.counters["ilut_s"] = factor_time;
  state.counters["gmres_s"] = solve_time;
  state.counters["iterations"] = steps;
  state.counters["status"] = status;
  state.counters["factor_entries"] = factor_entries;
}
BENCHMARK(BM_GmresIlut)
    ->Arg(100)
    ->Arg(316)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_DirectSolver(benchmark::State& state) {
  const SPARSE_CSR_MATRIX a = poisson(static_cast<int32_t>(state.range(0)));
  double factor_time = 0.0, solve_time = 0.0, residual = 0.0;
  int32_t error = 0, factor_entries = 0;
  for (auto _ : state) {
    nolt::PARDISO_NOLT p;
    p.init_pardiso_solver(a.n, false);
    Array1<double> x(a.n);
    Array1<double> b(a.n);
    b.fill(1.0);
    auto t0 = std::chrono::steady_clock::now();
    p.factorize_pardiso(a, x, b);
    factor_time = seconds_since(t0);
    factor_entries = p.iparm[17];
    t0 = std::chrono::steady_clock::now();
    p.solve_pardiso(a, x, b);
    solve_time = seconds_since(t0);
    error = p.error;
    std::vector<double> ax(a.n);
    nolt::mkl_dcsrgemv('N', a.n, a.values.data(), a.rows.data(), a.columns.data(), x.data(),
                       ax.data());
    double r2 = 0.0, b2 = 0.0;
    for (int32_t i = 0; i < a.n; ++i) {
      r2 += (1.0 - ax[i]) * (1.0 - ax[i]);
      b2 += 1.0;
    }
    residual = std::sqrt(r2 / b2);
    p.release_pardiso(a, x, b);
  }
  state.counters["unknowns"] = a.n;
  state.counters["factor_s"] = factor_time;
  state.counters["solve_s"] = solve_time;
  state.counters["error"] = error;
  state.counters["factor_entries"] = factor_entries;
  state.counters["rel_residual"] = residual;
}
BENCHMARK(BM_DirectSolver)
    ->Arg(100)
    ->Arg(316)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// New values each iteration (the diagonal scaled by a factor near 1, which keeps the pivots),
// refactorised on the held pivots and solved.
void BM_DirectRefactorisationAndSolve(benchmark::State& state) {
  SPARSE_CSR_MATRIX a = poisson(static_cast<int32_t>(state.range(0)));
  nolt::PARDISO_NOLT p;
  p.init_pardiso_solver(a.n, false);
  Array1<double> x(a.n);
  Array1<double> b(a.n);
  b.fill(1.0);
  p.factorize_pardiso(a, x, b);
  std::vector<int64_t> diagonal;
  for (int32_t i = 1; i <= a.n; ++i) {
    for (int32_t k = a.rows(i); k < a.rows(i + 1); ++k) {
      if (a.columns(k) == i) diagonal.push_back(k);
    }
  }
  double refactor_time = 0.0, solve_time = 0.0;
  int64_t round = 0;
  for (auto _ : state) {
    const double factor = 1.0 + 1e-3 * static_cast<double>(round++ % 7);
    for (const int64_t k : diagonal) a.values(k) = 4.0 * factor;
    auto t0 = std::chrono::steady_clock::now();
    p.refactorize_pardiso(a, x, b);
    refactor_time += seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    p.solve_pardiso(a, x, b);
    solve_time += seconds_since(t0);
    benchmark::DoNotOptimize(x.data());
  }
  const double calls = static_cast<double>(state.iterations());
  state.counters["unknowns"] = a.n;
  state.counters["factor_entries"] = p.iparm[17];
  state.counters["refactorise_us"] = 1e6 * refactor_time / calls;
  state.counters["solve_us"] = 1e6 * solve_time / calls;
  state.counters["error"] = p.error;
  p.release_pardiso(a, x, b);
}
BENCHMARK(BM_DirectRefactorisationAndSolve)
    ->Arg(8)
    ->Arg(12)
    ->Arg(15)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
