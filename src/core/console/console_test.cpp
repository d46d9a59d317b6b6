#include "core/console/console.hpp"

#include <gtest/gtest.h>

namespace nolt {
namespace {

TEST(Console, ListDirectedLayout) {
  ConsoleCapture cap;
  write_list() << "Missing file : "
               << "a.txt";
  write_list() << "count" << int32_t{42} << "done";
  write_list() << int32_t{-7};
  write_list() << int16_t{3} << int8_t{-2};
  write_list() << true << false;
  write_list() << 1.5 << "x";
  write_list() << 0.1f;
  EXPECT_EQ(cap.text(),
            " Missing file : a.txt\n"
            " count          42done\n"
            "          -7\n"
            "      3   -2\n"
            " T F\n"
            " 1.5x\n"
            " 0.1\n");
}

TEST(Console, FormattedLinesAreExact) {
  ConsoleCapture cap;
  write_line("exact   line");
  write_text("\r 10%");
  write_text("\r 20%");
  write_line("");
  EXPECT_EQ(cap.text(), "exact   line\n\r 10%\r 20%\n");
}

TEST(Console, CapturesNest) {
  ConsoleCapture outer;
  write_line("a");
  {
    ConsoleCapture inner;
    write_line("b");
    EXPECT_EQ(inner.text(), "b\n");
  }
  write_line("c");
  EXPECT_EQ(outer.text(), "a\nc\n");
}

}  // namespace
}  // namespace nolt
