#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fv1d/network/network_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::TestNetwork;
namespace fs = std::filesystem;

// A network whose base name lies in its own folder of the test directory.
struct ParameterCase {
  explicit ParameterCase(const std::string& name) : folder(test::temp_dir() / name) {
    fs::create_directories(folder);
    network.set_simulation_paths(folder.string() + "/", "net");
  }
  void write_param(const std::string& text) { test::write_file(folder / "net.param", text); }
  // Reads the parameters; the console text it wrote.
  std::string read() {
    ConsoleCapture capture;
    network.read_simulation_parameters_1d();
    return capture.text();
  }
  // The stop of a read, with the console text before it.
  std::string read_until_stop() {
    ConsoleCapture capture;
    EXPECT_THROW(network.read_simulation_parameters_1d(), ProcessStop);
    return capture.text();
  }
  fs::path folder;
  TestNetwork network;
};

std::string temporal(const std::string& lines) {
  return " Temporal scheme :\n" + lines;
}

TEST(NetworkParameters, WithoutAFileTheDefaultsHoldAndTheDefaultFileIsWritten) {
  ParameterCase c("defaults");
  c.network.steady_state_start = 7;
  c.network.verbose = false;
  c.network.time_step = 3;
  c.read();
  const TestNetwork& n = c.network;
  EXPECT_EQ(n.max_iteration, 10);
  EXPECT_EQ(n.end_time, 10.0);
  EXPECT_EQ(n.write_frequency, 1.0);
  EXPECT_EQ(n.write_type, 1);
  EXPECT_EQ(n.reconstruction, 1);
  EXPECT_EQ(n.limiter, 7);
  EXPECT_EQ(n.rk_stage_count, 2);
  EXPECT_EQ(n.rk_coefficients.size(), 3);
  EXPECT_EQ(n.rk_coefficients(1), 0.5);
  EXPECT_EQ(n.rk_coefficients(2), 0.5);
  EXPECT_EQ(n.rk_coefficients(3), 0.0);
  EXPECT_EQ(n.courant_number, 0.25);
  EXPECT_EQ(n.max_froude, 20.0);
  EXPECT_EQ(n.friction_law, 3);
  EXPECT_TRUE(n.verbose);
  EXPECT_TRUE(n.flux_option);
  EXPECT_EQ(n.steady_state_start, 7);
  EXPECT_EQ(n.time_step, 0.0);
  const std::string file = test::read_file(c.folder / "net.param.default");
  for (const char* text : {" Time :", "Maximum iteration\t10\tNumber of iterations (integer)",
                           "Limiteur\t7\tType de limitation des reconstruction en lineaire",
                           " Verbosity :\nCode Verbosity\t0", " Initialisation :\nSteady_state\t0"})
    EXPECT_NE(file.find(text), std::string::npos) << text;
  EXPECT_EQ(file.find("RK Coeff (3)"), std::string::npos);
  EXPECT_LT(file.find(" Verbosity :"), file.find(" Initialisation :"));
}

TEST(NetworkParameters, ARenamedDefaultFileReadsBack) {
  ParameterCase c("renamed");
  c.read();
  fs::copy_file(c.folder / "net.param.default", c.folder / "net.param");
  c.network.rk_coefficients(2) = 0.9;
  c.read();
  EXPECT_FALSE(c.network.verbose);
  EXPECT_EQ(c.network.rk_stage_count, 2);
  EXPECT_EQ(c.network.rk_coefficients(1), 0.5);
  EXPECT_EQ(c.network.rk_coefficients(2), 0.5);
}

TEST(NetworkParameters, RungeKuttaCodesGiveStagesAndNames) {
  struct Case {
    int32_t code;
    int32_t stages;
    const char* name;  // "" for none
    double w1, w2, w3;
  };
  for (const Case& k : {Case{3, 3, "RK Scheme 3xx", 0.5, 0.3, 0.2}, Case{300, 3, "RK Scheme 3xx", 0.5, 0.3, 0.2},
                        Case{22, 2, "RK Scheme 22", 0.7, 0.3, 0.0}, Case{20, 2, "RK Scheme 2x", 0.7, 0.3, 0.0},
                        Case{150, 2, "", 0.7, 0.3, 0.0}, Case{400, 3, "", 0.5, 0.3, 0.2},
                        Case{312, 3, "RK Scheme 31b", 0.5, 0.3, 0.2}, Case{1, 1, "Euler Scheme", 1.0, 0.5, 0.0}}) {
    ParameterCase c("rk" + std::to_string(k.code));
    std::string lines = "RK model\t" + std::to_string(k.code) + "\t\n";
    if (k.stages >= 2) lines += "RK Coeff (2)\t0.3\t\n";
    if (k.stages == 3) lines += "RK Coeff (3)\t0.2\t\n";
    c.write_param(temporal(lines));
    const std::string console = c.read();
    EXPECT_EQ(c.network.rk_stage_count, k.stages) << k.code;
    EXPECT_TRUE(test::close(c.network.rk_coefficients(1), k.w1, 1e-15, 0)) << k.code;
    if (k.stages == 3) {
      EXPECT_EQ(c.network.rk_coefficients(1), 1.0 - (0.3 + 0.2)) << k.code;
    }
    EXPECT_TRUE(test::close(c.network.rk_coefficients(2), k.w2, 1e-15, 0)) << k.code;
    EXPECT_TRUE(test::close(c.network.rk_coefficients(3), k.w3, 1e-15, 0)) << k.code;
    if (*k.name != '\0') {
      EXPECT_NE(console.find(std::string(" ") + k.name + "\n"), std::string::npos) << console;
    } else {
      EXPECT_EQ(console.find("Scheme"), std::string::npos) << console;
    }
  }
}

TEST(NetworkParameters, UnusableCodesAndUnusedKeysStop) {
  for (const int32_t code : {4, 19, 0, -2}) {
    ParameterCase c("bad" + std::to_string(code));
    c.write_param(temporal("RK model\t" + std::to_string(code) + "\t\n"));
    EXPECT_NE(c.read_until_stop().find("Error on Runge-Kutta scheme --> stop"), std::string::npos);
  }
  // A one-stage scheme does not take "RK Coeff (2)"; an unknown key is reported too.
  ParameterCase one("unused");
  one.write_param(temporal("RK model\t1\t\nRK Coeff (2)\t0.3\t\n") + " Time :\nDuration\t5\t\n");
  const std::string console = one.read_until_stop();
  EXPECT_NE(console.find("Error in the file .param"), std::string::npos);
  EXPECT_NE(console.find("RK Coeff (2)"), std::string::npos);
  EXPECT_NE(console.find("Duration"), std::string::npos);
}

TEST(NetworkParameters, SwitchesKeepTheirValueOnOtherCodes) {
  ParameterCase c("switches");
  c.write_param(
      " Time :\nLocal time_stepping\t2\t\nStart Time\t30\t\nMaximum time\t60\t\n Verbosity :\nCode Verbosity\t5\t\n"
      " Spatial scheme :\nLimiteur\t3\t\n Initialisation :\nSteady_state\t1\t\n"
      " Source Terms :\nFriction Law\t1\t\n");
  c.network.local_time_stepping = true;
  c.read();
  EXPECT_FALSE(c.network.local_time_stepping);  // the defaults cleared it; 2 leaves it
  EXPECT_TRUE(c.network.verbose);
  EXPECT_EQ(c.network.limiter, 3);
  EXPECT_EQ(c.network.steady_state_start, 1);
  EXPECT_EQ(c.network.friction_law, 1);
  EXPECT_EQ(c.network.current_time, 30.0);
  c.write_param(" Time :\nLocal time_stepping\t1\t\n Verbosity :\nCode Verbosity\t0\t\n");
  c.read();
  EXPECT_TRUE(c.network.local_time_stepping);
  EXPECT_FALSE(c.network.verbose);
}

TEST(NetworkParameters, PositionalFilesOfNineTenAndElevenLines) {
  struct Case {
    const char* text;
    int32_t stages;
    double w1, w2, w3;
  };
  const std::string head = "25\n600.5\n10\n2\n0.5\n2\n";
  const std::string tail = "0.8\n1.5\n";
  // The first weight of three stages is 1 - a - b, one rounding apart from the grouped form's
  // 1 - (a + b) = 0.5.
  for (const Case& k : {Case{"1\n", 1, 1.0, 0.5, 0.0}, Case{"2\n0.4\n", 2, 1.0 - 0.4, 0.4, 0.0},
                        Case{"3\n0.3\n0.2\n", 3, 1.0 - 0.3 - 0.2, 0.3, 0.2}}) {
    ParameterCase c("positional" + std::to_string(k.stages));
    c.write_param(head + k.text + tail + "99\n");
    c.network.verbose = false;
    c.network.current_time = 4;
    c.read();
    const TestNetwork& n = c.network;
    EXPECT_EQ(n.max_iteration, 25);
    EXPECT_EQ(n.end_time, 600.5);
    EXPECT_EQ(n.write_frequency, 10.0);
    EXPECT_EQ(n.write_type, 2);
    EXPECT_EQ(n.round_time, 0.5);
    EXPECT_EQ(n.reconstruction, 2);
    EXPECT_EQ(n.rk_stage_count, k.stages);
    EXPECT_EQ(n.rk_coefficients(1), k.w1) << k.stages;
    EXPECT_EQ(n.rk_coefficients(2), k.w2);
    EXPECT_EQ(n.rk_coefficients(3), k.w3);
    EXPECT_EQ(n.courant_number, 0.8);
    EXPECT_EQ(n.max_froude, 1.5);
    EXPECT_TRUE(n.verbose);
    EXPECT_EQ(n.current_time, 0.0);
    EXPECT_FALSE(n.local_time_stepping);
  }
}

TEST(NetworkParameters, PositionalFilesThatEndEarlyOrHoldOtherFormsStop) {
  struct Case {
    const char* text;
    const char* message;
  };
  for (const Case& k : {Case{"25\n600.5\n10\n", "ends before line 4"},
                        Case{"25\n600.5\nten\n2\n", "at line 3"},
                        Case{"25\n600.5\n10\n2\n0.5\n300\n", "at line 6"},
                        Case{"25\n600.5\n10\n2\n0.5\n2\n3\n0.3\n", "ends before line 9"}}) {
    ParameterCase c("early");
    c.write_param(k.text);
    try {
      c.network.read_simulation_parameters_1d();
      FAIL() << k.text;
    } catch (const ProcessStop& e) {
      EXPECT_NE(e.message().find("net.param"), std::string::npos) << e.message();
      EXPECT_NE(e.message().find(k.message), std::string::npos) << e.message();
    }
  }
}

// Settings no run can follow stop with the file, the group, the key and the value: an end or
// a start that is not finite or left blank, an end before the start (a blank end reads as
// -99999), stage weights that are not finite or left blank, a Froude limit that is not above 0
// and a friction law that is none of the four; a Courant number of 0 or below (its step does
// not advance). The older positional form is checked the same way.
TEST(NetworkParameters, SettingsNoRunCanFollowStop) {
  struct Case {
    std::string text, message;
  };
  const std::string time = " Time :\n";
  for (const Case& k : {
           Case{time + "Maximum time\tnan\t\n", "\"Maximum time\" of group \"Time\" is nan, which is no finite number"},
           Case{time + "Maximum time\tinf\t\n", "\"Maximum time\" of group \"Time\" is inf, which is no finite number"},
           Case{time + "Maximum time\t-1\t\n", "\"Maximum time\" of group \"Time\" is -1, before the start time 0 of the run"},
           Case{time + "Maximum time\t\t\n", "\"Maximum time\" of group \"Time\" is -99999, before the start time 0 of the run"},
           Case{time + "Start Time\t20\t\n", "\"Maximum time\" of group \"Time\" is 10, before the start time 20 of the run"},
           Case{time + "Start Time\t-inf\t\n", "\"Start Time\" of group \"Time\" is -inf, which is no finite number"},
           Case{time + "Start Time\t\t\n",
                "\"Start Time\" of group \"Time\" is -99999, where the key has no value (a blank value reads as -99999)"},
           Case{temporal("RK Coeff (2)\t\t\n"),
                "\"RK Coeff (2)\" of group \"Temporal scheme\" is -99999, where the key has no value"},
           Case{temporal("RK model\t3\t\nRK Coeff (2)\t0.3\t\nRK Coeff (3)\t\t\n"),
                "\"RK Coeff (3)\" of group \"Temporal scheme\" is -99999, where the key has no value"},
           Case{temporal("RK Coeff (2)\tnan\t\n"), "\"RK Coeff (2)\" of group \"Temporal scheme\" is nan, which is no finite number"},
           Case{temporal("RK model\t3\t\nRK Coeff (3)\tinf\t\n"),
                "\"RK Coeff (3)\" of group \"Temporal scheme\" is inf, which is no finite number"},
           Case{" Limitations :\nMaximum Froude\t0\t\n", "\"Maximum Froude\" of group \"Limitations\" is 0, where the limit must be above 0"},
           Case{" Limitations :\nMaximum Froude\t-2\t\n", "\"Maximum Froude\" of group \"Limitations\" is -2, where the limit must be above 0"},
           Case{" Source Terms :\nFriction Law\t0\t\n",
                "\"Friction Law\" of group \"Source Terms\" is 0, which names none of the laws 1 Bazin, 2 Colebrook, 3 Manning and 4 Barr-Bathurst"},
           Case{" Source Terms :\nFriction Law\t5\t\n",
                "\"Friction Law\" of group \"Source Terms\" is 5, which names none of the laws 1 Bazin, 2 Colebrook, 3 Manning and 4 Barr-Bathurst"},
           Case{temporal("Courant Number\t0\t\n"), "\"Courant Number\" of the group \"Temporal scheme\" in "},
           Case{"25\n-5\n10\n2\n0.5\n2\n2\n0.5\n0.8\n1.5\n", "\"Maximum time\" of group \"Time\" is -5, before the start time 0 of the run"},
           Case{time + "Maximum iteration\t-1\t\n",
                "\"Maximum iteration\" of group \"Time\" is -1, where the iteration limit must not be below 0"},
           Case{" Results :\nWrite frequency\t-2.5\t\n",
                "\"Write frequency\" of group \"Results\" is -2.5, where the interval between results must not be below 0"},
           Case{" Results :\nWrite frequency\t\t\n",
                "\"Write frequency\" of group \"Results\" is -99999, where the interval between results must not be below 0"},
           Case{" Results :\nWrite type\t2\t\nWrite frequency\tnan\t\n",
                "\"Write frequency\" of group \"Results\" is nan, where the interval between results must not be below 0"},
           Case{"-3\n600\n10\n2\n0.5\n2\n2\n0.5\n0.8\n1.5\n",
                "\"Maximum iteration\" of group \"Time\" is -3, where the iteration limit must not be below 0"},
           Case{"25\n600\n-10\n2\n0.5\n2\n2\n0.5\n0.8\n1.5\n",
                "\"Write frequency\" of group \"Results\" is -10, where the interval between results must not be below 0"},
           Case{"25\n600\n10\n2\n0.5\n2\n2\n0.5\n0.8\n0\n", "\"Maximum Froude\" of group \"Limitations\" is 0, where the limit must be above 0"},
       }) {
    SCOPED_TRACE(k.text);
    ParameterCase c("unusable");
    c.write_param(k.text);
    try {
      ConsoleCapture quiet;
      c.network.read_simulation_parameters_1d();
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      EXPECT_NE(e.message().find((c.folder / "net.param").string()), std::string::npos) << e.message();
      EXPECT_NE(e.message().find(k.message), std::string::npos) << e.message();
    }
  }
}

// No iteration and results at every step are runs a user may ask for: a limit of 0
// iterations and a result interval of 0 are taken as they stand, in both forms of the file.
TEST(NetworkParameters, NoIterationAndResultsAtEveryStepAreTaken) {
  struct Case {
    std::string text;
    int32_t iterations;
    double frequency;
  };
  for (const Case& k : {
           Case{" Time :\nMaximum iteration\t0\t\n Results :\nWrite frequency\t0\t\n", 0, 0.0},
           Case{" Results :\nWrite type\t2\t\nWrite frequency\t0\t\n", 10, 0.0},
           Case{"0\n600\n0\n2\n0.5\n2\n2\n0.5\n0.3\n1.5\n", 0, 0.0},
       }) {
    SCOPED_TRACE(k.text);
    ParameterCase c("taken");
    c.write_param(k.text);
    c.read();
    EXPECT_EQ(c.network.max_iteration, k.iterations);
    EXPECT_EQ(c.network.write_frequency, k.frequency);
  }
}

}  // namespace
}  // namespace nolt
