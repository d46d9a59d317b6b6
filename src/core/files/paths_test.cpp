#include "core/files/paths.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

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
  const std::regex layout(
      "run(Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
      "[ 123][0-9] [012][0-9]-[0-5][0-9]-[0-6][0-9] [0-9]{4}");
  EXPECT_TRUE(std::regex_match(s, layout)) << s;
  EXPECT_EQ(s.size(), 3u + 24u);
}

}  // namespace
}  // namespace nolt
