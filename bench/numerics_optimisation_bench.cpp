// Solves of the optimisation problem: eight chain-model problems solved from 1 or 8 OpenMP
// threads (time per batch of eight; the speed-up of 8 threads is the ratio of the two), and
// one solve of the built-in test problem.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "numerics/optimisation/chain_test_model.hpp"
#include "numerics/optimisation/problem_list.hpp"

namespace {

constexpr int batch = 8;

void quiet(nolt::IPOPT_PROBLEM& p) {
  p.print_level = 0;
  p.print_report = false;
  p.linear_solver = "mumps";
}

void BM_chain_solves_in_threads(benchmark::State& st) {
  const int threads = static_cast<int>(st.range(0));
  const auto size = static_cast<int32_t>(st.range(1));
  nolt::problem_list().clear_list_of_problems();
  nolt::problem_list().init_list_of_problems();
  // Each solve sets its problem up again from the same start point: every batch is alike.
  std::vector<std::unique_ptr<nolt::test_models::ChainModel>> models;
  for (int k = 0; k < batch; ++k) {
    models.push_back(std::make_unique<nolt::test_models::ChainModel>(size));
    models.back()->create_model_optimisation_problem();
    quiet(*models.back()->optimisation_problem);
  }
  std::vector<nolt::IPOPT_PROBLEM*> problems;
  for (const auto& model : models) problems.push_back(model->optimisation_problem.get());
  nolt::IPOPT_PROBLEM* const* p = problems.data();
  for (auto _ : st) {
#pragma omp parallel for num_threads(threads) default(none) shared(p, threads) schedule(static, 1)
    for (int k = 0; k < batch; ++k) p[k]->solve_optimisation_problem();
  }
  int failed = 0;
  for (const nolt::IPOPT_PROBLEM* q : problems) failed += q->status != 0 ? 1 : 0;
  if (failed > 0) st.SkipWithError("a solve failed");
  st.counters["solves/s"] =
      benchmark::Counter(static_cast<double>(batch) * static_cast<double>(st.iterations()),
                         benchmark::Counter::kIsRate);
  models.clear();
  nolt::problem_list().clear_list_of_problems();
}
BENCHMARK(BM_chain_solves_in_threads)
    ->ArgNames({"threads", "n"})
    ->Args({1, 3000})
    ->Args({8, 3000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_test_problem_solve(benchmark::State& st) {
  nolt::problem_list().clear_list_of_problems();
  nolt::problem_list().init_list_of_problems();
  nolt::IPOPT_PROBLEM p;
  nolt::problem_list().append_problem_to_list(p);
  quiet(p);
  for (auto _ : st) p.solve_optimisation_problem();
  if (p.status != 0) st.SkipWithError("the solve failed");
  nolt::problem_list().clear_list_of_problems();
}
BENCHMARK(BM_test_problem_solve)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
