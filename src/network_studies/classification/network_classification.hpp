#pragma once
// The classification of network variants by their Monte Carlo heads: the compared networks
// (and a master network) are imported, their head value files pooled, the pooled heads and
// deviations classified into groups of equal size, and the group, boundary and scatter files
// written. Writes nothing to the console.

#include "core/params/generic_parameters.hpp"

namespace nolt {

// Reads its keys ("Number of used MC configs" in group "General", the others in "Graphics")
// and runs the study. With no compared network nothing is read or written. A special attribute
// column that the special points do not have stops with a message.
void classify_network_results(DYNAMIC_LIST_OF_GROUP& parameters);

}  // namespace nolt
