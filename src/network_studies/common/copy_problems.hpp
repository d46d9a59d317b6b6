#pragma once
// The problem of one network copy among the copies of a parallel study: each copy owns its
// problem, which stays at its own entry of the process-wide problem list while it is solved;
// a thread only ever replaces its own entry. Both operations are serialised with the
// optimiser calls, which read the list.

#include "network/model/network.hpp"

namespace nolt {

// Frees the copy's problem and empties its own entry of the process-wide list.
void release_copy_problem(NETWORK_BERNOULLI& copy);
// A fresh problem for the copy (from the default record), appended to the list.
void create_copy_problem(NETWORK_BERNOULLI& copy);

// Status 0 (solved), 1 (acceptable) and 3 (search direction too small) count as solved.
bool study_solve_succeeded(int32_t status);

}  // namespace nolt
