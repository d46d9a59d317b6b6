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
