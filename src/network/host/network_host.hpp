#pragma once
// The module-level objects of the C-callable network routines (network_host.h): one network,
// one integer grid (nothing in the system fills it; nullptr until a host's code sets it) and
// one vector set, each living as long as the library.

#include <string_view>

#include "arrays/family/nolt_array.hpp"
#include "network/host/network_host.h"
#include "network/model/network.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

NETWORK_BERNOULLI& host_network();
NOLT_INTEGER_2D*& host_integer_grid();
ZONES& host_vectors();

// The phase study lies in a module above this one, which registers it when it is loaded.
using NETWORK_PHASE_RUNNER = void (*)(NETWORK_BERNOULLI& network, std::string_view phase_folder,
                                      std::string_view network_folder, int32_t first,
                                      int32_t second, int32_t mode, double levels[3]);
void set_network_phase_runner(NETWORK_PHASE_RUNNER runner);

}  // namespace nolt
