#include "core/numerics/minimal_standard.hpp"

#include <gtest/gtest.h>

#include <random>

namespace nolt {
namespace {

TEST(MinimalStandard, MatchesStdMinstdRand) {
  set_minimal_standard_state(1);
  std::minstd_rand ref(1);
  for (int k = 0; k < 10000; ++k) {
    ASSERT_EQ(static_cast<uint32_t>(minimal_standard_next()), ref()) << "draw " << k;
  }
  set_minimal_standard_state(1);
  EXPECT_EQ(minimal_standard_next(), 48271);
  EXPECT_EQ(minimal_standard_next(), static_cast<int32_t>(48271LL * 48271 % 2147483647));
}

// The check value the C++ standard gives for std::minstd_rand, the same generator: the
// 10 000th state from seed 1, here reached from the reset state.
TEST(MinimalStandardCheckValue, TenThousandthStateAfterResetIs399268537) {
  set_minimal_standard_state(12345);
  minimal_standard_next();
  set_minimal_standard_state(1);
  ASSERT_EQ(minimal_standard_state(), 1);
  int32_t x = 0;
  for (int k = 0; k < 10000; ++k) x = minimal_standard_next();
  EXPECT_EQ(x, 399268537);
  EXPECT_EQ(minimal_standard_state(), 399268537);
}

TEST(MinimalStandard, UniformsStayBelowOne) {
  // 2^31 - 2 is the largest state; in single precision it rounds to 2^31.
  set_minimal_standard_state(static_cast<int32_t>((2147483646LL * 1) % 2147483647));
  // find the predecessor of the largest state: x with 48271 x = -1 mod m
  // 48271^-1 mod m = 1899818559 (checked below), so x = m - 1899818559.
  ASSERT_EQ(static_cast<int64_t>(48271) * 1899818559 % 2147483647, 1);
  set_minimal_standard_state(2147483647 - 1899818559);
  const float u = minimal_standard_uniform_float();
  EXPECT_EQ(minimal_standard_state(), 2147483646);
  EXPECT_LT(u, 1.0f);
  EXPECT_EQ(u, std::nextafter(1.0f, 0.0f));
}

}  // namespace
}  // namespace nolt
