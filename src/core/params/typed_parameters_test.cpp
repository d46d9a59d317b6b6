#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/params/generic_parameters.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

TEST(TypedParameters, AddedValueTextsAndSuffixes) {
  DYNAMIC_LIST_OF_PARAM g;
  g.init_parameter_list();
  g.add_integer_to_parameter_list(42, "Maximum iteration", "Number of iterations");
  g.add_integer1_to_parameter_list(-5, "Small", "one byte");
  g.add_logical_to_parameter_list(false, "Flag", "switch");
  g.add_logical_to_parameter_list(true, "On");
  g.add_double_to_parameter_list(1.5, "Step", "");
  g.add_real_to_parameter_list(0.1f, "Coefficient", "Manning");
  struct Row {
    const char *name, *value, *comment;
  };
  const Row rows[] = {
      {"Maximum iteration", "42", "Number of iterations (integer)"},
      {"Small", "-5", "one byte (integer1)"},
      {"Flag", ".false.", "switch (logical)"},
      {"On", ".true.", ""},
      {"Step", "1.5000000000000000E+00", " (double)"},  // a given empty comment keeps the blank
      {"Coefficient", "1.0000000149011612E-01", "Manning (real)"},
  };
  ASSERT_EQ(g.count, 6);
  for (int32_t k = 1; k <= 6; ++k) {
    EXPECT_EQ(g.params(k).name, rows[k - 1].name);
    EXPECT_EQ(g.params(k).value, rows[k - 1].value) << rows[k - 1].name;
    EXPECT_EQ(g.params(k).comment, rows[k - 1].comment) << rows[k - 1].name;
    EXPECT_FALSE(g.params(k).used);
  }
  EXPECT_EQ(g.get_double_by_name("step"), 1.5);
  EXPECT_EQ(g.get_real_by_name("Coefficient"), 0.1f);
  EXPECT_EQ(g.get_integer1_by_name("Small"), -5);

  // The suffix is cut away when the comment fills the field.
  g.add_integer_to_parameter_list(1, "Long", std::string(250, 'c'));
  EXPECT_EQ(g.params(7).comment, std::string(250, 'c') + " (int");
}

TEST(TypedParameters, ReplacingKeepsUsedAndForceNewAppends) {
  DYNAMIC_LIST_OF_PARAM g;
  g.add_integer_to_parameter_list(1, "N", "count", false, 'I', int16_t{4},
                                  "{\"Values\":{\"A\":1}}");
  EXPECT_EQ(g.get_integer_by_name("N"), 1);
  EXPECT_TRUE(g.params(1).used);
  g.add_integer_to_parameter_list(2, "n");  // no comment: the comment becomes blank
  ASSERT_EQ(g.count, 1);
  EXPECT_EQ(g.params(1).value, "2");
  EXPECT_EQ(g.params(1).comment, "");
  EXPECT_TRUE(g.params(1).used);
  EXPECT_EQ(g.params(1).type_letter, 'I');
  EXPECT_EQ(g.params(1).width, 4);
  EXPECT_EQ(g.params(1).choice_list, "{\"Values\":{\"A\":1}}");
  g.add_integer_to_parameter_list(3, "N", "c", false, std::nullopt, std::nullopt,
                                  "{\"Values\":{\"B\":2}}");
  EXPECT_EQ(g.params(1).choice_list, "{\"Values\":{\"B\":2}}");
  g.add_parameter("9", "N");  // the untyped add keeps the comment
  EXPECT_EQ(g.params(1).comment, "c (integer)");

  g.add_double_to_parameter_list(4.0, "N", std::nullopt, true);
  ASSERT_EQ(g.count, 2);
  EXPECT_FALSE(g.params(2).used);
}

TEST(TypedParameters, ReadsOfStoredTexts) {
  struct Case {
    const char* value;
    bool logical;
    int32_t integer;
    int8_t integer1;
  };
  const Case cases[] = {
      {".true.", true, 0, 0},  {"1", true, 1, 1},          {".false.", false, 0, 0},
      {"0", false, 0, 0},      {"2", false, 2, 2},         {"-1", false, -1, -1},
      {".TRUE.", false, 0, 0}, {" .true.", false, 0, 0},  // leading blanks count
      {"300", false, 300, 44}, {"-129", false, -129, 127}, {"12.7", false, 12, 12},
  };
  for (const auto& c : cases) {
    DYNAMIC_LIST_OF_PARAM g;
    g.add_parameter(c.value, "P");
    EXPECT_EQ(g.get_logical_by_name("P"), c.logical) << c.value;
    EXPECT_EQ(g.get_integer_by_name("P"), c.integer) << c.value;
    EXPECT_EQ(g.get_integer1_by_name("P"), c.integer1) << c.value;
  }
  DYNAMIC_LIST_OF_PARAM g;
  g.add_parameter("", "Blank");
  g.add_parameter("2.5e1", "Real");
  g.add_parameter("word", "Bad");
  EXPECT_EQ(g.get_double_by_name("Blank"), -99999.0);
  EXPECT_EQ(g.get_real_by_name("Blank"), -99999.0f);
  EXPECT_EQ(g.get_double_at(2), 25.0);
  EXPECT_EQ(g.get_real_at(2), 25.0f);
  EXPECT_EQ(g.get_integer_at(1), 0);
  EXPECT_EQ(g.get_double_at(0), 0.0);  // outside the group: zero, nothing read
  EXPECT_EQ(g.get_integer_at(4), 0);
  EXPECT_FALSE(g.params(3).used);
  ConsoleCapture cap;
  EXPECT_THROW(g.get_double_by_name("Bad"), ProcessStop);
}

TEST(TypedParameters, AValueThatIsNotOneNumberStopsWithFileGroupKeyAndText) {
  test::write_file("simul.param",
                   " Time :\nMaximum time\t35,5\t\nTime step\t70s\t\nManning\tO.25\t\n"
                   "Iterations\t12,5\t\nWrite\t5 6\t\nOK real\t 1.5D+00 \t\nOK integer\t12.7\t\n");
  struct CASE {
    const char* key;
    bool integer;
    const char* text;  // what the message quotes; empty: the value reads
  };
  const CASE cases[] = {
      {"Maximum time", false, "35,5"}, {"Time step", false, "70s"}, {"Manning", false, "O.25"},
      {"Iterations", true, "12,5"},    {"Write", true, "5 6"},      {"OK real", false, ""},
      {"OK integer", true, ""},
  };
  DYNAMIC_LIST_OF_GROUP set;
  set.read_parameters_from_file("simul.param");
  for (const CASE& c : cases) {
    ConsoleCapture cap;
    try {
      if (c.integer) {
        int32_t value = 0;
        set.get_integer_parameter(c.key, "Time", value, 1);
        EXPECT_EQ(value, 12) << c.key;
      } else {
        double value = 0.0;
        set.get_double_parameter(c.key, "Time", value, 1.0);
        EXPECT_EQ(value, 1.5) << c.key;
      }
      EXPECT_EQ(*c.text, '\0') << c.key << " read without a stop";
    } catch (const ProcessStop& s) {
      EXPECT_EQ(s.message(), std::string("The value of \"") + c.key +
                                 "\" in the group \"Time\" of simul.param is not " +
                                 (c.integer ? "an integer" : "a number") + ": \"" + c.text + "\"")
          << c.key;
    }
  }
}

TEST(TypedParameters, LogicalWordsAndIntegersPast32BitsStopWithTheKey) {
  test::write_file("flags.param",
                   " Options :\nWrite results\tyes\t\nIterations\t3000000000\t\n"
                   "Small\t-2147483648\t\nOld form\t.TRUE.\t\n");
  DYNAMIC_LIST_OF_GROUP set;
  set.read_parameters_from_file("flags.param");
  struct Case {
    const char* key;
    const char* text;
  };
  const Case stops[] = {{"Write results", "yes"}, {"Iterations", "3000000000"}};
  for (const Case& c : stops) {
    ConsoleCapture cap;
    try {
      bool flag = false;
      int32_t value = 0;
      if (std::string(c.key) == "Write results") {
        set.get_logical_parameter(c.key, "Options", flag, true);
      } else {
        set.get_integer_parameter(c.key, "Options", value, 1);
      }
      ADD_FAILURE() << c.key << " read without a stop";
    } catch (const ProcessStop& s) {
      EXPECT_EQ(s.message(),
                std::string("The value of \"") + c.key +
                    "\" in the group \"Options\" of flags.param is not an integer: \"" + c.text +
                    "\"");
    }
  }
  int32_t small = 0;
  set.get_integer_parameter("Small", "Options", small, 1);
  EXPECT_EQ(small, std::numeric_limits<int32_t>::min());
  bool old_form = true;
  set.get_logical_parameter("Old form", "Options", old_form, true);
  EXPECT_FALSE(old_form);  // only lower-case ".true." is true
}

TEST(TypedParameters, DuplicatesAreAllReadAndSet) {
  DYNAMIC_LIST_OF_PARAM g;
  g.add_parameter("1", "Time step", std::nullopt, true);
  g.add_parameter("x", "Other");
  g.add_parameter("2", "Time step", std::nullopt, true);
  EXPECT_EQ(g.get_integer_by_name("Time step"), 2);
  EXPECT_TRUE(g.params(1).used);
  EXPECT_TRUE(g.params(3).used);
  EXPECT_FALSE(g.params(2).used);
  g.set_integer_by_name("TIME STEP", 5);
  EXPECT_EQ(g.params(1).value, "5");
  EXPECT_EQ(g.params(3).value, "5");
  g.set_double_by_name("Time step", 0.25);
  EXPECT_EQ(g.params(1).value, "2.5000000000000000E-01");
  g.set_real_by_name("Time step", 0.1f);
  EXPECT_EQ(g.params(3).value, "1.0000000149011612E-01");
  g.set_integer1_by_name("Time step", int8_t{-3});
  EXPECT_EQ(g.params(1).value, "-3");
}

TEST(TypedParameters, NameMatching) {
  DYNAMIC_LIST_OF_PARAM g;
  g.add_integer_to_parameter_list(7, "Time step");
  EXPECT_EQ(g.get_integer_by_name("TIME STEP"), 7);
  EXPECT_EQ(g.get_integer_by_name("time step   "), 7);
  EXPECT_EQ(g.get_integer_by_name(" Time step"), 0);
}

TEST(TypedParameters, AddsToASet) {
  DYNAMIC_LIST_OF_GROUP empty;
  empty.add_integer_parameter(1, "A");
  EXPECT_EQ(empty.count, 0);

  DYNAMIC_LIST_OF_GROUP set;
  set.add_group("One");
  set.add_group("Two");
  set.add_group("Three");
  set.current_group = 0;
  set.add_integer_parameter(1, "A");  // no current group: the last one
  EXPECT_EQ(set.groups(3).count, 1);
  set.add_integer_parameter(2, "B", std::nullopt, "Missing");
  set.add_double_parameter_to_group_index(1.0, "C", 0);
  set.add_double_parameter_to_group_index(1.0, "C", 4);
  EXPECT_EQ(set.groups(1).count + set.groups(2).count, 0);
  EXPECT_EQ(set.groups(3).count, 1);

  set.add_group("two");  // current again
  set.add_logical_parameter(true, "L", "flag");
  set.add_integer1_parameter(int8_t{9}, "I1", std::nullopt, "ONE", 'B');
  set.add_double_parameter(2.0, "D", "d", "Three");
  set.add_parameter_to_group("'text'", "T", std::nullopt, "one");
  set.add_parameter_to_group_index("x", std::nullopt, 2, "unnamed");
  set.add_integer_parameter_to_group_index(3, "N", 2, "n", 'I', "{\"Values\":{}}");
  set.add_logical_parameter_to_group_index(false, "F", 1);
  set.add_integer1_parameter_to_group_index(int8_t{-1}, "J", 1);
  EXPECT_EQ(set.groups(2).params(1).value, ".true.");
  EXPECT_EQ(set.groups(2).params(1).comment, "flag (logical)");
  EXPECT_EQ(set.groups(2).params(2).name, "");
  EXPECT_EQ(set.groups(2).params(2).comment, "unnamed");
  EXPECT_EQ(set.groups(2).params(3).type_letter, 'I');
  EXPECT_EQ(set.groups(2).params(3).choice_list, "{\"Values\":{}}");
  EXPECT_EQ(set.groups(1).params(1).type_letter, 'B');
  EXPECT_EQ(set.groups(1).params(2).value, "'text'");
  EXPECT_EQ(set.groups(1).params(3).value, ".false.");
  EXPECT_EQ(set.groups(1).params(4).value, "-1");
  EXPECT_EQ(set.groups(3).params(2).value, "2.0000000000000000E+00");
  EXPECT_EQ(set.count, 3);
}

TEST(TypedParameters, GroupMissingAndParameterMissing) {
  DYNAMIC_LIST_OF_GROUP set;
  set.add_group("Time");
  set.add_parameter_to_group("3", "Present");
  EXPECT_EQ(set.get_real_value("Present", "Nowhere"), -9999.0f);
  EXPECT_EQ(set.get_double_value("Present", "Nowhere"), -9999.0);
  EXPECT_EQ(set.get_integer_value("Present", "Nowhere"), -9999);
  EXPECT_EQ(set.get_integer1_value("Present", "Nowhere"), -127);
  EXPECT_FALSE(set.get_logical_value("Present", "Nowhere"));
  EXPECT_EQ(set.get_text_value("Present", "Nowhere"), "");
  EXPECT_EQ(set.get_integer1_from_group_index("Present", 0), -127);
  EXPECT_EQ(set.get_integer_from_group_index("Present", 2), -9999);
  EXPECT_EQ(set.get_double_from_group_index("Present", -1), -9999.0);
  EXPECT_EQ(set.get_real_from_group_index("Present", 5), -9999.0f);
  EXPECT_FALSE(set.get_logical_from_group_index("Present", 0));
  EXPECT_EQ(set.get_text_from_group_index("Present", 0), "");
  EXPECT_FALSE(set.groups(1).params(1).used);

  EXPECT_EQ(set.get_real_value("Absent", "Time"), 0.0f);
  EXPECT_EQ(set.get_double_value("Absent", "Time"), 0.0);
  EXPECT_EQ(set.get_integer_value("Absent", "time"), 0);
  EXPECT_EQ(set.get_integer1_value("Absent", "Time"), 0);
  EXPECT_EQ(set.get_text_value("Absent", "Time"), "");
  EXPECT_FALSE(set.get_logical_from_group_index("Absent", 1));
  EXPECT_FALSE(set.groups(1).params(1).used);

  EXPECT_EQ(set.get_integer_from_group_index("present", 1), 3);
  EXPECT_TRUE(set.groups(1).params(1).used);
}

TEST(TypedParameters, SetsNeverAdd) {
  DYNAMIC_LIST_OF_GROUP set;
  set.add_group("G");
  set.add_parameter_to_group("1", "A");
  set.set_real_value("Absent", "G", 2.0f);
  set.set_integer_value("A", "Nowhere", 7);
  set.set_integer_in_group_index("A", 2, 7);
  EXPECT_EQ(set.groups(1).count, 1);
  EXPECT_EQ(set.groups(1).params(1).value, "1");
  EXPECT_FALSE(set.all_parameters_used());
  set.set_integer_value("a", "g", 7);
  set.set_integer1_in_group_index("A", 1, int8_t{8});
  EXPECT_EQ(set.groups(1).params(1).value, "8");
  set.set_double_in_group_index("A", 1, -2.0);
  EXPECT_EQ(set.groups(1).params(1).value, "-2.0000000000000000E+00");
  set.set_real_in_group_index("A", 1, 1.5f);
  EXPECT_EQ(set.groups(1).params(1).value, "1.5000000000000000E+00");
  set.set_integer1_value("A", "G", int8_t{1});
  set.set_double_value("A", "G", 4.0);
  EXPECT_EQ(set.groups(1).params(1).value, "4.0000000000000000E+00");
  EXPECT_FALSE(set.all_parameters_used());  // sets mark nothing
}

TEST(TypedParameters, GetsWithDefault) {
  DYNAMIC_LIST_OF_GROUP set;
  set.add_group("Time");
  set.add_double_parameter(60.0, "Step");
  set.add_parameter_to_group("\"C:\\runs\\a.txt\"", "File");
  set.add_parameter_to_group("3", "N");
  set.add_parameter_to_group("1", "On");
  set.add_parameter_to_group("7", "Small");
  set.add_parameter_to_group("2.5", "R");

  double d = -1.0;
  set.get_double_parameter("Step", "Time", d, 3600.0);
  EXPECT_EQ(d, 60.0);
  set.get_double_parameter("Duration", "Time", d, 3600.0);
  EXPECT_EQ(d, 3600.0);
  d = 12.0;
  set.get_double_parameter("Duration", "Other", d);
  EXPECT_EQ(d, 12.0);
  EXPECT_EQ(set.groups(1).count, 6);

  int32_t n = 0;
  set.get_integer_parameter("N", "Time", n, 9);
  EXPECT_EQ(n, 3);
  set.get_integer_parameter("M", "Time", n, 9);
  EXPECT_EQ(n, 9);
  int8_t s = 0;
  set.get_integer1_parameter("Small", "Time", s);
  EXPECT_EQ(s, 7);
  set.get_integer1_parameter("None", "Time", s, int8_t{-2});
  EXPECT_EQ(s, -2);
  bool on = false;
  set.get_logical_parameter("On", "Time", on, false);
  EXPECT_TRUE(on);
  set.get_logical_parameter("Off", "Time", on);
  EXPECT_TRUE(on);
  float r = 0.0f;
  set.get_real_parameter("R", "Time", r, 1.0f);
  EXPECT_EQ(r, 2.5f);
  set.get_real_parameter("Q", "Time", r, 1.0f);
  EXPECT_EQ(r, 1.0f);

  std::string text;
  set.get_text_parameter("File", "Time", text, "default");
  EXPECT_EQ(text, "C:\\runs\\a.txt");
  text = "'mine'";
  set.get_text_parameter("Absent", "Time", text);
  EXPECT_EQ(text, "mine");  // quotes go even from the caller's own text
  set.get_text_parameter("Absent", "Time", text, "'fallback'  ");
  EXPECT_EQ(text, "fallback");
  set.get_text_parameter("Absent", "Time", text, std::string(300, 'z'));
  EXPECT_EQ(text, std::string(255, 'z'));
  EXPECT_TRUE(set.all_parameters_used());
}

TEST(TypedParameters, UnusedReportAfterReading) {
  test::write_file("model.param",
                   " Time :\nStep\t60\t\nDuration\t3600\t\n Mesh :\nFile\tmesh.txt\tthe mesh\n");
  DYNAMIC_LIST_OF_GROUP set;
  set.read_parameters_from_file("model.param");
  double step = 0.0;
  set.get_double_parameter("Step", "Time", step, 1.0);
  std::string file;
  set.get_text_parameter("File", "Mesh", file);
  EXPECT_FALSE(set.all_parameters_used());
  ConsoleCapture cap;
  set.print_unused_parameters();
  EXPECT_EQ(cap.text(),
            " Unused parameters (group name, parameter, value) : \n"
            " \t- Time\tDuration\t3600\n");
}

}  // namespace
}  // namespace nolt
