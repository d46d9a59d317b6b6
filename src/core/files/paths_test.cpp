#include "core/files/paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace nolt {
namespace {

TEST(Paths, AbsolutePaths) {
  struct Case {
    const char* path;
    bool absolute;
  };
  const Case cases[] = {
      {"C:\\data", true}, {"d:/x", true},     {"\\\\server\\share", true},
      {"//host/x", true}, {"/tmp/run", true}, {"  'C:\\data'", true},
      {"data\\x", false}, {".\\x", false},    {"\\data", false},
      {"data/x", false},  {"", false},        {"run.txt", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_absolute_path(c.path), c.absolute) << c.path;
}

TEST(Paths, ExtensionRules) {
  struct Case {
    const char* name;
    const char* extension;
  };
  const Case cases[] = {
      {"mesh.param.default", ".default"},
      {"a.b", ".b"},
      {".hidden", ""},
      {"noext", ""},
      {"", ""},
      {"C:\\my.dir\\file", ".dir\\file"},   // a dot in a folder counts when the name has none
      {"run.abcdefghijklm", ".abcdefghi"},  // cut to 10 characters
      {"run.txt   ", ".txt"},               // trailing blanks play no part
  };
  for (const Case& c : cases) EXPECT_EQ(get_file_extension(c.name), c.extension) << c.name;
}

TEST(Paths, RemoveExtension) {
  struct Case {
    const char* path;
    const char* result;
  };
  const Case cases[] = {
      {"C:\\sim\\run.param", "C:\\sim\\run"},
      {"C:\\sim\\run", "C:\\sim\\run"},
      {"/work/sim/run.2d.log", "/work/sim/run.2d"},
      {"  'run.txt'", "run"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(remove_file_extension(c.path), c.result) << c.path;
}

TEST(Paths, FolderNameAndBaseName) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
    const char* base;
  };
  const Case cases[] = {
      {"C:\\sim\\run.txt", "C:\\sim\\", "run.txt", "run.txt"},
      {"run.txt", "", "run.txt", "run.txt"},
      {"/work/sim/run.txt", "/work/sim/", "run.txt", "run.txt"},
      {"a\\b/c.txt", "a\\b/", "c.txt", "c.txt"},
      {"sim/ 'r.txt'  ", "sim/", " 'r.txt'", "r.txt"},  // only the base name is cleaned
      {"sim/", "sim/", "", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(get_folder_of_path(c.path), c.folder) << c.path;
    EXPECT_EQ(get_file_name_of_path(c.path), c.name) << c.path;
    EXPECT_EQ(get_base_name_of_path(c.path), c.base) << c.path;
  }
}

TEST(Paths, SplitPath) {
  struct Case {
    const char* path;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {"C:\\a/b\\c\\", {"C:", "a", "b", "c"}},
      {"abc", {"abc"}},
      {"", {""}},
      {"/tmp/x", {"", "tmp", "x"}},
      {"a//b", {"a", "", "b"}},
      {"  'a\\b'  ", {"a", "b"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> parts{"stale"};
    EXPECT_EQ(split_path(c.path, parts), static_cast<int32_t>(c.parts.size())) << c.path;
    EXPECT_EQ(parts, c.parts) << c.path;
  }
}

TEST(Paths, BeginsWithDot) {
  EXPECT_TRUE(begins_with_dot(".\\in"));
  EXPECT_TRUE(begins_with_dot("  '../x'"));
  EXPECT_FALSE(begins_with_dot("x."));
  EXPECT_FALSE(begins_with_dot(""));
}

TEST(Paths, CurrentTimeIsAppendedInItsFixedLayout) {
  const std::string s = append_current_time_to_text("  run ");
  // "run" then weekday, month, day in two places, hh-mm-ss and the year.
  ASSERT_EQ(s.size(), 3u + 24u) << s;
  const std::vector<std::string> weekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  const std::vector<std::string> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::string weekday = s.substr(3, 3);
  const std::string month = s.substr(7, 3);
  EXPECT_NE(std::find(weekdays.begin(), weekdays.end(), weekday), weekdays.end()) << s;
  EXPECT_NE(std::find(months.begin(), months.end(), month), months.end()) << s;
  EXPECT_TRUE(test::fits_layout(s, "run" + weekday + " " + month + " ~~ ##-##-## ####"));
}

}  // namespace
}  // namespace nolt
