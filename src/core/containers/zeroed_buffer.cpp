#include "core/containers/zeroed_buffer.hpp"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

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
