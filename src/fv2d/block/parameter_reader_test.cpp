// Reading a 2D block's ".param" file in its grouped and positional layouts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

class ReaderBlock : public MESH_2D_FV {
 public:
  void build_block_lists() override {}
};

// Reads `text` as the block's ".param" (none when empty) and gives the console output.
std::string read_block(ReaderBlock& b, const std::string& text, const char* name = "case") {
  b.set_simulation_paths(test::temp_dir().string(), name);
  const auto path = test::temp_dir() / (std::string(name) + ".param");
  std::filesystem::remove(path);
  if (!text.empty()) test::write_file(path, text);
  ConsoleCapture console;
  b.read_simulation_parameters();
  return console.text();
}

TEST(BlockParameterFile, MissingFileKeepsTheDefaults) {
  ReaderBlock b;
  read_block(b, "", "none");
  EXPECT_EQ(b.end_time, 10.0);
  EXPECT_EQ(b.max_iteration, 10);
  EXPECT_TRUE(b.verbose);
  EXPECT_TRUE(std::filesystem::exists(test::temp_dir() / "none.param.default"));
  EXPECT_FALSE(std::filesystem::exists(test::temp_dir() / "none.param_new"));
}

TEST(BlockParameterFile, GroupedFilesSetTheirKeysOnly) {
  ReaderBlock b;
  read_block(b, " Time :\nMaximum time\t3600\t\n");
  EXPECT_EQ(b.end_time, 3600.0);
  EXPECT_EQ(b.max_iteration, 10);
  EXPECT_EQ(b.courant_number, 0.25);
  EXPECT_TRUE(b.verbose);
  EXPECT_TRUE(b.use_time_counter);

  ReaderBlock c;
  read_block(c,
             " Temporal scheme :\nRK model\t22\t\nRK Coeff (2)\t0.3\t\nRK Coeff (3)\t0.4\t\n"
             " Verbosity :\nCode Verbosity\t2\t\n");
  EXPECT_EQ(c.rk_stage_count, 2);
  EXPECT_TRUE(
      test::all_close(std::vector<double>(c.rk_coefficients.begin(), c.rk_coefficients.end()),
                      std::vector<double>{0.7, 0.3, 0.0}, 1e-15, 0.0));
  EXPECT_TRUE(c.verbose);  // 2 leaves the switch on

  ReaderBlock d;
  read_block(d, " Cutcell Method :\nCutcell node\t2\t\nCutcell border\t3\t\n");
  EXPECT_TRUE(d.cutcell_mode);
  EXPECT_EQ(d.cutcell_node_mode, 2);
  EXPECT_EQ(d.cutcell_border_mode, 3);
}

// Slots 55 and 56 under the block's own names: the defaults, and the file read over them.
TEST(BlockParameterFile, TheSlotsAnswerUnderTheBlocksNames) {
  ReaderBlock b;
  b.set_simulation_paths(test::temp_dir().string(), "named");
  b.max_iteration = 99;
  b.set_default_parameters_2d_fv();
  EXPECT_EQ(b.max_iteration, 10);
  EXPECT_TRUE(std::filesystem::exists(test::temp_dir() / "named.param.default"));
  test::write_file(test::temp_dir() / "named.param", " Time :\nMaximum time\t3600\t\n");
  ConsoleCapture console;
  b.read_simulation_parameters_2d_fv();
  EXPECT_EQ(b.end_time, 3600.0);
  EXPECT_EQ(b.max_iteration, 10);
}

TEST(BlockParameterFile, SchemeCodesGiveStageCountsOrStop) {
  struct Case {
    int32_t code;
    int32_t stages;  // 0: the run stops
    const char* entry;
  };
  const std::vector<Case> cases = {{1, 1, "Euler Scheme"},
                                   {22, 2, "RK Scheme 22"},
                                   {250, 2, ""},
                                   {313, 3, "RK Scheme 31c"},
                                   {400, 3, ""},
                                   {300, 0, ""},
                                   {20, 0, ""},
                                   {4, 0, ""},
                                   {0, 0, ""}};
  for (const Case& c : cases) {
    ReaderBlock b;
    const std::string text = " Temporal scheme :\nRK model\t" + std::to_string(c.code) + "\t\n";
    if (c.stages == 0) {
      EXPECT_THROW(read_block(b, text), ProcessStop) << c.code;
      b.close_simulation_logs();
      continue;
    }
    const std::string console = read_block(b, text);
    EXPECT_EQ(b.rk_stage_count, c.stages) << c.code;
    if (*c.entry) {
      EXPECT_NE(console.find(c.entry), std::string::npos) << c.code;
    }
  }
  ReaderBlock logged;
  logged.set_simulation_paths(test::temp_dir().string(), "rk");
  logged.open_simulation_log();
  test::write_file(test::temp_dir() / "rk.param", " Temporal scheme :\nRK model\t300\t\n");
  ConsoleCapture console;
  std::string message;
  try {
    logged.read_simulation_parameters();
    ADD_FAILURE() << "no stop";
  } catch (const ProcessStop& e) {
    message = e.message();
  }
  logged.close_simulation_logs();
  // The stop names the file, the key and the code.
  for (const std::string& part : {(test::temp_dir() / "rk.param").string(),
                                  std::string("\"RK model\""), std::string(" is 300")}) {
    EXPECT_NE(message.find(part), std::string::npos) << message;
  }
  EXPECT_NE(console.text().find("Error on Runge-Kutta scheme --> stop"), std::string::npos);
  EXPECT_NE(test::read_file(test::temp_dir() / "rk.log").find("Error on Runge-Kutta scheme"),
            std::string::npos);
}

TEST(BlockParameterFile, UnknownKeysStopWithTheirList) {
  ReaderBlock b;
  b.set_simulation_paths(test::temp_dir().string(), "bad");
  test::write_file(test::temp_dir() / "bad.param", " Time :\nMaximum time\t5\t\nMaxim time\t6\t\n");
  ConsoleCapture console;
  EXPECT_THROW(b.read_simulation_parameters(), ProcessStop);
  const std::string text = console.text();
  EXPECT_NE(text.find(" Error in the file .param\n"), std::string::npos);
  EXPECT_NE(text.find("Maxim time"), std::string::npos);
}

TEST(BlockParameterFile, TheDefaultFileCopiedToParamReadsWithoutStop) {
  ReaderBlock first;
  read_block(first, "", "copy");
  std::string defaults = test::read_file(test::temp_dir() / "copy.param.default");
  // The help text of "Choice Method" holds " : ": the line still reads as a parameter, and
  // so does the line after it. Their values are changed in the copy to show it.
  auto set_value = [&](const std::string& key, const std::string& value) {
    const size_t at = defaults.find(key + "\t");
    ASSERT_NE(at, std::string::npos) << key;
    const size_t from = at + key.size() + 1;
    defaults.replace(from, defaults.find('\t', from) - from, value);
  };
  set_value("Choice Method", "4");
  set_value("Impervious treatment", "5.0");
  ReaderBlock b;
  std::string console;
  EXPECT_NO_THROW(console = read_block(b, defaults, "copy")) << console;
  EXPECT_EQ(b.end_time, 10.0);
  EXPECT_FALSE(b.verbose);  // the default file says 0
  EXPECT_EQ(b.choice_method, 4);
  EXPECT_EQ(b.impervious_treatment, 5.0);
}

TEST(BlockParameterFile, PositionalFilesReadTheirLinesInOrder) {
  // Nine lines, one stage: no optional line.
  ReaderBlock nine;
  read_block(nine, "100\n3600.\n10\n2\n0.5\n2\n1\n0.3\n25\n", "nine");
  EXPECT_EQ(nine.max_iteration, 100);
  EXPECT_EQ(nine.end_time, 3600.0);
  EXPECT_EQ(nine.write_frequency, 10.0);
  EXPECT_EQ(nine.write_type, 2);
  EXPECT_EQ(nine.round_time, 0.5);
  EXPECT_EQ(nine.reconstruction, 2);
  EXPECT_EQ(nine.rk_stage_count, 1);
  EXPECT_EQ(nine.rk_coefficients(1), 1.0);
  EXPECT_EQ(nine.courant_number, 0.3);
  EXPECT_EQ(nine.max_froude, 25.0);
  EXPECT_EQ(nine.friction_law, 3);
  EXPECT_FALSE(nine.local_time_stepping);
  EXPECT_EQ(nine.current_time, 0.0);
  EXPECT_TRUE(std::filesystem::exists(test::temp_dir() / "nine.param_new"));

  // Twenty lines, two stages: optional lines 11 to 18 are read, 19 and 20 are not.
  ReaderBlock twenty;
  read_block(twenty,
             "5\n60\n1\n1\n0\n1\n2\n0.4\n0.2, comment\n20\n"
             "2\n23\n3\n7\n1\n4\n0.2\n0.0\n1\n9\n",
             "twenty");
  EXPECT_EQ(twenty.rk_stage_count, 2);
  EXPECT_TRUE(test::all_close(
      std::vector<double>(twenty.rk_coefficients.begin(), twenty.rk_coefficients.end()),
      std::vector<double>{0.6, 0.4, 0.0}, 1e-15, 0.0));
  EXPECT_EQ(twenty.courant_number, 0.2);
  EXPECT_EQ(twenty.friction_law, 2);
  EXPECT_TRUE(twenty.cutcell_mode);
  EXPECT_EQ(twenty.cutcell_node_mode, 2);
  EXPECT_EQ(twenty.cutcell_border_mode, 3);
  EXPECT_EQ(twenty.aggregation_method, 3);
  EXPECT_EQ(twenty.aggregation_filter, 7);
  EXPECT_EQ(twenty.cutcell_merging, 1);
  EXPECT_EQ(twenty.choice_method, 4);
  EXPECT_EQ(twenty.minimum_porosity, 0.2);
  EXPECT_EQ(twenty.impervious_treatment, 0.0);
  EXPECT_EQ(twenty.compute_maxima, 0);  // line 19 is one of the last two

  // Cut-cell code 10: node method 1, border method 0.
  ReaderBlock ten;
  read_block(ten, "1\n1\n1\n1\n0\n1\n1\n0.5\n1\n3\n10\n0\n0\n", "ten");
  EXPECT_TRUE(ten.cutcell_mode);
  EXPECT_EQ(ten.cutcell_node_mode, 1);
  EXPECT_EQ(ten.cutcell_border_mode, 0);
}

// Keys whose value no run can follow stop with the file, the group, the key and the value:
// before, a Courant number of 0 or below (a key left without its value reads as -99999) made
// steps of no length or back in time, an end before the start stepped backwards, and a
// reconstruction code other than 1 or 2 ended on an invalid memory access in the first step, a
// negative iteration count or a start time that is no number ended the run at once as a
// finished one, and a write frequency left without its value wrote the results of every step.
TEST(BlockParameterFile, ValuesNoRunCanFollowStopNamingKeyAndValue) {
  struct Case {
    const char* lines;  // the groups' lines
    const char* message;  // empty: read without a stop
  };
  const Case cases[] = {
      {" Temporal scheme :\nCourant Number\t0\t\n",
       "the key \"Courant Number\" of the group \"Temporal scheme\" in @ is 0; the time step is "
       "this fraction of the cells' crossing time, which must be above 0"},
      {" Temporal scheme :\nCourant Number\t\t\n",
       "the key \"Courant Number\" of the group \"Temporal scheme\" in @ is -99999; the time step "
       "is this fraction of the cells' crossing time, which must be above 0"},
      {" Time :\nMaximum time\t-1\t\n",
       "the key \"Maximum time\" of the group \"Time\" in @ is -1; the run ends when its time "
       "reaches it, which must not lie before the start time 0 s"},
      {" Time :\nMaximum time\tnan\t\n",
       "the key \"Maximum time\" of the group \"Time\" in @ is nan; the run ends when its time "
       "reaches it, which must not lie before the start time 0 s"},
      {" Time :\nMaximum time\t50\t\nStart Time\t100\t\n",
       "the key \"Maximum time\" of the group \"Time\" in @ is 50; the run ends when its time "
       "reaches it, which must not lie before the start time 100 s"},
      {" Time :\nStart Time\tnan\t\n",
       "the key \"Start Time\" of the group \"Time\" in @ is nan; the run starts at this "
       "time, which must be a finite number of seconds"},
      {" Time :\nMaximum time\tinf\t\nStart Time\t-inf\t\n",
       "the key \"Start Time\" of the group \"Time\" in @ is -inf; the run starts at this "
       "time, which must be a finite number of seconds"},
      {" Spatial scheme :\nReconstruction\t0\t\n",
       "the key \"Reconstruction\" of the group \"Spatial scheme\" in @ is 0; it is 1 (constant "
       "in each cell) or 2 (linear)"},
      {" Spatial scheme :\nReconstruction\t3\t\n",
       "the key \"Reconstruction\" of the group \"Spatial scheme\" in @ is 3; it is 1 (constant "
       "in each cell) or 2 (linear)"},
      {" Time :\nMaximum iteration\t-5\t\n",
       "the key \"Maximum iteration\" of the group \"Time\" in @ is -5; the run makes at "
       "most this many iterations, which must not be below 0"},
      {" Results :\nWrite frequency\t\t\n",
       "the key \"Write frequency\" of the group \"Results\" in @ is -99999; results are "
       "written every this many iterations or seconds (after \"Write type\"), which must not "
       "be below 0"},
      {" Results :\nWrite type\t2\t\nWrite frequency\tnan\t\n",
       "the key \"Write frequency\" of the group \"Results\" in @ is nan; results are "
       "written every this many iterations or seconds (after \"Write type\"), which must not "
       "be below 0"},
      {" Limitations :\nMaximum Froude\t-1\t\n",
       "the key \"Maximum Froude\" of the group \"Limitations\" in @ is -1; the velocities are "
       "limited to this Froude number, which must be above 0"},
      {" Limitations :\nMaximum Froude\tnan\t\n",
       "the key \"Maximum Froude\" of the group \"Limitations\" in @ is nan; the velocities are "
       "limited to this Froude number, which must be above 0"},
      // An end at the start runs no step; an end without bound runs to the last iteration.
      {" Time :\nMaximum time\t100\t\nStart Time\t100\t\n", ""},
      // No iteration, and results at every step, are runs a user may ask for.
      {" Time :\nMaximum iteration\t0\t\n Results :\nWrite frequency\t0\t\n", ""},
      {" Time :\nMaximum time\tinf\t\n Spatial scheme :\nReconstruction\t2\t\n", ""},
  };
  const std::string path = (test::temp_dir() / "values.param").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    ReaderBlock b;
    std::string message;
    try {
      read_block(b, c.lines, "values");
    } catch (const ProcessStop& s) {
      message = s.message();
    }
    std::string expected = c.message;
    if (!expected.empty()) {
      expected = "Error in the parameters : " + expected;
      expected.replace(expected.find('@'), 1, path);
    }
    EXPECT_EQ(message, expected);
  }
}

TEST(BlockParameterFile, APrecisionOtherThanFourOrEightStopsNamingIt) {
  // The result files hold 4 or 8 bytes a value; any other count, a missing value among them,
  // stops naming the file, the key and the value.
  const std::string path = (test::temp_dir() / "precision.param").string();
  for (const char* value : {"5", "0", "-9999", "16"}) {
    SCOPED_TRACE(value);
    ReaderBlock b;
    std::string message;
    try {
      read_block(b, std::string(" Results :\nPrecision\t") + value + "\t\n", "precision");
    } catch (const ProcessStop& s) {
      message = s.message();
    }
    EXPECT_EQ(message, "Error in the parameters : the key \"Precision\" of the group \"Results\" in " +
                           path + " is " + value +
                           "; it is 4 (results in single precision) or 8 (in double precision)");
  }
  for (int32_t value : {4, 8}) {
    ReaderBlock b;
    read_block(b, " Results :\nPrecision\t" + std::to_string(value) + "\t\n", "precision");
    EXPECT_EQ(b.precision, value);
  }
}

TEST(BlockParameterFile, FilesThatCannotBeReadStop) {
  for (const char* text : {" Foo :\nbar\t1\t\n", "10\n5\n", "10\nten\n1\n1\n0\n1\n1\n0.5\n1\n"}) {
    ReaderBlock b;
    EXPECT_THROW(read_block(b, text, "broken"), ProcessStop) << text;
  }
}

}  // namespace
}  // namespace nolt
