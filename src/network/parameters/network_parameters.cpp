#include "network/parameters/network_parameters.hpp"

#include <cmath>
#include <cstdlib>
#include <utility>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/text/text.hpp"
#include "numerics/optimisation/ipopt_problem.hpp"

namespace nolt {
namespace {

constexpr std::string_view time_group = "Time";
constexpr std::string_view simulation_group = "Simulation Parameters";
constexpr std::string_view general_group = "General Parameters of the network";
constexpr std::string_view optimiser_group = "IPOPT Optimization Parameters";

// The keys of the optimiser group and the problem fields they give, with their defaults.
struct OPTIMISER_TEXT_KEY {
  std::string_view key;
  std::string IPOPT_PROBLEM::*field;
  std::string_view preset;
  std::string_view comment;
};
struct OPTIMISER_REAL_KEY {
  std::string_view key;
  double IPOPT_PROBLEM::*field;
  double preset;
  std::string_view comment;
};
constexpr OPTIMISER_TEXT_KEY optimiser_text_keys[] = {
    {"Name_Linear_Solver", &IPOPT_PROBLEM::linear_solver, "ma27",
     "Linear solver of the optimiser: ma27, ma57, ma77, ma86, ma97, mumps (text)"},
    {"Used_mu_param_Strategy", &IPOPT_PROBLEM::mu_strategy, "monotone",
     "Barrier parameter strategy: monotone or adaptive (text)"}};
constexpr OPTIMISER_REAL_KEY optimiser_real_keys[] = {
    {"Dual_Tol_Threshold_Objective", &IPOPT_PROBLEM::dual_inf_tol, 1e-9,
     "Dual infeasibility tolerance (double)"},
    {"Primal_Tol_Threshold_Objective", &IPOPT_PROBLEM::constr_viol_tol, 1e-9,
     "Constraint violation tolerance (double)"},
    {"Global_Tol_Threshold_Objective", &IPOPT_PROBLEM::tol, 1e-9,
     "Relative convergence tolerance (double)"},
    {"Accept_Dual_Tol_Threshold_Objective", &IPOPT_PROBLEM::acceptable_dual_inf_tol, 1e-6,
     "Acceptable dual infeasibility tolerance (double)"},
    {"Accept_Primal_Tol_Threshold_Objective", &IPOPT_PROBLEM::acceptable_constr_viol_tol, 1e-6,
     "Acceptable constraint violation tolerance (double)"},
    {"Accept_Global_Tol_Threshold_Objective", &IPOPT_PROBLEM::acceptable_tol, 1e-8,
     "Acceptable relative convergence tolerance (double)"}};
constexpr std::string_view associated_problem_key = "Associated_Opt_Problem";
constexpr std::string_view iteration_limit_key = "Nbr_Max_Iterations_Allowed";
constexpr std::string_view resolution_key = "Chosen type of resolution";
constexpr std::string_view report_key = "Writed_Results_Ipopt";
constexpr std::string_view centre_key =
    "Imposed roughness optimization variables in center of matrix";

// The values of the default file.
void set_network_parameter_defaults(NETWORK_BERNOULLI& n) {
  n.end_time = 86400.0;
  n.time_step = 3600.0;
  n.maximum_time_step = 3600.0;
  n.save_interval = 3600.0;
  n.step_count = 1;
  n.used_step_count = 24;
  n.n_saved_steps = 1;
  n.saved_time_steps = false;
  n.iteration_limit = 200;
  n.step_iteration_cap = 500;
  n.print_convergence = false;
  n.roughness_law = 2;
  n.valve_roughness_law = 2;
  n.leakage_presence = 0;
  n.inertia_effect = 1;
}

void write_network_parameter_defaults(const NETWORK_BERNOULLI& n, const std::string& path) {
  DYNAMIC_LIST_OF_GROUP set;
  set.init_parameter_groups();
  {
    DYNAMIC_LIST_OF_PARAM& g = set.groups(set.add_group(time_group));
    g.add_double_to_parameter_list(n.end_time, "Maximum time", "End of the run (double, s)");
    g.add_double_to_parameter_list(n.time_step, "Time step", "Time step (double, s)");
    g.add_double_to_parameter_list(n.maximum_time_step, "Maximum time step allowed",
                                   "Largest time step; 0 keeps the step (double, s)");
    g.add_double_to_parameter_list(n.save_interval, "Time between each saved configuration",
                                   "Saving interval (double, s)");
    g.add_integer_to_parameter_list(n.step_count, "Type of time network evaluation",
                                    "Number of evaluation periods (integer)");
    g.add_integer_to_parameter_list(n.used_step_count, "Number of time used steps",
                                    "Length of the series by period (integer)");
    g.add_integer_to_parameter_list(n.n_saved_steps, "Number of time save steps",
                                    "Number of saved steps (integer)");
    g.add_integer_to_parameter_list(0, "Saved time steps",
                                    "Statistics of every step - 1 = .true., 0 = .false. (integer)");
  }
  {
    DYNAMIC_LIST_OF_PARAM& g = set.groups(set.add_group(general_group));
    constexpr const char* laws =
        "Bazin 1, Colebrook 2, Manning 3, Barr_Bathurst 4, Haaland 5, Colebrook_White_explicit 6, "
        "Manning_2Dvert 7, Hazen_Williams 8 (integer)";
    g.add_integer_to_parameter_list(n.roughness_law, "Roughness Law", laws);
    g.add_integer_to_parameter_list(n.valve_roughness_law, "Roughness Law Valves", laws);
    g.add_integer_to_parameter_list(n.leakage_presence, "Presence of leakages",
                                    "1 = leakages at every chamber (integer)");
    g.add_integer_to_parameter_list(n.inertia_effect, "Effect of Inertia",
                                    "0 = no inertia term in the links (integer)");
  }
  {
    DYNAMIC_LIST_OF_PARAM& g = set.groups(set.add_group(simulation_group));
    g.add_integer_to_parameter_list(n.iteration_limit, "Number Iterations",
                                    "Newton iterations of one attempt (integer)");
    g.add_integer_to_parameter_list(n.step_iteration_cap, "Maximum iterations of a time step",
                                    "Newton iterations of the attempts of one step that do "
                                    "not converge; the run stops beyond (integer)");
    g.add_integer_to_parameter_list(0, "Print convergence Information",
                                    "Trace of every step - 1 = .true., 0 = .false. (integer)");
  }
  {
    DYNAMIC_LIST_OF_PARAM& g = set.groups(set.add_group(optimiser_group));
    g.add_integer_to_parameter_list(0, associated_problem_key,
                                    "1 = the network holds an optimisation problem (integer)");
    for (const OPTIMISER_TEXT_KEY& k : optimiser_text_keys) {
      g.add_parameter(k.preset, k.key, k.comment);
    }
    g.add_integer_to_parameter_list(3000, iteration_limit_key,
                                    "Largest number of optimiser iterations (integer)");
    for (const OPTIMISER_REAL_KEY& k : optimiser_real_keys) {
      g.add_double_to_parameter_list(k.preset, k.key, k.comment);
    }
    g.add_integer_to_parameter_list(0, resolution_key,
                                    "1 = simulation, the program covers one time step; 0 = "
                                    "optimisation of the whole horizon (integer)");
    g.add_integer_to_parameter_list(0, report_key,
                                    "1 = the optimiser's report after each solve (integer)");
    g.add_integer_to_parameter_list(0, centre_key,
                                    "1 = the roughness unknowns at the middle step of the "
                                    "horizon (integer)");
  }
  set.write_parameters_to_file(path + ".default");
}

// An integer switch: the value 1 sets it, any other clears it.
void read_switch(DYNAMIC_LIST_OF_GROUP& set, std::string_view key, std::string_view group,
                 bool& field) {
  int32_t v = field ? 1 : 0;
  set.get_integer_parameter(key, group, v);
  field = v == 1;
}

// Every number of the file is checked before it is read: a value that is not a number stops
// with the file, the group and the key.
void check_numbers(DYNAMIC_LIST_OF_GROUP& set, const std::string& path) {
  static constexpr std::pair<std::string_view, std::string_view> keys[] = {
      {"Maximum time", time_group},
      {"Time step", time_group},
      {"Maximum time step allowed", time_group},
      {"Time between each saved configuration", time_group},
      {"Type of time network evaluation", time_group},
      {"Number of time used steps", time_group},
      {"Number of time save steps", time_group},
      {"Saved time steps", time_group},
      {"Roughness Law", general_group},
      {"Roughness Law Valves", general_group},
      {"Presence of leakages", general_group},
      {"Effect of Inertia", general_group},
      {"Number Iterations", simulation_group},
      {"Maximum iterations of a time step", simulation_group},
      {"Print convergence Information", simulation_group},
      {associated_problem_key, optimiser_group},
      {iteration_limit_key, optimiser_group},
      {"Dual_Tol_Threshold_Objective", optimiser_group},
      {"Primal_Tol_Threshold_Objective", optimiser_group},
      {"Global_Tol_Threshold_Objective", optimiser_group},
      {"Accept_Dual_Tol_Threshold_Objective", optimiser_group},
      {"Accept_Primal_Tol_Threshold_Objective", optimiser_group},
      {"Accept_Global_Tol_Threshold_Objective", optimiser_group},
      {resolution_key, optimiser_group},
      {report_key, optimiser_group},
      {centre_key, optimiser_group}};
  for (const auto& [key, group] : keys) {
    if (set.find_parameter(key, group) < 1) continue;
    const std::string text(trim_blanks(set.get_text_value(key, group)));
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    if (!text.empty() && end != nullptr && *end == '\0') continue;
    stop("The network parameter file " + path + " holds no number for \"" + std::string(key) +
         "\" of the group \"" + std::string(group) + "\" : " + text);
  }
}

// The time settings a run can follow: a positive finite time step and end time, a largest
// time step of 0 (the step kept) or more, at least one used step, one saved step and one
// evaluation period, and at least one Newton iteration an attempt; the friction laws; the
// optimiser's tolerances and iteration limit.
void check_ranges(const NETWORK_BERNOULLI& n, DYNAMIC_LIST_OF_GROUP& set, const std::string& path) {
  const auto refuse = [&](std::string_view key, std::string_view group, const char* wanted) {
    if (set.find_parameter(key, group) < 1) return;
    stop("The network parameter file " + path + " holds for \"" + std::string(key) +
         "\" of the group \"" + std::string(group) + "\" " + wanted + " : " +
         std::string(trim_blanks(set.get_text_value(key, group))));
  };
  const auto positive = [](double v) { return std::isfinite(v) && v > 0.0; };
  if (!positive(n.time_step)) refuse("Time step", time_group, "no positive finite number");
  if (!positive(n.end_time)) refuse("Maximum time", time_group, "no positive finite number");
  if (!(std::isfinite(n.maximum_time_step) && n.maximum_time_step >= 0.0)) {
    refuse("Maximum time step allowed", time_group, "no finite number of 0 or more");
  }
  if (!(std::isfinite(n.save_interval) && n.save_interval >= 0.0)) {
    refuse("Time between each saved configuration", time_group, "no finite number of 0 or more");
  }
  if (n.step_count < 1) refuse("Type of time network evaluation", time_group, "no count of 1 or more");
  if (n.used_step_count < 1) refuse("Number of time used steps", time_group, "no count of 1 or more");
  if (n.n_saved_steps < 1) refuse("Number of time save steps", time_group, "no count of 1 or more");
  if (n.iteration_limit < 1) refuse("Number Iterations", simulation_group, "no count of 1 or more");
  // The friction laws 1 to 8 of the default file's list, or -1 for links without friction.
  const auto law = [](int32_t l) { return l == -1 || (l >= 1 && l <= 8); };
  if (!law(n.roughness_law)) refuse("Roughness Law", general_group, "no friction law (1 to 8, or -1)");
  if (!law(n.valve_roughness_law)) {
    refuse("Roughness Law Valves", general_group, "no friction law (1 to 8, or -1)");
  }
  // The optimiser's tolerances are positive finite numbers and its iteration limit is 0 or
  // more: the optimiser refuses any other value, and its solve would follow options the file
  // does not give.
  for (const OPTIMISER_REAL_KEY& k : optimiser_real_keys) {
    double v = k.preset;
    set.get_double_parameter(k.key, optimiser_group, v);
    if (!positive(v)) refuse(k.key, optimiser_group, "no positive finite number");
  }
  int32_t iterations = 0;
  set.get_integer_parameter(iteration_limit_key, optimiser_group, iterations);
  if (iterations < 0) refuse(iteration_limit_key, optimiser_group, "no count of 0 or more");
}

// The optimiser group: with "Associated_Opt_Problem" 1 a network without problem receives one
// (kind -1); the problem the network then holds takes the optimiser's options, and the network
// its resolution type and the place of its roughness unknowns.
void read_optimiser_parameters(NETWORK_BERNOULLI& network, DYNAMIC_LIST_OF_GROUP& p) {
  int32_t associated = 0;
  p.get_integer_parameter(associated_problem_key, optimiser_group, associated);
  if (associated == 1 && !network.optimisation_problem) {
    network.create_model_optimisation_problem(-1);
  }
  p.get_integer_parameter(resolution_key, optimiser_group, network.single_step);
  read_switch(p, centre_key, optimiser_group, network.roughness_in_centre);
  if (!network.optimisation_problem) return;
  IPOPT_PROBLEM& problem = *network.optimisation_problem;
  for (const OPTIMISER_TEXT_KEY& k : optimiser_text_keys) {
    p.get_text_parameter(k.key, optimiser_group, problem.*k.field, std::string(k.preset));
  }
  p.get_integer_parameter(iteration_limit_key, optimiser_group, problem.max_iter, 3000);
  for (const OPTIMISER_REAL_KEY& k : optimiser_real_keys) {
    p.get_double_parameter(k.key, optimiser_group, problem.*k.field, k.preset);
  }
  int32_t report = 0;
  p.get_integer_parameter(report_key, optimiser_group, report, 0);
  problem.print_report = report == 1;
}

}  // namespace

std::string network_parameter_file(std::string_view directory) {
  return join_path(directory, "General_Network.param");
}

void read_network_parameters(NETWORK_BERNOULLI& network, bool read_optimiser) {
  const std::string path = network_parameter_file(network.directory);
  set_network_parameter_defaults(network);
  write_network_parameter_defaults(network, path);
  network.parameters.release();
  network.parameters.init_parameter_groups();
  if (!file_exists(path)) {
    write_list() << "Missing file : " << path;
    return;
  }
  DYNAMIC_LIST_OF_GROUP& p = network.parameters;
  p.read_parameters_from_file(path);
  check_numbers(p, path);
  p.get_double_parameter("Maximum time", time_group, network.end_time);
  p.get_double_parameter("Time step", time_group, network.time_step);
  p.get_double_parameter("Maximum time step allowed", time_group, network.maximum_time_step);
  p.get_double_parameter("Time between each saved configuration", time_group,
                         network.save_interval);
  p.get_integer_parameter("Type of time network evaluation", time_group, network.step_count);
  p.get_integer_parameter("Number of time used steps", time_group, network.used_step_count);
  p.get_integer_parameter("Number of time save steps", time_group, network.n_saved_steps);
  read_switch(p, "Saved time steps", time_group, network.saved_time_steps);
  p.get_integer_parameter("Number Iterations", simulation_group, network.iteration_limit);
  p.get_integer_parameter("Maximum iterations of a time step", simulation_group,
                          network.step_iteration_cap);
  if (network.step_iteration_cap < 1) {
    stop("The network parameter file " + path +
         " holds no positive number for \"Maximum iterations of a time step\" of the group \"" +
         std::string(simulation_group) + "\" : " + std::to_string(network.step_iteration_cap));
  }
  read_switch(p, "Print convergence Information", simulation_group, network.print_convergence);
  p.get_integer_parameter("Roughness Law", general_group, network.roughness_law);
  p.get_integer_parameter("Roughness Law Valves", general_group, network.valve_roughness_law);
  check_ranges(network, p, path);
  p.get_integer_parameter("Presence of leakages", general_group, network.leakage_presence);
  p.get_integer_parameter("Effect of Inertia", general_group, network.inertia_effect);
  if (read_optimiser) read_optimiser_parameters(network, p);
}

void initialise_network_from_directory(NETWORK_BERNOULLI& network, std::string_view directory,
                                       bool read_optimiser) {
  network.reset_network_lists();
  network.directory = std::string(directory);
  network.model_code = 402;
  read_network_parameters(network, read_optimiser);
}

}  // namespace nolt
