#include "core/containers/zeroed_buffer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace nolt {
namespace {

// Buffers below and above the size from which they are pages of their own: zeros everywhere,
// writable everywhere; a buffer allocated again holds zeros again, and a move hands the
// elements over.
TEST(ZeroedBuffer, ZerosOfEverySizeWrittenAndHandedOver) {
  for (const int64_t n : {int64_t{1}, int64_t{1000}, (int64_t{128} << 10) / 8 - 1, (int64_t{128} << 10) / 8,
                          int64_t{3} << 20}) {
    SCOPED_TRACE(n);
    ZEROED_BUFFER<double> buffer(n);
    ASSERT_TRUE(buffer.is_allocated());
    ASSERT_EQ(buffer.size(), n);
    int64_t nonzero = 0;
    for (int64_t e = 0; e < n; ++e) nonzero += buffer.data()[e] != 0.0;
    EXPECT_EQ(nonzero, 0);
    buffer.data()[0] = 1.5;
    buffer.data()[n - 1] = -2.5;
    buffer.allocate(n);
    EXPECT_EQ(buffer.data()[0], 0.0);
    EXPECT_EQ(buffer.data()[n - 1], 0.0);
    buffer.data()[n - 1] = 3.0;
    ZEROED_BUFFER<double> moved = std::move(buffer);
    EXPECT_FALSE(buffer.is_allocated());
    EXPECT_EQ(buffer.size(), 0);
    ASSERT_EQ(moved.size(), n);
    EXPECT_EQ(moved.data()[n - 1], 3.0);
    // Moved over a buffer of its own, which goes.
    ZEROED_BUFFER<double> other(int64_t{1} << 20);
    other = std::move(moved);
    EXPECT_FALSE(moved.is_allocated());
    ASSERT_EQ(other.size(), n);
    EXPECT_EQ(other.data()[n - 1], 3.0);
    other.deallocate();
    EXPECT_FALSE(other.is_allocated());
    ZEROED_BUFFER<int32_t> integers(n);
    EXPECT_EQ(integers.data()[n - 1], 0);
  }
  ZEROED_BUFFER<double> none(0);
  EXPECT_FALSE(none.is_allocated());
}

}  // namespace
}  // namespace nolt
