#pragma once
// The failures of the threads of a parallel region: the first one is kept and raised once the
// threads are past their waits, since an exception cannot leave an OpenMP region.

#include <atomic>
#include <cstdint>
#include <exception>
#include <string_view>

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

// The samples 1 to n of a region cut into contiguous blocks in thread order, the first n mod T
// one sample longer: thread t (from 0) runs samples first .. first + count - 1, and every
// thread passes the waits of `cycles` cycles, the last ones without a sample when its block is
// shorter.
struct THREAD_SAMPLE_BLOCK {
  int32_t first = 1;
  int32_t count = 0;
  int32_t cycles = 0;
  // The sample of cycle k (from 1) of the thread, 0 for none.
  int32_t sample_of_cycle(int32_t k) const { return k <= count ? first + k - 1 : 0; }
};
THREAD_SAMPLE_BLOCK thread_sample_block(int32_t n, int32_t threads, int32_t t);
// The block of the calling thread of a region that runs one thread per network copy; a region
// of another size stops, naming the routine.
THREAD_SAMPLE_BLOCK region_sample_block(std::string_view routine, int32_t copies, int32_t n);

inline THREAD_SAMPLE_BLOCK thread_sample_block(int32_t n, int32_t threads, int32_t t) {
  const int32_t size = n / threads, extra = n % threads;
  THREAD_SAMPLE_BLOCK b;
  b.count = size + (t < extra ? 1 : 0);
  b.first = t * size + (t < extra ? t : extra) + 1;
  b.cycles = size + (extra > 0 ? 1 : 0);
  return b;
}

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
