// Segment records from the record pages: each live record has storage of its own, records
// freed on any thread are taken again, and those of a thread that ended are not lost.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

TEST(RecordPool, LiveRecordsNeverShareStorageAcrossThreads) {
  constexpr int32_t n = 200000;
  std::vector<SEGMENT_PTR*> records(n);
  for (int32_t round = 0; round < 3; ++round) {
#pragma omp parallel for default(none) shared(records) schedule(static, 97)
    for (int32_t k = 0; k < n; ++k) {
      records[static_cast<size_t>(k)] = new SEGMENT_PTR;
      records[static_cast<size_t>(k)]->position = k;
    }
    std::set<const SEGMENT_PTR*> distinct(records.begin(), records.end());
    EXPECT_EQ(distinct.size(), static_cast<size_t>(n));
    int32_t intact = 0;
    for (int32_t k = 0; k < n; ++k) {
      const SEGMENT_PTR* r = records[static_cast<size_t>(k)];
      intact += r->position == k && r->next == nullptr && r->zone_number == 1;
      // Records hold pointers and doubles: their storage keeps that alignment.
      EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % alignof(SEGMENT_PTR), 0u);
    }
    EXPECT_EQ(intact, n);
    // Freed by other threads than those that made them (another partition of the loop).
#pragma omp parallel for default(none) shared(records) schedule(static, 1000)
    for (int32_t k = n - 1; k >= 0; --k) delete records[static_cast<size_t>(k)];
  }
}

// Sanitizer builds take records from the ordinary allocator: nothing is reused there.
#if !defined(__SANITIZE_ADDRESS__)
TEST(RecordPool, RecordsOfAThreadThatEndedAreTakenAgain) {
  // More records than one page holds, so that the second thread uses up its own page and then
  // takes the first thread's records.
  constexpr size_t n = 30000;
  std::set<const void*> freed;
  std::thread first([&] {
    std::vector<SEGMENT_PTR*> made(n);
    for (SEGMENT_PTR*& r : made) r = new SEGMENT_PTR;
    freed.insert(made.begin(), made.end());
    for (SEGMENT_PTR* r : made) delete r;
  });
  first.join();
  size_t taken_again = 0;
  std::thread second([&] {
    std::vector<SEGMENT_PTR*> made(3 * n);
    for (SEGMENT_PTR*& r : made) r = new SEGMENT_PTR;
    taken_again = static_cast<size_t>(std::count_if(
        made.begin(), made.end(), [&](const SEGMENT_PTR* r) { return freed.count(r) > 0; }));
    for (SEGMENT_PTR* r : made) delete r;
  });
  second.join();
  EXPECT_EQ(taken_again, n);
}
#endif

}  // namespace
}  // namespace nolt
