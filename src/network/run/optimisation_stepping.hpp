#pragma once
// The bookkeeping of a network run as a sequence of optimisation solves over a moving window:
// the inputs of the next step brought to position 1, the test of a periodic state, and the
// preparation of the next solve (time step doubling, carry-over of the solved state into the
// stored step series, the turn of those series at the end of the run, giving up on a failed
// solve with a tiny step).
//
// Times are those the linked problem refers to during its stepwise solve (the model's own
// when the problem holds none).

#include <cstdint>
#include <vector>

#include "network/model/network.hpp"

namespace nolt {

// The exchange tables' values at time t, each in its table's current row by its interpolation
// mode: 0 the mean over its window (the lookup at t when `interpolation_only`), 1 the lookup
// at t, its first or last row held before or after it; a table of mode 2, or without rows, is
// left as it is.
void evaluate_exchange_patterns(NETWORK_BERNOULLI& network, double t,
                                bool interpolation_only = false);

// In every step series that the program reads, the value of the step following the current
// time (a step of the run, counted from the step of its start) changes place with position
// 1: chamber output tables, pipe measurements, exported series of exchanges with an unknown,
// per-step pump opening factors.
void advance_network_time(NETWORK_BERNOULLI& network);
// At a whole period of the run past its first (times counted from its start), the plain
// chambers' stored heads of the last period against those of the period before; equal within
// the tolerance, the run ends (current time past the end time).
void check_periodic_state(NETWORK_BERNOULLI& network);
// After a solve: `solve_counter` is the number of the next solve (reset to 1 past the stored
// positions), `solve_status` the optimiser's status of the solve just made (0 solved).
void prepare_next_optimisation_step(NETWORK_BERNOULLI& network, int32_t& solve_counter,
                                    int32_t& solve_status);

// The Jacobian structure entries of exchange k's unknown in the water balance of every chamber
// the exchange feeds (exchange_chambers(k), in list order), at the network's current step:
// each entry counted, its global row and column appended.
void add_exchange_structure_entries(NETWORK_BERNOULLI& network, std::vector<int32_t>& rows,
                                    std::vector<int32_t>& columns, int32_t& entry_count,
                                    int32_t k);
// Blocks of d seconds: steps_per_block the nearest whole number of time steps in d (halves
// away from zero, at least 1), block_count the horizon's whole blocks, used_step_count that
// many times longer; every pipe's two further arrays, every chamber slot's five period
// backups and exchange_step_values (the first exchange table's rows by exchange) are made
// again at their new sizes, their values lost.
void set_block_duration(NETWORK_BERNOULLI& network, double d);
// The solver work arrays for periods of d seconds (set_block_duration), and steps_per_period
// the whole time steps in d, truncated (at least 1; 1 without a positive time step).
void allocate_solver_arrays(NETWORK_BERNOULLI& network, double d);

// Makes prepare_next_optimisation_step the network's step after each solve of a stepwise run.
void install_network_optimisation_stepping();

}  // namespace nolt
