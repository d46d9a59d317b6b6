#pragma once
// Counts every allocation of the test program through a replaced global operator new, so that
// a test can see that a piece of code allocates nothing. Include it in exactly one source file
// of a program (it defines the replacement). The address sanitizer keeps its own allocator
// behind operator new: there the count stays 0 and `counting_allocations` is false.

#include <atomic>
#include <cstdlib>
#include <new>

namespace nolt::test {
inline std::atomic<long> allocation_count{0};
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool counting_allocations = false;
#else
inline constexpr bool counting_allocations = true;
#endif
}  // namespace nolt::test

#if !defined(__SANITIZE_ADDRESS__)
void* operator new(std::size_t n) {
  nolt::test::allocation_count.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
// The replaced operator new takes its memory from malloc, so its delete gives it back there.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
#endif
