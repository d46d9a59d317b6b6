#include "core/console/stop.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace nolt
