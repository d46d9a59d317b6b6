// The in-place stable sort of a vector's records by key against std::stable_sort of the same
// 10^6 keys held in a plain array: the reference for the relinking sort of the crossing lists.
// BM_SortAgainstStdStableSort runs the two in turns within one window (bench::time_in_turns),
// the keys put back before each sort untimed: `ratio_to_stable_sort` is the records' sort time
// over the keys'.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "bench_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace {

constexpr int kRecords = 1000000;

struct Fixture {
  nolt::VECTOR chain;
  std::vector<double> keys;

  Fixture() : keys(kRecords) {
    std::mt19937_64 gen(18);
    std::uniform_real_distribution<double> u(0.0, 1.0e4);
    for (double& k : keys) k = u(gen);
    for (int k = 0; k < kRecords; ++k) chain.add_point_to_vector(k, 0.0);
    // One sort beforehand, so that every timed sort walks records scattered in memory, as a
    // chain built by edits does.
    refill_chain();
    nolt::SEGMENT_PTR* s = chain.first_segment;
    nolt::SEGMENT_PTR* e = chain.last_segment;
    chain.sort_vector_records_by_key(s, e);
  }

  // The same unsorted keys again, in walking order.
  void refill_chain() {
    nolt::SEGMENT_PTR* r = chain.first_segment;
    for (int k = 0; k < kRecords; ++k, r = r->next) r->sort_key = keys[static_cast<size_t>(k)];
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_SortVectorRecordsByKey(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    f.refill_chain();
    nolt::SEGMENT_PTR* s = f.chain.first_segment;
    nolt::SEGMENT_PTR* e = f.chain.last_segment;
    state.ResumeTiming();
    f.chain.sort_vector_records_by_key(s, e);
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_SortVectorRecordsByKey)->Unit(benchmark::kMillisecond);

void BM_StdStableSortOfTheKeys(benchmark::State& state) {
  Fixture& f = fixture();
  std::vector<double> work(kRecords);
  for (auto _ : state) {
    state.PauseTiming();
    work = f.keys;
    state.ResumeTiming();
    std::stable_sort(work.begin(), work.end());
    benchmark::DoNotOptimize(work.data());
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_StdStableSortOfTheKeys)->Unit(benchmark::kMillisecond);

void BM_SortAgainstStdStableSort(benchmark::State& state) {
  Fixture& f = fixture();
  std::vector<double> work(kRecords);
  nolt::SEGMENT_PTR* s = nullptr;
  nolt::SEGMENT_PTR* e = nullptr;
  nolt::bench::TURNS t;
  for (auto _ : state) {
    t = nolt::bench::time_in_turns(
        7, 1,
        [&] {
          f.refill_chain();
          s = f.chain.first_segment;
          e = f.chain.last_segment;
        },
        [&] { f.chain.sort_vector_records_by_key(s, e); }, [&] { work = f.keys; },
        [&] { std::stable_sort(work.begin(), work.end()); });
  }
  state.counters["ratio_to_stable_sort"] = t.ratio;
  state.counters["records_ms"] = t.ours_ms;
  state.counters["stable_sort_ms"] = t.peer_ms;
}
BENCHMARK(BM_SortAgainstStdStableSort)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
