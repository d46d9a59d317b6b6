#pragma once
// The module-level objects of the C-callable network routines (network_host.h): one network,
// one integer grid (nothing in the system fills it; nullptr until a host's code sets it) and
// one vector set, each living as long as the library.

#include "arrays/family/nolt_array.hpp"
#include "network/host/network_host.h"
#include "network/model/network.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

NETWORK_BERNOULLI& host_network();
NOLT_INTEGER_2D*& host_integer_grid();
ZONES& host_vectors();

}  // namespace nolt
