#include "network/parameters/network_parameters.hpp"

#include <cstdlib>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/text/text.hpp"

namespace nolt {
namespace {

constexpr std::string_view time_group = "Time";
constexpr std::string_view simulation_group = "Simulation Parameters";
constexpr std::string_view general_group = "General Parameters of the network";

// The values of the default file.
void set_network_parameter_defaults(NETWORK_BERNOULLI& n) {
  n.end_time = 86400.0;
  n.time_step = 3600.0;
  n.maximum_time_step = 3600.0;
  n.save_interval = 3600.0;
  n.step_count = 1;
  n.used_step_count = 24;
  n.saved_step_count = 1;
  n.saved_time_steps = false;
  n.iteration_limit = 200;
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
    g.add_integer_to_parameter_list(n.saved_step_count, "Number of time save steps",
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
    g.add_integer_to_parameter_list(0, "Print convergence Information",
                                    "Trace of every step - 1 = .true., 0 = .false. (integer)");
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
      {"Print convergence Information", simulation_group}};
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

}  // namespace

std::string network_parameter_file(std::string_view directory) {
  return join_path(directory, "General_Network.param");
}

void read_network_parameters(NETWORK_BERNOULLI& network) {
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
  p.get_integer_parameter("Number of time save steps", time_group, network.saved_step_count);
  read_switch(p, "Saved time steps", time_group, network.saved_time_steps);
  p.get_integer_parameter("Number Iterations", simulation_group, network.iteration_limit);
  read_switch(p, "Print convergence Information", simulation_group, network.print_convergence);
  p.get_integer_parameter("Roughness Law", general_group, network.roughness_law);
  p.get_integer_parameter("Roughness Law Valves", general_group, network.valve_roughness_law);
  p.get_integer_parameter("Presence of leakages", general_group, network.leakage_presence);
  p.get_integer_parameter("Effect of Inertia", general_group, network.inertia_effect);
}

void initialise_network_from_directory(NETWORK_BERNOULLI& network, std::string_view directory) {
  network.reset_network_lists();
  network.directory = std::string(directory);
  network.model_code = 402;
  read_network_parameters(network);
}

}  // namespace nolt
