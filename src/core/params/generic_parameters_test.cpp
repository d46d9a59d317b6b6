#include "core/params/generic_parameters.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// One line per group "[name]" and per parameter "name|value|comment".
std::string dump(DYNAMIC_LIST_OF_GROUP& set) {
  std::string out;
  for (int32_t g = 1; g <= set.count; ++g) {
    const auto& group = set.groups(g);
    out += "[" + group.name + "]\n";
    for (int32_t k = 1; k <= group.count; ++k) {
      const auto& p = group.params(k);
      out += p.name + "|" + p.value + "|" + p.comment + "\n";
    }
  }
  return out;
}

DYNAMIC_LIST_OF_GROUP read_text(const std::string& text) {
  test::write_file("in.param", text);
  DYNAMIC_LIST_OF_GROUP set;
  set.read_parameters_from_file("in.param");
  return set;
}

TEST(ParameterFile, KindsOfLine) {
  struct Case {
    const char* what;
    std::string file;
    std::string groups;
  };
  const Case cases[] = {
      {"comment with a colon opens no group", "% note: this\n Time :\nMaximum time\t100\tsec\n",
       "[Time]\nMaximum time|100|sec\n"},
      {"header after header", " Time :\n Results :\nStep\t5\t\n", "[Time]\n[Results]\nStep|5|\n"},
      {"drive paths are values", " Files :\nMesh\tC:\\sim\\mesh.txt\tfile\nOut\tD:/out\t\n",
       "[Files]\nMesh|C:\\sim\\mesh.txt|file\nOut|D:/out|\n"},
      {"a time of day opens a group", " Time :\n'Start'\t12:30\t\n", "[Time]\n[Start'\t12]\n"},
      {"%json lines are skipped", " G :\nA\t1\tc\n%json{\"Values\":{\"True\":1}}\nB\t2\t\n",
       "[G]\nA|1|c\nB|2|\n"},
      {"lines without a tab", " G :\nfirst line\n  second line  \n", "[G]\n|second line|\n"},
      {"name, two tabs, comment", " G :\nname\t\tcomment\n", "[G]\nname||comment\n"},
      {"three tabs", " G :\nn\tv1\tv2\tc\n", "[G]\nn|v1\tv2|c\n"},
      {"CRLF endings", " G :\r\nA\t1\tx\r\nB\t2\r\n", "[G]\nA|1|x\nB|2|\n"},
      {"lines before the first header", "junk\nmore\n G :\nA\t1\t\n", "[G]\nA|1|\n"},
      {"blanks around the parts", "  'G'  : rest\n  A  \t  1  \t  c  \n", "[G]\nA|1|c\n"},
      {"last line without line feed", " G :\nA\t1\tc", "[G]\nA|1|c\n"},
      {"repeated name replaces the value", " G :\nA\t1\tc\na\t2\t\n", "[G]\nA|2|\n"},
      // An editor's byte-order mark made the first group's name begin with it.
      {"byte-order mark", "\xEF\xBB\xBFTime :\r\nA\t1\tc\r\n", "[Time]\nA|1|c\n"},
      {"byte-order mark before lines without a header", "\xEF\xBB\xBF%x\n G :\nA\t1\t\n",
       "[G]\nA|1|\n"},
      {"tabs and blank lines in a block", " G :\n\nA\t\t1\t\t\n\t\nB\t 2 ",
       "[G]\n||\nA|\t1\t|\nB|2|\n"},
  };
  for (const auto& c : cases) {
    DYNAMIC_LIST_OF_GROUP set = read_text(c.file);
    EXPECT_EQ(dump(set), c.groups) << c.what;
  }
}

TEST(ParameterFile, GroupsAreSizedByTheirBlocks) {
  DYNAMIC_LIST_OF_GROUP set = read_text(" A :\nx\t1\t\n%c\ny\t2\t\n B :\n C :\nz\t3\t\n");
  ASSERT_EQ(set.count, 3);
  EXPECT_EQ(set.capacity, 3);
  EXPECT_EQ(set.current_group, 3);
  EXPECT_EQ(set.groups(1).increment, 3);  // comment lines count in the block
  EXPECT_EQ(set.groups(1).capacity, 3);
  EXPECT_EQ(set.groups(2).increment, 0);
  EXPECT_EQ(set.groups(3).increment, 1);
}

TEST(ParameterFile, GroupFromAnOpenFileReadsIncrementLines) {
  std::istringstream file(" Mesh : extra\r\n%skip\nA\t1\t\nB\t2\t\n");
  DYNAMIC_LIST_OF_PARAM group;
  group.init_parameter_list(2);
  group.read_parameter_group(file);
  EXPECT_EQ(group.name, "Mesh");
  ASSERT_EQ(group.count, 1);  // the comment line is one of the two lines of the block
  EXPECT_EQ(group.params(1).name, "A");
  std::string rest;
  std::getline(file, rest);
  EXPECT_EQ(rest, "B\t2\t");
}

TEST(ParameterFile, LookupsFindTheLastMatch) {
  DYNAMIC_LIST_OF_GROUP set = read_text(" time :\nA\t1\t\n TIME :\nB\t2\t\nb\t3\t\n");
  EXPECT_EQ(set.find_group("TIME"), 2);
  EXPECT_EQ(set.find_group("Time  "), 2);
  EXPECT_EQ(set.find_group(" Time"), 0);  // leading blanks count
  EXPECT_EQ(set.find_parameter("B", "time"), 1);
  EXPECT_EQ(set.find_parameter("A", "time"), 0);
  EXPECT_EQ(set.find_parameter("A", "none"), 0);
  EXPECT_EQ(set.find_parameter_in_group_index(1, "a"), 1);
  EXPECT_EQ(set.find_parameter_in_group_index(3, "a"), 0);
  EXPECT_EQ(set.find_parameter_in_group_index(0, "a"), 0);
  EXPECT_EQ(set.get_group_pointer("Time"), &set.groups(2));
  EXPECT_EQ(set.get_group_pointer("Other"), nullptr);
  EXPECT_EQ(set.groups(2).get_parameter_position("3"), 1);  // the value is compared
  EXPECT_EQ(set.groups(2).get_parameter_position("B"), 0);
}

// A key given with nothing after its tab, blanks, tabs or an empty quoted text holds no value;
// a key with a value, an absent key and a key of another group do not count.
TEST(ParameterFile, KeysGivenWithoutAValue) {
  DYNAMIC_LIST_OF_GROUP set =
      read_text(" Time :\nA\t\t\nB\t  \t\nC\t\"\"\t\nD\t5\t\nE\t0\t\n Other :\nF\t\t\n");
  EXPECT_TRUE(set.holds_parameter_without_value("A", "Time"));
  EXPECT_TRUE(set.holds_parameter_without_value("B", "Time"));
  EXPECT_TRUE(set.holds_parameter_without_value("C", "Time"));
  EXPECT_FALSE(set.holds_parameter_without_value("D", "Time"));
  EXPECT_FALSE(set.holds_parameter_without_value("E", "Time"));
  EXPECT_FALSE(set.holds_parameter_without_value("G", "Time"));
  EXPECT_FALSE(set.holds_parameter_without_value("F", "Time"));
  EXPECT_TRUE(set.holds_parameter_without_value("F", "Other"));
  EXPECT_FALSE(set.holds_parameter_without_value("A", "None"));
}

TEST(ParameterFile, FileWithoutHeaderGivesItsLineCount) {
  DYNAMIC_LIST_OF_GROUP fresh = read_text("1\n2\n3\n4\n5\n6\n7\n");
  EXPECT_EQ(fresh.count, 7);
  EXPECT_FALSE(fresh.groups.is_allocated());
  EXPECT_FALSE(fresh.has_2d_simulation_groups());

  DYNAMIC_LIST_OF_GROUP set;
  set.add_group("Mesh");
  set.add_parameter_to_group("1", "a");
  const int64_t storage = set.groups.size();
  test::write_file("lines.txt", std::string(50, '\n'));
  set.read_parameters_from_file("lines.txt");
  EXPECT_EQ(set.count, 50);
  EXPECT_EQ(set.groups.size(), storage);
  // The set is no parameter set any more, but lookups stay within its storage.
  EXPECT_EQ(set.find_group("Mesh"), 1);
  EXPECT_TRUE(set.has_2d_simulation_groups());
  set.add_group("Other");
  EXPECT_EQ(set.count, 51);

  // Paths prepared on Windows open all the same.
  std::filesystem::create_directory("run");
  test::write_file("run/sim.param", " Time :\nStep\t1\t\n");
  DYNAMIC_LIST_OF_GROUP windows;
  windows.read_parameters_from_file(" 'run\\sim.param' ");
  EXPECT_EQ(dump(windows), "[Time]\nStep|1|\n");

  DYNAMIC_LIST_OF_GROUP missing;
  missing.read_parameters_from_file("no such file.param");
  EXPECT_EQ(missing.count, 0);
  // A folder opens but cannot be read: it reads as a file without lines, as a missing one.
  DYNAMIC_LIST_OF_GROUP folder;
  EXPECT_NO_THROW(folder.read_parameters_from_file("run"));
  EXPECT_EQ(folder.count, 0);
}

TEST(ParameterFile, LinesLongerThanTheReadBufferKeepTheirFields) {
  // A 100000-byte comment: cut with its line at 530 bytes, then at 255.
  DYNAMIC_LIST_OF_GROUP set =
      read_text(" G :\r\nA\t1\t" + std::string(100000, 'c') + "\r\nB\t2\tlast");
  EXPECT_EQ(dump(set), "[G]\nA|1|" + std::string(255, 'c') + "\nB|2|last\n");
}

TEST(ParameterFile, WriterLayout) {
  DYNAMIC_LIST_OF_GROUP set;
  set.add_group("Time");
  set.add_parameter_to_group("100", "Maximum time", "Time of simulation in seconds");
  set.add_parameter_to_group("'quoted value'", "Name");
  set.add_group(" 'Results' ");
  set.add_parameter_to_group("1", "Flag", "  ", std::nullopt, std::nullopt,
                             "  {\"Values\": {\"True\": 1, \"False\": 0}}  ");
  set.write_parameters_to_file("out.param  ");
  EXPECT_EQ(test::read_file("out.param"),
            " Time :\n"
            "Maximum time\t100\tTime of simulation in seconds\n"
            "Name\tquoted value\t\n"
            " Results :\n"
            "Flag\t1\t\n"
            "%json{\"Values\": {\"True\": 1, \"False\": 0}}\n");
}

TEST(ParameterFile, RoundTrip) {
  const std::string file =
      "% written by hand\n"
      " Time :\n"
      "Maximum time\t100\tTime of simulation in seconds\n"
      "Time step\t1.5000000000000000E+00\t\n"
      "%json{\"Values\":{\"True\":1,\"False\":0}}\n"
      " Mesh :\n"
      "File\tC:\\runs\\mesh.txt\tthe mesh\n"
      " Empty :\n";
  const std::string written =
      " Time :\n"
      "Maximum time\t100\tTime of simulation in seconds\n"
      "Time step\t1.5000000000000000E+00\t\n"
      " Mesh :\n"
      "File\tC:\\runs\\mesh.txt\tthe mesh\n"
      " Empty :\n";
  DYNAMIC_LIST_OF_GROUP first = read_text(file);
  first.groups(1).params(2).choice_list = "{\"Values\":{\"True\":1,\"False\":0}}";
  first.write_parameters_to_file("copy.param");
  const std::string with_json =
      " Time :\n"
      "Maximum time\t100\tTime of simulation in seconds\n"
      "Time step\t1.5000000000000000E+00\t\n"
      "%json{\"Values\":{\"True\":1,\"False\":0}}\n"
      " Mesh :\n"
      "File\tC:\\runs\\mesh.txt\tthe mesh\n"
      " Empty :\n";
  EXPECT_EQ(test::read_file("copy.param"), with_json);

  DYNAMIC_LIST_OF_GROUP second;
  second.read_parameters_from_file("copy.param");
  EXPECT_EQ(dump(second), dump(first));
  EXPECT_FALSE(second.groups(1).params(2).choice_list.has_value());  // never read back
  EXPECT_EQ(second.groups(1).increment, 3);  // its lines in the file, the %json line included

  second.groups(1).params(2).choice_list.reset();
  second.write_parameters_to_file("again.param");
  EXPECT_EQ(test::read_file("again.param"), written);
}

TEST(ParameterSet, GrowthAndGroups) {
  DYNAMIC_LIST_OF_GROUP set;
  set.init_parameter_groups();
  EXPECT_EQ(set.count, 0);
  EXPECT_EQ(set.capacity, 0);
  EXPECT_EQ(set.groups.size(), 1);
  EXPECT_EQ(set.add_group("A"), 1);
  EXPECT_EQ(set.capacity, 10);
  EXPECT_EQ(set.add_group("B", 3), 2);
  EXPECT_EQ(set.groups(2).increment, 3);
  EXPECT_EQ(set.add_group("a"), 1);  // found, and made current
  EXPECT_EQ(set.current_group, 1);
  EXPECT_EQ(set.count, 2);

  DYNAMIC_LIST_OF_PARAM& b = set.groups(2);
  for (int32_t k = 1; k <= 4; ++k) b.add_parameter("v", "p" + std::to_string(k));
  EXPECT_EQ(b.count, 4);
  EXPECT_EQ(b.capacity, 6);  // 0 + max(1, 3), then 3 + max(1, 3)
  b.increase_parameter_list(10);
  EXPECT_EQ(b.count, 14);
  EXPECT_EQ(b.capacity, 16);
  EXPECT_EQ(b.params(4).name, "p4");

  DYNAMIC_LIST_OF_PARAM copy = set.groups(2);
  copy.name = "C";
  copy.params(1).used = true;
  copy.params(1).choice_list = "{}";
  set.copy_parameter_groups(copy);
  EXPECT_EQ(set.count, 3);
  EXPECT_EQ(set.current_group, 1);
  copy.params(1).value = "changed";  // copies share nothing
  EXPECT_EQ(set.groups(3).params(1).value, "v");
  EXPECT_TRUE(set.groups(3).params(1).used);
  EXPECT_EQ(set.groups(3).params(1).choice_list, "{}");
  set.copy_parameter_groups(copy);  // a group of that name exists
  EXPECT_EQ(set.count, 3);
}

TEST(ParameterSet, AddParameter) {
  DYNAMIC_LIST_OF_PARAM g;
  g.init_parameter_list();
  g.add_parameter("1", "Step", "first", false, 'I', int16_t{8}, " {\"Values\": {\"A\": 1}} ");
  ASSERT_EQ(g.count, 1);
  EXPECT_EQ(g.params(1).type_letter, 'I');
  EXPECT_EQ(g.params(1).width, 8);
  EXPECT_EQ(g.params(1).choice_list, "{\"Values\": {\"A\": 1}}");
  g.params(1).used = true;

  g.add_parameter("2", "STEP");  // replaces the value, keeps the comment and the flags
  ASSERT_EQ(g.count, 1);
  EXPECT_EQ(g.params(1).value, "2");
  EXPECT_EQ(g.params(1).name, "Step");
  EXPECT_EQ(g.params(1).comment, "first");
  EXPECT_TRUE(g.params(1).used);
  g.add_parameter("3", "Step", "", false, std::nullopt, std::nullopt, "{\"Values\": {}}");
  EXPECT_EQ(g.params(1).comment, "");
  EXPECT_EQ(g.params(1).choice_list, "{\"Values\": {}}");

  g.add_parameter("4", "Step", std::nullopt, true);  // a second parameter of that name
  ASSERT_EQ(g.count, 2);
  EXPECT_FALSE(g.params(2).used);
  EXPECT_EQ(g.params(2).type_letter, 'C');
  EXPECT_EQ(g.find_parameter_by_name("step"), 2);

  g.add_parameter(std::string(300, 'x'), std::string(260, 'n'));
  EXPECT_EQ(g.params(3).value.size(), 255u);
  EXPECT_EQ(g.params(3).name.size(), 255u);
}

TEST(ParameterSet, Sorting) {
  DYNAMIC_LIST_OF_GROUP set;
  set.add_group("Zeta");
  DYNAMIC_LIST_OF_PARAM& g = set.groups(1);
  g.add_parameter("2", "beta");
  g.add_parameter("3", "Alpha");
  g.add_parameter("1", "gamma");
  g.sort_parameters_by_name(2);
  EXPECT_EQ(dump(set), "[Zeta]\nAlpha|3|\nbeta|2|\ngamma|1|\n");
  g.sort_parameters_by_name(1);
  EXPECT_EQ(dump(set), "[Zeta]\ngamma|1|\nbeta|2|\nAlpha|3|\n");
  g.sort_parameters_by_name(3);
  EXPECT_EQ(dump(set), "[Zeta]\ngamma|1|\nbeta|2|\nAlpha|3|\n");

  set.add_group("alpha");
  set.add_group("Mid");
  set.add_parameter_to_group("m", "x");
  set.current_group = 3;
  set.sort_groups_by_name();
  EXPECT_EQ(set.groups(1).name, "alpha");
  EXPECT_EQ(set.groups(2).name, "Mid");
  EXPECT_EQ(set.groups(2).params(1).value, "m");
  EXPECT_EQ(set.groups(3).name, "Zeta");
  EXPECT_EQ(set.groups(3).count, 3);
  EXPECT_EQ(set.current_group, 3);  // keeps its number
}

TEST(ParameterSet, UsedFlagsAndUnusedReport) {
  DYNAMIC_LIST_OF_GROUP empty;
  EXPECT_TRUE(empty.all_parameters_used());

  DYNAMIC_LIST_OF_GROUP set = read_text(
      " Time :\nMaximum time\t100\t\nTime step  \t0.5\tx\n Mesh :\n Results :\n\tr.txt\t\n");
  EXPECT_FALSE(set.all_parameters_used());
  set.groups(1).params(1).used = true;
  ConsoleCapture cap;
  set.print_unused_parameters();
  EXPECT_EQ(cap.text(),
            " Unused parameters (group name, parameter, value) : \n"
            " \t- Time\tTime step\t0.5\n"
            " \t- Results\t\tr.txt\n");
  set.groups(1).params(2).used = true;
  set.groups(3).params(1).used = true;
  EXPECT_TRUE(set.all_parameters_used());
}

TEST(ParameterSet, TwoDimensionalSimulationGroups) {
  DYNAMIC_LIST_OF_GROUP none;
  EXPECT_FALSE(none.has_2d_simulation_groups());
  DYNAMIC_LIST_OF_GROUP other;
  other.add_group("Basin");
  EXPECT_FALSE(other.has_2d_simulation_groups());
  DYNAMIC_LIST_OF_GROUP sim;
  sim.add_group("Basin");
  sim.add_group("NUMERICAL SHEME");
  EXPECT_TRUE(sim.has_2d_simulation_groups());
}

TEST(ParameterSet, HeaderTest) {
  struct Case {
    std::string line;
    bool header;
  };
  const Case cases[] = {
      {" Time :", true},
      {"Time:", true},
      {"%json{\"a\":1}", false},
      {"File\tC:\\x", false},
      {"File\tC:/x", false},
      {"Choice Method\t1\tCentered : 1 or Kurganov-Petrova : 4 (integer1)", false},
      {"Method\t1\tone : two\tx", true},  // a colon before the last tab
      {"Start\t12:30", true},
      {"Group : a\tb\tc", true},
      {"at 12:30", true},
      {"no colon", false},
      {"", false},
      {"end:", true},
      {std::string(255, 'a') + ":", false},  // beyond the 255 characters of a header read
  };
  for (const auto& c : cases) EXPECT_EQ(is_group_header_line(c.line), c.header) << c.line;
}

}  // namespace
}  // namespace nolt
