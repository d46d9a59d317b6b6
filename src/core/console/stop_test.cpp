#include "core/console/stop.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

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

// With pauses on, a standard input that is an open pipe nobody writes to (a host started by
// a service) is not waited for: the wait returns at once. The wait runs in a child process
// whose input is that pipe; the parent holds the pipe's writing end open for 10 s.
TEST(Stop, PauseDoesNotWaitOnAStandardInputThatIsNoTerminal) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ends[1]);
    dup2(ends[0], STDIN_FILENO);
    set_pause_enabled(true);
    wait_for_enter();
    _exit(0);
  }
  close(ends[0]);
  bool returned = false;
  for (int i = 0; i < 1000 && !returned; ++i) {
    int status = 0;
    returned = waitpid(child, &status, WNOHANG) == child;
    if (!returned) usleep(10000);
  }
  // A wait that did not return is released by the end of its input.
  close(ends[1]);
  if (!returned) waitpid(child, nullptr, 0);
  EXPECT_TRUE(returned);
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
