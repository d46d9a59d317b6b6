#include "core/console/stop.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/console/console.hpp"

namespace nolt {
namespace {

struct RecordingLog : StopLog {
  std::string received;
  void write_stop_block(std::string_view m) override { received = std::string(m); }
};

TEST(Stop, PrintsLogsAndThrows) {
  ConsoleCapture cap;
  RecordingLog log;
  try {
    stop("ERROR : bad input", &log, true);
    FAIL() << "stop returned";
  } catch (const ProcessStop& s) {
    EXPECT_EQ(s.message(), "ERROR : bad input");
    EXPECT_EQ(s.status(), 1);
  }
  EXPECT_EQ(cap.text(), " ERROR : bad input\n");
  EXPECT_EQ(log.received, "ERROR : bad input");
}

TEST(Stop, EmptyMessagePrintsNothing) {
  ConsoleCapture cap;
  EXPECT_THROW(stop(""), ProcessStop);
  EXPECT_EQ(cap.text(), "");
}

TEST(Stop, PauseIsOffInTests) {
  EXPECT_FALSE(pause_enabled());
  wait_for_enter();  // returns at once
}

TEST(ConsoleLines, LinesLoseTheirEndingsAndTheEndOfInputIsReported) {
  // LF and CRLF lines, an empty line, and a last line without a line feed.
  std::istringstream input("first\r\n\nsecond with blanks  \nlast");
  std::string line = "stale";
  const char* expected[] = {"first", "", "second with blanks  ", "last"};
  for (const char* e : expected) {
    ASSERT_TRUE(read_console_line(input, line));
    EXPECT_EQ(line, e);
  }
  EXPECT_FALSE(read_console_line(input, line));
  EXPECT_EQ(line, "");
}

}  // namespace
}  // namespace nolt
