// Filling an extracted-result list with 20,000 results of 24 rows each (a launcher list, or a
// network study's samples) with a memory limit of 3,000 entries, so that the results spill
// to the swap file six times and each spill writes the file whole, against the same results
// kept in memory without a limit; then reading every maximum back from both stores.

#include <string>
#include <vector>

#include "bench_support.hpp"
#include "launcher/results/extracted_results.hpp"

namespace {

constexpr int32_t results = 20000;
constexpr int32_t rows = 24;

void fill(nolt::DYNAMIC_LIST_OF_EXTRACTED_RESULT& list) {
  std::vector<double> data(2 * rows);
  for (int32_t id = 1; id <= results; ++id) {
    for (int32_t i = 0; i < rows; ++i) {
      data[static_cast<size_t>(i)] = i;
      data[static_cast<size_t>(rows + i)] = id + i;
    }
    list.set_extracted_result_entry(id, 1);
    list.set_extracted_result_values(rows, data.data());
  }
}

void read_back(nolt::DYNAMIC_LIST_OF_EXTRACTED_RESULT& list) {
  nolt::Array1<double> values;
  nolt::Array1<int32_t> statuses;
  list.compute_extracted_statistics(values, 4, results, statuses);
  benchmark::DoNotOptimize(values.data());
}

void BM_SpilledList(benchmark::State& state) {
  const std::string folder = nolt::bench::scratch_folder("launcher_results").string();
  for (auto _ : state) {
    nolt::DYNAMIC_LIST_OF_EXTRACTED_RESULT list;
    list.init_extracted_result_list(results, 3000, 1, folder);
    fill(list);
    read_back(list);
  }
}

void BM_InMemoryList(benchmark::State& state) {
  for (auto _ : state) {
    nolt::DYNAMIC_LIST_OF_EXTRACTED_RESULT list;
    list.init_extracted_result_list(results, std::nullopt, 1, "");
    fill(list);
    read_back(list);
  }
}

}  // namespace

BENCHMARK(BM_SpilledList)->Apply(nolt::bench::real_time_with_fastest);
BENCHMARK(BM_InMemoryList)->Apply(nolt::bench::real_time_with_fastest);
BENCHMARK_MAIN();
