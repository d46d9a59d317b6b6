// Reading a 2D block's parameter file ".param": the grouped layout of the parameter files, or
// the older positional layout of one value a line, beside which the grouped vocabulary is
// written as ".param_new".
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
#include "fv2d/block/mesh_2d_fv.hpp"

namespace nolt {

namespace {

// A positional file that ends early or holds a value of the wrong form.
std::string positional_failure_text(PositionalLines::Failure, const std::string& path,
                                    int32_t line) {
  return "Error reading the file " + path + " at line " + std::to_string(line);
}

// A key whose value the block cannot run with: the file, the group, the key and the value.
[[noreturn]] void stop_on_parameter(const std::string& path, const char* group, const char* key,
                                    const std::string& value, const char* what, LOG_FILE* log) {
  stop("Error in the parameters : the key \"" + std::string(key) + "\" of the group \"" + group +
           "\" in " + path + " is " + value + "; " + what,
       log);
}

// The keys of the file that no reader took, each with its group, in the file's order.
std::string unused_keys_text(DYNAMIC_LIST_OF_GROUP& p, const std::string& path) {
  std::string keys;
  int32_t count = 0;
  for (int32_t g = 1; g <= p.in_use(); ++g) {
    const DYNAMIC_LIST_OF_PARAM& group = p.groups(g);
    for (int32_t k = 1; k <= group.in_use(); ++k) {
      const ONE_PARAM& key = group.params(k);
      if (key.used) continue;
      keys += std::string(count++ > 0 ? ", " : "") + "\"" +
              std::string(trim_trailing_blanks(key.name)) + "\" of the group \"" +
              std::string(trim_trailing_blanks(group.name)) + "\"";
    }
  }
  return "The parameter file " + path + " holds " + (count == 1 ? "a key" : "keys") +
         " that a 2D block does not read: " + keys;
}

}  // namespace

void MESH_2D_FV::check_read_parameters(const std::string& path) {
  check_courant_number(courant_number, rk_stage_count, 2, path, &log);
  // The loop makes at most this many steps: below 0 it makes none and ends as a finished run.
  if (max_iteration < 0) {
    stop_on_parameter(path, "Time", "Maximum iteration", std::to_string(max_iteration),
                      "the run makes at most this many iterations, which must not be below 0",
                      &log);
  }
  // A start that is no number, or no finite one, is never left: the loop ends at once, or
  // its steps never reach the end.
  if (!std::isfinite(current_time)) {
    stop_on_parameter(path, "Time", "Start Time", format_shortest(current_time),
                      "the run starts at this time, which must be a finite number of seconds",
                      &log);
  }
  // The time loop runs while the time is below the end: an end that is no number, or one
  // before the start, runs no step or steps backwards.
  if (std::isnan(end_time) || (!end_time_from_description && end_time < current_time)) {
    stop_on_parameter(path, "Time", "Maximum time", format_shortest(end_time),
                      ("the run ends when its time reaches it, which must not lie before the "
                       "start time " +
                       format_shortest(current_time) + " s")
                          .c_str(),
                      &log);
  }
  // The velocities are limited to this Froude number: 0 or below, or no number, leaves no
  // velocity or none that is a number.
  if (!(max_froude > 0.0)) {
    stop_on_parameter(path, "Limitations", "Maximum Froude", format_shortest(max_froude),
                      "the velocities are limited to this Froude number, which must be above 0",
                      &log);
  }
  // Below 0, or no number, the next writing would never lie ahead: results at every step.
  if (!(write_frequency >= 0.0)) {
    stop_on_parameter(path, "Results", "Write frequency", format_shortest(write_frequency),
                      "results are written every this many iterations or seconds (after "
                      "\"Write type\"), which must not be below 0",
                      &log);
  }
  // Results are written by iterations (1) or by simulated time (2); another code would be
  // taken as the second without a word.
  if (write_type != 1 && write_type != 2) {
    stop_on_parameter(path, "Results", "Write type", std::to_string(write_type),
                      "it is 1 (results every \"Write frequency\" iterations) or 2 (every "
                      "\"Write frequency\" seconds)",
                      &log);
  }
  // The result files store each value in 4 or 8 bytes, and their header says which: another
  // count would be written as 8 bytes under a header that no reader of the files takes.
  if (precision != 4 && precision != 8) {
    stop_on_parameter(path, "Results", "Precision", std::to_string(precision),
                      "it is 4 (results in single precision) or 8 (in double precision)", &log);
  }
  // The step's passes have a constant and a linear reconstruction only.
  if (reconstruction != 1 && reconstruction != 2) {
    stop_on_parameter(path, "Spatial scheme", "Reconstruction", std::to_string(reconstruction),
                      "it is 1 (constant in each cell) or 2 (linear)", &log);
  }
}

void MESH_2D_FV::convert_runge_kutta_code() {
  const RUNGE_KUTTA_CODE scheme = runge_kutta_scheme_of_code(rk_stage_count);
  if (scheme.stages == 0) return;
  rk_stage_count = scheme.stages;
  if (!scheme.log_entry.empty()) log.write_to_file(scheme.log_entry, std::nullopt, std::nullopt);
}

void MESH_2D_FV::stop_on_runge_kutta_scheme() {
  log.write_to_file("Error on Runge-Kutta scheme --> stop", std::nullopt, std::nullopt, true, true);
  // The stop names the file, the key and the code that no scheme has.
  stop("Error in the file " + std::string(trim_trailing_blanks(simulation_path)) +
           ".param : the key \"RK model\" of the group \"Temporal scheme\" is " +
           std::to_string(rk_stage_count) + ", which names no Runge-Kutta scheme",
       nullptr, true);
}

void MESH_2D_FV::read_simulation_parameters() {
  log.write_to_file("Read simulation parameters", std::nullopt, std::nullopt, true, verbose);
  set_default_parameters();
  read_parameter_set.count = 0;
  time_step = 0.0;
  previous_time_step = 0.0;
  const std::string base(trim_trailing_blanks(simulation_path));
  const std::string path = base + ".param";
  if (!file_exists(path)) {
    // The run goes on with the defaults, but a user who meant to give the file is told.
    write_list() << "WARNING: the parameter file " + path +
                        " is missing: every key takes its "
                        "default (" +
                        base + ".param.default lists them)";
    return;
  }
  read_parameter_set.read_parameters_from_file(path);
  verbose = true;
  if (read_parameter_set.has_2d_simulation_groups()) {
    read_grouped_parameters();
  } else {
    read_positional_parameters(path, base + ".param_new");
  }
  check_read_parameters(path);
}

void MESH_2D_FV::read_grouped_parameters() {
  DYNAMIC_LIST_OF_GROUP& p = read_parameter_set;
  // A two-state switch: 1 on, 0 off, any other value or none leaves the field.
  auto two_state = [&p](std::string_view key, std::string_view group, bool& field) {
    int32_t v = INT32_MIN;
    p.get_integer_parameter(key, group, v);
    if (v == 1) field = true;
    if (v == 0) field = false;
  };
  p.get_integer_parameter("Maximum iteration", "Time", max_iteration);
  p.get_double_parameter("Maximum time", "Time", end_time);
  p.get_double_parameter("Round Time", "Time", round_time);
  two_state("Local time_stepping", "Time", local_time_stepping);
  two_state("Variable time step", "Time", variable_time_step);
  p.get_double_parameter("Start Time", "Time", current_time);
  p.get_double_parameter("Write frequency", "Results", write_frequency);
  p.get_integer_parameter("Write type", "Results", write_type);
  p.get_integer_parameter("Precision", "Results", precision);
  two_state("Write last result", "Results", write_last_result);
  p.get_integer1_parameter("Reconstruction", "Spatial scheme", reconstruction);
  p.get_integer1_parameter("Limiteur", "Spatial scheme", limiter);
  p.get_double_parameter("Reconstruction limiter tolerence", "Spatial scheme", limiter_tolerance);
  p.get_integer_parameter("RK model", "Temporal scheme", rk_stage_count);
  convert_runge_kutta_code();
  {
    // Both coefficients are taken whatever the stage count, each scheme using those it has:
    // the default file declares both, and a copy of it set to one stage (or to two) then
    // reads without the unused-parameter stop.
    double c2 = rk_coefficients(2);
    double c3 = rk_coefficients(3);
    p.get_double_parameter("RK Coeff (2)", "Temporal scheme", c2);
    p.get_double_parameter("RK Coeff (3)", "Temporal scheme", c3);
    switch (rk_stage_count) {
      case 1:
        rk_coefficients(1) = 1.0;
        break;
      case 2:
        rk_coefficients(2) = c2;
        rk_coefficients(3) = 0.0;
        rk_coefficients(1) = 1.0 - rk_coefficients(2);
        break;
      case 3:
        rk_coefficients(2) = c2;
        rk_coefficients(3) = c3;
        rk_coefficients(1) = 1.0 - (rk_coefficients(2) + rk_coefficients(3));
        break;
      default:
        stop_on_runge_kutta_scheme();
    }
  }
  p.get_double_parameter("Courant Number", "Temporal scheme", courant_number);
  p.get_double_parameter("Maximum Froude", "Limitations", max_froude);
  p.get_integer1_parameter("Friction Law", "Source Terms", friction_law);
  p.get_integer1_parameter("Drag Law", "Source Terms", drag_law);
  p.get_integer1_parameter("Update_mesh", "Mesh", update_mesh);
  p.get_integer_parameter("Update every", "Mesh", update_every);
  p.get_integer_parameter("Method of Aggregation", "Topographic Treatment", aggregation_method);
  p.get_double_parameter("Aggregation 2 Threshold 1", "Topographic Treatment",
                         aggregation_threshold_1);
  p.get_double_parameter("Aggregation 2 Threshold 2", "Topographic Treatment",
                         aggregation_threshold_2);
  p.get_integer_parameter("Aggregation Filter", "Topographic Treatment", aggregation_filter);
  p.get_integer_parameter("Cutcell node", "Cutcell Method", cutcell_node_mode);
  p.get_integer_parameter("Cutcell border", "Cutcell Method", cutcell_border_mode);
  p.get_double_parameter("Minimum porosity", "Cutcell Method", minimum_porosity);
  p.get_double_parameter("Minimum conveyance porosity", "Cutcell Method",
                         minimum_conveyance_porosity);
  p.get_double_parameter("Angle street flow", "Cutcell Method", street_flow_angle);
  p.get_logical_parameter("Limitation conveyance porosity", "Cutcell Method",
                          limit_conveyance_porosity);
  // The key the default file declares for the merging switch is read as well, before the key
  // of the older files, which wins when both are present.
  p.get_integer_parameter("Merging cutcell", "Cutcell Method", cutcell_merging);
  p.get_integer_parameter("Fusion des mailles en cutcell", "Cutcell Method", cutcell_merging);
  p.get_integer_parameter("Gestion de la pluie sur les toits", "Cutcell Method", roof_rain);
  set_cutcell_options(cutcell_border_mode, cutcell_node_mode);
  p.get_integer1_parameter("Choice Method", "Numerical Sheme", choice_method);
  p.get_double_parameter("Impervious treatment", "Numerical Sheme", impervious_treatment);
  p.get_integer1_parameter("Turbulence model", "Turbulence Model", turbulence_model);
  p.get_integer1_parameter("Turbulence index", "Turbulence Model", turbulence_index);
  p.get_double_parameter("Turbulence param", "Turbulence Model", turbulence_parameter);
  p.get_double_parameter("Turbulence viscosity 2D max", "Turbulence Model",
                         turbulence_viscosity_max);
  p.get_logical_parameter("Turbulence init ke", "Turbulence Model", turbulence_init_ke);
  p.get_logical_parameter("Age computation during temporal loop", "Water age distribution",
                          age_computation);
  // The declared-only keys of the default file feed their fields, so that a default file
  // copied to ".param" reads without a stop.
  p.get_logical_parameter("To be computed", "Friction wall", friction_wall);
  p.get_logical_parameter("External", "Friction wall", friction_wall_external);
  p.get_logical_parameter("Internal", "Friction wall", friction_wall_internal);
  p.get_logical_parameter("compute shields", "Shields", compute_shields);
  p.get_logical_parameter("compute_shields", "Shields", compute_shields);
  two_state("Code Verbosity", "Verbosity", verbose);
  two_state("Use time counter", "Verbosity", use_time_counter);
  p.get_double_parameter("Time step floor", "Temporal scheme", time_step_floor.fraction);
  thread_key = read_thread_key(p, "Temporal scheme",
                               std::string(trim_trailing_blanks(simulation_path)) + ".param");
  if (!p.all_parameters_used()) {
    // The first line names the file and the keys, and is what a host is handed.
    const std::string path = std::string(trim_trailing_blanks(simulation_path)) + ".param";
    const std::string first = unused_keys_text(p, path);
    write_list() << first;
    write_list() << "Error in the file .param";
    p.print_unused_parameters();
    try {
      stop("", nullptr, true);
    } catch (const ProcessStop& s) {
      throw ProcessStop(first, s.status());
    }
  }
}

void MESH_2D_FV::read_positional_parameters(const std::string& path, const std::string& new_path) {
  default_parameter_set.write_parameters_to_file(new_path);
  // Lines counted when the file was read without group headers.
  const int32_t n = read_parameter_set.count;
  std::FILE* file = open_file(path, "r");
  if (!file) stop("Error opening file: " + path);
  PositionalLines lines(file, path, positional_failure_text);
  lines.read(max_iteration);
  lines.read(end_time);
  lines.read(write_frequency);
  lines.read(write_type);
  lines.read(round_time);
  lines.read(reconstruction);
  lines.read(rk_stage_count);
  convert_runge_kutta_code();
  double c2 = 0.0;
  double c3 = 0.0;
  switch (rk_stage_count) {
    case 1:
      rk_coefficients(1) = 1.0;
      break;
    case 2:
      lines.read(c2);
      rk_coefficients(1) = 1.0 - c2;
      rk_coefficients(2) = c2;
      break;
    case 3:
      lines.read(c2);
      lines.read(c3);
      rk_coefficients(1) = (1.0 - c2) - c3;
      rk_coefficients(2) = c2;
      rk_coefficients(3) = c3;
      break;
    default:
      lines.close();
      stop_on_runge_kutta_scheme();
  }
  lines.read(courant_number);
  lines.read(max_froude);
  friction_law = 3;
  // Optional lines b .. b + 8, each only while it lies before the file's last two lines.
  const int32_t b = lines.line_number() + 1;
  auto optional_line = [&](int32_t offset) { return b + offset <= n - 2; };
  if (optional_line(0)) lines.read(friction_law);
  if (optional_line(1)) {
    int32_t m = 0;
    lines.read(m);
    cutcell_mode = m != 0;
    cutcell_node_mode = m / 10;
    cutcell_border_mode = m % 10;
  }
  if (optional_line(2)) lines.read(aggregation_method);
  if (optional_line(3)) {
    if (aggregation_method == 4 || aggregation_method == 5) {
      lines.read(aggregation_threshold_1);
    } else if (aggregation_method == 3) {
      lines.read(aggregation_filter);
    } else if (aggregation_method == 2) {
      lines.read(aggregation_threshold_2);
    } else {
      lines.read(aggregation_threshold_1);
    }
  }
  if (optional_line(4)) lines.read(cutcell_merging);
  if (optional_line(5)) lines.read(choice_method);
  if (optional_line(6)) lines.read(minimum_porosity);
  if (optional_line(7)) lines.read(impervious_treatment);
  if (optional_line(8)) lines.read(compute_maxima);
  lines.close();
  local_time_stepping = false;
  current_time = 0.0;
}

}  // namespace nolt
