#include "core/grid/grid_storage.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/console/stop.hpp"

namespace nolt {
namespace {

constexpr double big = 2147483647.0;  // the largest 32-bit count

TEST(GridStorage, CountsWithinTheLimitFitAndTheOthersDoNot) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::initializer_list<double> counts;
    int64_t size;
    bool fits;
  };
  const Case cases[] = {
      {"small grid", {10, 5}, 4, true},
      {"no cells", {0, 0}, 8, true},
      {"negative counts are no cells", {-4, 3}, 4, true},
      {"one long row of 1-byte cells", {big, 1}, 1, true},
      {"a 46340 square (just under 2^31 cells)", {46340, 46340}, 1, true},
      {"2^31 - 1 x 2", {big, 2}, 4, false},
      {"100000 x 100000 doubles", {100000, 100000}, 8, false},
      {"46341 square (just over 2^31 cells)", {46341, 46341}, 1, false},
      {"a count past 32 bits beside a zero", {4294967296.0, 0}, 4, false},
      {"three layers past the limit", {50000, 50000, 2}, 4, false},
      {"largest counts of each axis", {big, big}, 4, false},
      {"infinite count", {inf, 1}, 4, false},
      {"count that is no number", {nan, 1}, 4, false},
      {"count that is no number beside a zero", {nan, 0}, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(grid_storage_fits(c.counts, c.size), c.fits);
    bool stopped = false;
    try {
      require_grid_storage("The array g.bin (nbx = 1)", c.counts, c.size);
    } catch (const ProcessStop& s) {
      stopped = true;
      EXPECT_EQ(s.message().rfind("The array g.bin (nbx = 1): its ", 0), 0u) << s.message();
      EXPECT_NE(s.message().find(": nothing is allocated"), std::string::npos) << s.message();
    }
    EXPECT_EQ(stopped, !c.fits);
  }
}

TEST(GridStorage, MessageNamesTheCellsAndWhyTheyAreRefused) {
  try {
    require_grid_storage("The window", {big, 2}, 1);
    FAIL() << "2^32 cells accepted";
  } catch (const ProcessStop& s) {
    EXPECT_EQ(s.message(),
              "The window: its 2147483647 x 2 cells of 1 bytes are more than the 2147483647 "
              "cells a grid may hold: nothing is allocated");
  }
  // 2^60 bytes are more than any machine here holds: memory is the reason given.
  try {
    require_grid_storage("The window", {1 << 20, 1 << 10}, int64_t{1} << 30);
    FAIL() << "2^60 bytes accepted";
  } catch (const ProcessStop& s) {
    EXPECT_NE(s.message().find("1048576 x 1024 cells of 1073741824 bytes need more memory than "
                               "this machine has"),
              std::string::npos)
        << s.message();
  }
}

TEST(GridStorage, StorageBytesRefusesAProductPast64Bits) {
  EXPECT_EQ(storage_bytes({10, 5}, 4), 200);
  EXPECT_EQ(storage_bytes({-3, 5}, 4), 0);
  EXPECT_EQ(storage_bytes({int64_t{1} << 31, int64_t{1} << 29}, 2), int64_t{1} << 61);
  EXPECT_EQ(storage_bytes({int64_t{1} << 31, int64_t{1} << 31}, 4), -1);
}

}  // namespace
}  // namespace nolt
