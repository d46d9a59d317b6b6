#include "fv2d/block/mesh_2d_fv.hpp"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/containers/zeroed_buffer.hpp"
#include "core/text/text.hpp"
#include "fv2d/block/continuity_scale.hpp"
#include "fv2d/block/flow_neighbours.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/exchange/block_exchange.hpp"
#include "fv2d/domain/inner_boundaries.hpp"
#include "fv2d/cells/cell_arithmetic.hpp"
#include "fv2d/kernels/step_dispatch.hpp"
#include "fv2d/kernels/step_kernels.hpp"
#include "fv2d/kernels/step_plan.hpp"
#include "fv2d/cells/cell_numbers.hpp"
#include "mesh/root/exchange_lists.hpp"

namespace nolt {

MESH_2D_FV::MESH_2D_FV() = default;
MESH_2D_FV::~MESH_2D_FV() = default;

// ---- model operations ------------------------------------------------------------------------

void MESH_2D_FV::compute_model() {
  prepare_time_loop();
  run_time_loop();
  report_repeated_turbulence_messages(*this);
  write_history_files();
}

void MESH_2D_FV::prepare_time_loop() {
  // A block that watches convergence sets records them after each step in place of the mean
  // change: stop test 1 would compare its tolerance with the -1 the sets leave there, and end
  // the loop before any step or never.
  if (stop_test == 1 && (local_convergence_nodes || global_convergence_nodes)) {
    stop("The 2D block's stop_test is 1 (mean change of tested_unknown below change_tolerance), "
         "but the block watches convergence sets, whose recording after each step replaces that "
         "mean change: stop_test 2 or 3 tests the sets",
         &log);
  }
  time_loop_prepared = true;
  // The run reads the plain borders' values only through the step's own readers (averaged
  // borders, sections, structures), which the step checks at each stage.
  storage.set_keeps_border_values(false);
  if (use_time_counter) {
    // Both counters report on one ".count" file: the run counter writes it, the result
    // counter only measures the intervals between result writings.
    run_timer.open_counter_file(output_path);
    result_timer.start_counter();
  }
  // No change is measured before the first step: a start value that no threshold of stop
  // test 1 passes keeps that test from ending the loop before any step. The convergence sets
  // keep their own mark and replace the mean change.
  if ((current_time == 0.0 || start_pending) && !local_convergence_nodes &&
      !global_convergence_nodes) {
    measured_change = HUGE_VAL;
  }
  if (current_time != 0.0 && start_pending) {
    // A simulation at its start holds the state at its "Start Time": it begins there as a run
    // from 0 begins at 0, its steps counted from 0 and its result set begun at the start
    // time, then goes on as a loop from the current time.
    iteration = 0;
    next_write_time = current_time;
    if (!first_step_ready) initialise_firststep();
    init_result_files_2d_fv();
  }
  start_pending = false;
  if (current_time != 0.0) {
    build_block_lists();
    // The first step is skipped: what it gives the cells that the later steps read comes here.
    if (simulation_type == 7) set_plain_continuity_scale(*this);
  } else {
    iteration = 0;
    next_write_time = 0.0;
    if (!first_step_ready) initialise_firststep();
    init_result_files_2d_fv();
  }
  results_written = false;
  // The set-up's moments (its lists grown one step at a time, the files read) leave free pages
  // in the allocator's heaps that no array of the run takes.
  release_free_heap_pages();
}

void MESH_2D_FV::advance_one_pass(bool rebuild_every_step) {
  write_time_step_results();
  if (variable_time_step) {
    evaluate_time_step();
    if (time_step_floor.below(courant_time_step))
      stop_on_unsound_state_2d(time_step_floor_text(courant_time_step, time_step_floor), 0);
  }
  if (!std::isfinite(time_step)) stop_on_unsound_state_2d("the time step is " + format_shortest(time_step), 0);
  // A step of no length repeats the same time until the last iteration: a fixed step that no
  // key gave, or a step shorter than "Round Time" truncated to a multiple of it.
  if (!(time_step > 0.0)) {
    if (!variable_time_step) {
      stop_on_unsound_state_2d("the fixed time step (\"Variable time step\" 0) is " +
                                   format_shortest(time_step) + " s",
                               0);
    }
    // At the end time the clip leaves no step: an outside driver asked for one more step than
    // the run holds, whatever "Round Time" says.
    if (current_time >= end_time) {
      stop("The 2D block " + std::string(trim_trailing_blanks(simulation_path)) +
               " stands at its end time " + format_shortest(end_time) +
               " s (the key \"Maximum time\" of the group \"Time\"), time " +
               format_shortest(current_time) + " s, iteration " + std::to_string(iteration) +
               ": no step is left to compute",
           &log);
    }
    stop_on_unsound_state_2d("the time step " + format_shortest(courant_time_step) +
                                 " s truncated to a multiple of \"Round Time\" " +
                                 format_shortest(round_time) + " s is " +
                                 format_shortest(time_step) + " s",
                             0);
  }
  iterate_onlyone_step_2d_fv();
  if (compute_maxima != 0) update_node_maxima_2d_fv();
  current_time += time_step;
  iteration += 1;
  if (update_mesh == 1 &&
      (rebuild_every_step || (update_every > 0 && iteration % update_every == 0))) {
    build_block_lists();
  }
  if (use_time_counter) {
    const int64_t work = static_cast<int64_t>(nb_computed_nodes) * rk_stage_count;
    node_evaluations += work;
    // The interval's count is 32 bits: a long interval of a large block stays at its largest
    // value instead of running over.
    result_timer.work_count = static_cast<int32_t>(std::min<int64_t>(
        int64_t{result_timer.work_count} + work, std::numeric_limits<int32_t>::max()));
  }
}

void MESH_2D_FV::run_time_loop() {
  time_step_floor.first_step = 0.0;
  if (const int32_t bad = first_unsound_cell_2d(); bad > 0)
    stop_on_unsound_state_2d("the start state is no finite number", bad);
  start_volume_balance_2d();
  while (std::fabs(current_time - end_time) > 1e-12 && iteration < max_iteration) {
    if (stop_test == 2 || stop_test == 3) {
      if (check_steady_state_2d(stop_test)) break;
    } else if (stop_test == 1) {
      if (change_tolerance > measured_change) break;
    }
    // A fixed step that does not divide the run, or whose sum drifts from the end by its
    // rounding over many steps, would step past "Maximum time" and on to the iteration limit:
    // its last step is the rest of the run, as a variable step's is, and the step is kept.
    const double fixed_step = time_step;
    const bool last_fixed_step =
        !variable_time_step && current_time < end_time && current_time + time_step > end_time;
    if (last_fixed_step) time_step = end_time - current_time;
    advance_one_pass(false);
    if (last_fixed_step) time_step = fixed_step;
    // Key X ends the loop; the menu gets every other code, 0 (no key) included.
    const int32_t command = poll_console_command();
    if (command == 1) break;
    interactive_menu(command);
  }
  // The loop is over: the step's tables of its stages, and the pages they held, go back before
  // the last results are written.
  if (step_plan) step_plan->release_stage_tables();
  release_free_heap_pages();
  if (write_last_result) {
    if (const int32_t bad = first_unsound_cell_2d(); bad > 0)
      stop_on_unsound_state_2d("the state is no finite number", bad);
    check_volume_balance_2d();
    write_results_2d_fv();
    last_stored_iteration = iteration;
    last_stored_time = current_time;
    results_written = true;
    if (compute_maxima != 0) write_risk_map();
  }
  if (use_time_counter) {
    run_timer.write_counter_line(true, std::nullopt, verbose);
    run_timer.close_counter_file();
    result_timer.close_counter_file();
  }
}

void MESH_2D_FV::compute_one_time_step() { advance_one_pass(true); }

void MESH_2D_FV::prepare_simulation_start() {
  if (start_state.state) {
    restore_start_state_2d_fv();
  } else {
    // The start is kept before the first run, never taken from the end of one.
    if (time_loop_prepared) {
      stop("The 2D block has computed before its start was kept: prepare_simulation_start "
           "cannot put it back at the start of its simulation");
    }
    keep_start_state_2d_fv();
  }
  start_pending = true;
}
void MESH_2D_FV::start_computation() {}

std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> MESH_2D_FV::get_exchange_coordinates(
    int32_t location_code, EXCHANGE_FILTER_COORDINATES* filter) {
  return build_exchange_list_from_geometry_2d_fv(*this, location_code, filter);
}

void MESH_2D_FV::make_exchange_lists(int32_t exchange_type, int32_t location_code,
                                     EXCHANGE_LIST_OF_VERTEX& points,
                                     std::array<int32_t, 2>& result) {
  make_exchange_list_2d_fv(*this, exchange_type, location_code, points, result);
  warn_exchange_points_without_target(exchange_lists->list(result[0]),
                                      [](int32_t target) { return target <= 0; });
}

void MESH_2D_FV::get_values_for_exchange(double* values, int32_t& n, int32_t& m, int32_t position) {
  get_exchange_values_2d_fv(*this, values, n, m, position);
}

void MESH_2D_FV::put_values_from_exchange(const double* values, int32_t& n, int32_t& m,
                                          int32_t position) {
  put_exchange_values_2d_fv(*this, values, n, m, position);
}

void MESH_2D_FV::list_parameters(Array1<int32_t>& identifiers, int32_t& set_count,
                                 int32_t& parameter_count) {
  if (identifiers.is_allocated()) identifiers.deallocate();
  set_count = 0;
  parameter_count = 0;
}


void MESH_2D_FV::write_time_step_results() {
  if (write_type == 1) {
    // A frequency whose integer part is below 1 writes every iteration. The remainder is
    // taken in double precision (exact for an iteration count), so that a frequency beyond
    // every integer type still writes at iteration 0 only.
    const double every = std::trunc(write_frequency);
    if (every >= 1.0 && std::fmod(static_cast<double>(iteration), every) != 0.0) return;
    log.write_to_file("Write results", iteration, std::nullopt, true, false);
    log.write_to_file("Current Timestep ", std::nullopt, time_step, true, false);
  } else {
    if (!(current_time >= next_write_time)) return;  // a time that is no number is never due
    next_write_time += write_frequency;
    log.write_to_file("Write results", std::nullopt, current_time, true, false);
  }
  if (use_time_counter) {
    result_timer.print_counter_report(iteration, nb_computed_nodes, current_time, true, verbose);
  }
  // A stored step is whole and finite: a state gone wrong since the last one stops the run.
  if (const int32_t bad = first_unsound_cell_2d(); bad > 0)
    stop_on_unsound_state_2d("the state is no finite number", bad);
  check_volume_balance_2d();
  write_results_2d_fv();
  last_stored_iteration = iteration;
  last_stored_time = current_time;
  results_written = true;
  log.write_to_file("Current Timestep ", std::nullopt, time_step, true, false);
  if (use_time_counter) result_timer.start_counter();
  if (verbose) write_list() << "Time step : " << time_step;
}

void MESH_2D_FV::close_results() {
  // A state the time loop has just stored ("Write last result") is not stored a second time:
  // a reader would take the copy for one more step.
  const NOLT_ONE_RESULT& last = result_set.current;
  if (last.header != nullptr && last.steps_written > 0 && last.step_number == iteration &&
      last.time == current_time) {
    return;
  }
  write_results_2d_fv();
}

int32_t MESH_2D_FV::first_unsound_cell_2d() const {
  const int32_t n = static_cast<int32_t>(std::min<int64_t>(node_count, block_nodes.size()));
  int32_t bad = 0;
  const auto& cells = block_nodes;
  // The first cell that is wrong, found in parallel as the largest of n + 1 - its number.
#pragma omp parallel for default(none) shared(cells, n) reduction(max : bad) schedule(static)
  for (int32_t e = 1; e <= n; ++e) {
    const NODE_2D_PURE_WATER* c = cells(e);
    if (c == nullptr || c->values().count() < 4) continue;
    const UNKNOWN_TRIPLES& u = c->values();
    if (!std::isfinite(u.previous(2)) || !std::isfinite(u.previous(3)) || !std::isfinite(u.previous(4)))
      bad = std::max(bad, n + 1 - e);
  }
  return bad > 0 ? n + 1 - bad : 0;
}

void MESH_2D_FV::stop_on_unsound_state_2d(const std::string& what, int32_t cell) {
  std::string message = "ERROR in the 2D block: " + what;
  if (cell >= 1 && cell <= node_count && block_nodes(cell) != nullptr) {
    const NODE_2D_PURE_WATER& c = *block_nodes(cell);
    const CELL_CENTRE at = c.centre();
    message += " at cell " + std::to_string(cell) + " (" + std::to_string(c.i) + ", " + std::to_string(c.j) +
               ") at x " + format_shortest(at.x) + ", y " + format_shortest(at.y) + ": depth " +
               format_shortest(c.values().previous(2)) + ", unit discharges " +
               format_shortest(c.values().previous(3)) + " and " + format_shortest(c.values().previous(4)) + ";";
  }
  message += " time " + format_shortest(current_time) + " s, iteration " + std::to_string(iteration);
  if (last_stored_iteration >= 0)
    message += "; the last stored step (time " + format_shortest(last_stored_time) + " s, iteration " +
               std::to_string(last_stored_iteration) + ") is the last sound one";
  stop(message, &log);
}

void MESH_2D_FV::start_volume_balance_2d() {
  VOLUME_FLOWS& flows = volume_flows;
  flows = VOLUME_FLOWS{};
  const bool plain_cells = node_model == 21 || node_model == 25;
  flows.counted = plain_cells && simulation_type != 4 && simulation_type != 5 && nb_cut_cells == 0 &&
                  multiple_borders.count == 0 && strong_bc_nodes.count == 0 && !structures &&
                  roof_rain == 0;
  flows.with_sources =
      infiltration_zones.nb_zones > 0 || exfiltration_zones.nb_zones > 0 || sources_referenced;
  balance_start_volume = flows.counted ? compute_block_water_volume() : 0.0;
}

void MESH_2D_FV::check_volume_balance_2d() {
  const VOLUME_FLOWS& f = volume_flows;
  if (!f.counted) return;
  const double now = compute_block_water_volume();
  const double given = balance_start_volume + f.boundary_in + f.source_in;
  const double expected = given - f.boundary_out - f.source_out;
  const double relative = given > 0.0 ? (now - expected) / given : 0.0;
  const int32_t step = result_set.current.steps_written + 1;
  log.write_to_file("Volume balance (m3) : start " + format_shortest(balance_start_volume) + ", boundaries in " +
                        format_shortest(f.boundary_in) + " out " + format_shortest(f.boundary_out) +
                        ", sources in " + format_shortest(f.source_in) + " out " +
                        format_shortest(f.source_out) + ", now " + format_shortest(now) +
                        ", relative imbalance " + format_shortest(relative),
                    std::nullopt, std::nullopt, true, false);
  if (!(std::fabs(relative) > volume_balance_tolerance)) return;
  const std::string where = "at stored step " + std::to_string(step) + " (time " + format_shortest(current_time) +
                            " s, iteration " + std::to_string(iteration) + ")";
  if (simulation_type == 6) {
    // The scaled continuity of model 6 stays bounded only while coefficient 2 exceeds the
    // square of the flow speed; past it the depths and discharges grow from step to step.
    double speed = 0.0, coefficient = 0.0;
    const int64_t n = std::min<int64_t>(node_count, block_nodes.size());
    for (int64_t e = 1; e <= n; ++e) {
      const NODE_2D_PURE_WATER* c = block_nodes(e);
      if (c == nullptr || !(c->values().previous(2) > 0.0)) continue;
      const double v = std::hypot(c->values().previous(3), c->values().previous(4)) / c->values().previous(2);
      if (v > speed) {
        speed = v;
        coefficient = c->coefficients().size() >= 2 ? c->coefficients()(2) : 0.0;
      }
    }
    stop_on_unsound_state_2d("the volume changed by " + format_shortest(relative) + " of the water at stored step " +
                                 std::to_string(step) +
                                 ": model 6 grows; coefficient 2 must exceed the square of the fastest flow (" +
                                 format_shortest(speed) + " m/s, square " + format_shortest(speed * speed) +
                                 ", coefficient 2 " + format_shortest(coefficient) + ")",
                             0);
  }
  write_list() << "WARNING : the volume of the 2D block changed by " + format_shortest(relative) +
                      " of the water beyond its boundaries and sources " + where + ": start " +
                      format_shortest(balance_start_volume) + " m3, boundaries in " + format_shortest(f.boundary_in) +
                      " out " + format_shortest(f.boundary_out) + ", sources in " + format_shortest(f.source_in) +
                      " out " + format_shortest(f.source_out) + ", now " + format_shortest(now) + " m3";
}

void MESH_2D_FV::evaluate_time_step() {
  previous_time_step = time_step;
  const double v = compute_maximum_dt_2d_fv();
  // All speeds 0 give an unbounded step, which the end-time clip bounds.
  time_step = nb_wet_nodes > 0 ? std::min(dx, dy) * courant_number / v : 1.0;
  double m = 0.0;
  if (nb_cutcell_nodes > 0) {
    const int32_t n = std::min(nb_cutcell_nodes, cutcell_nodes.count);
    for (int32_t p = 1; p <= n; ++p) {
      const NODE_2D_FV& c = cutcell_nodes.at(p);
      m = std::max(m, c.wave_speed() * c.arrays().cutcell_length / c.open_area());
    }
    if (m != 0.0) time_step = std::min(time_step, courant_number / m);
  }
  courant_time_step = time_step;
  if (round_time > 0.0) {
    time_step = std::min(time_step, std::trunc(time_step / round_time) * round_time);
  }
  if (current_time + time_step > end_time) time_step = end_time - current_time;
  max_speed = nb_cutcell_nodes > 0 ? m : v;
}

int32_t MESH_2D_FV::get_count_by_code(int32_t code) { return code == 1 ? nb_computed_nodes : 0; }

// initialise_firststep (30) and prepare_step_lists_2d_fv (68): src/fv2d/kernels/first_step.cpp.

// ---- block operations ------------------------------------------------------------------------

void MESH_2D_FV::update_node_maxima_2d_fv() {
  const int32_t n = std::min(nb_computed_nodes, computed_nodes.count);
  for (int32_t p = 1; p <= n; ++p) {
    auto& c = static_cast<NODE_2D_PURE_WATER&>(computed_nodes.at(p));
    c.risk_values()(1) = std::max(c.risk_values()(1), c.values().previous(2));
  }
}

void MESH_2D_FV::accumulate_node_time_integral_2d_fv() {
  const double dt = time_step;
  const double t = current_time;
  const int32_t n = std::min(nb_computed_nodes, computed_nodes.count);
  for (int32_t p = 1; p <= n; ++p) {
    auto& c = static_cast<NODE_2D_PURE_WATER&>(computed_nodes.at(p));
    // A level without water holds no concentration: such a cell adds nothing.
    if (c.values().next(2) == 0.0 || c.values().previous(2) == 0.0 || dt == 0.0) continue;
    const double c1 = c.values().next(5) / c.values().next(2);
    const double c2 = c.values().previous(5) / c.values().previous(2);
    c.coefficients()(5) += (t + 0.5 * dt) * dt * ((c1 - c2) / dt);
  }
}

namespace {

// The speed of one cell by the simulation type's operation, which also stores it in the cell:
// a qualified call of class Cell's own operation when Direct, a table call otherwise.
template <class Cell, bool Direct>
double update_cell_speed(Cell& c, int32_t type) {
  if (type == 4 || type == 5) {
    if constexpr (Direct)
      c.Cell::compute_node_diffusive_speed();
    else
      c.compute_node_diffusive_speed();
    return c.diffusion_speed();
  }
  if (type == 6) {
    if constexpr (Direct)
      c.Cell::compute_node_speed_scheme_6();
    else
      c.compute_node_speed_scheme_6();
    return c.wave_speed();
  }
  if constexpr (Direct)
    c.Cell::compute_node_wave_speed();
  else
    c.compute_node_wave_speed();
  return c.wave_speed();
}

// The cells lie far apart in memory (one object of several cache lines each, its unknowns in
// the block storage at its slot), so the loop waits on memory rather than on arithmetic: it
// asks for the object lines a cell's operation reads and writes `cell_lead` cells ahead, and
// for the estimation unknowns half as far ahead, once the object holding their slot has arrived.
constexpr int32_t cell_lead = 16;

template <class Cell>
void prefetch_cell_object(const Cell& c) {
  __builtin_prefetch(&c);  // the table pointer
  if constexpr (std::is_base_of_v<NODE_2D_PURE_WATER, Cell>) {
    __builtin_prefetch(&c.storage_slot);
    if (c.wave_speed_in_storage()) __builtin_prefetch(c.block->storage.cell_wave_speed(c.storage_slot), 1);
  }
}

template <class Cell>
void prefetch_cell_unknowns(const Cell& c) {
  if constexpr (std::is_base_of_v<NODE_2D_PURE_WATER, Cell>) {
    const UNKNOWN_TRIPLES u = c.values();
    if (!u.is_allocated() || u.count() < unknown_qy) return;
    // The estimations of depth and discharges, side by side in the estimations' array.
    __builtin_prefetch(&u.estimation(unknown_depth));
    __builtin_prefetch(&u.estimation(unknown_qy));
  }
}

template <class Cell, bool Direct>
double largest_cell_speed(const DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& cells, int32_t n,
                          int32_t type, int32_t threads) {
  double result = 0.0;
  // Each cell writes only its own speed; the maximum is a reduction.
#pragma omp parallel for default(none) shared(cells, n, type) reduction(max                        \
                                                                        : result) schedule(static) \
    num_threads(threads)
  for (int32_t p = 1; p <= n; ++p) {
    if (p + cell_lead <= n) prefetch_cell_object(*static_cast<Cell*>(cells.items(p + cell_lead)));
    if (p + cell_lead / 2 <= n)
      prefetch_cell_unknowns(*static_cast<Cell*>(cells.items(p + cell_lead / 2)));
    Cell& c = static_cast<Cell&>(cells.at(p));
    result = std::max(result, update_cell_speed<Cell, Direct>(c, type));
  }
  return result;
}

// The celerity of a cell that the plan does not hold at its position, read and stored through
// its object; out of line, so that the loop over the planned cells stays short.
[[gnu::noinline]] double plain_cell_speed_of_object(NODE_2D_FV& node) {
  auto& c = static_cast<NODE_2D_PURE_WATER&>(node);
  const double* const e = &c.values().estimation(unknown_depth);
  const double speed = plain_cell_celerity(plain_cell_speed(e[0], e[1], e[2]), e[0]);
  c.set_wave_speed(speed);
  return speed;
}

// The largest celerity of the planned cells 1..count of the plain cells' rule below (count at
// most that of the cells the plan still holds at their positions), each stored at its slot.
// InOrder: the plan's slots follow its positions from planned.first_slot, so that a cell's
// values are reached from its position and no load waits on the slot column; otherwise the
// slots are read from that column. A cell whose unknowns lie at no slot goes through its
// object.
template <bool InOrder>
double largest_planned_cell_speed(const DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& cells, int32_t count,
                                  const PLANNED_CELL_SLOTS& planned, const double* depths,
                                  int64_t width, double* speeds, int32_t threads) {
  const int32_t* const slots = planned.slots;
  // The values and speed of the cell at slot 1, or in order those of the first planned cell.
  const int32_t first = InOrder ? planned.first_slot : 1;
  const double* const first_row = depths + int64_t{first - 1} * width;
  double* const first_speed = speeds + (first - 1);
  double result = 0.0;
  if constexpr (InOrder) {
    // Each thread over its own part of the positions, two cells at a time; the speeds and the
    // maximum of the set are those of the loop below.
#pragma omp parallel default(none) shared(count, first_row, width, first_speed) \
    reduction(max : result) num_threads(threads)
    {
      const int32_t team = omp_get_num_threads();
      const int32_t me = omp_get_thread_num();
      const int32_t begin = static_cast<int32_t>(int64_t{count} * me / team);
      const int32_t end = static_cast<int32_t>(int64_t{count} * (me + 1) / team);
      result = std::max(result, largest_plain_celerity_of_rows(first_row, width, first_speed,
                                                                begin, end));
    }
    return result;
  }
  // Each cell writes only its own speed; the maximum is a reduction.
#pragma omp parallel for default(none)                                                            \
    shared(cells, count, slots, first_row, width, first_speed) reduction(max       \
                                                                                        : result) \
        schedule(static) num_threads(threads)
  for (int32_t p = 0; p < count; ++p) {
    // The place of the cell from the first one's.
    const int32_t at = slots[p] - 1;
    double speed;
    if (at >= 0) [[likely]] {
      // The depth and discharges lie side by side in the estimations' array.
      const double* const e = first_row + int64_t{at} * width;
      speed = plain_cell_celerity(plain_cell_speed(e[0], e[1], e[2]), e[0]);
      first_speed[at] = speed;
    } else {
      speed = plain_cell_speed_of_object(cells.at(p + 1));
    }
    result = std::max(result, speed);
  }
  return result;
}

// The cells whose celerity is that of the plain cell (node models 21 and 25, whose classes
// keep the plain compute_node_wave_speed and get_node_velocity_and_depth), computed here on
// the cell's estimation of depth and discharges by the same arithmetic, without the call
// through the table that the operation makes for its depth and velocity. The estimations are
// read where the step passes read them, at each cell's slot in the block storage, and its
// speed is stored at that slot too: the loop touches no cell object. It reads the step plan's
// column of slots, taken into a local before the loop (the call of hypot would otherwise
// reload it from the plan for every cell). The cells from the first position the cell list
// wrote after the last step on, and every cell past the plan's, are read and stored through
// their objects.
double largest_plain_cell_speed(MESH_2D_FV& block,
                                const DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& cells, int32_t n,
                                int32_t threads) {
  const STEP_PLAN* const plan = flat_step_kernels() ? block.step_plan.get() : nullptr;
  // A plan made for another storage or setting holds no cell of this one.
  const PLANNED_CELL_SLOTS planned =
      plan != nullptr ? plan->planned_cell_slots(block) : PLANNED_CELL_SLOTS{};
  // The estimation of depth of the cell at slot 1; its discharges follow it.
  const double* const depths =
      planned.count > 0 ? plan->unknown(1, slot_estimation, unknown_depth) : nullptr;
  const int64_t width = planned.count > 0 ? plan->unknown_count : 0;
  double* const speeds = planned.count > 0 ? plan->cell_wave_speeds : nullptr;
  const int32_t planned_count = std::min(planned.count, n);
  double result = planned.first_slot != 0
                      ? largest_planned_cell_speed<true>(cells, planned_count, planned, depths,
                                                         width, speeds, threads)
                      : largest_planned_cell_speed<false>(cells, planned_count, planned, depths,
                                                          width, speeds, threads);
  // The cells past the plan's (all of them without a plan), through their objects.
#pragma omp parallel for default(none) shared(cells, n, planned_count) reduction(max       \
                                                                                 : result) \
    schedule(static) num_threads(threads)
  for (int32_t p = planned_count + 1; p <= n; ++p)
    result = std::max(result, plain_cell_speed_of_object(cells.at(p)));
  return result;
}

}  // namespace

double MESH_2D_FV::compute_maximum_dt_2d_fv() {
  const int32_t type = simulation_type;
  // The rule runs on the threads of the block's step; a maximum is the same on any count.
  const int32_t threads = std::max(1, block_step_threads(*this));
  const int32_t n = std::min(nb_wet_nodes, computed_nodes.count);
  const DYNAMIC_LIST_OF_NODES_2D_FV_WITH_COUNT& cells = computed_nodes;
  // The diffusion speeds' column of the block storage is made at its first request: made here,
  // on the calling thread, so that the cells of the parallel loop below only write into it.
  if ((type == 4 || type == 5) && storage.node_capacity() > 0) storage.cell_diffusion_speed(1);
  // Every cell of a block is of the class of its node model: that class's operation is
  // called directly; a model without a class of its own goes through the table.
  if (node_model_has_class(node_model)) {
    switch (node_model) {
      case 21:
        if (type != 4 && type != 5 && type != 6)
          return largest_plain_cell_speed(*this, cells, n, threads);
        return largest_cell_speed<NODE_2D_PURE_WATER, true>(cells, n, type, threads);
      case 22:
        return largest_cell_speed<NODE_2D_FV_MACRO, true>(cells, n, type, threads);
      case 23:
        return largest_cell_speed<NODE_2D_CONVECTION, true>(cells, n, type, threads);
      case 24:
        return largest_cell_speed<NODE_2D_DIFFUSIVE_WAVE, true>(cells, n, type, threads);
      case 25:
        if (type != 4 && type != 5 && type != 6)
          return largest_plain_cell_speed(*this, cells, n, threads);
        return largest_cell_speed<NODE_2D_VERTICAL, true>(cells, n, type, threads);
      default:
        break;
    }
  }
  return largest_cell_speed<NODE_2D_FV, false>(cells, n, type, threads);
}

double MESH_2D_FV::compute_block_water_volume() {
  const int64_t n = std::min<int64_t>(node_count, block_nodes.size());
  if (cutcell_mode) {
    // A cut cell holds water over its own open area only (with the shares of the small cells
    // merged into it), and a merged small cell holds none of its own: whole cells would count
    // water that is not there.
    double volume = 0.0;
    for (int64_t e = 1; e <= n; ++e) {
      const NODE_2D_PURE_WATER* c = block_nodes(e);
      if (c && c->used) volume += c->area() * c->values().previous(2);
    }
    return volume;
  }
  double depth = 0.0;
  for (int64_t e = 1; e <= n; ++e) {
    if (block_nodes(e)) depth += block_nodes(e)->values().previous(2);
  }
  return cell_measure * depth;
}

std::array<double, 2> MESH_2D_FV::compute_block_unknown_range(int32_t mode, double threshold) {
  std::array<double, 2> range{99999.0, -99999.0};
  if (mode != 2 && mode != -1) return range;
  const int64_t n = std::min<int64_t>(node_count, block_nodes.size());
  for (int64_t e = 1; e <= n; ++e) {
    const NODE_2D_PURE_WATER* c = block_nodes(e);
    if (!c || !(c->values().previous(2) > threshold)) continue;
    const double h = c->values().previous(2);
    const double v = mode == 2 ? h : h + c->values().previous(1);
    range[0] = std::min(range[0], v);
    range[1] = std::max(range[1], v);
  }
  return range;
}

void MESH_2D_FV::deallocate_mesh_2d_fv() {
  // The holders only refer to the objects: the storage destroys them with their values.
  replacement_borders.reset();
  block_nodes.deallocate();
  block_borders.deallocate();
  storage.release();
  deallocate_mesh_2d();
}

void MESH_2D_FV::dump_mesh_2d_fv(DYNAMIC_LIST_OF_GROUP& set, int32_t i, int32_t j,
                                 std::optional<bool> numbered) {
  set.add_group("mesh");
  set.add_double_parameter(time_step, "timestep");
  set.add_integer_parameter(iteration, "iterate");
  set.add_double_parameter(current_time, "current time");
  if (i < 1 || j < 1 || i > nbx || j > nby) return;
  const int32_t number = CELL_NUMBERS(node_numbers, *this).get(i, j);
  if (number < 1 || number > block_nodes.size() || !block_nodes(number)) return;
  block_nodes(number)->dump_node_with_borders(set, numbered);
}

CELL_VALUE_SIZES MESH_2D_FV::cell_value_sizes() const {
  CELL_VALUE_SIZES s;
  s.unknown_count = state_count;
  s.coefficient_count = aux_count;
  s.rhs_count = residual_count;
  s.source_count = node_work_count;
  s.slope_count = state_count + extra_slope_count;
  s.maxima_count = maxima_count;
  s.border_coefficient_count = border_value_count;
  s.flux_count = flux_count;
  return s;
}

void MESH_2D_FV::reserve_block_storage(int32_t nodes, int32_t borders) {
  replacement_borders.reset();
  block_nodes.deallocate();
  block_borders.deallocate();
  storage.reserve(cell_value_sizes(), nodes, borders);
  if (nodes > 0) block_nodes.allocate(nodes);
  if (borders > 0) block_borders.allocate(borders);
  nb_borders = std::max(borders, 0);
}

STEP_INPUTS_2D block_step_inputs(MESH_2D_FV& block) {
  return {block.drying_marks, block.watched_borders,
          [&block](int8_t which, bool update, bool withdraw) {
            block.distribute_zone_inputs_2d_fv(which, update, withdraw);
          }};
}

}  // namespace nolt
