#include "core/files/whole_file.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// Names of the entries of a folder, hidden ones included, sorted.
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs `write` and returns the message of the stop it raises ("" when none).
std::string stop_message(const std::function<void()>& write) {
  try {
    write();
  } catch (const ProcessStop& s) {
    return s.message();
  }
  return "";
}

struct DeviceRedirect {
  explicit DeviceRedirect(const char* device) { redirect_whole_file_writes(device); }
  ~DeviceRedirect() { redirect_whole_file_writes(""); }
};

TEST(WholeFile, ReplacesTheTargetAndLeavesNothingElse) {
  fs::create_directory("out");
  test::write_file("out/a.txt", "old content that is longer than the new one\n");
  ::chmod("out/a.txt", 0640);

  ASSERT_TRUE(write_whole_file("out\\a.txt", "new\n"));
  EXPECT_EQ(test::read_file("out/a.txt"), "new\n");
  EXPECT_EQ(entries("out"), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(fs::status("out/a.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // A new file, written piece by piece through the stream and the checked writes.
  WholeFile file;
  ASSERT_TRUE(file.open("out/b.dat"));
  std::fprintf(file.stream(), "%d;", 12);
  file.write("ab");
  const double x = 1.5;
  file.write(&x, sizeof x);
  EXPECT_FALSE(fs::exists("out/b.dat"));  // nothing shows before the commit
  file.commit();
  std::string expected = "12;ab";
  expected.append(reinterpret_cast<const char*>(&x), sizeof x);
  EXPECT_EQ(test::read_file("out/b.dat"), expected);
  EXPECT_EQ(entries("out"), (std::vector<std::string>{"a.txt", "b.dat"}));

  // The same through the C++ stream.
  WholeFileStream s;
  ASSERT_TRUE(s.open("out/a.txt"));
  s << "x = " << 2.5 << '\n' << std::string(5000, 'y');
  EXPECT_EQ(test::read_file("out/a.txt"), "new\n");
  s.close();
  EXPECT_EQ(test::read_file("out/a.txt"), "x = 2.5\n" + std::string(5000, 'y'));
  EXPECT_EQ(entries("out"), (std::vector<std::string>{"a.txt", "b.dat"}));
}

TEST(WholeFile, SymbolicLinkIsWrittenThrough) {
  test::write_file("real.txt", "old");
  fs::create_symlink("real.txt", "link.txt");
  ASSERT_TRUE(write_whole_file("link.txt", "new"));
  EXPECT_TRUE(fs::is_symlink("link.txt"));
  EXPECT_EQ(test::read_file("real.txt"), "new");
}

// A full disk keeps the previous target byte for byte, names the target in its stop and
// leaves no temporary in the folder.
TEST(WholeFile, FullDiskKeepsThePreviousFile) {
  const std::string previous = std::string("previous\r\n\0bytes", 17);
  const std::string big(1 << 20, 'x');  // more than the stream's buffer: fails in the write
  struct Case {
    const char* what;
    std::function<void(const std::string&)> write;
  };
  const std::vector<Case> cases = {
      {"disk full at the flush", [](const std::string& t) { (void)write_whole_file(t, "small"); }},
      {"disk full in the write", [&](const std::string& t) { (void)write_whole_file(t, big); }},
      {"disk full, formatted writes",
       [](const std::string& t) {
         WholeFile f;
         ASSERT_TRUE(f.open(t));
         std::fprintf(f.stream(), "%s\n", "line");
         f.commit();
       }},
      {"disk full, C++ stream",
       [&](const std::string& t) {
         WholeFileStream s;
         ASSERT_TRUE(s.open(t));
         s << 1.25 << big;
         s.close();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all("d");
    fs::create_directory("d");
    test::write_file("d/t.bin", previous);
    std::string message;
    {
      DeviceRedirect full("/dev/full");
      message = stop_message([&] { c.write("d/t.bin"); });
    }
    EXPECT_EQ(message, "Error writing file: d/t.bin (" + std::string(std::strerror(ENOSPC)) + ")");
    EXPECT_EQ(test::read_file("d/t.bin"), previous);
    EXPECT_EQ(entries("d"), std::vector<std::string>{"t.bin"});
  }
}

TEST(WholeFile, TargetThatCannotBeReplaced) {
  // A non-empty folder of the target's name: the rename fails, for root too.
  fs::create_directories("d/t.txt");
  test::write_file("d/t.txt/inside", "kept");
  EXPECT_EQ(stop_message([] { (void)write_whole_file("d/t.txt", "new"); }),
            "Error writing file: d/t.txt (" + std::string(std::strerror(EISDIR)) + ")");
  EXPECT_EQ(test::read_file("d/t.txt/inside"), "kept");
  EXPECT_EQ(entries("d"), std::vector<std::string>{"t.txt"});
  EXPECT_EQ(entries("d/t.txt"), std::vector<std::string>{"inside"});
}

TEST(WholeFile, StopWhileWritingKeepsThePreviousFile) {
  test::write_file("t.txt", "whole");
  EXPECT_THROW(
      {
        WholeFile f;
        ASSERT_TRUE(f.open("t.txt"));
        f.write("half of it");
        throw std::runtime_error("the writer gave up");
      },
      std::runtime_error);
  EXPECT_EQ(test::read_file("t.txt"), "whole");
  EXPECT_EQ(entries("."), std::vector<std::string>{"t.txt"});

  WholeFile f;
  ASSERT_TRUE(f.open("t.txt"));
  f.write("dropped");
  f.discard();
  f.commit();  // nothing left to commit
  EXPECT_EQ(test::read_file("t.txt"), "whole");
  EXPECT_EQ(entries("."), std::vector<std::string>{"t.txt"});
}

// A copy that fails on the way (a full disk) reports the system's reason and leaves the
// previous target byte for byte, alone or within a folder tree (code 112, disk full), where
// the target was emptied first; a copy that succeeds takes the permissions of the file copied.
TEST(WholeFile, FailedCopiesKeepThePreviousTarget) {
  const std::string previous = std::string("previous\r\n\0bytes", 17);
  fs::remove_all("from");
  fs::remove_all("to");
  fs::create_directories("from/sub");
  fs::create_directories("to/sub");
  test::write_file("from/sub/a.bin", std::string(1 << 17, 'n'));
  test::write_file("to/sub/a.bin", previous);
  {
    DeviceRedirect full("/dev/full");
    EXPECT_EQ(copy_whole_file("from/sub/a.bin", "to/sub/a.bin"), std::errc::no_space_on_device);
    EXPECT_EQ(test::read_file("to/sub/a.bin"), previous);
    EXPECT_EQ(copy_folder_tree("from", "to"), 112);
    EXPECT_EQ(test::read_file("to/sub/a.bin"), previous);
  }
  EXPECT_EQ(entries("to/sub"), std::vector<std::string>{"a.bin"});
  ::chmod("from/sub/a.bin", 0604);
  EXPECT_FALSE(copy_whole_file("from/sub/a.bin", "to/sub/a.bin"));
  EXPECT_EQ(test::read_file("to/sub/a.bin"), std::string(1 << 17, 'n'));
  EXPECT_EQ(fs::status("to/sub/a.bin").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  EXPECT_EQ(entries("to/sub"), std::vector<std::string>{"a.bin"});
}

TEST(WholeFile, TemporaryThatCannotBeMade) {
  test::write_file("plain", "x");
  for (const char* target : {"", "missing/t.txt", "plain/t.txt", "folder/", "."}) {
    SCOPED_TRACE(target);
    WholeFile f;
    EXPECT_FALSE(f.open(target));
    EXPECT_FALSE(f.is_open());
  }
  EXPECT_FALSE(write_whole_file("missing/t.txt", "x"));
  EXPECT_EQ(entries("."), std::vector<std::string>{"plain"});

  if (::geteuid() != 0) {  // root writes into read-only folders
    fs::create_directory("ro");
    test::write_file("ro/t.txt", "kept");
    fs::permissions("ro", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(write_whole_file("ro/t.txt", "new"));
    fs::permissions("ro", fs::perms::owner_all);
    EXPECT_EQ(test::read_file("ro/t.txt"), "kept");
    EXPECT_EQ(entries("ro"), std::vector<std::string>{"t.txt"});
  }
}

}  // namespace
}  // namespace nolt
