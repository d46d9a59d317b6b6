// Product and quotient of two FUNC values, and the one-argument functions and powers, at
// derivative orders 0, 1 and 2 (time per operation).

#include <benchmark/benchmark.h>

#include <random>

#include "numerics/ad/ad_elementary.hpp"
#include "numerics/ad/ad_operators.hpp"
#include "numerics/ad/ad_power.hpp"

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

// One-argument rules: the operand lies in (0.5, 1.5), inside the domain of every function here.
template <nolt::FUNC (*F)(const nolt::FUNC&)>
void BM_func_unary(benchmark::State& st) {
  nolt::set_derivative_order(static_cast<int32_t>(st.range(0)));
  nolt::FUNC a, b;
  fill_operands(a, b);
  for (auto _ : st) {
    benchmark::DoNotOptimize(a);
    nolt::FUNC r = F(a);
    benchmark::DoNotOptimize(r);
  }
  nolt::set_derivative_order(0);
}
BENCHMARK(BM_func_unary<nolt::sqrt_func>)->Name("BM_func_sqrt")->ArgName("order")->DenseRange(0, 2);
BENCHMARK(BM_func_unary<nolt::exp_func>)->Name("BM_func_exp")->ArgName("order")->DenseRange(0, 2);
BENCHMARK(BM_func_unary<nolt::log_func>)->Name("BM_func_log")->ArgName("order")->DenseRange(0, 2);
BENCHMARK(BM_func_unary<nolt::sin_func>)->Name("BM_func_sin")->ArgName("order")->DenseRange(0, 2);
BENCHMARK(BM_func_unary<nolt::atan_func>)->Name("BM_func_atan")->ArgName("order")->DenseRange(0, 2);

// A FUNC raised to a constant real exponent, as the head-loss laws do (|Q|^1.852).
nolt::FUNC power_1852(const nolt::FUNC& a) { return nolt::power_func_real(a, 1.852); }
BENCHMARK(BM_func_unary<power_1852>)
    ->Name("BM_func_power_real")
    ->ArgName("order")
    ->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
