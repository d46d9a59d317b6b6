// The network's life cycle: the scheme settings, the run sequence (prepare, loop, one step),
// the stable time step, the steady-state measure, the result cadence and the reach-end
// borders.
#include "fv1d/network/mesh_1d_fv.hpp"

#include <algorithm>
#include <cmath>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/list_record_file.hpp"
#include "core/text/text.hpp"
#include "core/threads/thread_setting.hpp"
#include "mesh/root/exchange_lists.hpp"

namespace nolt {

MESH_1D_FV::MESH_1D_FV() = default;
MESH_1D_FV::~MESH_1D_FV() = default;

// ---------------------------------------------------------------------------------------------
// Scheme settings and the parameter record

void MESH_1D_FV::impose_model_parameters() {
  log.write_to_file("Impose model parameters", std::nullopt, std::nullopt, false, verbose);
  if (model_type != 1) return;
  node_unknown_count = 3;
  node_data_count = 2;
  border_value_count = 1;
  node_rate_count = 2;
  border_work_count = 5;
  node_source_count = 3;
  border_table_count = 0;
  border_table_codes.allocate(1);
  border_table_codes(1) = 0;
  border_base_value_count = 4;
  border_extra_count = 3;
  step_kinds = {1, 2, 2, 3, 5, 4, 5, 5};
  friction_kind = 1;
  stepping_variant = -1;
  // -1: no relation is made by the section storage.
  node_relation_flag = -1;
  node_relation_columns = 3;
  section_value_count = 4;
  rating_coefficient_count = 3;
  border_class_codes = {1, 6, 3, 4, 5, 7};
  border_equation_code = 6;
  second_code = 1;
}

void MESH_1D_FV::get_model_parameters_1d_fv(MODEL_PARAMETERS_FV& record) const {
  record.max_iterations = max_iteration;
  record.write_type = write_type;
  record.rk_stages = rk_stage_count;
  record.reconstruction = {reconstruction, limiter};
  record.end_time = end_time;
  record.write_frequency = write_frequency;
  for (int32_t k = 1; k <= std::min<int64_t>({rk_stage_count, 3, rk_coefficients.size()}); ++k)
    record.rk_coefficients[k - 1] = rk_coefficients(k);
  record.courant = courant_number;
  record.maximum_froude = max_froude;
  record.local_time_stepping = local_time_stepping;
}

void MESH_1D_FV::set_model_parameters_1d_fv(const MODEL_PARAMETERS_FV& record) {
  max_iteration = record.max_iterations;
  write_type = record.write_type;
  rk_stage_count = record.rk_stages;
  reconstruction = record.reconstruction[0];
  limiter = record.reconstruction[1];
  end_time = record.end_time;
  write_frequency = record.write_frequency;
  rk_coefficients.allocate(std::max(record.rk_stages, 0));
  for (int32_t k = 1; k <= rk_coefficients.size(); ++k)
    rk_coefficients(k) = k <= 3 ? record.rk_coefficients[k - 1] : 0.0;
  courant_number = record.courant;
  max_froude = record.maximum_froude;
  local_time_stepping = record.local_time_stepping;
}

// ---------------------------------------------------------------------------------------------
// Run sequence

void MESH_1D_FV::compute_model() {
  prepare_time_loop();
  run_time_loop();
  write_history_files();
}

void MESH_1D_FV::prepare_time_loop() {
  // The linear reconstruction reads border values that a node type with such a reconstruction
  // fills; the pure-water nodes of the river networks supply none, and their borders would
  // carry nothing through a run.
  if (reconstruction == 2)
    stop("Error in the file " + std::string(trim_trailing_blanks(simulation_path)) +
             ".param : \"Reconstruction\" of group \"Spatial scheme\" is 2, the linear reconstruction, which the "
             "pure-water nodes of the network do not supply (1: constant)",
         &log);
  if (use_time_counter) {
    // The first timer keeps the ".count" file of the second base name; the second only
    // measures the intervals between result writings, so that no two units share one file.
    run_timer.open_counter_file(output_path);
    result_timer.open_counter_file();
  }
  iteration = 0;
  // The first step is stored whatever the start time, and the later ones one write interval
  // apart from it: a run that starts late writes at the same times after its start as a run
  // from 0, not once per step until the times before its start are caught up.
  next_write_time = current_time;
  // A run that starts at another time than 0 with nothing to go on from (the first loop of a
  // network read from its files) starts from the read state like a run from 0: its result
  // files do not exist yet. Later loops of the same network go on from where the last ended.
  if (current_time == 0.0 || !time_loop_started) {
    initialise_firststep();
    if (results_enabled) create_network_result_files_1d();
  }
  time_loop_started = true;
  measured_change = 1.0;
}

void warn_records_beyond_count_1d(ListRecordFile& file, int64_t count, LOG_FILE& log) {
  std::string word;
  if (!file.try_read({&word})) return;
  const std::string message = "WARNING: the file " + file.path() + " holds records beyond its count " +
                              std::to_string(count) + ", which are not read (record " + std::to_string(count + 2) +
                              " on)";
  write_list() << message;
  log.write_to_file(message, std::nullopt, std::nullopt, false, false);
}

int32_t MESH_1D_FV::shortest_step_node_1d() const {
  int32_t shortest = 0;
  double step = 0.0;
  const int32_t n = std::min(nb_dt_nodes, computed_nodes.count);
  for (int32_t i = 1; i <= n; ++i) {
    const NODE_1D_FV& node = computed_nodes.at(i);
    const double own = courant_number * node.length / node.celerity;
    if (shortest == 0 || own < step) {
      shortest = node.index;
      step = own;
    }
  }
  return shortest;
}

void MESH_1D_FV::warn_beyond_section_tables_1d() {
  for (int32_t k = 1; k <= computed_nodes.count; ++k) {
    const NODE_1D_FV& node = computed_nodes.at(k);
    if ((node.section_kind != 2 && node.section_kind != 3) || !node.relation) continue;
    const TABULAR_VALUES& table = *node.relation;
    if (table.row_count < 2 || table.column_count < 2) continue;
    if (!(node.unknowns(2).start_value > table.values(table.row_count, 2))) continue;
    if (!tables_exceeded.insert(table.file_name).second) continue;
    const std::string message =
        "WARNING: the depth " + format_shortest(*node.section_values(2)) + " m of node " + std::to_string(node.index) +
        " (zone " + std::to_string(node.skeleton_zone) + ", vector " + std::to_string(node.skeleton_vector) +
        ", segment " + std::to_string(node.skeleton_position) + ") lies above the last depth " +
        format_shortest(table.values(table.row_count, 1)) + " m of its section table " +
        (table.file_name.empty() ? std::string("(no file)") : table.file_name) +
        ", beyond which its section is extrapolated; time " + format_shortest(current_time) + " s, iteration " +
        std::to_string(iteration);
    write_list() << message;
    log.write_to_file(message, std::nullopt, std::nullopt, false, false);
  }
}

bool MESH_1D_FV::any_wet_node_1d() const {
  for (int32_t i = 1; i <= node_count && i <= nodes.size(); ++i)
    if (nodes(i) && nodes(i)->unknowns.size() >= 2 && nodes(i)->unknowns(2).start_value > 0.0) return true;
  return false;
}

void MESH_1D_FV::run_time_loop() {
  averaged_borders.reset_counted_border_averages_1d();
  time_step_floor.first_step = 0.0;
  if (first_unsound_node_1d() > 0) {
    stop_on_unsound_state_1d("the start state is no finite number", first_unsound_node_1d(), false);
  }
  warn_beyond_section_tables_1d();
  while (std::fabs(current_time - end_time) > 1e-12 && iteration < max_iteration &&
         !(stop_test == 1 && change_tolerance > measured_change)) {
    write_time_step_results();
    evaluate_time_step();
    keep_sound_state_1d();
    // The step the stability rule asked for; the last step, clipped at the end time, may be
    // as short as it needs.
    // A step that is not positive leaves the time where it is for every step to come: a
    // "Round Time" above the stable step rounds it down to 0, and nodes computed while none
    // holds water nor takes an imposed discharge give no stable step; the node whose own step
    // is the shortest is named. A network that holds no water and takes none in has nothing
    // to compute: it would step at 0 s to its iteration limit.
    if (!(time_step > 0.0) && computed_nodes.count == 0 && round_time <= 0.0)
      stop_on_unsound_state_1d("the network holds no water and takes none in: no node to compute, no time step;",
                               0, false);
    if (!(time_step > 0.0)) {
      const int32_t forcing = shortest_step_node_1d();
      stop_on_unsound_state_1d(
          "the time step " + format_shortest(time_step) + " s does not advance the run" +
              (round_time > 0.0 ? " (the stable step rounded down to a multiple of the key \"Round Time\" " +
                                      format_shortest(round_time) + " s of the parameter file)"
               : !any_wet_node_1d() ? " (no node holds water)"
                                    : "") +
              (forcing > 0 ? ", forced" : ";"),
          forcing);
    }
    if (end_time - current_time != time_step && time_step_floor.below(time_step))
      stop_on_unsound_state_1d(time_step_floor_text(time_step, time_step_floor) + ";", 0);
    iterate_onlyone_step_mesh_1d_fv();
    iteration += 1;
    current_time += time_step;
    if (const int32_t bad = first_unsound_node_1d(); bad > 0)
      stop_on_unsound_state_1d("the state is no finite number", bad);
    build_computed_lists_1d();
    warn_beyond_section_tables_1d();
    if (use_time_counter) result_timer.work_count += computed_nodes.count * rk_stage_count;
    const int32_t command = poll_console_command();
    if (command == 1) break;
    interactive_menu(command);
  }
  if (results_enabled && write_last_result) write_step_results_1d_fv();
  if (use_time_counter) {
    run_timer.write_counter_line(true, std::nullopt, verbose);
    result_timer.close_counter_file();
    run_timer.close_counter_file();
  }
}

void MESH_1D_FV::compute_one_time_step() {
  write_time_step_results();
  iterate_onlyone_step_mesh_1d_fv();
  iteration += 1;
  current_time += time_step;
  build_computed_lists_1d();
  if (use_time_counter) result_timer.work_count += computed_nodes.count * rk_stage_count;
}

void MESH_1D_FV::prepare_simulation_start() {
  current_time = 0.0;
  parameters.get_double_parameter("Start Time", "Time", current_time);
  time_loop_started = false;
  rk_stage = 0;
  iteration = 0;
  computed_nodes.count = 0;
  computed_borders.count = 0;
  node_list_1.count = 0;
  // A coupling driver makes its exchange lists anew for each run: the positions start at 1
  // again instead of piling up one list per run.
  if (exchange_lists) exchange_lists->count = 0;
  stepping_variant = 1;
  read_network_data_1d();
  read_boundary_conditions_1d();
  link_all_border_section_views_1d();
  find_computed_nodes_and_borders_1d();
}

void MESH_1D_FV::start_computation() {}

void MESH_1D_FV::iterate_onlyone_step_mesh_1d_fv() {
  const int32_t s = rk_stage_count;
  rk_stage = 1;
  for (int32_t stage = 1; stage <= s; ++stage) {
    if (reconstruction == 2)
      for (int32_t i = 1; i <= computed_nodes.count; ++i) computed_nodes.at(i).skip_node_hook_1d();
    // The junctions correct the states of their borders before any flux is taken from them,
    // so that the nodes see the balanced confluences.
    for (int32_t b = 1; b <= nb_borders; ++b)
      borders(b)->compute_border_flux_1d(step_kinds[5], flux_option);
    compute_junctions_1d();
    for (int32_t b = 1; b <= nb_borders; ++b)
      borders(b)->compute_border_flux_components_1d(step_kinds[5]);
    for (int32_t i = 1; i <= nb_source_nodes; ++i) {
      NODE_1D_FV& node = computed_nodes.at(i);
      node.dispatch_friction_by_kind_1d(friction_kind);
      node.compute_node_rates_by_kind_1d(step_kinds[0]);
    }
    for (int32_t i = 1; i <= computed_nodes.count; ++i) {
      NODE_1D_FV& node = computed_nodes.at(i);
      node.update_node_unknowns_by_kind_1d(step_kinds[0]);
      node.update_section_geometry_1d(2);
      node.limit_node_froude_1d(2);
      node.accumulate_stage_sum_1d();
    }
    averaged_borders.accumulate_border_averages_1d(rk_coefficients(rk_stage));
    rk_stage += 1;
  }
  for (int32_t i = 1; i <= computed_nodes.count; ++i) {
    NODE_1D_FV& node = computed_nodes.at(i);
    node.update_section_geometry_1d(3);
    node.limit_node_froude_1d(3);
    node.shift_unknown_time_levels_1d();
  }
}

int32_t MESH_1D_FV::step_thread_count_1d() const {
  return thread_count_for_work(thread_key, computed_nodes.count, nodes_per_thread_1d);
}

void MESH_1D_FV::evaluate_time_step() {
  previous_dt = time_step;
  double dt_min = 99999.0;
  double c_max = -99999.0;
  const int32_t n = std::min(nb_dt_nodes, computed_nodes.count);
  const double courant = courant_number;
  DYNAMIC_LIST_OF_NODES_1D_FV_WITH_COUNT& list = computed_nodes;
  // A minimum and a maximum are the same on any thread count.
  const int32_t threads = step_thread_count_1d();
#pragma omp parallel for default(none) shared(list, n, courant) reduction(min       \
                                                                          : dt_min) \
    reduction(max                                                                   \
              : c_max) schedule(static) num_threads(threads)
  for (int32_t i = 1; i <= n; ++i) {
    NODE_1D_FV& node = list.at(i);
    node.compute_wave_celerity_1d();
    const double c = node.celerity;
    dt_min = std::min(dt_min, courant * node.length / c);
    c_max = std::max(c_max, c);
  }
  // A dry node that takes an imposed discharge bounds the step by the water it takes in, with
  // or without wet nodes beside it.
  const double fed = dry_inflow_time_step_1d();
  if (dt_min != 99999.0 || fed != 99999.0) {
    time_step = std::min(dt_min, fed);
    time_step = std::min(time_step, boundary_law_time_step_1d());
    if (dt_min != 99999.0) max_celerity = c_max;
  }
  if (round_time > 0.0)
    time_step = std::min(time_step, round_time * std::trunc(time_step / round_time));
  if (current_time + time_step > end_time) time_step = end_time - current_time;
}

double MESH_1D_FV::compute_mean_change_rate_1d(int32_t k) {
  double sum = 0.0;
  for (int32_t i = 1; i <= computed_nodes.count; ++i) {
    const UNKNOWN_1D& u = computed_nodes.at(i).unknowns(k);
    sum += std::fabs(u.stage_sum - u.start_value) / time_step;
  }
  return sum / computed_nodes.count;
}

void MESH_1D_FV::initialise_firststep() {
  for (int32_t i = 1; i <= node_count; ++i) nodes(i)->reset_unknown_time_levels_1d();
  for (int32_t k = 1; k <= averaged_borders.count; ++k) {
    BORDER_FV_1D& b = averaged_borders.at(k);
    if (b.average_position < 1) continue;
    const auto zero = [](BoxedArray1<double>& sums) {
      for (int64_t i = 1; i <= sums.size(); ++i) sums(i) = 0.0;
    };
    if (b.averaging_mode == 1 || b.averaging_mode == 3) zero(b.value_accumulator);
    if (b.averaging_mode == 2 || b.averaging_mode == 3) zero(b.flux_accumulator);
  }
  for (int32_t k = 1; k <= averaged_borders.count; ++k) {
    BORDER_FV_1D& b = averaged_borders.at(k);
    if (b.average_position < 1) continue;
    b.compute_border_flux_1d(border_equation_code, flux_option);
    b.compute_border_flux_components_1d(border_equation_code);
    if (b.averaging_mode == 1) b.add_scaled_border_values(1.0);
    if (b.averaging_mode == 2) b.scale_border_values(1.0);
    if (b.averaging_mode == 3) {
      b.scale_border_values(1.0);
      b.add_scaled_border_values(1.0);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Result cadence

void MESH_1D_FV::write_time_step_results() {
  if (!results_enabled) return;
  if (write_type == 1) {
    // An integer part below 1 (or no number) writes at every iteration instead of dividing by
    // 0; one past the iteration counter's range comes only at iteration 0.
    const double whole = std::trunc(write_frequency);
    const int64_t every = !(whole >= 1.0) ? 1
                          : whole >= 2147483648.0 ? int64_t{2147483648}
                                                  : static_cast<int64_t>(whole);
    if (iteration % every != 0) return;
  } else if (!(current_time >= next_write_time)) {
    // A time or writing time that is no number is never due.
    return;
  }
  if (use_time_counter)
    result_timer.print_counter_report(iteration, computed_nodes.count, current_time, false,
                                      verbose);
  if (write_type != 1) next_write_time += write_frequency;
  write_step_results_1d_fv();
  last_stored_iteration = iteration;
  if (write_type == 1) {
    log.write_to_file("Write results", iteration, std::nullopt, true, false);
  } else {
    log.write_to_file("Write results", std::nullopt, current_time, true, false);
  }
  if (use_time_counter) result_timer.start_counter();
}

void MESH_1D_FV::close_results() { write_step_results_1d_fv(); }

// ---------------------------------------------------------------------------------------------
// State checks

namespace {

bool node_is_sound(const NODE_1D_FV& node) {
  const bool depth = node.section_values.size() < 2 || node.section_values(2) == nullptr ||
                     std::isfinite(*node.section_values(2));
  return std::isfinite(node.unknowns(2).start_value) && std::isfinite(node.unknowns(3).start_value) && depth;
}

}  // namespace

int32_t MESH_1D_FV::first_unsound_node_1d() const {
  int32_t bad = 0;
  const int32_t n = node_count;
  const auto& table = nodes;
  const int32_t threads = step_thread_count_1d();
#pragma omp parallel for if (n > 4096) default(none) shared(table, n) reduction(max : bad) \
    schedule(static) num_threads(threads)
  for (int32_t i = 1; i <= n; ++i)
    if (table(i) && table(i)->unknowns.size() >= 3 && !node_is_sound(*table(i))) bad = std::max(bad, n + 1 - i);
  return bad > 0 ? n + 1 - bad : 0;
}

void MESH_1D_FV::keep_sound_state_1d() {
  sound_area.resize(static_cast<size_t>(std::max(node_count, 0)));
  sound_discharge.resize(sound_area.size());
  for (int32_t i = 1; i <= node_count; ++i) {
    if (!nodes(i) || nodes(i)->unknowns.size() < 3) continue;
    sound_area[static_cast<size_t>(i - 1)] = nodes(i)->unknowns(2).start_value;
    sound_discharge[static_cast<size_t>(i - 1)] = nodes(i)->unknowns(3).start_value;
  }
  sound_time = current_time;
  sound_iteration = iteration;
}

void MESH_1D_FV::stop_on_unsound_state_1d(const std::string& what, int32_t node, bool kept) {
  std::string message = "ERROR in the 1D network: " + what;
  if (node >= 1 && node <= node_count && nodes(node)) {
    const NODE_1D_FV& n = *nodes(node);
    const double depth = n.section_values.size() >= 2 && n.section_values(2) != nullptr ? *n.section_values(2) : 0.0;
    message += " at node " + std::to_string(node) + " (zone " + std::to_string(n.skeleton_zone) + ", vector " +
               std::to_string(n.skeleton_vector) + ", segment " + std::to_string(n.skeleton_position) + ", x " +
               format_shortest(n.x) + ", y " + format_shortest(n.y) + "): wetted area " +
               format_shortest(n.unknowns(2).start_value) + ", depth " + format_shortest(depth) + ", discharge " +
               format_shortest(n.unknowns(3).start_value) + ";";
  }
  message += " time " + format_shortest(current_time) + " s, iteration " + std::to_string(iteration);
  if (kept) {
    for (int32_t i = 1; i <= node_count && static_cast<size_t>(i) <= sound_area.size(); ++i) {
      if (!nodes(i) || nodes(i)->unknowns.size() < 3) continue;
      NODE_1D_FV& n = *nodes(i);
      n.unknowns(2).start_value = n.unknowns(2).current_value = sound_area[static_cast<size_t>(i - 1)];
      n.unknowns(3).start_value = n.unknowns(3).current_value = sound_discharge[static_cast<size_t>(i - 1)];
      n.update_section_geometry_1d(2);
    }
    current_time = sound_time;
    iteration = sound_iteration;
    if (results_enabled && last_stored_iteration != iteration) {
      write_step_results_1d_fv();
      last_stored_iteration = iteration;
    }
    message += "; the last sound state (time " + format_shortest(current_time) + " s, iteration " +
               std::to_string(iteration) + ") is the last stored step";
  }
  stop(message, &log);
}

// ---------------------------------------------------------------------------------------------
// Counts and reach ends

int32_t MESH_1D_FV::count_inner_borders_1d_fv() {
  const int32_t r = static_cast<int32_t>(reaches.size());
  nb_inner_borders = nb_borders - 2 * r;
  nb_end_borders = 2 * r;
  return nb_inner_borders;
}

NODE_1D_FV& MESH_1D_FV::node_of_branch_end(int32_t k) {
  const SEGMENT_PTR* segment = skeleton.get_branch_of_node(k);
  const int32_t n = segment != nullptr ? segment->position : 0;
  if (n < 1 || n > nodes.size() || !nodes(n))
    stop("ERROR in the network: the branch end " + std::to_string(k) + " carries no node");
  return *nodes(n);
}

void MESH_1D_FV::select_reach_end_border_1d(std::optional<int32_t> b) {
  const int32_t t = b.value_or(1);
  if (t < 1 || t > skeleton.nb_trees)
    stop("ERROR in the network: no tree " + std::to_string(t) + " in the skeleton");
  const int32_t k = skeleton.trees(t).outlet;
  NODE_1D_FV& node = node_of_branch_end(k);
  reach_end_border = k < 0 ? node.second_border : node.first_border;
}

void MESH_1D_FV::collect_reach_borders_1d(std::optional<int32_t> b) {
  const int32_t t = b.value_or(1);
  if (t < 1 || t > skeleton.nb_trees)
    stop("ERROR in the network: no tree " + std::to_string(t) + " in the skeleton");
  const DYNAMIC_LIST_OF_INTEGER& ends = skeleton.trees(t).sources;
  for (int32_t i = 1; i <= ends.count; ++i) {
    const int32_t k = ends.values(i);
    NODE_1D_FV& node = node_of_branch_end(k);
    border_list_1.append_border_1d_fv(k < 0 ? node.second_border : node.first_border);
  }
}

BORDER_FV_1D* MESH_1D_FV::find_border_on_segment_1d(const VERTEX&, const VERTEX&) {
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Operations of the network's other parts

void MESH_1D_FV::list_parameters(Array1<int32_t>& identifiers, int32_t& set_count,
                                 int32_t& parameter_count) {
  if (identifiers.is_allocated()) identifiers.deallocate();
  set_count = 0;
  parameter_count = 0;
}

void MESH_1D_FV::skip_zones_of_influence_update_1d() {}

}  // namespace nolt
