#pragma once
// The computation of a pressurised network: the compute operation that picks it by model code,
// the static start from frozen controls, the Newton time loop with its adaptive step and its
// clamped reservoir unknowns, the explicit head-driven steps, the numbering of the unknowns
// before a run; the step bookkeeping these rely on (start time, unknown capacity, clamp list,
// restore of a failed attempt, level-difference bounds, storage of an accepted step, removal
// of a turbine branch); and the total-volume report with its level-volume table.
//
// The network's fields stand for the run settings: step_count is the number of evaluation
// periods ("Type of time network evaluation"), used_step_count the length of the per-period
// series, current_step_index the current period, maximum_time_step the largest step the
// doubling may reach, iteration_limit the iteration allowance of one attempt, start_time the
// time at which the loop starts, use_sparse_solver / use_direct_sparse_solver the form of the
// Newton system. The reservoirs are the plain chambers, the additional reservoirs the closed
// ones; the junctions come last.

#include <cstdint>
#include <optional>

#include "network/model/network.hpp"

namespace nolt {

// Installs the row operations and the network's compute, start preparation, start and the
// closing of its results.
void install_network_run_operations();

// ---- Runs ----
// The form of the Newton system, before the unknowns are numbered: a network that does not ask
// for the sparse system takes it from `sparse_from_unknowns` unknowns on (count_network_unknowns;
// 0 or less: never) unless it holds weirs, river links, regulated valves or regulated pumps,
// which only the dense system has rows for. Below that size the dense LU is the faster
// (bench_network_steady, dense_to_sparse).
void choose_newton_system_form(NETWORK_BERNOULLI& network);

// The period settings of a Newton run, which must compute every period it keeps: as many
// evaluated periods ("Type of time network evaluation") as kept ones ("Number of time used
// steps"), and an end time ("Maximum time") within the last of them; a run that keeps one
// period may go on past it, every step computed into it. Stops naming the network parameter
// file, the settings and their values otherwise. A run of one period that saves its
// configurations ("Saved time steps" 1) fills its kept positions as its time passes them.
void check_period_settings(const NETWORK_BERNOULLI& network);
// Model code 401: explicit steps (an end time before the start time stops); 402: the period
// settings checked, the supply areas, then the Newton loop on the network, or on each
// sub-network in turn (the whole network numbered before each); any other: nothing.
void run_network_simulation(NETWORK_BERNOULLI& network);
// One static computation with the pipes' and valves' inertia off and the reservoirs held,
// time step 1 s from the start time (its "Start Time", read first) up to 2 s past it; then
// the frozen values, the time settings and the start time are put back, and every free
// tank's volume, height, level and head: the start leaves the tanks where they are.
void start_network_computation(NETWORK_BERNOULLI& network);
// The Newton time loop from start_time while the end time is not passed: a run of several
// periods ends once its last period is whole, a run of one period with the step that reaches
// its end time.
void iterate_network_time_steps(NETWORK_BERNOULLI& network);
// Explicit steps (model code 401): links take the discharge of their end heads, chambers
// integrate their net inflow, rk_stage_count passes a step.
void run_explicit_time_steps(NETWORK_BERNOULLI& network);
// The discharge that the end heads drive through a link over dt by its head-loss law, for
// pass `pass` of `pass_count` of an explicit step at the link's series position `period`.
void initialise_link_discharge_from_heads(PIPE& link, double dt, int32_t pass_count, int32_t pass,
                                          int32_t period);
// Pass `pass` of `pass_count` of an explicit step: every connected pump's operation state for
// its end heads, then each pipe's and valve's discharge from its end heads.
void initialise_step_flows(NETWORK_BERNOULLI& network, double dt, int32_t pass_count,
                           int32_t pass);
// Chambers with their volume equation (closed chambers' air masses after the links, the
// junctions last), then pipes, valves, pumps, weirs and river links, numbered from 1; with the
// sparse form each chamber unknown is followed by its multiplier row.
void number_unknowns_for_run(NETWORK_BERNOULLI& network);
// The same numbering under the name the network's callers use before a run.
inline void prepare_chambers_for_run(NETWORK_BERNOULLI& network) {
  number_unknowns_for_run(network);
}

// ---- Step bookkeeping ----
// The current time is "Start Time" of group "Time" (0 when absent); a start time given is
// also the start of the runs that follow (start_time; absent, it is kept); one that is no
// finite number stops, naming the network parameter file. Iteration and stage counters are
// reset.
void read_network_start_time(NETWORK_BERNOULLI& network);
// Capacity of the dense Newton system: chambers + 3 reservoirs + pipes, pumps, valves, weirs
// and river links.
int32_t count_network_unknowns(const NETWORK_BERNOULLI& network);
// Reservoir unknowns to hold at 0 in the next iteration: an emptied reservoir volume (not held
// constant) and a negative air mass (not held constant), sorted by value with their positions.
void collect_clamped_unknowns(NETWORK_BERNOULLI& network, int32_t& m, Array1<int32_t>& positions,
                              Array1<double>& values);
// Chambers take their state of period s again from the start of the step (s < 2) or from
// period s - 1; pipes their discharge at the start of the step.
void restore_previous_step_state(NETWORK_BERNOULLI& network, int32_t s);
// Smallest and largest |level(k) - level(k + 1)| of neighbouring chamber slots so far.
void compute_level_difference_bounds(NETWORK_BERNOULLI& network);
inline void compute_head_difference_bounds(NETWORK_BERNOULLI& network) {
  compute_level_difference_bounds(network);
}
// The clamp list under the name of the network's operation table: held count, held unknowns
// and held values.
inline void reset_network_unknowns(NETWORK_BERNOULLI& network, int32_t& held_count,
                                   Array1<int32_t>& held_unknowns, Array1<double>& held_values) {
  collect_clamped_unknowns(network, held_count, held_unknowns, held_values);
}
// Every chamber takes its state of period s again (advance_chamber_history), in slot order.
void update_chamber_series(NETWORK_BERNOULLI& network, int32_t s);
// The link's discharge of step t becomes its start-of-step discharge there.
void store_pipe_step_state(PIPE& link, int32_t t);
// The accepted state of period s becomes the start of the next step; when stored and s is not
// the last period, period s is first copied into s + 1, which is stored instead.
void store_time_step_states(NETWORK_BERNOULLI& network, int32_t s, bool stored);
// Undoes the turbine branch of group r that was inserted into pipe q.
void remove_turbine_branch(NETWORK_BERNOULLI& network, int32_t q, int32_t r);

// ---- Volumes ----
// Totals of the chambers taken (1 .. chamber_count - e; e = 1 when last_excluded is absent,
// its lowest bit otherwise) and of the pipes, on the console; the level-volume table of those
// chambers, 100 levels from the lowest bottom up to the highest top, in the generic name
// followed by "_TV.txt". The chambers' heights are put back.
void write_total_volumes(NETWORK_BERNOULLI& network, double& chamber_volume_total,
                         double& pipe_volume_total,
                         std::optional<int32_t> last_excluded = std::nullopt);

}  // namespace nolt
