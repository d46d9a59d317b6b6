#pragma once
// One quiet, warm-started solve of a computed period, then the start of the period moved one
// step later: the stored period is cyclic, so every rotated series loses its first value at
// the front and gets it back at its end (old step 2 becomes step 1, old step 1 the last stored
// step). Called repeatedly it walks the stored cycle one step at a time. The levels of the
// reservoirs follow their rotated volumes; nothing else is recomputed.

#include <cstdint>

#include "core/containers/array.hpp"
#include "network/model/network.hpp"

namespace nolt {

// Every problem of the process-wide problem list is solved, the network's own warm-started
// and without report; the network's time settings and its problem's solver settings are
// restored afterwards. The series then rotate over L = max(1, min(stored steps, used steps))
// entries; the exchange tables over min(L + 1, used steps) rows; positive exchange codes
// become 0. A network without an optimisation problem stops with a message.
void solve_and_rotate_period(NETWORK_BERNOULLI& network);

// Entry k takes entry k + 1 for k = 1..n-1 and entry n the former entry 1; entries after n
// stay. A series shorter than n rotates over its own length; n < 2 changes nothing.
void rotate_series(Array1<double>& series, int32_t n);

}  // namespace nolt
