#pragma once
// The network variants that a study submits to its second stage: a count and one network code
// per variant, from group "General" of the study's parameters.

#include <cstdint>

#include "core/containers/array.hpp"
#include "core/params/generic_parameters.hpp"

namespace nolt {

// "Number submitted networks" (3 when absent) and the codes "Name of network n1", "Name of
// network n2", ...; codes 1 to 3 default to 5, 7 and 8, later codes without key to 0. A count
// below 1 gives no codes.
void read_submitted_networks(DYNAMIC_LIST_OF_GROUP& parameters, Array1<int32_t>& codes,
                             int32_t& count);

}  // namespace nolt
