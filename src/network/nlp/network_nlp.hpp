#pragma once
// The nonlinear program of a network over a horizon of steps, as its linked IPOPT_PROBLEM
// receives it: sizes, bounds, start point, the Jacobian grouped by constraint and the
// Lagrangian Hessian's upper triangle, each distinct entry once, with the map from every
// produced entry to its slot. The values are evaluated elsewhere.
//
// Problem fields: jac_index (column 1 the unknown, column 2 the constraint), jac_row_start,
// jac_position; n_hess_entries (produced entries), nele_hess (distinct entries), hess_index
// (row j, column i of the distinct keys (j - 1) n + i in ascending order, j <= i),
// hess_function_start (objective entries first, then each constraint's) and hess_position.

#include <cstdint>
#include <string>

#include "core/containers/array.hpp"
#include "network/model/network.hpp"

namespace nolt {

// The network's set-up of its problem (it must have one): counts, numbering, positions,
// bounds, start point and both structures; "Nb_effec_connec.txt", "Jacobian_Position.txt"
// and "Hessian_Position.txt" in the current folder when the network's switches ask for them.
void build_network_nlp(NETWORK_BERNOULLI& network);
// A program of one step reads its series at the end of that step: every series table with rows
// takes its current values one time step after the run's start, by the mean over its window
// (interpolation_mode 0) or by linear interpolation (1 or below), holding its end rows
// outside them; a table of mode 2 or more is left alone.
// build_network_nlp calls it when the horizon has one step.
void refresh_series_of_one_step(NETWORK_BERNOULLI& network);
// The exchange tables' values at time t, each in its table's current row by its interpolation
// mode: 0 the mean over its window (the lookup at t when `interpolation_only`), 1 the lookup
// at t, its first or last row held before or after it; a table of mode 2, or without rows, is
// left as it is. build_network_nlp reads them one time step after the run's start when the
// horizon has one step, where a stepwise run's first solve lies; the later solves read them
// again before each (evaluate_exchange_patterns).
void evaluate_exchange_tables(NETWORK_BERNOULLI& network, double t,
                              bool interpolation_only = false);

struct NLP_STRUCTURE;
// The objective's entries, then every element's in the set-up's order: plain chambers (water
// and air rows), pipes, pumps, valves, weirs, open-channel links, the other chamber slots.
void record_network_nlp_entries(NETWORK_BERNOULLI& network, NLP_STRUCTURE& a);

// Makes build_network_nlp the network's define_optimisation_problem.
void install_network_nlp();

// "Jacobian_Position.txt" and "Hessian_Position.txt": line k holds the two columns of entry k
// as "a,b". Existing files are deleted first; a failed deletion writes nothing and gives its
// status (0 when both files are written).
int32_t write_structure_positions(const Array2<int32_t>& jacobian_positions,
                                  const Array2<int32_t>& hessian_positions);
// One line "name,link_count" per chamber slot. A failed deletion of an existing file writes
// nothing and gives its status.
int32_t write_effective_connections(const NETWORK_BERNOULLI& network, const std::string& file_name);
// The same file under the name the program's set-up uses for it.
inline int32_t write_effective_connections_file(const NETWORK_BERNOULLI& network,
                                                const std::string& file_name) {
  return write_effective_connections(network, file_name);
}

}  // namespace nolt
