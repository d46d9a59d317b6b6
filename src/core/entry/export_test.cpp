#include "core/entry/export.hpp"

#include <gtest/gtest.h>

namespace nolt {
namespace {

int guarded(int x) {
  return run_entry([&] {
    if (x < 0) stop("ERROR : negative");
    return x * 2;
  });
}

TEST(EntryDeathTest, StopEndsTheProcessWithStatusOne) {
  EXPECT_EQ(guarded(2), 4);
  EXPECT_EXIT(guarded(-1), ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace nolt
