// Segment records from pages that hold records only.
//
// A chain of records is walked one link at a time, and after edits and sorts its records lie
// anywhere in memory: each step is a cache miss, and with records scattered among the vertices
// and everything else on small pages, a miss in the address translations too. Records taken
// from 2 MiB blocks that hold records only (the system asked for large pages on them) keep a
// million records within some fifty pages, whose translations the processor keeps.
//
// Each thread takes records from its own block and keeps the records it frees for its next
// ones, without a lock; a thread that ends hands its free records to a shared list, which a
// thread whose block is used up takes before it asks for a new block. Blocks are kept for the
// process's life. Sanitizer builds take each record from the ordinary allocator, so that a
// record used after being freed is still found.

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>

#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

// g++ says so with __SANITIZE_ADDRESS__, clang through __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NOLT_RECORDS_UNPOOLED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(NOLT_RECORDS_UNPOOLED)
constexpr bool pooled = false;
#else
constexpr bool pooled = true;
#endif

constexpr size_t block_bytes = size_t{2} << 20;
constexpr size_t record_bytes =
    (sizeof(SEGMENT_PTR) + alignof(SEGMENT_PTR) - 1) / alignof(SEGMENT_PTR) * alignof(SEGMENT_PTR);

struct FREE_RECORD {
  FREE_RECORD* next;
};

struct SHARED_RECORDS {
  std::mutex lock;
  FREE_RECORD* first = nullptr;
};

// Never destroyed: records may be freed by static objects at exit, after any destructor here.
SHARED_RECORDS& shared_records() {
  static auto* shared = new SHARED_RECORDS;
  return *shared;
}

// Plain data, so that it stays usable in a thread's last destructors.
struct THREAD_RECORDS {
  char* next = nullptr;
  char* end = nullptr;
  FREE_RECORD* free = nullptr;
  bool ended = false;  // the thread's end has handed its free records over
};
thread_local THREAD_RECORDS records;

void hand_over(FREE_RECORD* first) {
  if (first == nullptr) return;
  FREE_RECORD* last = first;
  while (last->next != nullptr) last = last->next;
  SHARED_RECORDS& shared = shared_records();
  const std::lock_guard<std::mutex> hold(shared.lock);
  last->next = shared.first;
  shared.first = first;
}

// At a thread's end its free records go to the shared list; records it frees later go there
// one by one.
struct THREAD_END {
  bool armed = false;
  ~THREAD_END() {
    records.ended = true;
    hand_over(records.free);
    records.free = nullptr;
  }
};
thread_local THREAD_END thread_end;

void* new_block() {
  void* block = std::aligned_alloc(block_bytes, block_bytes);
  if (block == nullptr) throw std::bad_alloc();
  madvise(block, block_bytes, MADV_HUGEPAGE);
  return block;
}

}  // namespace

void* SEGMENT_PTR::operator new(size_t size) {
  if (!pooled || size != sizeof(SEGMENT_PTR)) return ::operator new(size);
  THREAD_RECORDS& r = records;
  if (r.free != nullptr) {
    FREE_RECORD* f = r.free;
    r.free = f->next;
    return f;
  }
  if (r.next == r.end) {
    thread_end.armed = true;  // constructs the thread's end hook
    SHARED_RECORDS& shared = shared_records();
    {
      const std::lock_guard<std::mutex> hold(shared.lock);
      r.free = shared.first;
      shared.first = nullptr;
    }
    if (r.free != nullptr) {
      FREE_RECORD* f = r.free;
      r.free = f->next;
      return f;
    }
    r.next = static_cast<char*>(new_block());
    r.end = r.next + block_bytes / record_bytes * record_bytes;
  }
  void* p = r.next;
  r.next += record_bytes;
  return p;
}

void SEGMENT_PTR::operator delete(void* record, size_t size) noexcept {
  if (record == nullptr) return;
  if (!pooled || size != sizeof(SEGMENT_PTR)) {
    ::operator delete(record);
    return;
  }
  auto* f = static_cast<FREE_RECORD*>(record);
  THREAD_RECORDS& r = records;
  if (r.ended) {
    f->next = nullptr;
    hand_over(f);
    return;
  }
  f->next = r.free;
  r.free = f;
}

}  // namespace nolt
