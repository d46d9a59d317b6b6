#include "core/containers/zeroed_buffer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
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

// A buffer's elements go to a run of a larger buffer (its whole pages moved where both start
// on a page, the rest copied) and it is given back; its pages may also go ahead of a write of
// another range, covering it from the start a whole page at a time. Small buffers, places off
// a page and counts below a page are copied or left to the caller, with the same results.
TEST(ZeroedBuffer, ElementsAndPagesGoToAnotherBuffer) {
  constexpr int64_t per_page = 4096 / sizeof(double);
  struct Case {
    int64_t from_size;  // elements of the buffer that goes
    int64_t count;      // elements moved, or the length of the range written
    int64_t offset;     // of the range in the receiving buffer
    bool whole_pages;   // whether pages are expected to move
  };
  const Case cases[] = {
      {int64_t{1} << 20, int64_t{1} << 20, 0, true},
      {(int64_t{1} << 20) + 3, (int64_t{1} << 20) + 1, 2 * per_page, true},
      {int64_t{300000}, int64_t{250001}, 5 * per_page, true},
      {int64_t{300000}, int64_t{250001}, 5 * per_page + 1, false},
      {int64_t{1000}, int64_t{999}, 0, false},
      {int64_t{1} << 20, per_page - 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from_size) + " " + std::to_string(c.count) + " " + std::to_string(c.offset));
    ZEROED_BUFFER<double> to(c.offset + c.count + 7 * per_page);
    to.data()[c.offset + c.count] = 9.0;  // past the range: left as it is
    {
      ZEROED_BUFFER<double> from(c.from_size);
      for (int64_t e = 0; e < c.from_size; ++e) from.data()[e] = static_cast<double>(e) + 0.25;
      from.move_to(to.data() + c.offset, c.count);
      EXPECT_FALSE(from.is_allocated());
    }
    int64_t wrong = 0;
    for (int64_t e = 0; e < c.count; ++e) wrong += to.data()[c.offset + e] != static_cast<double>(e) + 0.25;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(to.data()[c.offset + c.count], 9.0);
    if (c.offset > 0) {
      EXPECT_EQ(to.data()[c.offset - 1], 0.0);
    }

    ZEROED_BUFFER<int32_t> pages(c.from_size);
    for (int64_t e = 0; e < c.from_size; ++e) pages.data()[e] = 7;
    const size_t bytes = static_cast<size_t>(c.count) * sizeof(double);
    const size_t given = pages.give_pages(to.data() + c.offset, bytes);
    EXPECT_FALSE(pages.is_allocated());
    EXPECT_EQ(given % 4096, 0U);
    EXPECT_LE(given, std::min(bytes, static_cast<size_t>(c.from_size) * sizeof(int32_t)));
    EXPECT_EQ(given > 0, c.whole_pages);
    // The pages given hold what the buffer held; the range is then written whole.
    if (given > 0) {
      int32_t first;
      std::memcpy(&first, to.data() + c.offset, sizeof first);
      EXPECT_EQ(first, 7);
    }
    for (int64_t e = 0; e < c.count; ++e) to.data()[c.offset + e] = -1.0;
    EXPECT_EQ(to.data()[c.offset + c.count], 9.0);
  }
}

}  // namespace
}  // namespace nolt
