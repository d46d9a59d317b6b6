// The parameter file of a 1D network: the defaults, the default file ".param.default" with
// its help texts, and the reading of ".param" in the grouped form or in the older positional
// form of one value a line.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/open_file.hpp"
#include "core/params/positional_lines.hpp"
#include "core/params/runge_kutta_codes.hpp"
#include "core/text/text.hpp"
#include "core/threads/thread_setting.hpp"
#include "fv1d/network/mesh_1d_fv.hpp"
#include "mesh/root/run_guards.hpp"

namespace nolt {

namespace {

[[noreturn]] void stop_on_network_scheme(LOG_FILE& log) {
  log.write_to_file("Error on Runge-Kutta scheme --> stop", std::nullopt, std::nullopt, true, true);
  stop("", nullptr, true);
}

// Whether a file holds at least one group header line.
bool has_group_header_line(const std::string& path) {
  std::FILE* file = open_file(path, "r");
  if (file == nullptr) return false;
  std::string line;
  bool found = false;
  while (!found && read_line(file, line)) found = is_group_header_line(line);
  std::fclose(file);
  return found;
}

// The stop messages of a positional file that ends early or holds a value of the wrong form.
std::string positional_failure_text(PositionalLines::Failure failure, const std::string& path,
                                    int32_t line) {
  if (failure == PositionalLines::Failure::ended)
    return "Error in the file " + path + " : it ends before line " + std::to_string(line);
  return "Error in the file " + path + " : no value of the expected form at line " +
         std::to_string(line);
}

// A switch of the grouped form: 1 sets it, 0 clears it, any other value or none leaves it.
void read_switch(DYNAMIC_LIST_OF_GROUP& set, std::string_view key, std::string_view group,
                 int32_t preset, bool& field) {
  int32_t v = preset;
  set.get_integer_parameter(key, group, v);
  if (v == 1) field = true;
  if (v == 0) field = false;
}

}  // namespace

void MESH_1D_FV::set_default_parameters_1d_fv() {
  thread_key.reset();
  write_frequency = 1.0;
  end_time = 10.0;
  max_iteration = 10;
  write_type = 1;
  round_time = 0.0;
  local_time_stepping = false;
  current_time = 0.0;
  reconstruction = 1;
  limiter = 7;
  limiter_tolerance = 0.0;
  rk_stage_count = 2;
  rk_coefficients.allocate(3);
  friction_law = 3;
  flux_option = true;
  rk_coefficients(1) = 0.5;
  rk_coefficients(3) = 0.0;
  rk_coefficients(2) = 1.0 - rk_coefficients(1);
  verbose = true;
  courant_number = 0.25;
  max_froude = 20.0;
  write_default_parameters_1d(default_parameters);
}

void MESH_1D_FV::write_default_parameters_1d(DYNAMIC_LIST_OF_GROUP& set) {
  auto group = [&set](std::string_view name) -> DYNAMIC_LIST_OF_PARAM& {
    return set.groups(set.add_group(name));
  };
  {
    DYNAMIC_LIST_OF_PARAM& g = group("Time");
    g.add_integer_to_parameter_list(max_iteration, "Maximum iteration",
                                    "Number of iterations (integer)");
    g.add_double_to_parameter_list(end_time, "Maximum time", "Time of simulation (double, seconds)");
    g.add_double_to_parameter_list(round_time, "Round Time", "Forced time interval (double)");
    g.add_integer_to_parameter_list(0, "Local time_stepping",
                                    "Local time stepping - 0 = .false., 1 = .true. (integer)");
    g.add_double_to_parameter_list(current_time, "Start Time", "Starting time (double)");
  }
  {
    DYNAMIC_LIST_OF_PARAM& g = group("Results");
    g.add_double_to_parameter_list(write_frequency, "Write frequency",
                                   "Writing interval (integer or double)");
    g.add_integer_to_parameter_list(write_type, "Write type",
                                    "Testing type - iterations = 1, time = 2 (integer)");
  }
  {
    DYNAMIC_LIST_OF_PARAM& g = group("Spatial scheme");
    g.add_integer1_to_parameter_list(reconstruction, "Reconstruction",
                                     "Reconstruction method - constant = 1, linear = 2 (integer)");
    g.add_integer1_to_parameter_list(limiter, "Limiteur",
                                     "Type de limitation des reconstruction en lineaire");
    g.add_double_to_parameter_list(limiter_tolerance, "Reconstruction limiter tolerence",
                                   "Tolerence de limiteur en reconstruction lineaire");
  }
  {
    DYNAMIC_LIST_OF_PARAM& g = group("Temporal scheme");
    g.add_integer_to_parameter_list(
        rk_stage_count, "RK model",
        "Runge-Kutta scheme - 1, 2 or 3 (integer) - (n-1) coefficients to provide");
    // A scheme of fewer than two stages (a network set up from a description) has no second
    // weight: 0 is written for it.
    g.add_double_to_parameter_list(rk_coefficients.size() >= 2 ? rk_coefficients(2) : 0.0,
                                   "RK Coeff (2)",
                                   "Second coefficient (double)");
    g.add_double_to_parameter_list(
        courant_number, "Courant Number",
        "Limitation of the time step through the Courant number (double)");
  }
  group("Limitations").add_double_to_parameter_list(
      max_froude, "Maximum Froude", "Limitation of the results through the Froude number (double)");
  group("Source Terms")
      .add_integer1_to_parameter_list(
          friction_law, "Friction Law",
          "Friction law - Bazin = 1, Colebrook = 2, Manning = 3, Barr-Bathurst = 4");
  group("Verbosity").add_integer_to_parameter_list(
      0, "Code Verbosity", "Verbosity of the computation - 1 = .true. , 0 = .false. (integer)");
  group("Initialisation")
      .add_integer_to_parameter_list(
          0, "Steady_state", "Init from a steady state - 1 = .true. , 0 = .false. (integer)");
  set.write_parameters_to_file(std::string(trim_trailing_blanks(simulation_path)) +
                               ".param.default");
}

void MESH_1D_FV::read_simulation_parameters_1d() {
  log.write_to_file("Read simulation parameters", std::nullopt, std::nullopt, true, verbose);
  set_default_parameters_1d_fv();
  parameters.count = 0;
  time_step = 0.0;
  previous_dt = 0.0;
  const std::string path = std::string(trim_trailing_blanks(simulation_path)) + ".param";
  if (!file_exists(path)) {
    // The run goes on with the defaults, but a user who meant to give the file is told.
    write_list() << "WARNING: the parameter file " + path + " is missing: every key takes its "
                    "default (" + path + ".default lists them)";
    return;
  }
  parameters.read_parameters_from_file(path);
  if (has_group_header_line(path)) {
    read_grouped_parameters();
  } else {
    read_positional_parameters(path);
  }
  check_courant_number(courant_number, rk_stage_count, 1, path, &log);
  // The explicit step of several stages swings along a reach held at a level: the example
  // reach's outlet discharge by 19 m3/s at a Courant number of 0.75 and 55 m3/s at 0.8, where
  // it settles at 0.7. The bound kept, 0.4, leaves room for steeper and rougher reaches. (A
  // single stage has no such bound: a slow flow swings at any Courant number.)
  constexpr double river_courant_limit = 0.4;
  if (rk_stage_count >= 2 && courant_number > river_courant_limit) {
    const std::string message = "WARNING: the key \"Courant Number\" of the group \"Temporal scheme\" in " + path +
                                " is " + format_shortest(courant_number) + ", above " +
                                format_shortest(river_courant_limit) + ", the stable limit of " +
                                std::to_string(rk_stage_count) + " stages along a river: the levels may swing";
    write_list() << message;
    log.write_to_file(message, std::nullopt, std::nullopt, false, false);
  }
  check_run_settings_1d(path);
}

// Settings no run can follow stop with the file, the key and the value: a start or end time
// that is no finite number or an end before the start (the loop would step back in time or
// never end), a start time or a stage weight left without its value, an iteration limit below
// 0 (the run would make no step and end as a finished one), a result interval below 0 or no
// number (a key left without its value reads as -99999 and would write the results of every
// step), stage weights that are not finite, a Froude limit that is not above 0 (a limit of 0 or
// below holds every node at rest or turns its flow back) and a friction law that is none of
// the four (its nodes would keep whatever friction term they held).
void MESH_1D_FV::check_run_settings_1d(const std::string& path) {
  const auto reject = [&](const char* group, const char* key, double value, const std::string& why) {
    stop("Error in the file " + path + " : \"" + key + "\" of group \"" + group + "\" is " +
             format_shortest(value) + ", " + why,
         &log);
  };
  // A key left without its value reads as -99999: a start time or a stage weight that nobody
  // gave. Taken as it stands, the run would start 99999 s before 0 or weigh its stages by it.
  constexpr double blank_value = -99999.0;
  const char* no_value = "where the key has no value (a blank value reads as -99999)";
  if (current_time == blank_value) reject("Time", "Start Time", current_time, no_value);
  for (int32_t k = 2; k <= std::min<int32_t>(rk_stage_count, rk_coefficients.size()); ++k)
    if (rk_coefficients(k) == blank_value)
      reject("Temporal scheme", k == 2 ? "RK Coeff (2)" : "RK Coeff (3)", rk_coefficients(k), no_value);
  if (!std::isfinite(current_time)) reject("Time", "Start Time", current_time, "which is no finite number");
  if (!std::isfinite(end_time)) reject("Time", "Maximum time", end_time, "which is no finite number");
  if (end_time < current_time)
    reject("Time", "Maximum time", end_time,
           "before the start time " + format_shortest(current_time) + " of the run");
  if (max_iteration < 0)
    reject("Time", "Maximum iteration", max_iteration, "where the iteration limit must not be below 0");
  if (!(write_frequency >= 0.0))
    reject("Results", "Write frequency", write_frequency,
           "where the interval between results must not be below 0");
  for (int32_t k = 2; k <= std::min<int32_t>(rk_stage_count, rk_coefficients.size()); ++k)
    if (!std::isfinite(rk_coefficients(k)))
      reject("Temporal scheme", k == 2 ? "RK Coeff (2)" : "RK Coeff (3)", rk_coefficients(k),
             "which is no finite number");
  if (!(max_froude > 0.0)) reject("Limitations", "Maximum Froude", max_froude, "where the limit must be above 0");
  if (friction_law < 1 || friction_law > 4)
    reject("Source Terms", "Friction Law", friction_law,
           "which names none of the laws 1 Bazin, 2 Colebrook, 3 Manning and 4 Barr-Bathurst");
}

void MESH_1D_FV::convert_runge_kutta_code() {
  const RUNGE_KUTTA_CODE scheme = runge_kutta_scheme_of_code(rk_stage_count, true);
  if (scheme.stages == 0) return;
  if (!scheme.log_entry.empty()) log.write_to_file(scheme.log_entry, std::nullopt, std::nullopt, false, true);
  rk_stage_count = scheme.stages;
}

void MESH_1D_FV::set_runge_kutta_weights(double second, double third, bool positional) {
  switch (rk_stage_count) {
    case 1:
      rk_coefficients(1) = 1.0;
      break;
    case 2:
      rk_coefficients(2) = second;
      rk_coefficients(1) = 1.0 - rk_coefficients(2);
      break;
    case 3:
      rk_coefficients(2) = second;
      rk_coefficients(3) = third;
      rk_coefficients(1) = positional ? 1.0 - second - third
                                      : 1.0 - (rk_coefficients(2) + rk_coefficients(3));
      break;
    default:
      stop_on_network_scheme(log);
  }
}

void MESH_1D_FV::read_grouped_parameters() {
  DYNAMIC_LIST_OF_GROUP& p = parameters;
  p.get_integer_parameter("Maximum iteration", "Time", max_iteration);
  p.get_double_parameter("Maximum time", "Time", end_time);
  p.get_double_parameter("Round Time", "Time", round_time);
  read_switch(p, "Local time_stepping", "Time", INT32_MIN, local_time_stepping);
  p.get_double_parameter("Start Time", "Time", current_time);
  p.get_double_parameter("Write frequency", "Results", write_frequency);
  p.get_integer_parameter("Write type", "Results", write_type);
  p.get_integer1_parameter("Reconstruction", "Spatial scheme", reconstruction);
  p.get_integer1_parameter("Limiteur", "Spatial scheme", limiter);
  p.get_double_parameter("Reconstruction limiter tolerence", "Spatial scheme", limiter_tolerance);
  p.get_integer_parameter("RK model", "Temporal scheme", rk_stage_count);
  convert_runge_kutta_code();
  // Only the coefficient keys of the scheme's stages are taken, so that a key the scheme does
  // not use shows as unused.
  double second = rk_coefficients(2);
  double third = rk_coefficients(3);
  if (rk_stage_count == 2 || rk_stage_count == 3)
    p.get_double_parameter("RK Coeff (2)", "Temporal scheme", second);
  if (rk_stage_count == 3) p.get_double_parameter("RK Coeff (3)", "Temporal scheme", third);
  set_runge_kutta_weights(second, third);
  p.get_double_parameter("Courant Number", "Temporal scheme", courant_number);
  p.get_double_parameter("Maximum Froude", "Limitations", max_froude);
  p.get_integer1_parameter("Friction Law", "Source Terms", friction_law);
  p.get_integer_parameter("Steady_state", "Initialisation", steady_state_start);
  read_switch(p, "Code Verbosity", "Verbosity", -99, verbose);
  p.get_double_parameter("Time step floor", "Temporal scheme", time_step_floor.fraction);
  thread_key = read_thread_key(p, "Temporal scheme",
                               std::string(trim_trailing_blanks(simulation_path)) + ".param");
  if (p.all_parameters_used()) return;
  write_list() << "Error in the file .param";
  p.print_unused_parameters();
  stop("", nullptr, true);
}

void MESH_1D_FV::read_positional_parameters(const std::string& path) {
  verbose = true;
  std::FILE* file = open_file(path, "r");
  if (file == nullptr) stop("Error opening file: " + path);
  {
    PositionalLines lines(file, path, positional_failure_text);
    lines.read(max_iteration);
    lines.read(end_time);
    lines.read(write_frequency);
    lines.read(write_type);
    lines.read(round_time);
    lines.read(reconstruction);
    lines.read(rk_stage_count);
    convert_runge_kutta_code();
    double second = 0.0, third = 0.0;
    if (rk_stage_count == 2 || rk_stage_count == 3) lines.read(second);
    if (rk_stage_count == 3) lines.read(third);
    set_runge_kutta_weights(second, third, true);
    lines.read(courant_number);
    lines.read(max_froude);
  }
  local_time_stepping = false;
  current_time = 0.0;
}

}  // namespace nolt
