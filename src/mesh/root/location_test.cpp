// Location files and the four path fields of a model.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "mesh/root/mesh_gen_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

struct LocationCase {
  const char* label;
  std::optional<std::string> file;  // none: no "emplacement.ini"
  std::string directory;
  std::string simulation_path;
  std::string output_directory;
  std::string output_path;
  std::string console;
};

TEST(Location, FilesGiveTheFourPaths) {
  const std::vector<LocationCase> cases = {
      {"no file", std::nullopt, "./", "./simul", "./", "./simul", ""},
      {"two lines", "'/runs'\ncase1\n", "/runs/", "/runs/case1", "/runs/", "/runs/case1", ""},
      {"three lines", "'/in'\na\n'/out'\n", "/in/", "/in/a", "/out/", "/out/a", ""},
      {"four lines", "'/in'\na\n'/out'\nb\n", "/in/", "/in/a", "/out/", "/out/b", ""},
      {"four lines, CRLF", "in\r\na\r\nout\r\nb\r\n", "in/", "in/a", "out/", "out/b", ""},
      {"blank name", "in\n'  '\n", "in/", "in/simul_tmp", "in/", "in/simul_tmp", ""},
      {"name of quotes only", "in\n\"''\"\n", "in/", "in/simul_tmp", "in/", "in/simul_tmp", ""},
      {"quoted folder with blanks", "'/my runs'\ncase\n", "/my runs/", "/my runs/case", "/my runs/",
       "/my runs/case", ""},
      {"unquoted folder with blanks", "my runs\ncase\n", "my/", "my/case", "my/", "my/case", ""},
      // Paths of this platform hold slashes: an unquoted path is read whole, up to a blank.
      {"unquoted folder with slashes", "in/sub\ncase\n", "in/sub/", "in/sub/case", "in/sub/",
       "in/sub/case", ""},
      {"unquoted absolute folders", "/home/me/runs\ncase\n/home/me/out/ b\nfinal\n",
       "/home/me/runs/", "/home/me/runs/case", "/home/me/out/", "/home/me/out/final", ""},
      {"a blank ends an unquoted path", "in/sub  the input folder\ncase\n", "in/sub/",
       "in/sub/case", "in/sub/", "in/sub/case", ""},
      {"trailing separator kept once", "'/runs/'\ncase\n", "/runs/", "/runs/case", "/runs/",
       "/runs/case", ""},
      {"unreadable third line", "in\na\n'/out\nb\n", "", "", "", "", " Erreur dans find_simul()\n"},
      // A line of blanks holds no value: the next line gives it, or the file has ended.
      {"blank line after two lines", "in\na\n\n", "in/", "in/a", "in/", "in/a", ""},
      {"blanks and tabs after two lines", "in\na\n \t \r\n", "in/", "in/a", "in/", "in/a", ""},
      {"blank line between the names", "in\n\na\n", "in/", "in/a", "in/", "in/a", ""},
      {"blank third line, then a folder", "in\na\n  \n/out\n", "in/", "in/a", "/out/", "/out/a",
       ""},
      {"blank fourth line", "in\na\n/out\n\n", "in/", "in/a", "/out/", "/out/a", ""},
  };
  for (const LocationCase& c : cases) {
    std::filesystem::remove(test::temp_dir() / "emplacement.ini");
    if (c.file) test::write_file(test::temp_dir() / "emplacement.ini", *c.file);
    test::PlainModel m;
    ConsoleCapture console;
    m.find_simul();
    EXPECT_EQ(m.directory, c.directory) << c.label;
    EXPECT_EQ(m.simulation_path, c.simulation_path) << c.label;
    EXPECT_EQ(m.output_directory, c.output_directory) << c.label;
    EXPECT_EQ(m.output_path, c.output_path) << c.label;
    EXPECT_EQ(console.text(), c.console) << c.label;
  }
}

TEST(Location, UnreadableThirdLineKeepsEarlierPathsAndOpensNoLog) {
  test::write_file(test::temp_dir() / "where.ini", "'/in'\na\n\"/out\n");
  test::PlainModel m;
  m.set_simulation_paths("/earlier", "run");
  ConsoleCapture console;
  m.find_simul("where.ini");
  EXPECT_EQ(m.simulation_path, "/earlier/run");
  EXPECT_EQ(console.text(), " Erreur dans find_simul()\n");

  test::PlainModel fresh;
  {
    ConsoleCapture quiet;
    fresh.find_simul("where.ini");
  }
  fresh.open_simulation_log();
  EXPECT_EQ(fresh.log.unit, 0);
}

TEST(Location, FileOfFewerThanTwoLinesStops) {
  for (const char* text : {"", "/only/one/line\n", "/only/one/line\n\n  \n"}) {
    test::write_file(test::temp_dir() / "short.ini", text);
    test::PlainModel m;
    ConsoleCapture console;
    EXPECT_THROW(m.find_simul("short.ini"), ProcessStop) << text;
  }
}

struct PathCase {
  const char* label;
  std::string directory;
  std::string name;
  std::optional<std::string> out_directory;
  std::optional<std::string> out_name;
  std::string simulation_path;
  std::string output_directory;
  std::string output_path;
};

TEST(Location, PathsFromTheCallersTexts) {
  const std::vector<PathCase> cases = {
      {"empty name", "/in", "", std::nullopt, std::nullopt, "/in/simul_tmp", "/in/",
       "/in/simul_tmp"},
      {"blank directory", "  ", "case", std::nullopt, std::nullopt, "case", "", "case"},
      {"quoted and tabbed texts", " '/in'", "\"case\"\t", std::nullopt, std::nullopt, "/in/case",
       "/in/", "/in/case"},
      {"one output text only is ignored", "/in", "a", "/out", std::nullopt, "/in/a", "/in/",
       "/in/a"},
      {"blank output directory, output name", "/in", "a", " ", "b", "/in/a", "", "b"},
      {"blank output directory and name", "/in", "a", "", "", "/in/a", "", "a"},
      {"output directory, blank name", "/in", "a", "/out/", " ", "/in/a", "/out/", "/out/a"},
      {"backslash folder kept", "C:\\runs\\", "case", std::nullopt, std::nullopt, "C:\\runs\\case",
       "C:\\runs\\", "C:\\runs\\case"},
      // A tab before a quote: the quote pass has already run when the tab goes, so the quote
      // stays, in the base path as in the directory.
      {"each text cleaned once", "\t'/in", "\t\"case", std::nullopt, std::nullopt, "'/in/\"case",
       "'/in/", "'/in/\"case"},
      {"each output text cleaned once", "/in", "a", "\t'/out", "\t\"b", "/in/a", "'/out/",
       "'/out/\"b"},
  };
  for (const PathCase& c : cases) {
    test::PlainModel m;
    std::optional<std::string_view> od, on;
    if (c.out_directory) od = *c.out_directory;
    if (c.out_name) on = *c.out_name;
    m.set_simulation_paths(c.directory, c.name, od, on);
    EXPECT_EQ(m.simulation_path, c.simulation_path) << c.label;
    EXPECT_EQ(m.output_directory, c.output_directory) << c.label;
    EXPECT_EQ(m.output_path, c.output_path) << c.label;
  }
}

}  // namespace
}  // namespace nolt
