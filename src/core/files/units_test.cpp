#include "core/files/units.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/files/open_file.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

TEST(Units, FreeUnitSkipsOpenUnits) {
  ASSERT_TRUE(open_unit(501, "a.txt", "w"));
  ASSERT_TRUE(open_unit(502, "b.txt", "w"));
  const int32_t u = get_free_unit();
  EXPECT_EQ(u, 503);
  release_unit(u);
  EXPECT_EQ(close_unit(502), 0);
  // 502 is free again and is the first from 501 upwards.
  const int32_t v = get_free_unit();
  EXPECT_EQ(v, 502);
  release_unit(v);
  EXPECT_EQ(close_unit(501), 0);
}

TEST(Units, ClaimsAreNeverHandedOutTwice) {
  const int32_t a = get_free_unit();
  const int32_t b = get_free_unit();
  EXPECT_EQ(a, 501);
  EXPECT_EQ(b, 502);
  release_unit(a);
  release_unit(b);

  // Threads that search at the same time all get different units.
  std::vector<std::vector<int32_t>> got(8);
  std::vector<std::thread> threads;
  for (auto& g : got) {
    threads.emplace_back([&g] {
      for (int k = 0; k < 50; ++k) g.push_back(get_free_unit());
    });
  }
  for (auto& t : threads) t.join();
  std::set<int32_t> all;
  for (const auto& g : got) all.insert(g.begin(), g.end());
  EXPECT_EQ(all.size(), 400u);
  EXPECT_EQ(*all.begin(), 501);
  EXPECT_EQ(*all.rbegin(), 900);
  for (const int32_t u : all) release_unit(u);
  const int32_t c = get_free_unit();
  EXPECT_EQ(c, 501);
  release_unit(c);
}

TEST(Units, FailedOpenReleasesTheUnit) {
  const int32_t u = get_free_unit();
  EXPECT_FALSE(open_unit(u, "missing-folder/x.txt", "w"));
  EXPECT_FALSE(unit_is_open(u));
  const int32_t v = get_free_unit();
  EXPECT_EQ(v, u);
  release_unit(v);
}

TEST(Units, InquiriesByUnitAndByName) {
  const int32_t u = get_free_unit();
  ASSERT_TRUE(open_unit(u, "run.log", "w"));
  EXPECT_TRUE(unit_is_open(u));
  EXPECT_EQ(unit_file_name(u), "run.log");
  std::fputs("12345", unit_file(u));
  EXPECT_EQ(unit_file_size(u), 5);
  EXPECT_TRUE(file_is_open("run.log"));
  EXPECT_TRUE(file_is_open("./run.log"));
  EXPECT_TRUE(file_is_open((test::temp_dir() / "run.log").string()));
  EXPECT_FALSE(file_is_open("run.log1"));
  EXPECT_EQ(close_unit(u), 0);
  EXPECT_FALSE(unit_is_open(u));
  EXPECT_EQ(unit_file_size(u), -1);
  EXPECT_FALSE(file_is_open("run.log"));
  EXPECT_EQ(test::read_file("run.log"), "12345");
}

// The inquiry by name knows a file under each of its spellings, for as long as some unit
// holds it open, and forgets it once the last unit lets it go.
TEST(Units, InquiryByNameFollowsEverySpellingAndEveryUnit) {
  std::filesystem::create_directories("runs/out");
  std::filesystem::create_directory_symlink("runs/out", "latest");
  const int32_t a = get_free_unit();
  ASSERT_TRUE(open_unit(a, "runs/out/q.txt", "w"));
  for (const std::string& spelling :
       std::vector<std::string>{"runs/out/q.txt", "runs\\out\\q.txt", "runs/./out/../out/q.txt",
                                "latest/q.txt", (test::temp_dir() / "latest" / "q.txt").string()}) {
    EXPECT_TRUE(file_is_open(spelling)) << spelling;
  }
  for (const std::string& other :
       std::vector<std::string>{"runs/out/q.txt.1", "runs/q.txt", "latest", ""}) {
    EXPECT_FALSE(file_is_open(other)) << other;
  }
  // A second unit on the same file: the file stays open until both are closed.
  const int32_t b = get_free_unit();
  ASSERT_TRUE(open_unit(b, "latest/q.txt", "a"));
  EXPECT_EQ(close_unit(a), 0);
  EXPECT_TRUE(file_is_open("runs/out/q.txt"));
  // Reopening a unit on another file gives up the first.
  ASSERT_TRUE(open_unit(b, "runs/out/r.txt", "w"));
  EXPECT_FALSE(file_is_open("runs/out/q.txt"));
  EXPECT_TRUE(file_is_open("latest/r.txt"));
  EXPECT_EQ(close_unit(b, true), 0);
  EXPECT_FALSE(file_is_open("runs/out/r.txt"));
}

TEST(Units, CloseWithDeleteRemovesTheFile) {
  const int32_t u = get_free_unit();
  ASSERT_TRUE(open_unit(u, "scratch.bin", "wb"));
  EXPECT_EQ(close_unit(u, true), 0);
  EXPECT_FALSE(std::filesystem::exists("scratch.bin"));
  EXPECT_EQ(close_unit(u), 0);  // closing a unit that is not open does nothing
}

TEST(OpenFile, BackslashesBecomeSlashesOnlyWhenOpening) {
  std::filesystem::create_directories("sim/in");
  std::FILE* f = open_file("sim\\in\\a.txt", "w");
  ASSERT_NE(f, nullptr);
  std::fputs("x\n", f);
  std::fclose(f);
  EXPECT_EQ(test::read_file("sim/in/a.txt"), "x\n");
  EXPECT_EQ(file_system_path("a\\b/c").string(), "a/b/c");
  // A single leading backslash stays relative; two begin a network path; a slash is absolute.
  EXPECT_EQ(file_system_path("\\sim\\in\\a.txt").string(), "sim/in/a.txt");
  EXPECT_EQ(file_system_path("\\\\server\\share").string(), "//server/share");
  EXPECT_EQ(file_system_path("/abs/a.txt").string(), "/abs/a.txt");
  std::FILE* relative = open_file("\\sim\\in\\a.txt", "r");
  ASSERT_NE(relative, nullptr);
  std::fclose(relative);

  std::ifstream in;
  EXPECT_TRUE(open_file(in, "sim\\in\\a.txt"));
  std::ofstream out;
  EXPECT_FALSE(open_file(out, "nowhere\\a.txt"));
  EXPECT_EQ(open_file("", "r"), nullptr);
}

TEST(OpenFile, DescriptorsAreClosedOnExec) {
  const int fd = open_file_descriptor("sim.bin", O_WRONLY | O_CREAT | O_TRUNC);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
  ::close(fd);
  std::FILE* f = open_file("sim.bin", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(fcntl(fileno(f), F_GETFD) & FD_CLOEXEC);
  std::fclose(f);
}

TEST(OpenFile, ReadLineDropsLineFeedsAndCarriageReturns) {
  test::write_file("crlf.txt", std::string("a\r\nb\n\nc\r\nlast"));
  std::FILE* f = open_file("crlf.txt", "r");
  ASSERT_NE(f, nullptr);
  std::vector<std::string> lines;
  std::string line;
  while (read_line(f, line)) lines.push_back(line);
  std::fclose(f);
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "", "c", "last"}));
}

TEST(OpenFile, ReadLineDropsTheByteOrderMarkOfTheFirstLineOnly) {
  const std::string bom = "\xEF\xBB\xBF";
  const struct {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {bom + "12 3.5\r\n4 5\r\n", {"12 3.5", "4 5"}},
      {bom + "1.5D3", {"1.5D3"}},
      {bom, {""}},
      {"1\n" + bom + "2\n", {"1", bom + "2"}},  // inside the file it is text
      {"\xEF\xBB" "1\n", {"\xEF\xBB" "1"}},
  };
  for (const auto& c : cases) {
    test::write_file("bom.txt", c.text);
    std::FILE* f = open_file("bom.txt", "r");
    ASSERT_NE(f, nullptr);
    std::vector<std::string> lines;
    std::string line;
    while (read_line(f, line)) lines.push_back(line);
    // Read again from the start, the first line loses its mark again.
    std::rewind(f);
    ASSERT_TRUE(read_line(f, line));
    std::fclose(f);
    EXPECT_EQ(lines, c.lines) << c.text;
    EXPECT_EQ(line, c.lines.front()) << c.text;
    // The C++ stream's reader gives the same lines.
    std::ifstream in;
    ASSERT_TRUE(open_file(in, "bom.txt"));
    std::vector<std::string> streamed;
    while (read_line(in, line)) streamed.push_back(line);
    EXPECT_EQ(streamed, c.lines) << c.text;
  }
}

}  // namespace
}  // namespace nolt
