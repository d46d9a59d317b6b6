#include "core/containers/zeroed_buffer.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace nolt {

void take_pages_for_writing(void* p, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  constexpr size_t smallest = size_t{1} << 20;
  if (p == nullptr || bytes < smallest) return;
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(page - 1);
  if (end <= begin) return;
  void* const first = reinterpret_cast<void*>(begin);
#ifdef MADV_HUGEPAGE
  madvise(first, end - begin, MADV_HUGEPAGE);
#endif
  madvise(first, end - begin, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)bytes;
#endif
}

}  // namespace nolt

namespace nolt::detail {

namespace {
// From this size on (the C library's own first threshold for fresh pages), a buffer is pages
// of its own: calloc may clear a reused block by writing it, which would make every page
// resident at once, and a freed block may stay resident in the heap after its release, where
// pages of its own go back to the system at once.
constexpr size_t smallest_mapped = size_t{128} << 10;
}  // namespace

void* allocate_zeroed_bytes(size_t n) {
  if (n == 0) return nullptr;
  if (n < smallest_mapped) {
    void* p = std::calloc(n, 1);
    if (p == nullptr) throw std::bad_alloc();
    return p;
  }
  void* p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return p;
}

void free_zeroed_bytes(void* p, size_t n) {
  if (p == nullptr) return;
  if (n < smallest_mapped) {
    std::free(p);
  } else {
    munmap(p, n);
  }
}

}  // namespace nolt::detail
