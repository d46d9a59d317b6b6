#include "core/entry/export.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace nolt {
namespace {

int guarded(int x) {
  return run_entry(
      [&] {
        if (x < 0) stop("ERROR : negative");
        if (x == 0) throw std::runtime_error("zero");
        return x * 2;
      },
      -1);
}

TEST(Entry, StopReturnsTheFailureValueAndKeepsItsMessage) {
  struct CASE {
    int argument;
    int result;
    const char* message;
  };
  for (const CASE& c : {CASE{2, 4, ""}, CASE{-1, -1, "ERROR : negative"}, CASE{3, 6, ""},
                        CASE{0, -1, "ERROR : zero"}}) {
    EXPECT_EQ(guarded(c.argument), c.result) << c.argument;
    EXPECT_EQ(entry_error_message(), c.message) << c.argument;
  }
  // A body that returns nothing tells whether it ran to its end.
  EXPECT_FALSE(run_entry([] { stop(""); }));
  EXPECT_EQ(entry_error_message(), "The run stopped");
  EXPECT_TRUE(run_entry([] {}));
  EXPECT_EQ(entry_error_message(), "");
}

}  // namespace
}  // namespace nolt
