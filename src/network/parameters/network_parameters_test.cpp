#include "network/parameters/network_parameters.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "numerics/optimisation/ipopt_problem.hpp"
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
  EXPECT_EQ(net.n_saved_steps, 4);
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
      {"IPOPT Optimization Parameters :\nNbr_Max_Iterations_Allowed\t3e\t\n",
       "no number for \"Nbr_Max_Iterations_Allowed\" of the group \"IPOPT Optimization "
       "Parameters\""},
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

// Numbers a run cannot follow: a time step or an end that is not a positive finite number, a
// largest step below 0, and counts of steps, periods or iterations below 1. A real where a count
// goes is read as its whole part, as every integer key of a parameter file is.
TEST(NetworkParameters, ValuesNoRunCanFollowStopWithTheFileKeyAndValue) {
  struct CASE {
    std::string group, key, value, message;
  };
  const std::string positive = "no positive finite number : ";
  const std::string count = "no count of 1 or more : ";
  const CASE cases[] = {
      {"Time", "Time step", "0", positive + "0"},
      {"Time", "Time step", "-3600", positive + "-3600"},
      {"Time", "Time step", "nan", positive + "nan"},
      {"Time", "Time step", "inf", positive + "inf"},
      {"Time", "Maximum time", "0", positive + "0"},
      {"Time", "Maximum time", "-1", positive + "-1"},
      {"Time", "Maximum time step allowed", "-1", "no finite number of 0 or more : -1"},
      {"Time", "Time between each saved configuration", "nan",
       "no finite number of 0 or more : nan"},
      {"Time", "Type of time network evaluation", "0", count + "0"},
      {"Time", "Number of time used steps", "0", count + "0"},
      {"Time", "Number of time used steps", "-24", count + "-24"},
      {"Time", "Number of time save steps", "0", count + "0"},
      {"Simulation Parameters", "Number Iterations", "0", count + "0"},
      {"General Parameters of the network", "Roughness Law", "0",
       "no friction law (1 to 8, or -1) : 0"},
      {"General Parameters of the network", "Roughness Law Valves", "9",
       "no friction law (1 to 8, or -1) : 9"},
      // The optimiser's options, which it would refuse and solve without.
      {"IPOPT Optimization Parameters", "Dual_Tol_Threshold_Objective", "-1e-9",
       positive + "-1e-9"},
      {"IPOPT Optimization Parameters", "Primal_Tol_Threshold_Objective", "0", positive + "0"},
      {"IPOPT Optimization Parameters", "Global_Tol_Threshold_Objective", "nan", positive + "nan"},
      {"IPOPT Optimization Parameters", "Accept_Dual_Tol_Threshold_Objective", "inf",
       positive + "inf"},
      {"IPOPT Optimization Parameters", "Accept_Primal_Tol_Threshold_Objective", "-1",
       positive + "-1"},
      {"IPOPT Optimization Parameters", "Accept_Global_Tol_Threshold_Objective", "0",
       positive + "0"},
      {"IPOPT Optimization Parameters", "Nbr_Max_Iterations_Allowed", "-5",
       "no count of 0 or more : -5"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.key + " " + c.value);
    const std::string dir = folder("range");
    test::write_file(dir + "General_Network.param",
                     c.group + " :\n" + c.key + "\t" + c.value + "\t\n");
    NETWORK_BERNOULLI net;
    ConsoleCapture capture;
    EXPECT_THROW(initialise_network_from_directory(net, dir), ProcessStop);
    const std::string text = capture.text();
    EXPECT_NE(text.find(dir + "General_Network.param"), std::string::npos) << text;
    EXPECT_NE(text.find("\"" + c.key + "\" of the group \"" + c.group + "\""), std::string::npos)
        << text;
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
  }
  // The bounds themselves are runs: one step, one period, a largest step of 0, no optimiser
  // iteration, the smallest tolerance.
  const std::string dir = folder("bounds");
  test::write_file(
      dir + "General_Network.param",
      "Time :\nMaximum time\t60\t\nTime step\t60\t\nMaximum time step allowed\t0\t\n"
      "Type of time network evaluation\t1\t\nNumber of time used steps\t1\t\n"
      "Number of time save steps\t1\t\nSimulation Parameters :\nNumber Iterations\t1\t\n"
      "IPOPT Optimization Parameters :\nNbr_Max_Iterations_Allowed\t0\t\n"
      "Global_Tol_Threshold_Objective\t1e-300\t\n");
  NETWORK_BERNOULLI net;
  ConsoleCapture capture;
  initialise_network_from_directory(net, dir);
  EXPECT_EQ(net.used_step_count, 1);
  EXPECT_EQ(net.maximum_time_step, 0.0);
  const std::string whole = folder("whole part");
  test::write_file(whole + "General_Network.param",
                   "Time :\nNumber of time used steps\t2.5\t\n"
                   "General Parameters of the network :\nRoughness Law\t2.9\t\n");
  NETWORK_BERNOULLI read;
  initialise_network_from_directory(read, whole);
  EXPECT_EQ(read.used_step_count, 2);
  EXPECT_EQ(read.roughness_law, 2);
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

// The optimiser group: "Associated_Opt_Problem" 1 gives the network its problem (kind -1, one
// entry of the problem list), which takes every option of the group.
TEST(NetworkParameters, OptimiserGroupCreatesTheProblemAndSetsItsOptions) {
  const std::string dir = folder("optimiser");
  test::write_file(dir + "General_Network.param",
                   "IPOPT Optimization Parameters :\n"
                   "Associated_Opt_Problem\t1\t\n"
                   "Name_Linear_Solver\tma97\t\n"
                   "Used_mu_param_Strategy\tadaptive\t\n"
                   "Nbr_Max_Iterations_Allowed\t150\t\n"
                   "Dual_Tol_Threshold_Objective\t1e-7\t\n"
                   "Primal_Tol_Threshold_Objective\t2e-7\t\n"
                   "Global_Tol_Threshold_Objective\t3e-7\t\n"
                   "Accept_Dual_Tol_Threshold_Objective\t4e-5\t\n"
                   "Accept_Primal_Tol_Threshold_Objective\t5e-5\t\n"
                   "Accept_Global_Tol_Threshold_Objective\t6e-5\t\n"
                   "Chosen type of resolution\t1\t\n"
                   "Writed_Results_Ipopt\t1\t\n"
                   "Imposed roughness optimization variables in center of matrix\t1\t\n");
  NETWORK_BERNOULLI net;
  ConsoleCapture capture;
  initialise_network_from_directory(net, dir);
  ASSERT_TRUE(net.optimisation_problem);
  const IPOPT_PROBLEM& p = *net.optimisation_problem;
  EXPECT_EQ(p.kind, -1);
  EXPECT_EQ(p.model, &net);
  EXPECT_EQ(net.has_optimisation_problem, 1);
  EXPECT_EQ(p.linear_solver, "ma97");
  EXPECT_EQ(p.mu_strategy, "adaptive");
  EXPECT_EQ(p.max_iter, 150);
  EXPECT_EQ(p.dual_inf_tol, 1e-7);
  EXPECT_EQ(p.constr_viol_tol, 2e-7);
  EXPECT_EQ(p.tol, 3e-7);
  EXPECT_EQ(p.acceptable_dual_inf_tol, 4e-5);
  EXPECT_EQ(p.acceptable_constr_viol_tol, 5e-5);
  EXPECT_EQ(p.acceptable_tol, 6e-5);
  EXPECT_TRUE(p.print_report);
  EXPECT_EQ(net.single_step, 1);
  EXPECT_TRUE(net.roughness_in_centre);

  // Read again: the network keeps its problem; absent keys give the presets.
  test::write_file(dir + "General_Network.param",
                   "IPOPT Optimization Parameters :\nAssociated_Opt_Problem\t1\t\n");
  const IPOPT_PROBLEM* first = net.optimisation_problem.get();
  read_network_parameters(net);
  EXPECT_EQ(net.optimisation_problem.get(), first);
  EXPECT_EQ(first->linear_solver, "ma27");
  EXPECT_EQ(first->mu_strategy, "monotone");
  EXPECT_EQ(first->max_iter, 3000);
  EXPECT_EQ(first->dual_inf_tol, 1e-9);
  EXPECT_EQ(first->acceptable_tol, 1e-8);
  EXPECT_FALSE(first->print_report);
}

// Without the key, or with the import's "Create IPOPT associate problem" at 0, the network gets
// no problem; the default file lists the group with its presets.
TEST(NetworkParameters, NoProblemUnlessTheFileAndTheImportAskForIt) {
  const std::string dir = folder("no_problem");
  test::write_file(dir + "General_Network.param", "Time :\nTime step\t60\t\n");
  NETWORK_BERNOULLI plain;
  ConsoleCapture capture;
  initialise_network_from_directory(plain, dir);
  EXPECT_FALSE(plain.optimisation_problem);
  EXPECT_EQ(plain.single_step, 0);
  EXPECT_FALSE(plain.roughness_in_centre);

  test::write_file(dir + "General_Network.param",
                   "IPOPT Optimization Parameters :\nAssociated_Opt_Problem\t1\t\n"
                   "Chosen type of resolution\t1\t\n");
  NETWORK_BERNOULLI refused;
  initialise_network_from_directory(refused, dir, false);
  EXPECT_FALSE(refused.optimisation_problem);
  EXPECT_EQ(refused.single_step, 0);

  DYNAMIC_LIST_OF_GROUP set;
  set.read_parameters_from_file(dir + "General_Network.param.default");
  const std::string_view g = "IPOPT Optimization Parameters";
  EXPECT_EQ(set.get_integer_value("Associated_Opt_Problem", g), 0);
  EXPECT_EQ(set.get_text_value("Name_Linear_Solver", g), "ma27");
  EXPECT_EQ(set.get_text_value("Used_mu_param_Strategy", g), "monotone");
  EXPECT_EQ(set.get_integer_value("Nbr_Max_Iterations_Allowed", g), 3000);
  EXPECT_EQ(set.get_double_value("Dual_Tol_Threshold_Objective", g), 1e-9);
  EXPECT_EQ(set.get_double_value("Accept_Primal_Tol_Threshold_Objective", g), 1e-6);
  EXPECT_EQ(set.get_double_value("Accept_Global_Tol_Threshold_Objective", g), 1e-8);
  EXPECT_EQ(set.get_integer_value("Chosen type of resolution", g), 0);
  EXPECT_EQ(set.get_integer_value("Writed_Results_Ipopt", g), 0);
  EXPECT_EQ(set.get_integer_value("Imposed roughness optimization variables in center of matrix", g), 0);
}

}  // namespace
}  // namespace nolt
