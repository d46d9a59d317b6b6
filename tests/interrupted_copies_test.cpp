// Whole-file copies and reads go on through the signals of a timer, as the fuzz programs'
// copies of the example folder do under the fuzzer's timers: a handler installed without
// SA_RESTART makes every slow system call it interrupts fail with EINTR, which the copy and
// the read take up again instead of reporting.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/time.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>

#include "core/files/folders.hpp"
#include "core/files/whole_file.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

std::atomic<long> signals{0};
void count_signal(int) { signals.fetch_add(1, std::memory_order_relaxed); }

// A timer signal every 20 microseconds while it lives, its handler without SA_RESTART.
class FAST_TIMER {
 public:
  FAST_TIMER() {
    struct sigaction action {};
    action.sa_handler = count_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGALRM, &action, &previous_);
    const itimerval every{{0, 20}, {0, 20}};
    setitimer(ITIMER_REAL, &every, nullptr);
  }
  ~FAST_TIMER() {
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous_, nullptr);
  }

 private:
  struct sigaction previous_ {};
};

// Every file of a folder tree by its relative name, read before any signal (the names that
// begin with '.', which the folder copy leaves out, left out).
std::map<std::string, std::string> files_of(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file() && e.path().filename().string()[0] != '.') files[fs::relative(e.path(), root).string()] = test::read_file(e.path());
  }
  return files;
}

TEST(FuzzSupport, InterruptedCopiesRetry) {
  const fs::path example = fs::path(NOLT_EXAMPLES_FOLDER) / "dam_break";
  const std::map<std::string, std::string> expected = files_of(example);
  ASSERT_GE(expected.size(), 10u);
  signals = 0;
  {
    FAST_TIMER timer;
    for (int round = 0; round < 20; ++round) {
      SCOPED_TRACE(round);
      const fs::path copy = test::temp_dir() / ("copy_" + std::to_string(round));
      ASSERT_EQ(copy_folder_tree(example.string(), copy.string()), 0);
      for (const auto& [name, bytes] : expected) {
        const std::string target = (copy / ("again_" + fs::path(name).filename().string())).string();
        ASSERT_FALSE(copy_whole_file((example / name).string(), target)) << name;
        std::string read;
        ASSERT_TRUE(read_whole_file((copy / name).string(), read)) << name;
        ASSERT_EQ(read, bytes) << name;
        ASSERT_TRUE(read_whole_file(target, read)) << name;
        ASSERT_EQ(read, bytes) << name;
      }
    }
  }
  // The copies ran under the signals.
  EXPECT_GT(signals.load(), 100);
}

// A file that is not there gives false and its reason; the copy of one gives its error.
TEST(FuzzSupport, MissingFilesAreReported) {
  std::string read = "kept?";
  errno = 0;
  EXPECT_FALSE(read_whole_file((test::temp_dir() / "none").string(), read));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_TRUE(read.empty());
  EXPECT_EQ(copy_whole_file((test::temp_dir() / "none").string(),
                            (test::temp_dir() / "copy").string()),
            std::errc::no_such_file_or_directory);
  EXPECT_FALSE(fs::exists(test::temp_dir() / "copy"));
}

}  // namespace
}  // namespace nolt
