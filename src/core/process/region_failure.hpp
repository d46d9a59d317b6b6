#pragma once
// The failures of the threads of a parallel region: the first one is kept and raised once the
// threads are past their waits, since an exception cannot leave an OpenMP region.

#include <atomic>
#include <cstdint>
#include <exception>

namespace nolt {

// The first failure of the threads of a region: a thread whose work stops records it and the
// others skip their work but still pass every wait, so that no thread waits for one that has
// left; the failure is raised once the waits are over.
struct REGION_FAILURE {
  std::exception_ptr first;
  std::atomic<bool> failed{false};
  void reset() {
    first = nullptr;
    failed.store(false);
  }
  template <class Work>
  void guard(Work&& work) {
    if (failed.load()) return;
    try {
      work();
    } catch (...) {
#pragma omp critical(region_failure_record)
      if (!first) first = std::current_exception();
      failed.store(true);
    }
  }
  void raise() {
    if (!first) return;
    const std::exception_ptr e = first;
    first = nullptr;
    std::rethrow_exception(e);
  }
};

// Runs body() on `threads` threads of one parallel region; the first failure of a thread is
// raised after the region.
template <class Body>
void run_parallel_region(int32_t threads, Body&& body) {
  std::exception_ptr failure;
#pragma omp parallel default(none) shared(body, failure) num_threads(threads)
  {
    try {
      body();
    } catch (...) {
#pragma omp critical(region_failure)
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace nolt
