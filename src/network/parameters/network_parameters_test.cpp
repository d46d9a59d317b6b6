#include "network/parameters/network_parameters.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

std::string folder(const std::string& name) {
  const std::filesystem::path p = test::temp_dir() / name;
  std::filesystem::create_directories(p);
  return p.string() + "/";
}

TEST(NetworkParameters, MissingFileKeepsTheDefaultsAndWritesTheDefaultFile) {
  const std::string dir = folder("missing");
  NETWORK_BERNOULLI net;
  ConsoleCapture capture;
  initialise_network_from_directory(net, dir);
  EXPECT_EQ(capture.text(), " Missing file : " + dir + "General_Network.param\n");
  EXPECT_EQ(net.model_code, 402);
  EXPECT_EQ(net.end_time, 86400.0);
  EXPECT_EQ(net.time_step, 3600.0);
  EXPECT_EQ(net.maximum_time_step, 3600.0);
  EXPECT_EQ(net.save_interval, 3600.0);
  EXPECT_EQ(net.step_count, 1);
  EXPECT_EQ(net.used_step_count, 24);
  EXPECT_EQ(net.iteration_limit, 200);
  EXPECT_FALSE(net.saved_time_steps);
  EXPECT_FALSE(net.print_convergence);
  // The default file reads back to the same values.
  DYNAMIC_LIST_OF_GROUP set;
  set.read_parameters_from_file(dir + "General_Network.param.default");
  EXPECT_EQ(set.get_double_value("Maximum time", "Time"), 86400.0);
  EXPECT_EQ(set.get_double_value("Time step", "Time"), 3600.0);
  EXPECT_EQ(set.get_double_value("Maximum time step allowed", "Time"), 3600.0);
  EXPECT_EQ(set.get_double_value("Time between each saved configuration", "Time"), 3600.0);
  EXPECT_EQ(set.get_integer_value("Type of time network evaluation", "Time"), 1);
  EXPECT_EQ(set.get_integer_value("Number of time used steps", "Time"), 24);
  EXPECT_EQ(set.get_integer_value("Number Iterations", "Simulation Parameters"), 200);
}

TEST(NetworkParameters, EveryKeyReachesItsField) {
  const std::string dir = folder("keys");
  test::write_file(dir + "General_Network.param",
                   "Time :\n"
                   "Maximum time\t7200\t\n"
                   "Time step\t60\t\n"
                   "Maximum time step allowed\t600\t\n"
                   "Time between each saved configuration\t900\t\n"
                   "Type of time network evaluation\t3\t\n"
                   "Number of time used steps\t12\t\n"
                   "Number of time save steps\t4\t\n"
                   "Saved time steps\t1\t\n"
                   "Start Time\t30\t\n"
                   "Simulation Parameters :\n"
                   "Number Iterations\t25\t\n"
                   "Print convergence Information\t1\t\n");
  NETWORK_BERNOULLI net;
  ConsoleCapture capture;
  initialise_network_from_directory(net, dir);
  EXPECT_EQ(capture.text(), "");
  EXPECT_EQ(net.end_time, 7200.0);
  EXPECT_EQ(net.time_step, 60.0);
  EXPECT_EQ(net.maximum_time_step, 600.0);
  EXPECT_EQ(net.save_interval, 900.0);
  EXPECT_EQ(net.step_count, 3);
  EXPECT_EQ(net.used_step_count, 12);
  EXPECT_EQ(net.saved_step_count, 4);
  EXPECT_TRUE(net.saved_time_steps);
  EXPECT_EQ(net.iteration_limit, 25);
  EXPECT_TRUE(net.print_convergence);
  // The start time stays in the parameter list for the start of a run.
  double start = 0.0;
  net.parameters.get_double_parameter("Start Time", "Time", start);
  EXPECT_EQ(start, 30.0);
}

TEST(NetworkParameters, SwitchOtherThanOneIsOff) {
  const std::string dir = folder("switch");
  test::write_file(dir + "General_Network.param",
                   "Time :\nSaved time steps\t2\t\nSimulation Parameters :\n"
                   "Print convergence Information\t0\t\n");
  NETWORK_BERNOULLI net;
  net.directory = dir;
  net.saved_time_steps = net.print_convergence = true;
  read_network_parameters(net);
  EXPECT_FALSE(net.saved_time_steps);
  EXPECT_FALSE(net.print_convergence);
}

TEST(NetworkParameters, TextForANumberStopsWithTheReadersMessage) {
  struct CASE {
    std::string line;
    std::string message;
  };
  const CASE cases[] = {
      {"Time :\nTime step\tone hour\t\n", "no number for \"Time step\" of the group \"Time\""},
      {"Simulation Parameters :\nNumber Iterations\tmany\t\n",
       "no number for \"Number Iterations\" of the group \"Simulation Parameters\""},
      {"General Parameters of the network :\nRoughness Law\tColebrook\t\n",
       "no number for \"Roughness Law\" of the group \"General Parameters of the network\""},
  };
  for (const CASE& c : cases) {
    const std::string dir = folder("bad");
    test::write_file(dir + "General_Network.param", c.line);
    NETWORK_BERNOULLI net;
    ConsoleCapture capture;
    EXPECT_THROW(initialise_network_from_directory(net, dir), ProcessStop) << c.line;
    EXPECT_NE(capture.text().find(c.message), std::string::npos) << capture.text();
    EXPECT_NE(capture.text().find(dir + "General_Network.param"), std::string::npos);
  }
}

TEST(NetworkParameters, GeneralGroupGivesTheLawsLeakagesAndInertia) {
  const std::string dir = folder("general");
  test::write_file(dir + "General_Network.param",
                   "General Parameters of the network :\nRoughness Law\t8\t\n"
                   "Roughness Law Valves\t5\t\nPresence of leakages\t1\t\n"
                   "Effect of Inertia\t0\t\n");
  NETWORK_BERNOULLI net;
  ConsoleCapture capture;
  initialise_network_from_directory(net, dir);
  EXPECT_EQ(net.roughness_law, 8);
  EXPECT_EQ(net.valve_roughness_law, 5);
  EXPECT_EQ(net.leakage_presence, 1);
  EXPECT_EQ(net.inertia_effect, 0);
  // The default file gives the presets.
  DYNAMIC_LIST_OF_GROUP set;
  set.read_parameters_from_file(dir + "General_Network.param.default");
  const std::string_view g = "General Parameters of the network";
  EXPECT_EQ(set.get_integer_value("Roughness Law", g), 2);
  EXPECT_EQ(set.get_integer_value("Roughness Law Valves", g), 2);
  EXPECT_EQ(set.get_integer_value("Presence of leakages", g), 0);
  EXPECT_EQ(set.get_integer_value("Effect of Inertia", g), 1);
}

}  // namespace
}  // namespace nolt
