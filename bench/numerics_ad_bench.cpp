// Product and quotient of two FUNC values at derivative orders 0, 1 and 2 (time per operation).

#include <benchmark/benchmark.h>

#include <random>

#include "numerics/ad/ad_operators.hpp"

namespace {

// Two operands with every value, gradient and Hessian entry filled.
void fill_operands(nolt::FUNC& a, nolt::FUNC& b) {
  std::mt19937_64 gen(3);
  std::uniform_real_distribution<double> d(0.5, 1.5);
  for (nolt::FUNC* f : {&a, &b}) {
    f->value = d(gen);
    for (double& g : f->gradient) g = d(gen);
    for (double& h : f->hessian) h = d(gen);
  }
}

void BM_func_product(benchmark::State& st) {
  nolt::set_derivative_order(static_cast<int32_t>(st.range(0)));
  nolt::FUNC a, b;
  fill_operands(a, b);
  for (auto _ : st) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    nolt::FUNC r = a * b;
    benchmark::DoNotOptimize(r);
  }
  nolt::set_derivative_order(0);
}
BENCHMARK(BM_func_product)->ArgName("order")->Arg(0)->Arg(1)->Arg(2);

void BM_func_quotient(benchmark::State& st) {
  nolt::set_derivative_order(static_cast<int32_t>(st.range(0)));
  nolt::FUNC a, b;
  fill_operands(a, b);
  for (auto _ : st) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    nolt::FUNC r = a / b;
    benchmark::DoNotOptimize(r);
  }
  nolt::set_derivative_order(0);
}
BENCHMARK(BM_func_quotient)->ArgName("order")->Arg(0)->Arg(1)->Arg(2);

}  // namespace

BENCHMARK_MAIN();
