#pragma once
// The problem bookkeeping that the Monte Carlo test's parallel parts share: a network copy
// gives up its own problem and takes a fresh one without touching the entries of the other
// copies, and the copies' problems are listed again in copy order between parallel parts.

#include <cstdint>

#include "network_studies/common/copy_problems.hpp"
#include "core/process/region_failure.hpp"
#include "core/containers/array.hpp"
#include "network/model/network.hpp"

namespace nolt {

// The group "Active options" of a client-network import: 3 and 2 considered columns of the
// coefficients and `imposed` exchanges imposed on each junction.
void set_client_network_import_options(DYNAMIC_LIST_OF_GROUP& options, int32_t imposed);

// Every table named as one of a chamber's demand groups of positive multiplier is connected
// to it once; a connection already made stays (the tables are rebuilt in place).
void connect_group_tables(NETWORK_BERNOULLI& network);

// Empties the list and lists copy n's problem at entry n (a copy without one gets one).
void list_copy_problems(Array1<NETWORK_BERNOULLI*>& copies);
// Solves the copy's problem (warm or cold) over the whole horizon and loads the solution into the elements'
// histories.
void solve_copy_problem(NETWORK_BERNOULLI& copy, bool warm);
// 0 solved, 1 solved to an acceptable level, 3 search direction too small.
inline bool solve_succeeded(int32_t status) { return study_solve_succeeded(status); }

// The daily mean of the first 24 values of a history.
double first_day_mean(const Array1<double>& x);

}  // namespace nolt
