#pragma once
// Sizes and positions of a network's nonlinear program over a horizon of steps. The vector
// of unknowns is the concatenation of the steps' unknowns, step 1 first, and the constraints
// likewise; step_counts(r, 1) and step_counts(r, 2) hold the unknown and constraint counts of
// step r. Unknowns that serve the whole horizon (link roughnesses, a single pump opening
// factor, the pump's best-efficiency discharge) have a local number in every step but a
// position in step 1's block only: later steps skip them.
//
// S(r) is the sum of the unknown counts of steps 1..r-1, C(r) that of the constraint counts.

#include <cmath>
#include <cstdint>

#include "network/model/network.hpp"

namespace nolt {

// The step that column 1 of a measurement row names, its integer part; 0 (no step) for a
// value that is no number or lies past 32 bits, which no horizon holds.
inline int32_t measured_step(double value) {
  const double s = std::trunc(value);
  return s >= 1.0 && s <= 2147483647.0 ? static_cast<int32_t>(s) : 0;
}

// The integer part of a step code (column 3 of a series or exchange table), whose sign tells
// whether the step has its own unknown: a code past 32 bits keeps its sign at the largest
// magnitude a step code can hold (its negation is one too), and no number is no code (0).
inline int32_t truncated_step_code(double value) {
  if (std::isnan(value)) return 0;
  const double s = std::trunc(value);
  if (s >= 2147483647.0) return 2147483647;
  if (s <= -2147483647.0) return -2147483647;
  return static_cast<int32_t>(s);
}

// Column 1 of step_counts for every step; the total number of unknowns in `n`. Marks the
// links active, refreshes the valve openings, gives the horizon length to the elements and
// sets roughness_unknowns when a link carries a roughness unknown. The roughness unknowns sit
// in step 1's block, numbered by the numbering; placed in the centre of the matrix (over two
// steps or more) they open the block of the middle step n / 2 + 1 instead, and each link
// receives its position there (a group's links one position).
void count_horizon_unknowns(NETWORK_BERNOULLI& network, int32_t& n);
// Column 2 of step_counts; the total number of constraints in `m`.
void count_horizon_constraints(NETWORK_BERNOULLI& network, int32_t& m);

// 1-based position of local unknown q of step r.
int32_t global_unknown_index(const NETWORK_BERNOULLI& network, int32_t q, int32_t r);
// Position of the first unknown of step q, (q - 1) n + 1 for n unknowns a step: local unknown
// 1 of that step.
int32_t first_unknown_of_step(const NETWORK_BERNOULLI& network, int32_t q);
// C(r) + q, less one for each pump Qbep constraint numbered below q (it has a row in step 1
// only).
int32_t global_constraint_index(const NETWORK_BERNOULLI& network, int32_t q, int32_t r);
// (q - 1) steps_per_period + 1.
int32_t first_time_step_of_period(const NETWORK_BERNOULLI& network, int32_t q);
// Row of the element series that step r of the horizon uses: the step under way is step 1,
// the steps count from the one in which the run starts (start_time), and no row passes the
// run's last step (maximum_time as a time of the series, else the end time).
int32_t time_step_index(const NETWORK_BERNOULLI& network, int32_t r);
// The series group of exchange k, whose list of unknowns (group_unknowns, positions of step 1)
// and starting values (group_start_values) serve it: its table's series_group; 0 when it has
// none, when the network holds no list for it or when the exchange asks for no unknown.
int32_t exchange_group_index(const NETWORK_BERNOULLI& network, int32_t k);
// Whether local number q is one of the series groups' unknowns, which serve every step from
// their positions in step 1's block.
bool is_group_unknown(const NETWORK_BERNOULLI& network, int32_t q);
// Room left for the roughness unknowns before the unknowns of the middle step: the largest
// roughness position less S(r), at least 0.
int32_t middle_step_shift(const NETWORK_BERNOULLI& network, int32_t r);
// Position of local number h of step g, h <= 0 standing for unknown |h| of step g - 1. From
// step 2 an unknown of step 1 is its local number (step 1 has no corrections).
int32_t global_unknown_index_with_previous(const NETWORK_BERNOULLI& network, int32_t h, int32_t g);
// The shift past the globally placed series unknowns of step d for a position p; 0 unless
// the series unknowns are controlled and placed globally.
int32_t globally_placed_series_shift(const NETWORK_BERNOULLI& network, int32_t p, int32_t d);
// The column that a number q of an equation list denotes at step r: q > 0 unknown q of step
// r, q < 0 unknown -q of step r - 1; 0, a previous-step number at step 1 (the state before
// the horizon is given, not an unknown) and a fixed code of the numbering (imposed data) give 0.
int32_t global_unknown_column(const NETWORK_BERNOULLI& network, int32_t q, int32_t r);

}  // namespace nolt
