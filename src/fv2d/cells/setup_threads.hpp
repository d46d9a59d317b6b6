#pragma once
// The threads of a block's set-up: the loops that make, fill and reset the block's cells one by
// one (each cell's values lie in its own places of the storage) share the cells among threads.
// Each item is worked as on one thread, so the block comes out the same on any count.

#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>

#include "core/threads/thread_setting.hpp"
#include "fv2d/cells/block_context.hpp"

namespace nolt {

// The set-up's threads for `work` items of a block: the thread setting for that work (the
// block's key, the host's count, OMP_NUM_THREADS or the automatic count), no more than the
// OpenMP count in force (the one a step of the block set last, or the variable's).
inline int32_t block_setup_threads(const BLOCK_CONTEXT& block, int64_t work) {
  const int32_t setting = thread_count_for_work(block.thread_key, work, cells_per_thread_2d);
  return std::max(1, std::min(setting, omp_get_max_threads()));
}

// work(k) for k = first..last, shared among `threads` threads in equal runs of k; the items
// touch objects of their own. A failure (a stop) is thrown again after the loop, the one of
// the smallest k when several items fail.
template <class WORK>
void for_each_setup_item(int32_t first, int32_t last, int32_t threads, const WORK& work) {
  if (last < first) return;
  if (threads <= 1 || last - first < 1024) {
    for (int32_t k = first; k <= last; ++k) work(k);
    return;
  }
  std::exception_ptr failure;
  int32_t failed_at = std::numeric_limits<int32_t>::max();
#pragma omp parallel for schedule(static) num_threads(threads)
  for (int32_t k = first; k <= last; ++k) {
    try {
      work(k);
    } catch (...) {
#pragma omp critical(nolt_setup_failure)
      if (k < failed_at) {
        failed_at = k;
        failure = std::current_exception();
      }
    }
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace nolt
