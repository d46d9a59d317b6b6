#include "core/process/run_command.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace nolt {
namespace {

TEST(RunCommand, ExitStatusAndNoShell) {
  EXPECT_EQ(run_command("true", {}), 0);
  EXPECT_EQ(run_command("false", {}), 1);
  EXPECT_EQ(run_command("sh", {"-c", "exit 3"}), 3);
  // Arguments are never interpreted by a shell: the quote and semicolon stay in the name.
  EXPECT_EQ(run_command("touch", {"a'b; rm -rf x"}), 0);
  EXPECT_TRUE(std::filesystem::exists("a'b; rm -rf x"));
  EXPECT_EQ(run_command("no-such-program-xyz", {}), -1);
}

TEST(RunCommand, CaptureCollectsStandardOutputAndStatus) {
  std::string out = "old";
  EXPECT_EQ(run_command_capture("sh", {"-c", "printf 'a b\\n'; printf x; exit 4"}, out), 4);
  EXPECT_EQ(out, "a b\nx");
  // Output larger than a pipe's buffer is read while the child runs.
  EXPECT_EQ(run_command_capture("head", {"-c", "200000", "/dev/zero"}, out), 0);
  EXPECT_EQ(out.size(), 200000u);
  EXPECT_EQ(run_command_capture("no-such-program-xyz", {}, out), -1);
  EXPECT_EQ(out, "");
}

TEST(RunCommand, DetachedLeavesNoZombie) {
  ASSERT_EQ(run_command("sh", {"-c", "sleep 0.2; touch done"}, false), 0);
  // The intermediate child has been reaped: nothing is left for us to wait for.
  int status = 0;
  EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
  for (int k = 0; k < 100 && !std::filesystem::exists("done"); ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(std::filesystem::exists("done"));
}

TEST(RunCommand, OptionLikeNamesBecomeRelativePaths) {
  EXPECT_EQ(as_command_argument_path("-rf"), "./-rf");
  EXPECT_EQ(as_command_argument_path("<in"), "./<in");
  EXPECT_EQ(as_command_argument_path("data.txt"), "data.txt");
  EXPECT_EQ(as_command_argument_path("/abs/-x"), "/abs/-x");
  EXPECT_TRUE(program_available("sh"));
  EXPECT_FALSE(program_available("no-such-program-xyz"));
}

TEST(RunCommand, EmptySearchPathEntryIsTheCurrentFolder) {
  // An executable in the current folder is found through an empty entry of PATH only.
  {
    std::ofstream tool("local-tool-xyz");
    tool << "#!/bin/sh\n";
  }
  std::filesystem::permissions("local-tool-xyz", std::filesystem::perms::owner_all);
  const char* saved = std::getenv("PATH");
  const std::string old_path = saved ? saved : "";
  struct Case {
    const char* path;
    bool found;
  };
  const Case cases[] = {{"/nonexistent-dir", false},
                        {"/nonexistent-dir:", true},
                        {":/nonexistent-dir", true},
                        {"/nonexistent-dir::/other", true}};
  for (const auto& c : cases) {
    setenv("PATH", c.path, 1);
    EXPECT_EQ(program_available("local-tool-xyz"), c.found) << c.path;
  }
  setenv("PATH", old_path.c_str(), 1);
}

}  // namespace
}  // namespace nolt
