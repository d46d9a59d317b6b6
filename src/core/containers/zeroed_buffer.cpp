#include "core/containers/zeroed_buffer.hpp"

#include <sys/mman.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace nolt {

void take_pages_for_writing(void* p, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  // From 16 pages on, the one request costs less than their faults (a page faulted in by its
  // write costs about a quarter more here than one taken with the others).
  constexpr size_t smallest = size_t{64} << 10;
  if (p == nullptr || bytes < smallest) return;
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(page - 1);
  if (end <= begin) return;
  void* const first = reinterpret_cast<void*>(begin);
  madvise(first, end - begin, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)bytes;
#endif
}

void release_free_heap_pages() {
#ifdef __GLIBC__
  malloc_trim(0);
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

namespace {

// Moves the whole pages of the first `bytes` of the allocation `from` (of n bytes) to `to`,
// where both start on a page; the bytes moved (a number of pages from the start, 0 for none).
size_t move_pages(void* from, size_t n, void* to, size_t bytes) {
#ifdef MREMAP_FIXED
  if (n < smallest_mapped) return 0;
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  if (reinterpret_cast<uintptr_t>(from) % page != 0 || reinterpret_cast<uintptr_t>(to) % page != 0) return 0;
  const size_t whole = std::min(n, bytes) & ~static_cast<size_t>(page - 1);
  if (whole == 0) return 0;
  // A range that does not move in one piece (a mapping the system has split) moves not at all:
  // the caller copies it or takes fresh pages.
  if (mremap(from, whole, whole, MREMAP_MAYMOVE | MREMAP_FIXED, to) == MAP_FAILED) return 0;
  return whole;
#else
  (void)from;
  (void)n;
  (void)to;
  (void)bytes;
  return 0;
#endif
}

// Gives back what is left of the allocation `from` (of n bytes) once its first `moved` bytes
// went elsewhere: the rest of its pages, never the place they left, which the system may
// have given to another mapping since.
void free_rest(void* from, size_t n, size_t moved) {
  if (moved == 0) {
    free_zeroed_bytes(from, n);
  } else if (moved < n) {
    munmap(static_cast<char*>(from) + moved, n - moved);
  }
}

}  // namespace

void move_zeroed_bytes(void* from, size_t n, void* to, size_t bytes) {
  bytes = std::min(bytes, n);
  const size_t moved = move_pages(from, n, to, bytes);
  if (moved < bytes) std::memcpy(static_cast<char*>(to) + moved, static_cast<const char*>(from) + moved, bytes - moved);
  free_rest(from, n, moved);
}

size_t give_zeroed_pages(void* from, size_t n, void* to, size_t bytes) {
  const size_t moved = move_pages(from, n, to, bytes);
  free_rest(from, n, moved);
  return moved;
}

}  // namespace nolt::detail
