// The stepping of an HBV chain allocates nothing: the laws and savers are chosen once when the
// parameter files are read, so that a calibration running thousands of simulations spends no
// time in the heap per step. Allocations are counted by replacing the global operator new.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

#include "core/console/console.hpp"
#include "hbv_chain.hpp"

namespace {
std::atomic<bool> watching_allocations{false};
std::atomic<int64_t> allocations{0};
}  // namespace

// Out of line, so that the compiler does not take the free of a pointer from this `new` for a
// mismatch; the nothrow form draws from the same heap.
[[gnu::noinline]] void* operator new(size_t bytes) {
  if (watching_allocations.load(std::memory_order_relaxed)) ++allocations;
  if (void* p = std::malloc(bytes > 0 ? bytes : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept { std::free(p); }
[[gnu::noinline]] void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
  if (watching_allocations.load(std::memory_order_relaxed)) ++allocations;
  return std::malloc(bytes > 0 ? bytes : 1);
}
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace nolt {
namespace {

TEST(HbvMassBalance, SteppingTheChainAllocatesNothing) {
  hbv_problem::VariantScope variant(LibraryVariant::nolt_hydrology);
  ConsoleCapture console;
  constexpr int32_t steps = 2000;
  const std::string saving = "Internal variables to save :\nQ out\t1\n";
  hbv_problem::HBV_CHAIN chain(
      {0.25, 0.25, 0.25, 0.25}, static_cast<int64_t>(steps - 1) * 3600,
      "Model characteristics :\nHBV version\t1\nWith Capillary\t1\nParameters :\nCFLUX\t0.05\n"
      "Initial conditions :\nU/FC\t0.5\n" +
          saving + "U\t1\n",
      "Model characteristics :\nHBV version\t1\n"
      "Parameters :\nSu max\t15\nKr\t0.4\nKif\t0.05\nKperc\t0.03\nAlpha\t0.2\n"
      "Initial conditions :\nSu/Su max\t0.5\n" +
          saving + "Su\t1\n",
      "Time Parameters :\nLagtime\t72000\n");
  console.clear();
  const auto rain = [](int32_t n) { return n % 48 < 12 ? 1.0 + std::sin(0.3 * n) : 0.0; };
  const auto pet = [](int32_t n) { return 0.2 * (1.0 + std::sin(0.26 * n)); };
  chain.step(1, rain(1), pet(1), [](int32_t) {});
  watching_allocations = true;
  for (int32_t n = 2; n <= steps; ++n) chain.step(n, rain(n), pet(n), [](int32_t) {});
  watching_allocations = false;
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_EQ(console.text(), "");  // nothing clipped and reported on this smooth run
  EXPECT_GT(chain.soil().u_series(steps), 0.0);
  EXPECT_GT(chain.sum().total_series(steps), 0.0);
}

}  // namespace
}  // namespace nolt
